// The window's icon and the window's place between runs.
//
// GUI thread only (the window's opening and closing); allocates.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/window/png.hpp"

namespace ui {

// The studio's icon, 256 x 256 RGBA: a rounded dark-blue square with a
// night sky, a pale moon, dark hills and a cyan boathouse over striped
// water; transparent outside the square.
platform::window::Image app_icon();

// The window's place as it is kept in the storage: "x,y,width,height".
std::string place_text(const std::array<int, 4>& place);
// None for text that is not four whole numbers with a usable size.
std::optional<std::array<int, 4>> read_place(const std::string& text);

}  // namespace ui
