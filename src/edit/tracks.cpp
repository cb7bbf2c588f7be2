/*
 * Edits the project's track list: groups, folder buses, deletion, duplication, copying and
 * automation tracks. The edits change the project first, then bring the selections that refer to
 * it by id into line, and commit last. The helpers for groups, selection and fresh copies, along
 * with set_linked and sync_auto_channel, do not commit, so their caller has to. Steps that need a
 * track's clips or buses run before that track is erased, and the cleanup of groups and selection
 * runs after.
 */
#include <algorithm>

#include "au/au.hpp"
#include "edit/session.hpp"

namespace app {

namespace {

constexpr std::array<model::Colour, 12> kGroupColours{{{0xE2, 0x52, 0x40}, {0xEC, 0x84, 0x34}, {0xE6, 0xBE, 0x3C},
                                                        {0x9E, 0xC4, 0x46}, {0x54, 0xB8, 0x68}, {0x38, 0xB6, 0xA6},
                                                        {0x40, 0xA0, 0xDE}, {0x56, 0x70, 0xE4}, {0x8C, 0x60, 0xE0},
                                                        {0xC4, 0x58, 0xD2}, {0xE2, 0x54, 0x96}, {0x96, 0x96, 0xA0}}};

// Appends a new group in the new-group form and puts the tracks in it.
std::uint64_t make_group(model::Project& p, const std::vector<std::uint64_t>& ids) {
    model::Group g;
    g.id = p.take_id();
    g.name = "Group " + std::to_string(p.groups.size() + 1);
    // Steps of four keep neighbouring groups apart in colour: with 0, 1 and 2 groups the indexes
    // are 2, 6 and 10, and with 3 the sum 14 wraps round to 2.
    g.color = kGroupColours[(4 * p.groups.size() + 2) % kGroupColours.size()];
    p.groups.push_back(g);
    // A track holds one group at most, so one that was in another group moves to this one. Ids
    // without a track are passed over.
    for (auto id : ids)
        if (auto* t = p.track(id)) t->group = g.id;
    return g.id;
}

}  // namespace

void Session::group_selected() {
    const auto ids = selected_among(project.tracks, sel_tracks);
    if (ids.size() < 2) {
        status = "Shift-click two or more track headers, then group them";
        return;
    }
    make_group(project, ids);
    status = "Grouped " + std::to_string(ids.size()) + " tracks: their clips are now edited together";
    commit();
}

std::uint64_t Session::new_group(const std::vector<std::uint64_t>& ids) {
    const auto id = make_group(project, ids);
    group_window = id;
    commit();
    return id;
}

// `link` picks the group flag that decides whether the change spreads. The target's own channel is
// changed first, whatever the flag says; then, for a track in a group with the flag set, `change`
// runs again on each mate. It must therefore be fit to run on several channels in a row.
void Session::set_linked(Target kind, std::uint64_t id, bool model::Group::*link,
                         const std::function<void(model::Channel&)>& change) {
    model::Channel* ch = nullptr;
    if (kind == Target::Master) ch = &project.master;
    else if (kind == Target::Bus) ch = project.channel_mut(model::NodeBus{id});
    else ch = project.channel_mut(model::NodeTrack{id});
    if (ch) change(*ch);
    if (kind != Target::Track) return;
    const model::Track* t = project.track(id);
    if (!t || !t->group) return;
    const model::Group* g = project.group(*t->group);
    if (!g || !(g->*link)) return;
    for (auto i : group_mates(project.tracks, g->id, id)) change(project.tracks[i].ch);
}

// Call this after the tracks are erased, since a group counts as empty only when no track in the
// list names it. An open group window is closed if its group went.
void Session::remove_empty_groups() {
    std::erase_if(project.groups, [&](const model::Group& g) {
        return std::none_of(project.tracks.begin(), project.tracks.end(),
                            [&](const model::Track& t) { return t.group == g.id; });
    });
    if (group_window && !project.group(*group_window)) group_window.reset();
}

// The tracks must already be out of the project, or the fallback to the first track could pick one
// that is being deleted. The editor has no such fallback and is left without a track.
void Session::reselect_after_delete(const std::set<std::uint64_t>& gone) {
    for (auto id : gone) sel_tracks.erase(id);
    if (sel_track && gone.count(*sel_track)) {
        if (project.tracks.empty()) sel_track.reset();
        else sel_track = project.tracks.front().id;
    }
    if (editor_track && gone.count(*editor_track)) editor_track.reset();
}

void Session::set_folder_summing(std::uint64_t folder, bool on) {
    model::Track* f = project.track(folder);
    if (!f || !f->is_folder()) return;
    if (!on) {
        if (f->folder->bus) project.remove_bus(*f->folder->bus);
        // Looked up again because the project has changed since `f` was found.
        f = project.track(folder);
        f->folder->bus.reset();
        f->folder->stack = false;
        f->arm = false;
        f->listen = false;
    } else if (!f->folder->bus) {
        // The name is copied before the bus is added, so it does not depend on `f` staying valid.
        const std::string name = f->name;
        const auto bus = project.add_bus();
        project.bus(bus)->name = name;
        // Only direct children that go straight to the master are sent to the new bus; a child
        // already routed to a bus keeps its routing.
        for (auto& t : project.tracks)
            if (t.parent == folder && std::holds_alternative<model::DestMaster>(t.ch.output))
                t.ch.output = model::DestBus{bus};
        f = project.track(folder);
        f->folder->bus = bus;
        f->height = std::max(f->height, 56.0f);
    }
    commit();
}

void Session::delete_folder_and_tracks(std::uint64_t folder) {
    if (!project.track(folder)) return;
    std::set<std::uint64_t> ids{folder};
    // Goes over the list until a pass adds nothing, because a child may stand before its parent.
    // If a track inside folder B comes before B, and B lies in the deleted folder, the first pass
    // adds B and the second the track. The set only grows, so the loop ends.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& t : project.tracks)
            if (t.parent && ids.count(*t.parent) && ids.insert(t.id).second) grew = true;
    }
    // The bus ids are gathered while the folders still exist; once the tracks are erased nothing
    // here would lead to them.
    std::vector<std::uint64_t> buses;
    for (const auto& t : project.tracks)
        if (ids.count(t.id) && t.folder && t.folder->bus) buses.push_back(*t.folder->bus);
    // Clip selection is kept by id, so the ids must leave it before their clips disappear with the
    // tracks.
    for (const auto& t : project.tracks)
        if (ids.count(t.id))
            for (const auto& c : t.clips) sel_clips.erase(c.id);
    std::erase_if(project.tracks, [&](const model::Track& t) { return ids.count(t.id) > 0; });
    for (auto b : buses) project.remove_bus(b);
    remove_empty_groups();
    reselect_after_delete(ids);
    commit();
}

