/*
 * Draws the instrument's knobs, option pills, toggles and envelope view in immediate mode, and
 * computes the colours and point lists behind them. The interactive controls look up a float in
 * RingmossParams by index, apply this frame's input to it in place, then draw from the updated
 * value, so input has to come before drawing. They report through Flags: changed when a value was
 * written, committed when a gesture is complete. Knobs work in a 0 to 1 position that
 * knob_position and knob_value convert to and from parameter units. State that outlives a frame
 * sits in the gui context under ids.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/instruments/ringmoss/draw.hpp"
#include "ui/kit/finish.hpp"

namespace ringmoss_ui {

using namespace draw;

// ------------------------------------------------------------ colours

namespace {
// The test is written as c > 0 so that NaN fails it and becomes 0, as negative values do.
float channel(float c) { return c > 0 ? std::min(c, 255.0f) : 0.0f; }
}  // namespace

// Moves each channel the fraction k of its remaining way to 255: 55 with k 0.5 becomes 155.
Rgb lighten(Rgb c, float k) {
    auto f = [k](float v) { return channel(v + (255 - v) * k); };
    return {f(c.r), f(c.g), f(c.b)};
}
Rgb darken(Rgb c, float k) { return {channel(c.r * (1 - k)), channel(c.g * (1 - k)), channel(c.b * (1 - k))}; }
Rgb times(Rgb c, float f) { return {channel(c.r * f), channel(c.g * f), channel(c.b * f)}; }

// Blends between neighbouring entries of a five-colour ring. The second modulo wraps negative
// input: -0.25 floors to -1, giving entry 4 blended 0.75 of the way to entry 0. The cast to int
// needs a finite p of moderate size.
Rgb palette_at(float p) {
    const float fk = std::floor(p);
    const int k = ((int(fk) % 5) + 5) % 5;
    const float t = std::clamp(p - fk, 0.0f, 1.0f);
    const Rgb a = PALETTE[std::size_t(k)], b = PALETTE[std::size_t((k + 1) % 5)];
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
// One unit of t goes once round the palette, so 1.25 and 0.25 give the same colour. Non-finite
// input is replaced first because palette_at casts to int.
Rgb palette_phase(float t) {
    if (!std::isfinite(t)) t = 0;
    return palette_at(5 * (t - std::floor(t)));
}

float hash01(std::uint32_t s) {
    std::uint32_t x = s ^ 0x85ebca6bu;
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    // Both shifted parts fit in 24 bits, so their xor converts to float exactly and the quotient
    // stays below 1.
    return float((x >> 8) ^ (x >> 24)) / 16777216.0f;
}

namespace draw {

// Clamps before the cast, since converting an out-of-range float to an integer is undefined. NaN
// fails v > 0 and gives 0; fractions are cut off, not rounded.
gui::Rgba opaque(Rgb c) {
    auto b = [](float v) { return v > 0 ? std::uint8_t(std::min(v, 255.0f)) : std::uint8_t(0); };
    return {b(c.r), b(c.g), b(c.b), 255};
}
gui::Rgba rgb(int r, int g, int b) { return {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), 255}; }

// Clears the top byte of the recorded vertex colours, the same mask env_view puts on its fill,
// then replays them on the target. The recording is moved out, so it serves for one flush.
void Glow::flush() {
    for (auto& e : rec_.entries)
        for (gui::Vertex& v : e.mesh.vertices) v.color &= 0x00FFFFFFu;
    target_.replay(std::move(rec_));
}

Vec2 text(gui::Ui& ui, const gui::Painter& p, Vec2 at, studio::Anchor anchor, std::string_view s, float size, gui::Rgba colour) {
    const studio::Canvas c{p, ui.ctx(), device::plain_theme()};
    return studio::text(c, at, anchor, s, "proportional", size, colour);
}
// Maps the painter's clip rectangle back through its transform, so it can be intersected with hit
// areas given in untransformed coordinates.
Rect layer_clip(gui::Ui& ui) {
    const gui::Transform& t = ui.painter().transform();
    const Rect& c = ui.painter().clip();
    return {t.invert(c.min), t.invert(c.max)};
}

// Returns a clock that stands still while moving is false, by subtracting the total paused time.
// If the last call was at 10 and this one at 12 is not moving, 2 is added to the pause and the
// result stays where it was. The whole gap since the last call is judged by the current flag, so
// call it regularly under the same id.
double scene_time(gui::Context& ctx, gui::Id id, bool moving) {
    struct Clock {
        bool started = false;
        double last = 0, still = 0;
    };
    Clock& c = ctx.data<Clock>(id);
    const double now = ctx.time();
    // Without the started test, the first call would count all time since 0 as a pause. The max
    // keeps a clock that steps back from shrinking the pause.
    if (c.started && !moving) c.still += std::max(now - c.last, 0.0);
    c.started = true;
    c.last = now;
    return now - c.still;
}

Vec2 measure(gui::Ui& ui, std::string_view s, float size) { return studio::measure(ui.ctx(), s, "proportional", size); }

Vec2 sweep_point(Vec2 c, float radius, float f) {
    const float a = ARC_START + ARC_SWEEP * f;
    return {c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
}
// Returns k + 1 points including both ends, with k at least 2, so even a very short arc gives a
// drawable line.
std::vector<Vec2> sweep(gui::Ui& ui, Vec2 c, float radius, float f0, float f1) {
    const float ppp = ui.ctx().input().pixels_per_point;
    const unsigned k = std::max(2u, zoom::segments(ppp, 2, radius, (f1 - f0) * 0.75f));
    std::vector<Vec2> pts;
    pts.reserve(k + 1);
    for (unsigned i = 0; i <= k; ++i) pts.push_back(sweep_point(c, radius, f0 + (f1 - f0) * float(i) / float(k)));
    return pts;
}

}  // namespace draw

// ------------------------------------------------------------ point lists

std::vector<Vec2> arc_points(float cx, float cy, float rx, float ry, float start, float end, std::int32_t n, std::int32_t first,
                             std::int32_t last) {
    // Angles are in degrees, and n divides the whole arc while first and last pick an inclusive
    // part of it. With start 0, end 180, n 4, first 1 and last 2, the points lie at 45 and 90
    // degrees. An n of 0 divides by 1 instead.
    std::vector<Vec2> out;
    if (last < first) return out;
    out.reserve(std::size_t(last - first + 1));
    const float nn = n == 0 ? 1.0f : float(n);
    for (std::int32_t j = first; j <= last; ++j) {
        const float deg = start + ((end - start) * float(j)) / nn;
        const float a = deg * 0.017453292f;
        out.push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
    }
    return out;
}

namespace {
float wrap01(float c) {
    // trunc rounds toward zero, so negative input leaves a negative remainder that needs the added
    // 1: -0.25 becomes 0.75.
    float p = c - std::trunc(c);
    if (p < 0) p += 1;
    return p;
}
// Gives one cycle for p from 0 to 1: rising ramp, pulse with width pw, triangle, or sine for any
// other kind. The pulse stops at 0.8 where the others reach 1.
float shape(std::int32_t kind, float p, float pw) {
    switch (kind) {
        case 0: return 2 * p - 1;
        case 1: return p < pw ? 0.8f : -0.8f;
        case 2: return p < 0.5f ? 4 * p - 1 : 3 - 4 * p;
        default: return std::sin(6.2831855f * p);
    }
}
}  // namespace

std::vector<Vec2> wave_points(const ringmoss::RingmossParams& p, const Rect& r, std::int32_t n, std::int32_t w1, std::int32_t w2,
                              float r2) {
    std::vector<Vec2> out;
    if (n < 0) return out;
    out.reserve(std::size_t(n) + 1);
    const float nn = n == 0 ? 1.0f : float(n);
    // oscillator 1's waves 0..5 and oscillator 2's 1..6 fall on the same four shapes
    static constexpr std::int32_t kind1[] = {0, 0, 1, 1, 2, 3};
    const std::int32_t k1 = kind1[std::clamp(w1, 0, 5)];
    // A w2 of 0 means no second oscillator, marked by -1; the rest shift down by one to share the
    // table.
    const std::int32_t k2 = w2 > 0 ? kind1[std::clamp(w2 - 1, 0, 5)] : -1;
    const float gain = 2 * p.drive + 1 + 4 * p.grit;
    for (std::int32_t i = 0; i <= n; ++i) {
        // The width spans two cycles of oscillator 1. Oscillator 2 runs r2 times as fast, and the
        // sub sine below completes one cycle, half the rate of oscillator 1.
        const float c = (float(i) / nn) * 2;
        float s = shape(k1, wrap01(c), p.osc1_pw) * p.osc1_level;
        if (k2 >= 0) s += shape(k2, wrap01(c * r2), p.osc1_pw) * p.osc2_level;
        s += std::sin(3.1415927f * c) * p.sub;
        // tanh holds the mix within -1 and 1 at any finite gain, so the curve stays within 36
        // percent of the height either side of the centre.
        const float w = std::tanh(s * gain);
        out.push_back({r.min.x + ((r.max.x - r.min.x) * float(i)) / nn, (r.min.y + r.max.y) * 0.5f + w * (r.max.y - r.min.y) * -0.36f});
    }
    return out;
}

std::vector<Vec2> wave_preview(const ringmoss::RingmossParams& p, const Rect& r) {
    auto pick = [](float v, int hi) { return std::isfinite(v) ? std::clamp(int(std::lround(v)), 0, hi) : 0; };
    // Tuning is rounded to whole steps, twelve to a doubling: 12 gives a ratio of 2 and -12 gives
    // 0.5.
    const float tune = std::isfinite(p.osc2_tune) ? std::round(p.osc2_tune) : 0.0f;
    return wave_points(p, r, 64, pick(p.osc1_wave, 5), pick(p.osc2_wave, 6), std::exp2(tune / 12.0f));
}

// ------------------------------------------------------------ knobs

namespace {

// An index past the table reads the last row instead of running off the end.
const ringmoss::Param& row(std::size_t index) { return ringmoss::PARAMS[std::min(index, ringmoss::param_count - 1)]; }

// These are positions in the parameter table, as are those in whole, so both lists must follow if
// the table is reordered.
bool bipolar(std::size_t i) { return i == 1 || i == 2 || i == 7 || i == 8 || i == 17 || i == 19; }
bool whole(std::size_t i) { return row(i).text_count > 0 || i == 1 || i == 7; }

void add_hover(Flags& f, std::size_t index, Vec2 at) { f.hover = Hover{index, at}; }

}  // namespace

// Maps a value to 0 to 1. On a log row from 10 to 1000, 100 sits at 0.5. Rows need max above min,
// and log rows also need min above 0. A non-finite value is shown as the minimum.
float knob_position(std::size_t index, float v) {
    const ringmoss::Param& q = row(index);
    if (!std::isfinite(v)) v = q.min;
    v = std::clamp(v, q.min, q.max);
    if (q.log) return std::log(v / q.min) / std::log(q.max / q.min);
    return (v - q.min) / (q.max - q.min);
}

// Inverse of knob_position, except that whole-number parameters are rounded, so a round trip can
// shift the position. It does not clamp pos; callers keep it within 0 to 1.
float knob_value(std::size_t index, float pos) {
    const ringmoss::Param& q = row(index);
    float v = q.log ? q.min * std::pow(q.max / q.min, pos) : q.min + pos * (q.max - q.min);
    if (whole(index)) v = std::round(v);
    return v;
}

void section(gui::Ui& ui, const Look& look, const std::vector<std::size_t>& indices, const Rect& r, ringmoss::RingmossParams& p,
             Flags f) {
    // At least one column, so an empty list does not divide by zero.
    const std::size_t n = std::max<std::size_t>(indices.size(), 1);
    const float m = r.width() / float(n), h = r.height();
    const float rad = std::clamp(std::min(0.27f * m, 0.27f * h), 10.0f, 21.0f);
    const float y = r.min.y + 0.44f * h;
    gui::Context& ctx = ui.ctx();
    const gui::Painter& pt = ui.painter();
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const std::size_t index = indices[i];
        float* value = ringmoss::field(p, index);
        // A parameter without a field leaves its column blank, because x comes from the loop
        // index.
        if (!value) continue;
        const float x = r.min.x + m * (float(i) + 0.5f);
        const Vec2 c{x, y};
        const gui::Id id = ui.id().with("rgm-k").with(look.salt).with(std::uint64_t(index));
        // The area reaches 19 below the knob to take in the label, and is cut to the clip so
        // hidden parts do not react.
        const Rect hit = Rect{{x - 1.3f * rad, y - rad - 7}, {x + 1.3f * rad, y + rad + 19}}.intersect(layer_clip(ui));
        const gui::Response resp = ui.interact(id, hit, gui::Sense::ClickAndDrag);
        // Counting a drag as live keeps the value on show when the pointer leaves the knob.
        const bool live = resp.hovered || resp.dragged;
        if (live) {
            ctx.set_cursor(gui::Cursor::ResizeV);
            add_hover(f, index, {x, y - rad - 4});
        }
        const gui::Id memory = gui::Id::root().with("rgm-knob").with(look.salt).with(std::uint64_t(index));
        if (resp.double_clicked) {
            *value = row(index).def;
            f.changed = f.committed = true;
        } else {
            if (resp.dragged) {
                // Pixels for full travel: 190 for plain values, 60 per option for lists, so three
                // options take 180. Shift makes this five times longer.
                const float d = row(index).text_count > 0 ? 60.0f * float(row(index).text_count) : 190.0f;
                // Screen y grows downward, so the minus makes an upward drag raise the value.
                float s = -resp.drag_delta.y / d;
                if (ctx.input().mods & gui::Shift) s *= 0.2f;
                if (s != 0) {
                    // The unrounded position is carried from frame to frame, because small moves
                    // would otherwise be lost in rounding. On a five-option knob from 0 to 4, a 3
                    // pixel move is 0.01, or 0.04 in value, which rounds back to 0 each frame.
                    const float* kept = ctx.find<float>(memory);
                    const float from = kept && std::isfinite(*kept) ? *kept : knob_position(index, *value);
                    const float pos = std::clamp(from + s, 0.0f, 1.0f);
                    ctx.data<float>(memory) = pos;
                    *value = knob_value(index, pos);
                    f.changed = true;
                }
            }
            if (resp.drag_stopped) {
                // NaN works as the removed mark because the drag code accepts a kept position only
                // if it is finite.
                if (ctx.find<float>(memory)) ctx.data<float>(memory) = NAN;  // removed: the next drag starts from the value
                f.committed = true;
            }
        }
        // drawing
        const float P = knob_position(index, *value);
        const float W = (live ? 1.0f : 0.78f) * (0.85f + 0.15f * look.pulse);
        pt.polyline(sweep(ui, c, rad + 5, 0, 1), {3, rgb(44, 30, 66)});
        // Bipolar knobs fill from the middle: position 0.3 lights 0.3 to 0.5, while others light
        // from 0.
        const float b = bipolar(index) ? 0.5f : 0.0f;
        const float f0 = std::min(b, P), f1 = std::max(b, P);
        if (f1 - f0 >= 0.003f) {
            const std::vector<Vec2> arc = sweep(ui, c, rad + 5, f0, f1);
            glow(pt, times(look.accent, std::clamp(0.16f * W, 0.0f, 1.0f)), [&](const gui::Painter& g, gui::Rgba col) { g.polyline(arc, {9, col}); });
            glow(pt, times(lighten(look.accent, 0.25f), std::clamp(W, 0.0f, 1.0f)), [&](const gui::Painter& g, gui::Rgba col) { g.polyline(arc, {3, col}); });
        }
        pt.circle_filled({x, y + 2}, rad + 1, {0, 0, 0, 120});
        pt.circle_filled(c, rad, rgb(34, 24, 52));
        pt.circle_filled({x - 0.18f * rad, y - 0.22f * rad}, 0.72f * rad, rgb(48, 36, 70));
        pt.circle_stroke(c, rad, {1, rgb(90, 70, 120)});
        const float a = ARC_START + ARC_SWEEP * P;
        const Vec2 dir{std::cos(a), std::sin(a)};
        const Vec2 p0 = c + dir * (0.35f * rad), p1 = c + dir * (rad - 3);
        glow(pt, times(look.accent, std::clamp(0.3f * W, 0.0f, 1.0f)), [&](const gui::Painter& g, gui::Rgba col) { g.line(p0, p1, {4.5f, col}); });
        pt.line(p0, p1, {2, opaque(lighten(look.accent, 0.5f))});
        const std::string label = live ? ringmoss::show(index, *value) : std::string(short_label(index));
        text(ui, pt, {x, y + rad + 13}, {HAlign::Center, VAlign::Center}, label, 10, live ? rgb(255, 255, 255) : rgb(205, 180, 235));
    }
}

void pills(gui::Ui& ui, const Look& look, const Rect& r, ringmoss::RingmossParams& p, std::size_t index, Flags f) {
    float* value = ringmoss::field(p, index);
    if (!value) return;
    const ringmoss::Param& q = row(index);
    // n is at least 1 for the divisions, while the loops use text_count itself and so do nothing
    // when there are no options.
    const std::size_t n = std::max<std::size_t>(q.text_count, 1);
    const float c = r.width() / float(n);
    const gui::Painter& pt = ui.painter();
    auto cell_at = [&](std::size_t i) {
        return Rect{{r.min.x + c * float(i) + 1.5f, r.min.y + 2}, {r.min.x + c * float(i + 1) - 1.5f, r.max.y - 2}};
    };
    // clicks first, so the frame draws what they chose
    std::vector<bool> hovered(q.text_count);
    for (std::size_t i = 0; i < q.text_count; ++i) {
        const Rect cell = cell_at(i);
        const gui::Response resp =
            ui.interact(ui.id().with("rgm-p").with(look.salt).with(std::uint64_t(index)).with(std::uint64_t(i)), cell.intersect(layer_clip(ui)), gui::Sense::Click);
        hovered[i] = resp.hovered;
        if (resp.hovered) {
            ui.ctx().set_cursor(gui::Cursor::Hand);
            add_hover(f, index, {cell.center().x, cell.min.y});
        }
        if (resp.clicked) {
            *value = float(i);
            f.changed = f.committed = true;
        }
    }
    // A stored value may lie between options or outside them: with three options, 1.6 picks the
    // last and -2 the first. Non-finite values pick the first.
    const std::size_t chosen = std::isfinite(*value) ? std::size_t(std::clamp(std::round(*value), 0.0f, float(n - 1))) : 0;
    for (std::size_t i = 0; i < q.text_count; ++i) {
        const Rect cell = cell_at(i);
        const bool on = chosen == i;
        if (on) {
            pt.rect_filled(cell, gui::Corners::same(5), opaque(darken(look.accent, 0.35f)));
            const Rect wide{{cell.min.x - 2, r.min.y}, {cell.max.x + 2, r.max.y}};
            glow(pt, times(look.accent, std::clamp(look.pulse / 4, 0.0f, 1.0f)),
                 [&](const gui::Painter& g, gui::Rgba col) { g.rect_stroke(wide, gui::Corners::same(7), {4, col}, gui::StrokeKind::Middle); });
            pt.rect_stroke(cell, gui::Corners::same(5), {1.3f, opaque(lighten(look.accent, 0.4f))});
        } else {
            pt.rect_filled(cell, gui::Corners::same(5), hovered[i] ? rgb(44, 30, 64) : rgb(30, 20, 46));
            pt.rect_stroke(cell, gui::Corners::same(5), {1, rgb(70, 52, 96)});
        }
        const char* label = q.texts[i];
        // Fits the text to the cell at about 0.62 of the size per character: eight characters in a
        // width of 40 give about 8.1. Labels under three characters are sized as three.
        const float size = std::clamp(c / (0.62f * float(std::max<std::size_t>(std::strlen(label), 3))), 7.5f, 10.5f);
        text(ui, pt, {cell.center().x, r.center().y}, {HAlign::Center, VAlign::Center}, label, size,
             on ? rgb(255, 255, 255) : rgb(170, 150, 200));
    }
}

void toggle(gui::Ui& ui, const Look& look, const Rect& r, ringmoss::RingmossParams& p, std::size_t index, const char* label, Flags f) {
    float* value = ringmoss::field(p, index);
    if (!value) return;
    const gui::Painter& pt = ui.painter();
    const Rect b{{r.min.x + 1.5f, r.min.y + 2}, {r.max.x - 1.5f, r.max.y - 2}};
    const gui::Response resp = ui.interact(ui.id().with("rgm-t").with(look.salt).with(std::uint64_t(index)), b.intersect(layer_clip(ui)), gui::Sense::Click);
    if (resp.hovered) {
        ui.ctx().set_cursor(gui::Cursor::Hand);
        add_hover(f, index, {b.center().x, b.min.y});
    }
    if (resp.clicked) {
        *value = *value > 0.5f ? 0.0f : 1.0f;
        f.changed = f.committed = true;
    }
    // Read after the click, so the new state shows in the same frame. It uses the same 0.5
    // threshold as the flip.
    const bool on = *value > 0.5f;
    const Vec2 lamp{b.min.x + 10, b.center().y};
    if (on) {
        pt.rect_filled(b, gui::Corners::same(11), opaque(darken(look.accent, 0.3f)));
        const Rect big{{b.min.x - 2, b.min.y - 2}, {b.max.x + 2, b.max.y + 2}};
        glow(pt, times(look.accent, std::clamp(0.3f * look.pulse, 0.0f, 1.0f)),
             [&](const gui::Painter& g, gui::Rgba col) { g.rect_stroke(big, gui::Corners::same(13), {5, col}, gui::StrokeKind::Middle); });
        pt.rect_stroke(b, gui::Corners::same(11), {1.2f, opaque(lighten(look.accent, 0.4f))});
        pt.circle_filled(lamp, 3.5f, opaque(lighten(look.accent, 0.6f)));
        glow(pt, times(look.accent, 0.35f), [&](const gui::Painter& g, gui::Rgba col) { g.circle_filled(lamp, 8, col); });
    } else {
        pt.rect_filled(b, gui::Corners::same(11), rgb(30, 20, 46));
        pt.rect_stroke(b, gui::Corners::same(11), {1.2f, rgb(80, 60, 110)});
        pt.circle_filled(lamp, 3.5f, rgb(60, 44, 80));
    }
    text(ui, pt, {b.center().x + 5, r.center().y}, {HAlign::Center, VAlign::Center}, label, 10, on ? rgb(255, 255, 255) : rgb(170, 150, 200));
}

// Returns attack, decay, sustain and release widths on a log scale, so short times stay visible:
// 0.001 gives 0.02, 0.1 about 0.16 and 4 about 0.28. Sustain takes what is left, but at least
// 0.08, so very long times can push the sum past 1.
std::array<float, 4> env_widths(float attack, float decay, float release) {
    auto w = [](float t) { return 0.02f + 0.26f * std::log(std::max(std::isfinite(t) ? t : 0.001f, 0.001f) / 0.001f) / 8.294049f; };
    const float a = w(attack), d = w(decay), r = w(release);
    return {a, d, std::max(1 - a - d - r, 0.08f), r};
}

void env_view(gui::Ui& ui, const Rect& r, float attack, float decay, float sustain, float release, Rgb accent) {
    const gui::Painter& pt = ui.painter();
    const Rect well{{r.min.x + 2, r.min.y + 1}, {r.max.x - 2, r.max.y - 1}};
    pt.rect_filled(well, gui::Corners::same(5), rgb(12, 6, 22));
    const auto [a, d, s_w, rel] = env_widths(attack, decay, release);
    // Dividing by the real sum keeps the curve inside the well even when the widths total more
    // than 1.
    const float g = a + d + s_w + rel;
    const float s = std::isfinite(sustain) ? std::clamp(sustain, 0.0f, 1.0f) : 0.0f;
    const float W = well.width() - 8, H = well.height() - 6;
    auto at = [&](float u, float level) { return Vec2{well.min.x + 4 + W * u / g, well.max.y - 3 - H * level}; };
    std::vector<Vec2> curve;
    curve.reserve(23);
    curve.push_back(at(0, 0));
    curve.push_back(at(a, 1));
    // Ten steps of exponential fall, ending about 1.8 percent of the drop above sustain. With
    // sustain 0.5 the last step is at 0.509, and the next point settles on 0.5.
    for (int k = 1; k <= 10; ++k) curve.push_back(at(a + d * float(k) / 10, s + (1 - s) * std::exp(-0.4f * float(k))));
    curve.push_back(at(a + d + s_w, s));
    for (int k = 1; k <= 10; ++k) curve.push_back(at(a + d + s_w + rel * float(k) / 10, s * std::exp(-0.4f * float(k))));
    // the fill fades toward the baseline
    gui::Mesh m;
    const std::uint32_t top = gui::premultiplied(opaque(times(accent, 0.18f))) & 0x00FFFFFFu;
    const std::uint32_t low = gui::premultiplied(opaque(times(accent, 0.02f))) & 0x00FFFFFFu;
    const float base = well.max.y - 3;
    for (std::size_t i = 0; i + 1 < curve.size(); ++i) {
        // Index of this quad's first vertex, taken before the pushes. Each curve segment gets four
        // vertices of its own, coloured top on the curve and low on the baseline, and two
        // triangles.
        const auto k = std::uint32_t(m.vertices.size());
        m.vertices.push_back({curve[i], {}, top});
        m.vertices.push_back({curve[i + 1], {}, top});
        m.vertices.push_back({{curve[i + 1].x, base}, {}, low});
        m.vertices.push_back({{curve[i].x, base}, {}, low});
        m.add_triangle(k, k + 1, k + 2);
        m.add_triangle(k, k + 2, k + 3);
    }
    pt.mesh(std::move(m));
    pt.polyline(curve, {1.5f, opaque(lighten(accent, 0.4f))});
}

}  // namespace ringmoss_ui
