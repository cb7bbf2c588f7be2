// The Ferrovox synthesizer's editor: the device frame with the patch bar
// (stepping through the patch browser's filter, FAV, SAVE, REVERT) and two
// rows of page tabs; the body is the patch browser, or the strip of macros
// and patch tools over a page: SYNTH (oscillators, filter, voice, mix, the
// two envelopes and the two LFOs), SCOPE (ferrovox/scope.hpp) or one of the
// pages of ferrovox/pages.hpp.
// A patch loaded, varied or rolled takes the record's place whole, keeping
// the track's side-chain source and pad. The editor changes the record it
// is handed in place and reports through `changed` (edited this frame) and
// `finished` (an edit was completed); the instrument panel stores it.
//
// GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "instruments/ferrovox/params.hpp"
#include "ui/gui/ui.hpp"
#include "ui/instruments/ferrovox/pages.hpp"

namespace engine {
struct ScopeRing;
}

namespace instrument_ui {

// `keys` are the channels and pads that can key the side chain (the
// track's own left out); `scope` is the ring the SCOPE page shows (none:
// silence).
void ferrovox(gui::Ui& ui, synth::SynthParams& p, std::uint64_t track, const std::vector<ScKey>& keys, bool& changed,
              bool& finished, const engine::ScopeRing* scope = nullptr);

// Set (true) in the frame a patch is picked in the browser or rolled by
// DICE: the panel takes it and starts an audition.
gui::Id audition_request_id();

}  // namespace instrument_ui
