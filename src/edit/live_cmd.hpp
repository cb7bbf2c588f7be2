// Live Mode's state and the edits of the live set: turning Live Mode on and
// off, making and choosing patches (directly, by stepping through the play
// order), the setlists' edits of the setlist panel, the repairs the live
// screen makes to dangling references, the one-line layer summary and the
// demo show.
//
// GUI thread only: `ST` is one state per thread, used on the GUI thread;
// the operations change the session's project and allocate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "edit/session.hpp"

namespace live {

// Live Mode's own state; not saved, every run starts with Live Mode off.
struct State {
    bool on = false;
    std::optional<std::pair<std::uint64_t, std::size_t>> open_layer;  // patch id, layer index
    std::optional<std::pair<std::uint64_t, std::string>> renaming;     // patch or setlist id, edited text
    std::string search;                                                // the library's search text
    std::map<std::uint64_t, double> rest_deadlines;                    // track id -> time it may rest
    std::vector<std::uint64_t> resting;                                // the list last sent to the engine
    std::uint32_t last_cc = 0;                                         // control-change counter last seen
    std::uint32_t last_program = 0;                                    // program-change counter last seen
};
inline thread_local State ST;

// The live palette: new patches take its colours in turn, quick-sound
// tracks by their role.
inline constexpr std::array<model::Colour, 12> PALETTE{{{0xE2, 0x52, 0x40}, {0xEC, 0x84, 0x34}, {0xE6, 0xBE, 0x3C},
                                                        {0x9E, 0xC4, 0x46}, {0x54, 0xB8, 0x68}, {0x38, 0xB6, 0xA6},
                                                        {0x40, 0xA0, 0xDE}, {0x56, 0x70, 0xE4}, {0x8C, 0x60, 0xE0},
                                                        {0xC4, 0x58, 0xD2}, {0xE2, 0x54, 0x96}, {0x96, 0x96, 0xA0}}};

inline bool on() { return ST.on; }

// The one-line description of a patch's layers: each existing track's
// instrument name (or the track's name without an instrument), joined by
// " + "; "No instruments" when nothing remains.
std::string layers_summary(const model::Project& p, const std::vector<Layer>& layers);

// The patch of that id, or null.
const LivePatch* patch(const LiveSet& s, std::uint64_t id);
const Setlist* setlist(const LiveSet& s, std::uint64_t id);

// Turns Live Mode on or off; turning on with an empty library makes a patch
// of every instrument track, and makes the first of the play order current.
void set_on(app::Session& s, bool on);
// Makes a patch current (its tempo, held to 20..300, given to the project);
// no undo step, a new render plan.
void select(app::Session& s, std::uint64_t id);
// Moves through the play order by `delta`, without wrapping.
void step(app::Session& s, std::int32_t delta);
// An empty patch named and coloured in turn, current, appended to the
// setlist in use too; one undo step. Returns its id.
std::uint64_t new_patch(app::Session& s);
// A one-layer patch for every instrument track that has none; one undo step.
void patches_from_tracks(app::Session& s);
// The program change `program`: the first patch with that program number,
// else the patch at that position of the play order, else nothing.
void program_change(app::Session& s, std::uint8_t program);

// ------------------------------------------------------------ the library
// A copy of the patch (same layers, no program) named "<name> copy", put
// right after it and selected; one undo step.
void duplicate_patch(app::Session& s, std::uint64_t id);
// Removes the patch and its every setlist entry; a current patch deleted
// gives way to the first of the play order (its tempo not applied). One
// undo step.
void delete_patch(app::Session& s, std::uint64_t id);
// The controller number of a footswitch (0 off); one undo step when it
// changed (the live form is in `live_patch_cmd.hpp`).
void set_footswitch(app::Session& s, bool next, std::uint8_t cc);

// ------------------------------------------------------------ the patch view
// The stage note while it is typed: no undo step, a new render plan.
void set_note_live(app::Session& s, std::uint64_t id, const std::string& note);
// A layer's key zone while a split handle is dragged: no undo step, a new
// render plan; nothing when the patch or layer is gone.
void set_split_live(app::Session& s, std::uint64_t id, std::size_t layer, std::uint8_t lo, std::uint8_t hi);
// The end of a live edit above: one undo step.
void end_live_edit(app::Session& s);
// The patch's tempo (none: it sets none) and program; a tempo is given to
// the project at once. One undo step when something changed.
void set_tempo_program(app::Session& s, std::uint64_t id, std::optional<double> tempo, std::optional<std::uint8_t> program);

// ------------------------------------------------------------ adding layers
// The tracks a patch may share from the song: every instrument track that
// automates nothing and is not yet one of the patch's layers.
std::vector<std::uint64_t> shared_candidates(const model::Project& p, std::uint64_t patch);
// Appends a full-range layer on `track` to the patch; one undo step.
void add_layer(app::Session& s, std::uint64_t patch, std::uint64_t track);
// After a menu choice that may have added a track: when the project now
// holds more than `tracks_before` tracks and the last has an instrument, it
// is named "<patch> · <its name>", layered full range on the patch and
// opened in the sound panel; one undo step.
void adopt_new_track(app::Session& s, std::uint64_t patch, std::size_t tracks_before);

// ------------------------------------------------------------ setlists
// A new empty setlist "Setlist N", in use, its name field open; one undo step.
std::uint64_t new_setlist(app::Session& s);
// The setlist in use (none: every patch in library order); a new render
// plan, no undo step.
void choose_setlist(app::Session& s, std::optional<std::uint64_t> id);
// Ends a rename of the patch or setlist of that id: the trimmed text, when
// not empty, becomes its name; one undo step.
void rename(app::Session& s, std::uint64_t id, const std::string& text);
// A copy of the setlist in use named "<name> copy", made the one in use.
void duplicate_setlist(app::Session& s);
// Deletes the setlist in use (its patches stay); "All patches" follows.
void delete_setlist(app::Session& s);
// Moves the entry at position `from` of the setlist in use to `to`; nothing
// when either lies outside or they are equal. One undo step when moved.
void move_entry(app::Session& s, std::size_t from, std::size_t to);
// Removes the entry at `at` of the setlist in use; one undo step.
void remove_entry(app::Session& s, std::size_t at);
// Appends a patch to a setlist (repeats allowed); one undo step.
void add_entry(app::Session& s, std::uint64_t setlist, std::uint64_t patch);

// ------------------------------------------------------------ the live screen's repairs
// Drops layers of deleted tracks, replaces a current patch or setlist that
// no longer exists, and an open layer that no longer exists; no undo step.
void repair(app::Session& s);

// Adds the demo show to a project that has the tracks "Glass Pad" and
// "Padmora": two tracks, five patches and the setlist "Friday show". No
// undo step.
void demo_set(app::Session& s);

}  // namespace live
