// The tempo lane below the click strip: a header with the tempo at the
// playhead, "Clear" and its menu, and the lane with a value grid, the tempo
// curve (ramps drawn as they play, steps square) and a circle per tempo
// change plus one for the first tempo, labelled while hovered. Dragging a
// circle changes its tempo (and a change's beat, snapped), a double-click
// adds a change, Alt-click or the point's menu removes one, the menu picks
// its ramp; the bottom edge drags the lane's height. Each gesture is one
// undo step through the live tempo commands.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ui/arrange/menu_entries.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/arrange/view.hpp"
#include "ui/arrange/warp_memory.hpp"
#include "ui/studio.hpp"

namespace ui::arrange {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

struct Axis {
    double lo = 100, hi = 140;
    float top = 0, bottom = 0;  // the insets' lines
    float usable() const { return bottom - top; }
    float y(double v) const { return bottom - float(double(usable()) * (v - lo) / std::max(hi - lo, 0.000001)); }
};

// Any shape number above 3 gets the last name, which keeps the index inside the table.
const char* shape_label(std::uint8_t s) {
    static constexpr const char* names[] = {"Straight", "Ease in", "Ease out", "Ease in and out"};
    return names[std::min<std::uint8_t>(s, 3)];
}

// The cast to unsigned char matters: std::tolower is undefined for a negative value, which a plain
// char may hold.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string fmt2(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// Beats count from 0 and bars from 1, with the fraction kept: in a project with 4 beats per bar,
// beat 6 is bar 2.5. A project with 0 beats per bar is treated as having 1, so the division is
// defined.
double bar_of(const model::Project& p, double beat) { return beat / double(std::max<std::uint32_t>(p.beats_per_bar, 1)) + 1; }

// Applies a change without closing the gesture. Whoever calls this must call end_tempo_change()
// afterwards: at once for a menu pick or an added point, on release for a drag that calls it on
// many frames.
void live(app::App& a, app::TempoChange c) {
    a.session.change_tempo_live(c);
}

void clear_changes(app::App& a) {
    app::TempoChange c;
    c.kind = app::TempoChange::Kind::ClearPoints;
    live(a, c);
    a.session.end_tempo_change();
}

}  // namespace

// While a point is dragged the range is the one stored when the drag began. If it followed the
// changing tempo, the scale would slide under the pointer and the same pointer position would mean
// a different BPM each frame.
TempoAxis tempo_axis(const model::Project& p, const std::optional<tempo_lane::Drag>& drag) {
    if (drag) return {drag->low, drag->high};
    double mn = p.bpm, mx = p.bpm;
    for (const auto& q : p.tempo_map) mn = std::min(mn, q.bpm), mx = std::max(mx, q.bpm);
    // Half the spread plus 10 BPM of room, but at least 20 either side of the middle. A song at
    // 120 without changes shows 100..140; adding a change to 180 gives centre 150 and half-height
    // 40, so 110..190.
    const double c = (mn + mx) / 2, h = std::max((mx - mn) / 2 + 10, 20.0);
    // The cut at 20 and 300 matches the limits a drag puts on a tempo, so a single tempo of 290
    // shows 270..300.
    return {std::max(c - h, 20.0), std::min(c + h, 300.0)};
}

// Picks the smallest step whose lines are at least 16 units apart on screen. For 100..140 over a
// height of 80, s is 0.5 BPM per unit: 5 BPM gives a spacing of 10 and is too dense, 10 BPM gives
// 20 and is taken. When even 50 is too dense the step is 100.
double tempo_grid_step(double lo, double hi, float usable) {
    const double s = (hi - lo) / std::max(double(usable), 1.0);
    for (const double step : {5.0, 10.0, 20.0, 25.0, 50.0})
        if (step / s >= 16) return step;
    return 100;
}

