/*
 * Edits whole stretches of time, given either by the range selection or by the project's loop. The
 * range commands work on a run of track rows; loop_edit first settles which tracks it touches and
 * then applies one kind of edit to each. Its edits are put together from a few steps, splitting,
 * clearing, shifting and copying, and their order decides the result. Stretches are half-open:
 * what starts exactly at the end lies outside. cut_range leaves the commit to its caller, while
 * the edits themselves commit once after the last track.
 */
#include <algorithm>
#include <cstdio>

#include "edit/session.hpp"

namespace app {

namespace {

// 66150 frames at 44100 give "1.50"; a rate of 0 gives "0.00" instead of a division by zero.
std::string seconds(std::int64_t len, std::uint32_t rate) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", rate ? double(len) / double(rate) : 0.0);
    return buf;
}

// Moves what starts at or after `from` by `by`: regions, automation points
// and patterns; then restores their order.
void shift_from(model::Track& t, std::int64_t from, std::int64_t by) {
    // Only the start counts: a region that begins before `from` and reaches past it stays where it
    // is, which is why callers split or clear there first. `by` is negative when time is removed.
    for (auto& c : t.clips)
        if (c.start >= from) c.start = sat::add(c.start, by);
    // A negative `by` can carry moved regions past ones that stayed. The stable sort keeps regions
    // with equal starts in the order they had.
    std::stable_sort(t.clips.begin(), t.clips.end(),
                     [](const model::Clip& a, const model::Clip& b) { return a.start < b.start; });
    for (auto& lane : t.auto_) {
        for (auto& p : lane.points)
            if (p.t >= from) p.t = sat::add(p.t, by);
        for (auto& p : lane.patterns)
            if (p.start >= from) p.start = sat::add(p.start, by);
        std::stable_sort(lane.points.begin(), lane.points.end(), [](const auto& a, const auto& b) { return a.t < b.t; });
        std::stable_sort(lane.patterns.begin(), lane.patterns.end(),
                         [](const auto& a, const auto& b) { return a.start < b.start; });
    }
}

// Splits every region that holds `at` strictly inside.
void split_all_at(model::Track& t, std::int64_t at, std::uint64_t& next_id) {
    // The ids are gathered first because a split changes the list being walked. A region from 0 to
    // 100 is not split at 100, nor at 0.
    std::vector<std::uint64_t> ids;
    for (const auto& c : t.clips)
        if (c.start < at && at < c.end()) ids.push_back(c.id);
    for (auto id : ids) t.split(id, at, next_id);
}

// A point exactly at `s` goes and one at `e` stays, so a point at the end of the loop survives.
void erase_points(model::Track& t, std::int64_t s, std::int64_t e) {
    for (auto& lane : t.auto_) std::erase_if(lane.points, [&](const auto& p) { return s <= p.t && p.t < e; });
}

}  // namespace

// The switch has no default, so a compiler can point out a kind without a label; the empty text is
// for a value outside the enum.
const char* loop_edit_label(LoopEdit kind) {
    switch (kind) {
        case LoopEdit::Duplicate: return "Duplicate loop";
        case LoopEdit::DuplicatePush: return "Duplicate loop and push";
        case LoopEdit::Erase: return "Erase inside loop";
        case LoopEdit::DeleteTime: return "Delete loop time";
        case LoopEdit::InsertTime: return "Insert empty time at loop";
        case LoopEdit::KeepOnly: return "Keep only the loop";
        case LoopEdit::SelectRegions: return "Select regions in loop";
    }
    return "";
}

std::pair<std::vector<std::pair<std::size_t, model::Clip>>, std::vector<std::pair<std::size_t, std::vector<model::Clip>>>>
Session::cut_range(const RangeSel& r) {
    std::vector<std::pair<std::size_t, model::Clip>> pieces;
    std::vector<std::pair<std::size_t, std::vector<model::Clip>>> before;
    // Copies the regions of every row before the second loop cuts any, so `before` holds them
    // uncut. `last` is included, and rows past the last track are ignored.
    for (std::size_t p = r.first; p <= r.last && p < project.tracks.size(); ++p)
        before.emplace_back(p, project.tracks[p].clips);
    for (std::size_t p = r.first; p <= r.last && p < project.tracks.size(); ++p)
        for (auto& c : project.tracks[p].cut_out(r.start, r.end, project.next_id)) pieces.emplace_back(p, std::move(c));
    return {std::move(pieces), std::move(before)};
}

// Selects the pieces that cut_range hands back. Unlike delete_range it leaves the range set, so
// another command can follow on the same stretch.
void Session::split_range() {
    if (!range) return;
    const auto [pieces, before] = cut_range(*range);
    sel_clips.clear();
    for (const auto& [p, c] : pieces) sel_clips.insert(c.id);
    commit();
}

void Session::delete_range() {
    if (!range) return;
    for (std::size_t p = range->first; p <= range->last && p < project.tracks.size(); ++p)
        project.tracks[p].clear_range(range->start, range->end, project.next_id);
    sel_clips.clear();
    // Dropped only after the loop above, which still reads it. No shift_from follows, unlike
    // DeleteTime in loop_edit.
    range.reset();
    commit();
    status = "Deleted the selection";
}

