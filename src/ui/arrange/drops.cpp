// Drops on the lanes: files from the desktop and samples from the browser
// land on the track under the pointer at the snapped time under it (a new
// track below the last row), and the target is drawn while one is held.
#include <algorithm>

#include "ui/arrange/view.hpp"
#include "ui/browser_view.hpp"
#include "ui/main_view.hpp"
#include "ui/studio.hpp"

namespace ui::arrange {

using gui::Rect;
using gui::Vec2;

std::optional<DropTarget> drop_target(app::App& a, const Lanes& g, const Rows& rows, Vec2 at) {
    const Rect r = g.rect;
    if (!(at.x >= r.min.x && at.x <= r.max.x && at.y >= r.min.y && at.y <= r.max.y)) return std::nullopt;
    DropTarget d;
    d.track = a.project.tracks.size();
    for (std::size_t i = 0; i < std::min(rows.size(), a.project.tracks.size()); ++i)
        if (rows[i].second > 0 && rows[i].first <= at.y && at.y < rows[i].first + rows[i].second) {
            d.track = i;
            break;
        }
    a.session.zoom = a.zoom;
    a.session.scroll = a.scroll;
    d.start = a.session.snap_t(std::max<std::int64_t>(g.at(at.x), 0), false);
    return d;
}

void drops(app::App& a, gui::Ui& ui, const Lanes& g, const Rows& rows) {
    gui::Context& ctx = ui.ctx();
    if (!ui.enabled()) return;
    for (const gui::Drop& d : ctx.input().drops) {
        if (d.paths.empty() || opens_project(d) || (ctx.blocked && ctx.blocked(d.pos))) continue;
        const auto target = drop_target(a, g, rows, d.pos);
        if (!target) continue;
        if (d.paths.size() == 1 && droprep::take_drop(a, ctx.time(), d.pos.x, d.paths[0], target->track, target->start)) continue;
        a.import_files(d.paths, target->track, target->start);
    }
    const gui::Response over = ui.interact(ui.make_id("arrange-drop"), g.rect, gui::Sense::Hover);
    if (auto path = dropped_sample(ui, over); path && ctx.input().pointer)
        if (const auto target = drop_target(a, g, rows, *ctx.input().pointer))
            if (!droprep::take_drop(a, ctx.time(), ctx.input().pointer->x, *path, target->track, target->start))
                a.import_files({*path}, target->track, target->start);
}

void draw_drop_target(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& g, const Rows& rows, float content_bottom) {
    gui::Context& ctx = ui.ctx();
    if (a.droprep) return;  // the dial draws its own copies
    const State& st = state(ctx);
    std::optional<Vec2> at = st.scripted_drop;
    if (!at && held_file(ctx)) at = ctx.input().pointer;
    if (!at) return;
    const auto target = drop_target(a, g, rows, *at);
    if (!target) return;
    float y = content_bottom, h = 60;
    if (target->track < rows.size()) y = rows[target->track].first, h = rows[target->track].second;
    const gui::Painter p = ui.painter().with_clip(g.rect.intersect(ui.painter().clip()));
    const float x = g.x_of(target->start);
    gui::Rgba fill = theme::accent(t);
    fill.a = 40;
    p.rect_filled({{x, y + 2}, {x + 140, y + h - 2}}, gui::Corners::same(3), fill);
    p.line({x, y}, {x, y + h}, {2, theme::accent(t)});
}

}  // namespace ui::arrange
