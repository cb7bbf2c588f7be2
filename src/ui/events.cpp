#include "ui/events.hpp"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <type_traits>
#include <variant>

#include "ui/gui/text_edit.hpp"

namespace ui {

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
    return static_cast<std::uint8_t>(((m & GLFW_MOD_SHIFT) ? gui::Shift : 0) | ((m & GLFW_MOD_CONTROL) ? gui::Ctrl : 0) |
                                     ((m & GLFW_MOD_ALT) ? gui::Alt : 0) | ((m & GLFW_MOD_SUPER) ? gui::Super : 0));
}

bool take_events(std::deque<platform::window::Event>& pending, gui::Input& in, Toolkit* kit) {
    namespace w = platform::window;
    std::vector<int> pressed;  // window keys pressed in this frame
    while (!pending.empty()) {
        const w::Event& e = pending.front();
        // a release of a key pressed in this frame waits for the next
        if (const auto* k = std::get_if<w::KeyInput>(&e);
            k && !k->down && std::find(pressed.begin(), pressed.end(), k->key) != pressed.end())
            return true;
        bool ends_frame = false;
        std::visit(
            [&](const auto& ev) {
                using T = std::decay_t<decltype(ev)>;
                if constexpr (std::is_same_v<T, w::MouseMove>) {
                    in.pointer = gui::Vec2{float(ev.x), float(ev.y)};
                } else if constexpr (std::is_same_v<T, w::Leave>) {
                    in.pointer.reset();
                } else if constexpr (std::is_same_v<T, w::MouseButton>) {
                    if (ev.button >= 0 && ev.button < 3 && in.down[ev.button] != ev.down) {
                        in.down[ev.button] = ev.down;
                        ends_frame = true;
                    }
                    in.mods = mods_of(ev.mods);
                } else if constexpr (std::is_same_v<T, w::Wheel>) {
                    in.wheel = in.wheel + gui::Vec2{float(ev.dx), float(ev.dy)};
                } else if constexpr (std::is_same_v<T, w::KeyInput>) {
                    in.keys.push_back({key_of(ev.key), ev.down, ev.repeat, mods_of(ev.mods), static_cast<std::uint32_t>(in.text.size())});
                    in.mods = mods_of(ev.mods);
                    if (ev.down) pressed.push_back(ev.key);
                    if (kit) kit->key(ev.key, ev.down);
                } else if constexpr (std::is_same_v<T, w::TextInput>) {
                    gui::textedit::append_utf8(in.text, static_cast<char32_t>(ev.codepoint));
                    if (kit) kit->text(ev.codepoint);
                } else if constexpr (std::is_same_v<T, w::FileDrop>) {
                    in.drops.push_back({ev.paths, {float(ev.x), float(ev.y)}});
                }
            },
            e);
        pending.pop_front();
        if (ends_frame) return !pending.empty();
    }
    return false;
}

}  // namespace ui
