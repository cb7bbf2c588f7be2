// The automation lanes under their tracks: the bar lines, the target's
// present value, patterns, the value curve with the area under it, the
// points, the playhead, and the lanes' headers. A click adds a point, a drag
// moves a point (or one placed where the drag began), Shift-drag draws,
// Alt-drag bends a segment, a pattern slides by its inside and trims by its
// edges, a double click removes a point; a right-click opens the lane menu
// for what lies there.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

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

// Both numbers are indices, into the project's tracks and the track's `auto_`, so a row is good
// only as long as neither list changes. `top` is in screen coordinates.
struct LaneRow {
    std::size_t track = 0, lane = 0;
    float top = 0;
};

// Lists the open lanes in drawing order, shared by `auto_lanes_input` and `draw_auto_lanes` so
// that hit tests and drawing agree. A row is a track's top and height, and its lanes stack below
// it: with top 100 and height 60 lane 0 starts at 160 and lane 1 at 160 + AUTO_LANE_H. A track
// with no height or with its lanes closed gives none, and the smaller of the two sizes bounds the
// index.
std::vector<LaneRow> lane_rows(const model::Project& p, const Rows& rows) {
    std::vector<LaneRow> out;
    for (std::size_t i = 0; i < std::min(rows.size(), p.tracks.size()); ++i) {
        const model::Track& t = p.tracks[i];
        if (rows[i].second <= 0 || !t.auto_open) continue;
        for (std::size_t k = 0; k < t.auto_.size(); ++k) out.push_back({i, k, rows[i].first + rows[i].second + AUTO_LANE_H * float(k)});
    }
    return out;
}

// Value 1 lies 6 below the lane's top and value 0 lies 6 above its bottom, so a point at either
// limit keeps clear of the edge. `v_of` and `spot` use the same margins; the three must change
// together.
float y_of(float top, float v) { return top + AUTO_LANE_H - 6 - (AUTO_LANE_H - 12) * std::clamp(v, 0.0f, 1.0f); }
// The inverse of `y_of`. A pointer above or below the lane gives 1 or 0, so a drag that leaves the
// lane holds at the limit.
float v_of(float top, float y) { return std::clamp((top + AUTO_LANE_H - 6 - y) / (AUTO_LANE_H - 12), 0.0f, 1.0f); }

// A lane a header asked to remove (track id, lane id): taken out after the rows are drawn.
using LaneRemoval = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

