/*
 * Carries clips, parts of a range and whole tracks through the session's board. Copying takes the
 * first source that applies: a range with some width, then the selected clips, then the selected
 * tracks. Cutting settles what is to go by the same order, copies it and then deletes it. Pasting
 * leaves the board filled, so it can be repeated; clips get new ids and move so that the earliest
 * starts at the locator, and both clips and tracks are placed relative to the selected track.
 */
#include <algorithm>

#include "edit/names.hpp"
#include "edit/session.hpp"

namespace app {

// Notes are copied by the piano roll, which fills the board's note content
// itself; the commands here copy regions, range parts and tracks.
void Session::copy() {
    if (range && range->start < range->end) {
        std::vector<std::pair<std::size_t, model::Clip>> pieces;
        // The test for no tracks is needed because size() - 1 would wrap round to a huge number.
        // Each piece keeps its track position so that paste can restore the rows between pieces.
        if (!project.tracks.empty())
            for (std::size_t p = range->first; p <= std::min(range->last, project.tracks.size() - 1); ++p)
                for (auto& c : project.tracks[p].clips_in_range(range->start, range->end))
                    pieces.emplace_back(p, std::move(c));
        // Leaves before the board is touched, so its earlier content can still be pasted.
        if (pieces.empty()) {
            status = "Nothing in the selection to copy";
            return;
        }
        const std::size_t n = pieces.size();
        board.kind = Board::Kind::Regions;
        board.regions = std::move(pieces);
        board.from_range = true;
        // Kept because the range may begin above the first track that gave a piece; paste measures
        // rows from here.
        board.range_first = range->first;
        status = "Copied the selection (" + std::to_string(n) + " part" + plural(n) + ")";
        system_clipboard = std::to_string(n) + " clip parts copied in Tundrel Studio Pro";
        return;
    }
    if (auto sel = selected_clips(); !sel.empty()) {
        const std::size_t n = sel.size();
        board.kind = Board::Kind::Regions;
        board.regions = std::move(sel);
        board.from_range = false;
        status = "Copied " + std::to_string(n) + " clip" + plural(n);
        system_clipboard = std::to_string(n) + " clips copied in Tundrel Studio Pro";
        return;
    }
    // A range without width stops track copying too, so placing one does not turn the command into
    // a copy of whole tracks.
    if (sel_clips.empty() && !range) {
        auto ids = selected_among(project.tracks, sel_tracks);
        if (ids.empty() && sel_track) ids.push_back(*sel_track);
        if (!ids.empty()) copy_tracks(ids);
    }
}

void Session::cut() {
    enum class What { Range, Tracks, Other } what = What::Other;
    std::vector<std::uint64_t> tracks;
    if (range) {
        what = What::Range;
    } else if (sel_clips.empty()) {
        tracks = selected_among(project.tracks, sel_tracks);
        if (tracks.empty() && sel_track) tracks.push_back(*sel_track);
        what = What::Tracks;
    }
    // A range without width deletes nothing itself. copy() then falls back to the selected clips,
    // and the last branch below removes those same clips.
    const bool range_deletes = range && range->start < range->end;
    copy();
    if (what == What::Range && range_deletes) {
        delete_range();
    } else if (what == What::Tracks && !tracks.empty()) {
        delete_tracks(tracks);
    } else if (!sel_clips.empty()) {
        remove_clips_in(project.tracks, sel_clips);
        sel_clips.clear();
        commit();
    }
}

void Session::paste() {
    const Board b = board;
    switch (b.kind) {
        case Board::Kind::Empty:
        case Board::Kind::Notes:  // the piano roll pastes notes into its region
            return;
        case Board::Kind::Tracks: {
            const model::Track* sel = sel_track ? project.track(*sel_track) : nullptr;
            std::size_t at = project.tracks.size();
            std::optional<std::uint64_t> folder;
            if (sel) {
                // Tracks go in right after the selected one: inside it when it is a folder,
                // otherwise under the same parent. With nothing selected they go to the end,
                // outside any folder.
                at = std::size_t(project.track_index(sel->id)) + 1;
                folder = sel->is_folder() ? std::optional<std::uint64_t>(sel->id) : sel->parent;
            }
            std::vector<std::uint64_t> ids;
            for (std::size_t i = 0; i < b.tracks.size(); ++i) {
                model::Track t = fresh_track(b.tracks[i], true);
                const bool taken = std::any_of(project.tracks.begin(), project.tracks.end(),
                                               [&](const model::Track& x) { return x.name == t.name; });
                if (taken) t.name += " copy";
                t.parent = folder;
                ids.push_back(t.id);
                const std::size_t where = std::min(at + i, project.tracks.size());
                project.tracks.insert(project.tracks.begin() + std::ptrdiff_t(where), std::move(t));
            }
            select_new_tracks(ids);
            status = "Pasted " + std::to_string(ids.size()) + " track" + plural(ids.size());
            commit();
            return;
        }
        case Board::Kind::Regions: break;
    }
    if (b.regions.empty()) return;
    // Finds the block's earliest start k, latest end hi and topmost row m, whatever order the
    // pieces are in.
    std::int64_t k = b.regions.front().second.start, hi = b.regions.front().second.end();
    std::size_t m = b.regions.front().first;
    for (const auto& [p, c] : b.regions) {
        k = std::min(k, c.start);
        hi = std::max(hi, c.end());
        m = std::min(m, p);
    }
    // n is the row that lands on the selected track. For a range over rows 2 to 4 with clips only
    // in row 4, n is 2, so pasting at track 5 puts them in row 7 and keeps the empty rows.
    const std::size_t n = b.from_range && b.range_first < m ? b.range_first : m;
    std::size_t t = n;
    if (sel_track)
        if (const int i = project.track_index(*sel_track); i >= 0) t = std::size_t(i);
    std::int64_t shift = sat::sub(locator, k);
    // With the locator at the block's own start and the same rows, the paste would cover the
    // original, so it goes right behind it. A block at 1000..3000 moves by 2000 and starts at
    // 3000; on another track it stays at 1000.
    if (locator == k) shift = t == n ? sat::sub(hi, k) : 0;
    std::vector<std::uint64_t> ids;
    for (const auto& [p, c] : b.regions) {
        const std::int64_t target = std::int64_t(p) + std::int64_t(t) - std::int64_t(n);
        // Pieces that fall past the last track are dropped, as are those meeting a folder or an
        // automation row below; the rest are still pasted.
        if (target < 0 || target >= std::int64_t(project.tracks.size())) continue;
        auto& track = project.tracks[std::size_t(target)];
        if (track.is_folder() || track.automates) continue;
        model::Clip copy = c;
        copy.id = project.take_id();
        copy.start = std::max<std::int64_t>(sat::add(c.start, shift), 0);
        ids.push_back(copy.id);
        track.insert(std::move(copy), project.next_id);
    }
    // When no piece found a place, the selection and status stay as they were and no step is
    // recorded.
    if (ids.empty()) return;
    sel_clips = std::set<std::uint64_t>(ids.begin(), ids.end());
    status = "Pasted " + std::to_string(ids.size()) + " clip" + plural(ids.size());
    commit();
}

}  // namespace app
