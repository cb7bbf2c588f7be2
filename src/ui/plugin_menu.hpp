// The Track menu's submenu of installed plug-in instruments: one submenu per
// maker ("Other" for none) holding its instruments in the host's order in a
// scrolling list; a click adds a track of that instrument, named after it.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <vector>

#include "au/au.hpp"
#include "ui/menus.hpp"

namespace ui::menus {

// The height in points of a maker's list, which scrolls past it.
inline constexpr float LIST_HEIGHT = 420.0f;

// The entries for `installed` (the host's list of instruments): a label
// saying none are installed, or a submenu per maker.
Menu plugin_instruments(const std::vector<au::Found>& installed);

}  // namespace ui::menus
