// The GUI entries of Skyrell: how the instrument panel draws a track of the
// kind, and what else the GUI knows of it.
#include "ui/instruments/kinds.hpp"

#include "instruments/skyrell/kind.hpp"
#include "instruments/skyrell/sounds.hpp"
#include "ui/instruments/kind_entry.hpp"
#include "ui/instruments/skyrell/skyrell.hpp"

const sound_menu::Kind& skyrell_ui::sounds() {
    static const sound_menu::Kind k{"skx-rename", skyrell_presets::kind().categories};
    return k;
}

namespace instrument_ui {

std::span<const KindUi> skyrell_kinds() {
    static const KindUi list[] = {
        showing_track(with_sound_menu(with_window(with_view(kit_entry<skyrell::SkyrellParams, skyrell_ui::editor>(), "skyrell", skyrell_ui::gallery), 800, 460, 1.25f), skyrell_ui::sounds)),
    };
    return list;
}

}  // namespace instrument_ui
