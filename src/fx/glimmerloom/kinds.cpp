/*
 * Describes the effect to the registry with constant data and small callbacks. A table row gives a
 * parameter its number, range and key; the key, not the row's position, then leads to an accessor
 * that yields a slot for the value inside the typed record. The kind entry ties that table to the
 * callbacks that build a state, name the impulse file, key states for sharing and reset a record.
 * The callbacks that use the typed record check for its absence first.
 */
#include "fx/glimmerloom/kinds.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/params.hpp"
#include "fx/glimmerloom/insert.hpp"
#include "fx/glimmerloom/params.hpp"
#include "fx/glimmerloom/presets.hpp"
#include "fx/registry.hpp"
#include "fx/summary.hpp"

// The parameter table: one row per numbered parameter. The numbers are
// stored in project files, so the order, names and ranges are part of the
// file format.
namespace glimmerloom_params {

using params_gen::rows::r;
using params_gen::rows::u;
using params_gen::rows::L;
using params_gen::rows::N;
using params_gen::Row;

// Glimmerloom: 0x8700 + row. The record holds every parameter as a 32-bit
// float; the on/off rows carry the choices "Off", "On" and are listed as
// switches.
constexpr std::string_view off_on[] = {"Off", "On"};
// A choice's position is its stored value: 0 is "Pre FX" and 1 is "Post FX", so reordering the
// names would change what saved settings show.
constexpr std::string_view loop_place[] = {"Pre FX", "Post FX"};
constexpr std::string_view lofi_place[] = {"After amp", "At the end"};
// The rows marked L all start above 0, as a logarithmic scale needs: on one from 20 to 2000 the
// middle is 200, not 1010. Keep the low end positive when changing such a row.
constexpr Row g(std::string_view name, float lo, float hi, bool log, std::string_view path) {
    return r(name, lo, hi, log, path);
}
constexpr Row gu(std::string_view name, std::string_view path) { return u(name, path); }
// Differs from `gc` in the flag before the path, which lists the row as a switch, and in its fixed
// pair of names.
constexpr Row gs(std::string_view name, std::string_view path) {
    return Row{name, {}, 0, 1, N, true, path, false, off_on};
}
// The row keeps only a span, so the names must be an array that lives as long as the table, like
// the two above. The range is fixed at 0 to 1, which fits exactly two choices.
constexpr Row gc(std::string_view name, std::string_view path, std::span<const std::string_view> choices) {
    return Row{name, {}, 0, 1, N, false, path, false, choices};
}
// A row's position is its offset from the base: "Order", at index 2, is 0x8702, and the last row,
// at index 95, is 0x875F. A row put in the middle would move the number of each row after it, so a
// new one belongs at the end. The last string of a plain row is the key the accessor lookup uses.
constexpr std::array glimmerloom{
    gu("Glimmer", "glimmer"),
    gu("Shuttle", "shuttle"),
    g("Order", 0, 2, N, "order"),
    g("Input", -24, 12, N, "input_db"),
    g("Gate", -96, -30, N, "gate_db"),
    gu("Compress", "comp"),
    gu("Width", "width"),
    g("Output", -24, 12, N, "output_db"),
    gs("Drive On", "drive_on"),
    g("Drive Type", 0, 3, N, "drive_type"),
    gu("Drive", "drive"),
    gu("Drive Tone", "drive_tone"),
    g("Drive Level", -12, 12, N, "drive_level"),
    g("Amp", 0, 4, N, "amp"),
    gu("Amp Gain", "amp_gain"),
    gu("Bass", "amp_bass"),
    gu("Middle", "amp_mid"),
    gu("Treble", "amp_treble"),
    gu("Presence", "amp_presence"),
    gu("Master", "amp_master"),
    g("Cabinet", 0, 4, N, "cab"),
    gu("Mic", "mic"),
    gu("Room", "room"),
    g("Amp Level", -24, 12, N, "amp_level"),
    gs("Pitch On", "pitch_on"),
    g("Pitch Type", 0, 7, N, "pitch_type"),
    gu("Pitch Mix", "pitch_mix"),
    gu("Pitch Tone", "pitch_tone"),
    gu("Swell", "swell"),
    g("Swell Time", 30, 3000, L, "swell_ms"),
    gu("Dust", "dust"),
    gu("Dust Size", "dust_size"),
    gs("Mod On", "mod_on"),
    g("Mod Type", 0, 8, N, "mod_type"),
    g("Mod Rate", 0.03f, 12, L, "mod_rate"),
    gu("Mod Depth", "mod_depth"),
    gu("Intensity", "mod_intensity"),
    gu("Mod Tone", "mod_tone"),
    gs("Mod Sync", "mod_sync"),
    gu("Mod Mix", "mod_mix"),
    gs("Delay On", "delay_on"),
    g("Delay Type", 0, 4, N, "delay_type"),
    g("Delay Time", 20, 2000, L, "delay_ms"),
    gs("Delay Sync", "delay_sync"),
    g("Division", 0, 7, N, "delay_div"),
    gu("Feedback", "delay_fb"),
    gu("Delay Tone", "delay_tone"),
    gu("Delay Mix", "delay_mix"),
    gs("Verb On", "verb_on"),
    g("Verb Type", 0, 7, N, "verb_type"),
    g("Decay", 0.3f, 30, L, "verb_decay"),
    gu("Size", "verb_size"),
    g("Pre-delay", 0, 300, N, "verb_predelay"),
    gu("Verb Tone", "verb_tone"),
    gu("Shimmer", "verb_shimmer"),
    gu("Verb Mix", "verb_mix"),
    g("Interval", 0, 5, N, "verb_interval"),
    gu("Verb Mod", "verb_mod"),
    g("Low Cut", 20, 600, L, "verb_lowcut"),
    gs("Freeze", "freeze"),
    gu("Delay Wobble", "delay_mod"),
    gu("Delay Smear", "delay_diffuse"),
    gu("Mod Width", "mod_width"),
    gu("Drive Blend", "drive_mix"),
    g("LFO 1 Target", 0, 11, N, "lfo1_target"),
    g("LFO 1 Shape", 0, 3, N, "lfo1_shape"),
    g("LFO 1 Rate", 0.01f, 10, L, "lfo1_rate"),
    gu("LFO 1 Depth", "lfo1_depth"),
    g("LFO 2 Target", 0, 11, N, "lfo2_target"),
    g("LFO 2 Shape", 0, 3, N, "lfo2_shape"),
    g("LFO 2 Rate", 0.01f, 10, L, "lfo2_rate"),
    gu("LFO 2 Depth", "lfo2_depth"),
    g("Looper", 0, 4, N, "loop_state"),
    g("Loop Level", 0, 1.5f, N, "loop_level"),
    gc("Loop Place", "loop_place", loop_place),
    g("Loop Speed", 0, 3, N, "loop_speed"),
    gu("Loop Fade", "loop_fade"),
    gu("Loop Drift", "loop_drift"),
    gs("Undo Layer", "loop_undo"),
    gs("Clear Loop", "loop_clear"),
    gs("Lo-Fi On", "lofi_on"),
    g("Lo-Fi Type", 0, 7, N, "lofi_type"),
    gu("Lo-Fi Amount", "lofi_amount"),
    gu("Lo-Fi Noise", "lofi_noise"),
    gu("Lo-Fi Wobble", "lofi_wobble"),
    gu("Lo-Fi Tone", "lofi_tone"),
    gu("Lo-Fi Mix", "lofi_mix"),
    gc("Lo-Fi Place", "lofi_place", lofi_place),
    gs("Odd On", "odd_on"),
    g("Odd Space", 0, 19, N, "odd_ir"),
    gu("Odd Mix", "odd_mix"),
    g("Odd Length", 0.25f, 1, N, "odd_length"),
    g("Odd Pre-delay", 0, 500, N, "odd_predelay"),
    gu("Odd Tone", "odd_tone"),
    gu("Odd Width", "odd_width"),
    g("Odd Low Cut", 20, 900, L, "odd_lowcut"),
};
// Catches a row added or dropped by accident, but not two rows swapped, which would exchange their
// numbers unnoticed.
static_assert(glimmerloom.size() == 96);
constexpr params_gen::Table glimmerloom_table{
    .kind = fx_kinds::Glimmerloom::name, .prefix = {}, .base = 0x8700, .rows = glimmerloom, .element0_only = true};

}  // namespace glimmerloom_params

