// The properties of clips and tracks that the arrangement's menus and the
// side inspector set: colours, takes, mute, names, gain and fades of clips;
// colour, group, inputs, icon, folder kind, switches and automation mode of
// tracks. Each ends in one commit, except the live values, which are heard
// at once and committed when their gesture ends.
#include <algorithm>

#include "edit/clips.hpp"
#include "edit/session.hpp"

namespace app {

namespace {

// `f` may change a clip but must not add or remove clips or tracks, since both lists are being
// walked. Ids that match no clip are ignored.
template <class F>
void each_clip(model::Project& p, const std::set<std::uint64_t>& ids, F&& f) {
    for (auto& t : p.tracks)
        for (auto& c : t.clips)
            if (ids.count(c.id)) f(c);
}

// `track` is a position, not an id, and only that track is searched: a clip that lies elsewhere
// gives null.
model::Clip* clip_on(model::Project& p, std::size_t track, std::uint64_t id) {
    if (track >= p.tracks.size()) return nullptr;
    for (auto& c : p.tracks[track].clips)
        if (c.id == id) return &c;
    return nullptr;
}

// The members of the track's group other than itself, when the group links
// the switch; none otherwise.
std::vector<std::size_t> linked_mates(const model::Project& p, std::uint64_t track, bool model::Group::*link) {
    // The result holds positions in p.tracks, valid only until tracks are added, removed or moved.
    // `link` picks which of the group's switches has to be on.
    const model::Track* t = p.track(track);
    if (!t || !t->group) return {};
    const auto g = std::find_if(p.groups.begin(), p.groups.end(), [&](const model::Group& x) { return x.id == *t->group; });
    if (g == p.groups.end() || !((*g).*link)) return {};
    return group_mates(p.tracks, g->id, track);
}

}  // namespace

void Session::set_clip_colour(const std::set<std::uint64_t>& ids, std::optional<model::Colour> colour) {
    each_clip(project, ids, [&](model::Clip& c) { c.color = colour; });
    commit();
}

void Session::set_clips_muted(const std::set<std::uint64_t>& ids, bool muted) {
    each_clip(project, ids, [&](model::Clip& c) { c.muted = muted; });
    commit();
}

void Session::use_take(std::size_t track, std::uint64_t clip, std::size_t n) {
    if (model::Clip* c = clip_on(project, track, clip)) {
        takes::use_take(c->comp, n);
        // The clip's source has to follow the take that the comp gives at the clip's offset. An
        // index past the last take leaves the source as it was.
        const std::uint64_t plays = takes::active_take(c->comp, c->offset);
        if (plays < c->takes.size()) c->source = c->takes[plays].source;
    }
    commit();
}

// Each call builds the comp afresh from `pressed`, not from the clip's current comp, so a span
// that shrinks during the drag gives back what it had covered. If take 0 plays throughout and the
// drag goes to 0..200 and back to 0..100, then 100..200 plays take 0 again.
void Session::comp_range_live(std::uint64_t clip, const std::vector<takes::CompSeg>& pressed, std::int64_t from, std::int64_t to,
                              std::size_t take) {
    model::Clip* c = edit::clip_by_id(project, clip);
    if (!c || take >= c->takes.size()) return;
    // the comp starts before any position, so that what played before the
    // span keeps playing there
    std::vector<takes::CompSeg> comp = pressed;
    // The added opening segment uses the take of the first one, or take 0 for an empty comp. A
    // comp that starts at 1000 with take 2 thus plays take 2 before 1000 as well.
    if (comp.empty() || comp.front().at > takes::comp_start)
        comp.insert(comp.begin(), takes::CompSeg{takes::comp_start, comp.empty() ? 0 : comp.front().take});
    if (from < to) takes::set_range(comp, from, to, take);
    // Read before the comp is moved into the clip, after which the local one can no longer be
    // used.
    const std::uint64_t plays = takes::active_take(comp, c->offset);
    if (comp == c->comp) return;
    c->comp = std::move(comp);
    if (plays < c->takes.size()) c->source = c->takes[plays].source;
    value_gesture_ = true;
    replan = true;
}

void Session::delete_take(std::size_t track, std::uint64_t clip, std::size_t n) {
    if (model::Clip* c = clip_on(project, track, clip)) takes::remove_take(*c, n);
    commit();
}

void Session::rename_clips_live(const std::set<std::uint64_t>& ids, const std::string& name) {
    each_clip(project, ids, [&](model::Clip& c) { c.name = name; });
    value_gesture_ = true;
    replan = true;
}

void Session::set_clip_gain_live(const std::set<std::uint64_t>& ids, float db) {
    db = std::clamp(db, -48.0f, 12.0f);
    // MIDI clips in a mixed selection are passed over and keep their gain.
    each_clip(project, ids, [&](model::Clip& c) {
        if (!c.is_midi()) c.gain_db = db;
    });
    value_gesture_ = true;
    replan = true;
}

// An empty value leaves that fade alone. The fades may meet but not overlap, and the fade-in is
// set first: with a length of 1000 and a fade-out of 200, asking for 900 in and 500 out gives 800
// in and then 200 out.
void Session::set_clip_fades_live(const std::set<std::uint64_t>& ids, std::optional<std::int64_t> in,
                                  std::optional<std::int64_t> out) {
    each_clip(project, ids, [&](model::Clip& c) {
        const std::int64_t len = std::max<std::int64_t>(c.len, 0);
        if (in) c.fade_in = std::clamp<std::int64_t>(*in, 0, std::max<std::int64_t>(len - c.fade_out, 0));
        if (out) c.fade_out = std::clamp<std::int64_t>(*out, 0, std::max<std::int64_t>(len - c.fade_in, 0));
    });
    value_gesture_ = true;
    replan = true;
}

// Only ever grows the track: one of height 80 asked for 60 stays at 80. This neither commits nor
// asks for a replan.
void Session::raise_track_height(std::uint64_t track, float points) {
    if (model::Track* t = project.track(track)) t->height = std::max(t->height, points);
}

void Session::set_track_colour(std::uint64_t track, model::Colour colour) {
    if (model::Track* t = project.track(track)) t->color = colour;
    commit();
}

void Session::set_tracks_group(const std::vector<std::uint64_t>& ids, std::optional<std::uint64_t> group) {
    // An unknown group refuses the whole command, so that no track points to a missing group. No
    // group at all is valid and takes the tracks out of theirs.
    if (group && !project.group(*group)) return;
    for (auto id : ids)
        if (model::Track* t = project.track(id)) t->group = group;
    commit();
}

void Session::set_track_input(std::uint64_t track, std::uint8_t input, bool stereo) {
    if (model::Track* t = project.track(track)) {
        t->input = input;
        t->stereo_in = stereo;
    }
    commit();
}

void Session::set_track_midi_in(std::uint64_t track, std::optional<std::string> port, std::uint8_t channel) {
    if (model::Track* t = project.track(track)) {
        t->midi_in.port = std::move(port);
        t->midi_in.channel = std::min<std::uint8_t>(channel, 16);
    }
    commit();
}

void Session::set_track_icon(std::uint64_t track, std::optional<trackicon::TrackIcon> icon) {
    if (icon && !trackicon::pickable(*icon)) return;
    if (model::Track* t = project.track(track)) t->icon = icon;
    commit();
}

void Session::set_folder_open(std::uint64_t folder, bool open) {
    model::Track* t = project.track(folder);
    if (!t || !t->folder) return;
    t->folder->open = open;
    commit();
}

void Session::set_folder_stack(std::uint64_t folder, bool stack) {
    model::Track* t = project.track(folder);
    if (!t || !t->folder || !t->folder->bus) return;
    t->folder->stack = stack;
    // Arm and listen are cleared along with the stack, or the folder would stay armed after it
    // stopped being one.
    if (!stack) {
        t->arm = false;
        t->listen = false;
    }
    commit();
}

namespace {

// The master ignores `id`. Callers test for null before they use the channel.
model::Channel* channel_of(model::Project& p, Target kind, std::uint64_t id) {
    if (kind == Target::Master) return &p.master;
    if (kind == Target::Bus) return p.channel_mut(model::NodeBus{id});
    return p.channel_mut(model::NodeTrack{id});
}

}  // namespace

void Session::toggle_node_mute(Target kind, std::uint64_t id, bool linked) {
    model::Channel* ch = channel_of(project, kind, id);
    if (!ch) return;
    // The new state is read from the node that was clicked and handed to the linked ones, so they
    // end up alike rather than each flipping: an unmuted track with a muted mate leaves both
    // muted.
    const bool on = !ch->mute;
    if (linked && kind == Target::Track) set_linked(kind, id, &model::Group::mute_solo, [on](model::Channel& c) { c.mute = on; });
    else ch->mute = on;
    commit();
}

void Session::toggle_node_solo(Target kind, std::uint64_t id, bool linked) {
    model::Channel* ch = channel_of(project, kind, id);
    if (!ch) return;
    const bool on = !ch->solo;
    if (linked && kind == Target::Track) set_linked(kind, id, &model::Group::solo, [on](model::Channel& c) { c.solo = on; });
    else ch->solo = on;
    commit();
}

void Session::nudge_channel_live(Target kind, std::uint64_t id, bool pan, float delta, bool linked) {
    if (!channel_of(project, kind, id)) return;
    // The change is relative, so linked channels keep their distance until one reaches a limit. A
    // volume below -60 dB is first lifted to -60; otherwise a nudge of +3 from minus infinity
    // would do nothing, where now it gives -57.
    const auto change = [pan, delta](model::Channel& c) {
        if (pan) c.pan = std::clamp(c.pan + delta, -1.0f, 1.0f);
        else c.volume_db = std::clamp(std::max(c.volume_db, -60.0f) + delta, -60.0f, 6.0f);
    };
    if (linked && kind == Target::Track) set_linked(kind, id, pan ? &model::Group::pan : &model::Group::volume, change);
    else change(*channel_of(project, kind, id));
    value_gesture_ = true;
    replan = true;
}

void Session::toggle_track_arm(std::uint64_t track) {
    model::Track* t = project.track(track);
    if (!t) return;
    const bool on = !t->arm;
    t->arm = on;
    // Mates take the state of the clicked track instead of toggling their own.
    for (auto i : linked_mates(project, track, &model::Group::arm)) project.tracks[i].arm = on;
    // Arming a track that has no instrument asks for the audio input; disarming leaves the request
    // as it is.
    if (on && !project.track(track)->instrument) want_input = true;
    commit();
}

void Session::set_auto_mode(std::uint64_t track, autorec::Mode mode) {
    if (model::Track* t = project.track(track)) t->auto_mode = mode;
    commit();
}

void Session::set_all_auto_modes(autorec::Mode mode) {
    // Folders are skipped and keep their mode, and all the other tracks change in a single step.
    for (auto& t : project.tracks)
        if (!t.folder) t.auto_mode = mode;
    commit();
}

}  // namespace app
