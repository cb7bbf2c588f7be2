// The application object: the open project, the settings, the link to the
// audio engine and its devices, the MIDI inputs, the transport and
// recording, autosave and the per-frame update. The window layer draws the
// panels around it; everything here also runs headless.
//
// GUI thread only: the frame loop calls `update` (or its three steps) and
// the window layer the rest; they allocate and may take short locks, and
// long work (loads, imports, renders, exports) goes to workers whose results
// come back through the job channel, applied on the GUI thread. `wake_frame`
// may be called from any thread; the controller flags are atomics read on
// the controller's thread. What the App shares with the audio and input
// threads goes only through `shared` (atomics for the transport, position,
// meters and recording switch; `notes_lock`, which the audio thread only
// tries, around the captured MIDI), `recorder` (the input thread fills the
// take; `provide` grows it here), `midi` (its `cmd_lock` guards the engine
// command sender that the MIDI thread uses, `routes_lock` the routes
// published here) and the engine command and garbage channels in `audio`.
//
// The implementation is split by concern: app.cpp (start-up, settings,
// exit), app_devices.cpp (audio output and input, MIDI, meters),
// app_record.cpp (transport and recording), app_frame.cpp (the per-frame
// work), app_jobs.cpp (the jobs that come back from workers).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <unordered_map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/browser.hpp"
#include "app/droprep.hpp"
#include "app/float_win.hpp"
#include "app/jobs.hpp"
#include "app/midi_in.hpp"
#include "app/start.hpp"
#include "app/templates.hpp"
#include "app/thumbs.hpp"
#include "arrange/stretch.hpp"
#include "audio/audio.hpp"
#include "audio/record.hpp"
#include "autorec/record.hpp"
#include "care/autosave.hpp"
#include "care/diag.hpp"
#include "edit/drumkit.hpp"
#include "edit/record_cmd.hpp"
#include "edit/session.hpp"
#include "engine/engine.hpp"
#include "engine/shared.hpp"
#include "engine/stream.hpp"
#include "fx/space/insert.hpp"
#include "model/model.hpp"
#include "settings/settings.hpp"

namespace kit_presets {
struct KitPreset;
}

