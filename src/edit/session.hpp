// The editing side of the application: the open project with its undo
// history, the selection, the grid, the clipboard and every user-level
// command that changes the project (regions, ranges, the loop, notes, groups,
// folders and tracks, tempo, new/open/save). Every command that changes the
// project ends in one `Session::commit`; a command that finds nothing to act
// on says so on the status line and does not commit.
//
// Everything here runs on the GUI thread and needs no window: the shell owns
// one Session and draws its menus and dialogs around it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arrange/warp_analysis.hpp"
#include "edit/decode.hpp"
#include "model/model.hpp"
#include "settings/settings.hpp"

namespace instrument {
struct Machine;
}  // namespace instrument

namespace sampler {
struct KitParams;
}  // namespace sampler

namespace app {

// The undo fingerprint of a project: SipHash-1-3 of its compact text.
std::uint64_t fingerprint(const model::Project& p);

// The undo history: whole copies of the project, never edited once stored.
// A copy shares decoded audio and note lists with the project and holds no
// stretched renders, so its cost is the project's structure.
class History {
public:
    // At most this many states are kept.
    static constexpr std::size_t kMaxStates = 300;
    // And at most about this much memory, counted as the records and texts
    // each copy holds of its own (shared note lists and audio not counted):
    // older states go first, the newest two always stay.
    static constexpr std::size_t kDefaultBudget = std::size_t{1} << 30;

    struct Entry {
        std::shared_ptr<const model::Project> project;
        std::uint64_t print = 0;
        std::size_t bytes = 0;
    };

    // A history holding the project alone: nothing to undo.
    static History make(const model::Project& p);

    const std::vector<Entry>& undo_list() const { return undo_; }
    const std::vector<Entry>& redo_list() const { return redo_; }
    std::uint64_t last_print() const { return last_; }
    std::size_t bytes() const { return bytes_; }
    std::size_t budget = kDefaultBudget;

    // Records the project when its fingerprint differs from the last one (or
    // nothing is recorded yet); true when a step was recorded.
    bool record(const model::Project& p);
    // The state to go back to, or null when there is none; the history moves.
    std::shared_ptr<const model::Project> undo();
    std::shared_ptr<const model::Project> redo();

private:
    static Entry entry_of(const model::Project& p);
    void trim();
    std::vector<Entry> undo_, redo_;
    std::uint64_t last_ = 0;
    std::size_t bytes_ = 0;
};

// A time span on a band of tracks: track positions inclusive, frames.
struct RangeSel {
    std::size_t first = 0, last = 0;
    std::int64_t start = 0, end = 0;
    bool operator==(const RangeSel&) const = default;
};

// The application clipboard.
struct Board {
    enum class Kind : std::uint8_t { Empty, Regions, Notes, Tracks };
    Kind kind = Kind::Empty;
    std::vector<std::pair<std::size_t, model::Clip>> regions;
    std::vector<midi::Note> notes;
    std::vector<model::Track> tracks;
    // The regions came from a range selection starting at this track position.
    bool from_range = false;
    std::size_t range_first = 0;
};

enum class LoopEdit : std::uint8_t { Duplicate, DuplicatePush, Erase, DeleteTime, InsertTime, KeepOnly, SelectRegions };
// The loop bar menu's label of a loop edit.
const char* loop_edit_label(LoopEdit kind);

// What a linked change acts on.
enum class Target : std::uint8_t { Track, Bus, Master };

// One edit of the tempo map during a tempo gesture.
struct TempoChange {
    enum class Kind : std::uint8_t { SetTempo, RemovePoint, SetRamp, AddPoint, ClearPoints };
    Kind kind = Kind::SetTempo;
    std::optional<std::size_t> index;  // none: the base tempo (SetTempo)
    double bpm = 120;
    std::optional<double> beat;
    bool ramp = false;
    std::uint8_t shape = 0;
};

// The result of reading a project file.
struct LoadedProject {
    std::optional<model::Project> project;
    std::vector<std::string> missing;  // sources whose file is not there
    std::string path;
    std::string error;                    // set on failure
    std::vector<std::string> unreadable;  // "name (the reason)": files there that could not be read
    std::vector<std::string> unknown_effects;  // kinds of inserts this build does not know, once each
};
// The status line after a project opened: "Opened <path>", or what is
// missing and what could not be read, with the reasons, and the effect
// kinds this build does not know.
std::string opened_status(const LoadedProject& loaded);
// Audio made in memory (the demo song's) has a source with no file: a
// project file keeps its record but never its sound, and a save says so.
inline constexpr const char* GENERATED_NOTE = "Note: generated demo audio is not saved with the project";
bool holds_generated_audio(const model::Project& p);
// Reads a project file, decodes its sources and repairs overlapping regions.
// Uncompressed WAV sources at the project's rate that only audio clips,
// takes and frozen prints play (none stretched) are read in place from their
// files (see `model::Pcm`), with their overview peaks, rather than decoded.
// Touches no application state (runs on a loader thread).
LoadedProject load_project(const std::string& path);
// The same for a copy of a project kept apart from its own file (an
// autosave): relative source paths are taken from `folder`, the folder of
// the project's own file, rather than from the copy's.
LoadedProject load_project_from(const std::string& path, const std::string& folder);
// The same for a render of the song and nothing else (a bounce run as a
// program of its own): uncompressed WAV sources at the project's rate that
// only audio clips, takes and frozen prints play are read in place from
// their files (see `model::Pcm`) rather than decoded into lists. Sources
// that a stretched clip plays, and every source when any track holds an
// instrument, are decoded as `load_project` decodes them.
LoadedProject load_project_to_render(const std::string& path);

// The positions, in track order, of the tracks of the group other than `track_id`.
std::vector<std::size_t> group_mates(const std::vector<model::Track>& tracks, std::uint64_t group,
                                     std::uint64_t track_id);
// The ids of the tracks that are in the set, in track order.
std::vector<std::uint64_t> selected_among(const std::vector<model::Track>& tracks, const std::set<std::uint64_t>& set);
// Adds the id of every region of every track to the set (select all).
void collect_clip_ids(const std::vector<model::Track>& tracks, std::set<std::uint64_t>& set);
// Drops every region whose id is in the set from every track.
void remove_clips_in(std::vector<model::Track>& tracks, const std::set<std::uint64_t>& ids);
// Puts a region on a track by the drag mode.
void place(model::Track& track, model::Clip clip, arrange_tools::DragMode mode, std::uint64_t& next_id);

// Writes two or more channels as a 32-bit float WAV file, through a temporary
// file moved over the target. The error text, empty when written.
std::string write_wav_float(const std::string& path, const std::vector<std::vector<float>>& channels,
                            std::uint32_t rate);

// One slice of a kit made from audio: its last frames faded out (max(1,
// min(4 ms, half its length)) of them), written as "NN Slice N.wav" into
// `folder` (N = k + 1, two digits at least), registered as a source and put
// on pad 36 + k under the name "Slice N". The error ("Could not write <path>:
// <reason>"), empty when placed.
std::string place_slice(model::Project& project, sampler::KitParams& kit, const std::string& folder, std::size_t k,
                        std::vector<std::vector<float>> part, std::uint32_t rate);

// Where an imported file lands: a track position and a start frame.
struct ImportTarget {
    std::size_t track = 0;
    std::int64_t pos = 0;
};
// The result of one import's decoder thread.
struct Imported {
    std::string path;
    std::optional<ImportTarget> target;
    Decoded decoded;
    std::optional<warp::Analysis> analysis;
};
// The decoder thread's body: decodes at `rate` and, when asked, analyses the
// material for warping. Touches no application state.
Imported import_file(const std::string& path, std::optional<ImportTarget> target, std::uint32_t rate, bool analyse);

// One entry of the menu of new instrument tracks: a kind of the registry
// that the menu offers (`instrument::InstrumentKind::menu`), or one of the
// emulated machines (`instruments/hosted/machines.hpp`).
struct KindEntry {
    std::string short_label;  // "Ferrovox · synth"
    std::string long_label;   // "Add Ferrovox (synth)"
    int order = 0;            // place in the menu
    const instrument::InstrumentKind* kind = nullptr;
    const instrument::Machine* machine = nullptr;  // null: the kind itself
    // The name new tracks take ("Ferrovox", "Tarn Fell 2x"): the short
    // label's part before the dot.
    std::string name() const;
};
// The entries in menu order.
const std::vector<KindEntry>& instrument_kinds();
// The entry of that name (`KindEntry::name`); null for none.
const KindEntry* instrument_kind(std::string_view name);
// The entry of the kind itself (none of its machines); null when the menu
// does not offer it.
const KindEntry* instrument_kind(const instrument::InstrumentKind& kind);
// The record a new track of the entry starts from.
instrument::Instrument default_instrument(const KindEntry& kind);

// The parts of a copied or saved channel strip a paste or load takes over:
// the EQ, the compressor, width and phase, one tick per insert of the strip,
// and whether the ticked inserts are added after the channel's own (merge)
// or become its inserts (replace).
struct StripParts {
    bool eq = true, comp = true, width_phase = true;
    std::vector<bool> inserts;
    bool merge = false;
    bool any() const;
};

class Session {
public:
    explicit Session(model::Project p = model::Project::empty(48000));

