// A click on a track header: the track selection.
#include "app/header_click.hpp"

#include <algorithm>

namespace arrange {

void header_click(app::App& a, std::size_t row, bool shift, bool ctrl) {
    const auto& ts = a.project.tracks;
    if (row >= ts.size()) return;
    const std::uint64_t id = ts[row].id;
    if (shift) {
        std::size_t from = row;
        for (std::size_t i = 0; i < ts.size(); ++i)
            if (a.selected_track && ts[i].id == *a.selected_track) from = i;
        a.selected_tracks.clear();
        for (std::size_t i = std::min(from, row); i <= std::max(from, row); ++i) a.selected_tracks.push_back(ts[i].id);
    } else if (ctrl) {
        if (a.selected_tracks.empty() && a.selected_track && *a.selected_track != id) a.selected_tracks.push_back(*a.selected_track);
        if (std::find(a.selected_tracks.begin(), a.selected_tracks.end(), id) != a.selected_tracks.end())
            std::erase(a.selected_tracks, id);
        else
            a.selected_tracks.push_back(id);
    } else {
        a.selected_tracks = {id};
        a.selected_clips.clear();
        a.time_range.reset();
    }
    a.selected_track = id;
}

}  // namespace arrange
