/*
 * Defines the registry entries of the two pitch effects as constants that tie together parameter
 * rows, record fields, builder, latency and factory presets. A row names its record member by a
 * path string, and the field list of the same effect maps that path to the member. Both entries
 * use the same build and latency functions, which tell the effects apart by the record in the
 * settings.
 */
#include "fx/pitch/kinds.hpp"

#include <array>
#include <cstdint>

#include "fx/pitch/pitch.hpp"
#include "fx/pitch/insert.hpp"
#include "fx/registry.hpp"

// The parameter tables: one row per automatable parameter. Their numbers are
// stored in project files, so the order, names and ranges are part of the
// file format.
namespace pitch_params {

using params_gen::rows::r;
using params_gen::rows::u;
using params_gen::rows::L;
using params_gen::rows::N;
using params_gen::Row;

// Quality has no row, so automation cannot change the value that pitch_latency depends on.
constexpr std::array pitch{
    r("Semitones", -24, 24, N, "semitones"), r("Fine", -100, 100, N, "cents"), u("Mix", "mix"),
};
constexpr params_gen::Table pitch_table{.kind = fx_kinds::Pitch::name, .prefix = {}, .rows = pitch};

// Range, which decides the latency, has no row here either; nor do key, scale and formant.
constexpr std::array tune{
    r("Retune", 0, 400, N, "retune_ms"), u("Humanize", "humanize"), u("Mix", "mix"),
    r("A4", 415, 466, N, "ref_hz"),      r("Threshold", -80, -20, N, "threshold_db"),
};
constexpr params_gen::Table tune_table{.kind = fx_kinds::Tune::name, .prefix = {}, .rows = tune};

}  // namespace pitch_params

namespace fx_kinds {

// The fields of the records the rows name, by the row's path.
namespace {

// Each path must equal the last string of a row in pitch_params::pitch, or that row finds no
// member.
constexpr insert::FieldEntry pitch_fields[] = {
    {"semitones", insert::member_field<&fx_pitch::PitchParams::semitones>},
    {"cents", insert::member_field<&fx_pitch::PitchParams::cents>},
    {"mix", insert::member_field<&fx_pitch::PitchParams::mix>},
};

constexpr insert::FieldEntry tune_fields[] = {
    {"retune_ms", insert::member_field<&fx_pitch::TuneParams::retune_ms>},
    {"humanize", insert::member_field<&fx_pitch::TuneParams::humanize>},
    {"mix", insert::member_field<&fx_pitch::TuneParams::mix>},
    {"ref_hz", insert::member_field<&fx_pitch::TuneParams::ref_hz>},
    {"threshold_db", insert::member_field<&fx_pitch::TuneParams::threshold_db>},
};

}  // namespace

// The extern declaration in kinds.hpp gives this constant external linkage, and constinit has it
// ready before any dynamic initialiser could read it through Pitch::entry.
constinit const insert::EffectKind pitch_kind{
    .name = Pitch::name,
    .display = "Pitch",
    .record = "PitchParams",
    .menu = 110,
    .params = &pitch_params::pitch_table,
    .build = insert::build_without_loader<fx_pitch::build_insert_state>,
    .latency = fx_pitch::insert_latency,
    .presets = insert::presets_from<fx_pitch::pitch_factory_presets>,
    .field = insert::field_by_path<pitch_fields>,
};

constinit const insert::EffectKind tune_kind{
    .name = Tune::name,
    .display = "Tune",
    .record = "TuneParams",
    .menu = 120,
    .params = &pitch_params::tune_table,
    .build = insert::build_without_loader<fx_pitch::build_insert_state>,
    .latency = fx_pitch::insert_latency,
    .presets = insert::presets_from<fx_pitch::tune_factory_presets>,
    .field = insert::field_by_path<tune_fields>,
};

}  // namespace fx_kinds