namespace fx_kinds {

namespace {

// The rows are the record's numbered parameters, found by key.
template <std::size_t N>
params::Slot numbered_field(insert::Fx& settings, std::uint32_t) {
    // A record of another kind gives an empty slot; the element argument is ignored, since each
    // parameter has a single value.
    auto* r = settings.get<glimmerloom::GlimmerloomParams>();
    return r ? params::slot_of(*glimmerloom::field(*r, N)) : params::Slot{};
}
// Makes a separate function for each index, so a plain table of accessors can be picked from at
// run time although the index is a template argument.
template <std::size_t... N>
constexpr std::array<insert::FieldAccess, sizeof...(N)> numbered_fields(std::index_sequence<N...>) {
    return {&numbered_field<N>...};
}
// The sequence stops below PARAM_COUNT, which `numbered_field` relies on when it dereferences the
// result of `field` without a check.
constexpr auto glimmerloom_fields = numbered_fields(std::make_index_sequence<glimmerloom::PARAM_COUNT>{});

insert::FieldAccess glimmerloom_field(const params::Field& field) {
    if (!field.row) return nullptr;
    // The lookup goes by key, so the record's own numbering need not follow the row order above. A
    // key the record does not know gives a null accessor, so a renamed path must be changed on
    // both sides.
    const auto n = glimmerloom::param_index(field.row->path);
    return n ? glimmerloom_fields[*n] : nullptr;
}

}  // namespace

// Initialised at compile time, so code that reaches it through `Glimmerloom::entry` during static
// initialisation already finds it complete.
constinit const insert::EffectKind glimmerloom_kind{
    .name = Glimmerloom::name,
    .display = "Glimmerloom",
    .record = "GlimmerloomParams",
    .menu = 230,
    .params = &glimmerloom_params::glimmerloom_table,
    // With a cabinet file, built once the loader gives the file.
    .build = [](const insert::Fx& settings, std::uint32_t sample_rate,
                const insert::ImpulseLoader& loader) -> std::unique_ptr<insert::FxState> {
        const auto* g = settings.get<glimmerloom::GlimmerloomParams>();
        if (sample_rate == 0 || !g) return nullptr;
        return glimmerloom::build_insert_state(*g, sample_rate, loader);
    },
    .presets = insert::presets_from<glimmerloom_presets::factory_presets>,
    // Equal cabinet files at the rate share a state.
    .state_key = [](const insert::Fx& settings, std::uint32_t sample_rate) -> std::string {
        const json::Value v = settings.settings_value();
        const json::Value* ir = insert::Reader{v}.at("ir_file");
        // Read from the settings as JSON: a missing or non-string value counts as no file, while
        // an empty string still counts as a file.
        const std::string file = ir && ir->kind == json::Value::Kind::String ? "Some(\"" + ir->text + "\")" : "None";
        // With no file at 48000 the key is "Glimmerloom|48000|None". Other settings stay out of
        // it, so turning a knob does not change the key; the running state gets those values with
        // each process call.
        return "Glimmerloom|" + std::to_string(sample_rate) + "|" + file;
    },
    .ir_source = [](const insert::Fx& settings) -> std::optional<insert::ImpulseSource> {
        const auto* g = settings.get<glimmerloom::GlimmerloomParams>();
        if (!g || !g->ir_file) return std::nullopt;
        insert::ImpulseSource src;
        // Names the same path `build_insert_state` asks the loader for; the two must stay in step.
        src.path = *g->ir_file;
        return src;
    },
    .start = [](insert::Fx& settings) {
        // Replaces the whole record, so an impulse file chosen earlier is not carried over from
        // the old one.
        if (auto* g = settings.get<glimmerloom::GlimmerloomParams>()) *g = glimmerloom::GlimmerloomParams::fresh();
    },
    .field = glimmerloom_field,
};

}  // namespace fx_kinds
