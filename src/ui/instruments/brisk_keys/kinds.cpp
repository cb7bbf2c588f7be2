// The GUI entries of Brisk Keys: how the instrument panel draws a track of
// the kind, and what else the GUI knows of it.
#include "ui/instruments/kinds.hpp"

#include "instruments/brisk_keys/kind.hpp"
#include "instruments/brisk_keys/sounds.hpp"
#include "ui/instruments/brisk_keys/editor.hpp"
#include "ui/instruments/kind_entry.hpp"

const sound_menu::Kind& briskkeys_ui::sounds() {
    static const sound_menu::Kind k{"bkx-rename", briskkeys_presets::kind().categories};
    return k;
}

namespace instrument_ui {

std::span<const KindUi> brisk_keys_kinds() {
    static const KindUi list[] = {
        showing_track(with_sound_menu(kit_entry<briskkeys::BriskKeysParams, briskkeys_ui::editor>(), briskkeys_ui::sounds)),
    };
    return list;
}

}  // namespace instrument_ui
