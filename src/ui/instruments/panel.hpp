// The instrument panel: the editor of a track's instrument, chosen by its
// kind, under the track's MIDI-effect strip. A panel-kit editor works on a
// copy of the track's record; every change goes to the project through the
// session's live instrument command and the completed edit is one undo
// step. Undo and redo asked for by an editor's own keys are carried out here.
//
// GUI thread only (the frame loop).
#pragma once

#include <cstdint>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"

namespace instrument_ui {

// True on the GUI thread while an editor is drawn in a floating window,
// where the editors that size themselves by the room take their own size.
inline thread_local bool FLOATING = false;

// Draws the editor of track `track`'s instrument; false (nothing drawn)
// when the track is gone, plays no instrument, or its kind has no editor.
bool instrument_panel(app::App& a, gui::Ui& ui, std::uint64_t track);

}  // namespace instrument_ui
