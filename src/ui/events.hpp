// The window system's events in the GUI layer's terms, for its input
// queue (ui/gui/input_queue.hpp), which splits them into frames; and the
// toolkit's share of each event taken (its keys and typed text). Called on
// the GUI thread only; it may allocate.
#pragma once

#include <cstdint>

#include "platform/window/window.hpp"
#include "ui/gui/input_queue.hpp"
#include "ui/gui/ui.hpp"
#include "ui/imgui_glue.hpp"

namespace ui {

// The GUI layer's key of a window-system key code (None for others).
gui::Key key_of(int window_key);
// The GUI layer's modifiers of the window system's modifier bits.
std::uint8_t mods_of(int window_mods);

// One window event as the GUI layer's.
gui::Event to_gui(const platform::window::Event& e);
// Gives the toolkit an event the frame took: keys by the window system's
// codes, typed characters.
void to_toolkit(const gui::Event& e, Toolkit& kit);

}  // namespace ui
