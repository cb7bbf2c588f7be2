/*
 * Holds the drawing primitives of the studio look and the zoom arithmetic they depend on. The zoom
 * part turns sizes into segment counts and picks zoom levels. The studio part paints gradients,
 * text, keys, meters and fader caps from small meshes with a colour at each corner, taking its
 * colours from the theme in the canvas. The skin part draws wells, keys, knobs and letter-spaced
 * text from the finish kept per thread. Shapes are stacked back to front, so the order of the
 * calls inside a function is part of its look.
 */
#include "ui/studio.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/gui/text_edit.hpp"
#include "ui/kit/finish.hpp"

namespace zoom {

// Each thread has its own scale, starting at 1. The segment counts, the plot points and the grain
// of strip read it, so it has to be set on the thread that draws.
thread_local float SCALE = 1.0f;

// Splits an arc into pieces of about 3 pixels. Radius 10, a full turn, 2 pixels per point and
// scale 1 make an arc of about 126 pixels and so 42 segments. The result lies between the minimum
// and 720; the upper limit is applied last and wins, and a size that isn't finite gives 720.
unsigned segments(float ppp, unsigned minimum, float radius, float turns) {
    const double n = std::ceil(std::fabs(double(radius)) * double(SCALE) * double(ppp) * 2.0 * std::numbers::pi *
                               std::fabs(double(turns)) / 3.0);
    const double held = std::min(std::max(std::isfinite(n) ? n : 720.0, double(minimum)), 720.0);
    return static_cast<unsigned>(held);
}

// One plot point for every two pixels, but at least one per point of width, within 2 to 4000. A
// width of 300 at 2 pixels per point gives 300, and 600 at scale 2. A result that isn't finite
// gives 2.
unsigned plot_points(float ppp, float width) {
    const double p = std::max(std::ceil(double(SCALE) * double(ppp) * double(width) * 0.5), double(width));
    return static_cast<unsigned>(std::clamp(std::isfinite(p) ? p : 2.0, 2.0, 4000.0));
}

// Takes the first step above the current zoom, which relies on STEPS running upwards. The margin
// of 0.01 keeps a zoom that is a rounding error below a step from returning that same step. Past
// the last step the result is 3.
float step_in(float base) {
    const float b = base + 0.01f;
    for (float s : STEPS)
        if (s > b) return s;
    return 3.0f;
}

// The mirror of step_in: the loop keeps overwriting out, so the last step below the current zoom
// remains, and 0.4 is the answer when there is none.
float step_out(float base) {
    const float b = base - 0.01f;
    float out = 0.4f;
    bool any = false;
    for (float s : STEPS)
        if (s < b) out = s, any = true;
    return any ? out : 0.4f;
}

// The tighter direction decides: 800 x 600 into 400 x 450 gives the ratios 0.5 and 0.75, so 0.5.
// Natural sizes below 1 count as 1, which avoids a division by zero.
float fit(gui::Vec2 natural, gui::Vec2 space) {
    const float f = std::min(space.x / std::max(natural.x, 1.0f), space.y / std::max(natural.y, 1.0f));
    return std::clamp(f, 0.25f, 2.0f);
}

// Being a power, the factor is symmetric: 100 units one way multiply the zoom by about 1.16, and
// 100 back undo it exactly but for rounding.
double wheel_factor(double dy) { return std::pow(1.0015, dy); }

// A positive setting is the user's own zoom, held to 0.25 to 3; zero or less means to follow the
// fit factor, which is used as given. Values within 0.04 of 1 snap to 1, so 0.97 becomes 1 while
// 0.95 stays.
float effective(float setting, float fit_factor) {
    float z = setting > 0 ? std::clamp(setting, 0.25f, 3.0f) : fit_factor;
    if (std::fabs(z - 1.0f) < 0.04f) z = 1.0f;
    return z;
}

}  // namespace zoom

