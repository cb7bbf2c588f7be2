// The GUI entries of Brisk Guitar and Brisk Bass: how the instrument panel
// draws a track of the kind, and what else the GUI knows of it.
#include "ui/instruments/kinds.hpp"

#include "instruments/brisk_strings/kind.hpp"
#include "ui/instruments/brisk_strings/editor.hpp"
#include "ui/instruments/kind_entry.hpp"

namespace instrument_ui {

std::span<const KindUi> brisk_strings_kinds() {
    static const KindUi list[] = {
        with_sound_menu(kit_entry<briskguitar::BriskGuitarParams, briskguitar_ui::editor>(), sound_menu::briskguitar),
        with_sound_menu(kit_entry<briskbass::BriskBassParams, briskbass_ui::editor>(), sound_menu::briskbass),
    };
    return list;
}

}  // namespace instrument_ui
