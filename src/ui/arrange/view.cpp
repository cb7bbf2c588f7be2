// The arrangement view's frame: the bands, navigation, the lanes' pointer
// gestures and their drags, the ruler with the loop strip, the click strip
// and the header column's splitter.
#include "ui/arrange/view.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "edit/clips.hpp"
#include "ui/arrange/toolbar.hpp"
#include "ui/instruments/piano_roll.hpp"
#include "ui/studio.hpp"

namespace ui::arrange {

using gui::Rect;
using gui::Rgba;
using gui::Vec2;

namespace {

// A linear search, so the loops below that call it for every clip cost the clip count times the
// selection size.
bool has(const std::vector<std::uint64_t>& v, std::uint64_t id) { return std::find(v.begin(), v.end(), id) != v.end(); }

// Gives 0 while the tempo track is hidden, so lanes_rect can add it to the other band heights
// without a case of its own.
float tempo_lane_h(const app::App& a) { return a.show_tempo_track ? app::tempo_height(a.settings) : 0.0f; }

// Snapping by the session's grid, with the view's zoom and scroll.
std::int64_t snap(app::App& a, std::int64_t t, bool free) {
    // The session has its own zoom and scroll. They are written before the call so that snap_t
    // does not work with values left from an earlier frame.
    a.session.zoom = a.zoom;
    a.session.scroll = a.scroll;
    return a.session.snap_t(t, free);
}

// Times before the song's start become 0. Without move_play the locator alone moves and playback
// is left as it is; lane_click does this while the song plays, and a finished marquee does it too.
void locate(app::App& a, std::int64_t t, bool move_play) {
    t = std::max<std::int64_t>(t, 0);
    a.locator = t;
    if (!move_play) return;
    a.shared->position.store(t);
    a.shared->seek.store(t);
    a.play_start = t;
}

// The row under y: the first track when above the lanes, the last below them.
std::size_t row_at(const Rows& rows, const Lanes& g, float y) {
    // The test includes a row's top and excludes its bottom, so a y on the border of two rows
    // belongs to the lower one. Rows of height 0 cannot be hit.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].second > 0 && rows[i].first <= y && y < rows[i].first + rows[i].second) return i;
    // An empty layout gives 0 as well, so the result is an index to use only after checking that
    // there is a track; the callers test the track count or clamp first.
    return y < g.rect.min.y || rows.empty() ? 0 : rows.size() - 1;
}

// The selected clips with their tracks, in track order.
std::vector<std::pair<std::size_t, model::Clip>> selected_with_tracks(const app::App& a) {
    // The clips are copied, not referenced. A drag keeps these copies as the state at the press,
    // which the live edits of later frames do not touch.
    std::vector<std::pair<std::size_t, model::Clip>> out;
    for (std::size_t i = 0; i < a.project.tracks.size(); ++i)
        for (const auto& c : a.project.tracks[i].clips)
            if (has(a.selected_clips, c.id)) out.emplace_back(i, c);
    return out;
}

// The selection stores the track's id, not its index, so it still means the same track after
// tracks are reordered. An index past the end changes nothing.
void select_track(app::App& a, std::size_t i) {
    if (i < a.project.tracks.size()) a.selected_track = a.project.tracks[i].id;
}

// The selection takes in the clips that a group with linked editing ties to
// the selected ones.
void expand_group(app::App& a) {
    // The selection goes through the session's set and comes back as additions: clips already
    // selected keep their places in the vector and the new ones are appended. Whatever sel_clips
    // held before is overwritten.
    a.session.sel_clips = std::set<std::uint64_t>(a.selected_clips.begin(), a.selected_clips.end());
    a.session.expand_group_selection();
    for (const std::uint64_t id : a.session.sel_clips)
        if (!has(a.selected_clips, id)) a.selected_clips.push_back(id);
}

// The clip and the clips a group with linked editing ties to it.
std::vector<std::uint64_t> linked_with(app::App& a, std::uint64_t id) {
    // This replaces the session's selection with the one clip and its mates. A caller that goes on
    // using sel_clips must fill it again, as lane_click does after removing them.
    a.session.sel_clips = {id};
    a.session.expand_group_selection();
    return {a.session.sel_clips.begin(), a.session.sel_clips.end()};
}

// Whether a track lies inside the folder with that id, at any depth.
bool descends_from(const model::Project& p, std::size_t k, std::uint64_t folder) {
    // Climbs the parent links from track k. The track's own id is not compared, so a folder does
    // not descend from itself, and a parent id that no track has ends the climb with false.
    std::optional<std::uint64_t> up = p.tracks[k].parent;
    // The depth limit ends the walk even if the parent links form a circle.
    for (int depth = 0; up && depth < 33; ++depth) {
        if (*up == folder) return true;
        const int at = p.track_index(*up);
        if (at < 0) return false;
        up = p.tracks[std::size_t(at)].parent;
    }
    return false;
}

// Tells update_drag which rows a moved clip may not land on: a folder's own row, and any track
// that hidden() reports.
bool folder_blocked(const model::Project& p, std::size_t k) { return p.tracks[k].is_folder() || hidden(p, k); }

// Runs for each frame of a drag that has a pointer. Clip moves, gains and loop moves are computed
// from the values stored at the press plus the whole pointer travel, not from the previous frame's
// result, so rounding and snapping do not add up.
void update_drag(app::App& a, Drag& d, const Lanes& g, const Rows& rows, std::uint8_t mods, Vec2 at) {
    // The raw t can be negative when the pointer is left of the song's start. The envelope point
    // is the one case that uses it; the others take tc, held to 0, or its snapped form ts.
    const std::int64_t t = g.at(at.x), tc = std::max<std::int64_t>(t, 0);
    const bool free = mods & gui::Ctrl;
    const std::int64_t ts = snap(a, tc, free);
    const std::size_t nt = a.project.tracks.size();
    switch (d.kind) {
        case Drag::Move: {
            // Read anew each frame, so pressing or releasing Alt in the middle of a drag counts.
            // finish_drag uses the value of the last update.
            d.copy = mods & gui::Alt;
            // The snapped value is the anchor's new place, not the pointer's, so the clip's start
            // lands on the grid wherever it was grabbed. With the anchor at 48000, a press at
            // 60000 and the pointer at 84500, 72500 is snapped; if that gives 72000, dt is 24000.
            const std::int64_t anchor = snap(a, sat::add(d.anchor, tc - d.press_t), free);
            std::int64_t earliest = INT64_MAX;
            std::size_t lo = nt, hi = 0;
            for (const auto& [k, c] : d.moved) earliest = std::min(earliest, c.start), lo = std::min(lo, k), hi = std::max(hi, k);
            // One offset serves all the clips, which keeps their spacing, and it stops where the
            // earliest reaches 0: with the earliest at 1000, a wish for -5000 becomes -1000.
            d.dt = std::max(anchor - d.anchor, -earliest);
            // Must come before the clamp: without tracks its bounds would be 0 and -1, and
            // std::clamp needs the lower bound not to exceed the upper.
            if (nt == 0 || d.moved.empty()) break;
            // The row offset is limited so that the topmost and the lowest moved clip both stay on
            // existing tracks. With 5 tracks and clips on tracks 1 and 3, dk can be -1, 0 or 1.
            const int dk = std::clamp(int(row_at(rows, g, at.y)) - int(d.track), -int(lo), int(nt) - 1 - int(hi));
            bool ok = true;
            for (const auto& m : d.moved) ok = ok && !folder_blocked(a.project, std::size_t(int(m.first) + dk));
            // If one clip would land on a blocked row, the whole group keeps the last offset that
            // fitted, so the clips never separate. The time offset set above still follows the
            // pointer.
            if (ok) d.dk = dk;
            break;
        }
        case Drag::TrimStart:
        case Drag::TrimEnd: a.session.trim_live(d.pressed, d.clip, d.kind == Drag::TrimEnd, ts); break;
        case Drag::FadeIn:
        case Drag::FadeOut:
            a.selection_to_session();
            // The fade gets tc, not ts, so the position handed over is not snapped to the grid.
            a.session.fade_live(d.clip, d.kind == Drag::FadeOut, tc);
            break;
        // Upward travel raises the gain by 0.25 dB a point, or 0.05 with Shift: 40 points up give
        // +10 dB or +2 dB. d.gains holds the gains of the press, so the whole travel is applied to
        // them each time.
        case Drag::Gain: a.session.clip_gain_live(d.gains, (d.press_y - at.y) * (mods & gui::Shift ? 0.05f : 0.25f)); break;
        case Drag::Marquee: {
            d.x = at.x;
            d.y = at.y;
            // The selection is rebuilt from nothing at each update, so a clip that the rectangle
            // no longer touches drops out again.
            a.selected_clips.clear();
            // The corners are put in order here and on the next line, so the marquee works in
            // whichever direction it is drawn.
            const std::int64_t t0 = g.at(std::min(d.press_x, d.x)), t1 = g.at(std::max(d.press_x, d.x));
            const float y0 = std::min(d.press_y, d.y), y1 = std::max(d.press_y, d.y);
            for (std::size_t i = 0; i < std::min(rows.size(), nt); ++i) {
                // Rows of height 0 are passed over, so clips on tracks that take no space cannot
                // be caught unseen. A row that the rectangle only partly covers counts.
                if (rows[i].second <= 0 || rows[i].first > y1 || rows[i].first + rows[i].second < y0) continue;
                for (const auto& c : a.project.tracks[i].clips)
                    if (c.start < t1 && c.end() > t0) a.selected_clips.push_back(c.id);
            }
            break;
        }
        case Drag::Range: {
            const std::size_t row = std::min(row_at(rows, g, at.y), nt ? nt - 1 : 0);
            // The band runs from the pressed track to the one under the pointer, upward or
            // downward. Only hi can then grow, because a folder's members come after it in track
            // order.
            const std::size_t lo = std::min(d.track, row);
            std::size_t hi = std::max(d.track, row);
            // a folder in the band brings its members, which follow it
            for (std::size_t k = lo; k <= hi && k < nt; ++k)
                if (a.project.tracks[k].is_folder())
                    while (hi + 1 < nt && descends_from(a.project, hi + 1, a.project.tracks[k].id)) ++hi;
            // Both ends are snapped, the first one at the press. They may coincide, which leaves
            // an empty range that finish_drag discards.
            a.time_range = std::pair{std::min(d.press_t, ts), std::max(d.press_t, ts)};
            a.selected_tracks.clear();
            for (std::size_t i = lo; i <= hi && i < nt; ++i) a.selected_tracks.push_back(a.project.tracks[i].id);
            break;
        }
        case Drag::LoopDraw:
            // While both ends snap to the same point the loop is left as it was, so a tiny drag
            // does not collapse it to nothing.
            if (ts != d.press_t) a.session.loop_live(std::min(d.press_t, ts), std::max(d.press_t, ts));
            break;
        case Drag::LoopMove: {
            // The loop's start is snapped, not the pointer, and is held to 0. The end follows from
            // the length stored at the press, so the length survives the move even if it is no
            // multiple of the grid.
            const std::int64_t s = snap(a, std::max<std::int64_t>(sat::add(d.anchor, tc - d.press_t), 0), free);
            a.session.loop_live(s, sat::add(s, d.length));
            break;
        }
        case Drag::LoopStart:
            // A start at or past the end is ignored and the last valid loop stays, so dragging one
            // end across the other cannot turn the loop around. LoopEnd keeps the same rule from
            // its side.
            if (ts < a.project.loop_end) a.session.loop_live(ts, a.project.loop_end);
            break;
        case Drag::LoopEnd:
            if (ts > a.project.loop_start) a.session.loop_live(a.project.loop_start, ts);
            break;
        case Drag::Scrub: locate(a, ts, true); break;
        case Drag::TakeRange: {
            if (d.pressed.empty()) break;
            const model::Clip& c = d.pressed.front();
            // The part of the clip to replace is the dragged span cut to the clip's own bounds.
            const std::int64_t lo = std::max(std::min(d.press_t, ts), c.start), hi = std::min(std::max(d.press_t, ts), c.end());
            // The origin is the song time at which the clip's source would begin, and turns song
            // times into source times. For a clip at 96000 with offset 12000 it is 84000, so song
            // time 100000 becomes 16000. The comp passed on is the one of the press, so each
            // update starts from it instead of piling up on the last.
            const std::int64_t origin = sat::sub(c.start, c.offset);
            a.session.comp_range_live(c.id, c.comp, sat::sub(lo, origin), sat::sub(hi, origin), d.index);
            break;
        }
        case Drag::TrackHeight:
            if (d.track < nt) a.session.track_height_live(a.project.tracks[d.track].id, d.height + at.y - d.press_y);
            break;
        case Drag::EnvPoint: {
            // The clip is found by its id each time, not by an index kept from the press, since
            // edits can shift indices or remove the clip. If it is gone, or has no row, the update
            // is skipped.
            const auto at_clip = edit::clip_place(a.project, d.clip);
            if (!at_clip || at_clip->track >= rows.size()) break;
            const model::Clip& c = a.project.tracks[at_clip->track].clips[at_clip->index];
            const auto [top, h] = rows[at_clip->track];
            // The insets of 18 and 4 points bound the height over which y is read as dB.
            // start_lane_drag and lane_click add points with the same insets; they must stay
            // equal, or a point would jump when it is grabbed.
            a.session.env_point_live(d.clip, d.index, sat::add(sat::sub(t, c.start), c.offset), env_db_at(top + 18, top + h - 4, at.y));
            break;
        }
        case Drag::Crossfade:
            if (const auto at_clip = edit::clip_place(a.project, d.clip)) {
                const model::Clip& c = a.project.tracks[at_clip->track].clips[at_clip->index];
                // The crossfade is centred on the clip's start, so its length is twice the
                // pointer's distance from it, on either side. With a start of 48000 and the
                // pointer at 50400 the length is 4800.
                a.session.crossfade_live(d.clip, 2 * std::abs(tc - c.start));
            }
            break;
        case Drag::HeaderRow:
        case Drag::None: break;
    }
}

void finish_drag(app::App& a, State& st, const Lanes& g) {
    // The drag is moved out and the state reset before anything is applied, so each of the paths
    // below leaves no drag running. From here on the local d is the one to read.
    Drag d = std::move(st.drag);
    st.drag = {};
    a.dragging = false;
    switch (d.kind) {
        case Drag::Move:
            // d.saved is filled only when the press was inside a time range, where start_lane_drag
            // has already cut the contents out. Moving single clips leaves it empty and skips this
            // block.
            if (!d.saved.empty() && ((d.dt == 0 && d.dk == 0) || d.copy)) {
                // the cut is undone: nothing moved, or the range's contents are copied
                a.session.range_restore_live(d.saved);
                // The restored contents are all that is needed here. The gesture opened by the cut
                // still has to be closed, and the pieces that were selected are let go.
                if (d.dt == 0 && d.dk == 0) {
                    a.selected_clips.clear();
                    a.session.end_value_gesture();
                    break;
                }
            }
            // A plain move that went nowhere makes no edit. A copy with no offset passes on, so
            // Alt-dragging a clip back to its own place still reaches finish_move.
            if (d.dt == 0 && d.dk == 0 && !d.copy) break;
            // The session has its own selection: it gets the view's before the move, and the view
            // takes back what the move left selected. Swapping the two calls would overwrite one
            // with the other's stale state.
            a.selection_to_session();
            a.session.finish_move(d.moved, d.dt, d.dk, d.copy);
            a.selection_from_session();
            if (!d.saved.empty() && a.time_range) {
                // the range follows its contents
                const std::int64_t t0 = std::max<std::int64_t>(a.time_range->first + d.dt, 0);
                // The start is held to 0 and the end to no less than the start, so the range
                // cannot be turned around.
                a.time_range = std::pair{t0, std::max(a.time_range->second + d.dt, t0)};
                std::vector<std::uint64_t> band;
                const int nt = int(a.project.tracks.size());
                for (std::size_t i = 0; i < a.project.tracks.size(); ++i)
                    if (has(a.selected_tracks, a.project.tracks[i].id))
                        band.push_back(a.project.tracks[std::size_t(std::clamp(int(i) + d.dk, 0, nt - 1))].id);
                a.selected_tracks = band;
            }
            break;
        case Drag::TrimStart:
        case Drag::TrimEnd: {
            // The clips have been trimmed live already, so only their ids are passed on, not the
            // copies from the press.
            std::vector<std::uint64_t> ids;
            for (const auto& c : d.pressed) ids.push_back(c.id);
            a.session.finish_trim(ids);
            break;
        }
        case Drag::Marquee:
            // The locator goes to where the marquee was begun, not to where it was let go, and the
            // play position stays.
            locate(a, snap(a, std::max<std::int64_t>(g.at(d.press_x), 0), false), false);
            // Linked clips join at the release only; during the drag the selection shows just what
            // the rectangle touches.
            expand_group(a);
            break;
        case Drag::Range:
            if (a.time_range && a.time_range->first < a.time_range->second) {
                a.locator = a.time_range->first;
                // A finished range also selects the clips that overlap it on its tracks. Both
                // comparisons are strict, so a clip that merely touches an end of the range stays
                // out.
                a.selected_clips.clear();
                for (const auto& tr : a.project.tracks)
                    if (has(a.selected_tracks, tr.id))
                        for (const auto& c : tr.clips)
                            if (c.start < a.time_range->second && c.end() > a.time_range->first) a.selected_clips.push_back(c.id);
            } else {
                // A range without length is no selection, so none is kept.
                a.time_range.reset();
            }
            break;
        // Fades, gains, loop edits, envelope points, crossfades and take ranges were applied live.
        // What remains is to close the gesture, so that the whole drag undoes as one.
        default: a.session.end_value_gesture(); break;
    }
}

// Whether a hit on a track lies in the selected time range: a press there
// moves the range's contents.
bool inside_range(const app::App& a, const Hit& h, std::int64_t t) {
    // The range includes its start and excludes its end. h.track is tested first because the last
    // term dereferences it.
    return h.track && a.time_range && a.time_range->first <= t && t < a.time_range->second &&
           has(a.selected_tracks, a.project.tracks[*h.track].id);
}

// Takes the place of the press, not the current pointer, so the hit is what the user grabbed even
// though the pointer has moved since. It fills a Drag for update_drag and finish_drag; on an early
// return without storing one, no drag begins.
void start_lane_drag(app::App& a, State& st, const Lanes& g, const Rows& rows, Vec2 at, std::uint8_t mods) {
    const Hit h = hit(a, g, rows, at);
    const std::int64_t t = std::max<std::int64_t>(g.at(at.x), 0);
    const std::int64_t ts = snap(a, t, mods & gui::Ctrl);
    Drag d;
    d.press_t = t;
    d.press_x = d.x = at.x;
    d.press_y = d.y = at.y;
    // Null for a hit without a track or on empty space. It points into the live project, so it
    // must not be read after a session edit below, such as the range cut or env_point_add, has
    // changed the clips.
    const model::Clip* c = h.track && h.kind != Hit::Empty ? &a.project.tracks[*h.track].clips[h.clip] : nullptr;
    if (c) d.clip = c->id, d.track = *h.track;
    // a press on a clip inside the range, or on a folder's row there, moves the range's contents
    const bool folder_row = h.kind == Hit::Empty && h.track && a.project.tracks[*h.track].is_folder();
    if ((h.kind == Hit::Body || h.kind == Hit::Bar || folder_row) && inside_range(a, h, t)) {
        // The band spans from the first to the last selected track. inside_range has shown that
        // the pressed track is selected, so the loop finds at least one and lo ends up no greater
        // than hi.
        std::size_t lo = a.project.tracks.size(), hi = 0;
        for (std::size_t i = 0; i < a.project.tracks.size(); ++i)
            if (has(a.selected_tracks, a.project.tracks[i].id)) lo = std::min(lo, i), hi = std::max(hi, i);
        // The contents leave the project at once and come back as the pieces to move. d.saved
        // receives what finish_drag needs to put them back when nothing moved or a copy is wanted.
        d.moved = a.session.range_cut_live({lo, hi, a.time_range->first, a.time_range->second}, d.saved);
        a.selected_clips.clear();
        for (const auto& m : d.moved) a.selected_clips.push_back(m.second.id);
        d.kind = Drag::Move;
        d.copy = mods & gui::Alt;
        // The range's start is what snaps during the move, not the start of the clip under the
        // pointer.
        d.anchor = a.time_range->first;
        d.track = *h.track;
        a.dragging = true;
        st.drag = std::move(d);
        return;
    }
    switch (h.kind) {
        case Hit::Bar:
        case Hit::Body:
            if (h.kind == Hit::Body) {
                // a press on the body starts a range on its track
                a.selected_clips = {c->id};
                select_track(a, *h.track);
                a.selected_tracks = {a.project.tracks[*h.track].id};
                a.time_range.reset();
                d.kind = Drag::Range;
                d.press_t = ts;
                break;
            }
            a.time_range.reset();
            // Pressing a clip that is already selected leaves the selection alone, so several
            // clips can be dragged by any one of them. Otherwise the clip replaces the selection,
            // or joins it with Shift.
            if (!has(a.selected_clips, c->id)) {
                if (!(mods & gui::Shift)) a.selected_clips.clear();
                a.selected_clips.push_back(c->id);
                expand_group(a);
            }
            d.kind = Drag::Move;
            d.copy = mods & gui::Alt;
            d.anchor = c->start;
            // Gathered after the selection is settled, so linked clips move too. The copies keep
            // the positions of the press, to which dt and dk are applied.
            d.moved = selected_with_tracks(a);
            break;
        case Hit::TrimStart:
        case Hit::TrimEnd:
            d.kind = h.kind == Hit::TrimStart ? Drag::TrimStart : Drag::TrimEnd;
            // Copies of the selected clips as they are before the trim; trim_live gets them at
            // each update and finish_trim their ids.
            for (const auto& [k, x] : selected_with_tracks(a)) d.pressed.push_back(x);
            break;
        case Hit::TakeLane:
            d.kind = Drag::TakeRange;
            d.index = h.take;
            d.press_t = ts;
            // One copy of the clip, whose comp and bounds stay those of the press while the range
            // is dragged.
            d.pressed = {*c};
            break;
        case Hit::Seam: d.kind = Drag::Crossfade; break;
        case Hit::FadeIn: d.kind = Drag::FadeIn; break;
        case Hit::FadeOut: d.kind = Drag::FadeOut; break;
        case Hit::GainHandle:
            d.kind = Drag::Gain;
            // Dragging the handle of a selected clip changes the whole selection, each clip from
            // its own gain, so their differences remain. On an unselected clip it changes that
            // clip alone.
            if (has(a.selected_clips, c->id)) {
                // the selected audio clips: a MIDI clip has no gain to drag
                for (const auto& [k, x] : selected_with_tracks(a))
                    if (!x.is_midi()) d.gains.emplace_back(x.id, x.gain_db);
            } else {
                d.gains.emplace_back(c->id, c->gain_db);
            }
            break;
        case Hit::Empty:
            // Empty space on a track starts a time range there. A marquee starts only where the
            // hit has no track.
            if (h.track) {
                a.selected_clips.clear();
                select_track(a, *h.track);
                a.selected_tracks = {a.project.tracks[*h.track].id};
                a.time_range.reset();
                d.kind = Drag::Range;
                d.track = *h.track;
                d.press_t = ts;
            } else {
                if (!(mods & gui::Shift)) a.selected_clips.clear();
                d.kind = Drag::Marquee;
            }
            break;
        case Hit::Envelope: {
            // a press on a point grabs it; elsewhere it adds one there
            std::optional<std::size_t> k = h.point;
            // An added point becomes the one being dragged, so press and drag place it in one
            // gesture.
            if (!k) {
                const auto [top, rh] = rows[*h.track];
                // The song time is turned into the clip's source time: with a clip start of 48000
                // and an offset of 1000, a press at 50000 adds a point at 3000.
                k = a.session.env_point_add(c->id, sat::add(sat::sub(g.at(at.x), c->start), c->offset), env_db_at(top + 18, top + rh - 4, at.y));
            }
            // If no point could be added there is nothing to hold, and no drag starts.
            if (!k) return;
            d.kind = Drag::EnvPoint;
            d.index = *k;
            break;
        }
        default: return;  // crossfade seams are not dragged here
    }
    a.dragging = true;
    st.drag = std::move(d);
}

// A press and release without a drag. It clears the time range, acts on what was hit and then sets
// the locator, so an envelope click moves the locator as well.
void lane_click(app::App& a, const Lanes& g, const Rows& rows, Vec2 at, std::uint8_t mods) {
    const Hit h = hit(a, g, rows, at);
    const std::int64_t ts = snap(a, std::max<std::int64_t>(g.at(at.x), 0), mods & gui::Ctrl);
    a.time_range.reset();
    if (h.kind == Hit::Envelope && h.track) {
        const model::Clip& c = a.project.tracks[*h.track].clips[h.clip];
        // Alt on an existing point deletes it. A click on a point without Alt leaves the envelope
        // unchanged.
        if (h.point && (mods & gui::Alt)) {
            a.session.env_point_delete(c.id, *h.point);
        } else if (!h.point) {
            const auto [top, rh] = rows[*h.track];
            a.session.env_point_add(c.id, sat::add(sat::sub(g.at(at.x), c.start), c.offset), env_db_at(top + 18, top + rh - 4, at.y));
            // A click has no drag whose end would close the gesture, so it is closed here.
            a.session.end_value_gesture();
        }
    } else if (h.kind == Hit::TakeLane && h.track) {
        // the take plays over the whole clip
        const model::Clip& c = a.project.tracks[*h.track].clips[h.clip];
        a.selected_clips = {c.id};
        a.session.use_take(*h.track, c.id, h.take);
    } else if (h.kind == Hit::Empty) {
        if (!(mods & gui::Shift)) a.selected_clips.clear();
        if (h.track) select_track(a, *h.track);
    } else if (h.kind == Hit::Seam && h.track) {
        a.selected_clips = {a.project.tracks[*h.track].clips[h.clip].id};
    } else if (h.track && h.kind != Hit::Envelope) {
        const std::uint64_t id = a.project.tracks[*h.track].clips[h.clip].id;
        // Shift on a selected clip takes it out of the selection; Shift on another adds it, and a
        // plain click selects it alone with its linked mates.
        if ((mods & gui::Shift) && has(a.selected_clips, id)) {
            // the linked mates leave with it, or they would bring it back
            for (const std::uint64_t m : linked_with(a, id)) std::erase(a.selected_clips, m);
            // linked_with has overwritten the session's set with the removed clips, so it is
            // filled again from the view's selection.
            a.session.sel_clips = std::set<std::uint64_t>(a.selected_clips.begin(), a.selected_clips.end());
        } else {
            if (mods & gui::Shift) a.selected_clips.push_back(id);
            else a.selected_clips = {id};
            expand_group(a);
        }
        select_track(a, *h.track);
    }
    // While the song plays a click moves the locator only. When it is stopped the play position
    // goes along.
    locate(a, ts, !a.shared->playing.load());
}

// Middle-button pan, zoom gestures, the wheel and paging after the playhead.
void navigate(app::App& a, State& st, gui::Context& ctx, const Rect& area, const Lanes& g, float ruler_top, bool follow) {
    const gui::Input& in = ctx.input();
    const Rect nav{{area.min.x, ruler_top}, area.max};
    const bool over = in.pointer && nav.contains(*in.pointer) && !ctx.blocks(*in.pointer);
    if (in.down[2] && over && in.pointer->y >= g.rect.min.y) {
        // The first frame of the press only records the pointer; movement counts from the second.
        // The record is cleared when the button is up or the pointer leaves, so the view does not
        // jump when a pan begins again elsewhere.
        if (st.middle_at) {
            const Vec2 m = *in.pointer - *st.middle_at;
            // The content follows the hand. At 50 points a second, 100 points to the right scroll
            // back by 2 seconds, and no further than the song's start.
            a.scroll = std::max(a.scroll - double(m.x) / a.zoom, 0.0);
            st.scroll_y = std::max(st.scroll_y - m.y, 0.0f);
        }
        st.middle_at = in.pointer;
        ctx.set_cursor(gui::Cursor::Grabbing);
    } else {
        st.middle_at.reset();
    }
    const bool over_header = in.pointer && in.pointer->x < g.rect.min.x && in.pointer->y >= g.rect.min.y;
    // the heights of every track by a factor, the content under the pointer kept near it
    const auto zoom_heights = [&](float f) {
        // s0 and s1 are the summed heights before and after, with the limits applied. Using their
        // ratio instead of f keeps the scroll right when some tracks are already at 36 or 320
        // points.
        float s0 = 0, s1 = 0;
        for (const auto& tr : a.project.tracks) s0 += tr.height;
        for (const auto& tr : a.project.tracks) {
            const float h = std::clamp(tr.height * f, 36.0f, 320.0f);
            if (h != tr.height) a.session.track_height_live(tr.id, h);
            s1 += h;
        }
        if (s0 > 0) {
            const float at = std::max(in.pointer->y, g.rect.min.y) - g.rect.min.y;
            // The content height above the pointer is scaled like the whole. With the pointer 100
            // points down, a scroll of 200 and heights growing from 600 to 900, the new scroll is
            // 900 * 300 / 600 - 100 = 350.
            st.scroll_y = std::max(s1 * (at + st.scroll_y) / s0 - at, 0.0f);
        }
        // Set only if the heights really changed, so that a zoom with all tracks at their limit
        // leaves no gesture to close.
        st.height_zoom = st.height_zoom || s1 != s0;
    };
    // time zoom about the pointer: the song time under it stays there
    const auto zoom_time = [&](double factor) {
        const double z = std::clamp(a.zoom * factor, 2.0, 4000.0);
        const double d = double(std::max(in.pointer->x, g.rect.min.x) - g.rect.min.x);
        // With the pointer 400 points in, a scroll of 10 s and the zoom going from 100 to 200, the
        // scroll becomes 10 + 4 - 2 = 12; the time under the pointer is 14 s both before and
        // after. a.zoom must be set after this line, which needs the old value.
        a.scroll = std::max(a.scroll + d / a.zoom - d / z, 0.0);
        a.zoom = z;
    };
    const bool pinching = in.zoom.x != 1 || in.zoom.y != 1;
    // a run of wheel steps that zoomed the track heights is one undo step
    // once the wheel rests; a pinch's is one when its fingers lift (frames
    // without a step of it come between its steps while it lasts)
    if (st.height_zoom && in.wheel.x == 0 && in.wheel.y == 0 && !pinching && !in.pinching) {
        st.height_zoom = false;
        a.session.end_value_gesture();
    }
    // a pinch: over the track headers or with Alt the heights, else the time
    // (and the heights too where it zoomed one way more than the other)
    if (over && pinching) {
        // These are factors, 1 meaning no change. Over the headers or with Alt the larger of the
        // two drives the heights and the time zoom stays.
        const float zx = in.zoom.x, zy = in.zoom.y;
        if (over_header || (in.mods & gui::Alt)) {
            zoom_heights(std::max(zx, zy));
        } else {
            if (zx != 1) zoom_time(double(zx));
            if (std::fabs(zy - zx) > 0.0001f) zoom_heights(zy);
        }
    }
    // the fingers lifted with this frame's step: the pinch's step closes with it
    if (st.height_zoom && pinching && !in.pinching && in.wheel.x == 0 && in.wheel.y == 0) {
        st.height_zoom = false;
        a.session.end_value_gesture();
    }
    if (over && (in.wheel.x != 0 || in.wheel.y != 0)) {
        float dx = in.wheel.x * gui::Context::WHEEL_STEP, dy = in.wheel.y * gui::Context::WHEEL_STEP;
        if ((in.mods & gui::Ctrl) && (over_header || (in.mods & gui::Alt))) {
            zoom_heights(float(zoom::wheel_factor(double(dy))));
        } else if (in.mods & gui::Ctrl) {
            zoom_time(zoom::wheel_factor(double(dy)));
        } else {
            const bool over_ruler = in.pointer->x >= g.rect.min.x && in.pointer->y >= ruler_top && in.pointer->y < ruler_top + RULER_H;
            // Shift, or a pointer over the ruler, turns a vertical wheel step into a horizontal
            // one. A device that already sends a horizontal step keeps both directions as they
            // are.
            if (dx == 0 && ((in.mods & gui::Shift) || over_ruler)) dx = dy, dy = 0;
            // Over the headers a horizontal step is dropped, while the vertical one still scrolls
            // the tracks.
            if (!over_header) a.scroll = std::max(a.scroll - double(dx) / a.zoom, 0.0);
            float total = 0;
            for (const auto& tr : a.project.tracks) total += tr.height + (tr.auto_open ? AUTO_LANE_H * float(tr.auto_.size()) : 0.0f);
            // Open automation lanes count towards the content, and 80 points stay free below it.
            // With 1000 points of content and 600 visible, the scroll ends at 480; content that
            // fits with those 80 points gives 0.
            const float limit = std::max(total - (area.max.y - g.rect.min.y) + 80, 0.0f);
            st.scroll_y = std::min(std::max(st.scroll_y - dy, 0.0f), limit);
        }
        // The wheel is used up here, so that widgets handled later in the frame do not scroll by
        // it too.
        ctx.input_to_take().wheel = {};
    }
    // Paging waits while a drag runs or the overview is dragged, or the view would slip away under
    // the pointer.
    if (follow && a.shared->playing.load() && a.follow_playhead && st.drag.kind == Drag::None) {
        const double p = double(a.shared->position.load()) / double(std::max<std::uint32_t>(a.project.sample_rate, 1));
        const double px = g.rect.min.x + a.zoom * (p - a.scroll);
        // The view turns a page when the playhead comes within 24 points of the right edge or lies
        // left of the lanes. It then stands at 8 percent of the width: with lanes 1000 points wide
        // at zoom 100 and the playhead at 50 s, the scroll becomes 49.2.
        if (px > g.rect.max.x - 24 || px < g.rect.min.x)
            a.scroll = std::max(p - 0.08 * double(g.rect.max.x - g.rect.min.x) / a.zoom, 0.0);
    }
}

// Handles input only; draw_ruler paints. A drag begun here is stored in the same st.drag as the
// lanes' drags, and show carries its updates and its end.
void ruler(app::App& a, gui::Ui& ui, const theme::Theme&, State& st, const Lanes& g, const Rows& rows, const Rect& area,
           float top) {
    gui::Context& ctx = ui.ctx();
    const Rect r{{g.rect.min.x, top}, {area.max.x, top + RULER_H}};
    const gui::Response resp = ui.interact(ui.make_id("arrange-ruler"), r, gui::Sense::ClickAndDrag);
    const model::Project& p = a.project;
    const bool loop = p.loop_start < p.loop_end;
    const std::uint8_t mods = ctx.input().mods;
    // Kept between frames, because drag_started comes after the pointer has left the place of the
    // press, and that place decides which part was grabbed.
    auto& press = ctx.data<Vec2>(ui.make_id("arrange-ruler-press"));
    if (resp.pressed && ctx.input().pointer) press = *ctx.input().pointer;
    if (resp.hovered && ctx.input().pointer && ctx.input().pointer->y < top + LOOP_ZONE && loop &&
        (std::abs(ctx.input().pointer->x - g.x_of(p.loop_start)) < 7 || std::abs(ctx.input().pointer->x - g.x_of(p.loop_end)) < 7))
        ctx.set_cursor(gui::Cursor::ResizeH);
    if (resp.drag_started) {
        Drag d;
        const std::int64_t t0 = std::max<std::int64_t>(g.at(press.x), 0);
        d.press_t = t0;
        // The upper LOOP_ZONE points edit the loop; the rest of the ruler scrubs.
        if (press.y < top + LOOP_ZONE) {
            const float xs = g.x_of(p.loop_start), xe = g.x_of(p.loop_end);
            // The start is tested before the end, so on a loop so short that both lie within 7
            // points of the press, the start is taken. The ends go before the inside, which would
            // otherwise hide them.
            if (loop && std::abs(press.x - xs) < 7) d.kind = Drag::LoopStart;
            else if (loop && std::abs(press.x - xe) < 7) d.kind = Drag::LoopEnd;
            else if (loop && press.x > xs && press.x < xe) {
                d.kind = Drag::LoopMove;
                d.anchor = p.loop_start;
                d.length = p.loop_end - p.loop_start;
            } else {
                d.kind = Drag::LoopDraw;
                // The fixed end of a new loop is snapped here, since update_drag snaps only the
                // moving one.
                d.press_t = snap(a, t0, mods & gui::Ctrl);
            }
        } else {
            d.kind = Drag::Scrub;
        }
        st.drag = d;
    }
    if (resp.clicked && ctx.input().pointer) {
        const Vec2 at = *ctx.input().pointer;
        if (at.y < top + LOOP_ZONE) {
            a.selection_to_session();
            // A click on the strip switches the loop. When it is off, the span of the selection
            // goes along, if there is one.
            a.session.toggle_loop(p.loop_on ? std::nullopt : a.selection_span());
        } else {
            // Unlike a click on the lanes, this moves the play position even while the song plays.
            locate(a, snap(a, std::max<std::int64_t>(g.at(at.x), 0), mods & gui::Ctrl), true);
        }
    }
    if (resp.secondary_clicked && ctx.input().pointer)
        ask_menu(st, {MenuKind::Loop, 0, 0, p.beat_at(std::max<std::int64_t>(g.at(ctx.input().pointer->x), 0)),
                                           ctx.input().pointer->x, ctx.input().pointer->y});
    (void)rows;
}

void draw_ruler(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& g, const Rect& area, float top) {
    const Rect r{{g.rect.min.x, top}, {area.max.x, top + RULER_H}};
    const gui::Painter p = ui.painter().with_clip(r.intersect(ui.painter().clip()));
    const studio::Canvas cv{p, ui.ctx(), t};
    const model::Project& pr = a.project;
    const bool finish = t.tone.hardware_look;
    const bool loop = pr.loop_start < pr.loop_end;
    const float xs = g.x_of(pr.loop_start), xe = g.x_of(pr.loop_end);
    if (finish) {
        studio::strip(cv, r, 40, 26);
        draw_grid(a, g, p, ui.ctx(), t, true, top + 17, top + RULER_H);
        // Painted after the grid, so that the loop strip covers the grid lines in the ruler's
        // upper part.
        p.rect_filled({r.min, {r.max.x, top + LOOP_H}}, {}, theme::rgba(0x0A0A0A));
        studio::pm_line(p, {r.min.x, top + LOOP_H + 0.5f}, {r.max.x, top + LOOP_H + 0.5f}, 1.0f, studio::pm(61, 61, 61, 12));
        if (loop) {
            Rgba c = theme::rgba(0x505050);
            if (pr.loop_on) {
                c = theme::accent(t);
                // A faint halo 2 points wider than the loop on each side, shown only while the
                // loop is on.
                p.rect_filled({{xs - 2, top}, {xe + 2, top + LOOP_H}}, gui::Corners::same(3), {c.r, c.g, c.b, 50});
            }
            studio::vgrad(p, {{xs, top + 2}, {xe, top + 9}}, theme::mix(c, {255, 255, 255, 255}, 0.3f), c);
        }
    } else {
        p.rect_filled(r, {}, theme::shade(t, 32));
        draw_grid(a, g, p, ui.ctx(), t, true, top + 17, top + RULER_H);
        p.rect_filled({r.min, {r.max.x, top + LOOP_H}}, {}, theme::shade(t, 24));
        if (loop) p.rect_filled({{xs, top + 1}, {xe, top + 10}}, gui::Corners::same(2), pr.loop_on ? theme::cycle(t) : theme::grey(t, 6));
    }
    p.line({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, {1, theme::shade(t, 54)});
    const float px = g.x_of(a.shared->position.load());
    // The triangle's tip touches the ruler's lower edge at the play position, where the lanes
    // begin to show the same time.
    p.convex({{px - 5, r.max.y - 8}, {px + 5, r.max.y - 8}, {px, r.max.y}}, theme::playhead(t));
    const float mx = g.x_of(a.locator);
    p.line({mx, r.max.y - 6}, {mx, r.max.y}, {1.5f, theme::shade(t, 222)});
    // the ruler's header cell
    const Rect cell{{area.min.x, top}, {g.rect.min.x, top + RULER_H}};
    // The cell lies left of the ruler, outside p's clip, and so needs a painter of its own.
    const gui::Painter cp = ui.painter().with_clip(cell.intersect(ui.painter().clip()));
    if (finish) studio::strip({cp, ui.ctx(), t}, cell, 40, 26);
    else cp.rect_filled(cell, {}, std::string_view(t.key) == "graphite" ? theme::rgba(0x292A2C) : theme::shade(t, 32));
    cp.line({cell.min.x, cell.max.y - 0.5f}, {cell.max.x, cell.max.y - 0.5f}, {1, theme::shade(t, 54)});
    cp.line({cell.max.x - 0.5f, cell.min.y}, {cell.max.x - 0.5f, cell.max.y}, {1, theme::shade(t, 54)});
    // the keys, and the title where the column leaves it room: printed on
    // the panel finish, a label otherwise
    const Rect inner{{cell.min.x + 8, cell.min.y + 5}, {cell.max.x - 8, cell.max.y - 5}};
    // ruler_cell draws the keys and takes their clicks, so it has to run in every frame. Its
    // result only decides whether the title is printed.
    if (!ruler_cell(a, ui, t, inner)) return;
    if (finish)
        studio::print({cp, ui.ctx(), t}, {studio::HAlign::Left, studio::VAlign::Center}, "ARRANGER", inner.min.x, inner.center().y, 8,
                      theme::gc(t, 150, 150, 150));
    else
        studio::text({cp, ui.ctx(), t}, {inner.min.x, inner.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, "ARRANGER",
                     "proportional", 10.5f, theme::shade(t, 100));
}

void click_strip(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& g, const Rect& area, float top) {
    const Rect strip{{area.min.x, top}, {area.max.x, top + CLICK_H}};
    const Rect cell{strip.min, {g.rect.min.x - 1, strip.max.y}};
    const gui::Painter p = ui.painter().with_clip(strip.intersect(ui.painter().clip()));
    const studio::Canvas cv{p, ui.ctx(), t};
    const bool finish = t.tone.hardware_look, graphite = std::string_view(t.key) == "graphite";
    const model::Project& pr = a.project;
    if (finish) studio::strip(cv, cell, 36, 26);
    else p.rect_filled(cell, {}, graphite ? theme::rgba(0x292A2C) : theme::shade(t, 32));
    p.rect_filled({{g.rect.min.x, top}, strip.max}, {}, theme::mix(theme::grey(t, 0), theme::grey(t, 3), 0.4f));
    p.line({strip.min.x, strip.max.y - 0.5f}, {strip.max.x, strip.max.y - 0.5f}, {1, theme::shade(t, 54)});
    if (graphite) {
        // the strip casts a shadow over the lanes below it
        const gui::Painter below = ui.painter().with_clip(area.intersect(ui.painter().clip()));
        studio::vgrad(below, {{strip.min.x, strip.max.y}, {strip.max.x, strip.max.y + 3.5f}}, {0, 0, 0, 70}, {0, 0, 0, 0});
        below.line({strip.min.x, strip.max.y - 0.5f}, {strip.max.x, strip.max.y - 0.5f}, {1, theme::rgba(0x0E0F11)});
    }
    if (!graphite) p.rect_filled({strip.min, {strip.min.x + 4, strip.max.y}}, {}, pr.metronome ? theme::accent(t) : theme::shade(t, 100));
    // the beats
    const auto map = pr.tempo_view();
    const double rate = double(std::max<std::uint32_t>(pr.sample_rate, 1));
    // The points a beat takes at the lanes' left edge: at zoom 100 and 120 bpm it is 50. With 3
    // points or less the ticks would run together and are left out. The floor under the tempo
    // prevents a division by zero.
    const double pb = a.zoom * 60.0 / std::max(map.bpm_at(std::max(rate * a.scroll, 0.0)), 0.000001);
    if (pb > 3) {
        const std::int64_t bar = std::max<std::uint32_t>(pr.beats_per_bar, 1);
        const Rgba other = pr.metronome ? theme::mix(theme::accent(t), theme::shade(t, 222), 0.5f) : Rgba{};
        // Starts at the last whole beat at or before the left edge. Each beat is placed through
        // the tempo map, not by adding pb, so the ticks follow tempo changes within the view.
        for (double b = std::floor(map.beat_at(rate * a.scroll));; b += 1) {
            const float x = g.x_of(tempo::round_frame(map.time_at(b)));
            // The loop ends at the right edge. The limit on b stops it even if the times hardly
            // grow from beat to beat.
            if (x > strip.max.x || b > 1e7) break;
            if (x < g.rect.min.x) continue;
            // Beats count from 0, so with 4 beats to a bar the long ticks stand on 0, 4, 8 and so
            // on.
            const bool down = std::int64_t(b) % bar == 0;
            Rgba c = other;
            // With the metronome off all ticks have one faint colour. With it on, the first beat
            // of a bar takes the accent colour only if the click accents it.
            if (!pr.metronome) {
                c = theme::shade(t, 222);
                c.a = 30;
            } else if (down && pr.click.accent) {
                c = theme::accent(t);
            }
            const float len = down ? 20.0f : 10.0f;
            p.line({x, strip.max.y - 4 - len}, {x, strip.max.y - 4}, {down ? 2.0f : 1.2f, c});
        }
    }
    // the controls: the label and the on/off key
    studio::text(cv, {cell.min.x + 12, cell.center().y}, {studio::HAlign::Left, studio::VAlign::Center}, "Click", "proportional", 12,
                 theme::shade(t, pr.metronome ? 222 : 150));
    const Rect key{{cell.min.x + 52, top + 5}, {cell.min.x + 84, strip.max.y - 5}};
    const gui::Response r = ui.interact(ui.make_id("arrange-click-on"), key, gui::Sense::Click);
    p.rect_filled(key, gui::Corners::same(3), pr.metronome ? theme::accent(t) : theme::shade(t, 24));
    studio::text(cv, key.center(), {studio::HAlign::Center, studio::VAlign::Center}, pr.metronome ? "On" : "Off", "proportional", 10,
                 pr.metronome ? theme::rgba(t.on_accent) : theme::shade(t, 150));
    ui.ctx().hover_text(r, "Metronome on or off (M)");
    if (r.clicked) a.session.toggle_metronome();
    // the click's level, dragged sideways (0.2 dB a point)
    const Rect lr{{key.max.x + 4, key.min.y}, {key.max.x + 54, key.max.y}};
    const gui::Response lresp = ui.interact(ui.make_id("arrange-click-level"), lr, gui::Sense::ClickAndDrag);
    // This adds each frame's movement to the current level, unlike the lanes' gain drag, which
    // starts from the press: 10 points to the right add 2 dB. The gesture stays open until the
    // drag stops.
    if (lresp.dragged && lresp.drag_delta.x != 0) a.session.click_level_live(pr.click.volume_db + 0.2f * lresp.drag_delta.x);
    if (lresp.drag_stopped) a.session.end_value_gesture();
    if (lresp.hovered || lresp.dragged) ui.ctx().set_cursor(gui::Cursor::ResizeH);
    p.rect_filled(lr, gui::Corners::same(3), theme::shade(t, lresp.hovered || lresp.dragged ? 44 : 24));
    char level[32];
    std::snprintf(level, sizeof level, "%.1f dB", double(pr.click.volume_db));
    studio::text(cv, lr.center(), {studio::HAlign::Center, studio::VAlign::Center}, level, "proportional", 10, theme::shade(t, 190));
    ui.ctx().hover_text(lresp, "Click level");
    // the click's sound (right-click: its options)
    const Rect sr{{lr.max.x + 4, key.min.y}, {std::min(lr.max.x + 74, cell.max.x - 6), key.max.y}};
    // The key shrinks with the header column and disappears when 40 points or less remain. It
    // begins 142 points into the cell and ends 6 before its edge, so the cell has to be wider than
    // 188.
    if (sr.width() > 40) {
        const gui::Response sresp = ui.interact(ui.make_id("arrange-click-sound"), sr, gui::Sense::Click);
        p.rect_filled(sr, gui::Corners::same(3), theme::shade(t, sresp.hovered ? 44 : 24));
        studio::text(cv, {sr.min.x + 6, sr.center().y}, {studio::HAlign::Left, studio::VAlign::Center},
                     click_sound_name(pr.click.sound), "proportional", 10.5f, theme::shade(t, 190));
        ui.ctx().hover_text(sresp, "The click's sound (right-click: accent, only while recording)");
        const float ppp = ui.ctx().input().pixels_per_point > 0 ? ui.ctx().input().pixels_per_point : 1.0f;
        if (sresp.clicked) ask_menu(state(ui.ctx()), {MenuKind::ClickSound, 0, 0, 0.0, sr.min.x * ppp, (sr.max.y + 2) * ppp});
    }
    // the cell's context menu (the click's options), under the controls so
    // that they keep their presses
    const gui::Response cresp = ui.interact(ui.make_id("arrange-click-cell"), cell, gui::Sense::Click);
    if (cresp.secondary_clicked && ui.ctx().input().pointer) {
        const float ppp = ui.ctx().input().pixels_per_point > 0 ? ui.ctx().input().pixels_per_point : 1.0f;
        ask_menu(state(ui.ctx()), {MenuKind::ClickOptions, 0, 0, 0.0, ui.ctx().input().pointer->x * ppp, ui.ctx().input().pointer->y * ppp});
    }
}

// TDL_DROPAT "<bar>,<track>" (a scripted picture): a file is drawn held
// over that track (the track count: below the last) a little after that bar
// (counted from 0), as if the pointer were there.
// TDL_DROPGAP "<bar>,<track>" holds it on the gap before that track instead.
void scripted_drop(const app::App& a, State& st, const Lanes& g, const Rows& rows) {
    const char* v = std::getenv("TDL_DROPAT");
    const char* on_gap = std::getenv("TDL_DROPGAP");
    if (!v) v = on_gap;
    if (!v) return;
    double bar = 0, track = 0;
    // Malformed, negative or non-finite numbers are refused before the conversions to integers
    // below, which are undefined for values that the integer type cannot hold.
    if (std::sscanf(v, "%lf,%lf", &bar, &track) != 2 || !std::isfinite(bar) || !std::isfinite(track) || bar < 0 || track < 0) return;
    // Frames in a bar: 48000 * 60 / 120 * 4 = 96000 at 48 kHz, 120 bpm and 4 beats.
    const double per_bar = double(g.rate) * 60.0 / std::max(a.project.bpm, 1e-6) * double(std::max<std::uint32_t>(a.project.beats_per_bar, 1));
    const std::size_t k = std::size_t(track);
    // The middle of the track's row, or 30 points below the content when the number is past the
    // last track.
    float y = k < rows.size() ? rows[k].first + rows[k].second / 2 : content_bottom(a.project, rows, g.rect.min.y) + 30;
    if (on_gap && k < rows.size()) y = rows[k].first + 1;
    st.scripted_drop = Vec2{g.x_of(std::int64_t(bar * per_bar)) + 6, y};
}

}  // namespace

// The largest bottom edge of the visible rows, with their open automation lanes added, since a
// row's own height does not include them. Without a visible track it is top itself.
float content_bottom(const model::Project& p, const Rows& rows, float top) {
    float bottom = top;
    for (std::size_t i = 0; i < std::min(rows.size(), p.tracks.size()); ++i)
        if (rows[i].second > 0)
            bottom = std::max(bottom, rows[i].first + rows[i].second +
                                          (p.tracks[i].auto_open ? AUTO_LANE_H * float(p.tracks[i].auto_.size()) : 0.0f));
    return bottom;
}

void ask_menu(State& s, const MenuRequest& m) {
    auto& q = s.shared.menu_requests;
    // The queue holds at most 8 requests. A further one pushes out the oldest, so it cannot grow
    // if nobody empties it.
    if (q.size() >= 8) q.erase(q.begin());
    q.push_back(m);
}

// The id does not depend on where the call comes from, so each caller with the same context gets
// the same State and their changes meet there.
State& state(gui::Context& ctx) { return ctx.data<State>(gui::Id::root().with("arrange-view"), true); }

Rect lanes_rect(const app::App& a, const State& s, const Rect& area) {
    // Adds up the bands in the order in which show places them: toolbar and overview, ruler, click
    // strip, tempo lane. A new band has to be added here as well, or the lanes would lie under it.
    const float top = area.min.y + bands_height(a) + RULER_H + CLICK_H + tempo_lane_h(a);
    return {{area.min.x + s.header, top}, area.max};
}

// Start, update and end of a drag are handled in this order within one frame, so the first frame
// of a drag already follows the pointer. The hover cursor is set only while no drag runs.
void lanes_input(app::App& a, gui::Ui& ui, const Lanes& g, const Rows& rows) {
    gui::Context& ctx = ui.ctx();
    State& st = state(ctx);
    const gui::Response r = ui.interact(ui.make_id("arrange-lanes"), g.rect, gui::Sense::ClickAndDrag);
    const std::uint8_t mods = ctx.input().mods;
    auto& press = ctx.data<Vec2>(ui.make_id("arrange-lanes-press"));
    if (r.pressed && ctx.input().pointer) press = *ctx.input().pointer;
    const std::optional<Vec2> at = ctx.input().pointer;
    // the hover cursor
    if (at && r.hovered && st.drag.kind == Drag::None) {
        // the window system offers no copy cursor: a copy (Alt held) shows
        // the grab as a move does
        const Hit h = hit(a, g, rows, *at);
        const bool in_range = inside_range(a, h, g.at(at->x));
        switch (h.kind) {
            case Hit::GainHandle: ctx.set_cursor(gui::Cursor::ResizeV); break;
            case Hit::Body:
                if (in_range) ctx.set_cursor(gui::Cursor::Grab);
                break;
            case Hit::Bar: ctx.set_cursor(gui::Cursor::Grab); break;
            case Hit::TrimStart:
            case Hit::TrimEnd: ctx.set_cursor(gui::Cursor::ResizeH); break;
            case Hit::FadeIn:
            case Hit::FadeOut: ctx.set_cursor(gui::Cursor::Crosshair); break;
            case Hit::TakeLane: ctx.set_cursor(gui::Cursor::Text); break;
            default: break;  // the envelope, a seam and empty space keep the pointer
        }
    }
    // The stored press is passed, not the current pointer, which has already moved by the time the
    // drag is recognised.
    if (r.drag_started) start_lane_drag(a, st, g, rows, press, mods);
    // Header rows and track heights are drags of the header column that share st.drag, so the
    // lanes do not update them.
    if (st.drag.kind != Drag::None && st.drag.kind != Drag::HeaderRow && st.drag.kind != Drag::TrackHeight && r.dragged && at) {
        update_drag(a, st.drag, g, rows, mods, *at);
        if (st.drag.kind == Drag::Move) ctx.set_cursor(gui::Cursor::Grabbing);
    }
    if (r.drag_stopped && st.drag.kind != Drag::None) finish_drag(a, st, g);
    if (r.clicked && at) lane_click(a, g, rows, *at, mods);
    if (r.double_clicked && at) {
        const Hit h = hit(a, g, rows, *at);
        if (h.kind == Hit::Empty && h.track && a.project.tracks[*h.track].instrument) {
            const double b = double(std::max<std::uint32_t>(a.project.beats_per_bar, 1));
            const double beat = a.project.beat_at(snap(a, std::max<std::int64_t>(g.at(at->x), 0), false));
            // The new clip starts at the beginning of the bar that was hit: with 4 beats to a bar,
            // beat 9.5 gives floor(9.5 / 4) * 4 = 8.
            a.new_midi_clip(*h.track, std::uint64_t(a.project.at_beat(std::floor(beat / b) * b)));
        } else if ((h.kind == Hit::Body || h.kind == Hit::Bar) && h.track) {
            // a comped clip opens (or closes) its take lanes
            const model::Clip& c = a.project.tracks[*h.track].clips[h.clip];
            if (!c.takes.empty()) {
                if (std::find(a.open_take_folders.begin(), a.open_take_folders.end(), c.id) != a.open_take_folders.end()) {
                    std::erase(a.open_take_folders, c.id);
                } else {
                    a.open_take_folders.push_back(c.id);
                    // Makes room for one lane per take and 48 points for the clip itself.
                    a.session.raise_track_height(a.project.tracks[*h.track].id, TAKE_LANE_H * float(c.takes.size()) + 48);
                }
            }
            // the clip opens in the editor below the arrangement, its notes unselected
            a.dock_open = true;
            a.dock_view = 1;
            a.editor_page = 3;
            instrument_ui::piano_roll_state(ctx).sel.clear();
        } else if (h.kind == Hit::GainHandle && h.track) {
            const model::Clip& c = a.project.tracks[*h.track].clips[h.clip];
            // A double-click on the handle resets the gain: adding its negative to the current
            // value gives 0 dB, for example -6 + 6. The next line closes this as a gesture of its
            // own.
            a.session.clip_gain_live({{c.id, c.gain_db}}, -c.gain_db);
            a.session.end_value_gesture();
        }
    }
    // Read and cleared in every frame, with or without a click, so a mark that the menu was taken
    // cannot suppress a later right-click.
    const bool taken = std::exchange(st.lane_menu_taken, false);
    if (r.secondary_clicked && at && !taken) {
        const Hit h = hit(a, g, rows, *at);
        // Begins as a request for the lane menu with track and clip 0. The lines below fill in the
        // track and turn it into a clip request when a clip was hit.
        MenuRequest m{MenuKind::Lane, 0, 0, a.project.beat_at(std::max<std::int64_t>(g.at(at->x), 0)), at->x, at->y};
        if (h.track) m.track = a.project.tracks[*h.track].id;
        if (h.track && h.kind != Hit::Empty) {
            const std::uint64_t id = a.project.tracks[*h.track].clips[h.clip].id;
            m.kind = MenuKind::Clip;
            m.clip = id;
            if (h.kind == Hit::Body || h.kind == Hit::Bar || h.kind == Hit::TrimStart || h.kind == Hit::TrimEnd) {
                // the range stays for a clip inside it
                if (!inside_range(a, h, g.at(at->x))) a.time_range.reset();
                // A right-click on a selected clip keeps the whole selection for the menu. On
                // another clip that clip becomes the selection.
                if (!has(a.selected_clips, id)) a.selected_clips = {id};
                a.locator = snap(a, std::max<std::int64_t>(g.at(at->x), 0), false);
            } else if (!has(a.selected_clips, id)) {
                // a handle, envelope, seam or take lane: the menu acts on this clip
                a.selected_clips = {id};
            }
        }
        ask_menu(st, m);
    }
}

Shown show(app::App& a, gui::Ui& ui, const theme::Theme& t, const Rect& area, Toolkit* kit) {
    gui::Context& ctx = ui.ctx();
    State& st = state(ctx);
    // A scroll asked for from elsewhere is applied once and then cleared; otherwise it would hold
    // the view there in each frame.
    if (a.scroll_y_ask) {
        st.scroll_y = std::max(*a.scroll_y_ask, 0.0f);
        a.scroll_y_ask.reset();
    }
    // The settings give the column's width in the first frame only. After that st.header leads,
    // and the splitter writes it back.
    if (!st.header_read) {
        st.header = app::header_width(a.settings);
        st.header_read = true;
    }
    a.arrange_rect = {area.min.x, area.min.y, area.max.x, area.max.y};
    const gui::Painter& p = ui.painter();
    // the toolbar strip
    const Rect bar{area.min, {area.max.x, area.min.y + TOOLBAR_H}};
    p.rect_filled(bar, {}, std::string_view(t.key) == "graphite" ? theme::rgba(0x292A2C) : theme::shade(t, 32));
    p.line({bar.min.x, bar.max.y - 0.5f}, {bar.max.x, bar.max.y - 0.5f}, {1, theme::shade(t, 54)});
    // Copied before the toolbar and the drops run, so the session works with the mode the settings
    // hold at the start of this frame.
    a.session.drag_mode = a.settings.drag_mode;
    const float ruler_top = area.min.y + bands_height(a);
    const Rect lr = lanes_rect(a, st, area);
    a.lanes_rect = {lr.min.x, lr.min.y, lr.max.x, lr.max.y};
    toolbar(a, ui, t, bar, lr.min.x);
    const bool overview_drag =
        !a.settings.no_overview && overview(a, ui, t, {{area.min.x, bar.max.y}, {area.max.x, ruler_top}}, lr.min.x);
    // Built after the toolbar and the overview, both of which can change the zoom and scroll.
    Lanes g{lr, a.zoom, a.scroll, std::max<std::uint32_t>(a.project.sample_rate, 1)};
    droprep_before(a, ui, g);
    navigate(a, st, ctx, area, g, ruler_top, !overview_drag);
    // navigate may have changed both since g was built. Without this the hits and the drawing of
    // this frame would use the old view.
    g.zoom = a.zoom;
    g.scroll = a.scroll;
    if (a.thumb_picture) {
        // the start screen's picture shows the whole song, not the part in view
        std::int64_t end = 0;
        for (const auto& t : a.project.tracks)
            for (const auto& c : t.clips) end = std::max(end, c.end());
        g.zoom = start::whole_song_zoom(double(end) / double(g.rate), lr.width());
        g.scroll = 0;
    }
    // Rows are placed in screen coordinates with the vertical scroll already subtracted, so they
    // have to be laid out again whenever scroll_y changes later in the frame.
    Rows rows = row_layout(a.project, lr.min.y - (a.thumb_picture ? 0.0f : st.scroll_y));
    // the track whose name is being typed, and a track just added (the last
    // of them, when several came and every earlier track is still there, in
    // the same undo history: not a project opened in place of another), are
    // scrolled into view (not in the start screen's picture, which keeps the
    // view as it is)
    std::optional<std::uint64_t> show;
    if (a.renaming && a.selected_track) show = a.selected_track;
    if (!a.thumb_picture) {
        std::vector<std::uint64_t> now;
        now.reserve(a.project.tracks.size());
        for (const auto& tr : a.project.tracks) now.push_back(tr.id);
        const auto& undo = a.session.history.undo_list();
        const std::shared_ptr<const model::Project> base = undo.empty() ? nullptr : undo.front().project;
        // Neither owner ordered before the other means that both pointers share one owner, so the
        // oldest undo entry is still that of the last frame. With an empty undo list base is null
        // and the result is false.
        const bool same_history = base && !st.known_history.owner_before(base) && !base.owner_before(st.known_history);
        st.known_history = base;
        if (!show && same_history && !st.known_tracks.empty() && now.size() > st.known_tracks.size()) {
            // Sorted copies, as std::includes and std::binary_search require; now itself stays in
            // track order. With 5, 7 before and 5, 9, 7, 8 now, both old ids are still there and
            // the search from the end shows 8.
            std::vector<std::uint64_t> before = st.known_tracks, after = now;
            std::sort(before.begin(), before.end());
            std::sort(after.begin(), after.end());
            if (std::includes(after.begin(), after.end(), before.begin(), before.end()))
                for (auto it = now.rbegin(); it != now.rend() && !show; ++it)
                    if (!std::binary_search(before.begin(), before.end(), *it)) show = *it;
        }
        st.known_tracks = std::move(now);
    } else {
        show.reset();
    }
    if (show)
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (a.project.tracks[i].id == *show && rows[i].second > 0) {
                const float top = rows[i].first, bottom = top + rows[i].second;
                // Scrolls by just as much as is hidden, but not so far that the row's top leaves
                // the view. With a view from 200 to 600 and a row from 580 to 680 the shift is 80;
                // a row taller than the view is aligned at its top.
                const float shift = bottom > lr.max.y ? std::min(bottom - lr.max.y, top - lr.min.y) : top < lr.min.y ? top - lr.min.y : 0.0f;
                if (shift != 0) {
                    st.scroll_y = std::max(st.scroll_y + shift, 0.0f);
                    // The input and drawing below must use the scrolled rows, or a click in this
                    // frame would hit the wrong track.
                    rows = row_layout(a.project, lr.min.y - st.scroll_y);
                }
            }
    const Rect tempo_band{{area.min.x, ruler_top + RULER_H + CLICK_H}, {area.max.x, lr.min.y}};
    const bool tempo_edge_lit = a.show_tempo_track && tempo_edge(a, ui, tempo_band);
    // The lanes' input comes before their drawing, so an edit made by a drag is visible in the
    // same frame.
    auto_lanes_input(a, ui, g, rows);
    lanes_input(a, ui, g, rows);
    drops(a, ui, g, rows);
    scripted_drop(a, st, g, rows);
    ruler(a, ui, t, st, g, rows, area, ruler_top);
    // a ruler drag runs through the same updates as the lanes'
    if (st.drag.kind >= Drag::LoopDraw && st.drag.kind <= Drag::Scrub) {
        // Follows the button itself, not a widget's response, so the drag goes on when the pointer
        // leaves the ruler. With the button held but no pointer known, it waits.
        if (ctx.input().down[0] && ctx.input().pointer) update_drag(a, st.drag, g, rows, ctx.input().mods, *ctx.input().pointer);
        else if (!ctx.input().down[0]) finish_drag(a, st, g);
    }
    draw_lanes(a, ui, t, g, rows);
    draw_ruler(a, ui, t, g, area, ruler_top);
    const Rect column{{area.min.x, lr.min.y}, {lr.min.x, area.max.y}};
    headers(a, ui, t, column, rows, kit);
    draw_auto_lanes(a, ui, t, g, rows, column);
    click_strip(a, ui, t, g, area, ruler_top + RULER_H);
    if (a.show_tempo_track) tempo_lane(a, ui, t, g, tempo_band, tempo_edge_lit);
    // the header column's splitter
    const float sx = area.min.x + st.header;
    // The handle reaches 3 points to each side of the column's edge, over the full height of the
    // view.
    const gui::Response s = ui.interact(ui.make_id("arrange-splitter"), {{sx - 3, area.min.y}, {sx + 3, area.max.y}}, gui::Sense::ClickAndDrag);
    if (s.hovered || s.dragged) {
        ctx.set_cursor(gui::Cursor::ResizeH);
        p.line({sx, area.min.y}, {sx, area.max.y}, {2, theme::accent(t)});
    }
    // The lanes' rectangle was computed earlier in this frame, so the new width shows in the next
    // one.
    if (s.dragged) st.header = std::clamp(st.header + s.drag_delta.x, HEADER_MIN, HEADER_MAX);
    // The setting is written when the drag ends, not at each step. A double-click sets both values
    // to the default at once.
    if (s.drag_stopped) a.settings.header_w = st.header;
    if (s.double_clicked) st.header = a.settings.header_w = HEADER_DEFAULT;
    // what the menus and the inspector read
    st.shared.selection.clips = a.selected_clips;
    st.shared.selection.tracks = a.selected_tracks;
    // An id of 0 stands for no selected track here.
    st.shared.selection.focus_track = a.selected_track.value_or(0);
    // Playback and drags move things without new input, so frames are requested at about 60 a
    // second while either lasts. Otherwise the view asks for none here.
    if (a.shared->playing.load() || st.drag.kind != Drag::None) ctx.request_repaint_after(1.0 / 60.0);
    return {g, rows, content_bottom(a.project, rows, lr.min.y)};
}

}  // namespace ui::arrange
