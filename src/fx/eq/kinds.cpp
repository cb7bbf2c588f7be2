/*
 * Describes the three EQ effects to the registry as constant data. Each has a table of parameter
 * rows, a list that ties every row's path to a member of the settings record, and an entry that
 * joins the two with the functions that build the state and supply the presets. The path strings
 * are what links rows to fields, so both spellings must stay equal. Paths with bands[] address one
 * element of a band list: the parametric EQ reports its number of bands at run time, while the
 * other two tables fix it at four.
 */
#include "fx/eq/kinds.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/params.hpp"
#include "fx/eq/eq.hpp"
#include "fx/eq/insert.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/registry.hpp"

// The parameter tables: one row per automatable parameter. Their numbers are
// stored in project files, so the order, names and ranges are part of the
// file format.
namespace eq_params {

using params_gen::rows::r;
using params_gen::rows::u;
using params_gen::rows::c;
using params_gen::rows::L;
using params_gen::rows::N;
using params_gen::Row;

// EQ: 0x8200 + row, one group per band.
constexpr std::array eq{
    Row{"On", "bands", 0, 1, N, true, "bands[].on", true},
    c("Frequency", "bands", 20, 20000, L, "bands[].hz"),
    c("Gain", "bands", -24, 24, N, "bands[].db"),
    c("Q", "bands", 0.1f, 18, L, "bands[].q"),
};
// The kind name is the same constant the entry uses, so the two cannot drift apart. No element
// count is given, since eq_elements supplies it from the record.
constexpr params_gen::Table eq_table{.kind = fx_kinds::Eq::name, .prefix = {}, .base = 0x8200, .rows = eq};

// Some ranges are narrower than the limits the running state applies: Trim stops at 12 dB while
// process holds it to 24, and Low starts at 20 Hz while the sensitivity curve accepts 10.
constexpr std::array plushen{
    r("Depth", 0, 20, N, "depth"),
    r("Sharpness", 0, 10, N, "sharpness"),
    r("Selectivity", 0, 10, N, "selectivity"),
    r("Attack", 0.5f, 200, L, "attack_ms"),
    r("Release", 5, 2000, L, "release_ms"),
    r("Max cut", 0, 60, N, "max_cut_db"),
    r("Tilt", -12, 12, N, "tilt_db"),
    r("Low", 20, 2000, L, "lo_hz"),
    r("High", 1000, 20000, L, "hi_hz"),
    c("Freq", "bands", 20, 20000, L, "bands[].hz"),
    c("Sensitivity", "bands", -12, 12, N, "bands[].sens_db"),
    c("Width", "bands", 0.3f, 8, L, "bands[].q"),
    u("Link", "link"),
    r("Balance", -1, 1, N, "balance"),
    u("Mix", "mix"),
    r("Trim", -12, 12, N, "trim_db"),
};
// Adding or dropping a row stops the build here, a reminder that row positions are stored in
// projects.
static_assert(plushen.size() == 16);
constexpr params_gen::Table plushen_table{
    .kind = fx_kinds::Plushen::name, .prefix = {}, .rows = plushen, .fixed_elements = 4};

// Low cut starts at 10 Hz although the filter is engaged only above 19 Hz, so the bottom of the
// range means off. The model, the stepped frequencies and the low-pass have no row.
constexpr std::array passive{
    r("Low boost", 0, 10, N, "low_boost"),
    r("Low atten", 0, 10, N, "low_atten"),
    r("Peak/Dip", -10, 10, N, "mid_db"),
    r("High boost", 0, 10, N, "high_boost"),
    u("Bandwidth", "high_bw"),
    r("High atten", 0, 10, N, "high_atten"),
    u("Drive", "drive"),
    r("Output", -12, 12, N, "out_db"),
    c("Gain", "bands", -20, 20, N, "bands[].gain_db"),
    c("Width", "bands", 0, 1, N, "bands[].width"),
    r("Low cut", 10, 300, L, "hpf_hz"),
};
static_assert(passive.size() == 11);
constexpr params_gen::Table passive_table{
    .kind = fx_kinds::Passive::name, .prefix = {}, .rows = passive, .fixed_elements = 4};

}  // namespace eq_params

