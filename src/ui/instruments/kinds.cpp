// The one list of the instrument kinds' GUI entries: each family's GUI
// folder gives its entries (`ui/instruments/<family>/kinds.cpp`); a new
// family adds its line here.
#include "ui/instruments/kinds.hpp"

#include <vector>

#include "app/float_win.hpp"
#include "ui/kit/sound_menu.hpp"

namespace instrument_ui {

// Each of these is defined in its family's own kinds.cpp, so a new family needs a declaration here
// and a place in the loop of kind_entries below.
std::span<const KindUi> ferrovox_kinds();
std::span<const KindUi> plyra_kinds();
std::span<const KindUi> padmora_kinds();
std::span<const KindUi> ringmoss_kinds();
std::span<const KindUi> skyrell_kinds();
std::span<const KindUi> brisk_strings_kinds();
std::span<const KindUi> brisk_keys_kinds();
std::span<const KindUi> brisk_air_kinds();
std::span<const KindUi> tutora_kinds();
std::span<const KindUi> briskbeat_kinds();
std::span<const KindUi> gear_kinds();
std::span<const KindUi> hosted_kinds();

namespace {

// A width of 0, the default, tells nothing, which leaves the size to be learned later.
void tell_window(const KindUi& k) {
    if (k.window_w > 0) prefs::tell_built_in(k.kind, {k.window_w, k.window_h}, k.window_factor);
}

// The list is a static inside the function, so it is built on first use. A Registered object in
// another file may be constructed before this file's own statics, and it still finds the families'
// entries in place and adds itself behind them.
std::vector<const KindUi*>& kind_entries() {
    static std::vector<const KindUi*> entries = [] {
        std::vector<const KindUi*> out;
        for (auto family : {ferrovox_kinds, plyra_kinds, padmora_kinds, ringmoss_kinds, skyrell_kinds, brisk_strings_kinds, brisk_keys_kinds, brisk_air_kinds, tutora_kinds, briskbeat_kinds, gear_kinds, hosted_kinds})
            for (const KindUi& k : family()) {
                // Only the address is kept, so a family has to return entries that stay alive, as
                // hosted_kinds does with its static array.
                out.push_back(&k);
                tell_window(k);
            }
        return out;
    }();
    return entries;
}

// The list's window sizes are known before any window opens.
const bool told_at_start = (kind_entries(), true);

}  // namespace

std::span<const KindUi* const> kind_uis() { return kind_entries(); }

const KindUi* kind_ui(std::string_view kind) {
    // The first match wins, so an entry registered under a name the list already has is not found
    // here.
    for (const KindUi* k : kind_entries())
        if (kind == k->kind) return k;
    return nullptr;
}

bool hosted(std::string_view kind) {
    const KindUi* k = kind_ui(kind);
    return k && k->hosted;
}

bool external(std::string_view kind) {
    const KindUi* k = kind_ui(kind);
    return k && k->external;
}

bool takes_dropped_samples(std::string_view kind) {
    const KindUi* k = kind_ui(kind);
    return k && k->takes_dropped_samples;
}

bool pads_by_note(std::string_view kind) {
    const KindUi* k = kind_ui(kind);
    return k && k->pads_by_note;
}

// "ringmoss-playing" is cut to "ringmoss" and gives playing = true; plain "ringmoss" gives false.
// An unmatched name gives a null kind and false, whatever its ending.
Pictured view_of(std::string_view view) {
    const bool playing = view.ends_with("-playing");
    if (playing) view.remove_suffix(std::string_view("-playing").size());
    for (const KindUi* k : kind_entries())
        if (k->view && k->gallery && view == k->view) return {k, playing};
    return {};
}

const sound_menu::Kind* sound_menu_of(std::string_view kind) {
    const KindUi* k = kind_ui(kind);
    return k && k->sound_menu ? &k->sound_menu() : nullptr;
}

Registered::Registered(const KindUi& entry) {
    // The address of the caller's object goes in, so the entry has to live as long as the list and
    // must not be a temporary.
    kind_entries().push_back(&entry);
    tell_window(entry);
}

}  // namespace instrument_ui
