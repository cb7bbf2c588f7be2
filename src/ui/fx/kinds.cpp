// The one list of the effect kinds' GUI entries: each family's GUI folder
// gives its entries (`ui/fx/<family>/kinds.cpp`); a new family adds its
// line here.
#include "ui/fx/kinds.hpp"

#include <vector>

namespace fxui {

std::span<const KindUi> amp_kinds();
std::span<const KindUi> delay_kinds();
std::span<const KindUi> dynamics_kinds();
std::span<const KindUi> eq_kinds();
std::span<const KindUi> glimmerloom_kinds();
std::span<const KindUi> hosted_kinds();
std::span<const KindUi> modulation_kinds();
std::span<const KindUi> pitch_kinds();
std::span<const KindUi> space_kinds();
std::span<const KindUi> utility_kinds();

namespace {

// Built on first call, so a `Registered` constructed before main in another file still finds a
// filled list, whatever the order in which files initialise. Families come first, in the order
// named here.
std::vector<const KindUi*>& kind_entries() {
    static std::vector<const KindUi*> list = [] {
        std::vector<const KindUi*> out;
        for (auto family : {amp_kinds, delay_kinds, dynamics_kinds, eq_kinds, glimmerloom_kinds, hosted_kinds,
                            modulation_kinds, pitch_kinds, space_kinds, utility_kinds})
            for (const KindUi& k : family()) out.push_back(&k);
        return out;
    }();
    return list;
}

}  // namespace

// Views the list's own storage, so a span taken before a later `Registered` may dangle.
std::span<const KindUi* const> kind_uis() { return kind_entries(); }

// The first match wins: an added entry that repeats a listed name is not found here.
const KindUi* kind_ui(std::string_view kind) {
    for (const KindUi* k : kind_entries())
        if (k->look.kind == kind) return k;
    return nullptr;
}

bool hosted(std::string_view kind) {
    const KindUi* k = kind_ui(kind);
    return k && k->hosted;
}

// Keeps the address, not a copy, so `entry` must outlive the list.
Registered::Registered(const KindUi& entry) { kind_entries().push_back(&entry); }

}  // namespace fxui