namespace studio {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

// Only packs the bytes, with red lowest and alpha highest. It multiplies nothing, so the channels
// passed in have to be premultiplied already.
Packed pm(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return Packed(r) | Packed(g) << 8 | Packed(b) << 16 | Packed(a) << 24;
}

// White light of linear strength L: the channels get the sRGB encoding scaled to 255, the alpha
// stays linear. For 14/255 the channels come out as 66 and the alpha as 14, much brighter than
// ordinary premultiplied white at alpha 14, whose channels would be 14 too.
Packed white_linear(float L) {
    const double l = std::clamp(double(L), 0.0, 1.0);
    const double c = l <= 0.0031308 ? 3294.6 * l : 269.025 * std::pow(l, 1.0 / 2.4) - 14.025;
    const auto ch = static_cast<std::uint8_t>(std::clamp(std::lround(c), 0L, 255L));
    return pm(ch, ch, ch, static_cast<std::uint8_t>(std::lround(l * 255.0)));
}

Packed at_alpha(Rgba c, std::uint8_t a) { return skin::packed({c.r, c.g, c.b, a}); }

void pm_line(const gui::Painter& p, Vec2 a, Vec2 b, float width, Packed colour) {
    const Vec2 d = b - a;
    const float len = d.length();
    // A line without length has no direction, and the division by len below would fail, so it is
    // left out.
    if (len <= 0 || width <= 0) return;
    // The normal scaled to half the width. From (0, 0) to (10, 0) at width 2 it is (0, 1), and the
    // four corners lie one point above and below the line.
    const Vec2 n{-d.y / len * width * 0.5f, d.x / len * width * 0.5f};
    gui::Mesh m;
    m.vertices = {{a + n, {0, 0}, colour}, {b + n, {0, 0}, colour}, {b - n, {0, 0}, colour}, {a - n, {0, 0}, colour}};
    m.add_triangle(0, 1, 2);
    m.add_triangle(0, 2, 3);
    p.mesh(std::move(m));
}


// Moves each channel the share t of its way to 255 and keeps the alpha: 100 at 0.35 becomes 154.
Rgba lighten(Rgba c, float t) {
    auto m = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v + (255 - v) * t), 0L, 255L)); };
    return {m(c.r), m(c.g), m(c.b), c.a};
}

namespace {

gui::Vertex vtx(Vec2 p, Rgba c) { return {p, {0, 0}, gui::premultiplied(c)}; }

Rgba grey_of(const theme::Theme& t, int v) {
    const auto u = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    return theme::gc(t, u, u, u);
}

Rgba with_alpha(Rgba c, std::uint8_t a) { return {c.r, c.g, c.b, a}; }

bool dark(const theme::Theme& t) { return t.dark; }

}  // namespace

namespace {

// A rectangle with a premultiplied colour at each corner, clockwise from the top left.
void quad(const gui::Painter& p, const Rect& r, Packed nw, Packed ne, Packed se, Packed sw) {
    // The colours are handed over in the order of the corners and blend across two triangles that
    // share the diagonal from top left to bottom right. An empty rectangle adds no mesh.
    if (r.empty()) return;
    gui::Mesh m;
    m.vertices = {{r.min, {0, 0}, nw}, {{r.max.x, r.min.y}, {0, 0}, ne}, {r.max, {0, 0}, se}, {{r.min.x, r.max.y}, {0, 0}, sw}};
    m.add_triangle(0, 1, 2);
    m.add_triangle(0, 2, 3);
    p.mesh(std::move(m));
}

}  // namespace

void vgrad(const gui::Painter& p, const Rect& r, Rgba top, Rgba bottom) {
    // Premultiplied before the blend, so a fade to full transparency doesn't pull the colour of
    // the invisible end into the middle.
    const Packed t = gui::premultiplied(top), b = gui::premultiplied(bottom);
    quad(p, r, t, t, b, b);
}

void hgrad(const gui::Painter& p, const Rect& r, Rgba left, Rgba right) {
    const Packed l = gui::premultiplied(left), rr = gui::premultiplied(right);
    quad(p, r, l, rr, rr, l);
}

void pm_vgrad(const gui::Painter& p, const Rect& r, Packed top, Packed bottom) { quad(p, r, top, top, bottom, bottom); }

// A fan of triangles from one inner vertex to a rim of n points, at least 8. The offset bright
// moves only the inner vertex, which puts the highlight off centre while the outline stays a
// circle round c. It has to stay inside that circle, or the triangles would overlap.
void radial(const gui::Painter& p, Vec2 c, float radius, Rgba inner, Rgba outer, Vec2 bright, unsigned n) {
    if (radius <= 0) return;
    n = std::max(n, 8u);
    gui::Mesh m;
    m.vertices.push_back(vtx(c + bright, inner));
    for (unsigned i = 0; i < n; ++i) {
        const float a = float(i) * 2.0f * std::numbers::pi_v<float> / float(n);
        m.vertices.push_back(vtx({c.x + radius * std::cos(a), c.y + radius * std::sin(a)}, outer));
    }
    // The modulo joins the last rim point to the first and closes the circle.
    for (unsigned i = 0; i < n; ++i) m.add_triangle(0, 1 + i, 1 + (i + 1) % n);
    p.mesh(std::move(m));
}