// Draws and handles the two rows of one header inside `r`. `k` is the lane's index in its track
// and decides which extras the second row gets. A click on remove is only noted in
// `pending_removal`: the caller is still walking the lanes, and `tr` and `l` refer into the
// project.
void lane_header(app::App& a, gui::Ui& c, const theme::Theme& t, const model::Track& tr, std::size_t k, const Rect& r,
                 std::int64_t play, double spb, LaneRemoval& pending_removal) {
    gui::Context& ctx = c.ctx();
    const gui::Painter& p = c.painter();
    const studio::Canvas cv{p, ctx, t};
    const automation::Lane& l = tr.auto_[k];
    const float ppp = ctx.input().pixels_per_point > 0 ? ctx.input().pixels_per_point : 1.0f;
    // the first row: the target's menu button, the on switch and remove
    const std::string title = lane_title(l);
    // The 52 kept free hold the on switch and the remove key, which with their gaps take 4 + 18 +
    // 4 + 16 = 42, and leave 10 over. A long title is cut by the button's clip.
    const float tw = std::min(studio::measure(ctx, title, "proportional", 10.5f).x + 16, r.width() - 52);
    const Rect tb{r.min, {r.min.x + tw, r.min.y + 18}};
    // The widget ids are made from the lane's id, not its place, so a press stays with its lane
    // when the lanes above it change.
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
                 l.on ? theme::rgba(t.on_accent) : theme::grey(t, 9));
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
    // Starts from `lane_current`, which is what an off lane shows. On an on lane a held value goes
    // first; otherwise the lane's value at the playhead is used, if it has one there.
    float v = automation::lane_current(l, a.project, tr);
    if (l.on && l.held) v = *l.held;
    else if (l.on)
        if (const auto at = automation::lane_value(l, play, spb)) v = *at;
    studio::text(cv, {r.min.x, y2 + 9}, {studio::HAlign::Left, studio::VAlign::Center}, l.format(v), "proportional", 10.5f,
                 theme::grey(t, moving ? 8 : 10));
    // `right` is where the next button from the right ends. With a single lane both buttons are
    // drawn: the mode button takes 40 and a gap of 4, so "+ Lane" runs from 90 to 44 left of the
    // edge.
    float right = r.max.x;
    if (k == 0) {
        // The mode belongs to the node the track automates; a track that names none stands for
        // itself.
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

// At 48000 samples a second and 120 beats a minute this is 24000. The lower limit on the tempo
// keeps a tempo of 0 from dividing by zero.
double samples_per_beat(const model::Project& p, std::uint32_t rate) { return double(rate) * 60.0 / std::max(p.bpm, 1e-6); }

// Finds the lane by its ids in the project as it is now; null when the track or the lane is gone.
// Use the pointer at once and don't keep it over an edit, which may move the list it points into.
const automation::Lane* live_lane(const app::App& a, std::uint64_t track, std::uint64_t lane) {
    const model::Track* t = a.project.track(track);
    if (!t) return nullptr;
    for (auto& l : t->auto_)
        if (l.id == lane) return &l;
    return nullptr;
}

// Null when the pattern is no longer in the lane; the result points into `l`.
const automation::Pattern* pattern_in(const automation::Lane& l, std::uint64_t id) {
    for (const auto& p : l.patterns)
        if (p.id == id) return &p;
    return nullptr;
}

// Runs one frame of the drag in progress on the live lane.
void drag_frame(app::App& a, State& st, const Lanes& g, float top, Vec2 at, bool free) {
    // A reference into the state, so what is written here, such as `last` while drawing, is there
    // in the next frame.
    State::AutoDrag& d = st.auto_drag;
    // The lane is looked up again in each frame because the frame before has edited it. If it is
    // gone the frame does nothing.
    const automation::Lane* l = live_lane(a, d.track, d.lane);
    if (!l) return;
    app::Session& s = a.session;
    // Negative when the pointer is left of the song's start; the branches that set a position
    // limit it to 0.
    const std::int64_t t = g.at(at.x);
    const double spb = samples_per_beat(a.project, g.rate);
    switch (d.kind) {
        case State::AutoDrag::MovePoint:
            s.auto_point_live(d.track, d.lane, d.point, s.snap_t(std::max<std::int64_t>(t, 0), free), v_of(top, at.y));
            break;
        case State::AutoDrag::Bend: {
            // A segment is named by its left point, so the last point has none to bend.
            if (d.point + 1 >= l->points.size()) break;
            // 60 screen points of travel change the curve by 1. The travel is counted from where
            // the drag began and added to the curve of that moment, so frames don't add up: from y
            // 200 to y 170 `dv` is 0.5 however many frames it took.
            const float dv = (d.start_y - at.y) / 60.0f;
            // The sign turns with the slope: the same 0.5 is added on a falling segment and taken
            // off on a rising or level one.
            const bool falling = l->points[d.point + 1].v < l->points[d.point].v;
            s.auto_curve_live(d.track, d.lane, d.point, falling ? d.start_curve + dv : d.start_curve - dv);
            break;
        }
        case State::AutoDrag::TrimEnd:
        case State::AutoDrag::TrimStart:
        case State::AutoDrag::Slide: {
            const automation::Pattern* p = pattern_in(*l, d.pattern);
            if (!p) break;
            // The edit is made on a copy and handed over whole; the project's lane is const here.
            automation::Pattern q = *p;
            if (d.kind == State::AutoDrag::TrimEnd) {
                // At least 64 samples remain, so an end dragged past the start can't turn the
                // pattern round: with the start at 48000 and the pointer at 40000 the length is
                // 64, not -8000.
                q.len = std::max<std::int64_t>(s.snap_t(t, free) - q.start, 64);
            } else if (d.kind == State::AutoDrag::TrimStart) {
                const std::int64_t end = q.start + q.len;
                // The end is held and the start stops 64 samples before it, which keeps the length
                // positive.
                const std::int64_t ns = std::min(s.snap_t(std::max<std::int64_t>(t, 0), free), end - 64);
                // the wave stays where it was: the cycles are counted from the start
                double ph = std::fmod(double(q.phase) + double(ns - q.start) / spb / std::max(q.cycle, 0.001), 1.0);
                // `fmod` keeps the sign of its input, so a start moved to the left can give a
                // negative phase. With 24000 samples a beat, a cycle of one beat and phase 0, a
                // start 6000 later gives 0.25; 6000 earlier gives -0.25, which becomes 0.75.
                if (ph < 0) ph += 1.0;
                q.phase = float(ph);
                q.start = ns;
                q.len = end - ns;
            } else {
                // `grab` is how far into the pattern it was taken hold of, so the pattern doesn't
                // jump to the pointer: grabbed 5000 in, with the pointer at 29000, it starts at
                // 24000 before snapping.
                q.start = std::max<std::int64_t>(s.snap_t(t - d.grab, free), 0);
            }
            s.auto_pattern_live(d.track, d.lane, q);
            break;
        }
        case State::AutoDrag::Draw: {
            const std::int64_t tt = std::max<std::int64_t>(t, 0);
            const float v = v_of(top, at.y);
            if (d.last) {
                // The time three screen points cover at the present zoom, and at least 1 sample.
                // At 100 samples a point it is 300: a pointer 200 from the last drawn place adds
                // nothing, and since `last` stays as it was, small moves add up until they count.
                // `llabs` makes this hold for strokes to the left too.
                const std::int64_t step = std::max<std::int64_t>(std::llabs(g.at(at.x + 3) - g.at(at.x)), 1);
                if (std::llabs(tt - d.last->first) < step) break;
            }
            // The time of the stroke's previous place goes along, so the session is told both ends
            // of the newest piece; the first place of a stroke has none.
            s.auto_draw_live(d.track, d.lane, d.last ? std::optional(d.last->first) : std::nullopt, tt, v);
            d.last = {tt, v};
            break;
        }
        case State::AutoDrag::None: break;
    }
}

// The value a lane shows at t: as `lane_value`, but a lane that is off
// is read as if it were on.
std::optional<float> shown_value(const automation::Lane& l, std::int64_t t, double spb) {
    if (l.on) return automation::lane_value(l, t, spb);
    // The lane belongs to the project, so a copy is switched on instead.
    automation::Lane on = l;
    on.on = true;
    return automation::lane_value(on, t, spb);
}

gui::Rgba alpha_of(gui::Rgba c, std::uint8_t alpha) { return {c.r, c.g, c.b, alpha}; }

}  // namespace

