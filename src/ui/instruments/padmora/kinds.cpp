// The GUI entries of Padmora: how the instrument panel draws a track of the
// kind, and what else the GUI knows of it.
#include "ui/instruments/kinds.hpp"

#include "instruments/padmora/kind.hpp"
#include "ui/instruments/kind_entry.hpp"
#include "ui/instruments/padmora/editor.hpp"

namespace instrument_ui {

std::span<const KindUi> padmora_kinds() {
    static const KindUi list[] = {
        with_samples(kit_entry<sampler::KitParams, padmora>(), true),
    };
    return list;
}

}  // namespace instrument_ui
