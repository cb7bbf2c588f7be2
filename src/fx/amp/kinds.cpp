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

constinit const insert::EffectKind amp_kind{
    .name = Amp::name,
    .display = "Amp",
    .record = "AmpParams",
    .menu = 100,
    .params = &amp_params::amp_table,
    .build = insert::build_without_loader<fx_amp::build_insert_state>,
    .presets = insert::presets_from<fx_amp::factory_presets>,
};

}  // namespace fx_kinds
