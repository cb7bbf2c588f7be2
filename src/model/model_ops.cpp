// Structure operations of the project (tracks, buses, folders, sources,
// routing and group automation) and the clip edits of one track.

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "model/model.hpp"

namespace model {

namespace {

// ------------------------------------------------------------ lane targets

// What a lane's target belongs to.
enum class Concern { Channel, Instrument, Insert };

// A target type named in neither test falls through to Channel, so a new instrument target has to
// be listed here; otherwise follows_group would mirror it between tracks with different
// instruments.
Concern concern_of(const automation::Target& target) {
    using namespace automation;
    if (std::holds_alternative<Fx>(target)) return Concern::Insert;
    if (std::holds_alternative<Inst>(target) || std::holds_alternative<SynthCutoff>(target) ||
        std::holds_alternative<SynthReso>(target) || std::holds_alternative<SynthDrive>(target) ||
        std::holds_alternative<SynthEnv>(target) || std::holds_alternative<SynthFm>(target) ||
        std::holds_alternative<SynthFx>(target) || std::holds_alternative<SynthReverb>(target) ||
        std::holds_alternative<SynthVolume>(target))
        return Concern::Instrument;
    return Concern::Channel;  // Volume, Pan, Width, Send, CompThreshold
}

// The name serves as the thing to compare. Two tracks without an instrument both give nullopt,
// which compares equal, so sync_group_automation treats them as having the same one.
std::optional<std::string> instrument_of(const Track& t) {
    if (!t.instrument) return std::nullopt;
    return t.instrument->name();
}

// Whether an edit of a lane with this target on one track of a group is
// mirrored on another (copied there, or deleted there).
bool follows_group(const automation::Target& target, bool same_instrument) {
    switch (concern_of(target)) {
    case Concern::Insert: return false;  // insert ids are a track's own
    case Concern::Instrument: return same_instrument;
    case Concern::Channel: return true;
    }
    return true;
}

// The stable sort keeps clips with equal starts in the order they had.
void sort_by_start(std::vector<Clip>& clips) {
    std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) { return a.start < b.start; });
}

bool is_bus(const Dest& d, std::uint64_t id) {
    const auto* b = std::get_if<DestBus>(&d);
    return b && b->value == id;
}

}  // namespace

// ================================================================ structure

std::uint64_t Project::add_track() {
    const std::uint64_t id = take_id();
    // The count before the push gives both label and colour: with two tracks present the new one
    // is "Audio 3" and takes palette entry 10 modulo the palette size. Folders count too, and
    // after a removal a number can come up again, so names may repeat.
    const std::size_t n = tracks.size();
    Track t;
    t.id = id;
    t.name = "Audio " + std::to_string(n + 1);
    t.color = track_palette[(5 * n) % track_palette.size()];
    t.height = 76.0f;
    t.ch = Channel::defaults();
    tracks.push_back(std::move(t));
    return id;
}

std::uint64_t Project::add_instrument_track(instrument::Instrument inst) {
    const std::uint64_t id = add_track();
    // add_track appends at the end, so this is the new track and size() already counts it. The
    // label reads the instrument's name and has to be built before the instrument is moved in.
    Track& t = tracks.back();
    t.name = inst.name() + " " + std::to_string(tracks.size());
    t.instrument = std::move(inst);
    return id;
}

std::uint64_t Project::add_bus() {
    const std::uint64_t id = take_id();
    const std::size_t m = buses.size();
    Bus b;
    b.id = id;
    b.name = "Bus " + std::to_string(m + 1);
    b.color = track_palette[(3 * m + 6) % track_palette.size()];
    b.ch = Channel::defaults();
    buses.push_back(std::move(b));
    return id;
}

std::uint64_t Project::add_source(std::string path, AudioRef audio) {
    const std::uint64_t id = take_id();
    Source s;
    s.id = id;
    s.path = std::move(path);
    // The name is read before audio is moved into decoded_audio below. Without audio the source
    // keeps its default name and gets no decoded entry.
    if (audio) s.name = audio->name;
    sources.push_back(std::move(s));
    if (audio)
        decoded_audio[id] = std::move(audio);
    else
        decoded_audio.erase(id);
    return id;
}

