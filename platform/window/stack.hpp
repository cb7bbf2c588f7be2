// Which of the studio's windows the system shows topmost at a point of the
// desktop, for a drag that ends over another of its windows.
// Thread rule: the GUI thread (the one that opened the windows).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace platform::window {

class Window;

// The index in `windows` of the one that lies topmost at the desktop point
// (x, y), with no other program's window over it there; none when another
// program's window or no window lies topmost there, or the system does not
// say (a window system other than X11).
std::optional<std::size_t> topmost_at(const std::vector<const Window*>& windows, int x, int y);

}  // namespace platform::window
