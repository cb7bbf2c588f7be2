// The GUI entries of the emulated machines (Gear and Kestrin): how the
// instrument panel draws a track of the kind, and what else the GUI knows of
// it.
#include "ui/instruments/kinds.hpp"

#include "instruments/hosted/kind.hpp"
#include "ui/instruments/gear/editors.hpp"
#include "ui/instruments/kind_entry.hpp"

namespace instrument_ui {

std::span<const KindUi> gear_kinds() {
    static const KindUi list[] = {
        {.kind = instrument::gear_kind.name, .window = gear_ui::editor},
        {.kind = instrument::kestrin_kind.name, .window = kestrin_ui::editor},
    };
    return list;
}

}  // namespace instrument_ui
