// The GUI entries of Briskbeat: how the instrument panel draws a track of
// the kind, and what else the GUI knows of it.
#include "ui/instruments/kinds.hpp"

#include "instruments/briskbeat/kind.hpp"
#include "ui/instruments/briskbeat/editor.hpp"
#include "ui/instruments/kind_entry.hpp"

namespace instrument_ui {

std::span<const KindUi> briskbeat_kinds() {
    static const KindUi list[] = {
        showing_track(kit_entry<briskbeat::BriskParams, briskbeat_ui::editor>()),
    };
    return list;
}

}  // namespace instrument_ui
