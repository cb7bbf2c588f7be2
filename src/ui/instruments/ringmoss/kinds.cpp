// The GUI entries of Ringmoss: how the instrument panel draws a track of the
// kind, and what else the GUI knows of it.
#include "ui/instruments/kinds.hpp"

#include "instruments/ringmoss/kind.hpp"
#include "instruments/ringmoss/sounds.hpp"
#include "ui/instruments/kind_entry.hpp"
#include "ui/instruments/ringmoss/ringmoss.hpp"

const sound_menu::Kind& ringmoss_ui::sounds() {
    static const sound_menu::Kind k{"rgm-rename", ringmoss_presets::kind().categories};
    return k;
}

namespace instrument_ui {

std::span<const KindUi> ringmoss_kinds() {
    static const KindUi list[] = {
        showing_track(with_sound_menu(with_window(with_view(plain_kit_entry<ringmoss::RingmossParams, ringmoss_ui::editor>(), "ringmoss", ringmoss_ui::gallery), 900, 650, 1.25f), ringmoss_ui::sounds)),
    };
    return list;
}

}  // namespace instrument_ui