// Says what lies under `p`, the first match winning: points, then patterns, then the segment
// between two points. The payload depends on the kind: a point's index, a pattern's id, or for a
// segment the index of its left point. It must use the same geometry as the drawing, or clicks
// miss what is shown.
Spot spot(const Lanes& g, const automation::Lane& l, float top, float bottom, Vec2 p) {
    const float h = bottom - top;
    for (std::size_t i = 0; i < l.points.size(); ++i) {
        // The same height as `y_of` when `bottom` is `top` + AUTO_LANE_H, as it is for the callers
        // here.
        const float y = (bottom - 6) - (h - 12) * std::clamp(l.points[i].v, 0.0f, 1.0f);
        if (std::abs(g.x_of(l.points[i].t) - p.x) < 7 && std::abs(y - p.y) < 7) return {Spot::Point, i};
    }
    // Goes backwards because patterns are drawn in list order: where two overlap, the later one
    // lies on top and is the one hit.
    for (auto it = l.patterns.rbegin(); it != l.patterns.rend(); ++it) {
        const float xs = g.x_of(it->start), xe = g.x_of(it->start + it->len);
        if (p.x < xs - 5 || p.x > xe + 5) continue;
        // The start is tried before the end, so on a very narrow pattern it wins: with edges at
        // 100 and 104, a pointer at 103 takes the start.
        if (std::abs(p.x - xs) < 5) return {Spot::PatternStart, it->id};
        if (std::abs(p.x - xe) < 5) return {Spot::PatternEnd, it->id};
        if (xs < p.x && p.x < xe) return {Spot::PatternBody, it->id};
    }
    if (!l.points.empty()) {
        const std::int64_t t = g.at(p.x);
        // Needs the points in order of time. `n` counts the points at or before `t`: with points
        // at 0, 1000 and 2000 and `t` 1500 it is 2, which gives segment 1. Before the first point
        // `n` is 0, and from the last one on it equals the size; neither lies on a segment.
        const auto n = std::size_t(std::upper_bound(l.points.begin(), l.points.end(), t,
                                                    [](std::int64_t x, const automation::Point& q) { return x < q.t; }) -
                                   l.points.begin());
        if (n > 0 && n < l.points.size()) return {Spot::Segment, n - 1};
    }
    return {};
}

// What the last right-click on this lane hit. `auto_lanes_input` writes it as it asks for the
// menu; keyed by lane, it outlasts the frame of the click, so the menu can be built from it later.
LaneSpot& lane_menu_spot(gui::Context& ctx, std::uint64_t lane) {
    return ctx.data<LaneSpot>(gui::Id::root().with("auto-menu").with(lane));
}

