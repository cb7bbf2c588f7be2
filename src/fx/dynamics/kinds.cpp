/*
 * Describes the four dynamics effects to the registry as constant data. Each effect has a table of
 * parameter rows, a table that leads from a row's path to the record's member, and an entry that
 * joins both to the builder, the presets and any hooks it needs. The path text is the link between
 * the two tables, so it must be spelled alike in both. All four entries share one builder, which
 * tells them apart by the record in the settings.
 */
#include "fx/dynamics/kinds.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "fx/dynamics/comp.hpp"
#include "fx/dynamics/insert.hpp"
#include "fx/dynamics/limiter_params.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/dynamics/opto.hpp"
#include "fx/registry.hpp"
#include "fx/summary.hpp"

// The parameter tables: one row per automatable parameter. Their numbers are
// stored in project files, so the order, names and ranges are part of the
// file format.
namespace dynamics_params {

using params_gen::rows::r;
using params_gen::rows::u;
using params_gen::rows::c;
using params_gen::rows::flag;
using params_gen::rows::L;
using params_gen::rows::N;
using params_gen::Row;

// Compressor: 0x8100 + row.
constexpr std::array comp{
    r("Threshold", -60, 0, N, "threshold_db"),
    r("Ratio", 1, 20, L, "ratio"),
    r("Knee", 0, 24, N, "knee_db"),
    r("Attack", 0.02f, 200, L, "attack_ms"),
    r("Release", 5, 3000, L, "release_ms"),
    r("Makeup", -12, 24, N, "makeup_db"),
    u("Mix", "mix"),
    u("Drive", "drive"),
    r("Side-chain high-pass", 0, 2000, N, "sc_hpf_hz"),
    r("Input", -24, 24, N, "input_db"),
    r("Range", 0, 60, N, "range_db"),
    u("Stereo link", "link"),
    r("Side-chain low-pass", 0, 20000, N, "sc_lpf_hz"),
    r("Side-chain bell frequency", 40, 16000, L, "sc_bell_hz"),
    r("Side-chain bell gain", -18, 18, N, "sc_bell_db"),
};
// Pins the row count, so adding or removing a row stops the build until this number is changed on
// purpose. It does not notice two rows swapped. Ratio is row 1 and so 0x8101, the bell gain row 14
// and so 0x810E; a row put in the middle would renumber all those after it.
static_assert(comp.size() == 15);
constexpr params_gen::Table comp_table{.kind = fx_kinds::Comp::name, .prefix = {}, .base = 0x8100, .rows = comp};

// Doriv: 0x8300 + row.
constexpr std::array opto{
    flag("Limit", "limit"),       r("Peak Reduction", 0, 100, N, "peak"), r("Gain", 0, 100, N, "gain"),
    r("HF", 0, 100, N, "hf"),     u("Mix", "mix"),                        r("Trim", -18, 18, N, "trim_db"),
};
// Rows count from left to right, then down: Limit is 0x8300, Peak Reduction 0x8301 and Trim
// 0x8305. Laying the table out anew must keep that sequence.
constexpr params_gen::Table opto_table{.kind = fx_kinds::Opto::name, .prefix = {}, .base = 0x8300, .rows = opto};

// The rows with bands[] in their path describe a setting every band has. With the four bands fixed
// below, those three rows stand for twelve values, and the last three rows for one each.
constexpr std::array multiband{
    c("Level", "bands", -18, 18, N, "bands[].gain_db"),
    c("Threshold", "bands", -60, 0, N, "bands[].threshold_db"),
    c("Ratio", "bands", 1, 20, N, "bands[].ratio"),
    r("Attack", 0.1f, 200, L, "attack_ms"),
    r("Release", 5, 2000, L, "release_ms"),
    r("Output", -18, 18, N, "out_db"),
};
// No base is set here, so the Table's own default applies, as it does for the limiter.
constexpr params_gen::Table multiband_table{
    .kind = fx_kinds::Multiband::name, .prefix = {}, .rows = multiband, .fixed_elements = 4};

// The limiter clamps look-ahead, tone, width and knee to these same ranges when it reads them, so
// widening one here alone changes nothing in the sound. Gain has no such clamp and is only checked
// for being finite. Mono bass does nothing up to 19 Hz; above that the side signal is high-passed
// at 20 Hz or higher.
constexpr std::array limiter{
    r("Gain", 0, 24, N, "gain_db"),         r("Ceiling", -12, 0, N, "ceiling_db"),
    r("Release", 1, 1000, L, "release_ms"), r("Look-ahead", 0.5f, 10, N, "lookahead_ms"),
    u("Punch", "punch"),                    u("Warmth", "warmth"),
    u("Glue", "glue"),                      r("Tone", -6, 6, N, "tone_db"),
    r("Width", 0, 2, N, "width"),           r("Mono bass", 0, 300, N, "mono_bass_hz"),
    u("Link", "link"),                      r("Knee", 0, 6, N, "knee_db"),
};
static_assert(limiter.size() == 12);
constexpr params_gen::Table limiter_table{.kind = fx_kinds::Limiter::name, .prefix = {}, .rows = limiter};

}  // namespace dynamics_params

