// The edges of the main window's panels (the dock's top, the side
// inspector's and the browser's right edge), dragged to resize them.
//
// GUI thread only.
#pragma once

#include <string_view>

#include "ui/gui/ui.hpp"

namespace ui {

// The browser panel's width: where it starts and how far its edge goes.
inline constexpr float BROWSER_DEFAULT = 230, BROWSER_MIN = 160, BROWSER_MAX = 420;
// The width the side panels always leave the arrangement: its header column
// and some lanes.
inline constexpr float ARRANGE_ROOM = 400;

// An edge that resizes a panel: `grip` takes the drag, with a resize pointer
// while over it or dragged. While dragged, `size` becomes `shown` (the size
// the panel has this frame) moved by the drag, across when `sideways` (right
// grows the panel) else up and down (up grows it), held within lo..hi (hi
// never below lo).
void panel_edge(gui::Ui& ui, std::string_view id, const gui::Rect& grip, bool sideways, float shown, float& size, float lo, float hi);

}  // namespace ui
