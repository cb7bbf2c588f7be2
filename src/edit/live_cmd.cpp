/*
 * Edits and plays the project's live set: patches, each a stack of layers on instrument tracks,
 * and setlists that put patches in order. Stepping and program changes look up a patch in that
 * order and end in select, which makes it current, takes over its tempo and asks for a new plan.
 * Patches, setlists and tracks refer to each other by id, so deletions and repair must clear
 * references that no longer lead anywhere. Most structural edits commit at once, while the
 * functions ending in _live leave that to a closing call.
 */
#include "edit/live_cmd.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "edit/live_patch_cmd.hpp"
#include "instruments/brisk_strings/bass_params.hpp"
#include "instruments/brisk_strings/kind.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/ferrovox/kind.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/presets.hpp"

namespace live {

namespace {

// The limits select puts on a patch's tempo: a stored 500 plays at 300.
constexpr double kMinTempo = 20.0, kMaxTempo = 300.0;

// Null without an id or a match, so callers can pass the optional chosen setlist directly. The
// pointer is good only until the setlists vector changes.
Setlist* setlist_mut(LiveSet& s, std::optional<std::uint64_t> id) {
    if (!id) return nullptr;
    for (auto& l : s.setlists)
        if (l.id == *id) return &l;
    return nullptr;
}

// Blank text gives an empty string. For two spaces, "Verse" and a newline, a is 2 and b is 6, so
// five characters are kept.
std::string trimmed(const std::string& t) {
    const auto a = t.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    const auto b = t.find_last_not_of(" \t\r\n");
    return t.substr(a, b - a + 1);
}

}  // namespace

// Points into the set's vector, so it must not be kept across adding or deleting patches.
const LivePatch* patch(const LiveSet& s, std::uint64_t id) {
    for (const auto& p : s.patches)
        if (p.id == id) return &p;
    return nullptr;
}

const Setlist* setlist(const LiveSet& s, std::uint64_t id) {
    for (const auto& l : s.setlists)
        if (l.id == id) return &l;
    return nullptr;
}

// Layers whose track is gone are skipped; if none is left, the text is the same as for an empty
// list. A track without an instrument is shown by its own name.
std::string layers_summary(const model::Project& p, const std::vector<Layer>& layers) {
    std::string out;
    for (const Layer& l : layers) {
        const model::Track* t = p.track(l.track);
        if (!t) continue;
        if (!out.empty()) out += " + ";
        out += t->instrument ? t->instrument->name() : t->name;
    }
    return out.empty() ? "No instruments" : out;
}

// Switching off only closes the open layer. Switching on makes sure there is something to play:
// patches are made first if there are none, because the current patch is then chosen from the
// order they form.
void set_on(app::Session& s, bool on) {
    ST.on = on;
    ST.open_layer.reset();
    if (!on) return;
    LiveSet& ls = s.project.live;
    if (ls.patches.empty()) patches_from_tracks(s);
    if (!ls.current) {
        const auto order = ls.order();
        if (!order.empty()) ls.current = order.front();
    }
    if (ls.current)
        if (const LivePatch* p = patch(ls, *ls.current); p && p->tempo) s.project.bpm = *p->tempo;
    s.status = "Live Mode: play the patch, step with the arrow keys, a footswitch or a program change";
}

// Choosing the current patch again returns early, so a tempo changed since then is not set back.
// There is no commit here; callers that edit the set commit themselves.
void select(app::Session& s, std::uint64_t id) {
    LiveSet& ls = s.project.live;
    if (ls.current == id) return;
    ls.current = id;
    if (const LivePatch* p = patch(ls, id); p && p->tempo) s.project.bpm = std::clamp(*p->tempo, kMinTempo, kMaxTempo);
    ST.open_layer.reset();
    s.replan = true;
}

void step(app::Session& s, std::int32_t delta) {
    const auto order = s.project.live.order();
    if (order.empty()) return;
    const auto n = static_cast<std::int64_t>(order.size());
    // With no current patch in the order, the start lies just outside it, so one step forward
    // lands on the first entry and one back on the last.
    std::int64_t start = delta > 0 ? -1 : n;
    if (const auto& cur = s.project.live.current) {
        // Finds the first place of the current patch. If a setlist holds it twice, steps count
        // from the earlier one.
        const auto it = std::find(order.begin(), order.end(), *cur);
        if (it != order.end()) start = it - order.begin();
    }
    // Steps stop at the ends and don't wrap: from index 3 of 5, a delta of 4 gives 4. The sum is
    // made in 64 bits, so a large delta can't overflow.
    const std::int64_t target = std::clamp<std::int64_t>(start + delta, 0, n - 1);
    select(s, order[static_cast<std::size_t>(target)]);
}

std::uint64_t new_patch(app::Session& s) {
    LiveSet& ls = s.project.live;
    LivePatch p;
    p.id = s.project.take_id();
    const std::size_t count = ls.patches.size();
    p.name = "Patch " + std::to_string(count + 1);
    // Spreads the colours of successive patches: indices 2, 6, 10 and so on, wrapped at the
    // palette's size.
    p.color = PALETTE[(4 * count + 2) % PALETTE.size()];
    ls.patches.push_back(p);
    // Also added to the chosen setlist, if any, so that the new patch has a place in it.
    if (Setlist* l = setlist_mut(ls, ls.setlist)) l->patches.push_back(p.id);
    select(s, p.id);
    s.commit();
    return p.id;
}

// Gives each instrument track a patch of its own, with the track's name and colour. A track that
// is already the only layer of a patch is passed over, so running this again adds no doubles;
// being one layer among several doesn't count.
void patches_from_tracks(app::Session& s) {
    LiveSet& ls = s.project.live;
    for (const model::Track& t : s.project.tracks) {
        if (!t.instrument || t.automates) continue;
        const bool has = std::any_of(ls.patches.begin(), ls.patches.end(), [&](const LivePatch& p) {
            return p.layers.size() == 1 && p.layers[0].track == t.id;
        });
        if (has) continue;
        LivePatch p;
        p.id = s.project.take_id();
        p.name = t.name;
        p.color = t.color;
        p.layers.push_back(Layer{t.id});
        ls.patches.push_back(std::move(p));
    }
    s.commit();
}

// A patch with this program number assigned wins, whether or not it is in the chosen setlist.
// Otherwise the number is a zero-based position in the order: program 3 selects the fourth entry.
// Numbers past the end do nothing.
void program_change(app::Session& s, std::uint8_t program) {
    const LiveSet& ls = s.project.live;
    for (const LivePatch& p : ls.patches)
        if (p.program == program) return select(s, p.id);
    const auto order = ls.order();
    if (program < order.size()) select(s, order[program]);
}

void duplicate_patch(app::Session& s, std::uint64_t id) {
    LiveSet& ls = s.project.live;
    const auto it = std::find_if(ls.patches.begin(), ls.patches.end(), [&](const LivePatch& p) { return p.id == id; });
    if (it == ls.patches.end()) return;
    LivePatch copy = *it;
    copy.id = s.project.take_id();
    copy.name += " copy";
    // Two patches with one program number would leave the copy out of reach, since program_change
    // takes the first match.
    copy.program.reset();
    // The id is read before the move into the list. The copy goes right after its original and
    // becomes current, but is not entered in a setlist.
    const std::uint64_t made = copy.id;
    ls.patches.insert(it + 1, std::move(copy));
    select(s, made);
    s.commit();
}

void delete_patch(app::Session& s, std::uint64_t id) {
    LiveSet& ls = s.project.live;
    std::erase_if(ls.patches, [&](const LivePatch& p) { return p.id == id; });
    // Removes every entry for the patch, as a setlist can hold it more than once. This comes
    // before the order is asked for below, so the new current patch can't be the deleted one.
    for (Setlist& l : ls.setlists) std::erase(l.patches, id);
    if (ls.current == id) {
        const auto order = ls.order();
        ls.current = order.empty() ? std::nullopt : std::optional{order.front()};
    }
    s.commit();
}

// The edit is closed only when the live setter reports success; set_tempo_program works the same
// way.
void set_footswitch(app::Session& s, bool next, std::uint8_t cc) {
    if (set_footswitch_live(s, next, cc)) end_card_edit(s);
}

// Meant for typing: the text is stored with each change and not committed. end_live_edit commits
// once when the edit is over, and does the same for set_split_live.
void set_note_live(app::Session& s, std::uint64_t id, const std::string& note) {
    for (LivePatch& p : s.project.live.patches)
        if (p.id == id) p.note = note;
    s.replan = true;
}

// A layer index past the end is ignored, so a layer removed in the meantime does no harm.
void set_split_live(app::Session& s, std::uint64_t id, std::size_t layer, std::uint8_t lo, std::uint8_t hi) {
    for (LivePatch& p : s.project.live.patches)
        if (p.id == id && layer < p.layers.size()) p.layers[layer].lo = lo, p.layers[layer].hi = hi;
    s.replan = true;
}

void end_live_edit(app::Session& s) { s.commit(); }

void set_tempo_program(app::Session& s, std::uint64_t id, std::optional<double> tempo, std::optional<std::uint8_t> program) {
    if (set_tempo_program_live(s, id, tempo, program)) end_card_edit(s);
}

// Lists the tracks that can still be added to the patch: those with an instrument that don't
// automate and aren't one of its layers. If the patch doesn't exist, no track is held back.
std::vector<std::uint64_t> shared_candidates(const model::Project& p, std::uint64_t id) {
    std::vector<std::uint64_t> out;
    const LivePatch* lp = patch(p.live, id);
    for (const model::Track& t : p.tracks) {
        if (!t.instrument || t.automates) continue;
        if (lp && std::any_of(lp->layers.begin(), lp->layers.end(), [&](const Layer& l) { return l.track == t.id; })) continue;
        out.push_back(t.id);
    }
    return out;
}

void add_layer(app::Session& s, std::uint64_t id, std::uint64_t track) {
    for (LivePatch& p : s.project.live.patches)
        if (p.id == id) p.layers.push_back(Layer{track});
    s.commit();
}

// Takes the track count from before an add. If the list has grown and its last track has an
// instrument, that track becomes a layer of the patch; an add that was cancelled leaves the count
// unchanged and nothing happens.
void adopt_new_track(app::Session& s, std::uint64_t id, std::size_t tracks_before) {
    model::Project& pr = s.project;
    if (pr.tracks.size() <= tracks_before || !pr.tracks.back().instrument) return;
    LivePatch* p = nullptr;
    for (LivePatch& x : pr.live.patches)
        if (x.id == id) p = &x;
    if (!p) return;
    model::Track& t = pr.tracks.back();
    // Puts the patch's name in front, so "Lead" added to "Chorus" becomes "Chorus · Lead". The new
    // layer is then opened for editing.
    t.name = p->name + " \u00B7 " + t.name;
    p->layers.push_back(Layer{t.id});
    ST.open_layer = std::pair{id, p->layers.size() - 1};
    s.commit();
}

std::uint64_t new_setlist(app::Session& s) {
    LiveSet& ls = s.project.live;
    Setlist l;
    l.id = s.project.take_id();
    l.name = "Setlist " + std::to_string(ls.setlists.size() + 1);
    ls.setlists.push_back(l);
    ls.setlist = l.id;
    // Starts renaming at once, with the given name as the text to edit; rename ends it.
    ST.renaming = std::pair{l.id, l.name};
    s.commit();
    return l.id;
}

// Only the choice changes: the current patch stays, even if the chosen setlist doesn't hold it,
// and nothing is committed.
void choose_setlist(app::Session& s, std::optional<std::uint64_t> id) {
    s.project.live.setlist = id;
    s.replan = true;
}

// Serves setlists and patches alike, because both draw their ids from the project's one counter
// and an id matches at most one of them. Blank text keeps the old name but still ends the
// renaming.
void rename(app::Session& s, std::uint64_t id, const std::string& text) {
    const std::string name = trimmed(text);
    if (!name.empty()) {
        if (Setlist* l = setlist_mut(s.project.live, id)) l->name = name;
        for (LivePatch& p : s.project.live.patches)
            if (p.id == id) p.name = name;
    }
    ST.renaming.reset();
    s.commit();
}

void duplicate_setlist(app::Session& s) {
    LiveSet& ls = s.project.live;
    const Setlist* l = setlist_mut(ls, ls.setlist);
    if (!l) return;
    // Copied before the push below, which can move the vector and leave l dangling. The copy
    // refers to the same patches and becomes the chosen setlist.
    Setlist copy = *l;
    copy.id = s.project.take_id();
    copy.name += " copy";
    ls.setlist = copy.id;
    ls.setlists.push_back(std::move(copy));
    s.commit();
}

// The patches it listed stay in the set, and afterwards no setlist is chosen.
void delete_setlist(app::Session& s) {
    LiveSet& ls = s.project.live;
    if (!ls.setlist) return;
    const std::uint64_t id = *ls.setlist;
    std::erase_if(ls.setlists, [&](const Setlist& l) { return l.id == id; });
    ls.setlist.reset();
    s.commit();
}

// Here to is the entry's final position, counted after its removal: moving 0 to 2 in A B C D gives
// B C A D. No adjustment is needed, unlike in Session::move_track.
void move_entry(app::Session& s, std::size_t from, std::size_t to) {
    Setlist* l = setlist_mut(s.project.live, s.project.live.setlist);
    if (!l || from >= l->patches.size() || to >= l->patches.size() || from == to) return;
    const std::uint64_t id = l->patches[from];
    l->patches.erase(l->patches.begin() + static_cast<std::ptrdiff_t>(from));
    l->patches.insert(l->patches.begin() + static_cast<std::ptrdiff_t>(to), id);
    s.commit();
}

// Removes by position rather than by patch id, so other entries for the same patch stay.
void remove_entry(app::Session& s, std::size_t at) {
    Setlist* l = setlist_mut(s.project.live, s.project.live.setlist);
    if (!l || at >= l->patches.size()) return;
    l->patches.erase(l->patches.begin() + static_cast<std::ptrdiff_t>(at));
    s.commit();
}

// The same patch may be added repeatedly. The parameters hide the functions setlist and patch
// within this body.
void add_entry(app::Session& s, std::uint64_t setlist, std::uint64_t patch) {
    Setlist* l = setlist_mut(s.project.live, setlist);
    if (!l) return;
    l->patches.push_back(patch);
    s.commit();
}

// Drops references to things that are gone, without a commit. Layers are cleaned first, because
// the open layer's index is checked last against the shortened lists.
void repair(app::Session& s) {
    LiveSet& ls = s.project.live;
    for (LivePatch& p : ls.patches)
        std::erase_if(p.layers, [&](const Layer& l) { return s.project.track(l.track) == nullptr; });
    if (ls.current && !patch(ls, *ls.current)) {
        const auto order = ls.order();
        ls.current = order.empty() ? std::nullopt : std::optional{order.front()};
    }
    if (ls.setlist && !setlist(ls, *ls.setlist)) ls.setlist.reset();
    if (ST.open_layer) {
        const LivePatch* p = patch(ls, ST.open_layer->first);
        if (!p || ST.open_layer->second >= p->layers.size()) ST.open_layer.reset();
    }
}

void demo_set(app::Session& s) {
    model::Project& pr = s.project;
    auto named = [&](std::string_view name) -> std::optional<std::uint64_t> {
        for (const auto& t : pr.tracks)
            if (t.name == name) return t.id;
        return std::nullopt;
    };
    // Both tracks must be there under these exact names; otherwise the function returns before it
    // has changed anything.
    const auto pad = named("Glass Pad"), drums = named("Padmora");
    if (!pad || !drums) return;

    const std::uint64_t bass = pr.add_instrument_track(instrument::Instrument::of(briskbass::BriskBassParams{}));
    const auto table = synth::presets();
    // The lead uses the second preset when there is one, else the default parameters.
    const std::uint64_t lead = pr.add_instrument_track(
        instrument::Instrument::of(table.size() >= 2 ? table[1].params : synth::SynthParams::defaults()));
    // Looked up by id only after both tracks are added, as adding one can move the others in
    // memory.
    pr.track(bass)->name = "Sub Bass";
    pr.track(bass)->color = {0x50, 0x96, 0xFF};
    pr.track(lead)->name = "Bright Lead";
    pr.track(lead)->color = {0xFF, 0xAA, 0x3C};

    auto layer = [](std::uint64_t track, std::uint8_t lo, std::uint8_t hi, std::uint8_t vlo, std::int8_t tr) {
        Layer l{track};
        l.lo = lo, l.hi = hi, l.vlo = vlo, l.transpose = tr;
        return l;
    };
    struct Row {
        const char* name;
        model::Colour color;
        std::vector<Layer> layers;
        const char* note;
        std::optional<double> tempo;
    };
    // The verse divides the keyboard between 59 and 60, while the chorus lets ranges overlap: key
    // 72 lies in both the pad's 48 to 127 and the lead's 60 to 127. Rows with an empty tempo leave
    // the song's tempo as it is when selected.
    const Row rows[] = {
        {"Opening Pad", {0x78, 0x6E, 0xF0}, {layer(*pad, 0, 127, 1, 0)}, "Free time \u00B7 swell in on the cue", {}},
        {"Verse \u00B7 Bass + Pad", {0x50, 0x96, 0xFF}, {layer(bass, 0, 59, 1, -12), layer(*pad, 60, 127, 1, 0)},
         "D minor \u00B7 count in 4", 92.0},
        {"Chorus \u00B7 Pad + Lead",
         {0xFF, 0xAA, 0x3C},
         {layer(bass, 0, 47, 1, -12), layer(*pad, 48, 127, 1, 0), layer(lead, 60, 127, 90, 12)},
         "Hit hard for the lead",
         92.0},
        {"Drum Break", {0xFF, 0x5A, 0x5A}, {layer(*drums, 0, 127, 1, 0)}, "", {}},
        {"Outro", {0x46, 0xC8, 0xAA}, {layer(*pad, 0, 127, 1, -12)}, "Let it ring out", {}},
    };
    Setlist show;
    std::uint64_t verse = 0;
    for (const Row& r : rows) {
        LivePatch p;
        p.id = pr.take_id();
        p.name = r.name;
        p.color = r.color;
        p.layers = r.layers;
        p.note = r.note;
        p.tempo = r.tempo;
        // Ids are only given out in this loop, so the verse's is caught here to make it the
        // current patch at the end.
        if (p.name == rows[1].name) verse = p.id;
        show.patches.push_back(p.id);
        pr.live.patches.push_back(std::move(p));
    }
    show.id = pr.take_id();
    show.name = "Friday show";
    // The id is stored before show is moved into the list. The current patch is then set directly,
    // not through select, so its tempo of 92 is not applied here.
    pr.live.setlist = show.id;
    pr.live.setlists.push_back(std::move(show));
    pr.live.current = verse;
}

}  // namespace live