Vec2 measure(gui::Context& ctx, std::string_view s, const std::string& family, float size) {
    const float ppp = ctx.input().pixels_per_point;
    // Laid out at the pixel size and scaled back to points. The painter's zoom isn't part of it,
    // so the result is the size of the text before any zoom.
    auto g = ctx.fonts().layout(s, family, size * ppp);
    return g->size * (1.0f / ppp);
}

// Drops one character after another from the end until the rest and the ellipsis fit. Each try is
// a new layout, so a long text in a narrow space costs many of them. When nothing fits, the
// ellipsis alone comes back even if it is wider than the space.
std::string fit(gui::Context& ctx, std::string_view s, const std::string& family, float size, float width) {
    if (measure(ctx, s, family, size).x <= width) return std::string(s);
    std::string cut(s);
    while (!cut.empty()) {
        cut.erase(gui::textedit::prev(cut, cut.size()));
        if (measure(ctx, cut + "\u2026", family, size).x <= width) return cut + "\u2026";
    }
    return "\u2026";
}

namespace {
// Lays `s` out and paints it at the anchor with `paint`; its size in points.
template <class Paint>
Vec2 anchored_text(const Canvas& c, Vec2 at, Anchor a, std::string_view s, const std::string& family, float size, Paint paint) {
    if (s.empty()) return {};
    const float ppp = c.ctx.input().pixels_per_point;
    // The painter's scale is part of the font size, so zoomed text is laid out at its final size
    // instead of being stretched. The size is divided by the same factors again: size 10 at 2
    // pixels per point and scale 1.5 is laid out at 30, and a width of 90 pixels is reported as 30
    // points.
    auto g = c.ctx.fonts().layout(s, family, size * ppp * c.painter.transform().scale);
    const Vec2 sz = g->size * (1.0f / (ppp * c.painter.transform().scale));
    Vec2 o = at;
    if (a.h == HAlign::Center) o.x -= sz.x * 0.5f;
    if (a.h == HAlign::Right) o.x -= sz.x;
    if (a.v == VAlign::Center) o.y -= sz.y * 0.5f;
    if (a.v == VAlign::Bottom) o.y -= sz.y;
    paint(o, *g, ppp);
    return sz;
}
}  // namespace

Vec2 text(const Canvas& c, Vec2 at, Anchor a, std::string_view s, const std::string& family, float size, Rgba colour) {
    return anchored_text(c, at, a, s, family, size,
                         [&](Vec2 o, const gui::Galley& g, float ppp) { gui::paint_galley(c.painter, o, g, colour, ppp); });
}

Vec2 pm_text(const Canvas& c, Vec2 at, Anchor a, std::string_view s, const std::string& family, float size, Packed colour) {
    return anchored_text(c, at, a, s, family, size, [&](Vec2 o, const gui::Galley& g, float ppp) {
        gui::paint_galley_premultiplied(c.painter, o, g, colour, ppp);
    });
}