namespace app {

// The running output as the application holds it.
struct AudioLink {
    audio::Output output;
    engine::CmdSender commands;
    engine::GarbageReceiver garbage;
    std::string device;
};

// The output device for a preferred name: the output candidate of that
// exact name, else the system default output when it qualifies.
std::optional<audio::DevInfo> pick_output(const std::optional<std::string>& preferred);

// Writes interleaving `channels` lists (the first one's length is the frame
// count) as a 32-bit float WAV file. The error text, empty when written.
std::string write_wav(const std::string& path, const std::vector<std::vector<float>>& channels,
                      std::uint32_t channel_count, std::uint32_t rate);

// Commands of the editing layer and of windows built elsewhere, as the
// keyboard shortcuts ask for them. The application hands each to `edits`
// when one is installed.
enum class Edit : std::uint8_t {
    Copy, Cut, Paste, Undo, Redo, GroupSelected, JoinSelected, SplitRange, SplitAtMarker, QuantizeSelected,
    QuantizeNotes, SelectAllNotes, DeleteNotes, DuplicateRange, Duplicate, DuplicateTracks, DuplicateTracksBare,
    NudgeLeft, NudgeRight, TapTempo, DeleteRange, Save, SaveAs, Open, NewProject, StartScreen, Preferences, Export,
    Bounce, ImportAudio, SplitStems, ExportSoundCloud, ReportProblem, SampleToPlyra, SampleToTutora,
    LoadImpulse,  // a file chooser for the impulse response of `impulse_insert`
    SplitRegionStems,  // the stem split of the first selected audio region
    LoadSample,   // a file chooser for the sampler sound of `sample_target`
    RegionToPadmora,  // the region `convert_clip` into a Padmora kit (a MIDI region rendered first)
    RegionToPlyra,    // the region `convert_clip` into a Plyra sampler (a MIDI region rendered first)
    OpenFromStart,    // the project file dialog of the open start screen: its pick goes back to the screen
};

// What the View menu switches of the hardware controller link; the
// controller's thread reads them (and takes the take-over request).
struct ControllerFlags {
    std::atomic<bool> enabled{true};
    std::atomic<bool> take_over{false};
};

// The "Put in a folder" dialog while it is open.
struct FolderDialog {
    std::vector<std::uint64_t> tracks;
    std::string name = "Folder";
    bool sum = false;
};

// A computer-keyboard note that sounds: the key, the note it started and
// the tracks it started on.
struct HeldKey {
    std::uint16_t key = 0;
    std::uint8_t note = 0;
    std::vector<std::uint64_t> tracks;
};

// A drum pattern dragged out of the drum machine's editor (the payload of
// that drag): its notes, the drum machine's track and the pattern's length
// in frames.
struct PatternDrag {
    std::vector<midi::Note> notes;
    std::uint64_t track = 0;
    std::int64_t len = 0;
};
// Such a pattern let go outside the editor's own window, at a point of the
// main window (points); the arrangement takes it in its next frame.
struct PatternRelease {
    PatternDrag pattern;
    float x = 0, y = 0;
};

class App {
public:
    struct Options {
        std::optional<Storage> storage;           // none: nothing is read or stored
        bool start_audio = true;                  // pick and start the output at once
        platform::midi::Api midi = platform::midi::Api::Any;
        bool connect_midi = true;
        bool start_screen = true;                 // the start screen may open at start-up
    };
    explicit App(Options options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // -------------------------------------------------------- document
    // The open project with its undo history, clipboard and editing
    // commands; the names below are the session's own fields. The project
    // is read here and changed only through the edit commands on `session`.
    Session session;
    const model::Project& project = session.project;
    std::optional<std::string>& project_path = session.path;
    std::uint64_t& revision = session.edits;  // raised by every committed edit
    bool& replan = session.replan;
    std::string& status = session.status;
    // The project was saved, opened or created: the clean state for autosave.
    void mark_saved();

    // Export, bounce and freeze: each renders a copy of the project on a
    // thread of its own and comes back through the job channel.
    // A watched export reports its share done and can be stopped (`progress`).
    void start_export(const exporter::Opts& opts, std::shared_ptr<exporter::Progress> progress = nullptr);
    void start_bounce(const bounce::Request& request);
    void start_freeze(const std::vector<std::uint64_t>& ids);
    void unfreeze(const std::vector<std::uint64_t>& ids);
    void apply_render(job::Exported&& done);
    void apply_render(job::Bounced&& done);
    void apply_render(job::Frozen&& done);
    // A bounce that an external instrument plays in runs as a real-time pass
    // of the live engine; the frame watches it and applies it when done.
    std::optional<bounce::RealTime> bounce_pass;
    void poll_bounce();

    Settings settings;
    std::optional<Storage> storage;
    autosave::State autosave_state;
    std::vector<autosave::Found> leftovers;
    // Opens an autosave left by an earlier run in place of the project: the
    // copy is read like any project file (its sources decoded from the
    // folder of the project it was made of), and the restore is finished
    // when it arrives.
    void restore_autosave(const autosave::Found& f);
    // The autosave being read for a restore.
    std::optional<autosave::Found> restoring;
    // A project file named on the command line: opened as File > Open opens one.
    void open_at_start(const std::string& path);
    // The start screen while it is open.
    std::optional<start::Chooser> chooser;
    // The save-as-template dialog while it is open.
    std::optional<start::TemplateForm> template_form;
    // The drum-kit recording set-up while its window is open.
    std::optional<drumkit::Pending> drumkit_setup;
    // The project whose start-screen picture is wanted, and the frames
    // counted since it was asked for.
    std::optional<std::string> thumb_pending;
    std::uint32_t thumb_frames = 0;
    // This frame is the picture's (the window shows the frame before it):
    // the arrangement draws the song from its start, whole, its first track
    // at the top, whatever part of it the user is looking at.
    bool thumb_picture = false;
    // Where the views drew the arrangement's lanes and the whole
    // arrangement in the last frame (points; empty when not drawn).
    start::Box lanes_rect, arrange_rect;

    // -------------------------------------------------------- audio
    std::shared_ptr<engine::Shared> shared = engine::Shared::make();
    std::shared_ptr<record::Recorder> recorder = std::make_shared<record::Recorder>();
    std::optional<AudioLink> audio;
    std::optional<std::string> output_error;
    std::vector<std::string> tried_outputs;
    std::optional<audio::Input> input;
    std::optional<audio::InputReceiver> input_pending;
    std::optional<std::string> input_error;
    std::vector<audio::DevInfo> outputs, inputs;
    std::optional<std::string> default_input;

    void start_audio(std::optional<audio::DevInfo> dev);
    void ensure_input();
    void set_input_device(std::optional<std::string> name);
    std::optional<std::string> output_device_name() const;
    std::optional<std::string> input_device_name() const;
    void refresh_devices();

    // -------------------------------------------------------- MIDI
    std::shared_ptr<MidiShared> midi = std::make_shared<MidiShared>();
    MidiInputs midi_inputs{midi};
    void connect_midi();
    std::string midi_port_label(const std::string& port) const { return app::midi_port_label(settings.midi, port); }
    void play_note(std::uint64_t track, std::uint8_t key, std::uint8_t velocity, bool on);
    // A controller message to the track's instrument (an external synth's panel).
    void send_controller(std::uint64_t track, std::uint8_t cc, std::uint8_t value);
    // Any live event to the track's instrument (a front panel's keyboard and wheels).
    void send_event(std::uint64_t track, const midi::Ev& e);
    // MIDI learn: the control of an external instrument's panel (track,
    // control id) that takes the controller number of the next controller
    // message from a MIDI input; `seen` counts the messages before it began.
    struct LearnTarget {
        std::uint64_t track = 0;
        std::uint32_t control = 0;
        std::uint32_t seen = 0;
    };
    std::optional<LearnTarget> learn;
    // The count of controller messages the frame loop has looked at.
    std::uint32_t cc_seen = 0;
    void start_learn(std::uint64_t track, std::uint32_t control);
    // Once per new controller message (the frame start calls it): gives one
    // that came since learning began to the target, number and value (one
    // undo step), and says so on the status line; any other moves every
    // external-instrument control on that number to its value, held in the
    // control's range, with a new plan and no undo step.
    void take_learned();

    // -------------------------------------------------------- transport
    std::int64_t locator = 0, play_start = 0, rec_start = 0;
    bool recording = false;
    double scroll = 0;
    // A vertical scroll of the arrangement (points) that the scripted scene
    // asks for; the arrangement takes it in its next frame.
    std::optional<float> scroll_y_ask;
    // The lane under the piano roll's notes that the scripted scene asks for
    // (-1 velocity, 0..127 a controller, 128 pitch bend); the roll takes it when next drawn.
    std::optional<std::int16_t> roll_lane_ask;
    std::optional<std::uint64_t> selected_track;
    std::optional<std::uint64_t> track_anchor;  // where a Shift-click on the track headers starts
    std::vector<std::uint64_t> selected_clips;
    std::vector<std::uint64_t> open_take_folders;  // clips whose take lanes show under them

    // -------------------------------------------------------- view
    std::vector<std::uint64_t> selected_tracks;
    std::optional<std::pair<std::int64_t, std::int64_t>> time_range;
    double zoom = 52;  // points a second
    bool show_browser = true, show_inspector = false, dock_open = true;
    // The window fills its display (the frame loop says so each frame), and
    // what a view asked of it for the next frame: full screen on or off.
    bool full_screen = false;
    std::optional<bool> full_screen_ask;
    // The main window shows the sample browser itself (real runs and its own
    // scripted view); other scripted pictures keep a plain panel in its place.
    bool browser_panel = false;
    std::uint8_t dock_view = 0;    // 0 mixer, 1 editor
    std::uint8_t editor_page = 0;  // 1 insert, 2 instrument, 3 clip
    bool show_tempo_track = false, gain_lines = false, show_shortcuts = false, notes_focus = false;
    bool follow_playhead = true;  // the arrangement scrolls with the playhead
    // File > Quit or Ctrl+Q: the window closes after this frame, as its close button closes it.
    bool quit = false;
    std::optional<model::Node> focus;  // the channel the mixer's inspector shows
    std::optional<std::uint64_t> shown_insert;  // the insert whose editor is shown
    // The convolution reverb whose editor asked for an impulse-response file,
    // and the files used so far, newest first, at most 12.
    std::uint64_t impulse_insert = 0;
    // The sampler track (and Padmora pad) whose editor asked for a sample file.
    std::pair<std::uint64_t, std::optional<std::uint8_t>> sample_target;
    std::vector<std::string> recent_impulses;
    // Floating editor windows in opening order, and the one to bring to the
    // front when next drawn (ui/prefs/floating.hpp draws them).
    std::vector<prefs::FloatWin> float_wins;
    std::optional<prefs::FloatWin> float_focus;
    // Hosted plug-ins whose own editors the floating windows showed (or
    // hid for their generic controls) in their last pass: kept open.
    std::vector<std::uint64_t> float_au_shown;
    // Opens a floating editor window, or brings it to the front when open.
    void open_win(const prefs::FloatWin& w);
    // The preferences window and its page (0 general, 1 audio, 2 MIDI, 3
    // names); the port names are read again when it opens.
    bool prefs_open = false;
    std::uint8_t prefs_page = 0;
    bool refresh_midi_names = false;
    bool remote_window = false;  // the tablet-remote window is open
    ControllerFlags controller;
    std::vector<std::uint64_t> bounce_ids;  // the tracks the bounce dialog is for
    std::uint64_t convert_clip = 0;         // the region RegionToPadmora and RegionToPlyra convert
    std::optional<FolderDialog> folder_dialog;
    // The drop-and-repeat gesture under way and the repeats waiting for their imports.
    std::optional<droprep::Gesture> droprep;
    std::vector<droprep::Pending> droprep_pending;
    bool renaming = false;   // a track name is being edited in its header
    // Set by views while a pointer drag edits something; Escape drops it.
    bool dragging = false;
    // Tracks the views asked to delete; the next frame deletes them as one edit.
    std::vector<std::uint64_t> pending_deletes;

    // Text for the system clipboard; the window takes it at the end of the frame.
    std::optional<std::string> clipboard_out;
    bool had_clip_selection = false;
    // A clip selection that just began ends the track selection, unless
    // Shift or the command key extends it.
    void hand_over_selection(bool extending);

    // -------------------------------------------------------- keys
    bool keyboard_play = false;
    std::int32_t key_octave = 3;
    std::vector<HeldKey> held_keys;
    // The target tracks of the MIDI routes published this frame, in route order.
    std::vector<std::uint64_t> route_targets;
    // Commands that other layers carry out. The editing commands are
    // installed from the start (`run_edit`); the start screen, preferences,
    // export and the file dialogs come from the window layer. The hook tells
    // whether the command did something.
    std::function<bool(App&, Edit)> edits;
    bool edit(Edit e) { return edits ? edits(*this, e) : false; }

    void toggle_play();
    void stop();
    void toggle_arm(std::size_t index, bool keep_others);
    void toggle_record();
    void stop_record();
    std::string recordings_dir() const;

    // The tooltip of the delay-compensation switch.
    std::string delay_comp_tip() const;
    // The output's delay-compensation latency in milliseconds.
    double latency_ms() const;

    // ---------------------------------------------------- track and instrument commands
    // A track of the instrument, armed and shown; commits.
    void add_instrument_track(instrument::Instrument inst);
    // Shows a track's instrument or an insert's editor in the dock.
    void show_instrument(std::uint64_t track);
    void show_insert(const model::Node& node, std::uint64_t insert);
    // Appends an effect to a channel and shows it; commits.
    void add_insert(const model::Node& node, insert::Fx fx);
    // The convolution reverb insert plays the impulse response in `path`, or
    // the guitar multi-effect takes it as its cabinet ("Your IR"), as one undo
    // step, and the file heads the recent list; false, and the status line
    // says so, when no channel holds such an insert.
    bool use_impulse_file(std::uint64_t insert, const std::string& path);
    // An empty one-bar MIDI clip on the track at `row` from `start`; commits.
    void new_midi_clip(std::size_t row, std::uint64_t start);
    // A drum pattern as a MIDI clip "Briskbeat pattern" from `start`, `len`
    // frames long: on the track at `row` when `on_row` and it plays an
    // instrument, else on the source track, whose Briskbeat sequencer goes
    // off; commits. No notes: the status line says so.
    void place_pattern(std::uint64_t source, bool on_row, std::size_t row, std::int64_t start, std::vector<midi::Note> notes,
                       std::int64_t len);
    // The instrument tracks among `ids` under a new instrument stack; commits.
    void make_stack(const std::vector<std::uint64_t>& ids);
    // Loads an audio file into a Plyra track's sample or a Padmora pad (none:
    // the first empty pad the kit's grid shows) on a worker; applied as one
    // undo step when it arrives.
    void load_sample(std::string path, std::uint64_t track, std::optional<std::uint8_t> pad = std::nullopt);
    // Loads a kit preset into a Padmora track: its samples are decoded on a
    // worker and the pads, the kit's key and name are set together as one
    // undo step when they arrive (pads whose file cannot be read stay empty
    // and the status line names the first).
    void load_kit(std::uint64_t track, const std::string& key, const std::string& name, std::vector<job::KitLoaded::Pad> pads);
    // The pad of the Padmora shown last chosen or loaded.
    std::optional<std::uint8_t> selected_pad;
    // Remembers the ROM file of an emulator kind ("quillon", "tarnfell", ...).
    void set_gear_rom(const std::string& kind_key, const std::string& path);

    // ---------------------------------------------------- group and folder windows
    // The group settings window's edit of a frame: stored and committed when
    // it differs from the project's group.
    void edit_group(const model::Group& copy);
    // Every member leaves the group, the group goes; commits; the window closes.
    void ungroup_all(std::uint64_t group);
    // The "Put in a folder" dialog after a frame: `working` holds its edits.
    // A confirm with a name that is not blank makes the folder; cancel or a
    // closed window drops the request; otherwise the edits are kept.
    void finish_folder_dialog(const FolderDialog& working, bool confirm, bool cancel, bool closed);

    // The time span of the selected clips, else the time range.
    std::optional<std::pair<std::int64_t, std::int64_t>> selection_span() const;
    // A new audio track, armed, selected and in focus, the input started; commits.
    std::uint64_t new_audio_track();

    // -------------------------------------------------------- jobs
    std::shared_ptr<JobChannel> jobs = std::make_shared<JobChannel>();
    // Asks the window for a frame soon, from any thread (hosted plug-ins
    // waiting for the frame loop call it); none when headless.
    std::function<void()> wake_frame;
    std::uint32_t loading = 0;  // long jobs started and not yet applied
    std::string plugin_progress;  // the plug-in loader's text last put on the status line
    stretch::InFlight stretch_flight;
    std::uint32_t tempo_drag = 0;  // a live tempo change is under way
    std::optional<std::string> preview_path;
    bool previewing = false;
    // Reads the files read in place ahead of the play position for the
    // engine (made with the first output stream), and the blocks it was
    // late for that the status line has told.
    std::unique_ptr<engine::Reader> reader;
    std::uint64_t misses_told = 0;
    // The cuts of files read in place seen so far, and the samples of those
    // whose change on disk the status line has told.
    std::uint64_t cuts_seen = 0;
    std::vector<const void*> cuts_told;
    bool load_as_template = false;
    // Starts reading a project file on a worker; a `LoadedProject` follows.
    void load(const std::string& path);
    // Imports audio files onto consecutive tracks from position `first` at
    // frame `pos`: each accepted file is decoded (and analysed for warping)
    // on a worker; the session applies the result.
    void import_files(const std::vector<std::string>& paths, std::size_t first, std::int64_t pos);
    // The same onto new tracks put in before position `at` (the audio files
    // only; the tracks are one undo step).
    void import_files_between(const std::vector<std::string>& paths, std::size_t at, std::int64_t pos);
    // A drum pattern let go outside its editor's window, for the arrangement.
    std::optional<PatternRelease> pattern_drop;
    // Applies every job that has arrived, in arrival order; starts the
    // time-stretch renders that are missing.
    void take_jobs();
    void apply(Job job);
    // A fresh project was opened or created (after its new undo history):
    // the windows made for the old project's tracks close.
    std::function<void(App&)> on_new_history;
    // The project was replaced (load, new): the transport stops at the start,
    // the selection goes, the output follows the project's rate, the state
    // is the saved one.
    void after_replace(std::uint32_t old_rate);

    // The instrument and effect state keys the engine was given, per track
    // and insert id, and each track's MIDI effect kinds; emptied with every
    // new engine.
    std::unordered_map<std::uint64_t, std::string> inst_keys, fx_keys, midifx_keys;
    // Reverb responses made so far, shared with the workers that build kernels.
    std::shared_ptr<space::ImpulseCache> impulses = std::make_shared<space::ImpulseCache>();

    // -------------------------------------------------------- sample browser
    // The root the browser never climbs above, the folder shown, its
    // listing, every audio file below it (filled by a walk on a worker),
    // the history, the filter's text and the number of the last preview.
    std::optional<std::string> browser_top, browser_dir;
    std::vector<browser::Entry> browser_entries;
    std::vector<std::string> browser_found;
    std::vector<std::string> browser_back, browser_forward;
    std::string browser_filter;
    std::uint64_t preview_serial = 0;
    // Makes a folder the root: stored, histories emptied, shown.
    void scan_folder(const std::string& path);
    // Shows a folder: read at once, walked on a worker; `remember` puts
    // the folder left into the back history.
    void browser_go(const std::string& path, bool remember);
    void browser_go_back();
    void browser_go_forward();
    // The folder "up" leads to, when the shown one lies below the root.
    std::optional<std::string> browser_parent() const;
    // Starts decoding a file for listening on a worker; a broken or too
    // large file ends as a message in the status line.
    void preview(const std::string& path);
    // Stops the sample being heard (also when no engine runs).
    void stop_preview();
    // At start-up: shown unless it was hidden at the last close; the root
    // is TDL_BROWSER, the stored root, else ~/Music (whether or not it
    // exists yet); then the stored folder
    // when it lies under the root.
    void browser_start();

    // -------------------------------------------------------- automation
    // The recording passes' memory between frames, and the clock they run on.
    autorec::Rec automation_rec;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    double clock() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(); }

