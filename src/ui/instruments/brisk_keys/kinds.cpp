// The GUI entries of Brisk Keys: how the instrument panel draws a track of
// the kind, and what else the GUI knows of it.
#include "ui/instruments/kinds.hpp"

#include "instruments/brisk_keys/kind.hpp"
#include "ui/instruments/brisk_keys/editor.hpp"
#include "ui/instruments/kind_entry.hpp"

namespace instrument_ui {

std::span<const KindUi> brisk_keys_kinds() {
    static const KindUi list[] = {
        with_sound_menu(kit_entry<briskkeys::BriskKeysParams, briskkeys_ui::editor>(), sound_menu::briskkeys),
    };
    return list;
}

}  // namespace instrument_ui
