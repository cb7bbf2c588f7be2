// A click on a track header: the track selection.
#include "app/header_click.hpp"

#include <algorithm>

namespace arrange {

namespace {

bool holds(const std::vector<std::uint64_t>& v, std::uint64_t id) { return std::find(v.begin(), v.end(), id) != v.end(); }

std::optional<std::size_t> row_of(const std::vector<model::Track>& ts, std::optional<std::uint64_t> id) {
    if (id)
        for (std::size_t i = 0; i < ts.size(); ++i)
            if (ts[i].id == *id) return i;
    return std::nullopt;
}

}  // namespace

bool hidden(const model::Project& p, std::size_t track) {
    const auto& ts = p.tracks;
    if (track >= ts.size()) return false;
    std::optional<std::uint64_t> up = ts[track].parent;
    // The depth limit also ends the walk when parents form a loop.
    for (int depth = 0; up && depth < 33; ++depth) {
        const auto at = row_of(ts, up);
        if (!at) return false;
        if (ts[*at].folder && !ts[*at].folder->open) return true;
        up = ts[*at].parent;
    }
    return false;
}

void header_click(app::App& a, std::size_t row, bool shift, bool ctrl) {
    const auto& ts = a.project.tracks;
    if (row >= ts.size()) return;
    const std::uint64_t id = ts[row].id;
    auto& set = a.selected_tracks;
    if (shift) {
        // from the anchor, else the current track, to this one
        // (an anchor whose track is gone counts as none)
        std::size_t from = row;
        auto anchor = row_of(ts, a.track_anchor);
        // Dropping the stale anchor lets the end of this branch set a new one, at the track the
        // range started from.
        if (!anchor) a.track_anchor.reset();
        // With neither an anchor nor a current track, the range is just the clicked row.
        if (const auto at = anchor ? anchor : row_of(ts, a.selected_track)) from = *at;
        if (!ctrl) set.clear();
        // The range runs either way, both ends included. The anchor stays put between Shift
        // clicks: from row 2, a click on row 5 covers 2 to 5, and one on row 0 then covers 0 to 2.
        // The holds test keeps a Ctrl+Shift click from adding a track twice.
        for (std::size_t k = std::min(from, row); k <= std::max(from, row); ++k)
            if (!ts[k].automates && !hidden(a.project, k) && !holds(set, ts[k].id)) set.push_back(ts[k].id);
        a.selected_track = id;
        if (!a.track_anchor) a.track_anchor = ts[from].id;
    } else if (ctrl) {
        // a single current track joins the set first, so the click extends it
        if (set.empty() && a.selected_track && *a.selected_track != id) set.push_back(*a.selected_track);
        a.track_anchor = id;
        if (holds(set, id)) {
            std::erase(set, id);
            // The new current track is the first one left in track order, not in order of
            // selection. With none left, the current track stays as it was.
            for (const auto& t : ts)
                if (holds(set, t.id)) {
                    a.selected_track = t.id;
                    break;
                }
        } else {
            set.push_back(id);
            a.selected_track = id;
        }
    } else {
        set = {id};
        a.track_anchor = id;
        a.selected_clips.clear();
        a.time_range.reset();
        a.selected_track = id;
    }
}

}  // namespace arrange
