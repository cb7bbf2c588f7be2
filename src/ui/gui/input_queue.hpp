// The window's input events, queued for the frames that take them: pointer
// moves, buttons, the wheel, keys, typed text and dropped files, in the
// order they came. Each frame takes events from the front into its `Input`
// until one would change what an earlier one of the same frame means:
//   - a button's press or release ends the frame, so a click shorter than a
//     frame is a press in one frame and its release in the next;
//   - a button change after the pointer moved in the frame waits for the
//     next frame, so a press lands where the pointer already rests and
//     everything under it has seen the pointer there;
//   - a key's release whose press the frame took waits for the next frame.
// Nothing is dropped however long a frame lasts: while events wait, the
// next frame should come at once (one gesture step a frame). Popups and
// anything else that must see every press in order build on this queue.
//
// Thread rule: one thread pushes and takes (the thread that draws); it
// allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/gui/ui.hpp"

namespace gui {

namespace event {

struct Move {
    Vec2 pos;  // points
};
// The pointer left the window.
struct Leave {};
struct Button {
    int button = 0;  // 0 primary, 1 secondary, 2 middle; others are ignored
    bool down = false;
    std::uint8_t mods = NoMods;
};
struct Wheel {
    Vec2 steps;
    // the modifiers held as it turned, where the window system tells them
    // (a window without the keyboard hears no modifier key of its own)
    std::optional<std::uint8_t> mods;
};
// A step of a touchpad's pinch: how much the fingers spread (above 1) or
// closed (below 1) since the step before, and whether the gesture goes on
// after it (false: it ended here).
struct Zoom {
    float factor = 1;
    bool active = false;
};
struct KeyChange {
    Key key = Key::None;  // None for a key the layer has no name for
    bool down = true;
    bool repeat = false;
    std::uint8_t mods = NoMods;
    int code = 0;  // the window system's own code of the key
};
struct Text {
    char32_t c = 0;
};
struct FileDrop {
    std::vector<std::string> paths;
    Vec2 pos;
};

}  // namespace event

using Event = std::variant<event::Move, event::Leave, event::Button, event::Wheel, event::Zoom, event::KeyChange, event::Text,
                           event::FileDrop>;

class InputQueue {
public:
    void push(Event e) { events_.push_back(std::move(e)); }
    bool empty() const { return events_.empty(); }
    std::size_t size() const { return events_.size(); }

    // Begins the next frame's input in `in`: its keys, text, drops, wheel
    // and zoom are emptied (the pointer, the buttons, the modifiers and
    // whether a pinch is under way carry over),
    // then events are taken from the front by the rules above. `taken` is
    // told of each event taken, in order (for a toolkit that keeps key
    // state of its own). True when events wait for a later frame.
    bool take(Input& in, const std::function<void(const Event&)>& taken = {});

private:
    std::deque<Event> events_;
};

}  // namespace gui