    // ------------------------------------------------------------ document
    model::Project project;
    History history;
    bool replan = false;         // the frame loop sends the engine a new plan
    std::uint64_t edits = 0;     // raised by every commit
    std::string status;
    std::optional<std::string> path;
    // The state last saved, opened or created: the edit counter and the
    // autosave fingerprint.
    std::uint64_t saved_edits = 0;
    std::uint64_t saved_print = 0;
    bool template_next = false;  // the next loaded project is a template
    std::size_t busy = 0;        // loads in flight

    // ------------------------------------------------------------ selection and view
    std::set<std::uint64_t> sel_clips;
    std::set<std::uint64_t> sel_tracks;
    std::optional<std::uint64_t> sel_track;
    std::optional<RangeSel> range;
    std::int64_t locator = 0;
    Snap snap = Snap::Beat;
    arrange_tools::DragMode drag_mode = arrange_tools::DragMode::NoOverlap;
    double zoom = 100.0;   // points per second, 2..4000
    double scroll = 0.0;   // seconds at the view's left edge
    bool dragging = false;  // an arrangement drag is in progress
    std::int64_t play_pos = 0;
    bool playing = false;
    std::optional<std::uint64_t> editor_track;  // the track whose instrument the editor panel shows
    std::optional<std::uint64_t> group_window;  // the group the settings window shows
    bool multi_arm = false;

    Board board;
    std::optional<std::string> system_clipboard;  // handed to the GUI toolkit in the next frame
    float q_strength = 1.0f;
    float q_swing = 0.5f;

    // ------------------------------------------------------------ undo (history.cpp)
    void commit();
    void undo();
    void redo();
    // Replaces the open project (load, new, start screen): a fresh history.
    void replace_project(model::Project p);

    // ------------------------------------------------------------ grid and selection (select.cpp)
    std::optional<double> grid_beats() const;
    std::int64_t snap_t(std::int64_t t, bool free) const;
    std::pair<double, std::string> quantize_grid() const;
    std::vector<std::pair<std::size_t, model::Clip>> selected_clips() const;
    std::optional<std::pair<std::int64_t, std::int64_t>> selection_span() const;
    std::vector<std::uint64_t> header_targets(std::uint64_t track_id) const;
    std::vector<std::uint64_t> track_selection() const;
    void expand_group_selection();
    // Looping flips; switching it on first moves the loop over `span` when
    // there is one. The first form takes the session's own selection span.
    void toggle_loop();
    void toggle_loop(std::optional<std::pair<std::int64_t, std::int64_t>> span);
    // The loop over `span`, switched on; without a span looping flips.
    void loop_over(std::optional<std::pair<std::int64_t, std::int64_t>> span);

