// The automation lanes under their tracks: the bar grid, the value curve
// (points and patterns), the points, and their headers; a press adds a
// point or grabs one, a drag moves it, Alt-click removes it.
#include <algorithm>
#include <cmath>

#include "autorec/catalogue.hpp"
#include "ui/arrange/automode.hpp"
#include "ui/arrange/menu_entries.hpp"
#include "ui/arrange/menus.hpp"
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

// A lane a header asked to remove (track id, lane id): taken out after the rows are drawn.
using LaneRemoval = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

void lane_header(app::App& a, gui::Ui& c, const theme::Theme& t, const model::Track& tr, std::size_t k, const Rect& r,
                 std::int64_t play, double spb, LaneRemoval& pending_removal) {
    gui::Context& ctx = c.ctx();
    const gui::Painter& p = c.painter();
    const studio::Canvas cv{p, ctx, t};
    const automation::Lane& l = tr.auto_[k];
    const float ppp = ctx.input().pixels_per_point > 0 ? ctx.input().pixels_per_point : 1.0f;
    // the first row: the target's menu button, the on switch and remove
    const std::string title = lane_title(l);
    const float tw = std::min(studio::measure(ctx, title, "proportional", 10.5f).x + 16, r.width() - 52);
    const Rect tb{r.min, {r.min.x + tw, r.min.y + 18}};
    const gui::Response tresp = c.interact(c.make_id("autolane-target").with(l.id), tb, gui::Sense::Click);
    p.rect_filled(tb, gui::Corners::same(3), theme::shade(t, tresp.hovered ? 44 : 34));
    studio::text({p.with_clip(tb.intersect(p.clip())), ctx, t}, {tb.min.x + 6, tb.center().y}, {studio::HAlign::Left, studio::VAlign::Center},
                 title, "proportional", 10.5f, theme::shade(t, l.on ? 222 : 150));
    ctx.hover_text(tresp, "What this lane automates");
    if (tresp.clicked) ask_menu(state(ctx), {MenuKind::LaneTarget, tr.id, l.id, 0.0, tb.min.x * ppp, (tb.max.y + 2) * ppp});
    const Rect on{{tb.max.x + 4, r.min.y + 1}, {tb.max.x + 22, r.min.y + 17}};
    const gui::Response oresp = c.interact(c.make_id("autolane-on").with(l.id), on, gui::Sense::Click);
    p.rect_filled(on, gui::Corners::same(3), l.on ? theme::rgba(t.good) : theme::grey(t, 0));
    studio::text(cv, on.center(), {studio::HAlign::Center, studio::VAlign::Center}, "R", "proportional", 10,
                 l.on ? theme::grey(t, 1) : theme::grey(t, 9));
    ctx.hover_text(oresp, l.on ? "Reading: the lane moves the setting. Click to turn it off." : "Off: the track's own setting is used");
    if (oresp.clicked) a.session.set_lane_on(tr.id, l.id, !l.on);
    const Rect x{{on.max.x + 4, r.min.y + 1}, {on.max.x + 20, r.min.y + 17}};
    const gui::Response xresp = c.interact(c.make_id("autolane-remove").with(l.id), x, gui::Sense::Click);
    studio::text(cv, x.center(), {studio::HAlign::Center, studio::VAlign::Center}, "\u00D7", "proportional", 11,
                 xresp.hovered ? theme::grey(t, 11) : theme::grey(t, 9));
    ctx.hover_text(xresp, "Remove this lane");
    if (xresp.clicked) pending_removal = {tr.id, l.id};
    // the second row: the value, "+ Lane" on the last lane, the mode button on the first
    const float y2 = r.min.y + 22;
    const bool moving = l.on && (!l.points.empty() || !l.patterns.empty());
    float v = automation::lane_current(l, a.project, tr);
    if (l.on && l.held) v = *l.held;
    else if (l.on)
        if (const auto at = automation::lane_value(l, play, spb)) v = *at;
    studio::text(cv, {r.min.x, y2 + 9}, {studio::HAlign::Left, studio::VAlign::Center}, l.format(v), "proportional", 10.5f,
                 theme::grey(t, moving ? 8 : 10));
    float right = r.max.x;
    if (k == 0) {
        const model::Node node = tr.automates ? *tr.automates : model::Node{model::NodeTrack{tr.id}};
        c.child({{right - 40, y2}, {right, y2 + 17}}, "autolane-mode", [&](gui::Ui& m) { mode_button(a, m, t, node, 40); });
        right -= 44;
    }
    if (k + 1 == tr.auto_.size()) {
        const Rect add{{right - 46, y2}, {right, y2 + 17}};
        const gui::Response aresp = c.interact(c.make_id("autolane-add").with(tr.id), add, gui::Sense::Click);
        p.rect_filled(add, gui::Corners::same(3), theme::shade(t, aresp.hovered ? 54 : 40));
        studio::text(cv, add.center(), {studio::HAlign::Center, studio::VAlign::Center}, "+ Lane", "proportional", 10, theme::shade(t, 222));
        ctx.hover_text(aresp, "Automate another setting");
        if (aresp.clicked) add_first_free_lane(a, tr.id);
    }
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
        if (resp.secondary_clicked && at) {
            lane_menu_point(ctx) = point_at(l, g, r.top, *at);
            ask_menu(st, {MenuKind::AutoLane, tr.id, l.id, 0.0, at->x, at->y});
            st.lane_menu_taken = true;
        }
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
    LaneRemoval removal;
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
        // the header: the target (its menu), the on switch, remove; the value, "+ Lane" and the mode button
        hp.rect_filled({{column.min.x, top}, {column.max.x - 1, bottom}}, {}, theme::shade(t, 28));
        hp.rect_filled({{column.min.x, top}, {column.min.x + 4, bottom}}, {}, {colour.r, colour.g, colour.b, 120});
        hp.line({column.min.x, bottom - 0.5f}, {column.max.x - 1, bottom - 0.5f}, {1, theme::shade(t, 24)});
        ui.child(col, "autolane-head-" + std::to_string(l.id), [&](gui::Ui& c) {
            lane_header(a, c, t, tr, r.lane, {{column.min.x + 10, top + 5}, {column.max.x - 11, bottom - 5}}, play, spb, removal);
        });
    }
    if (removal) a.session.remove_auto_lane(removal->first, removal->second);
}

