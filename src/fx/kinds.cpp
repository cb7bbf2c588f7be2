// The registry: the entries of the kinds the list in fx/kinds.hpp names.
#include <array>

#include "base/params.hpp"
#include "fx/kinds.hpp"
#include "fx/registry.hpp"

namespace insert {

namespace {

template <class... K>
constexpr std::array<const EffectKind*, sizeof...(K)> entries_of(KindList<K...>) {
    return {K::entry...};
}

// In the list's order; the parameter tables are listed in the same order.
constexpr auto effect_list = entries_of(AllKinds{});

}  // namespace

std::span<const EffectKind* const> effect_kinds() { return effect_list; }

const EffectKind* effect_kind(std::string_view name) {
    for (const EffectKind* k : effect_list)
        if (name == k->name) return k;
    return nullptr;
}

}  // namespace insert

// The effects' parameter tables, gathered from the kinds.
namespace params_gen {

std::span<const Table> fx_tables() {
    static const auto tables = [] {
        std::array<Table, insert::effect_list.size()> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = *insert::effect_list[i]->params;
        return out;
    }();
    return tables;
}

const Table* fx_table(std::string_view kind) {
    for (const Table& t : fx_tables())
        if (t.kind == kind) return &t;
    return nullptr;
}

}  // namespace params_gen

namespace params {

std::optional<Field> fx_resolve(std::string_view kind, std::uint32_t id) {
    const params_gen::Table* t = params_gen::fx_table(kind);
    return t ? resolve(*t, id) : std::nullopt;
}

}  // namespace params