    // ------------------------------------------------------------ regions (regions.cpp)
    void split_at_marker();
    void duplicate();
    void nudge(int direction);
    void move_clips(const std::vector<std::pair<std::size_t, model::Clip>>& list, std::int64_t dt, int dk, bool copy);
    void transpose_selected(int semitones);
    void quantize_selected(const std::string& label, double grid);
    // Joins the selected regions of each track; `recordings` is the folder
    // rendered joins are written to.
    void join_selected(const std::string& recordings);

    // ------------------------------------------------------------ clipboard (clipboard.cpp)
    void copy();
    void cut();
    void paste();

    // ------------------------------------------------------------ ranges and the loop (range.cpp)
    std::pair<std::vector<std::pair<std::size_t, model::Clip>>,
              std::vector<std::pair<std::size_t, std::vector<model::Clip>>>>
    cut_range(const RangeSel& r);
    void split_range();
    void delete_range();
    void duplicate_range();
    void loop_edit(LoopEdit kind, bool selected_only);

    // ------------------------------------------------------------ groups and tracks (tracks.cpp)
    void group_selected();
    std::uint64_t new_group(const std::vector<std::uint64_t>& ids);
    void set_linked(Target kind, std::uint64_t id, bool model::Group::*link,
                    const std::function<void(model::Channel&)>& change);
    void set_folder_summing(std::uint64_t folder, bool on);
    void delete_folder_and_tracks(std::uint64_t folder);
    void delete_tracks(const std::vector<std::uint64_t>& ids);
    void duplicate_tracks(const std::vector<std::uint64_t>& ids, bool with_regions);
    void copy_tracks(const std::vector<std::uint64_t>& ids);
    model::Track fresh_track(model::Track t, bool keep_regions);
    void select_new_tracks(const std::vector<std::uint64_t>& ids);
    void show_automation_for(const model::Node& node);
    void sync_auto_channel(std::size_t pos);