// An empty or reversed range does nothing.
void Session::duplicate_range() {
    if (!range || !(range->start < range->end)) return;
    sel_clips.clear();
    const std::int64_t len = range->end - range->start;
    for (std::size_t p = range->first; p <= range->last && p < project.tracks.size(); ++p)
        for (auto id : project.tracks[p].duplicate_range(range->start, range->end, project.next_id))
            sel_clips.insert(id);
    // Taken before the range is replaced. A range from 100 to 300 becomes 300 to 500 with the
    // locator at 300, so a repeated call copies the copy and lines them up one after another.
    const std::int64_t end = range->end;
    range = RangeSel{range->first, range->last, end, sat::add(end, len)};
    locator = end;
    commit();
    status = "Duplicated the selection (" + seconds(len, project.sample_rate) + " s)";
}

void Session::loop_edit(LoopEdit kind, bool selected_only) {
    // Copies, because duplicating moves the project's loop while the old bounds are still what the
    // edit is about.
    const std::int64_t s = project.loop_start, e = project.loop_end;
    if (!(s < e)) {
        status = "Set a loop first: drag in the loop bar above the ruler";
        return;
    }
    // The targets are settled before the switch, since several kinds clear sel_clips, which helps
    // to choose them. Row numbers stay good because no edit here adds or removes a track.
    std::vector<std::size_t> targets;
    for (std::size_t i = 0; i < project.tracks.size(); ++i) {
        const auto& t = project.tracks[i];
        if (t.is_folder()) continue;
        if (selected_only) {
            // A track counts as selected through itself or through any one of its regions.
            const bool picked = sel_track == t.id || sel_tracks.count(t.id) ||
                                std::any_of(t.clips.begin(), t.clips.end(),
                                            [&](const model::Clip& c) { return sel_clips.count(c.id) > 0; });
            if (!picked) continue;
        }
        targets.push_back(i);
    }
    if (targets.empty()) {
        status = "No tracks are selected";
        return;
    }
    const std::string which = selected_only ? "selected tracks" : "all tracks";
    const std::int64_t len = e - s;
    const std::string secs = seconds(len, project.sample_rate);
    auto& next = project.next_id;
    switch (kind) {
        case LoopEdit::Duplicate:
        case LoopEdit::DuplicatePush:
            sel_clips.clear();
            for (auto i : targets) {
                auto& t = project.tracks[i];
                // Room is made before the copy goes in; the other way round the copy would be
                // pushed along too. With a loop from 100 to 300, a region from 250 to 400 is split
                // at 300, its tail moves to 500 and the copy takes 300 to 500.
                if (kind == LoopEdit::DuplicatePush) {
                    split_all_at(t, e, next);
                    shift_from(t, e, len);
                }
                for (auto id : t.duplicate_range(s, e, next)) sel_clips.insert(id);
            }
            project.loop_start = e;
            project.loop_end = sat::add(e, len);
            status = kind == LoopEdit::Duplicate
                         ? "Duplicated the loop on " + which + " (" + secs + " s); the loop moved onto the copy"
                         : "Duplicated the loop on " + which + " (" + secs + " s) and pushed what came after it later";
            break;
        case LoopEdit::Erase:
            for (auto i : targets) {
                project.tracks[i].clear_range(s, e, next);
                erase_points(project.tracks[i], s, e);
            }
            sel_clips.clear();
            status = "Erased inside the loop on " + which;
            break;
        case LoopEdit::DeleteTime:
            for (auto i : targets) {
                auto& t = project.tracks[i];
                t.clear_range(s, e, next);
                erase_points(t, s, e);
                // A pattern that overlaps the loop at all goes as a whole. With a loop from 100 to
                // 300, one from 50 to 100 only touches it and stays, while one from 50 to 101 is
                // removed.
                for (auto& lane : t.auto_)
                    std::erase_if(lane.patterns,
                                  [&](const auto& p) { return p.start < e && s < sat::add(p.start, p.len); });
                // Comes after the clearing, or later material would slide onto what the loop still
                // held. With a loop from 100 to 300, a point at 350 moves to 150.
                shift_from(t, e, -len);
            }
            sel_clips.clear();
            status = "Removed the loop's " + secs + " s on " + which + " and closed the gap";
            break;
        case LoopEdit::InsertTime:
            for (auto i : targets) {
                // The split lets the shift take the second half along: with a loop from 100 to
                // 300, a region from 50 to 250 leaves 50 to 100 in place and goes on from 300. The
                // loop's bounds stay and now frame the inserted time.
                split_all_at(project.tracks[i], s, next);
                shift_from(project.tracks[i], s, len);
            }
            status = "Inserted " + secs + " s of empty time at the loop on " + which;
            break;
        case LoopEdit::KeepOnly:
            // Clears both sides of the loop and shifts nothing, so what is kept stays at its place
            // in time.
            for (auto i : targets) {
                project.tracks[i].clear_range(0, s, next);
                project.tracks[i].clear_range(e, (std::int64_t{1} << 61) - 1, next);
            }
            sel_clips.clear();
            status = "Kept only the loop on " + which;
            break;
        case LoopEdit::SelectRegions:
            // A new selection replaces the old one, with every region that overlaps the loop, even
            // partly; one that ends at `s` or starts at `e` is left out.
            sel_clips.clear();
            for (auto i : targets)
                for (const auto& c : project.tracks[i].clips)
                    if (c.start < e && s < c.end()) sel_clips.insert(c.id);
            status = "Selected " + std::to_string(sel_clips.size()) + " regions in the loop";
            // Leaves without a commit, as only the selection has changed and not the project.
            return;
    }
    commit();
}

}  // namespace app
