// The arrangement's pointer gestures as commands: trims, fades, clip gain,
// the loop range and lane heights change the project live while the pointer
// moves and are recorded once when the gesture ends; moves and splits are
// recorded at once.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "edit/clips.hpp"
#include "edit/names.hpp"
#include "edit/session.hpp"
#include "model/edit.hpp"

namespace app {

// Works from the clips as they were when pressed, so repeated pointer moves don't add up. The
// grabbed clip is trimmed first, and the distance it could really travel is applied to the others:
// if its end is dragged from 1000 to 1300 but stops at 1200, d is 200 and a clip ending at 5000 is
// trimmed towards 5200.
void Session::trim_live(const std::vector<model::Clip>& pressed, std::uint64_t grabbed, bool end, std::int64_t to) {
    const auto g = std::find_if(pressed.begin(), pressed.end(), [&](const model::Clip& c) { return c.id == grabbed; });
    if (g == pressed.end()) return;
    const model::Clip moved = end ? edit::trimmed_end(project, *g, to) : edit::trimmed_start(project, *g, to);
    const std::int64_t d = end ? moved.end() - g->end() : moved.start - g->start;
    for (const model::Clip& c : pressed) {
        model::Clip* now = edit::clip_by_id(project, c.id);
        if (!now) continue;
        *now = c.id == grabbed ? moved : end ? edit::trimmed_end(project, c, sat::add(c.end(), d))
                                             : edit::trimmed_start(project, c, sat::add(c.start, d));
    }
    value_gesture_ = true;
    replan = true;
}

// Live trimming writes clips in place; here each one is taken out and put back through
// Track::insert, which also receives the project's id counter. The place is looked up again for
// every id, since an earlier insert can shift the indices. The gesture is then recorded.
void Session::finish_trim(const std::vector<std::uint64_t>& ids) {
    for (std::uint64_t id : ids) {
        const auto at = edit::clip_place(project, id);
        if (!at) continue;
        model::Track& t = project.tracks[at->track];
        // Copied before the erase, which destroys the element in the list.
        model::Clip c = t.clips[at->index];
        t.clips.erase(t.clips.begin() + std::ptrdiff_t(at->index));
        t.insert(std::move(c), project.next_id);
    }
    end_value_gesture();
}

// The fade length is measured from the clip's own edge to the pointer and may not run into the
// opposite fade. With a length of 1000, a fade-in of 300 and the pointer 900 before the end, the
// fade-out becomes 700. The selected clips get the same length.
void Session::fade_live(std::uint64_t clip, bool out, std::int64_t at) {
    const model::Clip* c = edit::clip_by_id(project, clip);
    if (!c) return;
    const std::int64_t len = std::max<std::int64_t>(c->len, 0);
    const std::int64_t v = out ? std::clamp<std::int64_t>(sat::sub(c->end(), at), 0, std::max<std::int64_t>(len - c->fade_in, 0))
                               : std::clamp<std::int64_t>(sat::sub(at, c->start), 0, std::max<std::int64_t>(len - c->fade_out, 0));
    for (auto& t : project.tracks)
        for (auto& x : t.clips) {
            if (x.id != clip && !sel_clips.count(x.id)) continue;
            // Each clip limits the shared length by its own room: 700 on a clip 400 long with an
            // opposite fade of 100 gives 300. The outer max keeps the room at zero when the
            // opposite fade is longer than the clip.
            const std::int64_t room = std::max<std::int64_t>(std::max<std::int64_t>(x.len, 0) - (out ? x.fade_in : x.fade_out), 0);
            (out ? x.fade_out : x.fade_in) = std::min(v, room);
        }
    value_gesture_ = true;
    replan = true;
}

// The pairs hold each clip's gain at the press and delta_db is the whole travel since then. A clip
// at 6 dB moved by 10 stops at 12, yet returns to 6 when the pointer comes back, because the limit
// is not fed into the next step.
void Session::clip_gain_live(const std::vector<std::pair<std::uint64_t, float>>& pressed, float delta_db) {
    if (!std::isfinite(delta_db)) return;
    for (const auto& [id, db] : pressed)
        if (model::Clip* c = edit::clip_by_id(project, id)) c->gain_db = std::clamp(db + delta_db, -48.0f, 12.0f);
    value_gesture_ = true;
    replan = true;
}

void Session::loop_live(std::int64_t start, std::int64_t end) {
    // Clamped before the test, so a range wholly before zero is refused: -500 to -100 becomes 0 to
    // -100 and leaves the loop alone.
    start = std::max<std::int64_t>(start, 0);
    if (end <= start) return;
    project.loop_start = start;
    project.loop_end = end;
    project.loop_on = true;
    value_gesture_ = true;
    replan = true;
}

// Height is only display, so no replan is asked for, unlike the gestures that change what is
// heard.
void Session::track_height_live(std::uint64_t track, float height) {
    model::Track* t = project.track(track);
    if (!t || !std::isfinite(height)) return;
    t->height = std::clamp(height, 36.0f, 320.0f);
    value_gesture_ = true;
}

void Session::crossfade_live(std::uint64_t clip, std::int64_t width) {
    for (auto& t : project.tracks)
        for (std::size_t k = 0; k < t.clips.size(); ++k) {
            model::Clip& c = t.clips[k];
            if (c.id != clip) continue;
            const std::int64_t rate = std::max<std::int64_t>(project.sample_rate, 1);
            // A crossfade needs a clip before it, and can't be longer than the shorter of the two.
            // The first clip on a track has no partner and gets zero.
            const std::int64_t limit = k == 0 ? 0 : std::min(t.clips[k - 1].len, c.len);
            const std::int64_t w = std::max<std::int64_t>(width, 0);
            // Widths under a five-hundredth of a second, 2 ms, fall back to zero, which the status
            // reports as automatic. At 48000 Hz the threshold is 96 frames: 50 gives 0, while 4800
            // gives 100 ms if both clips are long enough.
            c.xfade = w < rate / 500 ? 0 : std::min(w, limit);
            status = c.xfade > 0 ? "Crossfade " + std::to_string(c.xfade * 1000 / rate) + " ms" : "Crossfade: automatic (10 ms)";
            value_gesture_ = true;
            replan = true;
            return;
        }
}

// An empty list returns before the commit, so a gesture that took no clips changes nothing.
void Session::finish_move(const std::vector<std::pair<std::size_t, model::Clip>>& list, std::int64_t dt, int dk, bool copy) {
    if (list.empty()) return;
    move_clips(list, dt, dk, copy);
    status = std::string(copy ? "Copied " : "Moved ") + std::to_string(list.size()) + " clip" + plural(list.size());
    commit();
}

// Returns the pieces cut out and fills before with the affected tracks' earlier clip lists. The
// caller keeps those lists and can pass them to range_restore_live to take the cut back during the
// same gesture.
std::vector<std::pair<std::size_t, model::Clip>> Session::range_cut_live(
    const RangeSel& r, std::vector<std::pair<std::size_t, std::vector<model::Clip>>>& before) {
    auto [pieces, lists] = cut_range(r);
    before = std::move(lists);
    value_gesture_ = true;
    replan = true;
    return pieces;
}

// The lists are keyed by track index, not id, so they fit only while the track order is the same
// as at the cut. Indices past the end are skipped.
void Session::range_restore_live(const std::vector<std::pair<std::size_t, std::vector<model::Clip>>>& before) {
    for (const auto& [k, clips] : before)
        if (k < project.tracks.size()) project.tracks[k].clips = clips;
    value_gesture_ = true;
    replan = true;
}

// Both refusals return with only a status text; a commit happens only after a real split.
void Session::split_clip(std::uint64_t clip, std::int64_t at) {
    const auto place = edit::clip_place(project, clip);
    if (!place) {
        status = "The clip to split is gone";
        return;
    }
    if (!project.tracks[place->track].split(clip, at, project.next_id)) {
        status = "Nothing to split there: both parts must be longer than 64 frames";
        return;
    }
    status = "Split 1 clip";
    commit();
}

}  // namespace app