    // ------------------------------------------------------------ lane gestures (lane_cmd.cpp)
    // The arrangement's pointer gestures. The `*_live` forms change the
    // project while the pointer moves (heard at once, no undo step); each
    // recomputes from the values the gesture started with, so nothing adds
    // up. `end_value_gesture` (or the finishing command named) then records
    // the whole gesture as one undo step.
    //
    // Trims the grabbed clip's start (or end) toward `to`; the other listed
    // clips move their edge by the same amount. `pressed` holds every clip as
    // the gesture found it (the grabbed one among them).
    void trim_live(const std::vector<model::Clip>& pressed, std::uint64_t grabbed, bool end, std::int64_t to);
    // Ends a trim: each trimmed clip goes back onto its track so that it
    // clears what it now covers, then one undo step.
    void finish_trim(const std::vector<std::uint64_t>& ids);
    // A fade of the clip (and of every selected clip) toward the pointer at
    // frame `at`: the fade-in ends there, or the fade-out starts there.
    void fade_live(std::uint64_t clip, bool out, std::int64_t at);
    // Clip gains as pressed, each moved by `delta_db` and held to -48..+12 dB.
    void clip_gain_live(const std::vector<std::pair<std::uint64_t, float>>& pressed, float delta_db);
    // The loop range [start, end), switched on; nothing when it is empty.
    void loop_live(std::int64_t start, std::int64_t end);
    // A lane's height, held to 36..320 points.
    void track_height_live(std::uint64_t track, float height);
    // The crossfade into a clip from the one before it, `width` frames wide
    // (under 2 ms: automatic), held to the shorter clip's length; the status
    // says "Crossfade 50 ms" or "Crossfade: automatic (10 ms)".
    void crossfade_live(std::uint64_t clip, std::int64_t width);
    // Moves (or copies) the clips by `dt` frames and `dk` tracks, places them
    // by the drag mode, selects them and records one step; the status says
    // "Moved 3 clips". Nothing when the list is empty.
    void finish_move(const std::vector<std::pair<std::size_t, model::Clip>>& list, std::int64_t dt, int dk, bool copy);
    // A range dragged by its contents: `range_cut_live` cuts the material out
    // of its tracks (the pieces keep their ids; the tracks' lists before the
    // cut are kept for the gesture) and `range_restore_live` puts such lists
    // back; `finish_move` or `end_value_gesture` records the gesture.
    std::vector<std::pair<std::size_t, model::Clip>> range_cut_live(const RangeSel& r,
                                                                     std::vector<std::pair<std::size_t, std::vector<model::Clip>>>& before);
    void range_restore_live(const std::vector<std::pair<std::size_t, std::vector<model::Clip>>>& before);
    // Splits the clip at frame `at` into two (one undo step); the status says
    // why when the clip is gone or a part would be too short.
    void split_clip(std::uint64_t clip, std::int64_t at);
    // Automation lane edits while a lane gesture runs (heard at once;
    // `end_value_gesture` records the gesture as one step). A track in a
    // group that links automation carries each edit over to the group's
    // other tracks. Unknown tracks, lanes, points and patterns change nothing.
    //
    // A point written at (t, v), t held to 0 and up: the point at exactly t
    // takes the value (its curve stays), else a new point goes in at its
    // sorted place; its index (none when the track or lane is gone).
    std::optional<std::size_t> auto_point_add(std::uint64_t track, std::uint64_t lane, std::int64_t t, float v);
    // A point moved: it stays a frame after its left neighbour and a frame
    // before its right one (the first no earlier than 0), its value held to 0..1.
    void auto_point_live(std::uint64_t track, std::uint64_t lane, std::size_t index, std::int64_t t, float v);
    // The bend (-1..1) of the segment from point `index` to the next one.
    void auto_curve_live(std::uint64_t track, std::uint64_t lane, std::size_t index, float curve);
    // Freehand drawing: the points strictly between `from` (the last drawn
    // point's time, none for the first) and t go, then a point is written at (t, v).
    void auto_draw_live(std::uint64_t track, std::uint64_t lane, std::optional<std::int64_t> from, std::int64_t t, float v);
    // The lane's pattern with p's id takes p's fields (moved, trimmed, reshaped).
    void auto_pattern_live(std::uint64_t track, std::uint64_t lane, const automation::Pattern& p);
    // One undo step each: a point removed; a pattern of `shape` over
    // [start, end) with a fresh id (its seed the id's low 32 bits, its
    // centre the points' value at the start or 0.5), replacing the patterns
    // it overlaps (its id; none for an empty span or an unknown lane); a
    // pattern removed; a pattern turned into points.
    void auto_point_delete(std::uint64_t track, std::uint64_t lane, std::size_t index);
    std::optional<std::uint64_t> insert_auto_pattern(std::uint64_t track, std::uint64_t lane, std::int64_t start,
                                                     std::int64_t end, automation::Shape shape);
    void delete_auto_pattern(std::uint64_t track, std::uint64_t lane, std::uint64_t pattern);
    void bake_auto_pattern(std::uint64_t track, std::uint64_t lane, std::uint64_t pattern);
    // Automation lanes of a track, one undo step each: a new lane (switched
    // on, shown; an automation row's channel mirrors its node first; the
    // lane's id, none when the track is gone), a lane switched on or off, a
    // lane given another target (`info` replaced too), and a lane removed
    // (the track's lanes are hidden when it was the last).
    std::optional<std::uint64_t> add_auto_lane(std::uint64_t track, const automation::Target& target,
                                               std::optional<params::Info> info);
    // A new lane for the first target of the track's catalogue that no lane
    // drives yet (the volume when every one is taken), an automation row
    // looking at its node as it is now; one undo step.
    std::optional<std::uint64_t> add_first_free_lane(std::uint64_t track);
    void set_lane_on(std::uint64_t track, std::uint64_t lane, bool on);
    void set_lane_target(std::uint64_t track, std::uint64_t lane, const automation::Target& target,
                         std::optional<params::Info> info);
    void remove_auto_lane(std::uint64_t track, std::uint64_t lane);
    // A lane's context edits, one undo step each (nothing when there is
    // nothing to change): a point's segment made straight, the points
    // cleared, or the points and the patterns cleared.
    void straighten_auto_point(std::uint64_t track, std::uint64_t lane, std::size_t index);
    void clear_auto_lane(std::uint64_t track, std::uint64_t lane, bool patterns_too);
    // A clip's gain line while a gesture runs: a point at source position
    // `p` (held to the clip's source span) with `db` (0 dB for a clip's first
    // point), or the index of the point already there; a point moved, kept
    // a sample inside its neighbours and the clip's span. Removing one is
    // an undo step of its own.
    std::optional<std::size_t> env_point_add(std::uint64_t clip, std::int64_t p, float db);
    void env_point_live(std::uint64_t clip, std::size_t index, std::int64_t p, float db);
    void env_point_delete(std::uint64_t clip, std::size_t index);
    // The switches of a track header, each one undo step: mute and solo
    // follow the track's group when it links them; `SoloOnly` leaves this
    // track the only soloed channel of the song; a folder opens or closes.
    // A header fader or pan knob while it is dragged: the change goes to the
    // track and, when its group links volume (pan), to the group's other
    // tracks; volumes from -60 (lower values count as -60) to +6 dB, pans
    // -1..1. `end_value_gesture` records it.
    void volume_live(std::uint64_t track, float delta_db);
    void pan_live(std::uint64_t track, float delta);
    // `FolderMute` and `FolderSolo` switch a folder's bus, or without one
    // every track directly inside it (group links play no part).
    enum class TrackSwitch : std::uint8_t { Mute, Solo, SoloOnly, Listen, Automation, FolderOpen, FolderMute, FolderSolo };
    void set_track_switch(std::uint64_t track, TrackSwitch which, bool on);
    // Moves a track (a folder with every track inside it) so that it stands
    // before the track now at position `to` (the end for the track count);
    // it joins the folder that track is in (the top level at the end). A
    // track routed to the folder bus it leaves goes to the master, and one on
    // the master joins the bus of the folder it enters (folders keep their
    // own output). One step; nothing when it would stay where it is.
    void move_track(std::uint64_t track, std::size_t to);