// Each visible lane is one area for clicks and drags. The press is stored, the kind of drag is
// chosen once when the drag starts, `drag_frame` carries it on in the frames after, and the
// release ends the gesture. The drag lives in the shared state, so there is one at a time.
void auto_lanes_input(app::App& a, gui::Ui& ui, const Lanes& g, const Rows& rows) {
    gui::Context& ctx = ui.ctx();
    State& st = state(ctx);
    const std::optional<Vec2> at = ctx.input().pointer;
    const std::uint8_t mods = ctx.input().mods;
    const bool shift = mods & gui::Shift, alt = mods & gui::Alt, free = mods & gui::Ctrl;
    a.session.zoom = a.zoom;
    a.session.scroll = a.scroll;
    for (const LaneRow& r : lane_rows(a.project, rows)) {
        if (r.top > g.rect.max.y || r.top + AUTO_LANE_H < g.rect.min.y) continue;
        const model::Track& tr = a.project.tracks[r.track];
        const std::uint64_t tid = tr.id;
        const automation::Lane l = tr.auto_[r.lane];  // hit tests read this frame's copy
        const float top = r.top, bottom = top + AUTO_LANE_H;
        const gui::Response resp = ui.interact(ui.make_id("auto-lane").with(l.id), {{g.rect.min.x, top}, {g.rect.max.x, bottom}},
                                               gui::Sense::ClickAndDrag);
        // hover: the cursor and the value of a point
        if (resp.hovered && at && st.auto_drag.kind == State::AutoDrag::None) {
            const Spot s = spot(g, l, top, bottom, *at);
            switch (s.kind) {
                case Spot::Point:
                    ctx.set_cursor(gui::Cursor::Grab);
                    ctx.tooltip(l.format(l.points[s.payload].v));
                    break;
                case Spot::PatternStart:
                case Spot::PatternEnd: ctx.set_cursor(gui::Cursor::ResizeH); break;
                case Spot::PatternBody: ctx.set_cursor(gui::Cursor::Move); break;
                case Spot::Segment:
                    if (alt) ctx.set_cursor(gui::Cursor::ResizeV);
                    else if (shift) ctx.set_cursor(gui::Cursor::Crosshair);
                    break;
                case Spot::Nothing:
                    if (shift) ctx.set_cursor(gui::Cursor::Crosshair);
                    break;
            }
        }
        // Kept because a drag is reported only after the pointer has moved; by then it may be off
        // the point or edge that was pressed.
        if (resp.pressed && at) st.auto_press = *at;
        if (resp.drag_started && at) {
            const Vec2 from = st.auto_press.value_or(*at);
            State::AutoDrag d;
            d.track = tid;
            d.lane = l.id;
            const std::int64_t t = g.at(from.x);
            const Spot s = spot(g, l, top, bottom, from);
            // The order of the cases matters: Shift draws whatever lies below, even on a point or
            // a pattern. Alt counts only on a segment; on a point it is a plain move.
            if (shift) {
                d.kind = State::AutoDrag::Draw;
            } else if (s.kind == Spot::Point) {
                d.kind = State::AutoDrag::MovePoint;
                d.point = std::size_t(s.payload);
            } else if (s.kind == Spot::Segment && alt) {
                d.kind = State::AutoDrag::Bend;
                d.point = std::size_t(s.payload);
                d.start_y = from.y;
                d.start_curve = l.points[d.point].curve;
            } else if (s.kind == Spot::Segment || s.kind == Spot::Nothing) {
                // A drag from an empty place adds a point where the button went down and goes on
                // as a move of that point. If none was added the kind stays None and the rest of
                // the drag does nothing.
                if (const auto k = a.session.auto_point_add(tid, l.id, a.session.snap_t(std::max<std::int64_t>(t, 0), free), v_of(top, from.y))) {
                    d.kind = State::AutoDrag::MovePoint;
                    d.point = *k;
                }
            } else {
                d.kind = s.kind == Spot::PatternStart ? State::AutoDrag::TrimStart
                         : s.kind == Spot::PatternEnd ? State::AutoDrag::TrimEnd
                                                      : State::AutoDrag::Slide;
                d.pattern = s.payload;
                const automation::Pattern* p = pattern_in(l, s.payload);
                // In samples, from the pattern's start to the press; only Slide reads it.
                d.grab = t - (p ? p->start : 0);
            }
            // Replaces the whole record, so the last place of an earlier stroke can't join up with
            // this one.
            st.auto_drag = d;
            // the stroke begins where the button went down, not where the
            // pointer is once the drag is seen
            if (d.kind == State::AutoDrag::Draw) drag_frame(a, st, g, top, from, free);
        }
        if (resp.dragged && at && st.auto_drag.kind != State::AutoDrag::None && st.auto_drag.lane == l.id)
            drag_frame(a, st, g, top, *at, free);
        // The lane is compared, not the kind, so a drag that came to nothing is cleared as well.
        // Ending the gesture closes the live edits of all its frames into one undo step.
        if (resp.drag_stopped && st.auto_drag.lane == l.id) {
            st.auto_drag = {};
            st.auto_press.reset();
            a.session.end_value_gesture();
        }
        if (resp.clicked && at) {
            // A single click on a point and any click on a pattern change nothing. An added point
            // ends its gesture at once, so it is an undo step of its own.
            const Spot s = spot(g, l, top, bottom, *at);
            if (resp.double_clicked && s.kind == Spot::Point) {
                a.session.auto_point_delete(tid, l.id, std::size_t(s.payload));
            } else if (s.kind == Spot::Nothing || s.kind == Spot::Segment) {
                a.session.auto_point_add(tid, l.id, a.session.snap_t(std::max<std::int64_t>(g.at(at->x), 0), free), v_of(top, at->y));
                a.session.end_value_gesture();
            }
        }
        if (resp.secondary_clicked && at) {
            // Stored before the menu is asked for: `lane_menu` chooses its entries by this spot
            // and inserts patterns at this time.
            lane_menu_spot(ctx, l.id) = {spot(g, l, top, bottom, *at), g.at(at->x)};
            ask_menu(st, {MenuKind::AutoLane, tid, l.id, 0.0, at->x, at->y});
            st.lane_menu_taken = true;
        }
    }
}