void strip(const Canvas& c, const Rect& r, int t, int b) {
    const auto& th = c.theme;
    // The lift is added to the blue channel only, which gives the greys a slight cool tint: level
    // 40 at the top becomes 40, 40, 43.
    auto lvl = [](int v, int lift) { return static_cast<std::uint8_t>(std::clamp(v + lift, 0, 255)); };
    vgrad(c.painter, r, theme::gc(th, lvl(t, 0), lvl(t, 0), lvl(t, 3)), theme::gc(th, lvl(b, 0), lvl(b, 0), lvl(b, 2)));
    // the finishes' grain, one texel to a point of the screen at any zoom
    const float s = std::max(zoom::SCALE, 0.05f) / 256.0f;
    // tinted with white light on dark themes (a straight-alpha white would wash out)
    const Packed tint = dark(th) ? white_linear(14.0f / 255) : pm(0, 0, 0, 10);
    gui::Mesh m;
    m.texture = skin::grain(c.ctx);
    // The texture coordinates come from the position itself and not from the strip's corner, so
    // the grain runs on without a seam from one strip to the next.
    m.vertices = {{r.min, {r.min.x * s, r.min.y * s}, tint},
                  {{r.max.x, r.min.y}, {r.max.x * s, r.min.y * s}, tint},
                  {r.max, {r.max.x * s, r.max.y * s}, tint},
                  {{r.min.x, r.max.y}, {r.min.x * s, r.max.y * s}, tint}};
    m.indices = {0, 1, 2, 0, 2, 3};
    c.painter.mesh(std::move(m));
    // The light edge at the top and the dark one at the bottom lie half a point inside, so that a
    // line one point wide stays within the strip.
    pm_line(c.painter, {r.min.x, r.min.y + 0.5f}, {r.max.x, r.min.y + 0.5f}, 1.0f, white_linear(dark(th) ? 18.0f / 255 : 120.0f / 255));
    c.painter.line({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, {1.0f, Rgba{0, 0, 0, std::uint8_t(dark(th) ? 200 : 70)}});
}

// The theme decides first: kind 0 leaves the choice to the finish, kind 2 brings the theme's own
// tint and fill, and other kinds get an empty look, for which cheek paints its plain gradient.
CheekLook cheek_look(const theme::Theme& th, const skin::Finish& finish) {
    switch (th.tone.cheek_kind) {
        case 0:
            if (finish.cheeks) return {true, finish.cheek_tint, finish.cheek_fill};
            return {};
        case 2: return {true, theme::rgba(th.tone.cheek_tint), theme::rgba(th.tone.cheek_fill)};
        default: return {};
    }
}

void cheek(const Canvas& c, const Rect& r, bool left) {
    const auto& th = c.theme;
    const CheekLook look = cheek_look(th, skin::current());
    if (look.wood) {
        c.painter.rect_filled(r, {}, look.fill);
        // The two cheeks start at different places of the wood picture, so they don't show the
        // same grain. The part shown grows with the cheek: at 384 points high it takes the upper
        // half, as 768 stands for the full height.
        const float u0 = left ? 0.05f : 0.41f;
        c.painter.image(skin::wood(c.ctx), r, look.tint, {{u0, 0}, {u0 + 1.3f * r.width() / 96.0f, r.height() / 768.0f}});
    } else {
        const Rgba a = grey_of(th, 52), b = grey_of(th, 76);
        // Mirrored, so that the darker grey lies at the outer edge on both sides; the shadow below
        // falls on that same edge and is at most 4 points wide.
        hgrad(c.painter, r, left ? a : b, left ? b : a);
    }
    const float w = std::min(4.0f, r.width());
    if (left) hgrad(c.painter, {r.min, {r.min.x + w, r.max.y}}, {0, 0, 0, 140}, {0, 0, 0, 0});
    else hgrad(c.painter, {{r.max.x - w, r.min.y}, r.max}, {0, 0, 0, 0}, {0, 0, 0, 140});
}

void key_body(const Canvas& c, Rect r, bool lit, Rgba lit_colour, bool hovered, bool pressed) {
    const auto& th = c.theme;
    const bool d = dark(th);
    // Moved before anything is painted, so shadow, body and light all sink by half a point
    // together.
    if (pressed) r = {{r.min.x, r.min.y + 0.5f}, {r.max.x, r.max.y + 0.5f}};
    c.painter.rect_filled({{r.min.x, r.min.y + 1.5f}, {r.max.x, r.max.y + 1.5f}}, gui::Corners::same(3),
                          {0, 0, 0, std::uint8_t(d ? 130 : 60)});
    // the body's gradient, inside its rounded corners
    c.painter.rect_filled(r, gui::Corners::same(3), grey_of(th, 30));
    vgrad(c.painter, {{r.min.x + 1, r.min.y + 1}, {r.max.x - 1, r.max.y - 2}}, grey_of(th, hovered ? 66 : 56), grey_of(th, 30));
    c.painter.rect_stroke(r, gui::Corners::same(3), {1.0f, {0, 0, 0, std::uint8_t(d ? 190 : 90)}});
    pm_line(c.painter, {r.min.x + 3, r.min.y + 1}, {r.max.x - 3, r.min.y + 1}, 1.0f, white_linear(d ? 26.0f / 255 : 160.0f / 255));
    if (lit) {
        // A lit key is built in three layers: a tint over the whole body, a soft halo 2 points
        // wider than the bar, and the bright bar on top. The tint is far stronger on light themes.
        c.painter.rect_filled(r.shrink(1), gui::Corners::same(3), with_alpha(lit_colour, d ? 34 : 190));
        const Rect bar{{r.min.x + 4, r.min.y + 2.5f}, {r.max.x - 4, r.min.y + 4.5f}};
        c.painter.rect_filled({{bar.min.x - 2, bar.min.y - 2}, {bar.max.x + 2, bar.max.y + 2}}, gui::Corners::same(2),
                              with_alpha(lit_colour, 60));
        c.painter.rect_filled(bar, gui::Corners::same(1), lighten(with_alpha(lit_colour, 255), 0.35f));
    }
}

namespace {

void key_label(const Canvas& c, const Rect& r, std::string_view label, bool lit, float size) {
    if (label.empty()) return;
    // The label sits below the centre to leave room for the bar of a lit key at the top, and by
    // less on keys 20 points high or lower.
    const float dy = r.height() > 20 ? 2.0f : 1.0f;
    text(c, {r.center().x, r.center().y + dy}, {HAlign::Center, VAlign::Center}, label, "proportional", size,
         lit ? Rgba{255, 255, 255, 255} : theme::gc(c.theme, 232, 226, 212));
}

}  // namespace

gui::Response key_at(gui::Ui& ui, const theme::Theme& t, const Rect& r, std::string_view id, std::string_view label, bool lit,
                     Rgba lit_colour, std::string_view hover) {
    gui::Response resp = ui.interact(ui.make_id(id), r, gui::Sense::Click);
    // A held key shows as pressed only while the pointer is still over it, so dragging away lets
    // it rise.
    const bool pressed = resp.hovered && ui.ctx().active() && *ui.ctx().active() == resp.id;
    const Canvas c{ui.painter(), ui.ctx(), t};
    key_body(c, r, lit, lit_colour, resp.hovered, pressed);
    key_label(c, r, label, lit, 10.0f);
    if (!hover.empty()) ui.ctx().hover_text(resp, std::string(hover));
    if (resp.hovered && resp.enabled) ui.ctx().set_cursor(gui::Cursor::Hand);
    return resp;
}

gui::Response key_flow(gui::Ui& ui, const theme::Theme& t, std::string_view label, bool lit, Rgba lit_colour, float w, float h,
                       std::string_view hover) {
    // The id is made from the label, so two keys with the same label in one Ui would share their
    // state; key_at takes an id of its own for that case.
    gui::Response resp = ui.allocate(ui.make_id("key").with(label), {w, h}, gui::Sense::Click);
    const bool pressed = resp.hovered && ui.ctx().active() && *ui.ctx().active() == resp.id;
    const Canvas c{ui.painter(), ui.ctx(), t};
    key_body(c, resp.rect, lit, lit_colour, resp.hovered, pressed);
    key_label(c, resp.rect, label, lit, 9.5f);
    if (!hover.empty()) ui.ctx().hover_text(resp, std::string(hover));
    if (resp.hovered && resp.enabled) ui.ctx().set_cursor(gui::Cursor::Hand);
    return resp;
}

void glow_text(const Canvas& c, Vec2 at, Anchor a, std::string_view s, const std::string& family, float size, Rgba colour) {
    // A faint copy half a point lower is painted first, and the lighter text then covers most of
    // it, leaving a glow underneath.
    text(c, {at.x, at.y + 0.5f}, a, s, family, size, with_alpha(colour, 60));
    text(c, at, a, s, family, size, lighten(colour, 0.25f));
}

MeterSegments meter_segments(float w, float h, bool show_peak, float level, float peak) {
    MeterSegments m;
    // A segment is 2 points long with a gap of 1, and the last one needs no gap, hence the added
    // point: 100 points hold 33 segments. Even a tiny meter has one.
    m.count = std::max(static_cast<int>(std::floor((std::max(w, h) + 1.0f) / 3.0f)), 1);
    const auto frac = [](float db) { return std::clamp((std::min(db, 6.0f) + 60.0f) / 66.0f, 0.0f, 1.0f); };
    // The scale runs from -60 to +6 dB, so -27 dB is half of it and lights 17 of 33 segments, 16.5
    // being rounded up. A level that isn't a number is replaced by -120 first, because a clamp
    // would let it through.
    m.lit = static_cast<int>(std::lround(frac(std::isnan(level) ? -120.0f : level) * float(m.count)));
    if (show_peak) m.peak = static_cast<int>(std::floor(frac(std::isnan(peak) ? -120.0f : peak) * float(m.count)));
    return m;
}

// Judged by the level at the segment's lower end. With 33 segments each spans 2 dB: number 30
// starts at 0 dB and is red, 26 at -8 is amber, 25 at -10 is green. The half dB of margin keeps
// the 0 dB segment red despite rounding. The count must not be zero.
Rgba meter_colour(int i, int n) {
    const float d = float(i) / float(n) * 66.0f - 60.0f;
    return theme::rgba(d > -0.5f ? 0xF04034 : d > -9.0f ? 0xF0BA38 : 0x56D67C);
}

void led_meter(const Canvas& c, const Rect& r, bool show_peak, float level, float peak) {
    const float w = r.width(), h = r.height();
    const MeterSegments m = meter_segments(w, h, show_peak, level, peak);
    for (int i = 0; i < m.count; ++i) {
        const Rgba col = meter_colour(i, m.count);
        const bool lit = i < m.lit || i == m.peak;
        // A meter wider than high fills from the left, any other from the bottom. Unlit segments
        // are still drawn, very faintly, so the whole scale stays visible.
        const Rect seg = w > h ? Rect{{r.min.x + 3.0f * i, r.min.y}, {r.min.x + 3.0f * i + 2, r.max.y}}
                               : Rect{{r.min.x, r.max.y - 3.0f * i - 2}, {r.max.x, r.max.y - 3.0f * i}};
        c.painter.rect_filled(seg, {}, lit ? col : with_alpha(col, 10));
    }
}

void fader_cap(const Canvas& c, bool lit, float cx, float cy, float w, float h) {
    const Rect r{{cx - w / 2, cy - h / 2}, {cx + w / 2, cy + h / 2}};
    radial(c.painter, {cx, cy + 3}, 0.6f * w, {0, 0, 0, 120}, {0, 0, 0, 0});
    // The upper half darkens towards the middle and the lower one brightens away from it, which
    // reads as a groove; the dark line along cy then marks the fader's position.
    vgrad(c.painter, {r.min, {r.max.x, cy}}, theme::rgba(lit ? 0xECECEC : 0xDADADA), theme::rgba(0x969696));
    vgrad(c.painter, {{r.min.x, cy}, r.max}, theme::rgba(0x848484), theme::rgba(lit ? 0xC8C8C8 : 0xB8B8B8));
    c.painter.rect_stroke(r, gui::Corners::same(2), {1.0f, {0, 0, 0, 170}});
    c.painter.line({r.min.x + 2, cy}, {r.max.x - 2, cy}, {1.5f, theme::rgba(0x181818)});
}

float print(const Canvas& c, Anchor anchor, std::string_view s, float x, float y, float size, Rgba colour) {
    return skin::spaced_font(c, anchor, s, "proportional", size, x, y, 0.2f * size, &colour);
}

}  // namespace studio