    // ------------------------------------------------------------ song switches and track values (song_cmd.cpp)
    // The metronome flips; it is a listening aid, so no undo step.
    void toggle_metronome();
    // The metronome's sound and options; one undo step when they change.
    void set_click(const model::ClickTrack& click);
    // The click's level (-48..+6 dB) while its drag runs; `end_value_gesture` records it.
    void click_level_live(float db);
    // The click's pan (-1..1) while its slider is dragged; `end_value_gesture` records it.
    void click_pan_live(float pan);
    void toggle_delay_comp();
    // Renames a track; a blank name, the same name or an unknown track
    // change nothing. A folder that sums into a bus gives the bus the same
    // name (one undo step for both).
    void rename_track(std::uint64_t track, const std::string& name);
    // Drops the regions from every track (and from the region selection);
    // nothing happens for an empty list.
    void delete_clips(const std::set<std::uint64_t>& ids);
    // Mutes those of the regions that play and unmutes the muted ones; no
    // step when none of them exists.
    void toggle_mute(const std::set<std::uint64_t>& ids);
    std::uint64_t add_bus();
    // A new bus named `name` (its id) while a gesture runs: heard at once,
    // recorded by `end_value_gesture` in one step with the rest of the
    // gesture (a pad sent to the bus it made).
    std::uint64_t add_bus_live(const std::string& name);
    // A new bus that the channel goes to, as one undo step (its id; none
    // for the master or a node that names no channel).
    std::optional<std::uint64_t> output_to_new_bus(const model::Node& node);
    // Renames a bus; a blank name, the same name or an unknown bus change
    // nothing.
    void rename_bus(std::uint64_t bus, const std::string& name);
    // Deletes a bus: channels that went to it go to the master, sends to it
    // and its automation go. An unknown bus changes nothing.
    void delete_bus(std::uint64_t bus);
    // Values while a gesture (a knob or field drag) runs: heard and shown at
    // once, recorded by `end_value_gesture` as one undo step (none when the
    // gesture changed nothing).
    void set_volume_live(std::uint64_t track, float db);
    // This track's pan only (held to -1..1), its group's pan link left aside.
    void set_pan_live(std::uint64_t track, float pan);
    void set_beats_per_bar_live(std::uint32_t beats);
    void end_value_gesture();
    bool value_gesture() const { return value_gesture_; }
    // While the automation recorder writes during playback, a value gesture
    // that ends makes no step of its own: the recording's step at the stop
    // holds it, so that undo never lands on half a recording.
    void set_recording_automation(bool on) { recording_automation_ = on; }
    // An insert effect's settings while its editor's gesture runs (fx_cmd.cpp):
    // the insert of that id, on whichever channel holds it, takes `fx` (heard
    // at once; a record of another kind is refused); `end_value_gesture`
    // records it. False when no channel holds the insert.
    bool set_insert_live(std::uint64_t insert, const insert::Fx& fx);
    // A track's instrument as its editor leaves it while a gesture runs
    // (note_cmd.cpp): heard at once, recorded by `end_value_gesture`. A record
    // of another kind than the track plays is refused; false then, or when
    // the track is gone or has no instrument.
    bool set_instrument_live(std::uint64_t track, const instrument::Instrument& inst);
    // A track's MIDI-effect chain as its strip leaves it while a gesture runs
    // (note_cmd.cpp): heard at once, recorded by `end_value_gesture`. False
    // when the track is gone.
    bool set_midi_fx_live(std::uint64_t track, std::vector<model::MidiFxEntry> chain);
    // The notes of a MIDI clip while a note gesture runs: the clip takes a
    // new list (the old one stays with the copies that share it), heard at
    // once and recorded by `end_value_gesture`. False for a clip that is
    // gone or holds audio.
    bool set_notes_live(std::uint64_t clip, std::vector<midi::Note> notes);
    // A clip's controller points while a lane gesture draws them: the same
    // rule; false for a clip that is gone.
    bool set_clip_cc_live(std::uint64_t clip, std::vector<model::CcPt> points);
    // Whole parts of a song set at once (a scene laid out for a picture or
    // a test), the same rule: heard at once, recorded by `end_value_gesture`.
    // A clip replaced by the one of the same id on its track; false when
    // none has it.
    bool set_clip_live(const model::Clip& clip);
    // A clip added to the track with a fresh id, after the clips that start
    // no later than it and cutting none of them (its id); none when the
    // track is gone or a folder.
    std::optional<std::uint64_t> add_clip_live(std::uint64_t track, model::Clip clip);
    // A recording added to the track as a take, the way a take lands
    // (`takes::add_recording`); none when the track is gone.
    std::optional<std::uint64_t> add_take_live(std::uint64_t track, std::uint64_t source, std::int64_t start,
                                               std::int64_t len);
    // A track's automation lanes as a whole, their lane rows shown or not;
    // a lane or pattern of id 0 takes a fresh id, lane by lane, each lane
    // before its patterns. False for a track that is gone.
    bool set_lanes_live(std::uint64_t track, std::vector<automation::Lane> lanes, bool open);
    // A channel's sends as a whole; false for a channel that is not there.
    bool set_sends_live(const model::Node& node, std::vector<model::SendSlot> sends);
    // The track's instrument, of another kind too (a track that played
    // audio then plays it); false for a track that is gone or a folder.
    bool replace_instrument_live(std::uint64_t track, instrument::Instrument inst);
    // Audio made in memory as a source of the song (its id).
    std::uint64_t add_source_live(std::string path, model::AudioRef audio);
    // An instrument track, named (numbered after its kind when `name` is
    // empty), neither armed nor selected (its id).
    std::uint64_t add_instrument_live(instrument::Instrument inst, const std::string& name);
    // A group of the tracks with the name, colour and links of `settings`
    // (a fresh id; its id).
    std::uint64_t add_group_live(model::Group settings, const std::vector<std::uint64_t>& ids);
    // A folder of the tracks, open or closed (its id).
    std::uint64_t make_folder_live(const std::vector<std::uint64_t>& ids, const std::string& name, bool sum, bool open);
    // The track's arm, name and lane height as given (the height held as
    // `track_height_live` holds it); nothing for a track that is gone.
    void set_arm_live(std::uint64_t track, bool on);
    void rename_track_live(std::uint64_t track, const std::string& name);
    // The tempo map as given, the clips staying where they are in time.
    void set_tempo_points_live(std::vector<tempo::TempoPoint> points);

