#include "fx/amp/kinds.hpp"

#include <array>
#include <cstdint>

#include "fx/amp/amp.hpp"
#include "fx/amp/insert.hpp"
#include "fx/registry.hpp"

// The parameter tables: one row per automatable parameter. Their numbers are
// stored in project files, so the order, names and ranges are part of the
// file format.
namespace amp_params {

using params_gen::rows::r;
using params_gen::rows::u;
using params_gen::rows::N;
using params_gen::Row;

constexpr std::array amp{
    u("Gain", "gain"),     u("Bass", "bass"),     u("Mid", "mid"),
    u("Treble", "treble"), u("Presence", "presence"), u("Master", "master"),
    u("Mic", "mic"),       r("Gate", -100, -20, N, "gate_db"), r("Level", -24, 12, N, "level_db"),
};
constexpr params_gen::Table amp_table{.kind = fx_kinds::Amp::name, .prefix = {}, .rows = amp};

}  // namespace amp_params

namespace fx_kinds {

// The fields of the records the rows name, by the row's path.
namespace {

constexpr insert::FieldEntry amp_fields[] = {
    {"gain", insert::member_field<&fx_amp::AmpParams::gain>},
    {"bass", insert::member_field<&fx_amp::AmpParams::bass>},
    {"mid", insert::member_field<&fx_amp::AmpParams::mid>},
    {"treble", insert::member_field<&fx_amp::AmpParams::treble>},
    {"presence", insert::member_field<&fx_amp::AmpParams::presence>},
    {"master", insert::member_field<&fx_amp::AmpParams::master>},
    {"mic", insert::member_field<&fx_amp::AmpParams::mic>},
    {"gate_db", insert::member_field<&fx_amp::AmpParams::gate_db>},
    {"level_db", insert::member_field<&fx_amp::AmpParams::level_db>},
};

}  // namespace

constinit const insert::EffectKind amp_kind{
    .name = Amp::name,
    .display = "Amp",
    .record = "AmpParams",
    .menu = 100,
    .params = &amp_params::amp_table,
    .build = insert::build_without_loader<fx_amp::build_insert_state>,
    .presets = insert::presets_from<fx_amp::factory_presets>,
    .field = insert::field_by_path<amp_fields>,
};

}  // namespace fx_kinds
