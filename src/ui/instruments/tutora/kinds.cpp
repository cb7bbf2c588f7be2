// The GUI entries of Tutora: how the instrument panel draws a track of the
// kind, and what else the GUI knows of it.
#include "ui/instruments/kinds.hpp"

#include "instruments/tutora/kind.hpp"
#include "ui/instruments/kind_entry.hpp"
#include "ui/instruments/tutora/editor.hpp"

namespace instrument_ui {

std::span<const KindUi> tutora_kinds() {
    static const KindUi list[] = {
        showing_track(kit_entry<tutora::TutoraParams, tutora_ui::editor>()),
    };
    return list;
}

}  // namespace instrument_ui
