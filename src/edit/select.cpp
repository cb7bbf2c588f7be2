/*
 * Answers what is selected and how wide the grid is, and switches the loop. grid_beats gives the
 * step in beats, snap_t and quantize_grid build on it, and selected_clips feeds both
 * selection_span and expand_group_selection. The queries leave the session alone;
 * expand_group_selection changes only the region selection, and the loop commands write the
 * project and commit.
 */
#include <algorithm>
#include <cmath>

#include "edit/session.hpp"
#include "model/edit.hpp"

namespace app {

namespace {

// Never below 1, so the grid keeps a width even when the project's count is 0.
double bar_beats(const model::Project& p) { return p.beats_per_bar <= 1 ? 1.0 : double(p.beats_per_bar); }

}  // namespace

std::vector<std::size_t> group_mates(const std::vector<model::Track>& tracks, std::uint64_t group,
                                     std::uint64_t track_id) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].group == group && tracks[i].id != track_id) out.push_back(i);
    return out;
}

std::vector<std::uint64_t> selected_among(const std::vector<model::Track>& tracks, const std::set<std::uint64_t>& set) {
    std::vector<std::uint64_t> out;
    for (const auto& t : tracks)
        if (set.count(t.id)) out.push_back(t.id);
    return out;
}

void collect_clip_ids(const std::vector<model::Track>& tracks, std::set<std::uint64_t>& set) {
    for (const auto& t : tracks)
        for (const auto& c : t.clips) set.insert(c.id);
}

void remove_clips_in(std::vector<model::Track>& tracks, const std::set<std::uint64_t>& ids) {
    for (auto& t : tracks) std::erase_if(t.clips, [&](const model::Clip& c) { return ids.count(c.id) > 0; });
}

std::optional<double> Session::grid_beats() const {
    switch (snap) {
        case Snap::Off: return std::nullopt;
        case Snap::Bar: return bar_beats(project);
        case Snap::Beat: return 1.0;
        case Snap::Eighth: return 0.5;
        case Snap::Sixteenth: return 0.25;
        case Snap::Auto: break;
    }
    const double limit = 64.0 * bar_beats(project);
    // Auto doubles a quarter beat until it is 18 points wide. At zoom 100 and 120 BPM a beat takes
    // 50 points: 0.25 gives 12.5, so 0.5 with 25 is used. The limit stops the doubling, not the
    // value: with 3 beats to the bar it is 192, and the step can reach 256.
    double step = 0.25;
    const double rate = double(project.sample_rate);
    const double left = std::max(0.0, std::trunc(scroll * rate));
    const double tempo = project.tempo_view().bpm_at(left);
    const double per_beat = rate * 60.0 / std::max(tempo, 0.000001);
    while (rate > 0 && zoom * per_beat * step / rate < 18.0 && step < limit) step *= 2.0;
    return step;
}

std::int64_t Session::snap_t(std::int64_t t, bool free) const {
    const auto step = grid_beats();
    if (!step || free || !(*step > 0)) return t;
    const auto map = project.tempo_view();
    const double beat = map.beat_at(double(t));
    // Rounds in beats, so the result follows tempo changes: beat 5.3 on a step of 0.5 goes to 5.5.
    const double snapped = *step * std::round(beat / *step);
    return tempo::round_frame(map.time_at(snapped));
}

std::pair<double, std::string> Session::quantize_grid() const {
    if (snap == Snap::Off) return {0.25, "1/16"};
    return {grid_beats().value_or(0.25), "the grid"};
}

std::vector<std::pair<std::size_t, model::Clip>> Session::selected_clips() const {
    // The pairs hold copies, so callers may change the clip lists while they walk them.
    std::vector<std::pair<std::size_t, model::Clip>> out;
    if (sel_clips.empty()) return out;
    for (std::size_t i = 0; i < project.tracks.size(); ++i)
        for (const auto& c : project.tracks[i].clips)
            if (sel_clips.count(c.id)) out.emplace_back(i, c);
    return out;
}

std::optional<std::pair<std::int64_t, std::int64_t>> Session::selection_span() const {
    // A range with any length wins over the regions; an empty one falls through to them. Regions
    // at 100..200 and 400..500 give 100..500, the gap included.
    if (range && range->start < range->end) return std::pair{range->start, range->end};
    std::optional<std::int64_t> lo, hi;
    for (const auto& [pos, c] : selected_clips()) {
        lo = lo ? std::min(*lo, c.start) : c.start;
        hi = hi ? std::max(*hi, c.end()) : c.end();
    }
    if (lo && *lo < *hi) return std::pair{*lo, *hi};
    return std::nullopt;
}

std::vector<std::uint64_t> Session::header_targets(std::uint64_t track_id) const {
    if (sel_tracks.size() > 1 && sel_tracks.count(track_id)) return selected_among(project.tracks, sel_tracks);
    return {track_id};
}

std::vector<std::uint64_t> Session::track_selection() const {
    // Tracks count as selected only while no region and no range is.
    if (!sel_clips.empty() || range) return {};
    auto out = selected_among(project.tracks, sel_tracks);
    if (out.empty() && sel_track) out.push_back(*sel_track);
    return out;
}

void Session::expand_group_selection() {
    std::vector<std::uint64_t> found;
    for (const auto& [pos, clip] : selected_clips()) {
        const auto& t = project.tracks[pos];
        std::vector<std::size_t> mates;
        if (t.group) {
            const auto g = std::find_if(project.groups.begin(), project.groups.end(),
                                        [&](const model::Group& x) { return x.id == *t.group; });
            // Without a group that links editing, mates stays empty and linked_clips is still
            // asked about the region.
            if (g != project.groups.end() && g->edit) mates = group_mates(project.tracks, *t.group, t.id);
        }
        const auto ids = ::edit::linked_clips(project, pos, clip, mates);
        found.insert(found.end(), ids.begin(), ids.end());
    }
    sel_clips.insert(found.begin(), found.end());
}

void Session::toggle_loop() { toggle_loop(selection_span()); }

void Session::toggle_loop(std::optional<std::pair<std::int64_t, std::int64_t>> span) {
    // The ends move only on the way from off to on; switching off keeps them for the next time.
    if (!project.loop_on && span) {
        project.loop_start = span->first;
        project.loop_end = span->second;
    }
    project.loop_on = !project.loop_on;
    commit();
}

void Session::loop_over(std::optional<std::pair<std::int64_t, std::int64_t>> span) {
    // Unlike toggle_loop, a span here also moves a loop that is already on and leaves it on.
    if (span) {
        project.loop_start = span->first;
        project.loop_end = span->second;
        project.loop_on = true;
    } else {
        project.loop_on = !project.loop_on;
    }
    commit();
}

}  // namespace app