namespace skin {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::Anchor;
using studio::Canvas;
using studio::HAlign;
using studio::lighten;
using studio::pm;

// Each thread has its own finish. The functions below read it while they paint, so it has to be
// set on the drawing thread beforehand.
thread_local Finish FINISH;

std::vector<std::string> chars_of(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte tells the length of a UTF-8 character: 0xC3 begins one of two bytes. A
        // stray byte is taken alone, and the next line shortens a character cut off at the end, so
        // the loop moves on each time and stays inside the text.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        n = std::min(n, s.size() - i);
        out.emplace_back(s.substr(i, n));
        i += n;
    }
    return out;
}

float spaced_width(gui::Context& ctx, std::string_view s, float size, float tracking, const std::string& family) {
    const auto chars = chars_of(s);
    float w = 0;
    for (const auto& ch : chars) w += studio::measure(ctx, ch, family, size).x;
    // Tracking goes between characters and not after the last one. spaced_font adds up its total
    // in the same way, and the two have to stay in step for text to land where it was measured.
    if (chars.size() > 1) w += tracking * float(chars.size() - 1);
    return w;
}

float spaced_font(const Canvas& c, Anchor anchor, std::string_view s, const std::string& family, float size, float x, float y,
                  float tracking, const Rgba* colour) {
    const Rgba col = colour ? *colour : FINISH.print;
    return spaced_font(c, {x, y}, anchor, s, family, size, tracking, [col] { return col; });
}

