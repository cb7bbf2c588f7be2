/*
 * Draws the sampler editors' views and turns gestures on them into parameter edits, all in
 * immediate mode: a call paints and reads the pointer in the same frame. What outlasts a call
 * lives in the context's memory, namely the grabbed marker with its press position and the list of
 * drop zones stamped with the frame's time. In the sample display, a press records a position, the
 * start of a drag picks the marker from it, further movement writes the parameter, and the release
 * reports the edit as finished. The small text functions feed the captions and labels.
 */
#include "ui/instruments/sample_views.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ui/browser_view.hpp"
#include "ui/kit/device.hpp"
#include "ui/kit/finish.hpp"

namespace instrument_ui {

namespace {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;
using studio::HAlign;
using studio::VAlign;


// The format must take exactly one double. Output past 47 characters is cut by snprintf rather
// than overrunning the buffer, and the text is copied into the returned string before the buffer
// goes away.
std::string fmt_text(const char* f, double v) {
    char b[48];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

constexpr const char* PITCH[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Clamping the fraction keeps a marker outside 0..1 on the edge of the rectangle instead of beyond
// it.
float x_of(const Rect& r, float p) { return r.min.x + std::clamp(p, 0.0f, 1.0f) * r.width(); }

}  // namespace

studio::Canvas panel_canvas(gui::Ui& ui) { return {ui.painter(), ui.ctx(), device::plain_theme()}; }
Rgba screen_colour() { return skin::current().screen; }
// The translucent shadow is painted first and reaches 2 points past the well on each side, so only
// its rim shows once the well covers the middle.
void popup_ground(gui::Ui& ui, const gui::Rect& r) {
    ui.painter().rect_filled({r.min - gui::Vec2{2, 2}, r.max + gui::Vec2{2, 2}}, gui::Corners::same(5), {0, 0, 0, 140});
    skin::well(panel_canvas(ui), r, 4);
}

std::string secs(float v) {
    if (v < 1) return fmt_text("%.0f ms", double(v * 1000.0f));
    return fmt_text("%.2f s", double(v));
}
std::string hz(float v) {
    if (v >= 1000) return fmt_text("%.1fk", double(v / 1000.0f));
    return fmt_text("%.0f Hz", double(v));
}
// C++ gives a negative remainder for a negative note; adding 12 and taking the remainder again
// keeps the table index within 0..11. For 61 the index is 1 and the octave 61 / 12 - 2 = 3, giving
// "C#3".
std::string note_name(int note) { return std::string(PITCH[((note % 12) + 12) % 12]) + std::to_string(note / 12 - 2); }
std::string semis_fine(float v) { return fmt_text("%+.2f st", double(v)); }
std::string db(float v) { return fmt_text("%+.1f dB", double(v)); }
std::string pct(float v) { return fmt_text("%.0f%%", double(v * 100.0f)); }

double grid_step(double length) {
    // The steps must stay in ascending order, since the first that fits is returned and is
    // therefore the finest. For 3 s, 0.1 would give 30 ticks and is passed over, while 0.25 gives
    // exactly 12 and is taken.
    for (const double s : {0.01, 0.05, 0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 30.0})
        if (length / s <= 12) return s;
    return 60;
}

int grab_marker(const sampler::SamplerParams& p, const Rect& r, Vec2 pointer) {
    // With the loop off the upper half also grabs start or end, so the hidden loop markers can't
    // be caught. On a rectangle from x 0 to 100 with start 0.2 and end 0.8, a pointer at 60 is 20
    // from the end and 40 from the start, so the result is 1; the same distances in the loop pair
    // give 3.
    const bool loop = p.loop_on && pointer.y < r.center().y;
    const float a = x_of(r, loop ? p.loop_start : p.start), b = x_of(r, loop ? p.loop_end : p.end);
    // The strict comparison gives the first marker of the pair on a tie, also when both lie on the
    // same point.
    const bool second = std::abs(pointer.x - b) < std::abs(pointer.x - a);
    return (loop ? 2 : 0) + (second ? 1 : 0);
}

void sample_editor(gui::Ui& ui, const Rect& rect, const gui::Response& response, sampler::SamplerParams& p,
                   const model::Audio* sample, float rate, std::uint64_t track, bool& changed, bool& finished) {
    // The waveform, shades, grid and markers are clipped to the display, so a label near the right
    // edge is cut there instead of running over the neighbouring controls.
    const gui::Painter painter = ui.painter().with_clip(rect);
    const studio::Canvas cv{painter, ui.ctx(), device::plain_theme()};
    const Rgba accent = skin::current().accent;
    // Without a sample only the hint is drawn. The return comes before the gesture code, so
    // neither the parameters nor `changed` and `finished` are touched.
    if (!sample) {
        studio::text(cv, {rect.center().x, rect.center().y - 8}, {HAlign::Center, VAlign::Center}, "Drop a sample here",
                     "proportional", 13, skin::alpha(screen_colour(), 220));
        studio::text(cv, {rect.center().x, rect.center().y + 10}, {HAlign::Center, VAlign::Center},
                     "from the browser, or click the display above", "proportional", 10.5f, skin::alpha(screen_colour(), 130));
        return;
    }
    device::overview(painter, {{rect.min.x, rect.min.y + 14}, {rect.max.x, rect.max.y - 14}}, *sample, skin::alpha(screen_colour(), 200));
    const float xs = x_of(rect, p.start), xe = x_of(rect, p.end);
    // The parts before the start and after the end are darkened over the waveform, which therefore
    // has to be drawn first.
    painter.rect_filled({rect.min, {xs, rect.max.y}}, gui::Corners{}, Rgba{0, 0, 0, 150});
    painter.rect_filled({{xe, rect.min.y}, rect.max}, gui::Corners{}, Rgba{0, 0, 0, 150});
    const float xl = x_of(rect, p.loop_start), xr = x_of(rect, p.loop_end);
    if (p.loop_on) {
        painter.rect_filled({{xl, rect.min.y}, {xr, rect.max.y}}, gui::Corners{}, skin::alpha(accent, 10));
        painter.rect_filled({{xl, rect.min.y}, {xr, rect.min.y + 3}}, gui::Corners{}, accent);
    }
    // the time grid
    const double length = double(sample->frames()) / double(std::max(rate, 1.0f));
    if (length > 0) {
        const double step = grid_step(length);
        const Rgba tick = skin::alpha(screen_colour(), 110);
        // Each tick is computed as i times the step rather than by repeated adding, so rounding
        // doesn't build up along the grid. Counting from 1 and stopping short of the length leaves
        // both ends of the display without a tick.
        for (int i = 1; double(i) * step < length; ++i) {
            const double t = double(i) * step;
            const float x = rect.min.x + float(t / length) * rect.width();
            painter.line({x, rect.max.y - 4}, {x, rect.max.y}, {1.0f, tick});
            const std::string label = step < 1 ? fmt_text("%.2f", t) : fmt_text("%.0fs", t);
            studio::text(cv, {x + 2, rect.max.y - 14}, {HAlign::Left, VAlign::Bottom}, label, "monospace", 8, tick);
        }
    }
    auto marker = [&](float x, const char* letter, Rgba colour, bool top) {
        painter.line({x, rect.min.y}, {x, rect.max.y}, {1.5f, colour});
        // The letter's tag is 14 wide and is pushed inside the display near its ends, while the
        // line stays at the exact position. A marker at the left edge thus has its tag to the
        // right of the line instead of centred on it.
        const float left = std::clamp(x - 7, rect.min.x, rect.max.x - 14);
        const float y = top ? rect.min.y : rect.max.y - 12;
        const Rect tag{{left, y}, {left + 14, y + 12}};
        painter.rect_filled(tag, gui::Corners::same(2), colour);
        studio::text(cv, tag.center(), {HAlign::Center, VAlign::Center}, letter, "proportional", 8.5f, Rgba{20, 20, 20, 255});
    };
    const Rgba plain = skin::lerp(screen_colour(), device::WHITE, 0.6f);
    marker(xs, "S", plain, false);
    marker(xe, "E", plain, false);
    if (p.loop_on) {
        marker(xl, "L", accent, true);
        marker(xr, "R", accent, true);
    }
    // dragging
    gui::Context& ctx = ui.ctx();
    // The track is part of the key, so displays of different tracks keep separate grabs.
    const gui::Id mid = gui::Id::root().with("plyra-marker").with(track);
    const auto pointer = ctx.input().pointer;
    // the marker nearest where the button went down, not where the drag was recognised
    if (response.pressed && pointer) ctx.data<Vec2>(mid.with("press")) = *pointer;
    if (response.drag_started && pointer) {
        const Vec2* at = ctx.find<Vec2>(mid.with("press"));
        // The marker is stored plus one, so that 0 can mean that nothing is grabbed. The choice is
        // made once per drag; markers that cross the pointer later don't take it over.
        ctx.data<int>(mid) = grab_marker(p, rect, at ? *at : *pointer) + 1;
    }
    if (response.dragged && pointer) {
        if (const int* m = ctx.find<int>(mid); m && *m > 0) {
            const float v = std::clamp((pointer->x - rect.min.x) / rect.width(), 0.0f, 1.0f);
            switch (*m - 1) {
                // Each marker stops 0.002 short of its partner, so the pair can neither swap nor
                // meet: with the end at 0.5, the start goes no higher than 0.498. Loop points are
                // held only against each other, not against start and end.
                case 0: p.start = std::min(v, p.end - 0.002f); break;
                case 1: p.end = std::max(v, p.start + 0.002f); break;
                case 2: p.loop_start = std::min(v, p.loop_end - 0.002f); break;
                default: p.loop_end = std::max(v, p.loop_start + 0.002f); break;
            }
            changed = true;
        }
    }
    // Releasing clears the grab and sets `finished` once, whereas `changed` is set on each frame
    // of the drag that moves a marker.
    if (response.drag_stopped) {
        ctx.data<int>(mid) = 0;
        finished = true;
    }
    if (response.hovered) ctx.set_cursor(gui::Cursor::ResizeH);
}

namespace {
struct Zones {
    double time = -1;  // the frame that drew them
    std::vector<SampleZone> list;
};
Zones& zones(gui::Context& ctx) { return ctx.data<Zones>(gui::Id::root().with("sample-zones")); }
}  // namespace

// The result refers either to the list in the context's memory or to a static empty one, so it is
// valid after the call. The former changes with the next `sample_drop` or `clear_sample_zones`, so
// copy what must be kept.
const std::vector<SampleZone>& sample_zones(gui::Context& ctx) {
    static const std::vector<SampleZone> none;
    const Zones& z = zones(ctx);
    return z.time == ctx.time() ? z.list : none;  // an older frame's zones may no longer be drawn
}
void clear_sample_zones(gui::Context& ctx) { zones(ctx) = {}; }

std::optional<std::string> sample_drop(gui::Ui& ui, const gui::Response& over, std::uint64_t track, std::optional<std::uint8_t> pad) {
    gui::Context& ctx = ui.ctx();
    {
        // a new frame starts a new list, so that a context nobody clears keeps one frame's
        Zones& z = zones(ctx);
        if (z.time != ctx.time()) z = {ctx.time(), {}};
        // The zone is brought into the context's coordinates and cut to the visible part. One
        // scrolled fully out of view has no area left and isn't listed, so a file can't land on
        // it.
        const gui::Rect shown = ui.painter().clip().intersect(ui.painter().transform().apply(over.rect));
        if (shown.width() > 0 && shown.height() > 0) z.list.push_back({shown, track, pad});
    }
    if (ctx.payload<ui::SamplePath>() && over.hovered)
        ui.painter().rect_stroke(over.rect, gui::Corners::same(4), {2.0f, theme::rgb(device::plain_theme(), device::plain_theme().accent)});
    return ui::dropped_sample(ui, over);
}

NameStep name_display(gui::Ui& ui, std::string_view id, std::string_view label, std::string_view name, std::string_view info,
                      bool arrows, float width) {
    NameStep out;
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 4;
        auto arrow = [&](bool right) {
            // Disabled arrows still take their 26 by 40 points, so the plate keeps its place; they
            // only sense hovering, and the lambda returns false for them.
            const gui::Response r = row.allocate(row.unique_id().with(id).with(right ? "next" : "prev"), {26, 40},
                                                 arrows ? gui::Sense::Click : gui::Sense::Hover);
            skin::key(panel_canvas(row), r.rect, false, arrows && r.hovered);
            const Vec2 c = r.rect.center();
            const float d = right ? 1.0f : -1.0f;
            row.painter().convex({{c.x + 4.5f * d, c.y}, {c.x - 4.5f * d, c.y - 6}, {c.x - 4.5f * d, c.y + 6}},
                                 arrows ? device::KEY_PRINT : skin::alpha(device::KEY_PRINT, 70));
            return arrows && r.clicked;
        };
        // The calls run in layout order: left arrow, plate, right arrow. Moving one of them moves
        // the widget in the row.
        if (arrow(false)) out.step = -1;
        const gui::Response plate = row.allocate(row.unique_id().with(id).with("plate"), {width, 40}, gui::Sense::Click);
        const studio::Canvas cv = panel_canvas(row);
        const Rect& R = plate.rect;
        skin::well(cv, R, 3);
        studio::text(cv, {R.min.x + 9, R.min.y + 10}, {HAlign::Left, VAlign::Center}, label, "monospace", 8.5f, skin::alpha(screen_colour(), 170));
        float right = R.max.x - 8;
        if (!info.empty()) {
            const Vec2 sz = studio::text(cv, {R.max.x - 8, R.min.y + 10}, {HAlign::Right, VAlign::Center}, info, "monospace", 8,
                                         skin::alpha(screen_colour(), 150));
            // The name has to end 6 points before the info text, whose measured width is taken off
            // the right side. The clip below never gets a right edge left of its left one, even
            // when the info is wider than the plate.
            right = std::min(right, R.max.x - 8 - sz.x - 6);
        }
        const gui::Painter clip = row.painter().with_clip({{R.min.x + 8, R.min.y + 2}, {std::max(R.min.x + 8, right), R.max.y - 2}});
        const studio::Canvas cc{clip, row.ctx(), device::plain_theme()};
        // the name, and again half a point to the right faintly, for a bolder stroke
        const Rgba ink = skin::lerp(screen_colour(), device::WHITE, 0.2f);
        studio::text(cc, {R.min.x + 9, R.min.y + 26}, {HAlign::Left, VAlign::Center}, name, "proportional", 15, ink);
        studio::text(cc, {R.min.x + 9.5f, R.min.y + 26}, {HAlign::Left, VAlign::Center}, name, "proportional", 15, skin::alpha(ink, 50));
        if (plate.clicked) out.clicked = true;
        if (plate.hovered) row.ctx().set_cursor(gui::Cursor::Hand);
        if (arrow(true)) out.step = 1;
    });
    return out;
}

// The strip starts two octaves below the root's own C, held between 0 and 72. Root 60 gives 12 *
// (5 - 2) = 36, so keys 36 to 95 are shown; root 127 would give 96 and is held at 72, whose strip
// ends at 131 and still contains it.
int strip_first_note(int root) { return root < 24 ? 0 : 12 * std::min(root / 12 - 2, 6); }

void keyboard_strip(gui::Ui& ui, int root, Vec2 size, float tune) {
    const device::Screen s = device::screen(ui, size.x, size.y);
    const Rect& r = s.rect;
    const studio::Canvas cv = panel_canvas(ui);
    const gui::Painter& p = ui.painter();
    const Rgba col = screen_colour();
    const int first = strip_first_note(root);
    auto black = [](int n) {
        const int c = n % 12;
        return c == 1 || c == 3 || c == 6 || c == 8 || c == 10;
    };
    std::vector<int> whites;
    // The first note is a multiple of 12, so the 60 keys are five whole octaves with 35 white
    // keys, and the width divided among them is never split by zero.
    for (int n = first; n < first + 60; ++n)
        if (!black(n)) whites.push_back(n);
    const Rect keys{{r.min.x + 6, r.min.y + 14}, {r.max.x - 6, r.max.y - 14}};
    const float w = keys.width() / float(whites.size());
    for (std::size_t j = 0; j < whites.size(); ++j) {
        const Rect k{{keys.min.x + w * float(j), keys.min.y}, {keys.min.x + w * float(j) + w - 1, keys.max.y}};
        if (whites[j] == root) skin::vgrad(p, k, skin::lerp(col, device::WHITE, 0.3f), col);
        else skin::vgrad(p, k, Rgba{232, 232, 232, 255}, Rgba{196, 196, 196, 255});
        if (whites[j] % 12 == 0)
            studio::text(cv, {k.center().x, r.max.y - 12}, {HAlign::Center, VAlign::Top}, note_name(whites[j]), "monospace", 7.5f,
                         skin::alpha(col, 160));
    }
    // Black keys need a second pass, because they lie over the white ones and would otherwise be
    // painted over by the next white key.
    for (int n = first; n < first + 60; ++n) {
        if (!black(n)) continue;
        std::size_t j = 0;
        // The note below a black key is always white, so this finds its left neighbour. The key is
        // then centred on the line between the two whites: it starts 0.3 of a white key before the
        // line and is 0.6 wide.
        for (std::size_t i = 0; i < whites.size(); ++i)
            if (whites[i] == n - 1) j = i;
        const float x = keys.min.x + w * float(j + 1) - 0.3f * w;
        const Rect k{{x, keys.min.y}, {x + 0.6f * w, keys.min.y + 0.6f * keys.height()}};
        if (n == root) skin::vgrad(p, k, col, skin::alpha(col, 200));
        else skin::vgrad(p, k, Rgba{40, 40, 40, 255}, Rgba{12, 12, 12, 255});
    }
    std::string cap = "ROOT " + note_name(root);
    if (std::abs(tune) >= 0.01f) cap += "  ·  TUNED " + fmt_text("%+.2f", double(tune)) + " ST";
    studio::text(cv, {r.min.x + 6, r.min.y + 2}, {HAlign::Left, VAlign::Top}, cap, "monospace", 8, skin::alpha(col, 170));
}

void velocity_view(gui::Ui& ui, Vec2 size, float vel_amp, float vel_filter, float vel_start) {
    const device::Screen s = device::screen(ui, size.x, size.y);
    const Rect plot = s.rect.shrink(8);
    const studio::Canvas cv = panel_canvas(ui);
    struct Curve {
        const char* label;
        std::uint8_t alpha;
        float (*f)(float v, float a, float b, float c);
    };
    // The lambdas capture nothing, which lets them convert to plain function pointers; each uses
    // only its own amount. At amount 1 and velocity 0 the level is 0 and the filter 2^-3 = 0.125;
    // the start curve reaches 0.5 at full velocity.
    const Curve curves[] = {
        {"LEVEL", 255, [](float v, float a, float, float) { return 1 - a + a * v; }},
        {"FILTER", 150, [](float v, float, float b, float) { return std::exp2((v - 1) * 3 * b); }},
        {"START", 90, [](float v, float, float, float c) { return c * v * 0.5f; }},
    };
    int row = 0;
    for (const Curve& c : curves) {
        std::vector<Vec2> pts;
        pts.reserve(41);
        for (int j = 0; j <= 40; ++j) {
            const float v = float(j) / 40;
            // Values are held to 0..1 before scaling, so a curve can't leave the plot, and are
            // subtracted from the bottom because y grows downwards.
            pts.push_back({plot.min.x + v * plot.width(), plot.max.y - std::clamp(c.f(v, vel_amp, vel_filter, vel_start), 0.0f, 1.0f) * plot.height()});
        }
        skin::glow_line(cv, pts, skin::alpha(screen_colour(), c.alpha), 1.4f);
        studio::text(cv, {plot.min.x + 2, plot.min.y + 2 + 10 * float(row)}, {HAlign::Left, VAlign::Top}, c.label, "monospace", 8,
                     skin::alpha(screen_colour(), c.alpha));
        ++row;
    }
}

}  // namespace instrument_ui
