// The tempo lane below the click strip: a header with the tempo at the
// playhead and "Clear", and the lane with a value grid, the tempo curve
// (ramps drawn as they play) and a circle per tempo change plus one for the
// first tempo. Dragging a circle changes its tempo (and a change's beat),
// a double-click adds a change, Alt-click removes one; each gesture is one
// undo step through the live tempo commands.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/arrange/view.hpp"
#include "ui/studio.hpp"

namespace ui::arrange {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

struct Axis {
    double lo = 60, hi = 180;
    float top = 0, bottom = 0;
    float y(double v) const { return bottom - float((bottom - top) * (v - lo) / std::max(hi - lo, 1e-6)); }
    double v(float yy) const { return lo + (hi - lo) * double(bottom - yy) / std::max(double(bottom - top), 1e-6); }
};

// The tempo point under the pointer: none, the first tempo (-1) or a change's index.
std::optional<long> point_at(const model::Project& p, const tempo::Map& map, const Lanes& g, const Axis& ax, Vec2 at) {
    if (std::abs(g.x_of(0) - at.x) < 7 && std::abs(ax.y(p.bpm) - at.y) < 7) return -1;
    for (std::size_t i = 0; i < p.tempo_map.size(); ++i) {
        const auto& q = p.tempo_map[i];
        if (std::abs(g.x_of(tempo::round_frame(map.time_at(q.beat))) - at.x) < 7 && std::abs(ax.y(q.bpm) - at.y) < 7) return long(i);
    }
    return std::nullopt;
}

}  // namespace

