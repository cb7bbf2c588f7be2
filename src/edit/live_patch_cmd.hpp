// The live patch's edits made by the patch view and the library's
// footswitch rows while a gesture runs: a layer card's zones, transposition
// and switch, the patch colour while its picker is open, the patch's tempo
// and program, and a footswitch's controller, each heard at once and
// recorded as one undo step when the gesture ends; and removing a layer.
//
// GUI thread only; the operations change the session's project.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "edit/session.hpp"

namespace live {

// The layer at `index` of the patch becomes `layer` while a gesture runs:
// heard at once, no undo step. False (nothing done) when the patch or the
// layer is gone or the layer is unchanged; one gone still has the
// gesture's end commit.
bool set_layer_live(app::Session& s, std::uint64_t patch, std::size_t index, const Layer& layer);
// The patch colour while the picker is open: shown and sent at once, no
// undo step. False when the patch is gone (the gesture's end still
// commits) or the colour is unchanged.
bool set_colour_live(app::Session& s, std::uint64_t patch, model::Colour colour);
// The patch's tempo (none: choosing it sets none) and program while a
// field or switch is used; a tempo is given to the project at once, unheld
// (20..300 is the field's range). False when the patch is gone (the
// gesture's end still commits) or nothing changed.
bool set_tempo_program_live(app::Session& s, std::uint64_t patch, std::optional<double> tempo,
                            std::optional<std::uint8_t> program);
// A footswitch's controller number (0 off) while its field is dragged or
// typed, or Learn is clicked. False when it is unchanged.
bool set_footswitch_live(app::Session& s, bool next, std::uint8_t cc);
// Ends a gesture of the ones above: a commit when it changed something or
// its patch went meanwhile (one undo step at most: a commit that changes
// nothing records none).
void end_card_edit(app::Session& s);
// Removes the layer at `index` of the patch (its track stays in the song)
// and closes the sound panel; one undo step. When it is gone nothing is
// removed, and the panel still closes and the commit still follows.
void remove_layer(app::Session& s, std::uint64_t patch, std::size_t index);

}  // namespace live
