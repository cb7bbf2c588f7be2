// The automation lanes under their tracks: the bar grid, the value curve
// (points and patterns), the points, and their headers; a press adds a
// point or grabs one, a drag moves it, Alt-click removes it.
#include <algorithm>
#include <cmath>

#include "ui/arrange/view.hpp"
#include "ui/studio.hpp"

namespace ui::arrange {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

struct LaneRow {
    std::size_t track = 0, lane = 0;
    float top = 0;
};

std::vector<LaneRow> lane_rows(const model::Project& p, const Rows& rows) {
    std::vector<LaneRow> out;
    for (std::size_t i = 0; i < std::min(rows.size(), p.tracks.size()); ++i) {
        const model::Track& t = p.tracks[i];
        if (rows[i].second <= 0 || !t.auto_open) continue;
        for (std::size_t k = 0; k < t.auto_.size(); ++k) out.push_back({i, k, rows[i].first + rows[i].second + AUTO_LANE_H * float(k)});
    }
    return out;
}

float y_of(float top, float v) { return top + AUTO_LANE_H - 6 - (AUTO_LANE_H - 12) * std::clamp(v, 0.0f, 1.0f); }
float v_of(float top, float y) { return std::clamp((top + AUTO_LANE_H - 6 - y) / (AUTO_LANE_H - 12), 0.0f, 1.0f); }

// The point within 6 points of p, or none.
std::optional<std::size_t> point_at(const automation::Lane& l, const Lanes& g, float top, Vec2 p) {
    for (std::size_t i = 0; i < l.points.size(); ++i)
        if (std::abs(g.x_of(l.points[i].t) - p.x) < 6 && std::abs(y_of(top, l.points[i].v) - p.y) < 6) return i;
    return std::nullopt;
}

}  // namespace

void auto_lanes_input(app::App& a, gui::Ui& ui, const Lanes& g, const Rows& rows) {
    gui::Context& ctx = ui.ctx();
    State& st = state(ctx);
    const std::optional<Vec2> at = ctx.input().pointer;
    for (const LaneRow& r : lane_rows(a.project, rows)) {
        if (r.top > g.rect.max.y || r.top + AUTO_LANE_H < g.rect.min.y) continue;
        const model::Track& tr = a.project.tracks[r.track];
        const automation::Lane& l = tr.auto_[r.lane];
        const gui::Response resp = ui.interact(ui.make_id("autolane").with(l.id), {{g.rect.min.x, r.top}, {g.rect.max.x, r.top + AUTO_LANE_H}},
                                               gui::Sense::ClickAndDrag);
        if (resp.pressed && at) {
            const auto hit = point_at(l, g, r.top, *at);
            if (hit && (ctx.input().mods & gui::Alt)) {
                a.session.auto_point_delete(tr.id, l.id, *hit);
                st.auto_drag = {};
                continue;
            }
            std::optional<std::size_t> index = hit;
            if (!index) index = a.session.auto_point_add(tr.id, l.id, std::max<std::int64_t>(g.at(at->x), 0), v_of(r.top, at->y));
            if (index) st.auto_drag = {true, tr.id, l.id, *index};
        }
        if (resp.dragged && at && st.auto_drag.on && st.auto_drag.lane == l.id)
            a.session.auto_point_live(tr.id, l.id, st.auto_drag.index, std::max<std::int64_t>(g.at(at->x), 0), v_of(r.top, at->y));
        if ((resp.drag_stopped || resp.clicked) && st.auto_drag.on && st.auto_drag.lane == l.id) {
            st.auto_drag = {};
            a.session.end_value_gesture();
        }
    }
}

void draw_auto_lanes(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& g, const Rows& rows, const Rect& column) {
    gui::Context& ctx = ui.ctx();
    const gui::Painter lp = ui.painter().with_clip(g.rect.intersect(ui.painter().clip()));
    const Rect col{{column.min.x, g.rect.min.y}, {column.max.x, g.rect.max.y}};
    const gui::Painter hp = ui.painter().with_clip(col.intersect(ui.painter().clip()));
    const double spb = double(g.rate) * 60.0 / std::max(a.project.bpm, 1e-6);
    const std::int64_t play = a.shared->position.load();
    for (const LaneRow& r : lane_rows(a.project, rows)) {
        if (r.top > g.rect.max.y || r.top + AUTO_LANE_H < g.rect.min.y) continue;
        const model::Track& tr = a.project.tracks[r.track];
        const automation::Lane& l = tr.auto_[r.lane];
        const float top = r.top, bottom = top + AUTO_LANE_H;
        const Rgba colour = theme::rgb(t, theme::Rgb(tr.color[0]) << 16 | theme::Rgb(tr.color[1]) << 8 | tr.color[2]);
        lp.rect_filled({{g.rect.min.x, top}, {g.rect.max.x, bottom}}, {}, theme::mix(theme::grey(t, 2), colour, 0.04f));
        draw_grid(a, g, lp.with_clip(Rect{{g.rect.min.x, top}, {g.rect.max.x, bottom}}.intersect(lp.clip())), ctx, t, false, top, bottom);
        lp.line({g.rect.min.x, bottom - 0.5f}, {g.rect.max.x, bottom - 0.5f}, {1, theme::shade(t, 24)});
        // the curve, a point every two columns, where the lane gives a value
        const Rgba line = l.on ? colour : theme::shade(t, 100);
        std::vector<Vec2> path;
        for (float x = g.rect.min.x; x <= g.rect.max.x + 2; x += 2) {
            const auto v = automation::lane_value(l, std::max<std::int64_t>(g.at(x), 0), spb);
            if (!v) {
                if (path.size() > 1) lp.polyline(path, {1.5f, line});
                path.clear();
                continue;
            }
            path.push_back({x, y_of(top, *v)});
        }
        if (path.size() > 1) lp.polyline(path, {1.5f, line});
        for (const auto& pt : l.points) {
            const float x = g.x_of(pt.t);
            if (x < g.rect.min.x - 5 || x > g.rect.max.x + 5) continue;
            lp.circle_filled({x, y_of(top, pt.v)}, 3.5f, theme::mix(colour, {255, 255, 255, 255}, 0.5f));
            lp.circle_stroke({x, y_of(top, pt.v)}, 3.5f, {1, theme::shade(t, 24)});
        }
        const float px = g.x_of(play);
        lp.line({px, top}, {px, bottom}, {1.5f, theme::playhead(t)});
        // the header: the target and its value at the playhead
        hp.rect_filled({{column.min.x, top}, {column.max.x - 1, bottom}}, {}, theme::shade(t, 28));
        hp.rect_filled({{column.min.x, top}, {column.min.x + 4, bottom}}, {}, {colour.r, colour.g, colour.b, 120});
        hp.line({column.min.x, bottom - 0.5f}, {column.max.x - 1, bottom - 0.5f}, {1, theme::shade(t, 24)});
        const studio::Canvas cv{hp, ctx, t};
        const std::string name = l.info ? l.info->name : automation::target_label(l.target);
        studio::text(cv, {column.min.x + 14, top + 16}, {studio::HAlign::Left, studio::VAlign::Center}, name, "proportional", 11.5f,
                     theme::shade(t, l.on ? 222 : 100));
        if (const auto v = automation::lane_value(l, play, spb))
            studio::text(cv, {column.min.x + 14, top + 36}, {studio::HAlign::Left, studio::VAlign::Center}, l.format(*v), "proportional",
                         10.5f, theme::shade(t, 150));
    }
}

}  // namespace ui::arrange
