/*
 * Handles the input of the drop-and-repeat dial and paints it; both halves share the gesture kept
 * in the app. droprep_before opens and steers the dial of a held file or, once the gesture is
 * marked dropped, turns wheel, keys, pointer and clicks into a count and a division and commits
 * them. droprep_draw reads that gesture without changing it. Input the dial uses is removed from
 * the frame's events, so the input half has to run before whatever lies behind the dial. The
 * resting spot of a held file and the glide of the number wheel live in the context's storage, not
 * in the gesture.
 */
#include "ui/droprep_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include "ui/browser_view.hpp"
#include "ui/studio.hpp"

namespace ui {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

// The placement code repeats these sizes as plain numbers: 186 is the height plus 6 or the width
// plus 22, 184 the height plus 4, and 82 and 90 are the halves. A new size has to be carried
// through to them.
constexpr float PANEL_W = 164, PANEL_H = 180;
constexpr float TAU = 2.0f * std::numbers::pi_v<float>;

// Shift does not disqualify a press; take_steps reads it separately to turn the wheel sideways.
bool plain(const gui::KeyEvent& e) { return e.down && !(e.mods & (gui::Ctrl | gui::Super)); }

// Replaces the alpha, on a scale of 0 to 255, instead of multiplying it. The clamp keeps a product
// that is too large from wrapping in the byte: 300 becomes 255.
Rgba with_opacity(Rgba c, float opacity) {
    c.a = static_cast<std::uint8_t>(std::clamp(std::lround(opacity), 0L, 255L));
    return c;
}

// The dial's shown value glides to the chosen one in 0.16 s.
struct Glide {
    // A negative `since` marks a wheel not shown yet, which starts on its target instead of
    // gliding up from 0.
    double from = 0, to = 0, since = -1;
};
double glide(gui::Context& ctx, bool dropped, double target) {
    // The wheel shows divisions before the drop and counts after it, so each has its own state;
    // with one for both, the drop would set the wheel gliding from a division to a count.
    Glide& g = ctx.data<Glide>(gui::Id::root().with("droprep-wheel").with(dropped ? 1u : 0u), true);
    const double now = ctx.time();
    const double k = g.since < 0 ? 1.0 : std::clamp((now - g.since) / 0.16, 0.0, 1.0);
    // The value on screen at this moment, from which a changed target sets off. Halfway from 0 to
    // 4 a new target starts at 2, so the wheel turns without a jump.
    const double shown = g.from + (g.to - g.from) * k;
    if (g.since < 0) g = {target, target, now};
    else if (target != g.to) g = {shown, target, now};
    // Worked out again because `since` may just have been set to now, which puts the glide back at
    // its start.
    const double t = std::clamp((now - g.since) / 0.16, 0.0, 1.0);
    if (t < 1.0) ctx.request_repaint();
    return g.from + (g.to - g.from) * t;
}

// A caption in a pill centred on `at`.
void caption(const studio::Canvas& c, Vec2 at, const std::string& s, float size, Rgba text, Rgba accent, float appear) {
    const Vec2 ts = studio::measure(c.ctx, s, "proportional", size);
    const Rect pill{{at.x - (ts.x + 14) / 2, at.y - (ts.y + 5) / 2}, {at.x + (ts.x + 14) / 2, at.y + (ts.y + 5) / 2}};
    c.painter.rect_filled(pill, gui::Corners::same(9), {0, 0, 0, static_cast<std::uint8_t>(std::lround(150 * appear))});
    c.painter.rect_stroke(pill, gui::Corners::same(9), {1.0f, with_opacity(accent, 60 * appear)});
    studio::text(c, {pill.min.x + 7, pill.min.y + 2.5f}, {}, s, "proportional", size, with_opacity(text, 220 * appear));
}

}  // namespace

float Lanes::x_of(std::int64_t pos) const {
    // Stays in double until the last step, since a float holds whole samples only up to 2^24,
    // under six minutes at 48000. Scrolled to 2 s at zoom 60, sample 144000 (3 s) lands 60 points
    // right of the lanes' edge.
    return rect.min.x + static_cast<float>((double(pos) / double(rate) - scroll) * zoom);
}

std::int64_t Lanes::at(float x) const {
    // At zoom 60 and rate 48000 one point spans 800 samples. An x far enough left of the lanes
    // gives a negative position.
    return static_cast<std::int64_t>(std::round((scroll + double(x - rect.min.x) / zoom) * double(rate)));
}