// Draws each visible lane from back to front: ground, bar lines, present value, patterns, curve,
// points, playhead, then its header. `lp` is clipped to the lanes' area and `hp` to the header
// column, so neither side paints over the other while scrolling.
void draw_auto_lanes(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& g, const Rows& rows, const Rect& column) {
    gui::Context& ctx = ui.ctx();
    const gui::Painter lp = ui.painter().with_clip(g.rect.intersect(ui.painter().clip()));
    const studio::Canvas lc{lp, ctx, t};
    const Rect col{{column.min.x, g.rect.min.y}, {column.max.x, g.rect.max.y}};
    const gui::Painter hp = ui.painter().with_clip(col.intersect(ui.painter().clip()));
    const double spb = samples_per_beat(a.project, g.rate);
    // Read once, so all lanes and headers of a frame show the same position even if it moves on
    // meanwhile.
    const std::int64_t play = a.shared->position.load();
    const float left = g.rect.min.x, right = g.rect.max.x;
    const float play_x = g.x_of(play);
    const bool play_shown = play_x >= left && play_x <= right;
    // At least 1, since the beat is divided by it below.
    const double per_bar = double(std::max<std::uint32_t>(a.project.beats_per_bar, 1));
    LaneRemoval removal;
    std::vector<Vec2> path;
    for (const LaneRow& r : lane_rows(a.project, rows)) {
        if (r.top > g.rect.max.y || r.top + AUTO_LANE_H < g.rect.min.y) continue;
        const model::Track& tr = a.project.tracks[r.track];
        const automation::Lane& l = tr.auto_[r.lane];
        const float top = r.top, bottom = top + AUTO_LANE_H;
        // Packs the three bytes as 0xRRGGBB: 255, 128, 0 becomes 0xFF8000. The casts come first so
        // the shifts are done in the wider type.
        const Rgba colour = theme::rgb(t, theme::Rgb(tr.color[0]) << 16 | theme::Rgb(tr.color[1]) << 8 | tr.color[2]);
        lp.rect_filled({{left, top}, {right, bottom}}, {}, theme::mix(theme::grey(t, 0), theme::grey(t, 3), 0.55f));
        lp.line({left, bottom - 0.5f}, {right, bottom - 0.5f}, {1, theme::grey(t, 0)});
        // bar lines from the first bar in view to the last
        {
            const std::int64_t tl = std::max<std::int64_t>(g.at(left), 0), tr_ = g.at(right);
            const Rgba bar = alpha_of(theme::grey(t, 6), 90);
            // Rounding down may give a bar that begins left of the view; it is skipped below. With
            // 4 beats a bar and the left edge at beat 10, `n` starts at 2 (beat 8, skipped) and
            // the first line is at beat 12. The loop ends at the first bar past the right edge.
            for (double n = std::floor(a.project.beat_at(tl) / per_bar);; n += 1) {
                const std::int64_t bt = a.project.at_beat(n * per_bar);
                if (bt > tr_) break;
                const float x = g.x_of(bt);
                if (x < left) continue;
                lp.line({std::round(x) + 0.5f, top}, {std::round(x) + 0.5f, bottom}, {1, bar});
            }
        }
        const float now = y_of(top, automation::lane_current(l, a.project, tr));
        lp.line({left, now}, {right, now}, {1, alpha_of(theme::grey(t, 8), 18)});
        for (const auto& pt : l.patterns) {
            // Limited to the view, so the name of a pattern that began further left stays readable
            // at the left edge. A pattern wholly outside comes out with no width and is skipped.
            const float xs = std::max(g.x_of(pt.start), left), xe = std::min(g.x_of(pt.start + pt.len), right);
            if (xe - xs <= 0) continue;
            const Rect pr{{xs, top + 1}, {xe, bottom - 1}};
            lp.rect_filled(pr, gui::Corners::same(2), alpha_of(colour, 34));
            lp.rect_stroke(pr, gui::Corners::same(2), {1, alpha_of(colour, 120)});
            studio::text({lp.with_clip(pr.intersect(lp.clip())), ctx, t}, {xs + 4, top + 3}, {studio::HAlign::Left, studio::VAlign::Top},
                         std::string(shape_name(pt.shape)) + " \u00B7 " + automation::division_name(pt.cycle), "proportional", 9,
                         theme::mix(colour, theme::grey(t, 8), 0.4f));
        }
        if (l.points.empty() && l.patterns.empty()) {
            studio::text(lc, {left + 8, (top + bottom) / 2}, {studio::HAlign::Left, studio::VAlign::Center},
                         "Click to add points \u00B7 Shift-drag to draw \u00B7 right-click for a pattern", "proportional", 10,
                         theme::grey(t, 10));
        } else {
            // the curve, a sample every two points, with the area under it
            const Rgba line = l.on ? colour : alpha_of(colour, 70);
            path.clear();
            // Places where the lane has no value add nothing to the path; with fewer than two
            // samples neither area nor line is drawn.
            for (float x = left; x <= right; x += 2)
                if (const auto v = shown_value(l, g.at(x), spb)) path.push_back({x, y_of(top, *v)});
            if (path.size() > 1) {
                gui::Mesh m;
                const std::uint32_t fill = gui::premultiplied(alpha_of(colour, 22));
                // Two vertices a sample: the curve at the even index 2k and the lane's bottom at
                // 2k + 1. Each pair of neighbours makes a strip of two triangles, so 3 samples
                // give 6 vertices and 4 triangles.
                m.vertices.reserve(path.size() * 2);
                for (const Vec2& q : path) {
                    m.vertices.push_back({q, {0, 0}, fill});
                    m.vertices.push_back({{q.x, bottom - 1}, {0, 0}, fill});
                }
                for (std::uint32_t k = 0; k + 1 < path.size(); ++k) {
                    m.add_triangle(2 * k, 2 * k + 2, 2 * k + 3);
                    m.add_triangle(2 * k, 2 * k + 3, 2 * k + 1);
                }
                // The area goes first so that the line lies over it.
                lp.mesh(std::move(m));
                lp.polyline(path, {1.6f, line});
            }
            for (const auto& pt : l.points) {
                const float x = g.x_of(pt.t);
                // The margin of 6 is wider than a point's circle, so one half outside the view is
                // still drawn and cut by the clip instead of vanishing.
                if (x < left - 6 || x > right + 6) continue;
                lp.circle_filled({x, y_of(top, pt.v)}, 3.6f, theme::grey(t, 0));
                lp.circle_stroke({x, y_of(top, pt.v)}, 3.6f, {1.5f, line});
            }
        }
        if (play_shown) {
            lp.line({play_x, top}, {play_x, bottom}, {1, alpha_of(theme::accent(t), 160)});
            // Asks `lane_value`, not `shown_value`: the dot marks what the lane gives at the
            // playhead, without reading an off lane as if it were on.
            if (const auto v = automation::lane_value(l, play, spb)) lp.circle_filled({play_x, y_of(top, *v)}, 3, theme::grey(t, 8));
        }
        // the header: the target (its menu), the on switch, remove; the value, "+ Lane" and the mode button
        hp.rect_filled({{column.min.x, top}, {column.max.x - 1, bottom}}, {}, theme::mix(theme::grey(t, 0), theme::grey(t, 1), 0.6f));
        hp.rect_filled({{column.min.x, top}, {column.min.x + 4, bottom}}, {}, alpha_of(colour, 120));
        hp.line({column.min.x, bottom - 0.5f}, {column.max.x - 1, bottom - 0.5f}, {1, theme::grey(t, 0)});
        // The inset leaves room for the colour stripe on the left. The two rows of `lane_header`
        // reach 39 down from the top of this rectangle, so with 5 above and below AUTO_LANE_H must
        // be at least 49.
        ui.child(col, "autolane-head-" + std::to_string(l.id), [&](gui::Ui& c) {
            lane_header(a, c, t, tr, r.lane, {{column.min.x + 10, top + 5}, {column.max.x - 11, bottom - 5}}, play, spb, removal);
        });
    }
    // Done after the loop: removing earlier would leave the row indices and the references to
    // track and lane pointing at a changed list.
    if (removal) a.session.remove_auto_lane(removal->first, removal->second);
}

