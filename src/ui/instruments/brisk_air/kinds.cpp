// The GUI entries of Brisk Air: how the instrument panel draws a track of
// the kind, and what else the GUI knows of it.
#include "ui/instruments/kinds.hpp"

#include "instruments/brisk_air/kind.hpp"
#include "ui/instruments/brisk_air/editor.hpp"
#include "ui/instruments/kind_entry.hpp"

namespace instrument_ui {

std::span<const KindUi> brisk_air_kinds() {
    static const KindUi list[] = {
        with_sound_menu(kit_entry<briskair::BriskAirParams, briskair_ui::editor>(), sound_menu::briskair),
    };
    return list;
}

}  // namespace instrument_ui
