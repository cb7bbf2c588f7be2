// Knobs and rows of knobs.
#include <algorithm>
#include <cmath>

#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"
#include "ui/kit/text.hpp"

namespace device {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

// Not owned here. While it is null, `dials` gives its knobs NO_DESTINATION and `knob` skips the
// modulation extras.
thread_local Modulation* MODULATION = nullptr;
// Applies to one row only: the next `dials` call on this thread takes it and leaves it empty.
thread_local std::string TAG;

// Each overload mixes in its own literal, so equal sections and numbers passed to different
// overloads still give different ids. The index type picks the overload: a plain int would be
// ambiguous between the 8-bit and 64-bit forms.
gui::Id key(std::uint64_t editor, std::string_view section) { return gui::Id{editor}.with("k2").with(section); }
gui::Id key(std::uint64_t editor, std::string_view section, std::uint8_t index) {
    return gui::Id{editor}.with("k3").with(section).with(std::uint64_t(index));
}
gui::Id key(std::uint64_t editor, std::string_view section, std::uint64_t index) {
    return gui::Id{editor}.with("k3w").with(section).with(index);
}
gui::Id key(std::uint64_t editor, std::string_view section, std::uint64_t a, std::uint64_t b) {
    return gui::Id{editor}.with("k4").with(section).with(a).with(b);
}
// Starts from the root and not from an editor, so the same section and numbers give the same id in
// every editor.
gui::Id key(std::string_view section, std::uint64_t a, std::uint64_t b) {
    return gui::Id::root().with("t3").with(section).with(a).with(b);
}

// Maps a value to 0..1 of the sweep, clamped at both ends. On a log dial from 20 to 20000, 200
// sits at log 10 / log 1000 = 1/3. A log dial needs min above zero; raising v to min keeps the
// logarithm defined for zero or negative values.
float position(const Dial& d, float v) {
    float p = d.log ? std::log(std::max(v, d.min) / d.min) / std::log(d.max / d.min) : (v - d.min) / (d.max - d.min);
    // Written as a negated test because every comparison with NaN is false. An empty linear range
    // with v equal to min divides 0 by 0 and lands here.
    if (!(p > 0)) p = 0;  // also a position that is not a number
    return std::min(p, 1.0f);
}

// Inverse of `position`, but it does not clamp: callers keep p within 0..1. Halfway on a 20 to
// 20000 log dial gives 20 × √1000, about 632.
float value_at(const Dial& d, float p) {
    return d.log ? d.min * std::pow(d.max / d.min, p) : d.min + (d.max - d.min) * p;
}

Dial row_dial(std::string_view label, float& value, Format format, std::span<const params_gen::Row> rows,
              std::string_view path, float def) {
    const params_gen::Row* row = params_gen::find_row(rows, path);
    // An unknown path still yields a working dial, linear over 0..1.
    if (!row) return {label, value, std::move(format), 0, 1, def, false};
    // The log flag is dropped when the low end is not positive, since the log mapping divides by
    // it.
    return {label, value, std::move(format), row->lo, row->hi, def, row->log && row->lo > 0};
}

// Same mapping as `position`, for values other than the dial's own. The function refers to the
// fields of d instead of copying them, so it must not outlive d.
std::function<float(float)> dial_mod(const Dial& d) {
    const bool& log = d.log;
    const float& lo = d.min;
    const float& hi = d.max;
    return [&log, &lo, &hi](float v) {
        float p = log ? std::log(std::max(v, lo) / lo) / std::log(hi / lo) : (v - lo) / (hi - lo);
        if (!(p > 0)) p = 0;
        return std::min(p, 1.0f);
    };
}

std::string knob_hover(const Dial& d, bool skinned, bool destination, const std::optional<std::string>& modulated_by) {
    // The bytes C2 B7 are a middle dot in UTF-8. The space after them ends the hex escape, which
    // would otherwise swallow the d of "double".
    std::string s = std::string(d.label) + ": " + (d.format ? d.format(d.value) : std::string()) +
                    "  \xC2\xB7  double-click resets, Shift drags fine";
    if (!skinned) return s;
    if (destination) s += "  \xC2\xB7  right-click to modulate";
    if (modulated_by) s += "\n\nModulated by:\n" + *modulated_by;
    return s;
}

namespace {

// The arc of a plain knob between two positions of the sweep.
void plain_arc(const gui::Painter& p, float ppp, Vec2 c, float from, float to, float width, Rgba colour) {
    // The ends may come in either order: a value below the origin passes the larger position
    // first.
    const float lo = std::min(from, to), hi = std::max(from, to);
    const unsigned n = std::max(2u, zoom::segments(ppp, 2, 14.0f, 0.75f * (hi - lo)));
    std::vector<Vec2> pts;
    pts.reserve(n + 1);
    for (unsigned k = 0; k <= n; ++k) {
        const float a = skin::knob_angle(lo + (hi - lo) * float(k) / float(n));
        pts.push_back({c.x + 14.0f * std::cos(a), c.y + 14.0f * std::sin(a)});
    }
    p.polyline(pts, {colour.a == 0 && colour.r == 0 && colour.g == 0 && colour.b == 0 ? 0.0f : width, colour});
}

// One knob of a row; sets the flags.
void knob(gui::Ui& ui, gui::Id source, Dial& d, float w, Rgba accent, int dest, bool& changed, bool& finished) {
    gui::Context& ctx = ui.ctx();
    const bool skinned = skin::ON;
    const Rect cell = ui.allocate_space({w, skinned ? 80.0f : 62.0f});
    // The label is part of the id, so labels must differ among dials that share a source.
    const gui::Id id = source.with(d.label);
    gui::Response r = ui.interact(id, cell, gui::Sense::ClickAndDrag);
    const skin::Finish& f = skin::current();
    if (skinned) accent = f.accent;
    // The value arc grows from the default on dials that ask for it and on linear dials reaching
    // below zero. With -12..12 and default 0 it starts at 0.5; otherwise it starts at the low end.
    const float origin = d.from_def || (d.min < 0 && !d.log) ? position(d, d.def) : 0.0f;

    bool moved = false, ended = false;
    if (r.dragged) {
        const float k = (ctx.input().mods & gui::Shift) ? 0.12f : 1.0f;
        // Dragging moves the position, not the value, so equal distances give equal ratios on a
        // log dial. Up is negative y: 18 points up adds 0.1, and the full sweep takes 180 points,
        // or 1500 with Shift.
        const float p = std::clamp(position(d, d.value) + k * (r.drag_delta.y / -180.0f), 0.0f, 1.0f);
        d.value = value_at(d, p);
        moved = true;
    }
    if (r.drag_stopped) ended = true;
    if (r.double_clicked) {
        d.value = d.def;
        moved = ended = true;
    }
    // the wheel: 2 % of the sweep a step (0.2 % with Shift); the knob keeps
    // it from the scroll area around it
    if (r.hovered && r.enabled) {
        const float wheel = ctx.input().wheel.y;
        if (wheel != 0 && ctx.wheel_target(id)) {
            const float k = (ctx.input().mods & gui::Shift) ? 0.002f : 0.02f;
            d.value = value_at(d, std::clamp(position(d, d.value) + wheel * k, 0.0f, 1.0f));
            // A wheel step has no release to wait for, so each one counts as a finished edit.
            moved = ended = true;
        }
        ctx.claim_wheel(id);
    }
    // The flags are only ever raised, because all knobs of the row share them; the caller clears
    // them beforehand.
    if (moved) changed = true;
    if (ended) finished = true;

    const bool dragging = r.dragged;
    const bool active = dragging || (r.hovered && r.enabled);
    const float cx = cell.center().x, top = cell.min.y, bottom = cell.max.y;
    // Read after the input is handled, so the knob is painted at this frame's value.
    const float pos = position(d, d.value);
    const studio::Canvas cv{ui.painter(), ctx, plain_theme()};
    const std::string value_text = d.format ? d.format(d.value) : std::string();
    std::optional<std::string> modulated_by;
    if (skinned) {
        const Rgba label_colour = active ? f.print : skin::lerp(f.print, f.faint_print, 0.35f);
        // a label wider than its cell closes up its letters, then shrinks
        const std::string label = kit::upper(d.label);
        float size = 7.5f, tracking = 1.0f;
        // With a 48 point cell the limit is 46. A label still 50 wide without tracking gets size
        // 7.5 × 46 / 50 = 6.9; below size 6 it stops shrinking and may overrun.
        if (skin::spaced_width(ctx, label, size, tracking) > w - 2) {
            tracking = 0;
            const float plain = skin::spaced_width(ctx, label, size, tracking);
            if (plain > w - 2) size = std::max(6.0f, size * (w - 2) / plain);
        }
        skin::spaced_font(cv, {studio::HAlign::Center, studio::VAlign::Center}, label, "proportional", size, cx, top + 5.0f,
                          tracking, &label_colour);
        const float radius = std::clamp(w / 2.0f - 8.0f, 12.5f, 20.0f);
        const Vec2 centre{cx, (top + 11.0f + bottom - 12.0f) / 2.0f};
        skin::knob(cv, active, centre.x, centre.y, radius, pos, origin);
        if (dest != NO_DESTINATION && MODULATION)
            modulated_by = MODULATION->knob_extras(ui, r, dest, dial_mod(d), centre, radius, d.value);
        if (active) {
            const Vec2 ts = studio::measure(ctx, value_text, "proportional", 9.0f);
            const Rect pill{{cx - (ts.x + 8.0f) / 2.0f, bottom - 11.5f}, {cx + (ts.x + 8.0f) / 2.0f, bottom + 0.5f}};
            ui.painter().rect_filled(pill, gui::Corners::same(2), f.screen_bg);
            studio::text(cv, {cx, bottom - 5.5f}, {studio::HAlign::Center, studio::VAlign::Center}, value_text, "proportional",
                         9.0f, f.screen);
        } else {
            studio::text(cv, {cx, bottom - 5.5f}, {studio::HAlign::Center, studio::VAlign::Center}, value_text, "proportional",
                         8.5f, f.faint_print);
        }
    } else {
        const float ppp = ctx.input().pixels_per_point;  // the segment rule adds the editor's zoom
        studio::text(cv, {cx, top + 6.0f}, {studio::HAlign::Center, studio::VAlign::Center}, d.label, "proportional", 9.5f,
                     shade(active ? 222 : 150));
        const Vec2 c{cx, top + 29.0f};
        plain_arc(ui.painter(), ppp, c, 0.0f, 1.0f, 4.0f, shade(20));
        // Within 0.2 % of the sweep from the origin only the track shows.
        if (std::fabs(pos - origin) > 0.002f) plain_arc(ui.painter(), ppp, c, origin, pos, 4.0f, accent);
        ui.painter().circle_filled(c, 9.5f, theme::rgba(active ? 0x4A4A52 : 0x3C3C43));
        ui.painter().circle_stroke(c, 9.5f, {1.0f, theme::rgba(0x54545D)});
        const float a = skin::knob_angle(pos);
        const Vec2 dir{std::cos(a), std::sin(a)};
        ui.painter().line(c + dir * 2.5f, c + dir * 9.0f, {2.0f, {255, 255, 255, 255}});
        studio::text(cv, {cx, bottom - 7.0f}, {studio::HAlign::Center, studio::VAlign::Center}, value_text, "proportional", 10.0f,
                     dragging ? accent : shade(222));
    }
    if (!r.enabled) return;
    // A drag keeps its cursor even after the pointer has left the knob.
    if (r.hovered || dragging) ctx.set_cursor(dragging ? gui::Cursor::Grabbing : gui::Cursor::Grab);
    if (r.hovered) ctx.hover_text(r, knob_hover(d, skinned, dest != NO_DESTINATION, modulated_by));
}

}  // namespace

void dials(gui::Ui& ui, gui::Id source, Rgba accent, bool& changed, bool& finished, std::span<Dial> list) {
    // At least one, so an empty list does not divide by zero.
    const float n = float(std::max<std::size_t>(list.size(), 1));
    const float a = ui.available().x;
    // Five knobs in 400 points get 80 each; ten get the 48 minimum, and the row then runs 480
    // wide.
    const float w = std::isfinite(a) ? std::max(a / n, 48.0f) : 48.0f;  // an unbounded row gives the narrowest knobs
    const std::string tag = std::move(TAG);
    // A moved-from string has no guaranteed content, so it is emptied explicitly; otherwise a
    // later untagged row could pick up this tag.
    TAG.clear();
    ui.horizontal([&](gui::Ui& row) {
        // The widths already share out the whole row, so any spacing would push the last knob past
        // the edge.
        row.style().spacing.x = 0;
        for (Dial& d : list) {
            const int dest = !tag.empty() && MODULATION ? MODULATION->target(tag, d.label) : NO_DESTINATION;
            knob(row, source, d, w, accent, dest, changed, finished);
        }
    });
}

}  // namespace device
