// The window's events into the frames' input: each frame takes the events
// that came since the last one, in order, into the GUI layer's input and
// the toolkit. A press and its release never meet in one frame: the frame
// ends at a mouse button's change or at a key's release whose press it
// already took, and what follows waits for the next frame. So a quick click
// is seen, and the modifiers held for a click are the frame's; each key
// event carries its own modifiers. Called on the GUI thread only; it may
// allocate.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/window/window.hpp"
#include "ui/gui/ui.hpp"
#include "ui/imgui_glue.hpp"

namespace ui {

// The GUI layer's key of a window-system key code (None for others).
gui::Key key_of(int window_key);
// The GUI layer's modifiers of the window system's modifier bits.
std::uint8_t mods_of(int window_mods);

// Takes events from the front of `pending` into `in` (pointer, buttons,
// wheel, keys, drops, modifiers) and into `kit` when given (keys, text).
// The keys, drops and wheel of `in` are added to; the caller clears them
// after the frame. True when events are left for another frame, which
// should then come at once.
bool take_events(std::deque<platform::window::Event>& pending, gui::Input& in, Toolkit* kit);

}  // namespace ui
