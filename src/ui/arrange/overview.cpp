// The overview strip: the whole song in miniature (bars, one row of clip
// bars per track with clips, the loop, the insert marker and the playhead)
// with a frame around the part the lanes show. Dragging the frame pans it
// (and, up and down, zooms around the grabbed time), dragging an edge moves
// that edge, a click outside centres it there, the wheel pans (Ctrl or a
// pinch: zooms) and a double-click or "Fit" shows the whole song.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "ui/arrange/toolbar.hpp"
#include "ui/arrange/view.hpp"
#include "ui/studio.hpp"

namespace ui::arrange {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

constexpr double ZMIN = 2, ZMAX = 4000;

// A drag on the strip; the span stays as it was at the press, so the scale
// does not change under the pointer.
struct OverDrag {
    enum Kind : std::uint8_t { None, Edge, Body };
    Kind kind = None;
    bool left = false;     // Edge: which one
    double anchor = 0;     // Edge: the window's other edge (seconds)
    double span = 0;
    Vec2 press;            // Body
    double t0 = 0, rel = 0, zoom = 0;
};

Rgba tinted(Rgba c, std::uint8_t a) { return {c.r, c.g, c.b, a}; }

}  // namespace

double map_span(const app::App& a, float width) {
    const model::Project& p = a.project;
    std::int64_t end = std::max({p.loop_end, std::int64_t(a.shared->position.load()), a.locator, std::int64_t(0)});
    for (const model::Track& t : p.tracks)
        for (const model::Clip& c : t.clips) end = std::max(end, c.start + c.len);
    const double rate = double(std::max<std::uint32_t>(p.sample_rate, 1));
    return std::max({double(end) / rate * 1.08 + 4, a.scroll + double(width) / a.zoom, 8.0});
}

