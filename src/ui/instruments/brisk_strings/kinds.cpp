// The GUI entries of Brisk Guitar and Brisk Bass: how the instrument panel
// draws a track of the kind, and what else the GUI knows of it.
#include "ui/instruments/kinds.hpp"

#include "instruments/brisk_strings/kind.hpp"
#include "instruments/brisk_strings/sounds.hpp"
#include "ui/instruments/brisk_strings/editor.hpp"
#include "ui/instruments/kind_entry.hpp"

const sound_menu::Kind& briskguitar_ui::sounds() {
    static const sound_menu::Kind k{"bgx-rename", briskguitar_presets::kind().categories};
    return k;
}

const sound_menu::Kind& briskbass_ui::sounds() {
    static const sound_menu::Kind k{"bbx-rename", briskbass_presets::kind().categories};
    return k;
}

namespace instrument_ui {

std::span<const KindUi> brisk_strings_kinds() {
    static const KindUi list[] = {
        showing_track(with_sound_menu(kit_entry<briskguitar::BriskGuitarParams, briskguitar_ui::editor>(), briskguitar_ui::sounds)),
        showing_track(with_sound_menu(kit_entry<briskbass::BriskBassParams, briskbass_ui::editor>(), briskbass_ui::sounds)),
    };
    return list;
}

}  // namespace instrument_ui