// Picked by the enum's number, so the names must stand in the order of `automation::Shape`. A
// number past the end reads "Sine".
const char* shape_name(automation::Shape s) {
    static constexpr const char* names[] = {"Sine", "Triangle", "Saw up", "Saw down", "Square", "Random", "Random steps"};
    const auto k = std::size_t(s);
    return k < std::size(names) ? names[k] : "Sine";
}

// Builds one entry a shape, each inserting over the same span. The span is the selected time range
// if the track lies within the selected tracks, otherwise four bars from the one clicked in. An
// unknown track gives an empty menu.
Menu pattern_menu(const app::App& a, std::uint64_t track, std::uint64_t lane, std::int64_t time) {
    Menu m;
    const model::Project& p = a.project;
    const int pos = p.track_index(track);
    if (pos < 0) return m;
    const double per_bar = double(std::max<std::uint32_t>(p.beats_per_bar, 1));
    std::int64_t start = 0, end = 0;
    bool from_range = false;
    if (a.time_range && a.time_range->second > a.time_range->first) {
        // Finds the first and last selected track; those between count too, so with tracks 1 and 4
        // selected, 2 and 3 are inside. With none selected `lo` stays at the track count, which is
        // above any position, and the test below fails.
        std::size_t lo = p.tracks.size(), hi = 0;
        for (std::size_t i = 0; i < p.tracks.size(); ++i)
            if (std::find(a.selected_tracks.begin(), a.selected_tracks.end(), p.tracks[i].id) != a.selected_tracks.end())
                lo = std::min(lo, i), hi = std::max(hi, i);
        if (lo <= std::size_t(pos) && std::size_t(pos) <= hi) {
            start = a.time_range->first;
            end = a.time_range->second;
            from_range = true;
        }
    }
    if (!from_range) {
        // With 4 beats a bar, a click at beat 10 falls in bar 2 counted from 0: the span is beats
        // 8 to 24 and the label reads "Bars 3.0 to 7.0".
        const double bar = std::floor(p.beat_at(std::max<std::int64_t>(time, 0)) / per_bar);
        start = p.at_beat(bar * per_bar);
        end = p.at_beat((bar + 4) * per_bar);
    }
    char label[80];
    std::snprintf(label, sizeof label, "Bars %.1f to %.1f", p.beat_at(start) / per_bar + 1, p.beat_at(end) / per_bar + 1);
    m.push_back(entries::caption(label, 10.5f));
    // Takes Steps as the last shape; one added after it in the enum would not be offered here or
    // in `pattern_editor`.
    for (std::uint8_t k = 0; k <= std::uint8_t(automation::Shape::Steps); ++k) {
        const auto shape = automation::Shape(k);
        // Everything is captured by value, because the entry runs after this function has
        // returned.
        m.push_back(entries::button(shape_name(shape), [track, lane, start, end, shape](app::App& x) {
            x.session.insert_auto_pattern(track, lane, start, end, shape);
        }));
    }
    return m;
}

