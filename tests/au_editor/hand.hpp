// The test's X server as the tests touch it with Xlib: the pointer as the
// server's test extension (XTEST) moves it, as a user's hand would (pressed
// in one window, it stays that window's until it is let go), keys sent to a
// window, plain windows, and what the server says of windows by their ids.
// One connection, kept open, for all of them. Test thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// To a point of the desk; false when the extension is missing.
bool hand_to(int x, int y);
// The left button down or up; false when the extension is missing.
bool hand_button(bool down);

// Sends a press and a release of the A key to an X11 window.
bool embed_test_key(std::uintptr_t window);
// A shown top-level X11 window of that size.
std::uintptr_t embed_test_window(int width, int height);

// A window's parent and children.
std::uintptr_t xwin_parent(std::uintptr_t w);
std::vector<std::uintptr_t> xwin_children(std::uintptr_t w);
// The window's size; none once it is gone.
std::optional<std::pair<int, int>> xwin_size(std::uintptr_t w);
