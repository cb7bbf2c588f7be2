// The MIDI-effect strip above a track's instrument editor: "MIDI FX", one
// chip per effect of the chain (a click opens its editor, a right-click its
// menu: turn off or on, move, remove), "+ MIDI effect" with the list of the
// seven kinds; and the open effect's editor, a device frame of module boxes
// (PATTERN and RATE of the arpeggiator, CHORD, LENGTH, PITCH, RANDOM, SCALE,
// VELOCITY and CURVE), the arpeggiator's with a preview of its pattern.
// The strip edits a copy of the chain; edits reach the
// project through the session's live chain command, one undo step when an
// edit ends.
//
// GUI thread only; the open effect and the open menus live in the context's
// memory per track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "midifx/midifx.hpp"
#include "ui/gui/ui.hpp"

namespace midifx_ui {

// The one-line summary of an effect ("Up 1/16", "+4 +7", "C Major", ...).
std::string detail(const midifx::MidiFx& fx);

// What the arpeggiator plays from a held C-E-G at 120 BPM in straight
// sixteenths (its swing, repeats and restarts left out): the note numbers
// of at most 16 note-ons within 300 blocks of 512 frames.
std::vector<std::uint8_t> arp_pattern(const midifx::Arp& arp);

namespace editor {
// The velocity curve in `plot`: one point per input velocity 1..127 that the
// record plays (dropped ones are left out), at the output rounded and kept
// within 1..127, the input across and the output up.
std::vector<gui::Vec2> velocity_points(const midifx::Velocity& v, const gui::Rect& plot);
}  // namespace editor

// The strip and the open editor for track `track`; nothing for a track that is gone.
void strip(app::App& a, gui::Ui& ui, std::uint64_t track);
// The entry whose editor the strip of `track` shows (none before the strip
// was first drawn, or when it shows none).
std::optional<std::size_t> open_entry(const gui::Context& ctx, std::uint64_t track);

}  // namespace midifx_ui
