// Runs frames of the GUI layer headless: scripted pointer, keys, typed
// text, wheel and drops, a fake clock, a clipboard of its own, and a
// recording painter.
// Thread rule: test thread only.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
        in.zoom = {1, 1};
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

// A point of each control one frame (drawn by `frame`) lays out in `area`
// (the middle of its part inside the area), each once, ordered by their top
// edge and then their left: the points a scan for a control tries first.
// `hover_too` keeps the areas that only show a hover text.
inline std::vector<gui::Vec2> control_points(Harness& h, const std::function<void()>& frame, gui::Rect area,
                                             bool hover_too = true) {
    std::vector<gui::Context::Interaction> seen;
    h.ctx.interactions = &seen;
    frame();
    h.ctx.interactions = nullptr;
    std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
        return a.rect.min.y != b.rect.min.y ? a.rect.min.y < b.rect.min.y : a.rect.min.x < b.rect.min.x;
    });
    std::vector<gui::Vec2> points;
    for (const auto& i : seen) {
        const gui::Rect part = i.rect.intersect(area);
        if (part.width() <= 0 || part.height() <= 0 || (!hover_too && i.sense == gui::Sense::Hover)) continue;
        const gui::Vec2 c = part.center();
        if (std::find_if(points.begin(), points.end(), [&](gui::Vec2 p) { return p.x == c.x && p.y == c.y; }) == points.end())
            points.push_back(c);
    }
    return points;
}
inline std::vector<gui::Vec2> control_points(Harness& h, const std::function<void(gui::Ui&)>& draw, gui::Rect area,
                                             bool hover_too = true) {
    return control_points(h, [&] { h.frame(draw); }, area, hover_too);
}

// The rects of the controls one frame (drawn by `frame`) lays out that
// `keep` takes, top down.
inline std::vector<gui::Rect> rects_where(Harness& h, const std::function<void()>& frame,
                                          const std::function<bool(const gui::Context::Interaction&)>& keep) {
    std::vector<gui::Context::Interaction> seen;
    h.ctx.interactions = &seen;
    frame();
    h.ctx.interactions = nullptr;
    std::vector<gui::Rect> out;
    for (const auto& i : seen)
        if (keep(i)) out.push_back(i.rect);
    std::stable_sort(out.begin(), out.end(), [](const gui::Rect& a, const gui::Rect& b) { return a.min.y < b.min.y; });
    return out;
}

// The rects of exactly this size, top down.
inline std::vector<gui::Rect> rects_of_size(Harness& h, gui::Vec2 size, const std::function<void()>& frame) {
    return rects_where(h, frame, [&](const gui::Context::Interaction& i) {
        return std::fabs(i.rect.width() - size.x) < 0.01f && std::fabs(i.rect.height() - size.y) < 0.01f;
    });
}

// The rows of the open popup (a chooser's list), top down, leaving out its scroll bar.
inline std::vector<gui::Rect> popup_rows(Harness& h, const std::function<void()>& frame) {
    return rects_where(h, frame, [](const gui::Context::Interaction& i) {
        return i.sense == gui::Sense::Click && i.popup && i.rect.width() > 12;
    });
}

// The face of the chooser whose list shows: a point of it, just above the
// first row of the list (4 points of the list's edge, 2 of gap, a face 20
// points high, or `face_height`).
inline gui::Vec2 chooser_face(const std::vector<gui::Rect>& rows, float face_height = 20) {
    return {rows.front().min.x + 6, rows.front().min.y - 4 - 2 - face_height / 2};
}

// The first point of `area` where a step of the wheel moves `value`: the
// middles of the controls laid out there, then a grid in steps. `frame`
// draws one frame of the view.
inline std::optional<gui::Vec2> wheel_point(Harness& h, const std::function<void()>& frame,
                                            const std::function<float()>& value, gui::Rect area, gui::Vec2 step) {
    auto moves = [&](gui::Vec2 p) {
        const float before = value();
        h.move(p);
        frame();
        h.in.wheel = {0, 1};
        frame();
        return value() != before;
    };
    for (const gui::Vec2 c : control_points(h, frame, area, false))
        if (moves(c)) return c;
    for (float y = area.min.y; y < area.max.y; y += step.y)
        for (float x = area.min.x; x < area.max.x; x += step.x)
            if (moves({x, y})) return gui::Vec2{x, y};
    return std::nullopt;
}

// The point whose hover text starts with `text`, scanning `area`: first the
// middles of the controls laid out there (each drawn twice, the second time
// past the hover delay), then, for a control whose hover text depends on
// where on it the pointer is, a grid in steps. A hover text shows once the
// pointer has rested on one control past the hover delay, wherever on it,
// so the grid scan draws one frame a point and lets the fake clock pass the
// delay between points: a control two steps wide is found at its second
// point. Then, for controls narrower than that, each point is drawn twice,
// the second time past the delay.
inline std::optional<gui::Vec2> find_hover(Harness& h, const std::string& text, const std::function<void(gui::Ui&)>& draw,
                                           gui::Rect area, gui::Vec2 step = {6, 6}) {
    for (const gui::Vec2 c : control_points(h, draw, area)) {
        h.move(c);
        h.frame(draw);
        h.in.time += 2.0;
        h.frame(draw);
        if (h.out.tooltip.rfind(text, 0) == 0) return c;
    }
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