// The accumulators belong to the caller and must outlive the frame for slow turns to add up: with
// a step of 34, two turns of 20 points give no step, then one with 6 left over.
Steps take_steps(gui::Input& in, float& scroll_v, float& scroll_h, float step, bool mouse) {
    Steps s;
    const Vec2 w = in.wheel;
    if (w.x != 0 || w.y != 0) {
        // the wheel comes in lines; content moves with it, so turning
        // towards later content adds
        const float v = (std::abs(w.y) < std::abs(w.x) ? w.x : w.y) * step;
        const bool shift = (in.mods & gui::Shift) != 0;
        // Without a mouse the sideways part must be more than 1.5 times the vertical one. A turn
        // of (2.5, 2) therefore counts as vertical, although its amount comes from the larger x.
        const bool sideways = mouse ? shift : shift || std::abs(w.x) > 1.5f * std::abs(w.y);
        (sideways ? scroll_h : scroll_v) -= v;
    }
    // Cleared even when the turn was too small for a step, or the rest of it would scroll what
    // lies behind.
    in.wheel = {};
    // Several presses of one arrow in a frame make one step, and Up and Down together cancel out.
    // Left and Right stay in the input for the caller.
    s.v = (take_presses(in, gui::Key::Down) > 0 ? 1 : 0) - (take_presses(in, gui::Key::Up) > 0 ? 1 : 0);
    // Loops because a quick turn can cross several steps at once: 75 points at a step of 34 give 2
    // and leave 7.
    for (; scroll_v >= step; scroll_v -= step) ++s.v;
    for (; scroll_v <= -step; scroll_v += step) --s.v;
    const float hs = mouse ? step : 1.3f * step;
    for (; scroll_h >= hs; scroll_h -= hs) ++s.h;
    for (; scroll_h <= -hs; scroll_h += hs) --s.h;
    return s;
}

// Counting and removing happen together, so a second call for the same key in a frame finds
// nothing; keep the result if it is needed twice.
int take_presses(gui::Input& in, gui::Key k) {
    int n = 0;
    std::erase_if(in.keys, [&](const gui::KeyEvent& e) {
        const bool hit = e.key == k && plain(e);
        n += hit;
        return hit;
    });
    return n;
}

std::optional<std::uint64_t> take_division_keys(gui::Input& in) {
    std::optional<std::uint64_t> d;
    std::erase_if(in.keys, [&](const gui::KeyEvent& e) {
        // Relies on the digit keys having consecutive codes from Num0. Key 1 gives division 0 and
        // key 5 division 4; the other digits stay in the input.
        const int n = static_cast<int>(e.key) - static_cast<int>(gui::Key::Num0);
        if (!plain(e) || n < 1 || n > 5) return false;
        d = static_cast<std::uint64_t>(n - 1);
        return true;
    });
    return d;
}

std::optional<std::string> held_file(const gui::Context& ctx) {
    // A dragged path that droprep does not take counts as nothing held, so it cannot open the
    // dial.
    if (const auto* s = ctx.payload<SamplePath>(); s && droprep::takes_file(s->path)) return s->path;
    return std::nullopt;
}

std::optional<Target> drop_target(const app::App& a, const Lanes& lanes, const Rows& rows, std::optional<gui::Vec2> pointer) {
    if (!pointer || !lanes.rect.contains(*pointer)) return std::nullopt;
    std::uint64_t track = rows.rows.size();
    // Rows must be ordered from top to bottom, because the first one ending below the pointer
    // decides. With rows at 0 and 76, each 72 high, a pointer at 74 is past the first and above
    // the second, so there is no target.
    for (std::size_t i = 0; i < rows.rows.size(); ++i)
        if (pointer->y < rows.rows[i].first + rows.rows[i].second) {
            if (pointer->y < rows.rows[i].first) return std::nullopt;  // the gap between two rows
            track = i;
            break;
        }
    // A new track is named by the project's track count, not by the number of rows drawn.
    if (track >= rows.rows.size()) track = a.project.tracks.size();
    return Target{track, a.locator};
}

