// The mixer view: the row of strips, the master column, and each strip's
// sections from the name tag down to the channel buttons. Values come from
// the project every frame; edits go through the session's channel commands.
#include <algorithm>
#include <optional>
#include <cmath>
#include <cstdlib>

#include <filesystem>

#include "app/templates.hpp"
#include "edit/strip_files.hpp"
#include "ui/arrange/hooks.hpp"
#include "ui/arrange/automode.hpp"
#include "ui/arrange/icons.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/arrange/toolbar.hpp"
#include "ui/fx/kinds.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/kit/text.hpp"
#include "ui/menu_draw.hpp"
#include "ui/mixer/compare.hpp"
#include "ui/mixer/mixer.hpp"
#include "ui/mixer/strips.hpp"
#include "ui/prefs/io.hpp"
#include "ui/rename.hpp"
#include "ui/studio.hpp"

namespace mixer {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;

// Angles run clockwise because y grows downwards on screen, and `e` is the pointer's angle: pan 0
// gives -pi/2, straight up, and each extreme lies 135 degrees from there. Pan 1 gives 0.75 pi -
// 0.5 pi = 0.25 pi, the lower right; pan -1 gives -1.25 pi, the lower left.
void pan_knob(const gui::Painter& p, float pixels_per_point, Vec2 c, float r, float pan) {
    constexpr float pi = 3.14159265f;
    const float e = pan * 0.75f * pi - pi / 2;
    p.circle_filled(c, r + 2.5f, {34, 35, 38, 255});
    // Within 0.01 of the centre there is no arc, just the dial and its pointer.
    if (std::fabs(pan) > 0.01f) {
        // The arc runs between straight up and the pointer. The two ends swap for a pan to the
        // left so that a0 stays the smaller angle on either side.
        const float a0 = pan < 0 ? e : -pi / 2, a1 = pan < 0 ? -pi / 2 : e;
        // The segment count follows the pixel density, the radius and the share of a full circle
        // the arc covers, so a longer or more magnified arc gets more points. The loop below emits
        // n + 1 points, both ends included.
        const unsigned n = zoom::segments(pixels_per_point, 4, r + 1, std::fabs(a1 - a0) / (2 * pi));
        std::vector<Vec2> pts;
        for (unsigned j = 0; j <= n; ++j) {
            const float a = a0 + (a1 - a0) * float(j) / float(n);
            pts.push_back({c.x + std::cos(a) * (r + 1), c.y + std::sin(a) * (r + 1)});
        }
        p.polyline(pts, {1.8f, {110, 196, 255, 255}});
    }
    p.circle_filled(c, r - 0.5f, {146, 147, 150, 255});
    p.circle_stroke(c, r - 0.5f, {0.8f, {255, 255, 255, 40}});
    p.line({c.x + std::cos(e) * 0.15f * r, c.y + std::sin(e) * 0.15f * r}, {c.x + std::cos(e) * (r - 1.5f), c.y + std::sin(e) * (r - 1.5f)},
           {1.4f, {255, 255, 255, 255}});
}

namespace {

// The row height is what gets drawn and pressed, the pitch is the step from one row to the next:
// 19 - 16 leaves 3 points between inserts, 16 - 14 leaves 2 between sends. `layout_of` sizes the
// lists by the pitches and `Sections::insert_row` and `send_row` place the rows by them, so both
// sides must keep using the same constants.
constexpr float ROW = 16.0f;        // an insert row
constexpr float ROW_PITCH = 19.0f;  // rows and their spacing
constexpr float SEND_ROW = 14.0f;
constexpr float SEND_PITCH = 16.0f;
// The most insert rows a strip shows at once. A longer list scrolls, and the hint under it pages
// by this many.
constexpr int SHOWN_INSERTS = 4;

// The channel whose name tag is being renamed, and the text typed so far.
struct TagRename {
    // Empty while no tag is being renamed. It names the channel rather than a strip's position, so
    // the field stays with its channel when the row is rearranged.
    std::optional<model::Node> node;
    std::string text;
    bool typing = false;  // the field has been given the keyboard
};
// One record for the whole context, so at most one tag is in rename at a time. The name tag's
// double click and its menu both write it, and `StripParts::name_tag` reads it, shows the field
// and clears it.
TagRename& tag_rename(gui::Context& ctx) { return ctx.data<TagRename>(gui::Id::root().with("mixer-rename"), true); }

// The insert being dragged between lists.
struct InsertDrag {
    // The source is held as channel and insert id, not as an index, so `slot_act` can look the
    // insert up again at the drop even if the source list has changed during the drag.
    model::Node from;
    std::uint64_t id = 0;
};

// What the drawing functions share during one call of `mixer` or `menus`. It holds references to
// the caller's app and theme, so it must not be kept beyond that call. `kit` may be null, in which
// case just the add-effect menu can be drawn.
struct Frame {
    app::App& a;
    const theme::Theme& t;
    ui::Toolkit* kit;
    Layout l;
    bool graphite = false;  // the flat look of the graphite theme
};

// The key is tested for null first, because building a string_view from a null pointer is
// undefined.
bool graphite_theme(const theme::Theme& t) { return t.key && std::string_view(t.key) == "graphite"; }

// A grey of the graphite look: rgb (g - 2, g - 1, g + 1).
Rgba ggrey(int g, std::uint8_t alpha = 255) {
    // Clamped before the cast, since an unsigned byte would wrap: g = 1 gives g - 2 = -1, which
    // would become 255 instead of 0.
    auto c = [](int v) { return std::uint8_t(std::clamp(v, 0, 255)); };
    return {c(g - 2), c(g - 1), c(g + 1), alpha};
}

// An arc of the knobs' 270-degree sweep from fraction a to b.
std::vector<Vec2> arc(Vec2 c, float radius, float a, float b, int segments) {
    // Fraction 0 lies at 135 degrees, the lower left with y growing downwards, 0.5 at 270,
    // straight up, and 1 at 405, the lower right. The result has segments + 1 points, and
    // `segments` must be above zero because it divides.
    std::vector<Vec2> pts;
    const float pi = 3.14159265f;
    for (int i = 0; i <= segments; ++i) {
        const float th = (135.0f + 270.0f * (a + (b - a) * float(i) / float(segments))) * pi / 180.0f;
        pts.push_back({c.x + radius * std::cos(th), c.y + radius * std::sin(th)});
    }
    return pts;
}

// Widget ids are built from the channel's own id, not its place in the row, so a drag or scroll
// position stays with its channel when strips move. The letter keeps track 3 and bus 3 apart, and
// the master needs no number.
gui::Id key_of(const model::Node& n) {
    gui::Id id = gui::Id::root().with("mixer-strip");
    if (const auto* t = std::get_if<model::NodeTrack>(&n)) return id.with("t").with(t->value);
    if (const auto* b = std::get_if<model::NodeBus>(&n)) return id.with("b").with(b->value);
    return id.with("m");
}

void text(gui::Ui& ui, const theme::Theme& t, Vec2 at, studio::Anchor an, std::string_view s, float size, Rgba c,
          const char* family = "proportional") {
    studio::text({ui.painter(), ui.ctx(), t}, at, an, s, family, size, c);
}

// Like `text`, but cut off at `clip`, for names that may be longer than their box. The clip goes
// on a copy of the painter, so later drawing is not affected.
void text_in(gui::Ui& ui, const theme::Theme& t, const Rect& clip, Vec2 at, studio::Anchor an, std::string_view s,
             float size, Rgba c) {
    const gui::Painter p = ui.painter().with_clip(clip);
    studio::text({p, ui.ctx(), t}, at, an, s, "proportional", size, c);
}

Rgba with_alpha(Rgba c, std::uint8_t a) { return {c.r, c.g, c.b, a}; }

// A key of the strip: in the hardware look the panel's keys, lit in
// `lit_colour`; otherwise flat, filled with it while lit.
gui::Response key(gui::Ui& ui, const theme::Theme& t, const Rect& r, gui::Id id, std::string_view label, bool lit,
                  Rgba lit_colour, std::string_view hover) {
    // The interaction comes before the painting so that the hover and pressed looks match this
    // frame's pointer.
    gui::Response resp = ui.interact(id, r, gui::Sense::Click);
    if (t.tone.hardware_look) {
        // Pressed means that this very widget holds the press and the pointer is still over it.
        // Sliding off while holding the button therefore lets the key up again.
        const bool pressed = resp.hovered && ui.ctx().active() && *ui.ctx().active() == resp.id;
        const studio::Canvas c{ui.painter(), ui.ctx(), t};
        studio::key_body(c, r, lit, lit_colour, resp.hovered, pressed);
        text_in(ui, t, r, {r.center().x, r.center().y}, {HAlign::Center, VAlign::Center}, label, 9.5f,
                lit ? Rgba{255, 255, 255, 255} : theme::gc(t, 232, 226, 212));
        // An empty hover string sets no hover text, which lets a caller set its own on the
        // returned response, as the instrument key does.
        if (!hover.empty()) ui.ctx().hover_text(resp, std::string(hover));
        if (resp.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
        return resp;
    }
    const Rgba base = lit ? lit_colour : theme::rgba(0x545251);
    ui.painter().rect_filled(r, gui::Corners::same(3), resp.hovered ? studio::lighten(base, 0.1f) : base);
    text_in(ui, t, r, r.center(), {HAlign::Center, VAlign::Center}, label, 10, {255, 255, 255, 255});
    if (!hover.empty()) ui.ctx().hover_text(resp, std::string(hover));
    if (resp.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
    return resp;
}

// The flat look's slot button: blue when lit, green when lit for an
// instrument, grey when not.
gui::Response slot(gui::Ui& ui, const theme::Theme& t, const Rect& r, gui::Id id, std::string_view label, bool lit, bool instrument) {
    gui::Response resp = ui.interact(id, r, gui::Sense::Click);
    // The painted body is inset, while the whole of `r` takes the click. Hover text is left to the
    // caller.
    const Rect body{{r.min.x + 1, r.min.y + 0.5f}, {r.max.x - 1, r.max.y - 0.5f}};
    Rgba base = !lit ? Rgba{81, 82, 84, 255} : instrument ? Rgba{66, 150, 66, 255} : Rgba{46, 110, 206, 255};
    if (resp.hovered) base = studio::lighten(base, 0.12f);
    ui.painter().rect_filled(body, gui::Corners::same(4), base);
    ui.painter().rect_stroke(body, gui::Corners::same(4), {1.0f, studio::lighten(base, 0.3f)});
    text_in(ui, t, {{r.min.x + 2, r.min.y}, {r.max.x - 2, r.max.y}}, r.center(), {HAlign::Center, VAlign::Center}, label, 10,
            lit ? Rgba{255, 255, 255, 255} : Rgba{158, 159, 161, 255});
    if (resp.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
    return resp;
}

// The flat look's EQ thumbnail: its curve over a dark well, or "EQ" while
// the EQ does nothing.
void eq_thumb(gui::Ui& ui, const theme::Theme& t, const Rect& r, const eq::Eq& e, bool hovered, double sample_rate) {
    const gui::Painter& p = ui.painter();
    p.rect_filled({{r.min.x + 1, r.min.y}, {r.max.x - 1, r.max.y}}, gui::Corners::same(3), ggrey(hovered ? 56 : 50));
    const float mid = r.center().y;
    p.line({r.min.x + 3, mid}, {r.max.x - 3, mid}, {1.0f, {60, 61, 63, 255}});
    // An empty curve is how `eq_thumb_curve` reports that there is nothing to draw. The label then
    // stands over the well and the centre line painted above.
    const std::vector<Vec2> curve = eq_thumb_curve(r, e, sample_rate);
    if (curve.empty()) {
        studio::text({p, ui.ctx(), t}, r.center(), {HAlign::Center, VAlign::Center}, "EQ", "proportional", 9.5f,
                     {102, 103, 105, 255});
        return;
    }
    p.polyline(curve, {1.4f, {120, 180, 255, 255}});
}

// ---------------------------------------------------------------- fader

// The graphite look's fader: a flat scale, slot and cap, continuous meter
// bars and a small readout at the top right.
void fader_flat(Frame& f, gui::Ui& ui, const Rect& r, float top, float bottom, float vol, std::pair<float, float> peaks, float gr, bool active) {
    const theme::Theme& t = f.t;
    const gui::Painter& p = ui.painter();
    // The length is kept at 1 or more, so a strip squeezed to nothing still gives a usable scale.
    // `top` and `bottom` come from `fader`, which also uses them to turn the drag into a value, so
    // cap and pointer move together.
    const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, len = std::max(bottom - top, 1.0f);
    // Positions run from 0 at the bottom to 1 at the top, while y grows downwards. Scale, cap and
    // meter bars go through the same mapping, so a mark, the cap and a level of the same dB stand
    // at one height.
    auto y_of = [&](float pos) { return bottom - len * pos; };
    for (float db : {6.0f, 3.0f, 0.0f, -3.0f, -6.0f, -10.0f, -15.0f, -20.0f, -30.0f, -40.0f, -60.0f}) {
        const float y = y_of(fader_pos(db));
        const bool zero = db == 0;
        p.line({x0 + (zero ? 15.0f : 18.0f), y}, {x0 + 22, y}, {1.0f, ggrey(zero ? 196 : 152)});
        char b[8];
        std::snprintf(b, sizeof b, "%d", int(db));
        // The lowest mark reads as infinity instead of -60. The marks are exact literals, so
        // comparing them with == is sound here.
        text(ui, t, {x0 + 14, y}, {HAlign::Right, VAlign::Center}, db == -60 ? "\u221E" : b, 8, ggrey(zero ? 200 : 164));
    }
    p.rect_filled({{x0 + 25, top}, {x0 + 29, bottom}}, gui::Corners::same(2), {20, 21, 23, 255});
    // the cap
    const float y = y_of(fader_pos(vol)), l = x0 + 27 - 8.5f, rr = x0 + 27 + 8.5f, ct = y - 17, cb = y + 17;
    p.rect_filled({{l, ct + 2}, {rr + 2, cb + 4}}, gui::Corners::same(4), {0, 0, 0, 70});
    p.rect_filled({{l, ct + 1.5f}, {rr, cb + 1.5f}}, gui::Corners::same(3), {0, 0, 0, 110});
    // the cap's halves in plain greys, not the tinted greys of the scale
    auto plain = [](int g) { return Rgba{std::uint8_t(g), std::uint8_t(g), std::uint8_t(g), 255}; };
    studio::vgrad(p, {{l, ct}, {rr, y}}, plain(active ? 239 : 232), plain(active ? 164 : 150));
    studio::vgrad(p, {{l, y}, {rr, cb}}, plain(active ? 146 : 132), plain(active ? 210 : 196));
    for (float d : {-12.0f, -9.0f, -6.0f, -3.0f, 3.0f, 6.0f, 9.0f, 12.0f}) {
        p.line({l + 1.5f, y + d}, {rr - 1.5f, y + d}, {1.0f, {0, 0, 0, 70}});
        p.line({l + 1.5f, y + d + 1}, {rr - 1.5f, y + d + 1}, {1.0f, {143, 143, 143, 70}});
    }
    p.line({l, y}, {rr, y}, {1.5f, {40, 40, 40, 255}});
    p.rect_stroke({{l, ct}, {rr, cb}}, gui::Corners::same(3), {1.0f, {0, 0, 0, 140}});
    p.line({l + 2, ct + 0.5f}, {rr - 2, ct + 0.5f}, {1.0f, {229, 229, 229, 200}});
    // the meter: one bar per side, red, amber or green by its level
    p.rect_filled({{x0 + 40, top}, {x0 + 52, bottom}}, gui::Corners::same(1), {20, 21, 23, 255});
    // The ticks beside the meter are left out when fewer than 9 points remain to its right.
    if (x1 - (x0 + 52) >= 9)
        for (float fr : {0.85f, 0.7f, 0.55f, 0.25f, 0.1388889f, 0.0f})
            p.line({x0 + 53, bottom - len * fr}, {x0 + 55, bottom - len * fr}, {1.0f, {142, 143, 145, 255}});
    const float levels[2] = {peaks.first, peaks.second};
    for (int side = 0; side < 2; ++side) {
        const float v = levels[side];
        // A level at or below 1e-6 counts as -120 dB, because the logarithm of zero is minus
        // infinity. A peak of 0.5 gives 20 * log10(0.5), about -6 dB.
        const float db = v <= 1e-6f ? -120.0f : 20.0f * std::log10(v);
        // The level is capped at 6 dB, the top mark of the scale, before it is placed, so a hotter
        // signal does not ask for a position beyond it.
        const float pos = fader_pos(std::min(db, 6.0f));
        const float xa = side == 0 ? x0 + 41 : x0 + 47, xb = xa + 4;
        // The whole bar takes the colour of its current level: -6 dB is above -9 and turns all of
        // it amber. In the hardware look the colour belongs to each segment's height instead.
        const Rgba c = db > -0.5f ? theme::rgba(t.error) : db > -9.0f ? theme::rgba(t.warn) : theme::rgba(t.good);
        if (pos > 0) p.rect_filled({{xa, bottom - len * pos}, {xb, bottom}}, {}, c);
        // From just under full scale a 3-point block also lights at the very top, whatever height
        // the bar itself reaches.
        if (db > -0.1f) p.rect_filled({{xa, top}, {xb, top + 3}}, {}, theme::rgba(t.error));
    }
    // Gain reduction is negative dB and hangs downwards from the top, with 24 dB filling the
    // length: -6 / -24 = 0.25 covers a quarter. Anything closer to zero than 0.2 dB draws nothing,
    // the same limit `mixer` uses when it decides whether to keep repainting.
    if (gr < -0.2f) p.rect_filled({{x0 + 54, top}, {x0 + 57, top + len * std::clamp(gr / -24.0f, 0.0f, 1.0f)}}, {}, theme::rgba(t.warn));
    // readout: the fader's value, the level under it
    const Rect box{{x1 - 34, y0}, {x1, y0 + 14}};
    p.rect_filled(box, gui::Corners::same(2), {40, 41, 43, 255});
    text(ui, t, box.center(), {HAlign::Center, VAlign::Center}, db_fmt(std::max(vol, -60.0f)), 10.5f, theme::shade(t, 222));
    const float lv = std::max(peaks.first, peaks.second);
    const float ldb = lv <= 1e-6f ? -120.0f : 20.0f * std::log10(lv);
    char b[16];
    // Below -59 dB a dash replaces the number, which also covers the -120 that stands for silence.
    if (ldb < -59.0f) std::snprintf(b, sizeof b, "\u2013");
    else std::snprintf(b, sizeof b, "%.1f", double(ldb));
    text(ui, t, {x1 - 2, y0 + 20}, {HAlign::Right, VAlign::Center}, b, 9.5f, ldb > -0.1f ? theme::rgba(t.error) : theme::shade(t, 100), "monospace");
}

// Handles the input first and draws after it, in either look. `ch` is the copy made when the strip
// began, so the volume is read again from the project after the edit. `index` is the channel's
// place in the meter arrays, which may be shorter than the channel list.
void fader(Frame& f, gui::Ui& ui, const model::Node& node, const model::Channel& ch, std::size_t index, const Rect& r) {
    const theme::Theme& t = f.t;
    const studio::Canvas cv{ui.painter(), ui.ctx(), t};
    const gui::Painter& p = ui.painter();
    const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
    // Both looks keep 8 points free below. Above, the hardware look keeps 36 for the readout well,
    // which ends at 26, while the flat look puts its small readout beside the fader and needs just
    // 8.
    const float bottom = y1 - 8, top = y0 + (f.graphite ? 8.0f : 36.0f), len = std::max(bottom - top, 1.0f);
    // The grip is the left 52 points of the area, scale and cap included, so a press anywhere on
    // the travel can start a drag; the far right does not react.
    gui::Response resp = ui.interact(key_of(node).with("fader"), {{x0, y0}, {x0 + 52, y1}}, gui::Sense::ClickAndDrag);
    if (resp.dragged && resp.drag_delta.y != 0) {
        const float factor = (ui.ctx().input().mods & gui::Shift) ? 0.2f : 1.0f;
        // The drag moves the position along the travel, not the dB value, so the cap keeps pace
        // with the pointer although the scale is not even in dB. Over a length of 200, 10 points
        // upwards is a delta of -10 and adds 0.05 of the travel, or 0.01 with Shift.
        const float pos = std::clamp(fader_pos(ch.volume_db) - factor * resp.drag_delta.y / len, 0.0f, 1.0f);
        f.a.session.set_volume_live(node, fader_db(pos));
    }
    if (resp.double_clicked) f.a.session.set_volume_live(node, 0.0f);
    // The live calls during a drag belong to one gesture, and this call ends it. A double click
    // sets its value without a drag, so it has to end the gesture here as well.
    if (resp.drag_stopped || resp.double_clicked) f.a.session.end_value_gesture();
    if (resp.dragged) f.a.dragging = true;
    // Read again after the edit, so the cap and the readout show this frame's value. The copy in
    // `ch` is the fallback should the channel no longer be found.
    const float vol = f.a.project.channel(node) ? f.a.project.channel(node)->volume_db : ch.volume_db;
    auto y_of = [&](float pos) { return bottom - len * pos; };
    // A channel past the end of the peaks reads as silent.
    const auto peaks = index < f.a.node_peaks.size() ? f.a.node_peaks[index] : std::pair<float, float>{0, 0};
    // The gain reduction array has a fixed size, so the index is checked against METER_NODES
    // first. A relaxed load is enough for a value that is merely drawn and orders no other data.
    const float gr = index < engine::METER_NODES ? f.a.shared->gain_reduction[index].load(std::memory_order_relaxed) : 0.0f;
    if (f.graphite) {
        fader_flat(f, ui, r, top, bottom, vol, peaks, gr, resp.hovered || resp.dragged);
        return;
    }

    // scale
    const Rgba mark = theme::gc(t, 120, 120, 120);
    for (float db : {6.0f, 0.0f, -6.0f, -12.0f, -24.0f, -40.0f, -60.0f}) {
        const float y = y_of(fader_pos(db));
        p.line({x0 + 16, y}, {x0 + 21, y}, {db == 0 ? 1.4f : 0.8f, mark});
        char b[8];
        std::snprintf(b, sizeof b, "%d", int(db));
        text(ui, t, {x0 + 14, y}, {HAlign::Right, VAlign::Center}, db == -60 ? "\u221E" : b, 7.5f, mark, "monospace");
    }
    // groove and cap
    const float S = (len + 6) / 2, C = (top + bottom) / 2;
    p.rect_filled({{x0 + 24, C - S - 1}, {x0 + 30, C + S + 1}}, gui::Corners::same(3), {0, 0, 0, 120});
    p.rect_filled({{x0 + 25, C - S}, {x0 + 29, C + S}}, gui::Corners::same(2), {8, 8, 8, 255});
    studio::pm_line(p, {x0 + 25, C + S + 1}, {x0 + 29, C + S + 1}, 1.0f, studio::pm(71, 71, 71, 16));  // light on the lip
    studio::fader_cap(cv, resp.hovered || resp.dragged, x0 + 27, y_of(fader_pos(vol)), 16, 30);

    // meter bridge: one column of segments per side
    auto level_pos = [](float v) { return fader_pos(std::min(v <= 1e-6f ? -120.0f : 20.0f * std::log10(v), 6.0f)); };
    p.rect_filled({{x0 + 38, top - 2}, {x0 + 56, bottom + 2}}, gui::Corners::same(2), {6, 6, 6, 255});
    // Segments are 2 points high on a pitch of 3, so a length of 150 gives 50 of them. At least
    // one is kept, because the count divides below.
    const int count = std::max(1, int(std::floor(len / 3)));
    const float lp[2] = {level_pos(peaks.first), level_pos(peaks.second)};
    for (int side = 0; side < 2; ++side) {
        const float xa = side == 0 ? x0 + 40 : x0 + 47.5f, xb = xa + 6;
        for (int k = 0; k < count; ++k) {
            // Each segment stands for the middle of its share of the travel: with 50 segments the
            // lowest is at 0.5 / 50 = 0.01. That position alone decides its colour through
            // `fader_db`.
            const float fr = std::min((float(k) + 0.5f) / float(count), 1.0f);
            const float db = fader_db(fr);
            Rgba c = db > -0.5f ? Rgba{240, 64, 52, 255} : db > -9.0f ? Rgba{240, 186, 56, 255} : Rgba{86, 214, 124, 255};
            // A segment above the level keeps its hue at an alpha of 9, so the unlit part of the
            // column stays faintly visible.
            if (lp[side] < fr) c = with_alpha(c, 9);
            const float ya = bottom + 1 - 3.0f * float(k + 1);
            p.rect_filled({{xa, ya}, {xb, ya + 2}}, {}, c);
        }
    }
    // the compressor's gain reduction, hanging from the top
    if (gr < -0.2f) p.rect_filled({{x0 + 57, top}, {x0 + 60, top + len * std::clamp(gr / -24.0f, 0.0f, 1.0f)}}, {}, theme::rgba(t.warn));
    // readout: fader value and current level
    skin::well(cv, {{x0 + 2, y0 + 2}, {x1 - 2, y0 + 26}}, 3);
    const Rgba disp = t.display_override ? theme::rgba(*t.display_override) : skin::FINISH.screen;
    studio::glow_text(cv, {x0 + 7, y0 + 14}, {HAlign::Left, VAlign::Center}, db_fmt(std::max(vol, -60.0f)), "monospace", 10.5f, disp);
    const float lv = std::max(peaks.first, peaks.second);
    const float ldb = lv <= 1e-6f ? -120.0f : 20.0f * std::log10(lv);
    char b[16];
    if (ldb < -59.0f) std::snprintf(b, sizeof b, "\u2013");
    else std::snprintf(b, sizeof b, "%.1f", double(ldb));
    text(ui, t, {x1 - 7, y0 + 14}, {HAlign::Right, VAlign::Center}, b, 9, ldb > -0.1f ? theme::rgba(t.error) : with_alpha(disp, 150), "monospace");
}

// ---------------------------------------------------------------- knobs

// A compact knob 35 x 36: drag up to raise, Shift for fine steps, double
// click for the default. True while its value changed this frame; `ended`
// when the gesture is over.
bool knob_mini(Frame& f, gui::Ui& ui, const Rect& r, gui::Id id, float& value, float lo, float hi, float def, bool bipolar,
               std::string_view label, const std::string& shown, bool& ended) {
    // Shared by the hardware look's pan and width. `value` is the caller's local: it is changed in
    // place, and the caller passes it on to the session when the result is true. `hi` must be
    // greater than `lo`, since their difference divides below.
    gui::Response resp = ui.interact(id, r, gui::Sense::ClickAndDrag);
    const float before = value;
    if (resp.dragged) {
        const float factor = (ui.ctx().input().mods & gui::Shift) ? 0.15f : 1.0f;
        // 160 points of travel cover the whole range, and a negative delta, upwards, raises the
        // value. For pan from -1 to 1, 16 points up add 0.2, or 0.03 with Shift.
        value = std::clamp(value + factor * (hi - lo) * resp.drag_delta.y / -160.0f, lo, hi);
    }
    if (resp.double_clicked) value = def;
    // Assigned on every call, so a caller may reuse one flag for several knobs. It is true after a
    // double click even when the value already was the default and the function returns false.
    ended = resp.drag_stopped || resp.double_clicked;
    const bool active = resp.hovered || resp.dragged;
    const float n = std::clamp((value - lo) / (hi - lo), 0.0f, 1.0f);
    // Where the lit arc starts: the default for a bipolar knob, the low end otherwise. Width runs
    // from 0 to 2 with default 1, so o = 0.5 and the arc grows from the top to either side.
    const float o = bipolar ? (def - lo) / (hi - lo) : 0.0f;
    if (f.graphite) {
        const Vec2 c{r.center().x, r.min.y + 12};
        const gui::Painter& p = ui.painter();
        p.polyline(arc(c, 10, 0, 1, 16), {2.5f, theme::shade(f.t, 24)});
        if (std::fabs(n - o) > 0.001f) p.polyline(arc(c, 10, std::min(n, o), std::max(n, o), 16), {2.5f, theme::accent(f.t)});
        p.circle_filled(c, 6.5f, theme::shade(f.t, active ? 72 : 58));
        const float th = (135.0f + 270.0f * n) * 3.14159265f / 180.0f;
        p.line({c.x + 2 * std::cos(th), c.y + 2 * std::sin(th)}, {c.x + 6.5f * std::cos(th), c.y + 6.5f * std::sin(th)}, {1.4f, theme::shade(f.t, 222)});
    } else {
        skin::knob({ui.painter(), ui.ctx(), f.t}, active, r.center().x, r.min.y + 12, 8.5f, n, o);
    }
    // The label gives way to the value while the pointer is on the knob. The caller formatted
    // `shown` before this call, so during a drag the text is the value from before this frame's
    // change.
    text(ui, f.t, {r.center().x, r.max.y - 5}, {HAlign::Center, VAlign::Center}, active ? shown : std::string(label), 8.5f,
         theme::shade(f.t, resp.dragged ? 222 : 150));
    ui.ctx().hover_text(resp, std::string(label) + ": " + shown);
    if (resp.dragged) f.a.dragging = true;
    return value != before;
}

// ---------------------------------------------------------------- inserts

void inserts(Frame& f, gui::Ui& ui, const model::Node& node, const model::Channel& ch, const Sections& sec) {
    const Rect area = sec.inserts;
    const theme::Theme& t = f.t;
    const gui::Id sid = key_of(node);
    const gui::Id scroll_id = sid.with("insert-scroll");
    // The index of the first visible insert, kept in the context under the channel's id, so each
    // strip remembers its own scroll position between frames.
    int& first = ui.ctx().data<int>(scroll_id, true);
    const int n = int(ch.inserts.size());
    // the wheel over a list longer than its rows scrolls it, by whole rows (at least one a step)
    const float wheel = ui.ctx().input().wheel.y;
    if (wheel != 0 && ui.ctx().wheel_target(scroll_id)) {
        int d = int(std::lround(wheel * gui::Context::WHEEL_STEP / ROW_PITCH));
        // A small wheel step rounds to zero rows. It is raised to one row in its own direction, so
        // that slow scrolling still moves the list.
        if (d == 0) d = wheel > 0 ? 1 : -1;
        first -= d;
    }
    // Clamped on every frame and not just after a wheel step, since inserts can be removed between
    // frames. With 6 inserts and 4 rows the highest start is 2; a list that fits gives 0.
    first = std::clamp(first, 0, std::max(0, n - f.l.insert_rows));
    // The wheel is claimed just for a list with rows out of view, so over a short list nothing
    // here takes it. The area is moved into screen coordinates and cut to the clip, so the part
    // scrolled out of sight does not count.
    if (n > f.l.insert_rows && ui.ctx().pointer_over(ui.painter().transform().apply(area).intersect(ui.painter().clip())))
        ui.ctx().claim_wheel(scroll_id);
    const InsertDrag* carrying = ui.ctx().payload<InsertDrag>();
    // Ctrl or the Super key turns a move into a copy. It is read on each frame, so what counts is
    // the key's state at the drop, not at the start of the drag.
    const bool copy = (ui.ctx().input().mods & (gui::Ctrl | gui::Super)) != 0;
    std::optional<SlotAct> act;  // carried out after the last row
    // Without a pointer a far-away point stands in, which no row contains, so neither the
    // insertion line nor a drop position comes from it.
    const Vec2 ptr = ui.ctx().input().pointer.value_or(Vec2{-1e9f, -1e9f});
    for (int k = 0; k < f.l.insert_rows && first + k < n; ++k) {
        const std::size_t i = std::size_t(first + k);
        const insert::Insert& ins = ch.inserts[i];
        const Rect r = sec.insert_row(k);
        // the power dot first, so that a press on it is its own
        const Vec2 dot{r.min.x + 6, r.center().y};
        // The ids use the insert's own id, not the row number, so a press or drag stays with its
        // insert while the list scrolls or is reordered.
        gui::Response pw = ui.interact(sid.with("power").with(ins.id), {{r.min.x, r.min.y}, {r.min.x + 12, r.max.y}}, gui::Sense::Click);
        gui::Response row = ui.interact(sid.with("insert").with(ins.id), r, gui::Sense::ClickAndDrag);
        const studio::Canvas cv{ui.painter(), ui.ctx(), t};
        const bool hidden = hidden_in_compare(ui.ctx(), node, ins.id);
        // While a blind compare hides the insert, it is drawn as lit whatever its state, and with
        // a neutral name, so the row does not give away which effect it is or whether it is on.
        const bool lit = hidden || ins.on;
        const std::string name = hidden ? std::string("Compare ?") : std::string(ins.fx.name());
        if (f.graphite) {
            // a flat slot, orange while on, with a power symbol under the pointer
            const Rect body{{r.min.x + 1, r.min.y + 0.5f}, {r.max.x - 1, r.max.y - 0.5f}};
            const Rgba base = lit ? theme::rgba(0xCE6E2E) : theme::rgba(0x545251);
            ui.painter().rect_filled(body, gui::Corners::same(4), row.hovered ? studio::lighten(base, 0.12f) : base);
            ui.painter().rect_stroke(body, gui::Corners::same(4), {1.0f, studio::lighten(base, 0.3f)});
            text_in(ui, t, {{r.min.x + 2, r.min.y}, {r.max.x - 2, r.max.y}}, r.center(), {HAlign::Center, VAlign::Center}, name, 10,
                    lit ? Rgba{255, 255, 255, 255} : theme::rgba(0xA19F9E));
            if (pw.hovered || row.hovered) {
                ui.painter().circle_stroke(dot, 3.2f, {1.2f, {255, 255, 255, 255}});
                ui.painter().line({dot.x, dot.y - 4.2f}, {dot.x, dot.y - 1.5f}, {1.2f, {255, 255, 255, 255}});
            }
        } else {
            skin::well(cv, r, 3);
            ui.painter().circle_filled(dot, pw.hovered ? 3.2f : 2.5f, lit ? theme::accent(t) : Rgba{40, 40, 40, 255});
            const Rgba display = theme::rgba(t.display_override.value_or(0x78DCFF));
            text_in(ui, t, {{r.min.x + 1, r.min.y + 1}, {r.max.x - 1, r.max.y - 1}}, {r.min.x + 12, r.center().y},
                    {HAlign::Left, VAlign::Center}, name, 9.5f, lit ? studio::lighten(display, 0.4f) : Rgba{110, 110, 110, 255});
            if (row.hovered) ui.painter().rect_stroke(r, gui::Corners::same(3), {1.0f, with_alpha(display, 120)});
        }
        if (hidden) {
            ui.ctx().hover_text(row, "In a blind compare: hidden until you reveal it in the editor's Inserts");
        } else {
            // over the dot its own text, elsewhere the row's (the two would reset each other's wait)
            if (pw.hovered) ui.ctx().hover_text(pw, ins.on ? "Bypass" : "Turn on");
            else ui.ctx().hover_text(row, ins.fx.detail() + "\nClick to open \u00B7 drag to move \u00B7 Ctrl-drag to copy \u00B7 right-click for more");
        }
        // The dot and the row overlap, so a click on the dot must not open the editor too: the
        // row's click counts only away from the dot. A hidden insert neither toggles nor opens.
        if (pw.clicked && !hidden) act = SlotAct{SlotAct::Toggle{i}};
        else if (row.clicked && !hidden && !pw.hovered) f.a.show_insert(node, ins.id);
        // The drag carries the id and source channel in the context, where every strip's list can
        // see it and offer itself as the target.
        if (row.drag_started) ui.ctx().set_payload(InsertDrag{node, ins.id});
        if (row.secondary_clicked && !hidden) {
            OpenMenu& m = open_menu(ui.ctx());
            // The record is written with `fresh` set, which gives the popup its first frame to
            // appear. `draw_menu_of` draws it at the end of the pass, from the same record.
            m = {OpenMenu::InsertSlot, node, i, ptr, true};
        }
        // The line shows where the insert would land, above or below this row, by the same
        // half-way test the drop uses.
        if (carrying && r.contains(ptr)) {
            const float y = ptr.y < r.center().y ? r.min.y - 1 : r.max.y + 1;
            ui.painter().line({r.min.x, y}, {r.max.x, y}, {2.0f, theme::accent(t)});
        }
        // The upper half of row i inserts before it, the lower half after it: letting go on the
        // lower half of insert 2 gives position 3. The position refers to the list as drawn.
        if (auto d = ui.ctx().released_payload<InsertDrag>(row)) act = SlotAct{SlotAct::Move{d->from, d->id, ptr.y < r.center().y ? i : i + 1}};
    }
    const float y = area.max.y;
    // how many are out of view; a click pages through them
    const int above = first, below = std::max(0, n - first - f.l.insert_rows);
    const Rect hint{{area.min.x, y}, {area.max.x, y + 11}};
    if (above > 0 || below > 0) {
        gui::Response h = ui.interact(sid.with("insert-hint"), hint, gui::Sense::Click);
        std::string s = above == 0 ? std::to_string(below) + " more below"
                        : below == 0 ? std::to_string(above) + " more above"
                                     : std::to_string(above) + " above \u00B7 " + std::to_string(below) + " below";
        text(ui, t, hint.center(), {HAlign::Center, VAlign::Center}, s, 9, theme::shade(t, h.hovered ? 222 : 100));
        ui.ctx().hover_text(h, "Scroll the list to see them all");
        // Pages down by four, stops at the last full page, and returns to the top from there. With
        // 10 inserts the start goes 0, 4, 6 and back to 0. The hint shows just for lists longer
        // than the visible rows, so n - SHOWN_INSERTS is not negative here.
        if (h.clicked) first = below == 0 ? 0 : std::min(first + SHOWN_INSERTS, n - SHOWN_INSERTS);
    }
    const Rect add = sec.add_fx;
    // While an insert is carried, the "+ FX" button turns into a drop target for the end of the
    // list. That also makes a drop possible on a channel with no inserts, which has no rows to
    // drop on.
    if (carrying) {
        // drop zone at the end of the list
        gui::Response z = ui.interact(sid.with("insert-drop"), add, gui::Sense::Hover);
        if (z.hovered) ui.painter().rect_filled(add, gui::Corners::same(3), theme::accent(t));
        text(ui, t, add.center(), {HAlign::Center, VAlign::Center}, copy ? "copy here" : "move here", 9, theme::shade(t, 100));
        if (auto d = ui.ctx().released_payload<InsertDrag>(z)) act = SlotAct{SlotAct::Move{d->from, d->id, ch.inserts.size()}};
    } else {
        gui::Response b = ui.interact(sid.with("add-fx"), add, gui::Sense::Click);
        if (b.hovered) ui.painter().rect_filled(add, gui::Corners::same(3), theme::shade(t, 48));
        text(ui, t, add.center(), {HAlign::Center, VAlign::Center}, "+ FX", 10, theme::shade(t, 100));
        if (b.clicked) open_menu(ui.ctx()) = {OpenMenu::AddFx, node, 0, {add.min.x, add.max.y + 2}, true};
    }
    // At most one action per frame and strip reaches the project, after the rows have been drawn
    // with their original indices. `copy` matters for a move alone; the other actions ignore it.
    if (act) slot_act(f.a, node, *act, copy);
}

// ---------------------------------------------------------------- sends

std::string send_name(const app::App& a, const model::SendSlot& s) {
    // A send goes either to an interface output or to a bus. `hw` is asked first, and `bus` counts
    // just when it is empty. A bus that cannot be found gives an empty name.
    if (s.hw) return ui::prefs::hw_label(a, *s.hw);
    const model::Bus* b = a.project.bus(s.bus);
    return b ? b->name : "";
}

// Opens the Audio page of Preferences, where the interface's outputs are named.
void name_outputs(app::App& a) {
    a.prefs_open = true;
    a.prefs_page = 1;
    a.refresh_midi_names = true;
}

// Each send is a horizontal slider and a menu button in one row. Its id comes from its position,
// as do the session calls, so `i` must refer to the list as it was when the strip began.
void sends(Frame& f, gui::Ui& ui, const model::Node& node, const model::Channel& ch, const Sections& sec) {
    const theme::Theme& t = f.t;
    const gui::Id sid = key_of(node);
    for (std::size_t i = 0; i < ch.sends.size(); ++i) {
        const model::SendSlot& s = ch.sends[i];
        const Rect r = sec.send_row(i);
        gui::Response row = ui.interact(sid.with("send").with(i), r, gui::Sense::ClickAndDrag);
        float level = s.level_db;
        if (row.dragged) {
            const float factor = (ui.ctx().input().mods & gui::Shift) ? 0.15f : 1.0f;
            // Sideways, 110 points cover the 66 dB from -60 to 6, which is 0.6 dB a point: 10
            // points to the right add 6 dB, or 0.9 with Shift.
            level = std::clamp(level + factor * row.drag_delta.x * 66.0f / 110.0f, -60.0f, 6.0f);
            f.a.dragging = true;
        }
        if (row.double_clicked) level = 0.0f;
        // The session hears of a level just when it has changed, so a still pointer during a drag
        // sends nothing. The gesture is ended separately below, as with the fader.
        if (level != s.level_db) f.a.session.set_send_level_live(node, i, level);
        if (row.drag_stopped || row.double_clicked) f.a.session.end_value_gesture();
        // The first match wins: an off send is grey whatever its kind, and a pre-fader send to an
        // interface output shows the pre-fader colour, not the output's.
        const Rgba colour = !s.on ? theme::shade(t, 100) : s.pre_fader ? theme::rgba(t.warn) : s.hw ? theme::rgba(t.good) : theme::accent(t);
        const gui::Painter& p = ui.painter();
        p.rect_filled(r, gui::Corners::same(2), theme::shade(t, 24));
        // The bar fills the row in proportion to the dB range: -27 dB gives 33 / 66, half the
        // width. The thin line marks 0 dB at 60 / 66, about 91 percent across.
        const float w = r.width() * std::clamp((level + 60.0f) / 66.0f, 0.0f, 1.0f);
        if (w > 0.5f) p.rect_filled({r.min, {r.min.x + w, r.max.y}}, gui::Corners::same(2), with_alpha(colour, s.on ? 70 : 30));
        const float zx = r.min.x + r.width() * 60.0f / 66.0f;
        p.line({zx, r.min.y + 2}, {zx, r.max.y - 2}, {1.0f, with_alpha(theme::shade(t, 222), 50)});
        const bool active = row.hovered || row.dragged;
        if (active) p.rect_stroke(r, gui::Corners::same(2), {1.0f, colour});
        const Rect clip{{r.min.x + 1, r.min.y + 1}, {r.max.x - 1, r.max.y - 1}};
        const std::string name = send_name(f.a, s);
        text_in(ui, t, clip, {r.min.x + 4, r.center().y}, {HAlign::Left, VAlign::Center}, name, 9,
                theme::shade(t, s.on ? 222 : 100));
        if (active) {
            // The value is drawn over the right 30 points, so the background is painted there
            // again first to cover a long name under it.
            p.rect_filled({{r.max.x - 30, r.min.y}, r.max}, gui::Corners::same(2), theme::shade(t, 24));
            text_in(ui, t, clip, {r.max.x - 3, r.center().y}, {HAlign::Right, VAlign::Center}, send_level_text(level), 9,
                    theme::shade(t, 222));
        }
        ui.ctx().hover_text(row, name + ": " + send_level_text(s.level_db) + (s.pre_fader ? ", pre-fader" : "") +
                                     (s.on ? "" : ", off") + ". Drag sideways; double-click 0 dB; right-click for more");
        if (row.secondary_clicked)
            open_menu(ui.ctx()) = {OpenMenu::SendSlot, node, i, ui.ctx().input().pointer.value_or(r.min), true};
    }
    // The button takes the place of the next send row, so it moves down as sends are added and
    // disappears at the maximum. `layout_of` keeps 18 points for it beyond the sends.
    if (ch.sends.size() < app::Session::kMaxSends) {
        const Rect add = sec.send_row(ch.sends.size());
        gui::Response b = ui.interact(sid.with("add-send"), add, gui::Sense::Click);
        if (b.hovered) ui.painter().rect_filled(add, gui::Corners::same(3), theme::shade(t, 48));
        text(ui, t, add.center(), {HAlign::Center, VAlign::Center}, "+ Send", 10, theme::shade(t, b.hovered ? 222 : 100));
        ui.ctx().hover_text(b, "Send this channel to a bus or an output");
        if (b.clicked) open_menu(ui.ctx()) = {OpenMenu::AddSend, node, 0, {add.min.x, add.max.y + 2}, true};
    }
}

// ---------------------------------------------------------------- the strip

std::string output_name(const model::Project& p, const model::Dest& d) {
    // A destination that is not a bus is the master. A bus that no longer exists leaves the name
    // empty.
    if (const auto* b = std::get_if<model::DestBus>(&d)) {
        const model::Bus* bus = p.bus(b->value);
        return bus ? bus->name : "";
    }
    return "Master";
}

// A strip's parts over one frame, drawn from the channel as it was when
// the strip began; edits go to the project's.
struct StripParts {
    // The references and pointers lead to locals and arguments of `strip` and into the project, so
    // the object lives for that one call. `ch` is the copy: a part that edits the project does not
    // change what the parts after it draw in the same frame, and those that want the new value
    // read the project again.
    Frame& f;
    gui::Ui& ui;
    const Strip& s;
    const Rect& r;
    app::App& a;
    const theme::Theme& t;
    const model::Channel& ch;
    const bool master;
    // Null unless the strip is a track's. `track` is null as well for a bus or the master, or when
    // the track is not found, so the parts test it before use.
    const model::NodeTrack* tnode;
    const model::Track* track;
    const gui::Id sid;
    const gui::Painter& p;
    const Sections& sec;

    void name_tag() const;
    void output() const;
    void eq_and_comp() const;
    void instrument() const;
    void icon() const;
    void pan_and_width() const;
    void channel_buttons() const;
};

// The name tag, or the field that renames the channel.
void StripParts::name_tag() const {
    TagRename& renaming = tag_rename(ui.ctx());
    // RENAME_IN is shared with the track headers. Once it no longer names the mixer, the text
    // typed here is dropped, so that two fields do not edit names at the same time.
    if (renaming.node && ui::RENAME_IN != ui::RENAME_MIXER) renaming = {};  // a header's rename took over
    if (renaming.node && *renaming.node == s.node && ui::RENAME_IN == ui::RENAME_MIXER) {
        // Enter or a click elsewhere renames (one undo step, a blank name
        // changes nothing), Escape keeps the name
        gui::TextResponse out;
        ui.child(sec.tag, "tag-rename", [&](gui::Ui& c) {
            const gui::Id id = c.make_id("name");
            // The keyboard is asked for once, on the field's first frame. Asking again on each
            // frame would take the focus back after a click elsewhere, and the rename would not
            // end.
            if (!renaming.typing) ui.ctx().focus(id), renaming.typing = true;
            out = c.text_field("name", renaming.text, {sec.tag.width(), {}, {}, 0, true});
        });
        // Losing the focus commits the name unless the field was cancelled. The surrounding blanks
        // are trimmed first, and the model's id decides whether a track or a bus is renamed.
        if (out.lost_focus && !out.cancelled) {
            const std::string name = start::trimmed(renaming.text);
            if (tnode) a.session.rename_track(tnode->value, name);
            else if (const auto* bn = std::get_if<model::NodeBus>(&s.node)) a.session.rename_bus(bn->value, name);
        }
        // Either way of leaving the field clears the whole record, `typing` included, so the next
        // rename asks for the keyboard again.
        if (out.lost_focus || out.cancelled) renaming = {};
    } else {
        const Rect tag = sec.tag;
        gui::Response resp = ui.interact(sid.with("tag"), tag, gui::Sense::Click);
        // The colour's three bytes are packed into one number, red highest: {0x12, 0x34, 0x56}
        // becomes 0x123456. `theme::rgb` then gives the shade for the current theme.
        const Rgba c = theme::rgb(t, (std::uint32_t(s.colour[0]) << 16) | (std::uint32_t(s.colour[1]) << 8) | s.colour[2]);
        if (f.graphite) {
            // the colour across the whole strip, the name in white
            p.rect_filled({{r.min.x, tag.min.y}, {r.max.x, tag.max.y}}, {}, resp.hovered ? studio::lighten(c, 0.12f) : c);
            text_in(ui, t, {{tag.min.x + 2, tag.min.y}, {tag.max.x - 2, tag.max.y}}, tag.center(), {HAlign::Center, VAlign::Center},
                    s.name.empty() ? "Track" : s.name, 11.5f, {255, 255, 255, 255});
        } else {
            // a recessed well with the channel's colour in a bar along its top
            skin::well({p, ui.ctx(), t}, tag, 3);
            p.rect_filled({{tag.min.x + 2, tag.min.y + 1}, {tag.max.x - 2, tag.min.y + 3.5f}}, gui::Corners::same(1), c);
            text_in(ui, t, {{tag.min.x + 2, tag.min.y}, {tag.max.x - 2, tag.max.y}}, {tag.min.x + 5, tag.center().y + 1},
                    {HAlign::Left, VAlign::Center}, s.name.empty() ? "Track" : s.name, 11, {232, 232, 232, 255});
        }
        ui.ctx().hover_text(resp, s.name + ": click to show its channel in the inspector \u00B7 right-click to rename, route, save or load it");
        if (resp.secondary_clicked)
            open_menu(ui.ctx()) = {OpenMenu::NameTag, s.node, 0, ui.ctx().input().pointer.value_or(tag.min), true};
        if (resp.clicked) {
            // A click on any tag moves the focus, but the selected track changes for a track
            // alone; a bus or the master leaves it as it was.
            a.focus = s.node;
            if (tnode) a.selected_track = tnode->value;
        }
        // a double click renames a track or a bus here, as the menu's "Rename" does
        if (resp.double_clicked && !master) {
            // A rename in a track header is switched off, then RENAME_IN is pointed here before
            // the record is filled, since the check at the top of this method would otherwise
            // clear it. The field itself appears on the next frame.
            a.renaming = false;
            ui::RENAME_IN = ui::RENAME_MIXER;
            // `typing` is left false, which makes the field ask for the keyboard when it first
            // shows. The text starts from the project's name for the node.
            renaming = {s.node, a.project.node_name(s.node)};
        }
    }
}

// The master has a plain label with nothing to click. For the other strips the row opens the
// Output menu 2 points below it, drawn later by `draw_menu_of`.
void StripParts::output() const {
    const Rect row = sec.out;
    if (master) {
        text(ui, t, row.center(), {HAlign::Center, VAlign::Center}, "Stereo out", 10.5f, theme::shade(t, 100));
    } else {
        gui::Response resp = ui.interact(sid.with("out"), row, gui::Sense::Click);
        if (resp.hovered) p.rect_filled(row, gui::Corners::same(3), theme::shade(t, 48));
        text_in(ui, t, row, {row.min.x + 3, row.center().y}, {HAlign::Left, VAlign::Center},
                "Out: " + output_name(a.project, ch.output), 10.5f, theme::shade(t, 150));
        ui.ctx().hover_text(resp, "Where this channel goes");
        if (resp.clicked) open_menu(ui.ctx()) = {OpenMenu::Output, s.node, 0, {row.min.x, row.max.y + 2}, true};
    }
}

// EQ and compressor: keys in the hardware look; a thumbnail of the EQ's
// curve and a compressor slot in the flat one.
void StripParts::eq_and_comp() const {
    // Both looks end in the same three assignments that point the dock at this channel. The flat
    // look also opens the dock, while in the hardware look the keys leave `dock_open` as it is.
    bool open = false;
    if (f.graphite) {
        gui::Response eq = ui.interact(sid.with("eq"), sec.eq, gui::Sense::Click);
        eq_thumb(ui, t, sec.eq, ch.eq, eq.hovered, double(a.project.sample_rate));
        ui.ctx().hover_text(eq, "Channel EQ: click to open it");
        gui::Response comp = slot(ui, t, sec.comp, sid.with("comp"), "Compressor", ch.comp.on, false);
        ui.ctx().hover_text(comp, "Click to open the compressor");
        open = eq.clicked || comp.clicked;
        if (open) a.dock_open = true;
    } else {
        const Rgba lit = theme::accent(t);
        // The two clicks are stored before they are combined. Written as one || expression, the
        // COMP key would not be drawn or sensed on the frame in which EQ is clicked.
        const bool eq_click = key(ui, t, sec.eq, sid.with("eq"), "EQ", eq_active(ch.eq), lit, "Open in the inspector").clicked;
        const bool comp_click = key(ui, t, sec.comp, sid.with("comp"), "COMP", ch.comp.on, lit, "Open in the inspector").clicked;
        open = eq_click || comp_click;
    }
    if (open) {
        a.focus = s.node;
        a.dock_view = 1;
        a.editor_page = 4;
    }
}

void StripParts::instrument() const {
    // `sections` gives this row no height when the strip has no instrument, so the test on the
    // height goes with the one on the track.
    if (sec.inst.height() > 0) {
        if (track && track->instrument) {
            const std::string name = track->instrument->name();
            const Rgba own = theme::rgb(t, (std::uint32_t(s.colour[0]) << 16) | (std::uint32_t(s.colour[1]) << 8) | s.colour[2]);
            gui::Response r = f.graphite ? slot(ui, t, sec.inst, sid.with("inst"), name, true, true)
                                         : key(ui, t, sec.inst, sid.with("inst"), kit::upper(name), true, own, "");
            // Set here for both looks: `slot` sets no hover text, and the key gets an empty one
            // above so that this line is the single source.
            ui.ctx().hover_text(r, "Open " + name);
            if (r.clicked) a.show_instrument(track->id);
        }
    }
}

// The graphite look's icon: the master's and a bus's kind, a track's own with its picker.
void StripParts::icon() const {
    // The area has a height in the flat look alone, so in the hardware look this draws nothing.
    if (sec.icon.height() > 0) {
        const gui::Vec2 mid = sec.icon.center();
        const Rect ir{{mid.x - 15, mid.y - 11}, {mid.x + 15, mid.y + 11}};
        if (master) {
            ui::arrange::draw_icon(p, ir, trackicon::TrackIcon::Master, theme::rgba(0x6E55A8));
        } else if (track) {
            // The picker works by track index, so the id is turned into one first; a negative
            // result means the track was not found, and the button is skipped.
            if (const int at = a.project.track_index(track->id); at >= 0) ui::arrange::icon_button(a, ui, t, ir, std::size_t(at), "mixer");
        } else {
            ui::arrange::draw_icon(p, ir, trackicon::TrackIcon::Bus,
                               theme::rgb(t, (std::uint32_t(s.colour[0]) << 16) | (std::uint32_t(s.colour[1]) << 8) | s.colour[2]));
        }
    }
}


void StripParts::pan_and_width() const {
    if (f.graphite) {
        // up and down for the pan (140 points half the range, Shift a fifth), a double-click centres it
        const gui::Response resp = ui.interact(sid.with("pan"), sec.pan, gui::Sense::ClickAndDrag);
        const float drawn = ch.pan;
        if (resp.dragged && resp.drag_delta.y != 0) {
            // 14 points upwards change the pan by 0.1, or by 0.02 with Shift. It starts from the
            // pan as drawn, and the result is clamped to the range from -1 to 1.
            const float change = resp.drag_delta.y / -140.0f * ((ui.ctx().input().mods & gui::Shift) ? 0.2f : 1.0f);
            a.session.set_pan_live(s.node, std::clamp(drawn + change, -1.0f, 1.0f));
            a.dragging = true;
        }
        if (resp.drag_stopped) a.session.end_value_gesture();
        if (resp.double_clicked) a.session.centre_pan(s.node);
        // Read again after the edits above, so the dial and its hover text already show the new
        // pan in the frame of the drag.
        const model::Channel* now = a.project.channel(s.node);
        const float pan = now ? now->pan : 0.0f;
        pan_knob(p, ui.ctx().input().pixels_per_point, sec.pan.center(), 13, pan);
        ui.ctx().hover_text(resp, "Pan " + pan_fmt(pan) + " (drag up and down, double-click: centre)");
        return;
    }
    bool ended = false;
    float pan = ch.pan;
    // The knob changes the local `pan`, and the session hears of it just on a frame with a change.
    // `ended` is handled apart, since a gesture can finish on a frame without one.
    if (knob_mini(f, ui, sec.pan, sid.with("pan"), pan, -1, 1, 0, true, "Pan", pan_fmt(pan), ended))
        a.session.set_pan_live(s.node, pan);
    if (ended) a.session.end_value_gesture();
    float width = ch.width;
    char b[16];
    // The width is a factor shown in percent, so 1 reads "100%" and the top of the range, 2, reads
    // "200%".
    std::snprintf(b, sizeof b, "%.0f%%", double(width * 100));
    if (knob_mini(f, ui, sec.width, sid.with("width"), width, 0, 2, 1, true, "Width", b, ended))
        a.session.set_width_live(s.node, width);
    if (ended) a.session.end_value_gesture();
}

// The channel buttons: mute, solo, arm, phase.
void StripParts::channel_buttons() const {
    struct B {
        const char* label;
        bool lit;
        Rgba colour;
        const char* hover;
        // Names the action and the widget id in place of the position, because the list varies by
        // channel: phase is the second button on the master and the fourth on a track, but 3 on
        // both.
        int what;
    };
    // The lit states are taken from the copy `ch`, so a click does not change how the other
    // buttons look until the next frame. The master gets no solo, and arm is for tracks that are
    // not folders.
    std::vector<B> bs{{"M", ch.mute, theme::rgba(t.info), "Mute", 0}};
    if (!master) bs.push_back({"S", ch.solo, theme::rgba(t.warn), "Solo", 1});
    if (track && !track->is_folder())
        bs.push_back({"R", track->arm, theme::rgba(t.error), "Record arm (Shift adds to the armed tracks)", 2});
    bs.push_back({"\u00D8", ch.phase_invert, theme::accent(t), "Invert phase", 3});
    // whole points wide, 2 apart: 35 for the master's two, 22 for a bus's three, 16 for a track's four
    const float w = std::floor((STRIP_W - 2.0f * float(bs.size() - 1)) / float(bs.size()));
    auto act = [&](const B& b) {
        switch (b.what) {
            case 0: a.session.toggle_channel_mute(s.node); break;
            case 1: a.session.toggle_channel_solo(s.node); break;
            // Reached by the "R" button alone, which is added just when `track` is set, so the
            // pointer needs no further test here.
            case 2: a.toggle_arm(std::size_t(a.project.track_index(track->id)), (ui.ctx().input().mods & gui::Shift) != 0); break;
            default: a.session.toggle_phase(s.node); break;
        }
    };
    if (t.tone.hardware_look) {
        // the panel's keys in a row of their own
        ui.child(sec.buttons, "btn" + std::to_string(sid.value), [&](gui::Ui& c) {
            c.style().spacing.x = 2;
            c.horizontal([&](gui::Ui& row) {
                for (const B& b : bs)
                    if (studio::key_flow(row, t, b.label, b.lit, b.colour, w, sec.buttons.height(), b.hover).clicked) act(b);
            });
        });
        return;
    }
    // The flat look places the keys itself from the same width `w` and a gap of 2, in the order
    // the list was built.
    for (std::size_t i = 0; i < bs.size(); ++i) {
        const float bx = sec.buttons.min.x + float(i) * (w + 2);
        if (key(ui, t, {{bx, sec.buttons.min.y}, {bx + w, sec.buttons.max.y}}, sid.with("btn").with(bs[i].what), bs[i].label, bs[i].lit,
                bs[i].colour, bs[i].hover)
                .clicked)
            act(bs[i]);
    }
}

// Draws one channel from top to bottom. It takes a copy of the channel, works out the sections'
// rectangles once, and lets each part handle its own input and drawing inside them. A channel that
// is no longer in the project draws nothing.
void strip(Frame& f, gui::Ui& ui, const Strip& s, const Rect& r) {
    app::App& a = f.a;
    const theme::Theme& t = f.t;
    const model::Channel* live = a.project.channel(s.node);
    if (!live) return;
    const model::Channel ch = *live;  // as drawn; edits go to the project's
    const std::size_t index = channel_index(a.project, s.node);
    const bool master = std::holds_alternative<model::NodeMaster>(s.node);
    const auto* tnode = std::get_if<model::NodeTrack>(&s.node);
    const model::Track* track = tnode ? a.project.track(tnode->value) : nullptr;
    const gui::Id sid = key_of(s.node);
    const gui::Painter& p = ui.painter();
    const bool focused = a.focus && *a.focus == s.node;

    if (f.graphite) {
        // a flat panel with a separator line
        p.rect_filled(r, {}, ggrey(focused ? 90 : 69));
        p.line({r.max.x + 0.5f, r.min.y}, {r.max.x + 0.5f, r.max.y}, {1.0f, {40, 41, 43, 255}});
    } else {
        // the panel's strip, outlined in the selection colour while selected
        studio::strip({p, ui.ctx(), t}, r, focused ? 46 : 38, 22);
        p.rect_stroke(r, gui::Corners::same(3), {1.0f, focused ? with_alpha(theme::accent(t), 200) : Rgba{0, 0, 0, 200}});
        studio::pm_line(p, {r.min.x + 1, r.min.y + 3}, {r.min.x + 1, r.max.y - 5}, 1.0f, studio::pm(66, 66, 66, 14));
    }
    // The instrument flag changes the rectangles, so it must be the same test that
    // `StripParts::instrument` makes; `shows_instrument` repeats it for callers that have no strip
    // at hand.
    const Sections sec = sections(r, f.l, track && track->instrument);
    const StripParts parts{f, ui, s, r, a, t, ch, master, tnode, track, sid, p, sec};
    parts.name_tag();
    parts.output();
    parts.eq_and_comp();
    parts.instrument();
    // inserts, then sends
    inserts(f, ui, s.node, ch, sec);
    // The master shows no sends, though the room for them stays in its layout, so that its lower
    // sections line up with the other strips.
    if (!master) sends(f, ui, s.node, ch, sec);
    parts.icon();
    parts.pan_and_width();
    ui.child(sec.automation, "auto-mode", [&](gui::Ui& c) { ui::arrange::mode_button(a, c, t, s.node, STRIP_W); });
    // fader and meters
    fader(f, ui, s.node, ch, index, sec.fader);
    parts.channel_buttons();
}

// ---------------------------------------------------------------- folder tabs

// The tab over a folder's group (`o` the row's top left): its colour, a
// fold triangle and its name; a click opens or closes the folder.
void folder_tab(Frame& f, gui::Ui& ui, const FolderTab& ft, Vec2 o) {
    const model::Track* folder = f.a.project.track(ft.folder);
    // A folder that has gone, or a track that is not a folder, has no tab.
    if (!folder || !folder->folder) return;
    const theme::Theme& t = f.t;
    const gui::Painter& p = ui.painter();
    // Nested folders stack downwards, one TAB_H per level. The tab is at least FOLDED_W wide, so a
    // folder that covers little of the row still has something to click.
    const Vec2 at{o.x + ft.x0, o.y + TAB_H * float(ft.level)};
    const Rect tab{at, {std::max(o.x + ft.x1, at.x + FOLDED_W), at.y + 17}};
    gui::Response r = ui.interact(gui::Id::root().with("mixer-fold").with(ft.folder), tab, gui::Sense::Click);
    const Rgba c = theme::rgb(t, (std::uint32_t(folder->color[0]) << 16) | (std::uint32_t(folder->color[1]) << 8) | folder->color[2]);
    p.rect_filled(tab, gui::Corners::same(3), with_alpha(c, r.hovered ? 120 : 80));
    p.rect_filled({tab.min, {tab.max.x, tab.min.y + 2.5f}}, gui::Corners::same(1), c);
    for (const float x : {tab.min.x + 0.5f, tab.max.x - 0.5f}) p.line({x, tab.max.y}, {x, tab.min.y + 23}, {1.0f, with_alpha(c, 150)});
    const bool open = folder->folder->open;
    const Vec2 m{tab.min.x + 10, tab.min.y + 8.5f};
    const Rgba light = theme::shade(t, 222);
    if (open) p.convex({{m.x - 4, m.y - 2.4f}, {m.x + 4, m.y - 2.4f}, {m.x, m.y + 2.8f}}, light);
    else p.convex({{m.x - 2.4f, m.y - 4}, {m.x + 2.8f, m.y}, {m.x - 2.4f, m.y + 4}}, light);
    const std::string suffix = folder->folder->stack ? "  \u00B7  stack" : folder->folder->bus ? "  \u00B7  summing" : "";
    // An estimate from the lengths in bytes, to avoid measuring text: a 10-letter name with the 11
    // bytes of "stack" and its dot needs more than 70 + 60 + 66 = 196 points. Without the room the
    // suffix is left out and the name stays.
    const bool room = tab.width() > 7.0f * float(folder->name.size()) + 60 + 6.0f * float(suffix.size());
    text_in(ui, t, {{tab.min.x + 2, tab.min.y}, {tab.max.x - 2, tab.max.y}}, {tab.min.x + 18, m.y}, {HAlign::Left, VAlign::Center},
            room ? folder->name + suffix : folder->name, 10.5f, light);
    ui.ctx().hover_text(r, open ? "Close the folder" : "Open the folder");
    if (r.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
    // Comes last because the call may change the folder that `folder` points to. `open` was read
    // before and still holds the state that was drawn.
    if (r.clicked) f.a.session.set_folder_open(ft.folder, !open);
}

// A closed folder without a summing bus: a narrow column in the folder's
// tint naming it and its tracks, written upwards; a click opens it.
void folded(Frame& f, gui::Ui& ui, const RowItem& item, const Rect& r) {
    const model::Track* folder = f.a.project.track(item.folder);
    // Nothing is drawn when the folder is gone or the track has become an ordinary one.
    if (!folder || !folder->folder) return;
    const theme::Theme& t = f.t;
    const gui::Painter& p = ui.painter();
    const gui::Response resp = ui.interact(gui::Id::root().with("mixer-folded").with(item.folder), r, gui::Sense::Click);
    const Rgba c = theme::rgb(t, (std::uint32_t(folder->color[0]) << 16) | (std::uint32_t(folder->color[1]) << 8) | folder->color[2]);
    const Rgba base = theme::shade(t, 32);
    const float k = resp.hovered ? 0.28f : 0.16f;
    const auto towards = [&](std::uint8_t from, std::uint8_t to) {
        // Blends the folder's colour into the panel's grey, 16 percent at rest and 28 under the
        // pointer. From 32 towards 200 at 0.16 gives 32 + 26.88, rounded to 59.
        return std::uint8_t(std::min(255.0f, std::round(float(from) + (float(to) - float(from)) * k)));
    };
    p.rect_filled(r, gui::Corners::same(3), {towards(base.r, c.r), towards(base.g, c.g), towards(base.b, c.b), 255});
    p.rect_stroke(r, gui::Corners::same(3), {1.0f, with_alpha(c, 140)});
    // the label laid out across, then turned a quarter to the left about its
    // start, which lies 10 points plus its length below the column's top
    const std::string label = folded_label(folder->name, item.tracks);
    const float len = studio::measure(ui.ctx(), label, "proportional", 11).x;
    // Turning the text to the left makes it run upwards from its start, so the start lies its
    // whole length below the top margin, and the last letter ends 10 points under the column's
    // top.
    const Vec2 start{r.center().x, r.min.y + 10 + len};
    // The text is first recorded as meshes instead of being painted, which makes its vertices
    // available for turning.
    gui::RecordingSink across;
    studio::text({p.to(across), ui.ctx(), t}, start, {HAlign::Left, VAlign::Center}, label, "proportional", 11, theme::shade(t, 222));
    // The recorded vertices already carry the painter's transform, so the pivot is brought into
    // the same coordinates. For the same reason the turned meshes go through an unmoved painter,
    // which does not apply the transform again; its clip is the column in screen coordinates.
    const Vec2 pivot = p.transform().apply(start);
    const gui::Painter turned = p.unmoved().with_clip(p.clip().intersect(p.transform().apply(r)));
    for (gui::RecordingSink::Entry& e : across.entries) {
        for (gui::Vertex& v : e.mesh.vertices) {
            const Vec2 d{v.pos.x - pivot.x, v.pos.y - pivot.y};
            // A quarter turn to the left with y growing downwards: a point 10 to the right of the
            // pivot, d = (10, 0), lands 10 above it.
            v.pos = {pivot.x + d.y, pivot.y - d.x};
        }
        turned.mesh(std::move(e.mesh));
    }
    ui.ctx().hover_text(resp, "Open the folder");
    if (resp.hovered) ui.ctx().set_cursor(gui::Cursor::Hand);
    if (resp.clicked) f.a.session.set_folder_open(item.folder, true);
}

// ---------------------------------------------------------------- menus


// The name tag's menu: rename and route a track or a bus, the strip's own
// entries, then a track's operations or "Delete bus".
bool name_tag_menu(Frame& f, gui::Context& ctx, const model::Node& node) {
    app::App& a = f.a;
    ui::Toolkit& kit = *f.kit;
    const bool master = std::holds_alternative<model::NodeMaster>(node);
    bool close = false;
    kit.reserve_width(200);
    if (!master) {
        if (kit.entry("Rename", true, false, false, "")) {
            // The same three steps as the double click on the tag: stop a header's rename, point
            // RENAME_IN at the mixer, then fill the record with the current name.
            a.renaming = false;  // a rename in a track header gives way
            ui::RENAME_IN = ui::RENAME_MIXER;
            tag_rename(ctx) = {node, a.project.node_name(node)};
            close = true;
        }
        if (kit.begin_submenu("Output")) {
            // `output_entries` reports whether a destination was chosen, and that closes the whole
            // menu, not just the submenu.
            close = output_entries(a, kit, node);
            kit.end_submenu();
        }
    }
    kit.separator();
    if (strip_menu(a, ctx, kit, f.t, node)) close = true;
    kit.separator();
    if (const auto* tn = std::get_if<model::NodeTrack>(&node)) {
        kit.separator();
        // The id is copied, and the removal callback holds that copy, so it does not depend on the
        // menu's node staying as it is while the entry is carried out.
        const std::uint64_t track = tn->value;
        const ui::menus::Menu ops = ui::arrange::track_ops(a, track, [&a, track] {
            ui::arrange::apply_removal(a, {track, ui::arrange::Removal::DeleteTracks});
        });
        if (ui::draw_menu(a, kit, ops, f.t)) close = true;
    } else if (const auto* bn = std::get_if<model::NodeBus>(&node)) {
        if (kit.entry("Delete bus", true, false, false, "")) {
            // The focus goes to the master before the bus is deleted, so that it does not name a
            // channel that no longer exists.
            a.focus = model::NodeMaster{};
            a.session.delete_bus(bn->value);
            close = true;
        }
    }
    return close;
}

// The Output menu: the destinations, and a new bus.
bool output_menu(Frame& f, gui::Context& ctx, OpenMenu& m, const model::Channel* ch) {
    ui::Toolkit& kit = *f.kit;
    app::App& a = f.a;
    bool close = false;
    close = output_entries(a, kit, m.node);
    kit.separator();
    if (kit.entry("New bus", true, false, false, "")) {
        // Comes after the list of destinations has been drawn, since a new bus changes the list
        // `output_entries` walks through.
        a.session.output_to_new_bus(m.node);
        close = true;
    }
    return close;
}

// The menu that adds a send: to a bus, to an interface output, or to a new bus.
bool add_send_menu(Frame& f, gui::Context& ctx, OpenMenu& m, const model::Channel* ch) {
    ui::Toolkit& kit = *f.kit;
    app::App& a = f.a;
    bool close = false;
    kit.reserve_width(160);
    bool any = false;
    for (const auto& b : a.project.buses) {
        const bool sent = std::any_of(ch->sends.begin(), ch->sends.end(), [&](const model::SendSlot& s) { return !s.hw && s.bus == b.id; });
        // Left out are the buses this channel already feeds, the channel itself, and those whose
        // signal would lead back to it. In the test for an existing send `hw` comes first, because
        // `bus` has no meaning for a send to an interface output.
        if (sent || model::Node{model::NodeBus{b.id}} == m.node || a.project.would_cycle(m.node, b.id)) continue;
        any = true;
        if (kit.entry(b.name, true, false, false, "")) a.session.add_send(m.node, b.id), close = true;
    }
    // The note appears when no bus is left to offer, while the interface outputs and "New bus"
    // stay available below it.
    if (!any) {
        const Rgba grey = theme::shade(f.t, 150);
        kit.label("No bus available", &grey);
    }
    if (kit.begin_submenu("Interface output")) {
        for (const auto& c : ui::prefs::output_choices(a)) {
            const bool fed = std::any_of(ch->sends.begin(), ch->sends.end(),
                                         [&](const model::SendSlot& s) { return s.hw && s.hw->ch == c.ch && s.hw->stereo == c.stereo; });
            // An output is matched on its channel and on whether it is a stereo pair, so a mono
            // and a stereo send on the same first channel count as different. Outputs already fed
            // are not listed.
            if (!fed && kit.entry(c.label, true, false, false, "")) a.session.add_hw_send(m.node, {c.ch, c.stereo}), close = true;
        }
        kit.separator();
        if (kit.entry("Name outputs\u2026", true, false, false, "")) name_outputs(a), close = true;
        kit.end_submenu();
    }
    if (kit.entry("New bus", true, false, false, "")) {
        a.session.send_to_new_bus(m.node);
        close = true;
    }
    return close;
}

// An insert slot's menu: on or off and open, the moves and the copy, the
// effect's settings entries, and remove last. An edit of the list is handed
// back in `act`, for the caller to carry out once the menu is drawn.
bool insert_slot_menu(Frame& f, gui::Context& ctx, OpenMenu& m, const model::Channel* ch, std::optional<SlotAct>& act) {
    ui::Toolkit& kit = *f.kit;
    app::App& a = f.a;
    const std::size_t i = m.index;
    // The index was stored when the menu opened. If the list has since become too short for it,
    // true is returned, which closes the menu.
    if (i >= ch->inserts.size()) return true;
    const bool on = ch->inserts[i].on;
    const std::uint64_t id = ch->inserts[i].id;
    // each entry acts on the list as it was drawn: the menu closes after one
    if (kit.entry(on ? "Bypass" : "Turn on", true, false, false, "")) act = SlotAct{SlotAct::Toggle{i}};
    bool close = act.has_value();
    if (!close && kit.entry("Open", true, false, false, "")) a.show_insert(m.node, id), close = true;
    kit.separator();
    // Disabled on the first slot, where i - 1 would wrap around to a huge unsigned index; "Move
    // down" is disabled on the last one in the same way.
    if (!close && kit.entry("Move up", i > 0, false, false, "")) act = SlotAct{SlotAct::Swap{i, i - 1}}, close = true;
    if (!close && kit.entry("Move down", i + 1 < ch->inserts.size(), false, false, "")) act = SlotAct{SlotAct::Swap{i, i + 1}}, close = true;
    if (!close && kit.entry("Duplicate", true, false, false, "")) act = SlotAct{SlotAct::Duplicate{i}}, close = true;
    kit.separator();
    if (!close && insert_menu(a, ctx, kit, f.t, m.node, id)) close = true;
    kit.separator();
    if (!close && kit.entry("Remove", true, false, false, "")) act = SlotAct{SlotAct::Remove{i}}, close = true;
    return close;
}

// The effect settings' entries of an insert: the context menu of its name
// in the inserts page's list. It closes once the insert has gone.
bool insert_settings_menu(Frame& f, gui::Context& ctx, OpenMenu& m, const model::Channel* ch) {
    // Looked up by id rather than by index, so the menu stays with its insert when the list is
    // reordered, and closes when no insert in this channel has that id.
    if (std::none_of(ch->inserts.begin(), ch->inserts.end(), [&](const insert::Insert& i) { return i.id == m.insert; })) return true;
    return insert_menu(f.a, ctx, *f.kit, f.t, m.node, m.insert);
}

// A send slot's menu. On or off and pre- or post-fader are edits of their
// own; where the send goes and its removal are handed back in `act`, for
// the caller to carry out once the menu is drawn.
bool send_slot_menu(Frame& f, gui::Context& ctx, OpenMenu& m, const model::Channel* ch, SendAct& act) {
    ui::Toolkit& kit = *f.kit;
    app::App& a = f.a;
    bool close = false;
    const std::size_t i = m.index;
    if (i >= ch->sends.size()) return true;
    // A copy, because the first two entries change the send in the project at once, while the
    // labels and ticks below should still show it as it was when the menu was drawn.
    const model::SendSlot s = ch->sends[i];
    kit.reserve_width(170);
    const Rgba strong = theme::grey(f.t, 8);  // the heading of a menu, as the menus' strong lines
    kit.label(send_name(a, s), &strong);
    if (kit.entry(s.on ? "Turn off" : "Turn on", true, false, false, "")) a.session.set_send_on(m.node, i, !s.on), close = true;
    if (kit.entry(s.pre_fader ? "Make post-fader" : "Make pre-fader", true, false, false, ""))
        a.session.set_send_pre(m.node, i, !s.pre_fader), close = true;
    if (kit.begin_submenu("Send to")) {
        kit.reserve_width(150);
        for (const auto& b : a.project.buses) {
            // The channel itself and buses that would form a loop are left out. The current
            // destination stays in the list, ticked, and a send to an interface output ticks no
            // bus.
            if (model::Node{model::NodeBus{b.id}} == m.node || a.project.would_cycle(m.node, b.id)) continue;
            if (kit.entry(b.name, true, !s.hw && s.bus == b.id, false, "")) act.change = SendAct::Change{i, b.id}, close = true;
        }
        kit.separator();
        const Rgba grey = theme::shade(f.t, 150);
        kit.text("Interface outputs", 10.5f, &grey);
        for (const auto& c : ui::prefs::output_choices(a))
            if (kit.entry(c.label, true, s.hw && s.hw->ch == c.ch && s.hw->stereo == c.stereo, false, ""))
                act.change = SendAct::Change{i, model::HwOut{c.ch, c.stereo}}, close = true;
        kit.end_submenu();
    }
    kit.separator();
    // Handed back instead of carried out here, because a removal shifts the indices of the sends
    // after it.
    if (kit.entry("Remove send", true, false, false, "")) act.remove = i, close = true;
    return close;
}

// Draws the one open menu, for whichever view asks first in a pass. Lists are edited after the
// popup has ended, and the menu's record is cleared last. A menu whose channel has gone is closed
// without being drawn.
void draw_menu_of(Frame& f, gui::Ui& ui) {
    gui::Context& ctx = ui.ctx();
    OpenMenu& m = open_menu(ctx);
    // Without a toolkit the add-effect menu can still be drawn, as it is built on `ui` itself. The
    // other kinds stay open in the record until a caller with a toolkit comes.
    if (m.kind == OpenMenu::None || (!f.kit && m.kind != OpenMenu::AddFx)) return;
    // once a frame, though the mixer and the dock's pages both ask
    std::uint64_t& drawn = ctx.data<std::uint64_t>(gui::Id::root().with("mixer-menu-pass"), true);
    // The pass is stored plus one, so that a stored 0 can mean "not drawn yet" without matching
    // pass 0.
    if (drawn == ctx.pass() + 1) return;
    drawn = ctx.pass() + 1;
    if (m.kind == OpenMenu::AddFx) {
        // The node is copied because `fx_menu` gets the record itself and may change it before the
        // chosen effect is added.
        const model::Node node = m.node;
        if (!f.a.project.channel(node)) m.kind = OpenMenu::None;
        else if (const std::optional<insert::Fx> fx = fx_menu(ui, f.t, m)) f.a.add_insert(node, *fx);  // one undo step
        return;
    }
    ui::Toolkit& kit = *f.kit;
    app::App& a = f.a;
    const model::Channel* ch = a.project.channel(m.node);
    if (!ch) {
        m.kind = OpenMenu::None;
        return;
    }
    // Each kind has its own popup id, so a switch from one kind to another does not carry over the
    // state of the popup shown before.
    const std::string id = "mixer-menu-" + std::to_string(int(m.kind));
    if (!kit.begin_popup(id, m.at, m.fresh)) {
        // A popup that is not showing is closed, for example by a click elsewhere, unless it has
        // only just been asked for: `fresh` grants it one more frame and is then cleared.
        if (!m.fresh) m.kind = OpenMenu::None;
        m.fresh = false;
        return;
    }
    m.fresh = false;
    bool close = false;
    std::optional<SlotAct> act;
    SendAct send;
    switch (m.kind) {
        case OpenMenu::Output: close = output_menu(f, ctx, m, ch); break;
        case OpenMenu::AddSend: close = add_send_menu(f, ctx, m, ch); break;
        case OpenMenu::InsertSlot: close = insert_slot_menu(f, ctx, m, ch, act); break;
        case OpenMenu::SendSlot: close = send_slot_menu(f, ctx, m, ch, send); break;
        case OpenMenu::NameTag: close = name_tag_menu(f, ctx, m.node); break;
        case OpenMenu::AddTrack: close = ui::draw_menu(a, kit, ui::arrange::add_track_menu(a), f.t); break;
        case OpenMenu::Strip: close = strip_menu(a, ctx, kit, f.t, m.node); break;
        case OpenMenu::InsertSettings: close = insert_settings_menu(f, ctx, m, ch); break;
        default: break;
    }
    kit.end_popup();
    // The menu's actions work by index and contain no move, so the copy flag has no effect and is
    // passed as false.
    if (act) slot_act(a, m.node, *act, false);
    send_act(a, m.node, send);
    // Cleared after the actions, because they still need `m.node`.
    if (close) m.kind = OpenMenu::None;
}

}  // namespace

gui::Response knob(gui::Ui& ui, const theme::Theme& t, std::string_view source, float& value, std::string_view label,
                   const std::function<std::string(float)>& fmt, bool bipolar, float lo, float hi, float def) {
    // Takes the next free space of the layout and derives the id from the text. The overload below
    // does the same with a number, for knobs in a list whose labels may repeat.
    const Rect r = ui.allocate_space(KNOB_SIZE);
    return knob(ui, t, r.min, ui.make_id(source), value, label, fmt, bipolar, lo, hi, def);
}

gui::Response knob(gui::Ui& ui, const theme::Theme& t, std::uint64_t source, float& value, std::string_view label,
                   const std::function<std::string(float)>& fmt, bool bipolar, float lo, float hi, float def) {
    const Rect r = ui.allocate_space(KNOB_SIZE);
    return knob(ui, t, r.min, ui.id().with(source), value, label, fmt, bipolar, lo, hi, def);
}

gui::Response knob(gui::Ui& ui, const theme::Theme& t, Vec2 at, gui::Id id, float& value, std::string_view label,
                   const std::function<std::string(float)>& fmt, bool bipolar, float lo, float hi, float def) {
    // The overload that does the work, at a fixed place. `value` changes in place, and the
    // response goes back to the caller, who has to compare values or read the drag flags to know
    // when to store it or end a gesture. `hi` must be greater than `lo`.
    const Rect r{at, {at.x + KNOB_SIZE.x, at.y + KNOB_SIZE.y}};
    const gui::Response resp = ui.interact(id, r, gui::Sense::ClickAndDrag);
    if (resp.dragged) {
        const float factor = (ui.ctx().input().mods & gui::Shift) ? 0.15f : 1.0f;
        // The same travel as the strips' small knobs: 160 points for the whole range. From 0 to 1,
        // 16 points upwards add 0.1, or 0.015 with Shift.
        value = std::clamp(value + factor * (hi - lo) * resp.drag_delta.y / -160.0f, lo, hi);
    }
    if (resp.double_clicked) value = def;
    const bool active = resp.hovered || resp.dragged;
    const float n = std::clamp((value - lo) / (hi - lo), 0.0f, 1.0f);
    // The start of the lit arc, clamped like the value, so a default outside the range still lands
    // on the dial.
    const float o = bipolar ? std::clamp((def - lo) / (hi - lo), 0.0f, 1.0f) : 0.0f;
    // Formatted after the drag and the double click were applied, so the text shows the value of
    // this very frame.
    const std::string shown = fmt(value);
    const float cx = r.center().x;
    if (graphite_theme(t)) {
        const Vec2 c{cx, r.min.y + 17};
        const gui::Painter& p = ui.painter();
        const float ppp = ui.ctx().input().pixels_per_point;
        // The track spans 270 degrees, hence 0.75 of a circle for the segment count. The lit arc
        // scales that by the part it covers, so a short one is not given more points than it
        // needs.
        p.polyline(arc(c, 13, 0, 1, int(zoom::segments(ppp, 2, 13, 0.75f))), {3.5f, theme::shade(t, 24)});
        const Rgba accent = theme::accent(t);
        // The arc is skipped when it would have no length or when the theme's accent is fully
        // transparent.
        if (std::fabs(n - o) > 0.001f && accent.a > 0) {
            const float lo_f = std::min(n, o), hi_f = std::max(n, o);
            p.polyline(arc(c, 13, lo_f, hi_f, int(zoom::segments(ppp, 2, 13, (hi_f - lo_f) * 0.75f))), {3.5f, accent});
        }
        p.circle_filled(c, 9, theme::shade(t, active ? 72 : 60));
        const float th = (135.0f + 270.0f * n) * 3.14159265f / 180.0f;
        p.line({c.x + 3 * std::cos(th), c.y + 3 * std::sin(th)}, {c.x + 9 * std::cos(th), c.y + 9 * std::sin(th)}, {2.0f, theme::shade(t, 222)});
        text(ui, t, {cx, r.max.y - 7}, {HAlign::Center, VAlign::Center}, active ? shown : std::string(label), 9.5f,
             theme::shade(t, resp.dragged ? 222 : 150));
    } else {
        skin::knob({ui.painter(), ui.ctx(), t}, active, cx, r.min.y + 18, 10.5f, n, o);
        const std::uint8_t g = resp.dragged ? 250 : 150;
        text(ui, t, {cx, r.max.y - 6}, {HAlign::Center, VAlign::Center}, active ? shown : std::string(label), 9, theme::gc(t, g, g, g));
    }
    ui.ctx().hover_text(resp, std::string(label) + ": " + shown);
    return resp;
}

// Carries out one edit of an insert list, whether from a drag or a menu. Apart from a move, which
// finds its insert by id, the actions hold indices into the target's list as it was drawn, so this
// must run before anything else changes that list.
void slot_act(app::App& a, const model::Node& target, const SlotAct& act, bool copy) {
    if (const auto* m = std::get_if<SlotAct::Move>(&act.what)) {
        const model::Channel* src = a.project.channel(m->from);
        const auto found = src ? std::find_if(src->inserts.begin(), src->inserts.end(), [&](const insert::Insert& i) { return i.id == m->id; })
                               : std::vector<insert::Insert>::const_iterator{};
        // The source channel or the insert may have gone since the drag began, in which case the
        // drop does nothing.
        if (!src || found == src->inserts.end()) return;
        // said even when the target has gone meanwhile
        if (copy) a.status = std::string(found->fx.name()) + " copied to " + a.project.node_name(target);
        a.session.drop_insert(m->from, m->id, target, m->at, copy);
        // After a copy the original's windows stay where they are, and after a move within one
        // channel they already name the right one.
        if (copy || m->from == target) return;
        const model::Channel* dst = a.project.channel(target);
        // Before any window is changed, the target is checked for the insert's id, so a drop that
        // did not take place leaves the windows on the source.
        if (!dst || std::none_of(dst->inserts.begin(), dst->inserts.end(), [&](const insert::Insert& i) { return i.id == m->id; })) return;
        // the moved insert's editor windows follow it to its new channel
        for (prefs::FloatWin& w : a.float_wins)
            if (w == prefs::FloatWin::insert(m->from, m->id)) w.node = target;
        // The focused window is kept as a record of its own, so it has to be redirected apart from
        // the list above, or the focus would name a window that no longer exists.
        if (a.float_focus && *a.float_focus == prefs::FloatWin::insert(m->from, m->id)) a.float_focus->node = target;
    } else if (const auto* t = std::get_if<SlotAct::Toggle>(&act.what)) {
        a.session.toggle_insert(target, t->i);
    } else if (const auto* w = std::get_if<SlotAct::Swap>(&act.what)) {
        a.session.swap_inserts(target, w->i, w->j);
    } else if (const auto* d = std::get_if<SlotAct::Duplicate>(&act.what)) {
        a.session.duplicate_insert(target, d->i);
    } else if (const auto* r = std::get_if<SlotAct::Remove>(&act.what)) {
        a.session.remove_insert(target, r->i);
    }
}

// The change goes before the removal, since removing a send would shift the indices after it. With
// neither set this does nothing, so `draw_menu_of` can call it after every menu.
void send_act(app::App& a, const model::Node& node, const SendAct& act) {
    if (act.change) {
        if (const auto* bus = std::get_if<std::uint64_t>(&act.change->to)) a.session.set_send_bus(node, act.change->i, *bus);
        else a.session.set_send_hw(node, act.change->i, std::get<model::HwOut>(act.change->to));
    }
    if (act.remove) a.session.remove_send(node, *act.remove);
}

// The measures are shared by all strips, so that the same section sits at the same height across
// the row: the longest list decides for everyone. `flat` is not set here, because it depends on
// the theme; `mixer` adds it.
Layout layout_of(const model::Project& p) {
    Layout l;
    std::size_t most = 0, longest = p.master.inserts.size();
    for (const auto& tr : p.tracks) {
        // Tracks with `automates` set are left out, so their lists do not make the strips taller.
        if (tr.automates) continue;
        most = std::max(most, tr.ch.sends.size());
        longest = std::max(longest, tr.ch.inserts.size());
        if (tr.instrument) l.inst_row = true;
    }
    for (const auto& b : p.buses) {
        most = std::max(most, b.ch.sends.size());
        longest = std::max(longest, b.ch.inserts.size());
    }
    // 18 points hold the "+ Send" row, and each send adds its pitch: at most 3 sends on a channel
    // gives 18 + 48 = 66. The count stops at the session's maximum.
    l.send_h = 18.0f + SEND_PITCH * float(std::min(most, app::Session::kMaxSends));
    // With a longest list of 6 there are 4 rows and room for the hint. With no inserts at all one
    // empty row still remains.
    l.insert_rows = int(std::clamp<std::size_t>(longest, 1, SHOWN_INSERTS));
    l.hint_row = longest > std::size_t(SHOWN_INSERTS);
    return l;
}

Rect Sections::insert_row(int k) const {
    const float y = inserts.min.y + float(k) * ROW_PITCH;
    return {{inserts.min.x, y}, {inserts.max.x, y + ROW}};
}

Rect Sections::send_row(std::size_t i) const {
    const float y = sends.min.y + float(i) * SEND_PITCH;
    return {{sends.min.x, y}, {sends.max.x, y + SEND_ROW}};
}

bool shows_instrument(const model::Project& p, const model::Node& n) {
    const auto* tn = std::get_if<model::NodeTrack>(&n);
    const model::Track* tr = tn ? p.track(tn->value) : nullptr;
    return tr && tr->instrument;
}

// Walks `y` down the strip and cuts out one rectangle per section, so the order of the steps is
// the order on screen. In the hardware look with an instrument, the tag lies at 3 to 23, the
// output at 26 to 42, the keys at 45 to 63, the instrument at 67 to 85, and the inserts start at
// 89.
Sections sections(const Rect& r, const Layout& l, bool instrument) {
    Sections s;
    const float x0 = r.min.x + (STRIP_FRAME - STRIP_W) / 2, x1 = x0 + STRIP_W;
    float y = r.min.y + 3;
    // the name tag heads the strip in the hardware look, ends it in the flat one
    if (!l.flat) {
        s.tag = {{x0, y}, {x1, y + 20}};
        y += 23;
    }
    s.out = {{x0, y}, {x1, y + 16}};
    y += 19;
    if (l.flat) {
        s.eq = {{x0, y}, {x1, y + 26}};
        y += 28;
        s.comp = {{x0, y}, {x1, y + 16}};
        y += 19;
    } else {
        s.eq = {{x0, y}, {x0 + 30, y + 18}};
        s.comp = {{x0 + 32, y}, {x1, y + 18}};
        y += 21;
    }
    // a track's instrument: a 1-point gap, then its slot or key
    const float inst_h = l.flat ? 16.0f : 18.0f, inst_room = 1 + inst_h + 3;
    if (instrument) {
        s.inst = {{x0, y + 1}, {x1, y + 1 + inst_h}};
        y += inst_room;
    } else {
        // Zero height marks the missing row, which is what `StripParts::instrument` tests for.
        s.inst = {{x0, y}, {x1, y}};
    }
    // the insert list's own 1-point gap
    y += 1;
    s.inserts = {{x0, y}, {x1, y + float(l.insert_rows) * ROW_PITCH}};
    // The hint's room is kept on every strip once one channel needs it, so the "+ FX" buttons stay
    // level with each other among strips of the same kind.
    y = s.inserts.max.y + (l.hint_row ? 13.0f : 0.0f);
    s.add_fx = {{x0, y}, {x1, y + 14}};
    y += 17;
    s.sends = {{x0, y}, {x1, y + l.send_h}};
    y += l.send_h + 3;
    // the room of the instrument row the strip does not have
    if (l.inst_row && !instrument) y += inst_room;
    if (l.flat) {
        // a 2-point gap, then the icon's area
        s.icon = {{x0, y + 2}, {x1, y + 26}};
        y += 29;
    }
    if (l.flat) {
        // one pan dial, no width knob
        s.pan = {{x0, y}, {x1, y + 34}};
        // No width at all, since the flat look's pan dial takes the whole row and returns before a
        // width knob would be drawn.
        s.width = {{x0, y}, {x0, y}};
        y += 37;
    } else {
        s.pan = {{x0, y}, {x0 + 35, y + 36}};
        s.width = {{x0 + 37, y}, {x1, y + 36}};
        y += 39;
    }
    // the automation mode's button
    s.automation = {{x0, y}, {x1, y + 17}};
    y += 20;
    // the fader takes what is left but the channel buttons (and the flat
    // look's name tag below them), and never less than 60 points
    const float fh = std::max(60.0f, r.max.y - 3 - y - (l.flat ? 48.0f : 24.0f));
    s.fader = {{x0, y}, {x1, y + fh}};
    y += fh + 3;
    s.buttons = {{x0, y}, {x1, y + (l.flat ? 17.0f : 18.0f)}};
    if (l.flat) s.tag = {{x0, s.buttons.max.y + 3}, {x1, s.buttons.max.y + 23}};
    return s;
}

// The strips do not shrink below a minimum that depends on the look. In a shorter view they keep
// that height, and the scroll area in `mixer` brings the rest into sight.
float view_height(float available, bool graphite) { return std::max(available, graphite ? MIN_HEIGHT_FLAT : MIN_HEIGHT); }

// Gives the place of strip `i` before any scrolling, by the same sums `mixer` uses, so the two
// must change together.
Rect strip_rect(const Rect& area, const model::Project& p, std::size_t i, bool graphite) {
    const Row row = row_of(p);
    const float tabs = TAB_H * float(row.deepest);
    const float sh = view_height(area.height(), graphite) - 6 - tabs;
    const float top = area.min.y + 3 + tabs;
    std::size_t k = 0;
    for (const RowItem& item : row.items)
        if (item.kind == RowItem::Kind::Strip && k++ == i) {
            const float x = area.min.x + 3 + item.x;
            return {{x, top}, {x + STRIP_FRAME, top + sh}};
        }
    const float x = area.max.x - MASTER_COLUMN + 3;
    return {{x, top}, {x + STRIP_FRAME, top + sh}};
}

// One record per context, shared by the mixer and whoever calls `menus`: opening a menu overwrites
// the one that was open.
OpenMenu& open_menu(gui::Context& ctx) { return ctx.data<OpenMenu>(gui::Id::root().with("mixer-menu"), true); }

// Draws the open menu for a view other than the mixer. If both run in one pass, the check in
// `draw_menu_of` lets just the first draw it.
void menus(app::App& a, gui::Ui& ui, const theme::Theme& t, ui::Toolkit* kit) {
    Frame f{a, t, kit, layout_of(a.project), graphite_theme(t)};
    draw_menu_of(f, ui);
}

void choose_effect(app::App& a, const model::Node& node, const FxItem& item) { a.add_insert(node, item.fx); }

void choose_output(app::App& a, const model::Node& node, const model::Dest& dest) { a.session.set_output(node, dest); }

// Lists the destinations of a channel, for the Output menu and the name tag's submenu alike. The
// current one is ticked, and true means that one was chosen. A channel that is not found leaves
// every entry without a tick.
bool output_entries(app::App& a, ui::Toolkit& kit, const model::Node& node) {
    const model::Channel* ch = a.project.channel(node);
    const model::Dest out = ch ? ch->output : model::Dest{};
    const auto* to_bus = std::get_if<model::DestBus>(&out);
    kit.reserve_width(150);
    bool chosen = false;
    if (kit.entry("Master", true, ch && std::holds_alternative<model::DestMaster>(out), false, ""))
        choose_output(a, node, model::DestMaster{}), chosen = true;
    for (const auto& b : a.project.buses) {
        if (model::Node{model::NodeBus{b.id}} == node) continue;
        // A bus that would lead back to this channel stays in the list but disabled, with the
        // reason as its hint. The channel itself is left out altogether.
        const bool loop = a.project.would_cycle(node, b.id);
        if (kit.entry(b.name, !loop, ch && to_bus && to_bus->value == b.id, false, loop ? "That would make a feedback loop" : ""))
            choose_output(a, node, model::DestBus{b.id}), chosen = true;
    }
    return chosen;
}

void window(app::App& a, gui::Ui& ui, const Rect& box, const theme::Theme& t, ui::Toolkit* kit) {
    // The mixer in a window of its own: a 26-point bar with two keys, and the same `mixer` as in
    // the main window below it.
    ui.child(box, "mixer-window", [&](gui::Ui& w) {
        w.painter().rect_filled(box, {}, theme::shade(t, 32));
        const Rect bar{box.min, {box.max.x, box.min.y + 26}};
        text(w, t, {bar.min.x + 8, bar.center().y}, {HAlign::Left, VAlign::Center}, "MIXER", 10.5f, theme::shade(t, 150));
        // right to left: "Dock", then the full-screen switch before it
        const Rect dock{{bar.max.x - 68, bar.min.y + 3}, {bar.max.x - 8, bar.max.y - 3}};
        if (key(w, t, dock, gui::Id::root().with("mixer-dock"), "Dock", false, {}, "Put the mixer back in the main window").clicked) {
            // Changing the setting is what docks the mixer again; the rest of this frame is still
            // drawn here.
            a.settings.mixer_window = false;
            if (a.full_screen) a.full_screen_ask = false;  // the window it filled the screen with is gone
        }
        const Rect full{{dock.min.x - 92, dock.min.y}, {dock.min.x - 6, dock.max.y}};
        if (key(w, t, full, gui::Id::root().with("mixer-full-screen"), "Full screen", a.full_screen, theme::accent(t), {}).clicked)
            a.full_screen_ask = !a.full_screen;
        mixer(a, w, {{box.min.x, bar.max.y}, box.max}, t, kit);
    });
}

// Draws the whole view: folder tabs and strips in a scroll area, the master beside it, then the
// menus on top. The order matters at the end, where a released drag is dropped after every strip
// had its chance to take it, and the menus come last.
void mixer(app::App& a, gui::Ui& ui, const Rect& area, const theme::Theme& t, ui::Toolkit* kit) {
    Frame f{a, t, kit, layout_of(a.project), graphite_theme(t)};
    // Has to be set before the first call of `sections`, which lays out the two looks differently.
    f.l.flat = f.graphite;
    const float H = view_height(area.height(), f.graphite);
    const Row row = row_of(a.project);
    const std::vector<Strip> all = strips_of(a.project);
    const Rect strips_area{{area.min.x + 3, area.min.y + 3}, {area.max.x - MASTER_COLUMN - 3, area.max.y - 3}};
    const float tabs = TAB_H * float(row.deepest);
    const float sh = H - 6 - tabs;
    // The number of strips without the master, which `strips_of` puts last and which is drawn on
    // its own further down.
    const std::size_t n = all.size() - 1;
    ui.scroll_area(strips_area, "mixer-strips", gui::BothAxes, [&](gui::Ui& c) {
        const Vec2 o = c.cursor();
        const float buttons = 70;
        // The content is as wide as the row plus 70 points for the buttons after it, and as high
        // as tabs and strips together. Reserving this size is what tells the scroll area how far
        // it can go.
        c.allocate_space({row.width + buttons, sh + tabs});
        const Rect vis = c.painter().clip();
        // The tabs reach over several strips, so they are drawn for the whole row before strips
        // outside the view are skipped.
        for (const FolderTab& tab : row.tabs) folder_tab(f, c, tab, o);
        for (const RowItem& item : row.items) {
            const float x = o.x + item.x;
            if (x + item.width < vis.min.x || x > vis.max.x) continue;  // off screen: nothing to draw or touch
            switch (item.kind) {
                case RowItem::Kind::Strip: strip(f, c, item.strip, {{x, o.y + tabs}, {x + STRIP_FRAME, o.y + tabs + sh}}); break;
                case RowItem::Kind::Folded: folded(f, c, item, {{x, o.y + tabs}, {x + FOLDED_W, o.y + tabs + sh - 2}}); break;
                case RowItem::Kind::Separator: {
                    const float mid = std::floor(x + SEPARATOR_W / 2) + 0.5f;
                    c.painter().line({mid, o.y}, {mid, o.y + sh - 6}, {1.0f, theme::shade(t, 54)});
                    break;
                }
            }
        }
        // the buttons after the last strip
        const float bx0 = o.x + row.width + 4, bx1 = o.x + row.width + buttons - 4;
        const Rect add{{bx0, o.y + 4}, {bx1, o.y + 24}};
        if (key(c, t, add, gui::Id::root().with("mixer-add-bus"), "+ Bus", false, {}, "Add a bus (shows in the mixer)").clicked) {
            // The new bus takes the focus at once. `row` and `all` were worked out before, so its
            // strip first appears on the next frame.
            a.focus = model::NodeBus{a.session.add_bus()};
        }
        const Rect track{{bx0, o.y + 28}, {bx1, o.y + 48}};
        if (key(c, t, track, gui::Id::root().with("mixer-add-track"), "+ Track", false, {}, {}).clicked)
            open_menu(c.ctx()) = {OpenMenu::AddTrack, model::NodeMaster{}, 0, {track.min.x, track.max.y + 2}, true};
        if (!a.settings.mixer_window) {
            const Rect own{{bx0, o.y + 52}, {bx1, o.y + 72}};
            if (key(c, t, own, gui::Id::root().with("mixer-own-window"), "Window", false, {},
                    "Open the mixer in its own window (drag it to another screen, make it full screen)")
                    .clicked)
                a.settings.mixer_window = true;
        }
    });
    // the master scrolls up and down with the strips, so that its fader
    // shows beside theirs where the view is shorter than the strips
    const gui::ScrollState* scrolled = ui.ctx().scroll_state(ui.make_id("mixer-strips"));
    const float dy = scrolled ? scrolled->offset.y : 0.0f;
    const Rect mr{{area.max.x - MASTER_COLUMN + 3, area.min.y + 3 + tabs - dy}, {area.max.x - 3, area.min.y + 3 + tabs + sh - dy}};
    // The child is cut to the visible area, so a master moved up by the scrolling does not paint
    // over what lies above the view. Its strip keeps its full height inside.
    ui.child({{mr.min.x, area.min.y + 3}, {mr.max.x, area.max.y - 3}}, "mixer-master",
             [&](gui::Ui& c) { strip(f, c, all.back(), {mr.min, {mr.min.x + STRIP_FRAME, mr.max.y}}); });
    if (f.graphite) {
        ui.painter().rect_filled({{area.min.x, area.min.y - 1}, {area.max.x, area.min.y + 3}}, {}, {14, 15, 17, 255});
        ui.painter().line({area.min.x, area.min.y + 3.5f}, {area.max.x, area.min.y + 3.5f}, {1.0f, {62, 63, 65, 255}});
    } else {
        ui.painter().line({area.min.x, area.min.y + 0.5f}, {area.max.x, area.min.y + 0.5f}, {1.0f, theme::shade(t, 54)});
    }
    // the scripted views of the add-effect menu, open on the second strip,
    // and of the first bus's name tag menu
    if (ui.ctx().pass() == 3 && n >= 2) {
        static const std::string view = std::getenv("TDL_VIEW") ? std::getenv("TDL_VIEW") : "";
        if (view == "mixer-fx") {
            // The menu is placed from the same geometry the strip was drawn with: strip rectangle,
            // then sections, then 2 points under the "+ FX" button. The instrument flag has to be
            // right here, since it shifts everything below that row.
            const Sections sec = sections(strip_rect(area, a.project, 1, f.graphite), f.l, shows_instrument(a.project, all[1].node));
            open_menu(ui.ctx()) = {OpenMenu::AddFx, all[1].node, 0, {sec.add_fx.min.x, sec.add_fx.max.y + 2}, true};
        }
        const auto bus = std::find_if(all.begin(), all.end(), [](const Strip& s) { return std::holds_alternative<model::NodeBus>(s.node); });
        if (view == "mixer-tag" && bus != all.end()) {
            const Sections sec = sections(strip_rect(area, a.project, std::size_t(bus - all.begin()), f.graphite), f.l, false);
            open_menu(ui.ctx()) = {OpenMenu::NameTag, bus->node, 0, {sec.tag.center().x, sec.tag.max.y}, true};
        }
    }
    // TDL_FXMENU: the add-effect menu of the selected track's channel (else the
    // master's) open near the window's bottom right, searching for the value
    // when it has one; TDL_FXCAT: showing that category
    if (ui.ctx().pass() == 3) {
        if (const char* search = std::getenv("TDL_FXMENU")) {
            const gui::Vec2 screen = ui.ctx().input().screen;
            const char* cat = std::getenv("TDL_FXCAT");
            // The selected track may have been deleted, so it is looked up before it is used, and
            // the master stands in for it.
            const model::Node node = a.selected_track && a.project.track(*a.selected_track) ? model::Node{model::NodeTrack{*a.selected_track}}
                                                                                             : model::Node{model::NodeMaster{}};
            open_menu(ui.ctx()) = {OpenMenu::AddFx, node, 0, {screen.x - 470, screen.y - 380}, true};
            if (*search) ui.ctx().data<std::string>(fx_search_key()) = search;
            if (cat) ui.ctx().data<std::string>(fx_category_key()) = cat;
        }
    }
    // the scripted view of the strip window: the lead's strip onto the bass
    if (ui.ctx().pass() == 3) {
        // Worked out once and kept, through a static set by a function called on the spot, with a
        // missing variable giving false.
        static const bool scripted = [] {
            const char* v = std::getenv("TDL_VIEW");
            return v && std::string_view(v) == "mixer-load";
        }();
        const auto named = [&](std::string_view name) {
            return std::find_if(all.begin(), all.end(), [&](const Strip& s) { return s.name == name; });
        };
        // Both names have to be in the row, since the results of the search are used without a
        // further test below.
        if (scripted && named("Lead") != all.end() && named("Bass") != all.end())
            if (const model::Channel* lead = a.project.channel(named("Lead")->node))
                ask_strip(ui.ctx(), named("Bass")->node, "Lead", strips::strip_of(*lead));
    }
    // a drag of an insert released nowhere is dropped
    if (!ui.ctx().input().down[0] && ui.ctx().payload<InsertDrag>()) ui.ctx().set_payload(std::any{});
    // Drawn after the strips so that it lies over them, and after the scripted views above, so
    // that a menu they open shows in this same pass.
    draw_menu_of(f, ui);
    // meters keep moving without input while a level shows on one of them
    // (one below -60 dB draws nothing) or a compressor holds its gain down;
    // at rest they ask for no frame
    const std::size_t metered = std::min<std::size_t>(a.node_peaks.size(), engine::METER_NODES);
    // Playback alone keeps the view moving. When stopped, the loop ends at the first channel that
    // still shows something, and 0.001 is the -60 dB at the bottom of the scale.
    bool moving = a.shared->playing.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < metered && !moving; ++i)
        moving = a.node_peaks[i].first > 0.001f || a.node_peaks[i].second > 0.001f ||
                 a.shared->gain_reduction[i].load(std::memory_order_relaxed) < -0.2f;
    // Asks for the next frame in a thirtieth of a second instead of at once, which holds the
    // meters to about 30 frames a second when nothing else causes a repaint.
    if (moving) ui.ctx().request_repaint_after(1.0 / 30.0);
}

}  // namespace mixer