// No index means the song's first tempo, which is not an entry of tempo_map. An index past the end
// gives an empty text.
std::string tempo_point_label(const model::Project& p, std::optional<std::size_t> index) {
    if (!index) return fmt2(p.bpm) + " BPM (the song's first tempo)";
    if (*index >= p.tempo_map.size()) return {};
    const auto& q = p.tempo_map[*index];
    std::string s = fmt2(q.bpm) + " BPM at bar " + fmt2(bar_of(p, q.beat));
    // A straight ramp (shape 0) reads ", ramping"; a curved one uses its menu name in lower case,
    // such as ", ease in".
    if (q.ramp) s += q.shape == 0 ? std::string(", ramping") : ", " + lower(shape_label(q.shape));
    return s;
}

// Also run from a menu entry that holds the index it was built with, so an index the list no
// longer has is ignored and leaves the status text alone.
void tempo_remove(app::App& a, std::size_t index) {
    if (index >= a.project.tempo_map.size()) return;
    app::TempoChange c;
    c.kind = app::TempoChange::Kind::RemovePoint;
    c.index = index;
    live(a, c);
    a.session.end_tempo_change();
    a.status = "Tempo change deleted";
}

Menu tempo_header_menu(const app::App& a) {
    return {entries::button("Remove every tempo change", [](app::App& x) { clear_changes(x); }, {}, !a.project.tempo_map.empty())};
}

// Entries run after this function has returned, so each one keeps its own copy of the index and of
// the ramp values. With an index past the end no entry counts as a ramp, and the step choice is
// the one marked.
Menu tempo_point_menu(const app::App& a, std::size_t index) {
    Menu m;
    const auto& pts = a.project.tempo_map;
    const bool ramp = index < pts.size() && pts[index].ramp;
    const std::uint8_t shape = index < pts.size() ? std::min<std::uint8_t>(pts[index].shape, 3) : 0;
    m.push_back(entries::caption("How the tempo gets here", 0));
    auto choice = [&](std::string label, bool on, std::uint8_t sh, std::string hover) {
        Entry e = entries::button(std::move(label), [index, on, sh](app::App& x) {
            app::TempoChange c;
            c.kind = app::TempoChange::Kind::SetRamp;
            c.index = index;
            c.ramp = on;
            c.shape = sh;
            live(x, c);
            x.session.end_tempo_change();
        }, std::move(hover));
        // The step entry is marked whenever the point is no ramp, whatever shape it still stores;
        // a ramp entry needs its shape to match too. The shape was capped at 3 above, so a larger
        // number marks the last ramp entry.
        e.selected = on ? ramp && shape == sh : !ramp;
        m.push_back(std::move(e));
    };
    choice("At once (a step)", false, 0, {});
    choice("Ramp, straight", true, 0, "Glides evenly from the tempo before");
    choice("Ramp, ease in", true, 1, "Starts slowly, then speeds into the new tempo");
    choice("Ramp, ease out", true, 2, "Moves quickly at first, then settles into the new tempo");
    choice("Ramp, ease in and out", true, 3, "Starts and ends gently: an S-curve");
    m.push_back(entries::separator());
    m.push_back(entries::button("Delete this tempo change", [index](app::App& x) { tempo_remove(x, index); }));
    return m;
}

// The grip is 6 units tall and reaches 3 beyond the band on its lower side. The result is true
// while the edge is hovered or dragged.
bool tempo_edge(app::App& a, gui::Ui& ui, const Rect& band) {
    gui::Context& ctx = ui.ctx();
    const gui::Response r =
        ui.interact(ui.make_id("tempo-edge"), {{band.min.x, band.max.y - 3}, {band.max.x, band.max.y + 3}}, gui::Sense::ClickAndDrag);
    if (r.hovered) ctx.set_cursor(gui::Cursor::ResizeV);
    // The movement is added to app::tempo_height(), not to the raw setting, because a double-click
    // stores 0 there, a value outside the 40..360 a drag can store.
    if (r.dragged) a.settings.tempo_h = std::clamp(app::tempo_height(a.settings) + r.drag_delta.y, 40.0f, 360.0f);
    if (r.double_clicked) a.settings.tempo_h = 0;
    return r.hovered || r.dragged;
}