    // ------------------------------------------------------------ the mixer's channels (mixer_cmd.cpp)
    // The channel edits of the mixer's strips. A channel is named by its
    // node; a node that names no channel changes nothing. The `_live` forms
    // are heard at once and recorded by `end_value_gesture` as one undo step;
    // the others commit at once when they change something.
    //
    // The fader: `db` as the fader gives it (-60..+6, or -120 for off). A
    // track whose group links volume moves the other members by the same
    // decibels, counted from -60 for a member that is off.
    void set_volume_live(const model::Node& node, float db);
    // Pan (-1..1) moves by the change, the group's pan link applying; width (0..2) is the channel's own.
    void set_pan_live(const model::Node& node, float pan);
    // Centres the pan of the channel and of the tracks its group links in
    // pan, as one undo step.
    void centre_pan(const model::Node& node);
    void set_width_live(const model::Node& node, float width);
    // Mute and solo follow the group's mute and solo link; phase is the channel's own.
    void toggle_channel_mute(const model::Node& node);
    void toggle_channel_solo(const model::Node& node);
    void toggle_phase(const model::Node& node);
    // Where the channel's output goes. A bus that would close a loop, the
    // node itself or a bus not in the project is refused on the status line.
    void set_output(const model::Node& node, const model::Dest& dest);
    // Sends: at most eight per channel; a bus that would close a loop or is
    // already sent to is refused on the status line. New sends start at -6 dB.
    static constexpr std::size_t kMaxSends = 8;
    bool add_send(const model::Node& node, std::uint64_t bus);
    bool add_hw_send(const model::Node& node, model::HwOut out);
    // A new bus and a post-fader send to it at -6 dB, as one undo step (the
    // bus's id; none for the master, a node that names no channel or a
    // channel with all its sends).
    std::optional<std::uint64_t> send_to_new_bus(const model::Node& node);
    void set_send_level_live(const model::Node& node, std::size_t send, float db);
    void set_send_pre(const model::Node& node, std::size_t send, bool pre);
    void set_send_on(const model::Node& node, std::size_t send, bool on);
    void remove_send(const model::Node& node, std::size_t send);
    // Points a send at a bus (refused like a new send's bus, on the status
    // line) or at a hardware output; one undo step when it changes.
    void set_send_bus(const model::Node& node, std::size_t send, std::uint64_t bus);
    void set_send_hw(const model::Node& node, std::size_t send, model::HwOut out);
    // Inserts by position in the channel's list.
    void toggle_insert(const model::Node& node, std::size_t index);
    void remove_insert(const model::Node& node, std::size_t index);
    // A copy with a fresh id right after the original.
    void duplicate_insert(const model::Node& node, std::size_t index);
    // Exchanges two inserts; nothing when either position is outside the list.
    void swap_inserts(const model::Node& node, std::size_t i, std::size_t j);
    // Moves (or copies, with a fresh id) the insert `id` of channel `from` to
    // position `at` (0..size) of channel `to`; a move onto its own place
    // changes nothing.
    void drop_insert(const model::Node& from, std::uint64_t id, const model::Node& to, std::size_t at, bool copy);
    // One parameter of an insert (by the catalogue's id) as its editor sets
    // it; Bypass switches the slot. Ids that name no field change nothing.
    // False when nothing could be written.
    bool set_insert_param_live(const model::Node& node, std::uint64_t insert, std::uint32_t param, float value);
    // Switches the listed inserts on or off for a compare of effects: heard
    // at once, no undo step of its own (the next commit records the state).
    void set_inserts_on_unrecorded(const model::Node& node, const std::vector<std::pair<std::uint64_t, bool>>& states);
    // Records the unrecorded changes (a compare's switching) as one undo
    // step when the project differs from the last recorded state.
    void settle_unrecorded();
    // Loaded effect settings onto an insert of the same kind (by id); one
    // undo step. Another kind is refused on the status line.
    void set_insert_fx(const model::Node& node, std::uint64_t insert, const insert::Fx& fx, const std::string& preset);
    // The channel's EQ and compressor as a whole (the inspector's pages and loaded strips).
    void set_eq_live(const model::Node& node, const eq::Eq& settings);
    void set_comp_live(const model::Node& node, const comp::Comp& settings);
    // Where the channel's EQ and compressor run: the compressor first or the
    // EQ first, before or after the inserts; one undo step when it changes.
    void set_dyn_order(const model::Node& node, bool comp_first, bool dyn_post);
    // A saved strip onto the channel: EQ, compressor, inserts (with fresh
    // ids), phase, width and the order switches; one undo step.
    void apply_strip(const model::Node& node, const model::Channel& strip);
    // The ticked parts of a strip onto the channel: the EQ or compressor
    // ticked brings the strip's dynamics order too; the ticked inserts get
    // fresh ids; volume, pan, mute, solo, output and sends stay. One undo step.
    void apply_strip_parts(const model::Node& node, const model::Channel& strip, const StripParts& parts);
    // A copied effect as a new insert, switched on, right after the insert
    // `after` (at the end when the channel no longer holds it); one undo step.
    void paste_insert_after(const model::Node& node, std::uint64_t after, const insert::Fx& fx, const std::string& preset);

    // ------------------------------------------------------------ new inserts, clips, stacks, folders (place_cmd.cpp)
    // Each commits when it changes something.
    // Appends an effect, switched on, to the node's channel; its id (a fresh
    // id even when the node names no channel, which then gets nothing).
    std::uint64_t add_insert(const model::Node& node, insert::Fx fx);
    // An empty one-bar MIDI clip, named after the track's instrument ("MIDI"
    // without one), on the track at `row` from `start`; its id, or none for a
    // row that holds no track or holds a folder.
    std::optional<std::uint64_t> new_midi_clip(std::size_t row, std::uint64_t start);
    // A drum pattern as a MIDI clip "Briskbeat pattern" from `start`, `len`
    // frames long: on the track at `row` when `on_row` and it plays an
    // instrument, else on the source track, whose Briskbeat sequencer goes
    // off; the status line says where. Its id; none, and the status line
    // says so, when there are no notes (or no source track).
    std::optional<std::uint64_t> place_pattern(std::uint64_t source, bool on_row, std::size_t row, std::int64_t start,
                                               std::vector<midi::Note> notes, std::int64_t len);
    // The instrument tracks among `ids` disarmed under a new instrument
    // stack "Stack N"; its id. None, and the status line says why, when
    // `ids` holds no instrument track.
    std::optional<std::uint64_t> make_stack(const std::vector<std::uint64_t>& ids);
    // The tracks under a new folder named `name`, summed into a bus of its
    // own when `sum`; its id.
    std::uint64_t make_folder(const std::vector<std::uint64_t>& ids, const std::string& name, bool sum);
    // The group as the group window leaves it, when it differs.
    void edit_group(const model::Group& copy);
    // Every member leaves the group and the group goes.
    void ungroup_all(std::uint64_t group);

