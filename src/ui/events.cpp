/*
 * Translates window events one way and a frame's needs the other. An incoming event becomes a
 * gui::Event through to_gui, which leans on key_of and mods_of; to_toolkit later hands on just the
 * key and text events among them. For drawing, scaled restates the frame's input at another
 * interface size, cursor_shape turns the GUI's cursor into the window's, and upload_textures
 * brings the renderer's textures up to date under the names texture_name builds. Nothing here
 * keeps state of its own: the record of uploaded textures belongs to the caller and is passed in.
 */
#include "ui/events.hpp"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <type_traits>
#include <variant>


namespace ui {

// The letter, digit and function key ranges are mapped by offset, so gui::Key must number its
// letters as the ASCII capitals and keep Num0 to Num9 and F1 to F12 consecutive. GLFW_KEY_C, for
// example, gives 'A' + 2 = 'C', and GLFW_KEY_F5 gives F1 + 4. Keys outside these ranges and the
// switch, such as the keypad digits, become None.
gui::Key key_of(int k) {
    if (k >= GLFW_KEY_A && k <= GLFW_KEY_Z) return static_cast<gui::Key>('A' + (k - GLFW_KEY_A));
    if (k >= GLFW_KEY_0 && k <= GLFW_KEY_9) return static_cast<gui::Key>(int(gui::Key::Num0) + (k - GLFW_KEY_0));
    if (k >= GLFW_KEY_F1 && k <= GLFW_KEY_F12) return static_cast<gui::Key>(int(gui::Key::F1) + (k - GLFW_KEY_F1));
    switch (k) {
        case GLFW_KEY_SPACE: return gui::Key::Space;
        case GLFW_KEY_ENTER: return gui::Key::Enter;
        case GLFW_KEY_ESCAPE: return gui::Key::Escape;
        case GLFW_KEY_TAB: return gui::Key::Tab;
        case GLFW_KEY_BACKSPACE: return gui::Key::Backspace;
        case GLFW_KEY_DELETE: return gui::Key::Delete;
        case GLFW_KEY_LEFT: return gui::Key::Left;
        case GLFW_KEY_RIGHT: return gui::Key::Right;
        case GLFW_KEY_UP: return gui::Key::Up;
        case GLFW_KEY_DOWN: return gui::Key::Down;
        case GLFW_KEY_HOME: return gui::Key::Home;
        case GLFW_KEY_END: return gui::Key::End;
        case GLFW_KEY_PAGE_UP: return gui::Key::PageUp;
        case GLFW_KEY_PAGE_DOWN: return gui::Key::PageDown;
        case GLFW_KEY_KP_ENTER: return gui::Key::Enter;
        case GLFW_KEY_COMMA: return gui::Key::Comma;
        case GLFW_KEY_MINUS: case GLFW_KEY_KP_SUBTRACT: return gui::Key::Minus;
        case GLFW_KEY_EQUAL: return gui::Key::Equal;
        case GLFW_KEY_KP_ADD: return gui::Key::Plus;
        case GLFW_KEY_SLASH: return gui::Key::Slash;
        case GLFW_KEY_SEMICOLON: return gui::Key::Semicolon;
        case GLFW_KEY_INSERT: return gui::Key::Insert;
        default: return gui::Key::None;
    }
}

std::uint8_t mods_of(int m) {
    // The bits are translated one by one, so the two sides need not number them alike. GLFW's lock
    // bits (caps lock, num lock) have no counterpart here and drop out.
    return static_cast<std::uint8_t>(((m & GLFW_MOD_SHIFT) ? gui::Shift : 0) | ((m & GLFW_MOD_CONTROL) ? gui::Ctrl : 0) |
                                     ((m & GLFW_MOD_ALT) ? gui::Alt : 0) | ((m & GLFW_MOD_SUPER) ? gui::Super : 0));
}

gui::Event to_gui(const platform::window::Event& e) {
    namespace w = platform::window;
    // The branch is picked at compile time for each alternative of the variant. The last else
    // takes whatever is not named above it, so a new event type either gets its own branch or must
    // have paths, x and y to compile.
    return std::visit(
        [](const auto& ev) -> gui::Event {
            using T = std::decay_t<decltype(ev)>;
            if constexpr (std::is_same_v<T, w::MouseMove>) {
                return gui::event::Move{{float(ev.x), float(ev.y)}};
            } else if constexpr (std::is_same_v<T, w::Leave>) {
                return gui::event::Leave{};
            } else if constexpr (std::is_same_v<T, w::MouseButton>) {
                return gui::event::Button{ev.button, ev.down, mods_of(ev.mods)};
            } else if constexpr (std::is_same_v<T, w::Wheel>) {
                gui::event::Wheel wheel{{float(ev.dx), float(ev.dy)}, std::nullopt};
                // Negative modifiers leave the optional empty, which is different from 0: that
                // gives a present value with no modifier held.
                if (ev.mods >= 0) wheel.mods = mods_of(ev.mods);
                return wheel;
            } else if constexpr (std::is_same_v<T, w::KeyInput>) {
                // The raw key code goes along with the mapped key, since to_toolkit passes on the
                // code and not the gui::Key; a key that maps to None still reaches the toolkit.
                return gui::event::KeyChange{key_of(ev.key), ev.down, ev.repeat, mods_of(ev.mods), ev.key};
            } else if constexpr (std::is_same_v<T, w::TextInput>) {
                return gui::event::Text{static_cast<char32_t>(ev.codepoint)};
            } else if constexpr (std::is_same_v<T, w::Pinch>) {
                return gui::event::Zoom{float(ev.factor), ev.active};
            } else {
                return gui::event::FileDrop{ev.paths, {float(ev.x), float(ev.y)}};
            }
        },
        e);
}

void to_toolkit(const gui::Event& e, Toolkit& kit) {
    if (const auto* k = std::get_if<gui::event::KeyChange>(&e)) kit.key(k->code, k->down);
    else if (const auto* t = std::get_if<gui::event::Text>(&e)) kit.text(static_cast<std::uint32_t>(t->c));
}

gui::Input scaled(const gui::Input& in, float size) {
    gui::Input sized = in;
    // Lengths shrink by the factor by which pixels per point grow, so their product stays the
    // same: at size 2 a screen 800 points wide at 1 pixel per point becomes 400 points at 2. The
    // size must not be 0. Fields not named here are passed on as copied.
    if (size != 1.0f) {
        sized.screen = in.screen * (1.0f / size);
        sized.pixels_per_point = in.pixels_per_point * size;
        if (in.pointer) sized.pointer = *in.pointer * (1.0f / size);
        for (auto& d : sized.drops) d.pos = d.pos * (1.0f / size);
    }
    return sized;
}

platform::window::CursorShape cursor_shape(gui::Cursor c) {
    using S = platform::window::CursorShape;
    // Indexed by the number of the gui::Cursor, so the order must follow that enum and its values
    // must lie in 0 to 8. Two GUI cursors share Grab.
    const S shapes[] = {S::Arrow, S::Hand, S::IBeam, S::ResizeH, S::ResizeV, S::Grab, S::Grab, S::Crosshair, S::Move};
    return shapes[static_cast<int>(c)];
}

std::uint64_t texture_name(gui::TextureId id, std::uint64_t space) {
    // The three parts are merged with a bitwise or, so names stay distinct only while ids, the
    // flag and the range use separate bits. Uploading and forgetting both go through here; if they
    // built names differently, a dropped texture would not be found again.
    return id | platform::window::Renderer::PREMULTIPLIED | space;
}

bool upload_textures(gui::Context& ctx, platform::window::Renderer& renderer,
                     std::unordered_map<gui::TextureId, std::uint64_t>& uploaded, std::uint64_t space) {
    bool retextured = false;
    // The same map goes to changed and dropped, so it has to be the one that belongs to this
    // renderer and range. The flag is set inside the callbacks and is therefore true only if at
    // least one of them ran.
    ctx.textures().changed(uploaded, [&](gui::TextureId id, const gui::TextureData& t) {
        using W = platform::window::Renderer::Wrap;
        const W wrap = t.wrap == gui::Wrap::Repeat ? W::Repeat : t.wrap == gui::Wrap::Mirror ? W::Mirror : W::Clamp;
        renderer.texture(texture_name(id, space), t.width, t.height, t.pixels.data(), t.mipmaps, wrap);
        retextured = true;
    });
    ctx.textures().dropped(uploaded, [&](gui::TextureId id) {
        renderer.forget(texture_name(id, space));
        retextured = true;
    });
    return retextured;
}

}  // namespace ui