void tempo_lane(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& g, const Rect& band) {
    gui::Context& ctx = ui.ctx();
    State& st = state(ctx);
    const model::Project& p = a.project;
    const Rect lane{{g.rect.min.x, band.min.y}, {band.max.x, band.max.y}};
    const Rect cell{band.min, {g.rect.min.x, band.max.y}};
    // the axis: the range of the tempos, at least 40 BPM wide; kept while a point is dragged
    Axis ax{st.tempo_drag.lo, st.tempo_drag.hi, lane.min.y + 7, lane.max.y - 7};
    if (!st.tempo_drag.on) {
        double mn = p.bpm, mx = p.bpm;
        for (const auto& q : p.tempo_map) mn = std::min(mn, q.bpm), mx = std::max(mx, q.bpm);
        const double c = (mn + mx) / 2, h = std::max((mx - mn) / 2 + 10, 20.0);
        ax.lo = std::max(c - h, 20.0);
        ax.hi = std::min(c + h, 300.0);
    }
    // a view of the song's tempo points: taken again after an edit, which may move them
    tempo::Map map = p.tempo_view();
    // input
    const gui::Response r = ui.interact(ui.make_id("tempo-lane"), lane, gui::Sense::ClickAndDrag);
    const std::optional<Vec2> at = ctx.input().pointer;
    if (r.pressed && at) {
        const auto hit = point_at(p, map, g, ax, *at);
        if (hit && *hit >= 0 && (ctx.input().mods & gui::Alt)) {
            app::TempoChange c;
            c.kind = app::TempoChange::Kind::RemovePoint;
            c.index = std::size_t(*hit);
            a.session.change_tempo_live(c);
            a.session.end_tempo_change();
        } else if (hit) {
            st.tempo_drag = {true, *hit, ax.lo, ax.hi};
        }
    }
    map = p.tempo_view();
    if (r.dragged && at && st.tempo_drag.on) {
        app::TempoChange c;
        c.bpm = std::clamp(std::round(ax.v(at->y) * 10) / 10, 20.0, 300.0);
        if (st.tempo_drag.point >= 0) {
            c.index = std::size_t(st.tempo_drag.point);
            // a change keeps its order: its beat stays between its neighbours
            const auto& pts = p.tempo_map;
            const std::size_t i = std::size_t(st.tempo_drag.point);
            if (i < pts.size()) {
                const double lo = i > 0 ? pts[i - 1].beat + 0.25 : 0.25;
                const double hi = i + 1 < pts.size() ? pts[i + 1].beat - 0.25 : 1e9;
                double beat = map.beat_at(double(std::max<std::int64_t>(g.at(at->x), 0)));
                beat = std::round(beat * 4) / 4;
                c.beat = std::clamp(beat, lo, std::max(lo, hi));
            }
        }
        a.session.change_tempo_live(c);
    }
    if ((r.drag_stopped || r.clicked) && st.tempo_drag.on) {
        st.tempo_drag = {};
        a.session.end_tempo_change();
    }
    map = p.tempo_view();
    if (r.double_clicked && at && !point_at(p, map, g, ax, *at)) {
        app::TempoChange c;
        c.kind = app::TempoChange::Kind::AddPoint;
        c.beat = std::max(0.25, std::round(map.beat_at(double(std::max<std::int64_t>(g.at(at->x), 0))) * 4) / 4);
        c.bpm = std::clamp(std::round(ax.v(at->y)), 20.0, 300.0);
        a.session.change_tempo_live(c);
        a.session.end_tempo_change();
    }
    // drawing
    map = p.tempo_view();
    const gui::Painter lp = ui.painter().with_clip(lane.intersect(ui.painter().clip()));
    const studio::Canvas lcv{lp, ctx, t};
    lp.rect_filled(lane, {}, theme::mix(theme::grey(t, 1), theme::grey(t, 3), 0.5f));
    for (double v = std::ceil(ax.lo / 10) * 10; v <= ax.hi; v += 10) {
        const bool major = std::fmod(v, 20.0) == 0;
        Rgba c = theme::shade(t, major ? 54 : 40);
        lp.line({lane.min.x, ax.y(v)}, {lane.max.x, ax.y(v)}, {1, c});
        if (major && lane.height() > 50) {
            char b[16];
            std::snprintf(b, sizeof b, "%.0f", v);
            studio::text(lcv, {lane.min.x + 4, ax.y(v)}, {studio::HAlign::Left, studio::VAlign::Bottom}, b, "proportional", 9, theme::shade(t, 100));
        }
    }
    // the curve, a point every two columns
    std::vector<Vec2> curve;
    for (float x = lane.min.x; x <= lane.max.x + 2; x += 2) curve.push_back({x, ax.y(map.bpm_at(double(std::max<std::int64_t>(g.at(x), 0))))});
    const Rgba accent = theme::accent(t);
    lp.polyline(curve, {1.5f, accent});
    auto circle = [&](float x, double bpm, bool lit) {
        lp.circle_filled({x, ax.y(bpm)}, 4, lit ? Rgba{255, 255, 255, 255} : theme::mix(accent, {255, 255, 255, 255}, 0.4f));
        lp.circle_stroke({x, ax.y(bpm)}, 4, {1, theme::shade(t, 24)});
    };
    circle(g.x_of(0), p.bpm, st.tempo_drag.on && st.tempo_drag.point < 0);
    for (std::size_t i = 0; i < p.tempo_map.size(); ++i) {
        const auto& q = p.tempo_map[i];
        circle(g.x_of(tempo::round_frame(map.time_at(q.beat))), q.bpm, st.tempo_drag.on && st.tempo_drag.point == long(i));
    }
    lp.line({lane.min.x, lane.max.y - 0.5f}, {lane.max.x, lane.max.y - 0.5f}, {1, theme::shade(t, 54)});
    // the header cell
    const gui::Painter cp = ui.painter().with_clip(cell.intersect(ui.painter().clip()));
    const studio::Canvas cv{cp, ctx, t};
    cp.rect_filled(cell, {}, theme::shade(t, 32));
    cp.line({cell.min.x, cell.max.y - 0.5f}, {cell.max.x, cell.max.y - 0.5f}, {1, theme::shade(t, 54)});
    cp.line({cell.max.x - 0.5f, cell.min.y}, {cell.max.x - 0.5f, cell.max.y}, {1, theme::shade(t, 54)});
    studio::text(cv, {cell.min.x + 12, cell.min.y + 14}, {studio::HAlign::Left, studio::VAlign::Center}, "Tempo", "proportional", 12,
                 theme::shade(t, 222));
    char now[32];
    std::snprintf(now, sizeof now, "%.1f BPM", map.bpm_at(double(a.shared->position.load())));
    studio::text(cv, {cell.min.x + 12, cell.min.y + 32}, {studio::HAlign::Left, studio::VAlign::Center}, now, "proportional", 10.5f,
                 theme::shade(t, 150));
    const Rect clear{{cell.max.x - 58, cell.min.y + 6}, {cell.max.x - 10, cell.min.y + 24}};
    if (!p.tempo_map.empty()) {
        const gui::Response c = ui.interact(ui.make_id("tempo-clear"), clear, gui::Sense::Click);
        cp.rect_filled(clear, gui::Corners::same(3), theme::shade(t, c.hovered ? 54 : 40));
        studio::text(cv, clear.center(), {studio::HAlign::Center, studio::VAlign::Center}, "Clear", "proportional", 10.5f, theme::shade(t, 222));
        ctx.hover_text(c, "Remove every tempo change: the song keeps its first tempo");
        if (c.clicked) {
            app::TempoChange clear_all;
            clear_all.kind = app::TempoChange::Kind::ClearPoints;
            a.session.change_tempo_live(clear_all);
            a.session.end_tempo_change();
        }
    }
}

}  // namespace ui::arrange
