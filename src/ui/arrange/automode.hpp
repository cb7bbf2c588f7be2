// The automation-mode button of a track header, a lane header or a mixer
// strip: the node's mode in its colour; a click opens the mode menu for the
// node (drawn with the arrangement's other menus).
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui::arrange {

// The button in a cell `width` points wide and 17 high at the cursor; true
// when it opened the menu in this frame.
bool mode_button(app::App& a, gui::Ui& ui, const theme::Theme& t, const model::Node& node, float width);

}  // namespace ui::arrange