float spaced_font(const Canvas& c, Vec2 at, Anchor anchor, std::string_view text, const std::string& family, float size, float tracking,
                  const std::function<Rgba()>& colour) {
    const auto chars = chars_of(text);
    if (chars.empty()) return 0.0f;
    std::vector<float> widths;
    widths.reserve(chars.size());
    float total = 0;
    for (const auto& ch : chars) {
        widths.push_back(studio::measure(c.ctx, ch, family, size).x);
        total += widths.back();
    }
    total += tracking * float(chars.size() - 1);
    float x = at.x;
    // Three letters of 6 points with a tracking of 2 are 22 wide; centred on 100 they start at 89,
    // 97 and 105.
    if (anchor.h == HAlign::Center) x -= total / 2.0f;
    if (anchor.h == HAlign::Right) x -= total;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // The horizontal anchor is already worked into x, so each letter is placed from its left,
        // while the vertical anchor is passed on. The colour is asked for anew with every letter
        // and may therefore differ between them.
        studio::text(c, {x, at.y}, {HAlign::Left, anchor.v}, chars[i], family, size, colour());
        x += widths[i] + tracking;
    }
    return total;
}

void well(const Canvas& c, const Rect& r, float radius) {
    const bool light = FINISH.light;
    const Rect grown{{r.min.x - 1.5f, r.min.y - 1.5f}, {r.max.x + 1.5f, r.max.y + 1.5f}};
    const float rim = std::min(255.0f, std::round(radius + 1.0f));
    c.painter.rect_filled(grown, gui::Corners::same(rim), {0, 0, 0, std::uint8_t(light ? 70 : 140)});
    studio::pm_line(c.painter, {grown.min.x + radius, grown.max.y - 0.5f}, {grown.max.x - radius, grown.max.y - 0.5f}, 1.0f,
                    light ? pm(208, 208, 208, 160) : pm(83, 83, 83, 22));
    c.painter.rect_filled(r, gui::Corners::same(std::round(radius)), FINISH.screen_bg);
    // The sheen at the top covers 45% of the height but at most 14 points: 9 on a well 20 high, 14
    // on one 40 high.
    const float h = std::min(0.45f * r.height(), 14.0f);
    studio::pm_vgrad(c.painter, {{r.min.x + 1, r.min.y + 1}, {r.max.x - 1, r.min.y + 1 + h}}, pm(56, 56, 56, 10), 0);
}