namespace {

// The pattern editor's entries: each change goes through `set`, which is
// heard at once; `record` makes the change one undo step.
void pattern_editor(Menu& m, const automation::Pattern& pat, std::uint64_t track, std::uint64_t lane) {
    // The entries keep the id and not `pat`, which may have moved or gone by the time one is used.
    const std::uint64_t id = pat.id;
    // Applies an edit of the live pattern; `record` ends it as one step.
    auto change = [track, lane, id](std::function<void(automation::Pattern&)> edit, bool record) {
        // The pattern is looked up when the entry is used, so an edit changes its own field and
        // keeps what other entries have changed since the menu was built. If the pattern is gone
        // nothing happens.
        return [track, lane, id, edit = std::move(edit), record](app::App& x) {
            const automation::Lane* l = live_lane(x, track, lane);
            const automation::Pattern* now = l ? pattern_in(*l, id) : nullptr;
            if (!now) return;
            automation::Pattern q = *now;
            edit(q);
            x.session.auto_pattern_live(track, lane, q);
            if (record) x.session.end_value_gesture();
        };
    };
    m.push_back(entries::caption("Pattern", 0));
    m.back().dim = false;
    for (std::uint8_t k = 0; k <= std::uint8_t(automation::Shape::Steps); ++k) {
        const auto shape = automation::Shape(k);
        Entry e;
        e.kind = Entry::Kind::Chip;
        e.label = shape_name(shape);
        e.selected = pat.shape == shape;
        e.same_line = k > 0;
        e.act = change([shape](automation::Pattern& q) { q.shape = shape; }, true);
        m.push_back(std::move(e));
    }
    Entry cycle;
    cycle.kind = Entry::Kind::Combo;
    cycle.label = "Cycle";
    cycle.text_size = 11;
    cycle.format = automation::division_name(pat.cycle);
    for (const double beats : automation::division_lengths()) {
        Entry e = entries::button(automation::division_name(beats), change([beats](automation::Pattern& q) { q.cycle = beats; }, true));
        // A tolerance instead of equality, so a length that differs only by rounding still shows
        // as chosen.
        e.selected = std::fabs(pat.cycle - beats) <= 0.000001;
        cycle.children.push_back(std::move(e));
    }
    m.push_back(std::move(cycle));
    // Makes a slider for one float field, named by a member pointer. The builder captures by
    // reference as it is used only here; the slide function outlives it and so captures by value.
    auto slider = [&](const char* name, float automation::Pattern::*field, float lo, float hi) {
        Entry e;
        e.kind = Entry::Kind::Slider;
        e.label = name;
        e.value = pat.*field;
        e.min = lo;
        e.max = hi;
        e.format = "%.2f";
        e.slide = [track, lane, id, field](app::App& x, float v, bool ended) {
            const automation::Lane* l = live_lane(x, track, lane);
            const automation::Pattern* now = l ? pattern_in(*l, id) : nullptr;
            if (now) {
                automation::Pattern q = *now;
                q.*field = v;
                x.session.auto_pattern_live(track, lane, q);
            }
            // Outside the test for the pattern, so the gesture is closed even when the pattern
            // went away during the slide.
            if (ended) x.session.end_value_gesture();
        };
        m.push_back(std::move(e));
    };
    slider("Depth", &automation::Pattern::depth, 0, 1);
    slider("Centre", &automation::Pattern::center, 0, 1);
    slider("Curve", &automation::Pattern::curve, -1, 1);
    slider("Phase", &automation::Pattern::phase, 0, 1);
    slider("Randomise", &automation::Pattern::random, 0, 1);
    // Square and Steps share the field `width`; the name and the range of its slider depend on the
    // shape.
    if (pat.shape == automation::Shape::Square) slider("Pulse width", &automation::Pattern::width, 0.05f, 0.95f);
    if (pat.shape == automation::Shape::Steps) slider("Smooth", &automation::Pattern::width, 0, 1);
    // One step of a linear congruential generator in unsigned arithmetic, which wraps on overflow.
    // The new seed follows from the old one alone: 0 becomes 12345.
    Entry reseed = entries::button("New random", change([](automation::Pattern& q) { q.seed = q.seed * 1103515245u + 12345u; }, true),
                                   "A different set of random values");
    reseed.kind = Entry::Kind::Chip;
    m.push_back(std::move(reseed));
    Entry bake = entries::button("Bake to points", [track, lane, id](app::App& x) { x.session.bake_auto_pattern(track, lane, id); },
                                 "Turn the pattern into points you can move and draw over");
    bake.same_line = true;
    m.push_back(std::move(bake));
    Entry del = entries::button("Delete", [track, lane, id](app::App& x) { x.session.delete_auto_pattern(track, lane, id); });
    del.same_line = true;
    del.tint = [](const theme::Theme& t) { return theme::rgba(t.error); };
    m.push_back(std::move(del));
}

}  // namespace

