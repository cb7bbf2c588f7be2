// Runs frames of the GUI layer headless: scripted pointer, keys, typed
// text, wheel and drops, a fake clock, a clipboard of its own, and a
// recording painter.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ui/gui/ui.hpp"

namespace harness {

struct Harness {
    gui::Context ctx;
    gui::RecordingSink sink;
    gui::Input in;
    gui::Output out;
    bool fonts = false;
    std::string clipboard;  // what a paste reads and a copy writes

    Harness() {
        in.screen = {800, 600};
        in.pointer = gui::Vec2{-100, -100};
        fonts = ctx.fonts().add_defaults();
        ctx.read_clipboard = [this] { return clipboard; };
    }
    // One frame; the clock moves by 1/60 s.
    void frame(const std::function<void(gui::Ui&)>& draw) {
        sink.entries.clear();
        ctx.begin_frame(in);
        gui::Painter p(sink, {{0, 0}, in.screen});
        gui::Ui ui(ctx, p, {{0, 0}, in.screen}, gui::Id::root());
        draw(ui);
        out = ctx.end_frame();
        if (out.copied) clipboard = *out.copied;
        in.time += 1.0 / 60.0;
        in.drops.clear();
        in.keys.clear();
        in.text.clear();
        in.wheel = {};
    }
    // Text typed for the next frame, after what came before in it.
    void type(const std::string& text) { in.text += text; }
    // A key pressed (and let go) for the next frame, after what was typed before it.
    void key(gui::Key k, std::uint8_t mods = gui::NoMods) {
        const auto at = static_cast<std::uint32_t>(in.text.size());
        in.keys.push_back({k, true, false, mods, at});
        in.keys.push_back({k, false, false, mods, at});
    }
    void move(gui::Vec2 p) { in.pointer = p; }
    void press() { in.down[0] = true; }
    void release() { in.down[0] = false; }
    // A drag from `from` to `to`: a frame at the press, one for each of `steps` moves, one at the release.
    void drag(gui::Vec2 from, gui::Vec2 to, const std::function<void(gui::Ui&)>& draw, int steps = 6) {
        move(from);
        frame(draw);
        press();
        frame(draw);
        for (int i = 1; i <= steps; ++i) {
            move(from + (to - from) * (float(i) / float(steps)));
            frame(draw);
        }
        release();
        frame(draw);
    }
    // A secondary click at `p`, a frame each as `click`.
    void right_click(gui::Vec2 p, const std::function<void(gui::Ui&)>& draw) {
        move(p);
        frame(draw);
        in.down[1] = true;
        frame(draw);
        in.down[1] = false;
        frame(draw);
    }
    // A click at `p`: the pointer moves there, the button goes down and up, a frame each.
    void click(gui::Vec2 p, const std::function<void(gui::Ui&)>& draw) {
        move(p);
        frame(draw);
        press();
        frame(draw);
        release();
        frame(draw);
    }
};

// The point whose hover text starts with `text`, scanning `area` in steps.
// A hover text shows once the pointer has rested on one control past the
// hover delay, wherever on it, so the scan draws one frame a point and lets
// the fake clock pass the delay between points: a control two steps wide is
// found at its second point. Then, for controls narrower than that, each
// point is drawn twice, the second time past the delay.
inline std::optional<gui::Vec2> find_hover(Harness& h, const std::string& text, const std::function<void(gui::Ui&)>& draw,
                                           gui::Rect area, gui::Vec2 step = {6, 6}) {
    for (const int frames : {1, 2})
        for (float y = area.min.y; y < area.max.y; y += step.y)
            for (float x = area.min.x; x < area.max.x; x += step.x) {
                h.move({x, y});
                for (int f = 0; f < frames; ++f) {
                    if (f > 0) h.in.time += 2.0;
                    h.frame(draw);
                }
                if (h.out.tooltip.rfind(text, 0) == 0) return gui::Vec2{x, y};
                if (frames == 1) h.in.time += 2.0;
            }
    return std::nullopt;
}

}  // namespace harness