void glow_line(const Canvas& c, const std::vector<Vec2>& pts, Rgba col, float w) {
    const Rgba solid{col.r, col.g, col.b, 255};
    // The glow comes from two wider, fainter strokes under the core: a width of 2 is painted at 6,
    // then 3.8, then 2. With a width of 0 only the two glow strokes remain.
    c.painter.polyline_premultiplied(pts, w + 4.0f, studio::at_alpha(solid, 26));
    c.painter.polyline_premultiplied(pts, w + 1.8f, studio::at_alpha(solid, 60));
    if (w > 0) c.painter.polyline(pts, {w, lighten(col, 0.25f)});
}

void key(const Canvas& c, const Rect& r, bool lit, bool hovered) {
    const bool light = FINISH.light;
    c.painter.rect_filled({{r.min.x, r.min.y + 1.5f}, {r.max.x, r.max.y + 1.5f}}, gui::Corners::same(3), {0, 0, 0, 110});
    Rgba top = theme::rgba(light ? 0x404040 : 0x3A3A3A);
    if (hovered) top = lighten(top, 0.08f);
    c.painter.rect_filled(r, gui::Corners::same(3), theme::rgba(light ? 0x262626 : 0x1E1E1E));
    studio::vgrad(c.painter, {{r.min.x + 1, r.min.y + 1}, {r.max.x - 1, r.max.y - 2}}, top,
                  theme::rgba(light ? 0x262626 : 0x1E1E1E));
    c.painter.rect_stroke(r, gui::Corners::same(3), {1.0f, {0, 0, 0, 170}});
    studio::pm_line(c.painter, {r.min.x + 3, r.min.y + 1}, {r.max.x - 3, r.min.y + 1}, 1.0f, pm(93, 93, 93, 28));
    if (lit) {
        const Rgba acc = FINISH.accent;
        c.painter.rect_filled_premultiplied(r.shrink(1), gui::Corners::same(3), studio::at_alpha(acc, 26));
        c.painter.rect_filled_premultiplied({{r.min.x + 3, r.min.y + 1}, {r.max.x - 3, r.min.y + 7}}, gui::Corners::same(2),
                                            studio::at_alpha(acc, 50));
        c.painter.rect_filled({{r.min.x + 5, r.min.y + 3}, {r.max.x - 5, r.min.y + 5}}, gui::Corners::same(1), lighten(acc, 0.35f));
    }
}

// Maps 0 to 1 onto 270 degrees, starting at 135. As y grows downwards, 0 points to the lower left,
// 0.5 straight up and 1 to the lower right.
float knob_angle(float t) { return 2.3561945f + 4.712389f * t; }