void Session::delete_tracks(const std::vector<std::uint64_t>& ids) {
    if (ids.size() == 1) {
        const model::Track* t = project.track(ids[0]);
        if (t && t->is_folder()) {
            project.remove_folder(ids[0]);
            commit();
            return;
        }
        if (!t) return;
        for (const auto& c : t->clips) sel_clips.erase(c.id);
        std::erase_if(project.tracks, [&](const model::Track& x) { return x.id == ids[0]; });
        reselect_after_delete({ids[0]});
        commit();
        return;
    }
    // Folders are taken out first through remove_folder, each looked up afresh because the call
    // before may have changed the list. The erase below then handles the remaining ids.
    for (auto id : ids)
        if (const auto* t = project.track(id); t && t->is_folder()) project.remove_folder(id);
    const std::set<std::uint64_t> gone(ids.begin(), ids.end());
    for (const auto& t : project.tracks)
        if (gone.count(t.id))
            for (const auto& c : t.clips) sel_clips.erase(c.id);
    std::erase_if(project.tracks, [&](const model::Track& t) { return gone.count(t.id) > 0; });
    remove_empty_groups();
    reselect_after_delete(gone);
    status = "Deleted " + std::to_string(ids.size()) + " tracks";
    commit();
}

// Works on its own copy and returns it without inserting it. Each part that carries an id gets a
// new one, so the copy never shares ids with its source, and references to buses or groups the
// project does not have are dropped. Automation lanes stay even when the regions are left out.
model::Track Session::fresh_track(model::Track t, bool keep_regions) {
    t.id = project.take_id();
    t.arm = false;
    if (!keep_regions) t.clips.clear();
    for (auto& c : t.clips) c.id = project.take_id();
    for (auto& lane : t.auto_) {
        lane.id = project.take_id();
        for (auto& pat : lane.patterns) pat.id = project.take_id();
    }
    for (auto& ins : t.ch.inserts) ins.id = project.take_id();
    // A bus that is gone would leave the track without a valid output, so it falls back to the
    // master.
    if (const auto* bus = std::get_if<model::DestBus>(&t.ch.output); bus && !project.bus(bus->value))
        t.ch.output = model::DestMaster{};
    // Hardware sends name no project bus, so they are kept without a lookup.
    std::erase_if(t.ch.sends, [&](const model::SendSlot& s) { return !s.hw && !project.bus(s.bus); });
    if (t.instrument)
        instrument::drop_pad_sends(*t.instrument, [&](std::uint64_t bus) { return !project.bus(bus); });
    // A copied plug-in runs an instance of its own.
    if (t.instrument && t.instrument->hosted()) au::renew_uid(t.instrument->data.settings);
    for (auto& ins : t.ch.inserts)
        if (ins.fx.hosted())
            if (auto* kept = std::get_if<json::Tagged>(&ins.fx.rec)) au::renew_uid(kept->settings);
    if (t.group && !project.group(*t.group)) t.group.reset();
    return t;
}

