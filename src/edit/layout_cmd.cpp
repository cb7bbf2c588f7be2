// Whole parts of a song set at once, as a scene laid out for a picture or a
// test sets them: clips, takes, lanes, a channel's sends, sources,
// instruments and instrument tracks, groups and folders, arms, names and
// the tempo map. Each is heard at once and recorded by `end_value_gesture`.
#include <algorithm>
#include <utility>

#include "edit/clips.hpp"
#include "edit/session.hpp"
#include "model/takes.hpp"

namespace app {

// An equal clip counts as success but starts no gesture and no replan, so setting the same state
// again costs nothing. False means that no clip has this id.
bool Session::set_clip_live(const model::Clip& clip) {
    model::Clip* c = edit::clip_by_id(project, clip.id);
    if (!c) return false;
    if (*c == clip) return true;
    *c = clip;
    value_gesture_ = true;
    replan = true;
    return true;
}

std::optional<std::uint64_t> Session::add_clip_live(std::uint64_t track, model::Clip clip) {
    model::Track* t = project.track(track);
    if (!t || t->is_folder()) return std::nullopt;
    // Whatever id the caller's clip has is replaced, so a clip copied from elsewhere can't clash
    // with one in the project.
    const std::uint64_t id = clip.id = project.take_id();
    // Keeps the clips ordered by start. A clip with the same start as existing ones goes after
    // them, and the neighbours are not trimmed.
    const auto at = std::upper_bound(t->clips.begin(), t->clips.end(), clip.start,
                                     [](std::int64_t start, const model::Clip& c) { return start < c.start; });
    t->clips.insert(at, std::move(clip));
    value_gesture_ = true;
    replan = true;
    return id;
}

// The take is built by takes::add_recording, which draws its ids from the project's counter and
// returns the one passed back here.
std::optional<std::uint64_t> Session::add_take_live(std::uint64_t track, std::uint64_t source, std::int64_t start,
                                                    std::int64_t len) {
    model::Track* t = project.track(track);
    if (!t) return std::nullopt;
    const std::uint64_t id = takes::add_recording(*t, source, start, len, project.next_id);
    value_gesture_ = true;
    replan = true;
    return id;
}

// Replaces all of the track's lanes. An id of 0 on a lane or pattern means not yet given and gets
// a fresh one; other ids are kept, so lanes read from the project can be changed and set again
// under the same identity.
bool Session::set_lanes_live(std::uint64_t track, std::vector<automation::Lane> lanes, bool open) {
    model::Track* t = project.track(track);
    if (!t) return false;
    for (auto& lane : lanes) {
        if (lane.id == 0) lane.id = project.take_id();
        for (auto& pattern : lane.patterns)
            if (pattern.id == 0) pattern.id = project.take_id();
    }
    t->auto_ = std::move(lanes);
    t->auto_open = open;
    value_gesture_ = true;
    replan = true;
    return true;
}

// Replaces the whole list of sends; to add one, pass the present ones along with it.
bool Session::set_sends_live(const model::Node& node, std::vector<model::SendSlot> sends) {
    model::Channel* ch = project.channel_mut(node);
    if (!ch) return false;
    ch->sends = std::move(sends);
    value_gesture_ = true;
    replan = true;
    return true;
}

// Only the instrument is exchanged, so clips, lanes and channel settings stay. A folder is
// refused.
bool Session::replace_instrument_live(std::uint64_t track, instrument::Instrument inst) {
    model::Track* t = project.track(track);
    if (!t || t->is_folder()) return false;
    t->instrument = std::move(inst);
    value_gesture_ = true;
    replan = true;
    return true;
}

std::uint64_t Session::add_source_live(std::string path, model::AudioRef audio) {
    const std::uint64_t id = project.add_source(std::move(path), std::move(audio));
    value_gesture_ = true;
    replan = true;
    return id;
}

// Unlike add_instrument, this neither arms nor selects the track and doesn't commit. An empty name
// keeps the one the project gave it.
std::uint64_t Session::add_instrument_live(instrument::Instrument inst, const std::string& name) {
    const std::uint64_t id = project.add_instrument_track(std::move(inst));
    if (model::Track* t = project.track(id); t && !name.empty()) t->name = name;
    value_gesture_ = true;
    replan = true;
    return id;
}

// The id in settings is overwritten by a fresh one, read before the move. Ids of tracks that don't
// exist are skipped, and a track already in another group changes over, as it holds a single
// group.
std::uint64_t Session::add_group_live(model::Group settings, const std::vector<std::uint64_t>& ids) {
    settings.id = project.take_id();
    const std::uint64_t id = settings.id;
    project.groups.push_back(std::move(settings));
    for (const auto t : ids)
        if (model::Track* k = project.track(t)) k->group = id;
    value_gesture_ = true;
    replan = true;
    return id;
}

// The open state is set afterwards, as make_folder takes no argument for it.
std::uint64_t Session::make_folder_live(const std::vector<std::uint64_t>& ids, const std::string& name, bool sum, bool open) {
    const std::uint64_t id = project.make_folder(ids, name, sum);
    if (model::Track* t = project.track(id); t && t->folder) t->folder->open = open;
    value_gesture_ = true;
    replan = true;
    return id;
}

// Touches this track alone: other arms stay as they are, whatever multi_arm says, so several
// tracks can be armed in turn.
void Session::set_arm_live(std::uint64_t track, bool on) {
    model::Track* t = project.track(track);
    if (!t) return;
    t->arm = on;
    value_gesture_ = true;
    replan = true;
}

// An empty name is ignored. The name has no part in playback, so no replan is asked for.
void Session::rename_track_live(std::uint64_t track, const std::string& name) {
    model::Track* t = project.track(track);
    if (!t || name.empty()) return;
    t->name = name;
    value_gesture_ = true;
}

// Replaces the whole tempo map; the points are stored in the order given.
void Session::set_tempo_points_live(std::vector<tempo::TempoPoint> points) {
    project.tempo_map = std::move(points);
    value_gesture_ = true;
    replan = true;
}

}  // namespace app
