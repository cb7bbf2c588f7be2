/*
 * Describes the six modulation effects to the registry as constant data. Each effect has three
 * linked pieces: a table of automatable parameters, a list that ties the same path strings to
 * members of its typed record, and an entry that joins the two with the builder and the factory
 * presets. A parameter is followed from its table row, by path, to the field entry and so to the
 * member, which means a row and its field entry must be changed together. The entries are reached
 * through the pointers in the kind descriptions, and nothing here changes at run time.
 */
#include "fx/modulation/kinds.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "fx/modulation/insert.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/registry.hpp"
#include "fx/summary.hpp"

// The parameter tables: one row per automatable parameter. Their numbers are
// stored in project files, so the order, names and ranges are part of the
// file format.
namespace modulation_params {

using params_gen::rows::r;
using params_gen::rows::u;
using params_gen::rows::L;
using params_gen::rows::N;
using params_gen::Row;

// An r row gives a label, its range, a scale mark and a path, while a u row gives only a label and
// a path. The last string must equal a path in phaser_fields, as that is what joins the row to the
// record.
constexpr std::array phaser{
    r("Centre", 50, 8000, L, "centre_hz"), u("Depth", "depth"),
    r("Feedback", -0.95f, 0.95f, N, "feedback"), r("Rate", 0.01f, 10, L, "rate_hz"),
    r("Stereo", 0, 180, N, "stereo_deg"), u("Mix", "mix"),
};
// The kind comes from the description's own name, so the table, the registry entry and lookups by
// kind agree on one string.
constexpr params_gen::Table phaser_table{.kind = fx_kinds::Phaser::name, .prefix = {}, .rows = phaser};

// Apart from the first row, these match the phaser's in label, range and order, but the two tables
// are separate and a change to one does not reach the other.
constexpr std::array flanger{
    r("Manual", 0.05f, 10, L, "manual_ms"), u("Depth", "depth"),
    r("Feedback", -0.95f, 0.95f, N, "feedback"), r("Rate", 0.01f, 10, L, "rate_hz"),
    r("Stereo", 0, 180, N, "stereo_deg"), u("Mix", "mix"),
};
constexpr params_gen::Table flanger_table{.kind = fx_kinds::Flanger::name, .prefix = {}, .rows = flanger};

constexpr std::array chorus{
    u("Depth", "depth"), r("Delay", 1.5f, 40, L, "delay_ms"), r("Rate", 0.02f, 8, L, "rate_hz"),
    u("Width", "width"), u("Darken", "darken"), u("Warmth", "warmth"), u("Mix", "mix"),
};
constexpr params_gen::Table chorus_table{.kind = fx_kinds::Chorus::name, .prefix = {}, .rows = chorus};

// The ranges given here agree with the clamps in EnsembleState::process, for example 3 to 20 for
// the delay and 0 to 2 for the width. Widening one here alone has no audible effect, as process
// would still clamp it. The mono input switch has no row and so cannot be automated.
constexpr std::array ensemble{
    r("Rate", 0.05f, 3, L, "rate_hz"), u("Depth", "depth"), r("Vibrato", 2, 12, N, "vibrato_hz"),
    u("Shimmer", "shimmer"), r("Delay", 3, 20, N, "delay_ms"), r("Width", 0, 2, N, "width"),
    u("Tone", "tone"), u("Mix", "mix"),
};
constexpr params_gen::Table ensemble_table{.kind = fx_kinds::Ensemble::name, .prefix = {}, .rows = ensemble};

constexpr std::array rotary{
    r("Horn slow", 0.2f, 2.5f, N, "horn_slow_hz"),
    r("Horn fast", 3, 10, N, "horn_fast_hz"),
    r("Drum slow", 0.1f, 2.5f, N, "drum_slow_hz"),
    r("Drum fast", 2, 9, N, "drum_fast_hz"),
    r("Inertia", 0.1f, 4, L, "inertia"),
    r("Balance", -1, 1, N, "balance"),
    u("Spread", "spread"),
    u("Distance", "distance"),
    u("Drive", "drive"),
    u("Horn AM", "horn_am"),
    u("Horn Dop.", "horn_doppler"),
    u("Drum AM", "drum_am"),
    u("Drum Dop.", "drum_doppler"),
    r("X-over", 200, 3000, L, "crossover_hz"),
    u("Mix", "mix"),
};
// Pins the number of rows, so adding or removing one stops the build until this figure is changed
// as well. It does not notice rows that are swapped or renamed.
static_assert(rotary.size() == 15);
constexpr params_gen::Table rotary_table{.kind = fx_kinds::Rotary::name, .prefix = {}, .rows = rotary};

// Bits and rate carry the same limits as the clamps in CrusherState::process. The anti-alias and
// dither switches are settings of the record without a row here.
constexpr std::array crusher{
    r("Bits", 1, 24, N, "bits"), r("Rate", 50, 96000, L, "rate_hz"), u("Jitter", "jitter"),
    u("Drive", "drive"),         u("Tone", "tone"),                   u("Mix", "mix"),
};
constexpr params_gen::Table crusher_table{.kind = fx_kinds::Crusher::name, .prefix = {}, .rows = crusher};

}  // namespace modulation_params