// Puts the entries for what was clicked first, a pattern's editor or a point's commands, then
// those for the whole lane. The menu is empty when the track or the lane no longer exists.
Menu lane_menu(const app::App& a, std::uint64_t track, std::uint64_t lane, const LaneSpot& at) {
    Menu m;
    const model::Track* t = a.project.track(track);
    const automation::Lane* l = nullptr;
    if (t)
        for (const auto& x : t->auto_)
            if (x.id == lane) l = &x;
    if (!l) return m;
    const Spot& s = at.spot;
    if (s.kind == Spot::PatternStart || s.kind == Spot::PatternEnd || s.kind == Spot::PatternBody) {
        // Looked up by id, as the pattern may have been deleted or baked since the click; then the
        // editor is left out and the lane's entries remain.
        if (const automation::Pattern* pat = pattern_in(*l, s.payload)) {
            pattern_editor(m, *pat, track, lane);
            m.push_back(entries::separator());
        }
    } else if (s.kind == Spot::Point) {
        const std::size_t k = std::size_t(s.payload);
        m.push_back(entries::button("Delete point", [track, lane, k](app::App& x) { x.session.auto_point_delete(track, lane, k); }));
        m.push_back(entries::button("Straighten line", [track, lane, k](app::App& x) { x.session.straighten_auto_point(track, lane, k); }));
        m.push_back(entries::separator());
    }
    m.push_back(entries::submenu("Insert pattern", pattern_menu(a, track, lane, at.time)));
    if (!l->points.empty())
        m.push_back(entries::button("Clear points", [track, lane](app::App& x) { x.session.clear_auto_lane(track, lane, false); }));
    // Also offered when the lane holds patterns and no points, which "Clear points" is not; the
    // last argument tells the two commands apart.
    if (!l->points.empty() || !l->patterns.empty())
        m.push_back(entries::button("Clear lane", [track, lane](app::App& x) { x.session.clear_auto_lane(track, lane, true); }));
    return m;
}

std::string lane_title(const automation::Lane& l) {
    std::string name = l.info ? l.info->name : automation::target_label(l.target);
    std::size_t chars = 0, cut = name.size();
    // Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are passed
    // over. `cut` is the byte where the 18th character starts, so a cut never splits a character.
    for (std::size_t k = 0; k < name.size(); ++k)
        if ((static_cast<unsigned char>(name[k]) & 0xC0) != 0x80 && ++chars == 18) cut = k;
    // A name of 18 characters stays whole. One of 20 keeps its first 17 and gets the ellipsis,
    // which makes 18 again.
    if (chars >= 19) name = name.substr(0, cut) + "\u2026";
    return name;
}

void add_first_free_lane(app::App& a, std::uint64_t track) { a.session.add_first_free_lane(track); }

// Sorts the possible targets into one submenu a group, and splits a long group again by the first
// part of its labels. Empty when the track or the lane is gone.
Menu lane_target_menu(const app::App& a, std::uint64_t track, std::uint64_t lane) {
    Menu m;
    const model::Track* t = a.project.track(track);
    if (!t) return m;
    const automation::Lane* l = nullptr;
    for (const auto& x : t->auto_)
        if (x.id == lane) l = &x;
    if (!l) return m;
    const auto all = automation::choices(a.project, *t);
    // A linear search keeps the groups in the order in which the choices first name them; a set
    // would sort them.
    std::vector<std::string> groups;
    for (const auto& c : all)
        if (std::find(groups.begin(), groups.end(), c.group) == groups.end()) groups.push_back(c.group);
    auto entry = [&](const automation::Choice& c, std::string label) {
        // The choice is copied into the action, since the list it comes from ends with this
        // function.
        Entry e = entries::button(std::move(label), [track, lane, c](app::App& x) { x.session.set_lane_target(track, lane, c.target, c.info); });
        e.selected = c.target == l->target;
        return e;
    };
    auto prefix = [](const std::string& s) {
        const auto k = s.rfind(" \u00B7 ");
        return k == std::string::npos ? std::string() : s.substr(0, k);
    };
    for (const std::string& g : groups) {
        // Pointers into `all`, which isn't changed while they are in use.
        std::vector<const automation::Choice*> in;
        std::vector<std::string> prefixes;
        for (const auto& c : all)
            if (c.group == g) {
                in.push_back(&c);
                const std::string p = prefix(c.label());
                if (!p.empty() && std::find(prefixes.begin(), prefixes.end(), p) == prefixes.end()) prefixes.push_back(p);
            }
        Menu body;
        // Up to 24 choices are listed flat with their full labels. So is a longer group with fewer
        // than two prefixes, where a split would only add a level: 30 choices under one prefix
        // stay one list.
        if (in.size() <= 24 || prefixes.size() < 2) {
            for (const auto* c : in) body.push_back(entry(*c, c->label()));
        } else {
            // Choices without a prefix fit no submenu and would be lost below, so they go in
            // first, directly.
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