const Channel* Project::channel(const Node& node) const {
    if (const auto* t = std::get_if<NodeTrack>(&node)) {
        const Track* tr = track(t->value);
        return tr ? &tr->ch : nullptr;
    }
    if (const auto* b = std::get_if<NodeBus>(&node)) {
        const Bus* bu = bus(b->value);
        return bu ? &bu->ch : nullptr;
    }
    // A node that is neither a track nor a bus means the master, so null comes back only for a
    // track or bus id that is not found.
    return &master;
}

Channel* Project::channel_mut(const Node& node) { return const_cast<Channel*>(std::as_const(*this).channel(node)); }

std::string Project::node_name(const Node& node) const {
    if (const auto* t = std::get_if<NodeTrack>(&node)) {
        const Track* tr = track(t->value);
        return tr ? tr->name : std::string();
    }
    if (const auto* b = std::get_if<NodeBus>(&node)) {
        const Bus* bu = bus(b->value);
        return bu ? bu->name : std::string();
    }
    return "Master";
}

bool Project::would_cycle(const Node& node, std::uint64_t target) const {
    const auto* from = std::get_if<NodeBus>(&node);
    if (!from) return false;  // nothing is routed into tracks or the master
    const std::uint64_t x = from->value;
    if (x == target) return true;
    // Everything the target feeds, directly or further on; x among it closes a loop.
    std::vector<std::uint64_t> stack{target};
    // Remembering visited buses ends the walk even if the routing already holds a loop that does
    // not pass through x.
    std::unordered_set<std::uint64_t> visited;
    while (!stack.empty()) {
        const std::uint64_t id = stack.back();
        stack.pop_back();
        // With bus 1 feeding 2 and 2 feeding 3, asking whether 3 may feed 1 visits 1, then 2, then
        // meets 3, which is x. Asking whether 1 may feed 3 runs out of buses and gives false.
        if (id == x) return true;
        if (!visited.insert(id).second) continue;
        const Bus* b = bus(id);
        if (!b) continue;
        if (const auto* out = std::get_if<DestBus>(&b->ch.output)) stack.push_back(out->value);
        for (const auto& s : b->ch.sends) stack.push_back(s.bus);
    }
    return false;
}

std::pair<std::size_t, std::size_t> Project::track_block(std::size_t index) const {
    const std::size_t n = tracks.size();
    // The result is a half-open range. An index past the list gives an empty one; a plain track,
    // or a folder in last place, gives a range of one.
    if (index >= n) return {index, index};
    if (!tracks[index].is_folder() || index + 1 == n) return {index, index + 1};

    std::unordered_map<std::uint64_t, std::size_t> by_id;
    by_id.reserve(n);
    for (std::size_t i = 0; i < n; ++i) by_id.emplace(tracks[i].id, i);

    const std::uint64_t folder = tracks[index].id;
    // The folder among the first 33 ancestors; a broken chain ends the search.
    auto nested = [&](const Track& t) {
        std::optional<std::uint64_t> p = t.parent;
        // The step limit also ends the walk when parent ids form a circle.
        for (int step = 0; step < 33 && p; ++step) {
            if (*p == folder) return true;
            auto it = by_id.find(*p);
            if (it == by_id.end()) return false;
            p = tracks[it->second].parent;
        }
        return false;
    };
    // The block is one unbroken run and stops at the first track that is not nested. A folder at 2
    // with children at 3 and 4 and an outside track at 5 gives {2, 5}.
    std::size_t end = index + 1;
    while (end < n && nested(tracks[end])) ++end;
    return {index, end};
}

