#include "fx/space/kinds.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "fx/registry.hpp"
#include "fx/space/insert.hpp"
#include "fx/space/nebulo.hpp"
#include "fx/space/nebulo_state.hpp"
#include "fx/space/space.hpp"
#include "fx/summary.hpp"

// The parameter tables: one row per automatable parameter. Their numbers are
// stored in project files, so the order, names and ranges are part of the
// file format.
namespace space_params {

using params_gen::rows::r;
using params_gen::rows::u;
using params_gen::rows::flag;
using params_gen::rows::L;
using params_gen::rows::N;
using params_gen::Row;

constexpr std::array space{
    u("Mix", "mix"),
    r("Pre-delay", 0, 250, N, "predelay_ms"),
    r("Decay", 0.25f, 2, L, "decay"),
    u("Damping", "damping"),
    r("Stretch", 0.5f, 2, L, "stretch"),
    r("Length", 0.05f, 1, N, "length"),
    r("Low cut", 10, 2000, L, "low_cut_hz"),
    r("High cut", 500, 20000, L, "high_cut_hz"),
    r("Width", 0, 2, N, "width"),
    r("Level", -24, 12, N, "gain_db"),
    r("Early/late", -1, 1, N, "balance"),
    u("Modulation", "modulation"),
    u("Duck", "duck"),
};
static_assert(space.size() == 13);
constexpr params_gen::Table space_table{.kind = fx_kinds::Space::name, .prefix = {}, .rows = space};

constexpr std::array nebulo_freeze{flag("Freeze", "freeze")};
constexpr std::array nebulo{
    u("Mix", "mix"),   r("Decay", 0.2f, 30, L, "decay"),   u("Size", "size"),
    r("Pre-delay", 0, 0.5f, N, "predelay"),                 u("Tone", "tone"),
    r("Low cut", 20, 1000, L, "low_cut"),                   u("Mod", "modulation"),
};
constexpr params_gen::Table nebulo_table{.kind = fx_kinds::Nebulo::name, .prefix = nebulo_freeze, .rows = nebulo};

}  // namespace space_params

namespace fx_kinds {

// The fields of the records the rows name, by the row's path.
namespace {

constexpr insert::FieldEntry nebulo_fields[] = {
    {"freeze", insert::member_field<&nebulo::Nebulo::freeze>},
    {"mix", insert::member_field<&nebulo::Nebulo::mix>},
    {"decay", insert::member_field<&nebulo::Nebulo::decay>},
    {"size", insert::member_field<&nebulo::Nebulo::size>},
    {"predelay", insert::member_field<&nebulo::Nebulo::predelay>},
    {"tone", insert::member_field<&nebulo::Nebulo::tone>},
    {"low_cut", insert::member_field<&nebulo::Nebulo::low_cut>},
    {"modulation", insert::member_field<&nebulo::Nebulo::modulation>},
};

constexpr insert::FieldEntry space_fields[] = {
    {"mix", insert::member_field<&space::Space::mix>},
    {"predelay_ms", insert::member_field<&space::Space::predelay_ms>},
    {"decay", insert::member_field<&space::Space::decay>},
    {"damping", insert::member_field<&space::Space::damping>},
    {"stretch", insert::member_field<&space::Space::stretch>},
    {"length", insert::member_field<&space::Space::length>},
    {"low_cut_hz", insert::member_field<&space::Space::low_cut_hz>},
    {"high_cut_hz", insert::member_field<&space::Space::high_cut_hz>},
    {"width", insert::member_field<&space::Space::width>},
    {"gain_db", insert::member_field<&space::Space::gain_db>},
    {"balance", insert::member_field<&space::Space::balance>},
    {"modulation", insert::member_field<&space::Space::modulation>},
    {"duck", insert::member_field<&space::Space::duck>},
};

}  // namespace

namespace {

// Mode and decay, and whether the tail is frozen: "Hall · 2.5 s · frozen".
std::string nebulo_summary(const insert::Fx& settings) {
    const nebulo::Nebulo* n = settings.get<nebulo::Nebulo>();
    if (!n) return {};
    const auto m = static_cast<std::size_t>(n->mode);
    std::string s = std::string(m < nebulo::mode_count ? nebulo::mode_names[m] : "Hall") + " · " +
                    insert::summary_number("%.1f", n->decay) + " s";
    if (n->freeze) s += " · frozen";
    return s;
}

}  // namespace

constinit const insert::EffectKind space_kind{
    .name = Space::name,
    .display = "Space",
    .record = "Space",
    .menu = 20,
    .params = &space_params::space_table,
    // Built from a response the loader gives: a built-in room or a file.
    .build = [](const insert::Fx& settings, std::uint32_t sample_rate,
                const insert::ImpulseLoader& loader) -> std::unique_ptr<insert::FxState> {
        const auto* sp = settings.get<space::Space>();
        if (sample_rate == 0 || !sp || !loader) return nullptr;
        return space::build_insert_state(*sp, loader(space::impulse_source(*sp)), sample_rate);
    },
    .presets = insert::presets_from<space::factory_presets>,
    // Equal rooms or files at the rate share their kernels.
    .state_key = [](const insert::Fx& settings, std::uint32_t sample_rate) -> std::string {
        if (const auto* sp = settings.get<space::Space>()) return sp->kernel_key(sample_rate);
        return std::string(settings.name()) + "|" + std::to_string(sample_rate);
    },
    .ir_source = [](const insert::Fx& settings) -> std::optional<insert::ImpulseSource> {
        if (const auto* sp = settings.get<space::Space>()) return space::impulse_source(*sp);
        return std::nullopt;
    },
    .field = insert::field_by_path<space_fields>,
};

constinit const insert::EffectKind nebulo_kind{
    .name = Nebulo::name,
    .display = "Nebulo",
    .record = "Nebulo",
    .menu = 30,
    .params = &space_params::nebulo_table,
    .build = insert::build_without_loader<nebulo::build_insert_state>,
    // A preset's reverb is on, as a new insert's is.
    .presets =
        [] {
            auto list = nebulo::factory_presets();
            for (auto& p : list) p.settings.on = true;
            return insert::factory_presets_of(list);
        },
    .summary = nebulo_summary,
    // A new reverb insert is on; the record's own default (the instruments'
    // reverb section) is off.
    .start = [](insert::Fx& settings) {
        if (auto* n = settings.get<nebulo::Nebulo>()) n->on = true;
    },
    .field = insert::field_by_path<nebulo_fields>,
};

}  // namespace fx_kinds
