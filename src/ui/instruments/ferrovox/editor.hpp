// The Ferrovox synthesizer's editor: the device frame with its page tabs
// and the SYNTH page (oscillators, filter, voice, mix, the two envelopes and
// the two LFOs) drawn from the panel kit. The editor changes the record it
// is handed in place and reports through `changed` (edited this frame) and
// `finished` (an edit was completed); the instrument panel stores it.
//
// GUI thread only.
#pragma once

#include <cstdint>

#include "instruments/ferrovox/params.hpp"
#include "ui/gui/ui.hpp"

namespace instrument_ui {

void ferrovox(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, bool& changed, bool& finished);

}  // namespace instrument_ui