namespace fx_kinds {

// The fields of the records the rows name, by the row's path.
namespace {

// Stands at namespace scope because field_by_path takes the array as a template argument, which
// needs static storage.
constexpr insert::FieldEntry eq_fields[] = {
    {"bands[].on", insert::band_field<eq::Eq, &eq::Band::on>},
    {"bands[].hz", insert::band_field<eq::Eq, &eq::Band::hz>},
    {"bands[].db", insert::band_field<eq::Eq, &eq::Band::db>},
    {"bands[].q", insert::band_field<eq::Eq, &eq::Band::q>},
};

constexpr insert::FieldEntry passive_fields[] = {
    {"low_boost", insert::member_field<&fx_master::PassiveEqParams::low_boost>},
    {"low_atten", insert::member_field<&fx_master::PassiveEqParams::low_atten>},
    {"mid_db", insert::member_field<&fx_master::PassiveEqParams::mid_db>},
    {"high_boost", insert::member_field<&fx_master::PassiveEqParams::high_boost>},
    {"high_bw", insert::member_field<&fx_master::PassiveEqParams::high_bw>},
    {"high_atten", insert::member_field<&fx_master::PassiveEqParams::high_atten>},
    {"drive", insert::member_field<&fx_master::PassiveEqParams::drive>},
    {"out_db", insert::member_field<&fx_master::PassiveEqParams::out_db>},
    {"bands[].gain_db", insert::band_field<fx_master::PassiveEqParams, &fx_master::MassiveBand::gain_db>},
    {"bands[].width", insert::band_field<fx_master::PassiveEqParams, &fx_master::MassiveBand::width>},
    {"hpf_hz", insert::member_field<&fx_master::PassiveEqParams::hpf_hz>},
};

constexpr insert::FieldEntry plushen_fields[] = {
    {"depth", insert::member_field<&plushen::PlushenParams::depth>},
    {"sharpness", insert::member_field<&plushen::PlushenParams::sharpness>},
    {"selectivity", insert::member_field<&plushen::PlushenParams::selectivity>},
    {"attack_ms", insert::member_field<&plushen::PlushenParams::attack_ms>},
    {"release_ms", insert::member_field<&plushen::PlushenParams::release_ms>},
    {"max_cut_db", insert::member_field<&plushen::PlushenParams::max_cut_db>},
    {"tilt_db", insert::member_field<&plushen::PlushenParams::tilt_db>},
    {"lo_hz", insert::member_field<&plushen::PlushenParams::lo_hz>},
    {"hi_hz", insert::member_field<&plushen::PlushenParams::hi_hz>},
    {"bands[].hz", insert::band_field<plushen::PlushenParams, &plushen::SensBand::hz>},
    {"bands[].sens_db", insert::band_field<plushen::PlushenParams, &plushen::SensBand::sens_db>},
    {"bands[].q", insert::band_field<plushen::PlushenParams, &plushen::SensBand::q>},
    {"link", insert::member_field<&plushen::PlushenParams::link>},
    {"balance", insert::member_field<&plushen::PlushenParams::balance>},
    {"mix", insert::member_field<&plushen::PlushenParams::mix>},
    {"trim_db", insert::member_field<&plushen::PlushenParams::trim_db>},
};

}  // namespace

namespace {

// How many bands shape the sound: "flat", "1 band", "3 bands".
std::string eq_summary(const insert::Fx& settings) {
    const eq::Eq* e = settings.get<eq::Eq>();
    // An insert of another kind has no such record and gets an empty summary.
    if (!e) return {};
    std::size_t n = 0;
    // A band counts when it is on and is either a pass filter, which shapes the sound at 0 dB too,
    // or has a gain other than zero. A high-pass, a second band at +3 dB and a third at 0 dB, all
    // on, give "2 bands".
    for (const auto& b : e->bands)
        if (b.on && (b.kind == eq::Kind::HighPass || b.kind == eq::Kind::LowPass || b.db != 0.0f)) ++n;
    if (n == 0) return "flat";
    return std::to_string(n) + (n == 1 ? " band" : " bands");
}

// One element per band: an EQ holds as many as it was given.
std::vector<params::Element> eq_elements(const insert::Fx& settings) {
    std::vector<params::Element> out;
    // Switched-off bands get an element too, so an element's index equals its band's index.
    if (const eq::Eq* e = settings.get<eq::Eq>()) out.resize(e->bands.size());
    return out;
}

}  // namespace

// Const objects at namespace scope are private to their file by default; the extern declaration in
// kinds.hpp is what lets other files link to these entries. constinit makes them ready before any
// run-time initialisation, so a static object elsewhere can read them. The initialisers must keep
// the order of the struct's members.
constinit const insert::EffectKind eq_kind{
    .name = Eq::name,
    .display = "EQ",
    .record = "Eq",
    .menu = 130,
    .params = &eq_params::eq_table,
    .build = insert::build_without_loader<fx_eq::build_insert_state>,
    .presets = insert::presets_from<eq::factory_presets>,
    .summary = eq_summary,
    .field = insert::field_by_path<eq_fields>,
    .elements = eq_elements,
};

// The only one of the three with a latency function, because its output is late by a whole frame.
constinit const insert::EffectKind plushen_kind{
    .name = Plushen::name,
    .display = "Plushen",
    .record = "PlushenParams",
    .menu = 160,
    .params = &eq_params::plushen_table,
    .build = insert::build_without_loader<fx_eq::build_insert_state>,
    .latency = fx_eq::plushen_latency,
    .presets = insert::presets_from<plushen::factory_presets>,
    .field = insert::field_by_path<plushen_fields>,
};

constinit const insert::EffectKind passive_kind{
    .name = Passive::name,
    .display = "Passive EQ",
    .record = "PassiveEqParams",
    .menu = 200,
    .params = &eq_params::passive_table,
    .build = insert::build_without_loader<fx_eq::build_insert_state>,
    .presets = insert::presets_from<fx_master::passive_factory_presets>,
    .field = insert::field_by_path<passive_fields>,
};

}  // namespace fx_kinds
