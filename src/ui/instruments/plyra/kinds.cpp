// The GUI entries of Plyra: how the instrument panel draws a track of the
// kind, and what else the GUI knows of it.
#include "ui/instruments/kinds.hpp"

#include "instruments/plyra/kind.hpp"
#include "ui/instruments/kind_entry.hpp"
#include "ui/instruments/plyra/editor.hpp"

namespace instrument_ui {

std::span<const KindUi> plyra_kinds() {
    static const KindUi list[] = {
        with_samples(kit_entry<sampler::SamplerParams, plyra>(), false),
    };
    return list;
}

}  // namespace instrument_ui