std::uint64_t Project::make_folder(const std::vector<std::uint64_t>& ids, std::string name, bool sum) {
    const std::size_t n = tracks.size();
    const std::unordered_set<std::uint64_t> wanted(ids.begin(), ids.end());

    // The listed tracks in list order. A listed folder brings its block along,
    // so that what is nested under it keeps following it; a listed track
    // inside such a block stays where it is nested.
    std::vector<bool> moved(n, false);
    std::vector<bool> top(n, false);
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < n; ++i) {
        if (moved[i] || !wanted.contains(tracks[i].id)) continue;
        // Everything before the first listed track stays, so this position is also the insertion
        // point in rest further down.
        if (!first) first = i;
        top[i] = true;
        // For A, folder F, x inside F, and B, listing F and B moves F, x and B but marks just F
        // and B as top. The result is A, the new folder, F, x, B, with x still under F.
        const auto [b, e] = track_block(i);
        for (std::size_t j = b; j < e; ++j) moved[j] = true;
    }

    std::optional<std::uint64_t> parent;
    Colour color = track_palette[0];
    // The new folder takes over place, parent and colour from the first listed track. If none is
    // found, it becomes an empty folder at the end, without a parent.
    if (first) {
        parent = tracks[*first].parent;
        color = tracks[*first].color;
    }

    const std::uint64_t folder_id = take_id();
    std::optional<std::uint64_t> bus_id;
    if (sum) {
        bus_id = add_bus();
        // Copied, because the folder itself takes the name by move further down.
        buses.back().name = name;
    }

    std::vector<Track> members;
    std::vector<Track> rest;
    rest.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        // Tracks are moved out one at a time, so the old list is spent until it is replaced at the
        // end. moved and top hold positions in that old order.
        Track& t = tracks[i];
        if (!moved[i]) {
            rest.push_back(std::move(t));
            continue;
        }
        if (top[i]) t.parent = folder_id;
        // This applies to nested tracks of a moved block too. A track already routed to a bus
        // keeps that route.
        if (bus_id && std::holds_alternative<DestMaster>(t.ch.output)) t.ch.output = DestBus{*bus_id};
        members.push_back(std::move(t));
    }

    Track f;
    f.id = folder_id;
    f.name = std::move(name);
    f.color = color;
    f.parent = parent;
    f.height = sum ? 56.0f : 44.0f;
    f.ch = Channel::defaults();
    f.folder = Folder{true, bus_id, false};

    const std::size_t at = first ? std::min(*first, rest.size()) : rest.size();
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at), std::move(f));
    rest.insert(rest.begin() + static_cast<std::ptrdiff_t>(at + 1), std::make_move_iterator(members.begin()),
                std::make_move_iterator(members.end()));
    tracks = std::move(rest);
    return folder_id;
}

// Removes the tracks that automate the node (automation tracks of a mix node
// that is going away); anything nested under them moves up a level.
static void drop_automation_tracks(Project& p, const Node& node) {
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> gone;
    for (const auto& t : p.tracks)
        if (t.automates && *t.automates == node) gone.emplace_back(t.id, t.parent);
    if (gone.empty()) return;
    for (const auto& [id, parent] : gone)
        for (auto& t : p.tracks)
            if (t.parent == id) t.parent = parent;
    std::erase_if(p.tracks, [&](const Track& t) { return t.automates && *t.automates == node; });
}

void Project::remove_folder(std::uint64_t id) {
    const Track* f = track(id);
    if (!f || !f->is_folder()) return;
    // Both values are copied because f points into tracks, and remove_bus clears the folder's bus
    // and can erase automation tracks from the same list.
    const std::optional<std::uint64_t> parent = f->parent;
    const std::optional<std::uint64_t> bus_id = f->folder->bus;

    // Only direct children change parent; deeper tracks stay in the folder they are in.
    for (auto& t : tracks)
        if (t.parent == id) t.parent = parent;
    if (bus_id) remove_bus(*bus_id);
    drop_automation_tracks(*this, NodeTrack{id});
    std::erase_if(tracks, [id](const Track& t) { return t.id == id; });
}

void Project::remove_bus(std::uint64_t id) {
    // The bus goes first, then the references to its id in outputs, sends, pad sends, folders and
    // automation tracks, which would otherwise name a bus that can no longer be found.
    std::erase_if(buses, [id](const Bus& b) { return b.id == id; });

    auto reroute = [id](Channel& ch) {
        if (is_bus(ch.output, id)) ch.output = DestMaster{};
        // Bus sends to it go; a hardware send only carries the id along and
        // keeps its output.
        std::erase_if(ch.sends, [id](const SendSlot& s) { return s.bus == id && !s.hw; });
        // Just hardware sends can still carry the id at this point, since the others were erased
        // above.
        for (auto& s : ch.sends)
            if (s.bus == id) s.bus = 0;
    };
    for (auto& t : tracks) {
        reroute(t.ch);
        if (t.instrument) instrument::drop_pad_sends(*t.instrument, [id](std::uint64_t bus) { return bus == id; });
        if (t.folder && t.folder->bus == id) t.folder->bus.reset();
    }
    for (auto& b : buses) reroute(b.ch);
    reroute(master);
    drop_automation_tracks(*this, NodeBus{id});
}

