// What the studio shows of an insert's effect: its display name, its summary
// line, the menu of new inserts, and the key of the state its settings need.
#include <algorithm>
#include <cctype>
#include <string>

#include "fx/insert.hpp"
#include "fx/registry.hpp"

namespace insert {

namespace {

bool ascii_equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string_view Fx::name() const {
    const EffectKind* k = effect_kind(kind());
    return k ? k->display : is_unknown() ? kind() : std::string_view{};
}

std::string Fx::detail() const {
    if (const EffectKind* k = effect_kind(kind()); k && k->summary) return k->summary(*this);
    // Every other typed kind summarises itself; the kinds kept as read show
    // nothing until their own code reads them.
    return std::visit(
        [](const auto& r) -> std::string {
            if constexpr (requires { r.detail(); })
                return r.detail();
            else
                return {};
        },
        rec);
}

std::vector<Fx> Fx::all() {
    // The kinds the menu offers, by their places in it.
    std::vector<const EffectKind*> offered;
    for (const EffectKind* k : effect_kinds())
        if (k->menu >= 0) offered.push_back(k);
    std::stable_sort(offered.begin(), offered.end(),
                     [](const EffectKind* a, const EffectKind* b) { return a->menu < b->menu; });
    std::vector<Fx> out;
    out.reserve(offered.size());
    for (const EffectKind* k : offered) out.push_back(*of_kind(k->name));
    return out;
}

std::optional<Fx> Fx::by_name(std::string_view name) {
    for (Fx& f : all())
        if (ascii_equal_folded(f.name(), name)) return std::move(f);
    return std::nullopt;
}

std::string Fx::state_key(std::uint32_t sample_rate) const {
    if (const EffectKind* k = effect_kind(kind()); k && k->state_key) return k->state_key(*this, sample_rate);
    return std::string(name()) + "|" + std::to_string(sample_rate);
}

std::optional<ImpulseSource> Fx::ir_source() const {
    if (const EffectKind* k = effect_kind(kind()); k && k->ir_source) return k->ir_source(*this);
    return std::nullopt;
}

}  // namespace insert