namespace {

// Where a held file began to rest over the lanes.
struct Hover {
    bool on = false;
    Vec2 at;
    double since = 0;
};

bool inside(const Rect& r, Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

// Without a gesture this waits for a reason to open one; with a gesture it steers the spacing
// until the payload is gone.
void arm_or_hold(app::App& a, gui::Context& ctx, const Lanes& lanes) {
    gui::Input& in = ctx.input_to_take();
    const double now = ctx.time();
    Hover& hover = ctx.data<Hover>(gui::Id::root().with("droprep-hover"), true);
    const bool held = held_file(ctx).has_value();
    if (!a.droprep) {
        if (!in.pointer || !inside(lanes.rect, *in.pointer) || !held || a.settings.drop_array == app::Style::Off) {
            hover = {};
            return;
        }
        // Measured from where the rest began, not from the last frame, so slow drift also restarts
        // the wait once it exceeds 5 points.
        if (!hover.on || (*in.pointer - hover.at).length() > 5.0f) hover = {true, *in.pointer, now};
        // Resting for 0.8 s is enough in trackpad style alone; otherwise a wheel turn or an arrow
        // key has to open the dial.
        const bool still = a.settings.drop_array == app::Style::Trackpad && now - hover.since >= 0.8;
        const bool turned = in.wheel.x != 0 || in.wheel.y != 0 ||
                            std::any_of(in.keys.begin(), in.keys.end(), [](const gui::KeyEvent& e) {
                                return e.down && (e.key == gui::Key::Up || e.key == gui::Key::Down);
                            });
        // A resting pointer sends no events, so frames are requested here for the wait to be
        // noticed as over.
        if (!still) ctx.request_repaint_after(0.06);
        if (!still && !turned) return;
        hover = {};
        float v = 0, h = 0;
        take_steps(in, v, h, 34, false);  // the turn that opened the dial moves nothing
        droprep::Gesture g;
        // droprep_draw fades the dial in from this time.
        g.started_at = now;
        g.anchor_x = in.pointer->x;
        a.droprep = g;
        return;
    }
    // held: the spacing, until the file is let go
    if (!held) {
        // Reached only while the gesture is not marked dropped, so a payload that disappears
        // closes the dial without placing anything.
        a.droprep.reset();
        return;
    }
    droprep::Gesture& g = *a.droprep;
    if (in.pointer && inside(lanes.rect, *in.pointer)) {
        // Only the spacing is chosen before the drop, so sideways turns are discarded with this
        // local each frame.
        float h = 0;
        const Steps s = take_steps(in, g.scroll_v, h, 34, false);
        // Signed arithmetic lets a step down from 0 clamp to 0 instead of wrapping. A stored
        // division above 4 steps on from 4.
        g.division = std::uint64_t(std::clamp<std::int64_t>(std::int64_t(std::min<std::uint64_t>(g.division, 4)) + s.v, 0, 4));
        // Applied after the steps, so a number key wins over a turn in the same frame.
        if (const auto d = take_division_keys(in)) g.division = *d;
    }
    ctx.request_repaint();
}

}  // namespace

void droprep_before(app::App& a, gui::Ui& ui, const Lanes& lanes) {
    if (!a.droprep || !a.droprep->dropped) {
        arm_or_hold(a, ui.ctx(), lanes);
        return;
    }
    // A working copy: the stored gesture is replaced only when the dial stays open, and otherwise
    // the copy goes to commit.
    droprep::Gesture g = *a.droprep;
    gui::Input& in = ui.ctx().input_to_take();
    const bool trackpad = a.settings.drop_array == app::Style::Trackpad;
    Steps s = take_steps(in, g.scroll_v, g.scroll_h, 26, !trackpad);
    s.h += (take_presses(in, gui::Key::Right) > 0 ? 1 : 0) - (take_presses(in, gui::Key::Left) > 0 ? 1 : 0);
    // Unlike before the drop, the number key comes first, so a sideways step in the same frame
    // moves on from it.
    if (const auto d = take_division_keys(in)) g.division = *d;
    if (s.h != 0) g.division = std::uint64_t(std::clamp<std::int64_t>(std::int64_t(std::min<std::uint64_t>(g.division, 4)) + s.h, 0, 4));
    if (s.v != 0) {
        g.count = std::uint32_t(std::clamp<std::int64_t>(std::int64_t(g.count) + s.v, 1, 64));
        // Moving the anchor keeps the stretch below from overwriting the count just stepped to; it
        // acts only once the pointer is over 6 points away.
        if (in.pointer) g.anchor_x = in.pointer->x;
    }
    // on a trackpad the row stretches to the copy under the pointer
    if (trackpad && in.pointer && std::abs(in.pointer->x - g.anchor_x) > 6.0f) {
        const std::int64_t d = lanes.at(in.pointer->x) - g.start;
        // Left of the start there is no copy to stretch to, so the count stays as it was.
        if (d > 0) {
            const std::int64_t step = droprep::interval(a.project.sample_rate, a.project.bpm, g.division);
            // With a start of 0, a step of 24000 and the pointer at sample 60000, 60000 / 24000 +
            // 1 gives 3 copies, the last beginning at 48000. The step must be above 0 for this
            // division.
            g.count = std::uint32_t(std::clamp<std::int64_t>(d / step + 1, 1, 64));
        }
        g.anchor_x = in.pointer->x;
    }
    // Both keys are taken before either is acted on, so neither reaches the lanes. If both come in
    // one frame, Enter wins.
    const bool enter = take_presses(in, gui::Key::Enter) > 0, escape = take_presses(in, gui::Key::Escape) > 0;
    // the lanes take no click while the dial is open
    const gui::Response area = ui.interact(gui::Id::root().with("droprep-lanes"), lanes.rect, gui::Sense::Click);
    if (enter || area.clicked) {
        droprep::commit(a, g);
    } else if (escape || area.secondary_clicked) {
        g.count = 1;
        droprep::commit(a, g);
    } else {
        *a.droprep = g;
        ui.ctx().request_repaint();
    }
}

Vec2 dial_panel_at(const Lanes& lanes, float row_top, float row_h, std::int64_t start, std::int64_t length, std::int64_t interval,
                   std::uint32_t count) {
    const Rect& r = lanes.rect;
    // Lanes narrower than the panel would put the upper limit below the lower one, which
    // std::clamp does not allow; the max prevents that.
    float left = std::clamp(lanes.x_of(start) - 10, r.min.x + 4, std::max(r.max.x - PANEL_W - 4, r.min.x + 4));
    float top;
    // Above the row is tried first, then below, then beside. In lanes starting at y 100 a row at
    // 300 puts the panel at 114; a 72-point row at 250 would need 64, so the panel goes to 328 if
    // the lanes reach y 510.
    if (row_top - 186 >= r.min.y + 2) {
        top = row_top - 186;
    } else if (row_top + row_h + 6 + PANEL_H <= r.max.y - 2) {
        top = row_top + row_h + 6;
    } else {
        // beside the row, after its last copy (or before its first)
        top = row_top + 0.5f * row_h - 90;
        // The last copy starts count - 1 intervals after the first and ends a length later. The
        // count must be at least 1, as the subtraction is unsigned.
        left = lanes.x_of(start + length + std::int64_t(count - 1) * interval) + 8;
        if (left + PANEL_W > r.max.x - 4) left = std::max(lanes.x_of(start) - PANEL_W - 8, r.min.x + 4);
    }
    // Beside the row nothing has checked the vertical fit yet. In lanes too short for the panel,
    // the top edge wins.
    top = std::clamp(top, r.min.y + 4, std::max(r.max.y - 184, r.min.y + 4));
    return {left, top};
}

std::pair<std::string, std::string> dial_captions(const droprep::Gesture& g, bool suitable, app::Style style) {
    const bool pad = style != app::Style::Mouse;
    std::string title = g.dropped ? std::string("How many, every ") + droprep::NAMES[std::min<std::uint64_t>(g.division, 4)]
                                  : std::string("Repeat every");
    // An unsuitable track outranks the other hints.
    std::string hint = !suitable     ? "repeats go on audio tracks"
                       : !g.dropped ? (pad ? "let go, then swipe" : "scroll \u00B7 let go")
                       : pad        ? "swipe \u2195 how many \u00B7 \u2194 spacing \u00B7 click"
                                    : "scroll how many \u00B7 \u21E7 spacing \u00B7 click";
    return {std::move(title), std::move(hint)};
}

void droprep_draw(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& lanes, const Rows& rows) {
    if (!a.droprep) return;
    const droprep::Gesture& g = *a.droprep;
    gui::Context& ctx = ui.ctx();
    // the dropped file and its target, or the held one and the row under the pointer
    std::string path;
    std::uint64_t track = g.track;
    std::int64_t start = g.start;
    if (g.dropped) {
        if (!g.path) return;
        path = *g.path;
    } else {
        const auto held = held_file(ctx);
        const auto target = drop_target(a, lanes, rows, ctx.input().pointer);
        // The held preview follows the pointer, so over a gap or outside the lanes nothing is
        // drawn, though the gesture stays open.
        if (!held || !target) return;
        path = *held;
        track = target->track;
        start = target->start;
    }
    // a scripted screenshot shows the dial at rest: faded in, not pulsing
    static const bool still = std::getenv("TDL_SHOT") != nullptr;
    // At time 0 both sines below are 0, which fixes the pulse at 0.5 and the glow at 0.85.
    const double now = still ? 0.0 : ctx.time();
    const std::int64_t interval = droprep::interval(a.project.sample_rate, a.project.bpm, g.division);
    // When the length is not known, a copy is drawn one interval long, so neighbours meet edge to
    // edge.
    const std::int64_t length = droprep::copy_length(path, a.project.sample_rate).value_or(interval);
    const bool suitable = droprep::audio_target(a.project, track);
    const Rgba accent = theme::accent(t);
    Rgba colour = accent;
    if (track < a.project.tracks.size()) {
        const auto& c = a.project.tracks[track].color;
        // Packs the three bytes into one number, the first on top: 255, 128, 0 becomes 0xFF8000.
        colour = theme::rgb(t, theme::Rgb(c[0]) << 16 | theme::Rgb(c[1]) << 8 | c[2]);
    }
    // These stand for a new track's row and for a row without height; a drawn row replaces both.
    float top = rows.new_top, height = 72;
    if (track < rows.rows.size() && rows.rows[track].second > 0) std::tie(top, height) = rows.rows[track];

    // the copies on the row
    if (suitable) {
        const gui::Painter p = ui.painter().with_clip(lanes.rect);
        const studio::Canvas c{p, ctx, t};
        const float pulse = 0.5f + 0.5f * std::sin(3.2f * float(now));
        const float fill = g.dropped ? 70 + std::floor(40 * pulse) : 34 + std::floor(18 * pulse);
        const Rgba outline{255, 255, 255, static_cast<std::uint8_t>(g.dropped ? 150 : 80)};
        // The count is chosen only after the drop, so a held file previews the spacing with four
        // copies.
        const std::uint32_t n = g.dropped ? g.count : 4;
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::int64_t pos = start + std::int64_t(k) * interval;
            // At least 3 points wide, so a short sample stays visible when zoomed out.
            const float left = lanes.x_of(pos), right = std::max(lanes.x_of(pos + length), left + 3);
            if (left > lanes.rect.max.x) break;
            const Rect r{{left, top + 2}, {right, top + height - 2}};
            p.rect_filled(r, gui::Corners::same(3), with_opacity(colour, fill));
            p.rect_stroke(r, gui::Corners::same(3), {1.0f, outline});
            p.line({left, top}, {left, top + height}, {k == 0 ? 2.0f : 1.0f, with_opacity(accent, 220)});
            if (k >= 1 && right - left > 18)
                studio::text(c, {left + 4, top + 5}, {}, std::to_string(k + 1), "proportional", 9.5f, {255, 255, 255, 200});
        }
    }