namespace app {

// Mute and solo go through set_linked, so that linked group members can follow. The folder cases
// return before the commit when the track is no folder.
void Session::set_track_switch(std::uint64_t track, TrackSwitch which, bool on) {
    model::Track* t = project.track(track);
    if (!t) return;
    switch (which) {
        case TrackSwitch::Mute: set_linked(Target::Track, track, &model::Group::mute_solo, [&](model::Channel& c) { c.mute = on; }); break;
        case TrackSwitch::Solo: set_linked(Target::Track, track, &model::Group::solo, [&](model::Channel& c) { c.solo = on; }); break;
        // Every track's and bus's solo is cleared first and this track's set last, so it ends as
        // the only one; the value of on is not read.
        case TrackSwitch::SoloOnly:
            for (auto& x : project.tracks) x.ch.solo = false;
            for (auto& b : project.buses) b.ch.solo = false;
            t->ch.solo = true;
            break;
        case TrackSwitch::Listen: t->listen = on; break;
        case TrackSwitch::Automation: t->auto_open = on; break;
        case TrackSwitch::FolderOpen:
            if (!t->folder) return;
            t->folder->open = on;
            break;
        case TrackSwitch::FolderMute:
        case TrackSwitch::FolderSolo: {
            if (!t->folder) return;
            bool model::Channel::*flag = which == TrackSwitch::FolderMute ? &model::Channel::mute : &model::Channel::solo;
            // A folder with a bus is switched on that bus. One without has no channel to carry the
            // flag, so it is written to its direct children, while tracks deeper down are left as
            // they are.
            if (t->folder->bus) {
                model::Channel* bus = project.channel_mut(model::NodeBus{*t->folder->bus});
                if (!bus) return;
                (*bus).*flag = on;
            } else {
                for (auto& x : project.tracks)
                    if (x.parent == track) x.ch.*flag = on;
            }
            break;
        }
    }
    replan = true;
    commit();
}

// The change is a step added to the present value, not the travel since the press. A volume below
// -60 is lifted to -60 before adding, so a fader at -100 moved by 3 goes straight to -57 instead
// of climbing through an inaudible stretch.
void Session::volume_live(std::uint64_t track, float d) {
    if (!project.track(track) || !std::isfinite(d)) return;
    set_linked(Target::Track, track, &model::Group::volume,
               [&](model::Channel& c) { c.volume_db = std::clamp(std::max(c.volume_db, -60.0f) + d, -60.0f, 6.0f); });
    value_gesture_ = true;
    replan = true;
}

void Session::pan_live(std::uint64_t track, float d) {
    if (!project.track(track) || !std::isfinite(d)) return;
    set_linked(Target::Track, track, &model::Group::pan, [&](model::Channel& c) { c.pan = std::clamp(c.pan + d, -1.0f, 1.0f); });
    value_gesture_ = true;
    replan = true;
}

// Returns the index of the point at p, so that the caller can go on dragging it with
// env_point_live. A point already at that time is returned unchanged and starts no gesture.
std::optional<std::size_t> Session::env_point_add(std::uint64_t clip, std::int64_t p, float db) {
    model::Clip* c = edit::clip_by_id(project, clip);
    if (!c || !std::isfinite(db)) return std::nullopt;
    // Envelope times count from the start of the source, not of the clip, so the valid range runs
    // from offset to offset plus length.
    p = std::clamp(p, c->offset, sat::add(c->offset, std::max<std::int64_t>(c->len, 0)));
    // The first point is put at 0 dB whatever was asked, so that adding it doesn't change the
    // clip's level.
    if (c->env.empty()) db = 0.0f;
    // Inserting at the lower bound keeps the points sorted by time, which this search and the
    // neighbour limits in env_point_live depend on.
    const auto at = std::lower_bound(c->env.begin(), c->env.end(), p, [](const model::EnvPt& e, std::int64_t x) { return e.t < x; });
    const auto k = std::size_t(at - c->env.begin());
    if (at != c->env.end() && at->t == p) return k;
    c->env.insert(at, model::EnvPt{p, std::clamp(db, -36.0f, 12.0f)});
    value_gesture_ = true;
    replan = true;
    return k;
}

// A point can't pass or meet its neighbours: between points at 100 and 200 it stays within 101 to
// 199. That keeps the order strict and the index valid during the whole drag.
void Session::env_point_live(std::uint64_t clip, std::size_t index, std::int64_t p, float db) {
    model::Clip* c = edit::clip_by_id(project, clip);
    if (!c || index >= c->env.size() || !std::isfinite(db)) return;
    const std::int64_t lo = index > 0 ? c->env[index - 1].t + 1 : c->offset;
    const std::int64_t hi = index + 1 < c->env.size() ? c->env[index + 1].t - 1 : sat::add(c->offset, std::max<std::int64_t>(c->len, 0));
    // The upper limit can fall below the lower one, for example when the clip was trimmed to end
    // at 400 and the previous point is at 500. std::clamp requires ordered limits, so the point
    // then goes to 501.
    c->env[index].t = std::clamp(p, lo, std::max(lo, hi));
    c->env[index].db = std::clamp(db, -36.0f, 12.0f);
    char b[32];
    std::snprintf(b, sizeof b, "%+.1f dB", double(c->env[index].db));
    status = b;
    value_gesture_ = true;
    replan = true;
}

void Session::env_point_delete(std::uint64_t clip, std::size_t index) {
    model::Clip* c = edit::clip_by_id(project, clip);
    if (!c || index >= c->env.size()) return;
    c->env.erase(c->env.begin() + std::ptrdiff_t(index));
    replan = true;
    commit();
}

// Here to is an insertion index in the list as it stands before the move; the list's size means
// below the last track. A folder takes along the descendants that directly follow it.
void Session::move_track(std::uint64_t track, std::size_t to) {
    auto& ts = project.tracks;
    const auto from = std::find_if(ts.begin(), ts.end(), [&](const model::Track& t) { return t.id == track; });
    if (from == ts.end() || to > ts.size()) return;
    const std::size_t i = std::size_t(from - ts.begin());
    // the block: the track and, for a folder, the tracks that descend from it
    auto inside = [&](const model::Track& t) {
        std::optional<std::uint64_t> up = t.parent;
        // The bounded climb ends even if parent links form a loop.
        for (int depth = 0; up && depth < 33; ++depth) {
            if (*up == track) return true;
            const model::Track* f = project.track(*up);
            up = f ? f->parent : std::nullopt;
        }
        return false;
    };
    std::size_t end = i + 1;
    while (end < ts.size() && inside(ts[end])) ++end;
    if (to >= i && to <= end) return;  // onto itself
    // it takes the folder of the track it is dropped on (the top level below
    // the last track)
    const std::optional<std::uint64_t> parent = to < ts.size() ? ts[to].parent : std::nullopt;
    auto bus_of = [&](std::optional<std::uint64_t> folder) -> std::optional<std::uint64_t> {
        const model::Track* f = folder ? project.track(*folder) : nullptr;
        return f && f->folder ? f->folder->bus : std::nullopt;
    };
    // Both buses are looked up before the block is moved out, because afterwards the list holds
    // emptied tracks.
    const std::optional<std::uint64_t> old_bus = bus_of(ts[i].parent), new_bus = bus_of(parent);
    std::vector<model::Track> block(std::make_move_iterator(ts.begin() + std::ptrdiff_t(i)), std::make_move_iterator(ts.begin() + std::ptrdiff_t(end)));
    ts.erase(ts.begin() + std::ptrdiff_t(i), ts.begin() + std::ptrdiff_t(end));
    // Removing the block shifts all later positions. Moving tracks 1 and 2 to position 5 inserts
    // them at 3.
    const std::size_t at = to > i ? to - (end - i) : to;
    model::Track& moved = block.front();
    // Only the block's first track changes folder; the others still point to parents that travel
    // with them.
    moved.parent = parent;
    // a track summed into the folder bus it leaves goes to the master, and one
    // on the master joins the bus of the folder it enters (a folder keeps its
    // own output)
    model::Dest& out = moved.ch.output;
    if (old_bus && old_bus != new_bus)
        if (const auto* d = std::get_if<model::DestBus>(&out); d && d->value == *old_bus) out = model::DestMaster{};
    if (new_bus && std::holds_alternative<model::DestMaster>(out) && !moved.folder) out = model::DestBus{*new_bus};
    ts.insert(ts.begin() + std::ptrdiff_t(at), std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    replan = true;
    status = "Moved track " + ts[at].name;
    commit();
}

}  // namespace app
