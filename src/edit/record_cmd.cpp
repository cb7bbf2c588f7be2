/*
 * Flips and sets track arming, and turns finished recordings into clips. Tracks are looked up
 * first, and a missing one is skipped. toggle_arm and land_takes make all their changes before a
 * single Session::commit, while arm_to_record sets only the arm and replan and leaves the undo
 * history alone.
 */
#include "edit/record_cmd.hpp"

#include <algorithm>

#include "model/takes.hpp"

namespace app {

void toggle_arm(Session& s, std::size_t index, bool keep_others) {
    model::Project& p = s.project;
    if (index >= p.tracks.size()) return;
    const model::Track& t = p.tracks[index];
    // the other tracks of a group that arms as one
    std::vector<std::uint64_t> linked;
    if (t.group) {
        bool group_arm = false;
        for (const auto& g : p.groups)
            if (g.id == *t.group) group_arm = g.arm;
        if (group_arm)
            for (const auto& x : p.tracks)
                if (x.id != t.id && x.group == t.group) linked.push_back(x.id);
    }
    const std::uint64_t id = t.id;
    const bool arm = !t.arm;
    // Disarming leaves the other tracks as they are. When arming, the linked tracks are spared
    // because the loop below sets them anyway.
    if (arm && !keep_others && !s.multi_arm)
        for (auto& x : p.tracks)
            if (x.id != id && std::find(linked.begin(), linked.end(), x.id) == linked.end()) x.arm = false;
    model::Track& own = p.tracks[index];
    own.arm = arm;
    for (auto other : linked)
        if (model::Track* x = p.track(other)) x->arm = arm;
    if (arm && !own.instrument && !own.folder) s.want_input = true;
    s.commit();
}

bool arm_to_record(Session& s, std::uint64_t track) {
    model::Track* t = s.project.track(track);
    if (!t) return false;
    t->arm = true;
    s.replan = true;
    return true;
}

std::optional<std::uint64_t> land_takes(Session& s, std::vector<AudioTake> audio, std::vector<MidiTake> midi,
                                        bool replace) {
    model::Project& p = s.project;
    std::optional<std::uint64_t> last;
    for (AudioTake& take : audio) {
        // Checked before add_source, so a take whose track is gone leaves no source behind in the
        // project.
        if (!p.track(take.track)) continue;
        const auto src = p.add_source(std::move(take.path), std::move(take.audio));
        for (auto& x : p.sources)
            if (x.id == src) x.bpm = p.tempo_view().bpm_at(double(take.start));
        last = takes::add_recording(*p.track(take.track), src, take.start, take.len, p.next_id);
    }
    for (MidiTake& take : midi) {
        model::Track* t = p.track(take.track);
        if (!t) continue;
        take.clip.id = p.next_id++;
        // Read before the clip is moved from. With replace this id is the answer; otherwise the
        // one overdub_midi returns takes its place.
        last = take.clip.id;
        if (replace) t->insert(std::move(take.clip), p.next_id);
        else last = t->overdub_midi(std::move(take.clip), p.next_id);
    }
    if (last) s.commit();
    return last;
}

}  // namespace app
