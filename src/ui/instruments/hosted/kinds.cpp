// The GUI entries of the external MIDI instrument and the hosted plug-in:
// how the instrument panel draws a track of the kind, and what else the GUI
// knows of it.
#include "ui/instruments/kinds.hpp"

#include "instruments/hosted/kind.hpp"
#include "ui/instruments/kind_entry.hpp"

namespace instrument_ui {

std::span<const KindUi> hosted_kinds() {
    static const KindUi list[] = {
        {.kind = instrument::external_kind.name, .external = true},
        {.kind = instrument::audio_unit_kind.name, .hosted = true},
    };
    return list;
}

}  // namespace instrument_ui
