// The views' half of the tablet remote's panels: what a tablet's own GUI
// context is given to draw (the current theme's fonts and style, the ground
// of the second grey, the instrument panel of a track or the editor of one
// insert) and the hand-over of it to the remote.
//
// GUI thread only (the pump runs the tablets' contexts there); allocates.
#pragma once

#include "app/app.hpp"
#include "tablet/frames.hpp"
#include "ui/gui/ui.hpp"

namespace remote_panel {

// Gives this thread's remote the drawing below.
void install();

// The panel a tablet shows, drawn into `ui` as the studio draws it: the
// instrument panel with the application's focused node on the track while
// it draws (the focused node and the selected track are put back after),
// or the insert's editor.
void draw(app::App& a, gui::Ui& ui, const remote::Show& s);

}  // namespace remote_panel