// Carries an automation edit on one track over to the other tracks of its group. old is the lane
// list from before the edit, while the track already holds the new one; comparing the two tells
// what was edited or deleted. Nothing happens unless the group is found and has automation
// switched on.
void Project::sync_group_automation(std::size_t index, const std::vector<automation::Lane>& old) {
    if (index >= tracks.size()) return;
    const Track& source = tracks[index];
    if (!source.group) return;
    const Group* g = group(*source.group);
    if (!g || !g->automation) return;

    const std::uint64_t self = source.id;
    const std::uint64_t gid = *source.group;
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < tracks.size(); ++i)
        if (tracks[i].id != self && tracks[i].group == gid) members.push_back(i);
    if (members.empty()) return;

    const std::vector<automation::Lane> lanes = source.auto_;
    const std::optional<std::string> inst = instrument_of(source);
    const bool open = source.auto_open;

    // Lanes deleted by the edit: their targets no current lane has.
    std::vector<const automation::Lane*> deleted;
    for (const auto& o : old) {
        const bool kept = std::any_of(lanes.begin(), lanes.end(),
                                      [&](const automation::Lane& l) { return l.target == o.target; });
        // The pointers go into old, so old must not be the lane list of another group member,
        // which the loop below changes.
        if (!kept) deleted.push_back(&o);
    }

    for (std::size_t mi : members) {
        Track& m = tracks[mi];
        const bool same_inst = instrument_of(m) == inst;
        for (const auto& lane : lanes) {
            // Skipping untouched lanes lets a member keep its own version of them. If old has
            // Volume and Pan and the edit changed Volume, Pan is not copied.
            if (std::find(old.begin(), old.end(), lane) != old.end()) continue;  // not edited
            if (!follows_group(lane.target, same_inst)) continue;
            auto it = std::find_if(m.auto_.begin(), m.auto_.end(),
                                   [&](const automation::Lane& l) { return l.target == lane.target; });
            if (it != m.auto_.end()) {
                // An existing lane keeps its id and takes over the content. A new copy needs an id
                // of its own, because the source's lane still uses the copied one.
                it->points = lane.points;
                it->patterns = lane.patterns;
                it->on = lane.on;
            } else {
                automation::Lane copy = lane;
                copy.id = take_id();
                m.auto_.push_back(std::move(copy));
            }
        }
        // A deletion reaches only the lanes an edit would have reached.
        for (const automation::Lane* d : deleted) {
            if (!follows_group(d->target, same_inst)) continue;
            std::erase_if(m.auto_, [&](const automation::Lane& l) { return l.target == d->target; });
        }
        // Opens the member's lanes when the source's are open, but does not close them.
        if (!m.auto_.empty() && open) m.auto_open = true;
    }
}

// ================================================================ clip edits

std::vector<Clip> Track::clips_in_range(std::int64_t from, std::int64_t to) const {
    // The result holds cut copies that keep their clips' ids; the track itself does not change.
    std::vector<Clip> out;
    if (from >= to) return out;
    for (const auto& c : clips) {
        if (!(c.start < to && from < c.end())) continue;
        Clip p = c;
        if (p.start < from) {
            // Start and offset move on together, so the content stays in place in time. Clip
            // 100..500 with offset 0 and fade-in 150, asked for 200..300, has d = 100: start 200,
            // offset 100, fade-in 50, length 300, which the next step cuts to 100.
            const std::int64_t d = sat::sub(from, p.start);
            p.start = from;
            p.offset = sat::add(p.offset, d);
            p.len = sat::sub(p.len, d);
            p.fade_in = std::max<std::int64_t>(0, sat::sub(p.fade_in, d));
        }
        if (p.end() > to) p.len = sat::sub(to, p.start);
        p.clamp_fades();
        // A zero-length clip strictly inside the range passes the overlap test and is dropped
        // here.
        if (p.len != 0) out.push_back(std::move(p));
    }
    return out;
}