// With an empty list the clip, range and track selections are cleared, but the current track and
// the editor's track stay as they were.
void Session::select_new_tracks(const std::vector<std::uint64_t>& ids) {
    sel_clips.clear();
    range.reset();
    sel_tracks = std::set<std::uint64_t>(ids.begin(), ids.end());
    if (!ids.empty()) {
        sel_track = ids.front();
        editor_track = ids.front();
    }
}

void Session::duplicate_tracks(const std::vector<std::uint64_t>& ids, bool with_regions) {
    au::capture_states(project);  // the copies carry what the running plug-ins hold now
    std::vector<std::size_t> pos;
    for (auto id : ids) {
        const int i = project.track_index(id);
        if (i < 0) continue;
        const auto& t = project.tracks[std::size_t(i)];
        if (!t.is_folder() && !t.automates) pos.push_back(std::size_t(i));
    }
    // The ids may come in any order and more than once. std::unique only removes equal neighbours,
    // so the sort has to come first.
    std::sort(pos.begin(), pos.end());
    pos.erase(std::unique(pos.begin(), pos.end()), pos.end());
    if (pos.empty()) {
        status = "Folders are not duplicated (their tracks can be)";
        return;
    }
    const auto parent = project.tracks[pos.front()].parent;
    // Tracks with one common parent get their copies as a block after the last original; otherwise
    // each copy goes right behind its own original.
    const bool together = std::all_of(pos.begin(), pos.end(), [&](std::size_t i) { return project.tracks[i].parent == parent; });
    std::vector<model::Track> copies;
    for (auto i : pos) {
        model::Track copy = fresh_track(project.tracks[i], with_regions);
        copy.name = project.tracks[i].name + " copy";
        copies.push_back(std::move(copy));
    }
    std::vector<std::uint64_t> new_ids;
    // Read before the copies are moved into the project.
    for (const auto& c : copies) new_ids.push_back(c.id);
    if (together) {
        const auto at = project.tracks.begin() + std::ptrdiff_t(pos.back() + 1);
        project.tracks.insert(at, std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
    } else {
        // Goes from the back so that earlier positions stay true: for originals at 2 and 5, the
        // first copy goes in at 6 and the next at 3.
        for (std::size_t k = pos.size(); k-- > 0;)
            project.tracks.insert(project.tracks.begin() + std::ptrdiff_t(pos[k] + 1), std::move(copies[k]));
    }
    select_new_tracks(new_ids);
    status = std::string("Duplicated ") + (new_ids.size() == 1 ? "the track" : std::to_string(new_ids.size()) + " tracks") +
             (with_regions ? "" : " (without regions)");
    commit();
}

void Session::copy_tracks(const std::vector<std::uint64_t>& ids) {
    au::capture_states(project);
    // The set is used for lookup only, so the clones come in the project's order, not in the order
    // of `ids`. They keep their original ids while on the board.
    const std::set<std::uint64_t> wanted(ids.begin(), ids.end());
    std::vector<model::Track> clones;
    for (const auto& t : project.tracks)
        if (wanted.count(t.id) && !t.is_folder() && !t.automates) clones.push_back(t);
    // With nothing to copy, the board and the system clipboard keep their earlier contents.
    if (clones.empty()) {
        status = "Folders are not copied (their tracks can be)";
        return;
    }
    const std::size_t n = clones.size();
    status = "Copied " + std::to_string(n) + " track" + (n > 1 ? "s" : "");
    board.kind = Board::Kind::Tracks;
    board.tracks = std::move(clones);
    system_clipboard = std::to_string(n) + " tracks copied in Tundrel Studio Pro";
}

void Session::show_automation_for(const model::Node& node) {
    for (auto& t : project.tracks)
        if (t.automates == node) {
            // An automation track that is already open needs no change, so nothing is committed.
            if (t.auto_open) return;
            t.auto_open = true;
            if (t.auto_.empty()) add_first_free_lane(t.id);
            else commit();
            return;
        }
    const std::string name = project.node_name(node);
    const auto id = project.add_track();
    model::Track* t = project.track(id);
    t->name = name;
    t->automates = node;
    t->height = 40;
    add_first_free_lane(id);
    status = "Automation for " + name + " at the bottom of the arranger";
}

// Replaces the automation track's channel with a copy of the one it automates, so settings made on
// its own channel are lost at each call. Inserts, hardware sends, mute and solo are not carried
// over. Does nothing for a track that automates no node or whose node has no channel.
void Session::sync_auto_channel(std::size_t pos) {
    if (pos >= project.tracks.size() || !project.tracks[pos].automates) return;
    const model::Node node = *project.tracks[pos].automates;
    const model::Channel* src = nullptr;
    if (std::holds_alternative<model::NodeMaster>(node)) src = &project.master;
    else src = project.channel_mut(node);
    if (!src) return;
    model::Channel ch = *src;
    ch.inserts.clear();
    std::erase_if(ch.sends, [](const model::SendSlot& s) { return s.hw.has_value(); });
    ch.mute = ch.solo = false;
    project.tracks[pos].ch = std::move(ch);
}

}  // namespace app
