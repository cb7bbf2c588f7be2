// The instruments' parameter tables, gathered from the kinds' entries in the
// order of the one list.
#include <array>

#include "base/params.hpp"
#include "base/params_gen.hpp"
#include "instruments/kinds.hpp"
#include "sound/sanitizers.hpp"

namespace {

[[maybe_unused]] constexpr bool every_kind_has_a_table() {
    for (const instrument::InstrumentKind* k : instrument::kinds)
        if (!k->params) return false;
    return true;
}
// The sanitised build checks every address against null at run time, so a
// comparison of an entry's address cannot be folded there; the registry's
// tests check the same at run time.
#if !defined(TDL_SANITIZED)
static_assert(every_kind_has_a_table(), "each kind's entry names its parameter table");
#endif

}  // namespace

namespace params_gen {

std::span<const Table> inst_tables() {
    static const auto tables = [] {
        std::array<Table, instrument::kinds.size()> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = *instrument::kinds[i]->params;
        return out;
    }();
    return tables;
}

const Table* inst_table(std::string_view kind) {
    for (const Table& t : inst_tables())
        if (t.kind == kind) return &t;
    return nullptr;
}

}  // namespace params_gen

namespace params {

std::optional<Field> inst_resolve(std::string_view kind, std::uint32_t id) {
    const params_gen::Table* t = params_gen::inst_table(kind);
    return t ? resolve(*t, id) : std::nullopt;
}

}  // namespace params