// Empties the range by trimming, splitting or dropping clips. Clearing 300..500 out of clip
// 0..1000 leaves a head 0..300 and a tail 500..1000 whose offset is 500 higher.
void Track::clear_range(std::int64_t from, std::int64_t to, std::uint64_t& next_id) {
    if (from >= to) return;
    std::vector<Clip> out;
    out.reserve(clips.size() + 1);
    for (auto& c : clips) {
        const std::int64_t end = c.end();
        if (!(c.start < to && from < end)) {
            out.push_back(std::move(c));
            continue;
        }
        const bool head = c.start < from;
        std::optional<Clip> tail;
        if (end > to) {
            const std::int64_t d = sat::sub(to, c.start);
            // The tail has to be copied while c still has its full length, before the head branch
            // shortens it.
            Clip t = c;
            t.start = to;
            t.offset = sat::add(t.offset, d);
            t.len = sat::sub(end, to);
            t.fade_in = std::max<std::int64_t>(0, sat::sub(t.fade_in, d));
            t.clamp_fades();
            // If the clip's start is cleared away, the tail is all that remains and keeps the id.
            // A new id is needed only when the head keeps the old one.
            if (head) t.id = next_id++;
            tail = std::move(t);
        }
        if (head) {
            c.len = sat::sub(from, c.start);
            c.clamp_fades();
            out.push_back(std::move(c));
        }
        if (tail) out.push_back(std::move(*tail));
    }
    // This also removes empty clips that lay outside the range.
    std::erase_if(out, [](const Clip& c) { return c.len <= 0; });
    sort_by_start(out);
    clips = std::move(out);
}

void Track::insert(Clip clip, std::uint64_t& next_id) {
    // The new clip replaces whatever lies in its span. A clip of zero length clears nothing but is
    // still added.
    clear_range(clip.start, clip.end(), next_id);
    clips.push_back(std::move(clip));
    sort_by_start(clips);
}

std::optional<std::uint64_t> Track::split(std::uint64_t clip_id, std::int64_t at, std::uint64_t& next_id) {
    auto it = std::find_if(clips.begin(), clips.end(), [clip_id](const Clip& c) { return c.id == clip_id; });
    if (it == clips.end()) return std::nullopt;
    Clip& c = *it;
    const std::int64_t end = c.end();
    if (at <= c.start || at >= end) return std::nullopt;
    // Neither piece may be shorter than 64, so a clip 0..128 can be split at 64 alone and a clip
    // 0..100 nowhere.
    if (sat::sub(at, c.start) < 64 || sat::sub(end, at) < 64) return std::nullopt;

    Clip right = c;
    right.id = next_id++;
    right.start = at;
    right.offset = sat::add(right.offset, sat::sub(at, c.start));
    right.len = sat::sub(end, at);
    // The two fades at the cut become 0, so the seam carries none, while the outer fades stay,
    // limited to the length of their piece.
    right.fade_in = 0;
    right.fade_out = std::clamp<std::int64_t>(right.fade_out, 0, right.len);

    c.len = sat::sub(at, c.start);
    c.fade_out = 0;
    c.fade_in = std::clamp<std::int64_t>(c.fade_in, 0, c.len);

    const std::uint64_t id = right.id;
    // The insertion may move the vector's storage, so neither c nor it may be used afterwards.
    clips.insert(it + 1, std::move(right));
    return id;
}

// Splits the track's clips at both edges and returns copies of those in between; the clips
// themselves stay in the track.
std::vector<Clip> Track::cut_out(std::int64_t from, std::int64_t to, std::uint64_t& next_id) {
    std::vector<Clip> out;
    if (from >= to) return out;
    auto split_all_at = [&](std::int64_t x) {
        // The ids are gathered first because split inserts into clips, which would break a loop
        // running over it.
        std::vector<std::uint64_t> ids;
        for (const auto& c : clips)
            if (c.start < x && x < c.end()) ids.push_back(c.id);
        for (std::uint64_t id : ids) split(id, x, next_id);
    };
    split_all_at(from);
    split_all_at(to);
    for (const auto& c : clips) {
        const std::int64_t end = c.end();
        // split refuses a cut that leaves less than 64, so a clip may stick out a little and still
        // count. With clip 0..1000 and range 30..500, the cut at 30 is refused, the one at 500 is
        // made, and 0..500 is returned whole because 0 is not below 30 - 64.
        if (c.start >= sat::sub(from, 64) && c.start < to && end > from && end <= sat::add(to, 64)) out.push_back(c);
    }
    return out;
}