    // the dial, above everything
    Vec2 panel;
    if (g.dropped) {
        panel = dial_panel_at(lanes, top, height, start, length, interval, g.count);
    } else {
        // The pointer is present here, because drop_target gives a target only for a pointer over
        // the lanes.
        const Vec2 at = *ctx.input().pointer;
        panel = {at.x + 22 + PANEL_W > lanes.rect.max.x - 4 ? at.x - 186 : at.x + 22,
                 std::clamp(at.y - 106, lanes.rect.min.y + 4, std::max(lanes.rect.max.y - 184, lanes.rect.min.y + 4))};
    }
    const Vec2 centre{panel.x + 82, panel.y + 90};
    // The power makes the fade quick at first: after 0.09 s of 0.18 it is at about 0.66.
    const float appear = still ? 1.0f : std::pow(std::clamp(float(ctx.time() - g.started_at) / 0.18f, 0.0f, 1.0f), 0.6f);
    if (appear < 1) ctx.request_repaint();
    const float R = (0.8f + 0.2f * appear) * 64;
    // after the drop the numbers of copies, before it the spacings
    const int values = g.dropped ? 64 : 5;
    // Wheel positions start at 0, so 8 copies sit at position 7 and value_text adds the 1 back.
    const double chosen = g.dropped ? double(g.count - 1) : double(std::min<std::uint64_t>(g.division, 4));
    auto value_text = [&](long j) { return g.dropped ? std::to_string(j + 1) : std::string(droprep::NAMES[std::size_t(j)]); };
    const double v = still ? chosen : glide(ctx, g.dropped, chosen);
    const gui::Painter p = ui.painter().with_clip(Rect::everything());
    const studio::Canvas c{p, ctx, t};
    const float breathe = 0.85f + 0.15f * std::sin(2.4f * float(now));
    // Ten rings whose strength falls with the square of f form the glow: 46 at the rim, 11.5 at
    // the sixth ring, before fade and breathing.
    for (int k = 0; k < 10; ++k) {
        const float f = 1 - k / 10.0f;
        p.circle_stroke(centre, R + 2 + 14 * k / 10.0f, {2.0f, with_opacity(accent, appear * 46 * f * f * breathe)});
    }
    p.circle_filled(centre, R, {0, 0, 0, static_cast<std::uint8_t>(std::lround(120 * appear))});
    p.circle_filled(centre, 0.55f * R, {0, 0, 0, static_cast<std::uint8_t>(std::lround(40 * appear))});
    p.circle_stroke(centre, R, {1.5f, with_opacity(accent, 220 * appear)});
    p.circle_stroke(centre, 0.58f * R, {1.0f, with_opacity(accent, 70 * appear)});
    for (int i = 0; i < 44; ++i) {
        // The 44 ticks make 11 positions of four, so one step of `v` turns the ring by exactly one
        // long tick. Taking off TAU / 4 puts the chosen position at the top.
        const float ang = i * TAU / 44 - float(v) * TAU / 11 - TAU / 4;
        const bool major = i % 4 == 0;
        const Vec2 dir{std::cos(ang), std::sin(ang)};
        const float inner = major ? R - 7 : R - 4;
        studio::pm_line(p, centre + dir * inner, centre + dir * (R - 1.5f), 1.0f, studio::white_linear((major ? 90 : 40) * appear / 255));
    }
    p.convex({{centre.x - 5, centre.y - R - 6}, {centre.x + 5, centre.y - R - 6}, {centre.x, centre.y - R + 1}},
             with_opacity(accent, 255 * appear));
    const Rgba text = theme::grey(t, 8);
    for (int j = 0; j < values; ++j) {
        const float d = float(j - v);
        // The chosen value stands large in the middle, so its place on the ring stays blank. The
        // limit of 3.3 positions, 108 degrees each way, also keeps values 11 apart from sharing a
        // spot.
        if (std::abs(d) < 0.6f || std::abs(d) > 3.3f) continue;
        const float w = std::clamp(1 - std::abs(d) / 3.6f, 0.0f, 1.0f);
        const float ang = d * TAU / 11 - TAU / 4;
        studio::text(c, centre + Vec2{std::cos(ang), std::sin(ang)} * (0.79f * R), {studio::HAlign::Center, studio::VAlign::Center},
                     value_text(j), "proportional", 8.5f + 2.5f * w, with_opacity(text, 210 * w * appear));
    }
    // Taken from the gliding value, so the large number runs through those in between.
    const long sel = std::lround(v);
    if (sel >= 0 && sel < values)
        studio::text(c, {centre.x, centre.y + 2}, {studio::HAlign::Center, studio::VAlign::Center}, value_text(sel),
                     "proportional", 24 * (0.85f + 0.15f * appear), {255, 255, 255, static_cast<std::uint8_t>(std::lround(255 * appear))});
    // On an unsuitable track the copies are left out, but the dial still appears, with the reason
    // in its hint.
    const auto [title, hint] = dial_captions(g, suitable, a.settings.drop_array);
    caption(c, {centre.x, centre.y - R - 17}, title, 10, text, accent, appear);
    caption(c, {centre.x, centre.y + R + 15}, hint, 9, text, accent, appear);
}

}  // namespace ui