// Draws and handles input in one pass, so order counts: the axis is fixed first, the curve is
// drawn from the tempos as they stand, and only then do the points apply edits. The drag record is
// held by reference from the context and therefore lasts from frame to frame.
void tempo_lane(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& g, const Rect& band, bool edge_lit) {
    gui::Context& ctx = ui.ctx();
    State& st = state(ctx);
    const model::Project& p = a.project;
    const float left = g.rect.min.x;
    const Rect lane{{left, band.min.y}, {band.max.x, band.max.y}};
    const Rect cell{band.min, {left, band.max.y}};
    const gui::Painter bp = ui.painter().with_clip(band.intersect(ui.painter().clip()));
    const studio::Canvas cv{bp, ctx, t};
    // the backgrounds and their lines
    bp.rect_filled({cell.min, {cell.max.x - 1, cell.max.y}}, {}, std::string_view(t.key) == "graphite" ? theme::rgba(0x292A2C) : theme::shade(t, 32));
    bp.rect_filled(lane, {}, theme::mix(theme::shade(t, 24), theme::grey(t, 3), 0.4f));
    bp.line({band.min.x, band.max.y - 0.5f}, {band.max.x, band.max.y - 0.5f}, {1, theme::shade(t, 54)});
    bp.line({cell.max.x - 0.5f, band.min.y}, {cell.max.x - 0.5f, band.max.y}, {1, theme::shade(t, 54)});
    std::optional<tempo_lane::Drag>& drag = tempo_drag(ctx);
    const TempoAxis range = tempo_axis(p, drag);
    const Axis ax{range.lo, range.hi, band.min.y + 7, band.max.y - 7};
    // Not const: a drag further down changes the project and then takes a new view.
    tempo::Map map = p.tempo_view();
    // the header: its texts, its hover text and menu, "Clear"
    studio::text(cv, {cell.min.x + 10, cell.min.y + 6}, {studio::HAlign::Left, studio::VAlign::Top}, "Tempo", "proportional", 12,
                 theme::shade(t, 222));
    studio::text(cv, {cell.min.x + 10, cell.max.y - 6}, {studio::HAlign::Left, studio::VAlign::Bottom},
                 fmt2(map.bpm_at(double(a.shared->position.load()))) + " BPM here", "proportional", 10.5f, theme::shade(t, 150));
    const std::optional<Vec2> at = ctx.input().pointer;
    if (!p.tempo_map.empty()) {
        const Rect clear{{cell.max.x - 47, cell.min.y + 4}, {cell.max.x - 7, cell.min.y + 20}};
        const gui::Response c = ui.interact(ui.make_id("tempo-clear"), clear, gui::Sense::Click);
        bp.rect_filled(clear, gui::Corners::same(3), c.hovered ? theme::mix(theme::shade(t, 40), theme::accent(t), 0.25f) : theme::shade(t, 40));
        studio::text(cv, clear.center(), {studio::HAlign::Center, studio::VAlign::Center}, "Clear", "proportional", 10, theme::shade(t, 222));
        ctx.hover_text(c, "Remove every tempo change: the whole song plays at its first tempo, " + fmt2(p.bpm) +
                              " BPM (Ctrl+Z brings them back)");
        if (c.clicked) {
            clear_changes(a);
            a.status = "Tempo changes removed";
        }
    }
    const gui::Response head = ui.interact(ui.make_id("tempo-head"), cell, gui::Sense::Click);
    ctx.hover_text(head, "The tempo track. Double-click the line to add a tempo change; drag a point to change it; right-click it for a "
                         "ramp, a curve or to delete it (Alt-click deletes too). Drag the lane's bottom edge to make it taller.");
    if (head.secondary_clicked && at) ask_menu(st, {MenuKind::TempoHeader, 0, 0, 0.0, at->x, at->y});
    if (edge_lit) bp.line({band.min.x, band.max.y - 1}, {band.max.x, band.max.y - 1}, {2, theme::accent(t)});
    // the value grid
    const gui::Painter lp = ui.painter().with_clip(lane.intersect(ui.painter().clip()));
    const studio::Canvas lcv{lp, ctx, t};
    const double step = tempo_grid_step(ax.lo, ax.hi, ax.usable());
    const Rgba grid = theme::shade(t, 100);
    // Starts at the first multiple of the step that is not below the range, so 105 with a step of
    // 10 starts at 110. The 1e-9 keeps the top line when repeated adding ends a hair above hi.
    for (double v = step * std::ceil(ax.lo / step); v <= ax.hi + 1e-9; v += step) {
        lp.line({left, ax.y(v)}, {lane.max.x, ax.y(v)}, {1, {grid.r, grid.g, grid.b, 40}});
        char b[16];
        std::snprintf(b, sizeof b, "%.0f", v);
        studio::text(lcv, {left + 3, ax.y(v) - 1}, {studio::HAlign::Left, studio::VAlign::Bottom}, b, "proportional", 8.5f,
                     {grid.r, grid.g, grid.b, 150});
    }
    // the curve, a sample every two points: ramps slope, other changes step
    std::vector<Vec2> curve;
    for (float x = left; x <= lane.max.x + 1; x += 2) {
        // Positions before the song's start are read as time 0, so the line stays level there.
        const double tt = double(std::max<std::int64_t>(g.at(x), 0));
        const Vec2 q{x, ax.y(map.bpm_at(tt))};
        if (!curve.empty() && std::abs(q.y - curve.back().y) > 0.5f) {
            const double beat = map.beat_at(tt);
            const auto next = std::find_if(p.tempo_map.begin(), p.tempo_map.end(), [&](const tempo::TempoPoint& c) { return c.beat > beat; });
            // A jump gets an extra corner at the old height, so it is drawn upright and not as a
            // slant across two units: from (10, 40) to (12, 60) the line passes (12, 40). If the
            // next change is a ramp the difference is taken as its slope and no corner is added.
            if (next == p.tempo_map.end() || !next->ramp) curve.push_back({x, curve.back().y});
        }
        curve.push_back(q);
    }
    const Rgba accent = theme::accent(t);
    if (curve.size() > 1) lp.polyline(curve, {2, accent});
    // the points: the first tempo, then each change
    bool hovered_any = false;
    const std::uint8_t mods = ctx.input().mods;
    const auto handles = tempo_lane::handles(p.bpm, p.tempo_map);
    for (const tempo_lane::Handle& h : handles) {
        const float x = g.x_of(tempo::round_frame(map.time_at(h.beat)));
        // The margin of 6 is half the grab square, so a circle partly over the lane's edge can
        // still be grabbed.
        if (x < left - 6 || x > lane.max.x + 6) continue;
        const float y = ax.y(h.bpm);
        const bool change = h.kind == 1;
        // The id is built from kind and index, so it stays the same while the point moves. This
        // relies on a drag never carrying a change past its neighbours, which the limits on its
        // beat ensure.
        const gui::Response r = ui.interact(ui.make_id("tempo-point").with(std::uint64_t(h.kind)).with(std::uint64_t(h.index)),
                                            {{x - 6, y - 6}, {x + 6, y + 6}}, gui::Sense::ClickAndDrag);
        // The index is compared for changes only, since there is just one first tempo. It is
        // worked out before a new drag is recorded below, so the frame that starts a drag moves
        // nothing.
        const bool held = drag && drag->handle.kind == h.kind && (!change || drag->handle.index == h.index);
        const bool lit = r.hovered || held;
        const bool ramps = change && p.tempo_map[h.index].ramp;
        lp.circle_filled({x, y}, lit ? 5.5f : 4.5f, ramps ? theme::mix(accent, theme::shade(t, 222), 0.4f) : accent);
        lp.circle_stroke({x, y}, 4.5f, {1, theme::shade(t, 24)});
        if (lit) {
            studio::text(lcv, {x + 8, y - 6}, {studio::HAlign::Left, studio::VAlign::Bottom},
                         tempo_point_label(p, change ? std::optional(h.index) : std::nullopt), "proportional", 10, theme::shade(t, 222));
            hovered_any = true;
        }
        if (r.drag_started) drag = tempo_lane::Drag{h, ax.lo, ax.hi, h.bpm, h.beat, x, y};
        if (r.dragged && at && held) {
            const double k = (mods & gui::Shift) ? 0.1 : 1.0;
            // Worked out from the values at the start of the drag, so rounding does not add up
            // over frames. With a range of 100..140 over 80 units, moving 20 up from 120 gives 120
            // + 20 * 40 / 80 = 130, or 121 with Shift.
            double bpm = drag->start_bpm - k * double(at->y - drag->y) * (drag->high - drag->low) / std::max(double(ax.usable()), 1e-6);
            bpm = std::round(std::clamp(bpm, 20.0, 300.0) * 100) / 100;
            app::TempoChange c;
            c.kind = app::TempoChange::Kind::SetTempo;
            c.bpm = bpm;
            // Only a change sends an index and a beat; the first tempo leaves both at their
            // defaults and cannot move in time.
            if (change) {
                c.index = h.index;
                double beat = drag->start_beat;
                // Below 4 units of sideways movement the starting beat is kept, so an up-and-down
                // drag does not shift the change in time. Coming back within 4 units restores that
                // beat.
                if (std::abs(at->x - drag->x) >= 4) {
                    beat = map.beat_at(double(std::max<std::int64_t>(g.at(std::max(at->x, left)), 0)));
                    const auto grid_beats = a.session.grid_beats();
                    // Rounds to the nearest grid line unless Ctrl is held: with a grid of 0.25,
                    // beat 5.13 becomes 5.25.
                    if (grid_beats && *grid_beats > 0 && !(mods & gui::Ctrl)) beat = std::round(beat / *grid_beats) * *grid_beats;
                }
                const auto& pts = p.tempo_map;
                // Applied after snapping, since a grid line may lie on or beyond a neighbour.
                // Between changes at beats 4 and 8, a pointer at beat 9 gives 7.999. The first
                // change stays at least 0.001 after the song's start.
                const double lo = h.index > 0 ? pts[h.index - 1].beat + 0.001 : 0.001;
                beat = std::max(beat, lo);
                if (h.index + 1 < pts.size()) beat = std::min(beat, pts[h.index + 1].beat - 0.001);
                c.beat = std::max(beat, 0.001);
            }
            live(a, c);
            // The remaining points and the double-click below need the edited tempos. The curve is
            // already drawn and follows in the next frame.
            map = p.tempo_view();
        }
        if (r.drag_stopped && held) {
            // Dropping the record also lets tempo_axis() fit the range to the new tempos again.
            drag.reset();
            a.session.end_tempo_change();
        }
        if (change && r.clicked && (mods & gui::Alt)) {
            tempo_remove(a, h.index);
            // Leaves at once because the handles still carry the indices from before the removal,
            // and the last of them would now read past the end of tempo_map.
            return;
        }
        // The request's clip field carries the index of the tempo change here, not a clip id.
        if (change && r.secondary_clicked && at) ask_menu(st, {MenuKind::TempoPoint, 0, h.index, 0.0, at->x, at->y});
    }
    // a double-click on the line adds a change
    const gui::Response r = ui.interact(ui.make_id("tempo-lane"), lane, gui::Sense::Click);
    // A double-click on a circle must not put a second change beneath it, hence the check that no
    // point is lit.
    if (r.double_clicked && at && !hovered_any && !drag) {
        a.session.zoom = a.zoom;
        a.session.scroll = a.scroll;
        const std::int64_t tt = a.session.snap_t(std::max<std::int64_t>(g.at(at->x), 0), false);
        const double beat = map.beat_at(double(tt));
        // Uses the same 0.001 beat that a drag keeps between neighbours. The start of the song is
        // refused as well, as the first tempo already sits there.
        const bool taken = std::any_of(p.tempo_map.begin(), p.tempo_map.end(), [&](const tempo::TempoPoint& c) { return std::abs(c.beat - beat) <= 0.001; });
        if (beat > 0.001 && !taken) {
            app::TempoChange c;
            c.kind = app::TempoChange::Kind::AddPoint;
            c.beat = beat;
            // The new change takes the tempo already in force at its beat, rounded to two
            // decimals, so it appears on the curve under the pointer's time.
            c.bpm = std::round(map.bpm_at_beat(beat) * 100) / 100;
            live(a, c);
            a.session.end_tempo_change();
            a.status = "Tempo change at bar " + fmt2(bar_of(p, beat)) + ": drag it up or down";
        }
    }
}

}  // namespace ui::arrange