std::vector<std::uint64_t> Track::duplicate_range(std::int64_t from, std::int64_t to, std::uint64_t& next_id) {
    std::vector<std::uint64_t> ids;
    if (from >= to) return ids;
    const std::int64_t span = sat::sub(to, from);

    // The pieces are collected before clear_range runs, because it may cut the very clips they
    // come from.
    std::vector<Clip> pieces;
    for (const auto& c : clips) {
        const std::int64_t end = c.end();
        const std::int64_t s = std::max(from, c.start);
        const std::int64_t e = std::min(to, end);
        if (e <= s) continue;
        Clip p = c;
        p.start = s;
        p.offset = sat::add(p.offset, sat::sub(s, c.start));
        p.len = sat::sub(e, s);
        if (s > c.start) p.fade_in = std::max<std::int64_t>(0, sat::sub(p.fade_in, sat::sub(s, c.start)));
        if (e < end) p.fade_out = 0;
        p.clamp_fades();
        pieces.push_back(std::move(p));
    }

    // The whole span after the range is emptied, so gaps are copied as gaps and clips there are
    // overwritten, not pushed along. For range 100..300 and clip 50..250, the piece 100..250 lands
    // at 300..450 and 300..500 is cleared.
    clear_range(to, sat::add(to, span), next_id);
    for (auto& p : pieces) {
        p.id = next_id++;
        p.start = sat::add(p.start, span);
        ids.push_back(p.id);
        insert(std::move(p), next_id);
    }
    return ids;
}

// Merges a MIDI recording with the MIDI clips it overlaps and returns the id the result goes by:
// that of the first overlapped clip, or the recording's own when there was nothing to merge.
std::uint64_t Track::overdub_midi(Clip clip, std::uint64_t& next_id) {
    const std::uint64_t own_id = clip.id;
    if (!clip.is_midi()) {
        insert(std::move(clip), next_id);
        return own_id;
    }
    const std::int64_t n_start = clip.start;
    const std::int64_t n_end = clip.end();
    std::vector<const Clip*> hit;
    // A clip that merely touches the recording's edge is not hit. The pointers hold until clips is
    // changed near the end.
    for (const auto& c : clips)
        if (c.is_midi() && c.start < n_end && c.end() > n_start) hit.push_back(&c);
    if (hit.empty()) {
        insert(std::move(clip), next_id);
        return own_id;
    }

    std::int64_t lo = n_start, hi = n_end;
    for (const Clip* c : hit) {
        lo = std::min(lo, c->start);
        hi = std::max(hi, c->end());
    }

    std::vector<midi::Note> notes;
    for (const Clip* c : hit) {
        // origin is where time 0 of the clip's content falls. For a clip at 1000 with offset 200
        // it is 800, so a note at 300 lies at 1100 and, with lo at 900, is stored as 200.
        const std::int64_t origin = c->start - c->offset;
        for (const auto& n : *c->notes) {
            const std::int64_t at = origin + n.start;
            // Notes hidden by trimming are dropped; the wider merged clip would otherwise bring
            // them back.
            if (at >= c->start && at < c->end()) notes.push_back({n.pitch, n.vel, at - lo, n.len});
        }
    }
    const std::int64_t n_origin = clip.start - clip.offset;
    for (const auto& n : *clip.notes) notes.push_back({n.pitch, n.vel, n_origin + n.start - lo, n.len});
    midi::sort_notes(notes);

    // The recording replaces older points of the controllers it uses, inside its own span.
    std::unordered_set<std::uint8_t> recorded;
    for (const auto& p : clip.cc) recorded.insert(p.ctl);
    std::vector<CcPt> cc;
    for (const Clip* c : hit) {
        const std::int64_t origin = c->start - c->offset;
        for (const auto& p : c->cc) {
            const std::int64_t at = origin + p.t;
            if (at < c->start || at >= c->end()) continue;
            if (recorded.contains(p.ctl) && at >= n_start && at < n_end) continue;
            cc.push_back({at - lo, p.ctl, p.v});
        }
    }
    for (const auto& p : clip.cc) cc.push_back({n_origin + p.t - lo, p.ctl, p.v});
    // Points at equal times keep their order, older ones ahead of recorded ones.
    std::stable_sort(cc.begin(), cc.end(), [](const CcPt& a, const CcPt& b) { return a.t < b.t; });

    // Whatever is not set below, the id included, comes from the first overlapped clip. The offset
    // becomes 0 because the times are already relative to lo.
    Clip merged = *hit.front();
    merged.start = lo;
    merged.offset = 0;
    merged.len = hi - lo;
    merged.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
    merged.cc = std::move(cc);

    std::unordered_set<std::uint64_t> gone;
    // The ids are copied out because the erase moves clips around, after which the pointers in hit
    // no longer name the right ones.
    for (const Clip* c : hit) gone.insert(c->id);
    std::erase_if(clips, [&](const Clip& c) { return gone.contains(c.id); });
    const std::uint64_t id = merged.id;
    // insert also cuts other clips lying between lo and hi, such as those that are not MIDI.
    insert(std::move(merged), next_id);
    return id;
}

}  // namespace model
