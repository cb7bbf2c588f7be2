// The headless screen the toolkit-driven view tests share: one toolkit with
// its font atlas built, the pointer, its button, the modifiers and the clock;
// each frame's input made from them, keys and text fed around a frame, items
// found where the last frame placed them by label, and the gestures (a click
// in place, a click on a labelled item, text typed into a field) played over
// the test's own frame function, or a click shorter than a frame through the
// GUI layer's input queue.
//
// Test thread only; one rig per toolkit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/gui/input_queue.hpp"
#include "ui/imgui_glue.hpp"

namespace screen {

// The window system's codes of Enter and of the A key.
constexpr int ENTER = 257, KEY_A = 65;

struct Rig {
    ui::Toolkit kit;
    gui::Vec2 pointer;
    bool down = false;
    std::uint8_t mods = gui::NoMods;
    double t = 0;

    explicit Rig(gui::Vec2 start = {5, 5}) : pointer(start) {
        int w = 0, h = 0;
        std::vector<std::uint32_t> px;
        kit.font_atlas(w, h, px);
    }

    // The next frame's input: the clock a sixtieth of a second on, the
    // pointer, its button and the modifiers.
    gui::Input input() {
        gui::Input in;
        t += 1.0 / 60;
        in.time = t;
        in.pointer = pointer;
        in.down[0] = down;
        in.mods = mods;
        return in;
    }
    // One frame of the GUI layer and the toolkit together over the whole
    // screen, from the input `in`: `draw` draws it; the layer's output.
    template <class Draw>
    gui::Output layer_frame(gui::Context& ctx, gui::RecordingSink& sink, const gui::Input& in, Draw&& draw) {
        sink.entries.clear();
        ctx.begin_frame(in);
        kit.new_frame(in, 1.0 / 60);
        gui::Painter p(sink, {{0, 0}, in.screen});
        gui::Ui ui(ctx, p, {{0, 0}, in.screen}, gui::Id::root());
        draw(ui);
        kit.render();
        return ctx.end_frame();
    }
    // Holds `keys` and types `typed` for the frame about to begin.
    void keys_down(const std::string& typed, const std::vector<int>& keys) {
        for (int k : keys) kit.key(k, true);
        for (char c : typed) kit.text(static_cast<unsigned char>(c));
    }
    // Lets go of the keys once the frame is drawn.
    void keys_up(const std::vector<int>& keys) {
        for (int k : keys) kit.key(k, false);
    }

    // The centre of the first item drawn with the label, in the last frame.
    std::optional<gui::Vec2> find(const std::string& label) const {
        for (const auto& p : kit.placed())
            if (p.label == label) return p.rect.center();
        return std::nullopt;
    }

    // Rests where the pointer is, presses, releases: a frame each.
    template <class Frame>
    void press(Frame&& frame) {
        frame();
        down = true;
        frame();
        down = false;
        frame();
    }
    // A click shorter than a frame at `at`: the move there, the press and
    // the release all come between two frames, and the GUI layer's input
    // queue spreads them over the frames that follow, as it does the
    // window's events; one frame more after the last.
    template <class Frame>
    void quick_click(gui::Vec2 at, Frame&& frame) {
        gui::InputQueue q;
        gui::Input held;
        held.pointer = pointer;
        held.down[0] = down;
        held.mods = mods;
        q.push(gui::event::Move{at});
        q.push(gui::event::Button{0, true, mods});
        q.push(gui::event::Button{0, false, mods});
        for (bool more = true; more;) {
            more = q.take(held);
            pointer = held.pointer.value_or(pointer);
            down = held.down[0];
            frame();
        }
        frame();
    }
    // Two frames first (a window that appears is laid out in its second),
    // then a click on the middle of the item drawn with the label, the
    // modifiers `with` held through the click.
    template <class Frame>
    void click_label(const std::string& label, Frame&& frame, std::uint8_t with = gui::NoMods) {
        frame();
        frame();
        const auto at = find(label);
        ASSERT_TRUE(at) << "nothing labelled \"" << label << "\" was drawn";
        pointer = *at;
        mods = with;
        press(frame);
        mods = gui::NoMods;
    }
    // Replaces a field's text: a click into it, Ctrl+A, the text, Enter.
    // `frame(typed, keys)` draws one frame with that text and those keys.
    template <class Frame>
    void type_into(const std::string& field, const std::string& text, Frame&& frame) {
        click_label(field, [&] { frame(std::string(), std::vector<int>{}); });
        mods = gui::Ctrl;
        frame(std::string(), std::vector<int>{KEY_A});
        mods = gui::NoMods;
        frame(text, std::vector<int>{});
        frame(std::string(), std::vector<int>{ENTER});
        frame(std::string(), std::vector<int>{});
    }
};

}  // namespace screen