    // ------------------------------------------------------------ the devices' edits (device_cmd.cpp)
    // The tablet remote and the hardware controller set a channel's own
    // values (group links play no part), heard at once; `end_device_gesture`
    // records what the gesture changed as one undo step. A node that names
    // no channel changes nothing and gives false.
    //
    // The fader: by default the mixer's law (-60..+6 dB, off at -59.95 or
    // below); a device whose fader reaches further gives its range, and the
    // level is kept as given within it.
    struct FaderRange {
        float lowest = -60, highest = 6;
    };
    bool set_fader_live(const model::Node& node, float db, std::optional<FaderRange> range = std::nullopt);
    // Pan, limited to -1..1.
    bool set_channel_pan_live(const model::Node& node, float pan);
    enum class ChannelSwitch : std::uint8_t { Mute, Solo, Eq, Comp };
    bool set_channel_switch_live(const model::Node& node, ChannelSwitch which, bool on);
    // The song's switches as a device sets them.
    enum class SongSwitch : std::uint8_t { Metronome, DelayComp };
    void set_song_switch_live(SongSwitch which, bool on);
    // A track's record arm; one undo step.
    void set_arm(std::uint64_t track, bool on);
    // The loop's ends (start before end, neither negative), the loop switch as it is.
    void loop_span_live(std::int64_t start, std::int64_t end);
    // A device lets go: the gesture's edits become one undo step, and a
    // release that changed nothing still counts as an edit.
    void end_device_gesture();

    // ------------------------------------------------------------ tempo (tempo_cmd.cpp)
    void set_tempo_live(double bpm);
    void change_tempo_live(const TempoChange& change);
    void end_tempo_change();
    // The tempo map as a whole (each tempo held to 20..300 BPM, the base
    // tempo too), the clips kept at their beats; one undo step.
    void set_tempo_map(std::vector<tempo::TempoPoint> points);
    // One tap at `seconds` on the monotonic clock (the shell passes the time
    // since its start instant).
    void tap_tempo(double seconds);
    bool tempo_gesture() const { return tempo_origin_ != nullptr; }

    // ------------------------------------------------------------ import (import.cpp)
    bool auto_warp = true;  // the settings' no_auto_warp, inverted
    // A sample file for a Plyra or Padmora track (track id, path), handed to
    // the instrument by the shell.
    std::optional<std::pair<std::uint64_t, std::string>> sample_request;
    // Checks the target; true when a decoder is to start for the file (the
    // busy count and the status line then say so). `analyse` tells whether
    // the decoder is to analyse the material.
    bool import(const std::string& path, std::optional<ImportTarget> target, bool* analyse = nullptr);
    // The files to import onto consecutive tracks from `first` (those
    // `import` accepted, with their targets).
    std::vector<std::pair<std::string, ImportTarget>> import_many(const std::vector<std::string>& paths,
                                                                  std::size_t first, std::int64_t pos);
    std::vector<std::pair<std::string, ImportTarget>> import_between(const std::vector<std::string>& paths,
                                                                     std::size_t at, std::int64_t pos);
    // Applies a decoder's result (the job pump).
    void apply_imported(Imported job);
    // `import` and its decoder on this thread.
    void import_now(const std::string& path, std::optional<ImportTarget> target);

    // ------------------------------------------------------------ new tracks (kinds.cpp)
    // The audio input is wanted (an audio or external track was added); the
    // shell starts it.
    bool want_input = false;
    // An emulator track was added without a ROM: the "Import ROM" window
    // opens for it (the track id).
    std::optional<std::uint64_t> rom_request;
    // Where a new emulator track's ROM comes from (the shell gives the ROM
    // the settings remember first); unset: the user's folders.
    std::function<std::string(const instrument::Machine&)> rom_for_machine;
    // The MIDI outputs a new external instrument may play through (the
    // shell lists the system's); unset: none. The track takes the first
    // whose name, in lower case, holds no "iac" (the system's own loopback).
    std::function<std::vector<std::string>()> midi_outputs;
    std::uint64_t add_track();
    std::uint64_t add_kind(const KindEntry& kind);
    // A new track playing `inst` (a plug-in the user picked, say), named
    // `name` unless that is empty, armed and selected: one undo step.
    std::uint64_t add_instrument(instrument::Instrument inst, const std::string& name);
    void duplicate_track_as(std::uint64_t source, const KindEntry& kind);
    // Arms a newly added track: the others are disarmed unless several may be armed.
    void arm_new(std::uint64_t track);

    // ------------------------------------------------------------ stretch and warp (stretch_cmd.cpp)
    // Where recordings are written: material found there was played at the
    // song tempo.
    std::string recordings;
    void set_stretch_selected(bool on);
    // The tempo a stretched clip was played at (20..400), heard at once;
    // `end_value_gesture` records it.
    void set_stretch_bpm(std::uint64_t clip, double bpm);
    void set_warp_selected(bool on);