std::optional<std::size_t>& lane_menu_point(gui::Context& ctx) {
    return ctx.data<std::optional<std::size_t>>(gui::Id::root().with("arrange-lane-menu-point"), true);
}

Menu lane_menu(const app::App& a, std::uint64_t track, std::uint64_t lane, std::optional<std::size_t> point) {
    Menu m;
    const model::Track* t = a.project.track(track);
    const automation::Lane* l = nullptr;
    if (t)
        for (const auto& x : t->auto_)
            if (x.id == lane) l = &x;
    if (!l) return m;
    if (point && *point < l->points.size()) {
        const std::size_t k = *point;
        m.push_back(entries::button("Delete point", [track, lane, k](app::App& x) { x.session.auto_point_delete(track, lane, k); }));
        m.push_back(entries::button("Straighten line", [track, lane, k](app::App& x) { x.session.straighten_auto_point(track, lane, k); }));
        m.push_back(entries::separator());
    }
    if (!l->points.empty())
        m.push_back(entries::button("Clear points", [track, lane](app::App& x) { x.session.clear_auto_lane(track, lane, false); }));
    if (!l->points.empty() || !l->patterns.empty())
        m.push_back(entries::button("Clear lane", [track, lane](app::App& x) { x.session.clear_auto_lane(track, lane, true); }));
    if (m.empty()) m.push_back(entries::caption("Click the lane to add a point"));
    return m;
}

std::string lane_title(const automation::Lane& l) {
    std::string name = l.info ? l.info->name : automation::target_label(l.target);
    std::size_t chars = 0, cut = name.size();
    for (std::size_t k = 0; k < name.size(); ++k)
        if ((static_cast<unsigned char>(name[k]) & 0xC0) != 0x80 && ++chars == 18) cut = k;
    if (chars >= 19) name = name.substr(0, cut) + "\u2026";
    return name;
}

void add_first_free_lane(app::App& a, std::uint64_t track) {
    const model::Track* t = a.project.track(track);
    if (!t) return;
    for (const automation::Choice& c : automation::choices(a.project, *t)) {
        const bool taken = std::any_of(t->auto_.begin(), t->auto_.end(), [&](const automation::Lane& l) { return l.target == c.target; });
        if (!taken) {
            a.session.add_auto_lane(track, c.target, c.info);
            return;
        }
    }
    a.session.add_auto_lane(track, automation::Volume{}, std::nullopt);
}

Menu lane_target_menu(const app::App& a, std::uint64_t track, std::uint64_t lane) {
    Menu m;
    const model::Track* t = a.project.track(track);
    if (!t) return m;
    const automation::Lane* l = nullptr;
    for (const auto& x : t->auto_)
        if (x.id == lane) l = &x;
    if (!l) return m;
    const auto all = automation::choices(a.project, *t);
    std::vector<std::string> groups;
    for (const auto& c : all)
        if (std::find(groups.begin(), groups.end(), c.group) == groups.end()) groups.push_back(c.group);
    auto entry = [&](const automation::Choice& c, std::string label) {
        Entry e = entries::button(std::move(label), [track, lane, c](app::App& x) { x.session.set_lane_target(track, lane, c.target, c.info); });
        e.selected = c.target == l->target;
        return e;
    };
    auto prefix = [](const std::string& s) {
        const auto k = s.rfind(" \u00B7 ");
        return k == std::string::npos ? std::string() : s.substr(0, k);
    };
    for (const std::string& g : groups) {
        std::vector<const automation::Choice*> in;
        std::vector<std::string> prefixes;
        for (const auto& c : all)
            if (c.group == g) {
                in.push_back(&c);
                const std::string p = prefix(c.label());
                if (!p.empty() && std::find(prefixes.begin(), prefixes.end(), p) == prefixes.end()) prefixes.push_back(p);
            }
        Menu body;
        if (in.size() <= 24 || prefixes.size() < 2) {
            for (const auto* c : in) body.push_back(entry(*c, c->label()));
        } else {
            for (const auto* c : in)
                if (prefix(c->label()).empty()) body.push_back(entry(*c, c->label()));
            for (const std::string& p : prefixes) {
                Menu sub;
                for (const auto* c : in)
                    if (prefix(c->label()) == p) sub.push_back(entry(*c, c->label().substr(p.size() + std::string(" \u00B7 ").size())));
                body.push_back(entries::submenu(p, std::move(sub)));
            }
        }
        m.push_back(entries::submenu(g + " (" + std::to_string(in.size()) + ")", std::move(body)));
    }
    return m;
}

}  // namespace ui::arrange