    // -------------------------------------------------------- meters
    std::vector<std::pair<float, float>> node_peaks;
    std::array<float, 64> input_peaks{};
    double meter_clock = 0;
    // Takes the engine's and the input's peaks and lets the held ones decay.
    void pull_meters(double t);

    // The scripted start-up switches that apply to what exists: TDL_LIVE
    // (live mode on), TDL_DICE (a quick sound rolled), TDL_VIEW ("clip", "inserts", "inspector": the dock's
    // editor; "remote": the tablet remote's window; "live-sound": the
    // sound panel of the current live patch's first layer), TDL_RENAME (a new armed
    // track whose name is being edited) and TDL_LOAD (opens a project file) and TDL_IMPORT (imports an audio file
    // onto a new track).
    void scripted_start();

    // -------------------------------------------------------- frame
    // One frame's work that needs no window: watchdog beat, autosave, the
    // input start's outcome, engine garbage, new plans, MIDI routes, and
    // room for a running recording. Never waits on the audio thread.
    void update(autosave::Clock::time_point now = autosave::Clock::now(), bool pointer_held = false);
    // The same in three steps, for the window's frame: before the keys and
    // the views (autosave, jobs, the input start, garbage, room for a take),
    // after them (effect and instrument states, the MIDI routes), and last
    // (the render plan, the end of a preview).
    void frame_start(autosave::Clock::time_point now = autosave::Clock::now());
    void frame_states(bool pointer_held);
    void frame_finish();
    // The settings save hook (every 30 s and at close).
    void save();
    // The window closes.
    void on_exit();

