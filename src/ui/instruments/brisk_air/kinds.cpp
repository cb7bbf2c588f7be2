// The GUI entries of Brisk Air: how the instrument panel draws a track of
// the kind, and what else the GUI knows of it.
#include "ui/instruments/kinds.hpp"

#include "instruments/brisk_air/kind.hpp"
#include "instruments/brisk_air/sounds.hpp"
#include "ui/instruments/brisk_air/editor.hpp"
#include "ui/instruments/kind_entry.hpp"

const sound_menu::Kind& briskair_ui::sounds() {
    static const sound_menu::Kind k{"bqx-rename", briskair_presets::kind().categories};
    return k;
}

namespace instrument_ui {

std::span<const KindUi> brisk_air_kinds() {
    static const KindUi list[] = {
        showing_track(with_sound_menu(kit_entry<briskair::BriskAirParams, briskair_ui::editor>(), briskair_ui::sounds)),
    };
    return list;
}

}  // namespace instrument_ui