void knob(const Canvas& c, bool active, float cx, float cy, float R, float v, float o) {
    const Vec2 C{cx, cy};
    const auto at = [&](float ang, float rad) { return Vec2{cx + rad * std::cos(ang), cy + rad * std::sin(ang)}; };
    const Rgba line = FINISH.line, acc = FINISH.accent;
    for (int i = 0; i <= 10; ++i) {
        const float a = knob_angle(float(i) / 10.0f);
        const bool major = i % 5 == 0;
        c.painter.polyline_premultiplied({at(a, R + 3), at(a, major ? R + 6.5f : R + 5)}, major ? 1.2f : 0.9f,
                                         studio::at_alpha(line, major ? 190 : 120));
    }
    // The arc runs from o to v, and differences up to 0.003 leave it out. The dial covers three
    // quarters of a turn, hence the 0.75 in the segment count: from 0.5 to 0.8 it is 0.225 of a
    // turn.
    if (std::fabs(v - o) > 0.003f) {
        const unsigned n = std::max(2u, zoom::segments(c.ctx.input().pixels_per_point, 2, R + 1.6f, 0.75f * std::fabs(v - o)));
        std::vector<Vec2> pts;
        const float lo = std::min(v, o), hi = std::max(v, o);
        for (unsigned k = 0; k <= n; ++k) pts.push_back(at(knob_angle(lo + (hi - lo) * float(k) / float(n)), R + 1.6f));
        c.painter.polyline_premultiplied(pts, 4.5f, studio::at_alpha(acc, active ? 70 : 45));
        c.painter.polyline(pts, {1.8f, lighten(acc, active ? 0.3f : 0.1f)});
    }
    const unsigned seg = zoom::segments(c.ctx.input().pixels_per_point, 16, R, 1.0f);
    studio::radial(c.painter, {cx, cy + R / 4}, 1.35f * R, {0, 0, 0, 150}, {0, 0, 0, 0}, {}, seg);
    studio::radial(c.painter, C, R, theme::rgba(0x282828), theme::rgba(0x0E0E0E), {0, -0.4f * R}, seg);
    {
        // the knurls, one mesh
        static const studio::Packed bright = studio::white_linear(22.0f / 255), dim = studio::white_linear(8.0f / 255);
        gui::Mesh m;
        m.vertices.reserve(36 * 4);
        m.indices.reserve(36 * 6);
        for (int j = 0; j < 36; ++j) {
            const float a = 2.0f * std::numbers::pi_v<float> * float(j) / 36.0f;
            // The knurls on the upper right half of the rim are the bright ones, as if the light
            // came from there.
            const studio::Packed col = std::sin(a - 4.0f) > 0 ? bright : dim;
            const Vec2 p0 = at(a, R - 2.6f), p1 = at(a, R - 0.6f);
            const Vec2 n{-std::sin(a) * 0.4f, std::cos(a) * 0.4f};
            // The index of this knurl's first vertex; it has to be read before the four pushes,
            // since the triangles count from it.
            const auto b = std::uint32_t(m.vertices.size());
            m.vertices.push_back({p0 + n, {0, 0}, col});
            m.vertices.push_back({p1 + n, {0, 0}, col});
            m.vertices.push_back({p1 - n, {0, 0}, col});
            m.vertices.push_back({p0 - n, {0, 0}, col});
            m.add_triangle(b, b + 1, b + 2);
            m.add_triangle(b, b + 2, b + 3);
        }
        c.painter.mesh(std::move(m));
    }
    c.painter.circle_stroke(C, R, {1.0f, {0, 0, 0, 200}});
    const float K = 0.66f * R;
    // The highlight lies about 0.57 K from the centre towards the upper left, well inside the cap,
    // as the fan of radial needs.
    const Vec2 bright{-0.35f * K, -0.45f * K};
    if (FINISH.dark) {
        studio::radial(c.painter, C, K, theme::rgba(active ? 0xECECEC : 0xDEDEDE), theme::rgba(0x767676), bright, seg);
        for (float f : {0.25f, 0.5f, 0.75f}) c.painter.circle_stroke(C, K * f, {0.5f, {0, 0, 0, 22}});
    } else {
        studio::radial(c.painter, C, K, theme::rgba(active ? 0x4E4E4E : 0x424242), theme::rgba(0x161616), bright, seg);
    }
    c.painter.circle_stroke(C, K, {0.8f, {0, 0, 0, 150}});
    const float a = knob_angle(v);
    c.painter.line(at(a, 0.15f * K), at(a, R - 1.5f), {2.2f, FINISH.dark ? theme::rgba(0x1A1A1A) : FINISH.print});
    // On a dark finish the pointer is dark to show on the light cap, so its part beyond the cap is
    // painted again in near white to stand out against the dark body.
    if (FINISH.dark) c.painter.line(at(a, K), at(a, R - 1.5f), {2.2f, theme::rgba(0xF0F0F0)});
}

}  // namespace skin