namespace fx_kinds {

// The fields of the records the rows name, by the row's path.
namespace {

// The compiler checks the member, but the path is plain text that has to match the last column of
// a comp row. Settings such as mode, lookahead_ms and sidechain have no row, and so no entry here.
constexpr insert::FieldEntry comp_fields[] = {
    {"threshold_db", insert::member_field<&comp::Comp::threshold_db>},
    {"ratio", insert::member_field<&comp::Comp::ratio>},
    {"knee_db", insert::member_field<&comp::Comp::knee_db>},
    {"attack_ms", insert::member_field<&comp::Comp::attack_ms>},
    {"release_ms", insert::member_field<&comp::Comp::release_ms>},
    {"makeup_db", insert::member_field<&comp::Comp::makeup_db>},
    {"mix", insert::member_field<&comp::Comp::mix>},
    {"drive", insert::member_field<&comp::Comp::drive>},
    {"sc_hpf_hz", insert::member_field<&comp::Comp::sc_hpf_hz>},
    {"input_db", insert::member_field<&comp::Comp::input_db>},
    {"range_db", insert::member_field<&comp::Comp::range_db>},
    {"link", insert::member_field<&comp::Comp::link>},
    {"sc_lpf_hz", insert::member_field<&comp::Comp::sc_lpf_hz>},
    {"sc_bell_hz", insert::member_field<&comp::Comp::sc_bell_hz>},
    {"sc_bell_db", insert::member_field<&comp::Comp::sc_bell_db>},
};

// As for the compressor, one entry for each row. The character, dither, true_peak and lufs_reset
// settings are part of the record too but have no row.
constexpr insert::FieldEntry limiter_fields[] = {
    {"gain_db", insert::member_field<&fx_master::LimiterParams::gain_db>},
    {"ceiling_db", insert::member_field<&fx_master::LimiterParams::ceiling_db>},
    {"release_ms", insert::member_field<&fx_master::LimiterParams::release_ms>},
    {"lookahead_ms", insert::member_field<&fx_master::LimiterParams::lookahead_ms>},
    {"punch", insert::member_field<&fx_master::LimiterParams::punch>},
    {"warmth", insert::member_field<&fx_master::LimiterParams::warmth>},
    {"glue", insert::member_field<&fx_master::LimiterParams::glue>},
    {"tone_db", insert::member_field<&fx_master::LimiterParams::tone_db>},
    {"width", insert::member_field<&fx_master::LimiterParams::width>},
    {"mono_bass_hz", insert::member_field<&fx_master::LimiterParams::mono_bass_hz>},
    {"link", insert::member_field<&fx_master::LimiterParams::link>},
    {"knee_db", insert::member_field<&fx_master::LimiterParams::knee_db>},
};

// A bands[] path holds no index, so one entry serves the same member in all the bands; band_field
// therefore takes both the record and the band's member.
constexpr insert::FieldEntry multiband_fields[] = {
    {"bands[].gain_db", insert::band_field<fx_master::MultibandParams, &fx_master::MbBand::gain_db>},
    {"bands[].threshold_db", insert::band_field<fx_master::MultibandParams, &fx_master::MbBand::threshold_db>},
    {"bands[].ratio", insert::band_field<fx_master::MultibandParams, &fx_master::MbBand::ratio>},
    {"attack_ms", insert::member_field<&fx_master::MultibandParams::attack_ms>},
    {"release_ms", insert::member_field<&fx_master::MultibandParams::release_ms>},
    {"out_db", insert::member_field<&fx_master::MultibandParams::out_db>},
};

constexpr insert::FieldEntry opto_fields[] = {
    {"limit", insert::member_field<&opto::OptoParams::limit>},
    {"peak", insert::member_field<&opto::OptoParams::peak>},
    {"gain", insert::member_field<&opto::OptoParams::gain>},
    {"hf", insert::member_field<&opto::OptoParams::hf>},
    {"mix", insert::member_field<&opto::OptoParams::mix>},
    {"trim_db", insert::member_field<&opto::OptoParams::trim_db>},
};

}  // namespace

namespace {

// Character, ratio and threshold: "Bus · 4.0:1 at -18 dB".
std::string comp_summary(const insert::Fx& settings) {
    const comp::Comp* c = settings.get<comp::Comp>();
    if (!c) return {};
    static constexpr const char* characters[] = {"Clean", "VCA", "Bus", "FET", "Opto", "Vari-Mu"};
    // The mode's number picks the name, so the list must follow the order of the enum's values. A
    // number past the end, or a negative one, which becomes huge as size_t, reads "Clean". A
    // seventh mode needs its name added and the 6 below raised.
    const auto m = static_cast<std::size_t>(c->mode);
    return std::string(m < 6 ? characters[m] : "Clean") + " · " + insert::summary_number("%.1f", c->ratio) +
           ":1 at " + insert::summary_number("%.0f", c->threshold_db) + " dB";
}

}  // namespace

// Constant-initialized, so other static initializers can read it whatever order they run in. The
// hooks that take settings look the record up themselves and cope with finding none.
constinit const insert::EffectKind comp_kind{
    .name = Comp::name,
    .display = "Compressor",
    .record = "Comp",
    .menu = 140,
    .params = &dynamics_params::comp_table,
    .build = insert::build_without_loader<dyn::build_insert_state>,
    .latency = dyn::comp_latency,
    .presets = insert::presets_from<comp::factory_presets>,
    .summary = comp_summary,
    // A new compressor insert is on; the record's own default (the channel
    // strip's compressor) is off.
    .start = [](insert::Fx& settings) {
        if (auto* c = settings.get<comp::Comp>()) c->on = true;
    },
    // The compressor's detector listens to the track (or pad) it names.
    .side_chain = [](const insert::Fx& settings) -> insert::SideChainKey {
        const comp::Comp* c = settings.get<comp::Comp>();
        if (!c) return {};
        // CompInsert::keyed tests this same sidechain field, so the two must agree on what makes a
        // compressor keyed.
        return {c->sidechain, c->sc_pad};
    },
    .field = insert::field_by_path<comp_fields>,
};

// The name "Opto" is the one used in files, while "Doriv" is only shown, so just the latter can
// change freely. The shared builder finds neither a compressor nor a limiter record and hands this
// kind to build_master_state.
constinit const insert::EffectKind opto_kind{
    .name = Opto::name,
    .display = "Doriv",
    .record = "OptoParams",
    .menu = 150,
    .params = &dynamics_params::opto_table,
    .build = insert::build_without_loader<dyn::build_insert_state>,
    .presets = insert::presets_from<opto::factory_presets>,
    .field = insert::field_by_path<opto_fields>,
};

// Built by way of build_master_state like Opto, and like it sets no latency hook.
constinit const insert::EffectKind multiband_kind{
    .name = Multiband::name,
    .display = "Multiband",
    .record = "MultibandParams",
    .menu = 170,
    .params = &dynamics_params::multiband_table,
    .build = insert::build_without_loader<dyn::build_insert_state>,
    .presets = insert::presets_from<fx_master::multiband_factory_presets>,
    .field = insert::field_by_path<multiband_fields>,
};

// The latency depends on the settings: 2 ms of look-ahead at 48000 Hz is 96 frames plus TP_LAG,
// and 4 more once warmth is above zero or the character is Loud. Smooth stretches the look-ahead
// by 1.6. Moving any of these can therefore change the delay.
constinit const insert::EffectKind limiter_kind{
    .name = Limiter::name,
    .display = "Limiter",
    .record = "LimiterParams",
    .menu = 180,
    .params = &dynamics_params::limiter_table,
    .build = insert::build_without_loader<dyn::build_insert_state>,
    .latency = dyn::limiter_latency,
    .presets = insert::presets_from<fx_master::limiter_factory_presets>,
    .field = insert::field_by_path<limiter_fields>,
};

}  // namespace fx_kinds
