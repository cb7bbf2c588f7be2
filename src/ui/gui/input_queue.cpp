/*
 * Works events off the deque into one frame's Input, with two ways to stop. A test made before an
 * event is applied leaves it at the front for the following call, while a button change is applied
 * first and then ends the frame. Fields that belong to one frame are emptied up front; the rest
 * persists, so a button event can be compared with the state already held.
 */
#include "ui/gui/input_queue.hpp"

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

#include "ui/gui/text_edit.hpp"

namespace gui {

bool InputQueue::take(Input& in, const std::function<void(const Event&)>& taken) {
    in.keys.clear();
    in.text.clear();
    in.drops.clear();
    in.wheel = {};
    in.zoom = {1, 1};
    const std::optional<Vec2> rested = in.pointer;  // where the pointer was when the frame began
    std::vector<std::pair<int, Key>> pressed;      // the keys pressed in this frame
    bool any = false;
    while (!events_.empty()) {
        const Event& e = events_.front();
        // Matched on code and key together, so two keys that are both Key::None are told apart by
        // their codes.
        if (const auto* k = std::get_if<event::KeyChange>(&e);
            k && !k->down && std::find(pressed.begin(), pressed.end(), std::pair{k->code, k->key}) != pressed.end())
            return true;
        const auto* b = std::get_if<event::Button>(&e);
        // False for a button outside 0 to 2, which keeps the index in range, and for a repeat of
        // the state already held; neither ends the frame.
        const bool changes = b && b->button >= 0 && b->button < 3 && in.down[b->button] != b->down;
        if (changes && any && in.pointer != rested) return true;
        bool ends = false;
        std::visit(
            [&](const auto& ev) {
                using T = std::decay_t<decltype(ev)>;
                if constexpr (std::is_same_v<T, event::Move>) {
                    in.pointer = ev.pos;
                } else if constexpr (std::is_same_v<T, event::Leave>) {
                    in.pointer.reset();
                } else if constexpr (std::is_same_v<T, event::Button>) {
                    if (changes) {
                        in.down[ev.button] = ev.down;
                        ends = true;
                    }
                    in.mods = ev.mods;
                } else if constexpr (std::is_same_v<T, event::Wheel>) {
                    in.wheel = in.wheel + ev.steps;
                    if (ev.mods) in.mods = *ev.mods;
                } else if constexpr (std::is_same_v<T, event::Zoom>) {
                    in.zoom = {in.zoom.x * ev.factor, in.zoom.y * ev.factor};
                    in.pinching = ev.active;
                } else if constexpr (std::is_same_v<T, event::KeyChange>) {
                    // The text's length so far, in bytes, places the key among the typed
                    // characters: after "ab" a key gets 2.
                    in.keys.push_back({ev.key, ev.down, ev.repeat, ev.mods, static_cast<std::uint32_t>(in.text.size())});
                    in.mods = ev.mods;
                    if (ev.down) pressed.emplace_back(ev.code, ev.key);
                } else if constexpr (std::is_same_v<T, event::Text>) {
                    textedit::append_utf8(in.text, ev.c);
                } else if constexpr (std::is_same_v<T, event::FileDrop>) {
                    in.drops.push_back({ev.paths, ev.pos});
                }
            },
            e);
        // Called before pop_front(), which destroys the event that `e` refers to.
        if (taken) taken(e);
        events_.pop_front();
        any = true;
        if (ends) return !events_.empty();
    }
    return false;
}

}  // namespace gui
