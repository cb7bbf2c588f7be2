/*
 * Edits a clip's takes and its comp, the segments that pick a take by its index. add_recording
 * puts a recording in a new clip, or appends it as a take and calls set_range to have it heard;
 * remove_take renumbers the comp after the erase. A clip edited by either gets its source again
 * from the take at its left edge. active_take needs the comp sorted by position, an order that
 * set_range restores.
 */
#include "model/takes.hpp"

#include <algorithm>

#include "json/codec.hpp"
#include "model/model.hpp"

namespace takes {

template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, Take>
void describe(V& v, S& s) {
    v.req("source", s.source);
    v.req("at", s.at);
    v.req("name", s.name);
}
template <class V, class S>
    requires std::is_same_v<std::remove_const_t<S>, CompSeg>
void describe(V& v, S& s) {
    v.req("at", s.at);
    v.req("take", s.take);
}

void json_write(json::Out& o, const Take& v) { json::write_record(o, v); }
void json_read(json::In& in, Take& v) { json::read_record(in, v); }
void json_write(json::Out& o, const CompSeg& v) { json::write_record(o, v); }
void json_read(json::In& in, CompSeg& v) { json::read_record(in, v); }

namespace {

// A recording grows a clip to at least this many frames.
constexpr std::int64_t kMinLen = 64;

// The clip plays the source of the take heard at its left edge. A comp that
// names a take the clip does not have leaves the source as it is.
void follow_left_edge(model::Clip& clip) {
    const std::uint64_t k = active_take(clip.comp, clip.offset);
    if (k < clip.takes.size()) clip.source = clip.takes[k].source;
}

}  // namespace

std::uint64_t active_take(const std::vector<CompSeg>& comp, std::int64_t at) {
    if (comp.empty()) return 0;
    const CompSeg* found = nullptr;
    // The last match wins, which is right only for a sorted comp. With segments at 0 and 100,
    // position 100 finds the second, and -5 finds none and takes the first.
    for (const auto& s : comp)
        if (s.at <= at) found = &s;
    return found ? found->take : comp.front().take;
}

void use_take(std::vector<CompSeg>& comp, std::uint64_t take) { comp.assign(1, CompSeg{comp_start, take}); }

void set_range(std::vector<CompSeg>& comp, std::int64_t from, std::int64_t to, std::uint64_t take) {
    if (from >= to) return;
    if (comp.empty()) {
        comp.push_back({from, take});
        comp.push_back({to, 0});
    } else {
        // Read before the erase, which may remove the segment that says what plays at `to`.
        // Setting 100 to 200 to take 1 where take 2 began at 150 leaves take 1 at 100 and take 2
        // at 200.
        const std::uint64_t after = active_take(comp, to);
        std::erase_if(comp, [&](const CompSeg& s) { return s.at >= from && s.at <= to; });
        comp.push_back({from, take});
        comp.push_back({to, after});
    }
    std::stable_sort(comp.begin(), comp.end(), [](const CompSeg& a, const CompSeg& b) { return a.at < b.at; });

    std::vector<CompSeg> out;
    out.reserve(comp.size());
    for (const auto& s : comp) {
        if (!out.empty() && s.at == out.back().at) {
            out.back().take = s.take;  // the later segment wins
            // The new take may match the segment before, which then covers this stretch too.
            if (out.size() >= 2 && out[out.size() - 2].take == s.take) out.pop_back();
            continue;
        }
        if (!out.empty() && s.take == out.back().take) continue;
        out.push_back(s);
    }
    comp = std::move(out);
}

bool remove_take(model::Clip& clip, std::size_t index) {
    if (index >= clip.takes.size() || clip.takes.size() < 2) return false;
    clip.takes.erase(clip.takes.begin() + static_cast<std::ptrdiff_t>(index));

    const std::uint64_t i = index;
    // The heir is an index after the erase. Removing take 2 of four gives its segments to take 1
    // and turns 3 into 2; removing take 0 gives them to the old take 1, now 0.
    const std::uint64_t heir = std::min<std::uint64_t>(i == 0 ? 0 : i - 1, clip.takes.size() - 1);
    for (auto& s : clip.comp) {
        if (s.take == i)
            s.take = heir;
        else if (s.take > i)
            --s.take;
    }
    // Handing over and renumbering can leave neighbours with the same take; the first of them
    // stays.
    std::vector<CompSeg> merged;
    merged.reserve(clip.comp.size());
    for (const auto& s : clip.comp)
        if (merged.empty() || merged.back().take != s.take) merged.push_back(s);
    clip.comp = std::move(merged);

    follow_left_edge(clip);
    return true;
}

std::uint64_t add_recording(model::Track& track, std::uint64_t source, std::int64_t start, std::int64_t len,
                            std::uint64_t& next_id) {
    if (len <= 0) return 0;
    const std::int64_t end = start + len;

    // The audio clip the recording overlaps most; the later one on a tie.
    std::optional<std::size_t> best;
    std::int64_t best_overlap = 0;
    for (std::size_t i = 0; i < track.clips.size(); ++i) {
        const model::Clip& c = track.clips[i];
        if (c.is_midi() || !(c.start < end && start < c.end())) continue;
        const std::int64_t overlap = std::min(c.end(), end) - std::max(c.start, start);
        if (!best || overlap >= best_overlap) {
            best = i;
            best_overlap = overlap;
        }
    }

    if (!best) {
        model::Clip c;
        c.id = next_id++;
        c.name = "Take 1";
        c.source = source;
        c.start = start;
        c.offset = 0;
        c.len = len;
        const std::uint64_t id = c.id;
        track.insert(std::move(c), next_id);
        return id;
    }

    model::Clip c = std::move(track.clips[*best]);
    track.clips.erase(track.clips.begin() + static_cast<std::ptrdiff_t>(*best));

    // The clip's own source becomes take 0, so the recording gets index 1 and the old sound stays
    // in the comp.
    if (c.takes.empty()) {
        c.takes.push_back({c.source, 0, "Take 1"});
        use_take(c.comp, 0);
    }
    // Timeline position of content position 0. A clip at 1000 with offset 200 has origin 800, so a
    // recording at 900 starts at content position 100.
    const std::int64_t origin = c.start - c.offset;
    const std::uint64_t k = c.takes.size();
    c.takes.push_back({source, start - origin, "Take " + std::to_string(k + 1)});
    set_range(c.comp, start - origin, end - origin, k);

    // Grow over the recording; content positions stay where they are.
    const std::int64_t new_start = std::min(c.start, start);
    const std::int64_t new_end = std::max(end, c.end());
    // With those numbers start becomes 900 and offset 100, so the origin is still 800 and the comp
    // needs no shift.
    c.offset -= c.start - new_start;
    c.start = new_start;
    c.len = std::max(new_end - new_start, kMinLen);

    c.name = "Take folder (" + std::to_string(c.takes.size()) + ")";
    c.clamp_fades();
    follow_left_edge(c);

    const std::uint64_t id = c.id;
    track.insert(std::move(c), next_id);
    return id;
}

}  // namespace takes