namespace fx_kinds {

// The fields of the records the rows name, by the row's path.
namespace {

// The member is a template argument, so renaming it in the record breaks the build here. The path
// is only a string: a misspelt one compiles and simply no longer matches its row.
constexpr insert::FieldEntry phaser_fields[] = {
    {"centre_hz", insert::member_field<&fx_mod::PhaserParams::centre_hz>},
    {"depth", insert::member_field<&fx_mod::PhaserParams::depth>},
    {"feedback", insert::member_field<&fx_mod::PhaserParams::feedback>},
    {"rate_hz", insert::member_field<&fx_mod::PhaserParams::rate_hz>},
    {"stereo_deg", insert::member_field<&fx_mod::PhaserParams::stereo_deg>},
    {"mix", insert::member_field<&fx_mod::PhaserParams::mix>},
};

constexpr insert::FieldEntry flanger_fields[] = {
    {"manual_ms", insert::member_field<&fx_mod::FlangerParams::manual_ms>},
    {"depth", insert::member_field<&fx_mod::FlangerParams::depth>},
    {"feedback", insert::member_field<&fx_mod::FlangerParams::feedback>},
    {"rate_hz", insert::member_field<&fx_mod::FlangerParams::rate_hz>},
    {"stereo_deg", insert::member_field<&fx_mod::FlangerParams::stereo_deg>},
    {"mix", insert::member_field<&fx_mod::FlangerParams::mix>},
};

// Lookup is by path, so the order is not what links these to the rows; keeping the table's order
// makes a missing entry easy to spot.
constexpr insert::FieldEntry chorus_fields[] = {
    {"depth", insert::member_field<&fx_mod::ChorusParams::depth>},
    {"delay_ms", insert::member_field<&fx_mod::ChorusParams::delay_ms>},
    {"rate_hz", insert::member_field<&fx_mod::ChorusParams::rate_hz>},
    {"width", insert::member_field<&fx_mod::ChorusParams::width>},
    {"darken", insert::member_field<&fx_mod::ChorusParams::darken>},
    {"warmth", insert::member_field<&fx_mod::ChorusParams::warmth>},
    {"mix", insert::member_field<&fx_mod::ChorusParams::mix>},
};

// One entry for each of the eight ensemble rows; mono_input is absent here just as it is in the
// table.
constexpr insert::FieldEntry ensemble_fields[] = {
    {"rate_hz", insert::member_field<&fx_mod::EnsembleParams::rate_hz>},
    {"depth", insert::member_field<&fx_mod::EnsembleParams::depth>},
    {"vibrato_hz", insert::member_field<&fx_mod::EnsembleParams::vibrato_hz>},
    {"shimmer", insert::member_field<&fx_mod::EnsembleParams::shimmer>},
    {"delay_ms", insert::member_field<&fx_mod::EnsembleParams::delay_ms>},
    {"width", insert::member_field<&fx_mod::EnsembleParams::width>},
    {"tone", insert::member_field<&fx_mod::EnsembleParams::tone>},
    {"mix", insert::member_field<&fx_mod::EnsembleParams::mix>},
};

// Has to keep step with the fifteen rotary rows. The size check above covers the table only, so a
// row added without its entry here would still compile.
constexpr insert::FieldEntry rotary_fields[] = {
    {"horn_slow_hz", insert::member_field<&fx_mod::RotaryParams::horn_slow_hz>},
    {"horn_fast_hz", insert::member_field<&fx_mod::RotaryParams::horn_fast_hz>},
    {"drum_slow_hz", insert::member_field<&fx_mod::RotaryParams::drum_slow_hz>},
    {"drum_fast_hz", insert::member_field<&fx_mod::RotaryParams::drum_fast_hz>},
    {"inertia", insert::member_field<&fx_mod::RotaryParams::inertia>},
    {"balance", insert::member_field<&fx_mod::RotaryParams::balance>},
    {"spread", insert::member_field<&fx_mod::RotaryParams::spread>},
    {"distance", insert::member_field<&fx_mod::RotaryParams::distance>},
    {"drive", insert::member_field<&fx_mod::RotaryParams::drive>},
    {"horn_am", insert::member_field<&fx_mod::RotaryParams::horn_am>},
    {"horn_doppler", insert::member_field<&fx_mod::RotaryParams::horn_doppler>},
    {"drum_am", insert::member_field<&fx_mod::RotaryParams::drum_am>},
    {"drum_doppler", insert::member_field<&fx_mod::RotaryParams::drum_doppler>},
    {"crossover_hz", insert::member_field<&fx_mod::RotaryParams::crossover_hz>},
    {"mix", insert::member_field<&fx_mod::RotaryParams::mix>},
};

constexpr insert::FieldEntry crusher_fields[] = {
    {"bits", insert::member_field<&fx_mod::CrusherParams::bits>},
    {"rate_hz", insert::member_field<&fx_mod::CrusherParams::rate_hz>},
    {"jitter", insert::member_field<&fx_mod::CrusherParams::jitter>},
    {"drive", insert::member_field<&fx_mod::CrusherParams::drive>},
    {"tone", insert::member_field<&fx_mod::CrusherParams::tone>},
    {"mix", insert::member_field<&fx_mod::CrusherParams::mix>},
};

}  // namespace

// The extern declaration in the header gives this constant external linkage, which a const at
// namespace scope would otherwise lack, and the description's entry pointer needs it. Constant
// initialisation means the entry is ready before any start-up code runs, whatever the order of the
// source files.
constinit const insert::EffectKind phaser_kind{
    .name = Phaser::name,
    .display = "Phaser",
    .record = "PhaserParams",
    .menu = 40,
    .params = &modulation_params::phaser_table,
    .build = insert::build_without_loader<fx_mod::build_insert_state>,
    .presets = insert::presets_from<fx_mod::phaser_factory_presets>,
    .field = insert::field_by_path<phaser_fields>,
};

// The six entries name the same builder, which tells the effects apart by the record in the
// insert, so a new modulation kind also needs its own branch in build_insert_state.
constinit const insert::EffectKind flanger_kind{
    .name = Flanger::name,
    .display = "Flanger",
    .record = "FlangerParams",
    .menu = 50,
    .params = &modulation_params::flanger_table,
    .build = insert::build_without_loader<fx_mod::build_insert_state>,
    .presets = insert::presets_from<fx_mod::flanger_factory_presets>,
    .field = insert::field_by_path<flanger_fields>,
};

// The record name is plain text that the compiler does not compare with the Record type in the
// kind's description, so renaming the type means changing this by hand.
constinit const insert::EffectKind chorus_kind{
    .name = Chorus::name,
    .display = "Chorus",
    .record = "ChorusParams",
    .menu = 60,
    .params = &modulation_params::chorus_table,
    .build = insert::build_without_loader<fx_mod::build_insert_state>,
    .presets = insert::presets_from<fx_mod::chorus_factory_presets>,
    .field = insert::field_by_path<chorus_fields>,
};

// The one entry in this family that sets a summary. Designated initialisers must follow the order
// in which EffectKind declares its members, so summary has to stay between presets and field.
constinit const insert::EffectKind ensemble_kind{
    .name = Ensemble::name,
    .display = "Ensemble",
    .record = "EnsembleParams",
    .menu = 70,
    .params = &modulation_params::ensemble_table,
    .build = insert::build_without_loader<fx_mod::build_insert_state>,
    .presets = insert::presets_from<fx_mod::ensemble_factory_presets>,
    // The ensemble and vibrato rates: "0.60 / 6.0 Hz".
    .summary = [](const insert::Fx& settings) -> std::string {
        // The value is kept in a named local so that it outlives the reader built on it.
        const json::Value v = settings.settings_value();
        const insert::Reader r{v};
        // The second argument of each read is the number to use when the setting is absent, so
        // empty settings still give a complete line. A rate of 1.25 and a vibrato of 5 read "1.25
        // / 5.0 Hz".
        return insert::summary_number("%.2f", r.number("rate_hz", 0.6)) + " / " +
               insert::summary_number("%.1f", r.number("vibrato_hz", 6.0)) + " Hz";
    },
    .field = insert::field_by_path<ensemble_fields>,
};

constinit const insert::EffectKind rotary_kind{
    .name = Rotary::name,
    .display = "Rotary",
    .record = "RotaryParams",
    .menu = 80,
    .params = &modulation_params::rotary_table,
    .build = insert::build_without_loader<fx_mod::build_insert_state>,
    .presets = insert::presets_from<fx_mod::rotary_factory_presets>,
    .field = insert::field_by_path<rotary_fields>,
};

// The field lookup takes crusher_fields as a template argument, so handing it another effect's
// list would compile and yet address the wrong record; the params, presets and field lines must
// name the same effect.
constinit const insert::EffectKind crusher_kind{
    .name = Crusher::name,
    .display = "Crusher",
    .record = "CrusherParams",
    .menu = 90,
    .params = &modulation_params::crusher_table,
    .build = insert::build_without_loader<fx_mod::build_insert_state>,
    .presets = insert::presets_from<fx_mod::crusher_factory_presets>,
    .field = insert::field_by_path<crusher_fields>,
};

}  // namespace fx_kinds