    // The audio editor's edits of a warped clip; `source_len` is the frame
    // count of its decoded audio. A whole warp record: the clip keeps its
    // length unless its material now ends earlier, where it is shortened to
    // end, its fades held inside it. A new loop tempo: the clip's offset,
    // length (up to the end of its material) and fades scale with the
    // change of ratio. Unknown ids (and, for the tempo, a clip without warp
    // or a tempo not above 0) change nothing. Heard at once; recorded by
    // `end_value_gesture` as one step.
    void store_warp_live(std::uint64_t clip, const warp::Warp& w, std::int64_t source_len);
    void retempo_warp_live(std::uint64_t clip, std::int64_t source_len, double bpm);
    // Cuts the warped clip at its hits again (its moved slices are
    // forgotten), whatever the material sounds like; one step. False, with
    // the reason on the status line, when no cuts were found.
    bool detect_warp_again(std::uint64_t clip);

    // Turns a warped clip into a Padmora kit of its slices on a new track
    // under it, played by a MIDI clip; the audio clip is muted.
    void slices_to_padmora(std::uint64_t clip);

    // ------------------------------------------------------------ clip and track properties (clip_cmd.cpp)
    // Each sets what the menus and the side inspector choose and commits
    // (a change to nothing records no step); unknown ids are skipped.
    // The clips' own colour; none: they follow their track's colour again.
    void set_clip_colour(const std::set<std::uint64_t>& ids, std::optional<model::Colour> colour);
    void set_clips_muted(const std::set<std::uint64_t>& ids, bool muted);
    // Take `n` plays over the whole clip (found by id on the track at `track`).
    void use_take(std::size_t track, std::uint64_t clip, std::size_t n);
    // Comping while a take lane is dragged: take `take` plays over source
    // positions [from, to) of the comp as pressed, and the clip's source is
    // the take the comp plays at its offset (kept when that take is gone).
    // Heard at once, one step at `end_value_gesture`.
    void comp_range_live(std::uint64_t clip, const std::vector<takes::CompSeg>& pressed, std::int64_t from, std::int64_t to,
                         std::size_t take);
    // Removes take `n` of that clip; the last take stays.
    void delete_take(std::size_t track, std::uint64_t clip, std::size_t n);
    // Live values of the inspector's fields (heard at once, one step when
    // `end_value_gesture` runs): the name, the gain of the audio clips
    // among `ids`, the fades in frames (none: left as it is), each held to
    // the clip's length less the other fade.
    void rename_clips_live(const std::set<std::uint64_t>& ids, const std::string& name);
    void set_clip_gain_live(const std::set<std::uint64_t>& ids, float db);
    void set_clip_fades_live(const std::set<std::uint64_t>& ids, std::optional<std::int64_t> in,
                             std::optional<std::int64_t> out);
    // Raises the track's height to at least `points` (a view change: no step).
    void raise_track_height(std::uint64_t track, float points);
    void set_track_colour(std::uint64_t track, model::Colour colour);
    // The tracks join the group (none: leave their group).
    void set_tracks_group(const std::vector<std::uint64_t>& ids, std::optional<std::uint64_t> group);
    void set_track_input(std::uint64_t track, std::uint8_t input, bool stereo);
    void set_track_midi_in(std::uint64_t track, std::optional<std::string> port, std::uint8_t channel);
    void set_track_icon(std::uint64_t track, std::optional<trackicon::TrackIcon> icon);
    void set_folder_open(std::uint64_t folder, bool open);
    // An instrument stack or a plain summing folder (which is neither armed
    // nor auditioned).
    void set_folder_stack(std::uint64_t folder, bool stack);
    // The switches of a track's channel (and of its group's members when the
    // group links them), of a bus or of the master.
    void toggle_node_mute(Target kind, std::uint64_t id, bool linked);
    void toggle_node_solo(Target kind, std::uint64_t id, bool linked);
    // Moves a channel's volume (held to -60..6 dB, a value below -60 taken
    // as -60) or pan (held to -1..1) by `delta` from where each stood, with
    // a track's group members when `linked` and the group links the value;
    // heard at once, one step at `end_value_gesture`.
    void nudge_channel_live(Target kind, std::uint64_t id, bool pan, float delta, bool linked);
    // Arms or disarms the track, with its group's members when the group links arming.
    void toggle_track_arm(std::uint64_t track);
    // Automation modes: one track's, or every track's that is not a folder.
    void set_auto_mode(std::uint64_t track, autorec::Mode mode);
    void set_all_auto_modes(autorec::Mode mode);

    // ------------------------------------------------------------ files (files.cpp)
    // A new empty project (the shell loads the default template itself when
    // there is one).
    void new_project();
    void new_blank();
    // A new song as the start page makes it: a blank project at `bpm` with
    // `beats` to the bar (at least one) and a four-bar loop, a track for each
    // entry (of its kind, or an audio track without one) named as given, the
    // first armed; the history starts over with it, so the tracks leave no
    // undo step.
    struct SongTrack {
        std::string name;
        const KindEntry* kind = nullptr;
    };
    void start_song(double bpm, std::uint32_t beats, const std::vector<SongTrack>& tracks);
    // Saves to the path (the shell asks for one when there is none); the
    // outcome is the status line, which keeps the note on generated audio
    // when the project holds some. True when written.
    bool save_to(const std::string& path);
    // Applies a loaded project (the job of a loader thread, or a load made here).
    void apply_loaded(LoadedProject job);
    // Reads the file now and applies it.
    void load_now(const std::string& path);

private:
    std::vector<std::string> audio_files(const std::vector<std::string>& paths);
    std::vector<std::pair<std::string, ImportTarget>> import_onto(const std::vector<std::string>& files,
                                                                  std::size_t first, std::int64_t pos);
    void after_restore(std::shared_ptr<const model::Project> state, const char* message);
    void drop_gone_selection();
    void reselect_after_delete(const std::set<std::uint64_t>& gone);
    void remove_empty_groups();

    struct TempoOrigin {
        model::Project project;
        std::int64_t locator = 0;
        std::int64_t play_pos = 0;
    };
    std::unique_ptr<TempoOrigin> tempo_origin_;
    bool value_gesture_ = false;
    bool recording_automation_ = false;
    std::vector<double> taps_;
};

}  // namespace app