namespace {

// The strip's scale: `span` seconds over the well, the lanes `W` wide.
struct MapScale {
    Rect well;
    float W = 1, ww = 1;
    double span = 1;
    float x_of(double s) const { return well.min.x + float(s / span) * ww; }
    double view_end(const app::App& a) const { return a.scroll + double(W) / a.zoom; }
    float win_left(const app::App& a) const { return std::max(x_of(a.scroll), well.min.x); }
    float win_right(const app::App& a) const { return std::max(std::min(x_of(view_end(a)), well.max.x), x_of(a.scroll) + 4); }
};

// The cell left of the strip: the title and "Fit"; the response is Fit's.
gui::Response title_cell(gui::Ui& ui, const theme::Theme& t, const gui::Id& id, const Rect& cell) {
    gui::Context& ctx = ui.ctx();
    const bool finish = t.tone.hardware_look, graphite = std::string_view(t.key) == "graphite";
    {
        const gui::Painter cp = ui.painter().with_clip(cell.intersect(ui.painter().clip()));
        const studio::Canvas cv{cp, ctx, t};
        if (finish) studio::strip(cv, cell, 34, 22);
        else cp.rect_filled(cell, {}, graphite ? theme::rgba(0x292A2C) : theme::shade(t, 32));
        cp.line({cell.min.x, cell.max.y - 0.5f}, {cell.max.x, cell.max.y - 0.5f}, {1, theme::shade(t, 54)});
        cp.line({cell.max.x - 0.5f, cell.min.y}, {cell.max.x - 0.5f, cell.max.y}, {1, theme::shade(t, 54)});
        if (finish) studio::print(cv, {studio::HAlign::Left, studio::VAlign::Center}, "OVERVIEW", cell.min.x + 8, cell.center().y, 8,
                                  theme::gc(t, 150, 150, 150));
        else studio::text(cv, {cell.min.x + 8, cell.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, "OVERVIEW",
                          "proportional", 10.5f, theme::shade(t, 100));
    }
    const Rect fit_r{{cell.max.x - 44, cell.center().y - 9}, {cell.max.x - 8, cell.center().y + 9}};
    const gui::Response fr = ui.interact(id.with("fit"), fit_r, gui::Sense::Click);
    ui.painter().rect_filled(fit_r, gui::Corners::same(4), theme::shade(t, fr.hovered ? 60 : 44));
    studio::text({ui.painter(), ctx, t}, fit_r.center(), {studio::HAlign::Center, studio::VAlign::Center}, "Fit", "proportional", 11,
                 theme::shade(t, 222));
    ctx.hover_text(fr, "Show the whole song");
    return fr;
}

// The wheel over the strip: pans, with Ctrl zooms around the view's middle.
void wheel_turn(app::App& a, gui::Context& ctx, const MapScale& sc) {
    const gui::Input& in = ctx.input();
    const Vec2 wheel = in.wheel * gui::Context::WHEEL_STEP;
    // the zoom of this frame: a pinch's, or Ctrl with the wheel (which then does not pan)
    double z = in.zoom.x != 1 ? double(in.zoom.x) : double(in.zoom.y);
    if (in.mods & gui::Ctrl) {
        if (wheel.y != 0) z *= zoom::wheel_factor(double(wheel.y));
    } else {
        const float dd = wheel.x != 0 ? wheel.x : wheel.y;
        if (dd != 0) a.scroll = std::max(a.scroll - sc.span * double(dd) / double(sc.ww), 0.0);
    }
    if (z != 1 && z > 0) {
        const double c = (a.scroll + sc.view_end(a)) / 2, half = (sc.view_end(a) - a.scroll) / 2 / z;
        a.zoom = std::clamp(double(sc.W) / std::max(2 * half, 0.001), ZMIN, ZMAX);
        a.scroll = std::max(c - half, 0.0);
    }
    if (wheel.x != 0 || wheel.y != 0) ctx.input_to_take().wheel = {};
}

// A press, click or drag on the strip, away from a fit.
void press_and_drag(app::App& a, gui::Context& ctx, const gui::Id& id, const gui::Response& r, const Rect& strip, const MapScale& sc,
                    OverDrag& d) {
    const gui::Input& in = ctx.input();
    const float W = sc.W, ww = sc.ww;
    const double span = sc.span;
    const Rect& well = sc.well;
    const float hx = in.pointer ? in.pointer->x : strip.center().x;
    const double tp = std::clamp(span * double(hx - well.min.x) / double(ww), 0.0, span);
    if (r.drag_started) {
        const Vec2 press = ctx.data<Vec2>(id.with("press"));
        if (std::abs(press.x - sc.win_left(a)) <= 5) {
            d = {OverDrag::Edge, true, sc.view_end(a), span, {}, 0, 0, 0};
        } else if (std::abs(press.x - sc.win_right(a)) <= 5) {
            d = {OverDrag::Edge, false, a.scroll, span, {}, 0, 0, 0};
        } else {
            const double t0 = std::clamp(span * double(press.x - well.min.x) / double(ww), 0.0, span);
            if (press.x < sc.win_left(a) || press.x > sc.win_right(a)) a.scroll = std::max(t0 - (sc.view_end(a) - a.scroll) / 2, 0.0);
            d = {OverDrag::Body, false, 0, span, press, t0, std::clamp((t0 - a.scroll) / (double(W) / a.zoom), 0.0, 1.0), a.zoom};
        }
    } else if (r.clicked && in.pointer && (hx < sc.win_left(a) || hx > sc.win_right(a))) {
        a.scroll = std::max(tp - (sc.view_end(a) - a.scroll) / 2, 0.0);
    }
    if (r.dragged && d.kind != OverDrag::None && in.pointer) {
        const double m = double(W) / ZMAX;
        if (d.kind == OverDrag::Edge && d.left) {
            const double s = std::min(tp, d.anchor - m);
            a.zoom = std::clamp(double(W) / std::max(d.anchor - s, 0.001), ZMIN, ZMAX);
            a.scroll = std::max(s, 0.0);
        } else if (d.kind == OverDrag::Edge) {
            a.zoom = std::clamp(double(W) / std::max(std::max(tp, d.anchor + m) - d.anchor, 0.001), ZMIN, ZMAX);
            a.scroll = std::max(d.anchor, 0.0);
        } else {
            a.zoom = std::clamp(d.zoom * std::exp2(double(in.pointer->y - d.press.y) / 60.0), ZMIN, ZMAX);
            a.scroll = std::max(d.t0 + span * double(in.pointer->x - d.press.x) / double(ww) - d.rel * double(W) / a.zoom, 0.0);
        }
    }
    if (r.drag_stopped) d = {};
}

// Bar lines with their numbers across the well.
void bar_lines(const model::Project& pr, const studio::Canvas& cv, const theme::Theme& t, const MapScale& sc, double rate) {
    const double span = sc.span;
    const float ww = sc.ww;
    const Rect& well = sc.well;
    const double bar_s = std::round(rate * 60.0 / std::max(pr.bpm, 1e-6) * double(pr.beats_per_bar)) / rate;
    if (bar_s <= 0 || pr.beats_per_bar <= 0) return;
    // Bar lines at least 40 points apart at the song's tempo, however long
    // the strip's span; a tempo map that runs faster than that tempo still
    // draws no more lines than the well has room for.
    std::int64_t k = 1;
    while (k < (std::int64_t(1) << 52) && bar_s * double(k) / span * double(ww) < 40) k *= 2;
    const auto map = pr.tempo_view();
    const auto most = std::int64_t(ww / 4) + 2;
    for (std::int64_t n = 0, drawn = 0; drawn < most; n += k, ++drawn) {
        const double s = double(tempo::round_frame(map.time_at(double(n) * double(pr.beats_per_bar)))) / rate;
        if (s >= span) break;
        const float x = sc.x_of(s);
        studio::pm_line(cv.painter, {x, well.min.y}, {x, well.max.y}, 1, studio::pm(56, 56, 56, 10));
        if (n > 0)
            studio::pm_text(cv, {x + 2, well.min.y}, {studio::HAlign::Left, studio::VAlign::Top}, std::to_string(n + 1), "monospace", 8,
                            studio::pm(117, 117, 117, 45));
    }
}

// One row of clip bars per track with clips, as many as fit the strip.
void clip_rows(const model::Project& pr, const gui::Painter& p, const theme::Theme& t, const Rect& strip, const MapScale& sc, double rate) {
    const Rect& well = sc.well;
    std::size_t listed = 0;
    for (const model::Track& tr : pr.tracks) listed += tr.clips.empty() ? 0 : 1;
    if (listed == 0) return;
    const float row = std::clamp((well.max.y - (well.min.y + 10) - 1) / float(listed), 1.5f, 6.0f);
    const float bh = std::max(row - 0.5f, 1.0f);
    std::size_t i = 0;
    for (const model::Track& tr : pr.tracks) {
        if (tr.clips.empty()) continue;
        const float y = well.min.y + 10 + row * float(i++);
        if (y >= strip.max.y) break;  // the rows below fall outside the strip
        const Rgba c = theme::rgb(t, theme::Rgb(tr.color[0]) << 16 | theme::Rgb(tr.color[1]) << 8 | tr.color[2]);
        // touching bars of the same look are drawn as one
        std::optional<std::pair<Rect, bool>> run;
        auto flush = [&] {
            if (run) p.rect_filled(run->first, {}, tinted(c, run->second ? 90 : 235));
            run.reset();
        };
        for (const model::Clip& cl : tr.clips) {
            const float x0 = sc.x_of(double(cl.start) / rate);
            const float x1 = std::max(sc.x_of(double(cl.start + cl.len) / rate), x0 + 1);
            if (x1 < well.min.x || x0 > well.max.x) continue;
            if (run && run->second == cl.muted && x0 <= run->first.max.x + 0.25f) {
                run->first.max.x = std::max(run->first.max.x, x1);
                continue;
            }
            flush();
            run = std::pair{Rect{{x0, y}, {x1, y + bh}}, cl.muted};
        }
        flush();
    }
}

}  // namespace

bool overview(app::App& a, gui::Ui& ui, const theme::Theme& t, const Rect& band, float lanes_left) {
    gui::Context& ctx = ui.ctx();
    const Rect strip{{lanes_left, band.min.y}, band.max};
    const Rect cell{band.min, {lanes_left, band.max.y}};
    const Rect well{{strip.min.x + 6, strip.min.y + 4}, {strip.max.x - 6, strip.max.y - 4}};
    const float W = std::max(strip.width(), 1.0f), ww = std::max(well.width(), 1.0f);
    const gui::Id id = ui.make_id("arrange-overview");
    OverDrag& d = ctx.data<OverDrag>(id.with("drag"));
    const model::Project& pr = a.project;
    const double rate = double(std::max<std::uint32_t>(pr.sample_rate, 1));
    const bool finish = t.tone.hardware_look;

    const gui::Response fr = title_cell(ui, t, id, cell);

    // the strip's gestures
    const gui::Response r = ui.interact(id, strip, gui::Sense::ClickAndDrag);
    const gui::Input& in = ctx.input();
    if (d.kind != OverDrag::None && !in.down[0]) d = {};
    // the press point, for the drag that starts in a later frame
    if (r.pressed && in.pointer) ctx.data<Vec2>(id.with("press")) = *in.pointer;
    MapScale sc{well, W, ww, d.kind != OverDrag::None ? d.span : map_span(a, W)};
    if (r.hovered && in.pointer) {
        const float px = in.pointer->x;
        if (d.kind == OverDrag::Edge) ctx.set_cursor(gui::Cursor::ResizeH);
        else if (d.kind == OverDrag::Body) ctx.set_cursor(gui::Cursor::Grabbing);
        else
            ctx.set_cursor(std::abs(px - sc.win_left(a)) <= 5 || std::abs(px - sc.win_right(a)) <= 5 ? gui::Cursor::ResizeH
                                                                                                      : gui::Cursor::Grab);
        wheel_turn(a, ctx, sc);
    }
    if (r.double_clicked || fr.clicked) {
        a.zoom = std::clamp(double(W) / std::max(map_span(a, W) / 1.04, 0.001), ZMIN, ZMAX);
        a.scroll = 0;
        d = {};
        sc.span = map_span(a, W);
    } else {
        press_and_drag(a, ctx, id, r, strip, sc, d);
    }

    // drawing
    const gui::Painter p = ui.painter().with_clip(strip.intersect(ui.painter().clip()));
    const studio::Canvas cv{p, ctx, t};
    if (finish) studio::strip(cv, strip, 34, 22);
    else p.rect_filled(strip, {}, theme::shade(t, 32));
    p.rect_filled(well, gui::Corners::same(2), finish ? theme::rgba(0x0C0C0C) : theme::shade(t, 24));
    if (pr.loop_start < pr.loop_end)
        p.rect_filled({{sc.x_of(double(pr.loop_start) / rate), well.min.y}, {sc.x_of(double(pr.loop_end) / rate), well.max.y}}, {},
                      tinted(pr.loop_on ? theme::accent(t) : theme::rgba(0x5A5A5A), 28));
    bar_lines(pr, cv, t, sc, rate);
    clip_rows(pr, p, t, strip, sc, rate);
    const float wl = sc.win_left(a), wr = sc.win_right(a);
    p.rect_filled({well.min, {wl, well.max.y}}, {}, {0, 0, 0, 120});
    p.rect_filled({{wr, well.min.y}, well.max}, {}, {0, 0, 0, 120});
    const float mx = sc.x_of(double(a.locator) / rate);
    p.line({mx, well.min.y}, {mx, well.max.y}, {1, tinted(theme::shade(t, 222), 140)});
    const float px = sc.x_of(double(a.shared->position.load()) / rate);
    p.line({px, well.min.y}, {px, well.max.y}, {1.5f, theme::accent(t)});
    const bool dragging = d.kind != OverDrag::None;
    const Rect frame{{wl, strip.min.y + 1}, {wr, strip.max.y - 1}};
    // a veil of white light over the shown part, a little brighter while it is held
    p.rect_filled_premultiplied(frame, gui::Corners::same(3), studio::white_linear((dragging ? 14.0f : 6.0f) / 255.0f));
    p.rect_stroke(frame, gui::Corners::same(3), {dragging ? 1.6f : 1.2f, tinted(theme::accent(t), dragging ? 255 : 200)});
    p.line({strip.min.x, strip.max.y - 0.5f}, {strip.max.x, strip.max.y - 0.5f}, {1, theme::shade(t, 54)});
    return dragging;
}

}  // namespace ui::arrange
