// New things on the project: inserts, empty MIDI clips, drum patterns,
// instrument stacks and folders, and the group window's edits. Each ends in
// one commit.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "base/tempo.hpp"
#include "edit/session.hpp"
#include "instruments/briskbeat/kind.hpp"
#include "instruments/briskbeat/params.hpp"

namespace app {

// The insert goes to the end of the channel's list under a fresh id, which is returned so the
// caller can refer to it.
std::uint64_t Session::add_insert(const model::Node& node, insert::Fx fx) {
    const std::uint64_t id = project.next_id++;
    if (model::Channel* ch = project.channel_mut(node)) ch->inserts.push_back(insert::Insert{id, true, std::move(fx), {}});
    commit();
    return id;
}

// Rows past the end and folder rows are refused before an id is taken. The clip is one bar long
// from `start`.
std::optional<std::uint64_t> Session::new_midi_clip(std::size_t row, std::uint64_t start) {
    if (row >= project.tracks.size() || project.tracks[row].folder) return std::nullopt;
    model::Track& t = project.tracks[row];
    const std::uint64_t id = project.next_id++;
    const tempo::Map map = project.tempo_view();
    // The end is found by way of beats, so the bar's length follows the tempo map: with 4 beats to
    // the bar, a start on beat 6 ends at the time of beat 10.
    const double b = map.beat_at(static_cast<double>(start));
    const double end = std::round(map.time_at(b + std::max<double>(project.beats_per_bar, 1.0)));
    model::Clip c;
    c.id = id;
    c.name = t.instrument ? t.instrument->name() : "MIDI";
    c.start = static_cast<std::int64_t>(start);
    // Rounding could bring the end onto the start; a clip is at least 1 long.
    c.len = std::max<std::int64_t>(static_cast<std::int64_t>(end) - c.start, 1);
    // An empty list rather than a null pointer, as set_notes_live compares new notes with the list
    // the clip holds.
    c.notes = std::make_shared<const std::vector<midi::Note>>();
    t.insert(std::move(c), project.next_id);
    commit();
    return id;
}

// Puts the notes on the chosen row when it has an instrument and is no folder, else on the source
// track itself. The sequencer is switched off on the source track even when the clip lands on
// another one. With no source track or no notes, nothing is changed but the status.
std::optional<std::uint64_t> Session::place_pattern(std::uint64_t source, bool on_row, std::size_t row,
                                                    std::int64_t start, std::vector<midi::Note> notes, std::int64_t len) {
    model::Track* from = project.track(source);
    if (!from) return std::nullopt;
    model::Track* target = from;
    if (on_row && row < project.tracks.size() && project.tracks[row].instrument && !project.tracks[row].is_folder())
        target = &project.tracks[row];
    if (notes.empty()) {
        status = "The pattern has no steps on";
        return std::nullopt;
    }
    // Counted here because the notes are moved into the clip before the status text needs their
    // number.
    const std::size_t hits = notes.size();
    const std::uint64_t id = project.next_id++;
    model::Clip c;
    c.id = id;
    c.name = "Briskbeat pattern";
    // A negative start moves the clip to 0 without shortening it: start -200 with length 960 gives
    // 0 to 960.
    c.start = std::max<std::int64_t>(start, 0);
    c.len = std::max<std::int64_t>(len, 1);
    c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
    target->insert(std::move(c), project.next_id);
    // the pattern plays from the arrangement only
    if (from->instrument)
        if (auto* brisk = from->instrument->edit<briskbeat::BriskParams>()) brisk->seq.on = false;
    status = "Pattern placed on " + target->name + " (" + std::to_string(hits) +
             " hits); the Briskbeat sequencer is off so it plays from the arranger";
    commit();
    return id;
}

std::optional<std::uint64_t> Session::make_stack(const std::vector<std::uint64_t>& ids) {
    // Walking the tracks rather than `ids` puts the members in track order and drops ids that are
    // folders, have no instrument or no longer exist. For tracks 5, 7, 9 and ids {9, 5} the
    // members are {5, 9}.
    std::vector<std::uint64_t> members;
    for (const auto& t : project.tracks)
        if (t.instrument && !t.folder && std::find(ids.begin(), ids.end(), t.id) != ids.end()) members.push_back(t.id);
    if (members.empty()) {
        status = "An instrument stack holds instrument tracks; select one or more";
        return std::nullopt;
    }
    // Counted before the new folder exists, hence the + 1: with two stacks present the new one is
    // "Stack 3".
    const auto stacks = std::count_if(project.tracks.begin(), project.tracks.end(),
                                      [](const model::Track& t) { return t.folder && t.folder->stack; });
    const std::uint64_t folder = project.make_folder(members, "Stack " + std::to_string(stacks + 1), true);
    if (auto* f = project.track(folder)) {
        if (f->folder) f->folder->stack = true;
        f->height = 56.0f;
        f->color = {230, 170, 70};
    }
    // The members' own arming is cleared, so that arming goes through the stack, as the status
    // text says.
    for (auto id : members)
        if (auto* t = project.track(id)) t->arm = false;
    const std::size_t n = members.size();
    status = std::to_string(n) + " instrument" + (n == 1 ? "" : "s") +
             " in a stack: arm or audition the stack to play them together";
    commit();
    return folder;
}

// Adds the commit to the project's own make_folder. make_stack calls the project's directly, so
// its colour, stack flag and disarming fall into the same single commit.
std::uint64_t Session::make_folder(const std::vector<std::uint64_t>& ids, const std::string& name, bool sum) {
    const std::uint64_t folder = project.make_folder(ids, name, sum);
    commit();
    return folder;
}

// Replaces the group with the same id as a whole. An unknown id or an equal copy ends without a
// commit, so closing the window unchanged leaves no undo step.
void Session::edit_group(const model::Group& copy) {
    for (auto& g : project.groups)
        if (g.id == copy.id && g != copy) {
            g = copy;
            commit();
        }
}

void Session::ungroup_all(std::uint64_t group) {
    // The tracks let go of the group before it is erased, so none still names it at the commit. A
    // track without a group compares unequal and is passed over.
    for (auto& t : project.tracks)
        if (t.group == group) t.group.reset();
    std::erase_if(project.groups, [&](const model::Group& g) { return g.id == group; });
    commit();
}

}  // namespace app