    // Copies the shell's selection, locator and transport into the session
    // before an editing command, and the session's back after it.
    void selection_to_session();
    void selection_from_session();

private:
    // Starts a decoder for each accepted import.
    void decode_imports(const std::vector<std::pair<std::string, ImportTarget>>& accepted);
    // The steps of `apply` for the jobs that need more than a few lines.
    void apply_loaded(LoadedProject& v);
    void apply_imported(Imported& v);
    void apply_decoded(job::Imported& v);
    void apply_preview(job::Preview& v);
    void apply_sample(job::SampleLoaded& v);
    void apply_kit(job::KitLoaded& v);
    // Writes the armed audio tracks' parts of a finished take as files, one
    // per loop pass; the takes to land, the write errors added to `errors`.
    std::vector<AudioTake> record_audio(const record::Take& take, std::vector<std::string>& errors);
    // An opened project gets its start-screen picture when it has none yet.
    void want_thumb_once(const std::string& path);
    void send_plan();
    // Sends new MIDI effect states for every track whose chain kinds changed.
    void install_midi_effects();
    // The automation recording step of the frame.
    void record_automation(bool pointer_held);
    // Builds and sends the state of every instrument the engine does not hold yet.
    void install_instruments();
    // Builds and sends the running state of every insert whose key changed;
    // not while a pointer button is held for an effect that already runs.
    void install_effects(bool held);
    engine::Provider provider;
    std::vector<std::uint64_t> armed_audio_tracks() const;
    // Turns the captured live MIDI into takes for the armed instrument tracks.
    std::vector<MidiTake> record_midi();
    // Publishes the MIDI route list and keeps its target tracks for the computer keyboard.
    void publish_routes();
};

// The group settings window's member line: "2 tracks: Bass, Drums".
std::string member_line(const model::Project& p, std::uint64_t group);

// The editing commands of the keyboard shortcuts, through the session.
// Commands that need a dialog or window not built here do nothing (false).
bool run_edit(App& a, Edit e);
// The project written to `path`, with the hosted plug-ins' states as they
// are now (their own files in the folder beside it); the saved state, the
// recent list and the start screen's picture follow.
void save_song(App& a, const std::string& path);
// Where a song without a file is saved: "{name}.tdl" in the songs folder,
// the name made one file name ("/", backslash, ":" and control characters as
// "-", no leading dots, "Untitled" when nothing is left), numbered " 2",
// " 3"… rather than replacing another file.
std::string new_song_path(const std::string& name);

// Loads the kit preset into the Padmora track `track` whose record is
// `kit`: its pads' samples are decoded on a worker and set as one undo step
// when they arrive (`App::load_kit`); the record names the kit at once and
// the status line says the kit is loading.
void kit_into(App& a, sampler::KitParams& kit, std::uint64_t track, const kit_presets::KitPreset& preset);
// The loading part of `kit_into` alone, for a track whose record already
// names the kit.
void load_kit_preset(App& a, std::uint64_t track, const kit_presets::KitPreset& preset);

// Starts the detached "drum-library" thread that lays out or refreshes the
// drum sample library; start-up goes on without it when it cannot start.
void start_drum_library();
// Adds the drum sample library's folder to the browser's favourites the first
// time a settings record starts the program, unless the same folder is
// already a favourite; later starts leave the list as the user keeps it.
void favour_drum_library(Settings& settings, const std::string& folder);
// The drum sample library's folder.
std::string drum_library_folder();

}  // namespace app
