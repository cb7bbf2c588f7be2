// The window system's events in the GUI layer's terms, for its input
// queue (ui/gui/input_queue.hpp), which splits them into frames; the
// toolkit's share of each event taken (its keys and typed text); and what
// every window does with a frame's input and output: the input in points of
// the interface size, the cursor's shape, the textures for the renderer.
// Called on the GUI thread only; it may allocate.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "platform/window/renderer.hpp"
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

// A window's input in points of the interface size `size`.
gui::Input scaled(const gui::Input& in, float size);
// The window system's cursor of the GUI layer's.
platform::window::CursorShape cursor_shape(gui::Cursor c);
// The renderer's name of a GUI texture, in the window's range `space`.
std::uint64_t texture_name(gui::TextureId id, std::uint64_t space = 0);
// The textures the views changed or dropped since the last frame, given to
// the renderer in the window's range `space`; whether there were any.
bool upload_textures(gui::Context& ctx, platform::window::Renderer& renderer,
                     std::unordered_map<gui::TextureId, std::uint64_t>& uploaded, std::uint64_t space = 0);

}  // namespace ui
