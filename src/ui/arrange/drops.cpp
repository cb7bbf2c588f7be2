// Drops on the lanes: files from the desktop and samples from the browser
// land on the track under the pointer at the snapped time under it (a new
// track below the last row, or between two tracks when let go on the gap
// between them); drum patterns become MIDI clips there. The target is drawn
// while something is held.
#include <algorithm>
#include <cmath>

#include "edit/decode.hpp"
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

std::optional<DropGap> drop_gap(const app::App& a, const Lanes& g, const Rows& rows, Vec2 at) {
    const Rect r = g.rect;
    if (!(at.x >= r.min.x && at.x <= r.max.x && at.y >= r.min.y && at.y <= r.max.y)) return std::nullopt;
    const model::Project& p = a.project;
    const std::size_t n = std::min(rows.size(), p.tracks.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto [top, h] = rows[i];
        if (h <= 0) continue;
        if (std::abs(at.y - top) <= 7) return DropGap{i, top};
        bool later = false;
        for (std::size_t k = i + 1; k < n && !later; ++k) later = rows[k].second > 0;
        if (!later) continue;
        const float lanes = p.tracks[i].auto_open ? AUTO_LANE_H * float(p.tracks[i].auto_.size()) : 0.0f;
        const float bottom = top + h + lanes;
        if ((at.y >= top + h && at.y <= bottom) || std::abs(at.y - bottom) <= 7) return DropGap{i + 1, bottom};
    }
    return std::nullopt;
}

namespace {

// Files let go at `at`: on a gap between tracks (audio only) onto new tracks
// there, else the drop-and-repeat dial or the track under the pointer.
void drop_files(app::App& a, double now, const Lanes& g, const Rows& rows, Vec2 at, const std::vector<std::string>& paths) {
    const auto target = drop_target(a, g, rows, at);
    if (const auto gap = drop_gap(a, g, rows, at)) {
        std::vector<std::string> audio;
        for (const auto& path : paths)
            if (app::is_audio(path)) audio.push_back(path);
        if (!audio.empty()) {
            a.import_files_between(audio, gap->index, target ? target->start : 0);
            return;
        }
    }
    if (!target) return;
    if (paths.size() == 1 && droprep::take_drop(a, now, at.x, paths[0], target->track, target->start)) return;
    a.import_files(paths, target->track, target->start);
}

void drop_pattern(app::App& a, const Lanes& g, const Rows& rows, Vec2 at, app::PatternDrag pattern) {
    const auto target = drop_target(a, g, rows, at);
    if (!target) return;
    a.place_pattern(pattern.track, true, target->track, target->start, std::move(pattern.notes), pattern.len);
}

}  // namespace

void drops(app::App& a, gui::Ui& ui, const Lanes& g, const Rows& rows) {
    gui::Context& ctx = ui.ctx();
    if (!ui.enabled()) return;
    for (const gui::Drop& d : ctx.input().drops) {
        if (d.paths.empty() || opens_project(d) || ctx.blocks(d.pos)) continue;
        drop_files(a, ctx.time(), g, rows, d.pos, d.paths);
    }
    const gui::Response over = ui.interact(ui.make_id("arrange-drop"), g.rect, gui::Sense::Hover);
    const std::optional<Vec2> at = ctx.input().pointer;
    if (auto path = dropped_sample(ui, over); path && at) drop_files(a, ctx.time(), g, rows, *at, {*path});
    if (auto pattern = ctx.released_payload<app::PatternDrag>(over); pattern && at) drop_pattern(a, g, rows, *at, std::move(*pattern));
    // a pattern let go outside its editor's own window
    if (auto release = std::exchange(a.pattern_drop, std::nullopt)) {
        const Vec2 p{release->x, release->y};
        if (g.rect.contains(p)) drop_pattern(a, g, rows, p, std::move(release->pattern));
        else a.status = "Let the pattern go over a track in the arranger";
    }
}

void draw_drop_target(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& g, const Rows& rows, float content_bottom) {
    gui::Context& ctx = ui.ctx();
    if (a.droprep) return;  // the dial draws its own copies
    const State& st = state(ctx);
    std::optional<Vec2> at = st.scripted_drop;
    if (!at && (held_file(ctx) || ctx.payload<app::PatternDrag>())) at = ctx.input().pointer;
    if (!at) return;
    const auto target = drop_target(a, g, rows, *at);
    if (!target) return;
    const gui::Painter lp = ui.painter().with_clip(g.rect.intersect(ui.painter().clip()));
    if (const auto gap = drop_gap(a, g, rows, *at)) {
        // a new track between two
        const float x = g.x_of(target->start);
        lp.line({g.rect.min.x, gap->y}, {g.rect.max.x, gap->y}, {2, theme::accent(t)});
        const Rect pill{{x, gap->y - 9}, {x + 96, gap->y + 9}};
        lp.rect_filled(pill, gui::Corners::same(3), theme::accent(t));
        studio::text({lp, ctx, t}, pill.center(), {studio::HAlign::Center, studio::VAlign::Center}, "+ new track", "proportional", 10.5f,
                     theme::rgba(t.on_accent));
        return;
    }
    float y = content_bottom, h = 60;
    if (target->track < rows.size()) y = rows[target->track].first, h = rows[target->track].second;
    const gui::Painter& p = lp;
    const float x = g.x_of(target->start);
    gui::Rgba fill = theme::accent(t);
    fill.a = 40;
    p.rect_filled({{x, y + 2}, {x + 140, y + h - 2}}, gui::Corners::same(3), fill);
    p.line({x, y}, {x, y + h}, {2, theme::accent(t)});
}

}  // namespace ui::arrange
