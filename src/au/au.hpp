// Hosted plug-ins: the catalogue of installed instruments and effects, the
// saved reference a project keeps of each one, running instances with their
// registry and delayed disposal, and the capture of plug-in states into the
// project before it is written.
//
// On Linux the plug-ins are LV2 plug-ins (platform/plugins). A saved record
// names its plug-in by the plug-in's URI (key "uri"); its code is
// [type, "lv2 ", hash of the URI], type "aumu" for instruments and "aufx" for
// effects. Records of macOS Audio Units (no "uri") open and save unchanged
// and make no sound.
//
// Threads: plug-ins are made on the loader thread ("au-host"), whoever asks;
// `AuUnit::process` and `AuUnit::play` run on the audio thread and neither
// allocate nor wait (they try the render lock); everything else is called
// off the audio thread and may lock and allocate.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/midi.hpp"
#include "base/params.hpp"
#include "json/value.hpp"

namespace platform::plugins {
class Instance;
class Editor;
struct KeyStroke;
enum class Use : std::uint8_t;
}
namespace model {
struct Project;
}

namespace au {

// Four-character codes.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}
inline constexpr std::uint32_t TYPE_INSTRUMENT = fourcc("aumu");
inline constexpr std::uint32_t TYPE_EFFECT = fourcc("aufx");
inline constexpr std::uint32_t SUBTYPE_LV2 = fourcc("lv2 ");

// 32-bit FNV-1a of the URI: the third number of an LV2 plug-in's code.
std::uint32_t uri_hash(const std::string& uri);

// One installed plug-in, as listed.
struct Found {
    std::string name;
    std::string maker;
    std::uint32_t type = 0;
    std::uint32_t subtype = 0;
    std::uint32_t manufacturer = 0;
    std::string uri;
    // major.minor.bugfix in decimal ("0.3.2" for an LV2 plug-in whose
    // version is 3.2: its major version lives in its URI).
    std::string version;
};

// One parameter of a loaded instance: `id` is the plug-in's port index.
struct Param {
    std::string name;
    std::string unit;
    std::uint32_t id = 0;
    float min = 0.0f, max = 1.0f, def = 0.0f;
};

// The saved reference to a hosted plug-in.
struct AuParams {
    static constexpr const char* json_name = "AuParams";
    std::array<std::uint32_t, 3> code{};
    std::string name;
    std::string maker;
    std::uint64_t uid = 0;
    std::optional<std::string> state;  // Base64
    std::string uri;                   // the LV2 plug-in; empty for a macOS Audio Unit
    bool operator==(const AuParams&) const = default;
};

// The record's JSON form ("code", "name", "maker", "uid", "state", and "uri"
// when there is one), read and written through json/codec.hpp.
template <class V, class S>
void describe(V& v, S& s)
    requires std::is_same_v<std::remove_const_t<S>, AuParams>
{
    v.req("code", s.code);
    v.req("name", s.name);
    v.req("maker", s.maker);
    v.req("uid", s.uid);
    v.def("state", s.state, std::optional<std::string>{});
    v.skip("uri", s.uri, std::string{});
}
// The record kept as read inside an instrument or insert; none (with the
// reader's error) when it does not read.
std::optional<AuParams> from_value(const json::Value& v, std::string* error = nullptr);
json::Value to_value(const AuParams& p);

// Standard Base64 with "=" padding, and its reading: decoding stops at the
// first "="; any other byte outside the alphabet gives none.
std::string base64(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> unbase64(const std::string& text);

// The installed instruments (true) or effects (false), sorted by maker and
// name; built once per process.
std::vector<Found> installed(bool instruments);
// Whether the installed plug-ins have been looked for yet in this run (the
// first `installed` reads every plug-in's description, which takes a while).
bool listed();
// Starts reading the installed plug-ins' descriptions on a thread of its own
// (once a run), so that a menu that lists them need not wait: until `listed`
// says they are read, such a menu shows what it has without them.
void list_in_background();
// Whether that read has been started and is still under way.
bool reading();
AuParams params_for(const Found& f);
std::uint64_t new_uid();
// Gives the saved record of a hosted plug-in (its settings as read, object
// or array form) a new instance id, so that a copy runs an instance of its
// own; false when the settings hold no id.
bool renew_uid(json::Value& settings);
// The sort and de-duplication of the catalogue (kept apart for tests).
void sort_catalogue(std::vector<Found>& list);

// ------------------------------------------------------------------ instances

// The largest latency a plug-in is compensated for, in frames: the longest
// delay of the engine's delay compensation. A plug-in reporting more is
// compensated this much and said so.
inline constexpr std::uint32_t MAX_LATENCY = 65535;

class AuUnit {
public:
    // Instantiates the record's plug-in (never on the audio thread): the
    // loader thread makes it while the caller waits. Fails with a plain
    // sentence: "<name> is not installed", "<name> could not be loaded
    // (<the reason>)", or the note that a macOS Audio Unit does not play here.
    static std::shared_ptr<AuUnit> make(const AuParams& p, std::uint32_t sample_rate, std::string& error);
    // The instantiation itself, on the calling thread.
    static std::shared_ptr<AuUnit> make_here(const AuParams& p, std::uint32_t sample_rate, std::string& error);
    ~AuUnit();

    const std::vector<Param>& params() const { return params_; }
    bool instrument() const { return instrument_; }
    // The latency compensated for: the reported one, at most MAX_LATENCY.
    std::uint32_t latency() const;
    std::uint32_t reported_latency() const;
    std::uint64_t uid() const { return uid_; }

    // Audio thread. `process`: an insert, in place (dry when the render lock
    // is busy; an instrument plug-in without audio inputs adds its sound).
    // `play`: an instrument track, the plug-in's sound added into the pair
    // with the events. A plug-in whose output is ever not a number is muted
    // from then on: its pair comes out silent.
    void process(float* left, float* right, std::size_t n);
    void play(float* left, float* right, std::size_t n, const midi::EvList& events);
    bool muted() const { return muted_.load(std::memory_order_relaxed); }
    // True the first time it is asked after the plug-in was muted.
    bool tell_muted() { return !muted_told_.exchange(true); }
    bool queue_midi(std::uint32_t frame, const std::uint8_t* bytes, std::size_t n);
    void set_param(std::uint32_t id, float value);
    float param(std::uint32_t id) const;

    // The plug-in's state as Base64, or none (with the reason). None as
    // well while a saved state the plug-in refused is kept (`refused`).
    std::optional<std::string> capture(std::string& error);
    // The error of the saved state given at instantiation, when the plug-in
    // refused it or it did not read; empty otherwise.
    const std::string& refused() const { return refused_; }
    void set_folder(const std::string& folder);
    // The plug-in's own editor in a window of its own (GUI thread); none,
    // with the reason, when it has none that can be shown here.
    std::unique_ptr<platform::plugins::Editor> open_editor(const std::string& title, std::string& error);
    const std::string& name() const { return name_; }

    std::mutex render_lock;  // held by `process` (try) and by state capture

private:
    AuUnit() = default;
    void render(float* left, float* right, std::size_t n, const midi::EvList* events, platform::plugins::Use use);
    std::unique_ptr<platform::plugins::Instance> inst_;
    std::atomic<bool> muted_{false};
    std::atomic<bool> muted_told_{false};
    std::vector<Param> params_;
    bool instrument_ = false;
    std::uint64_t uid_ = 0;
    std::string refused_;
    std::string name_;
};

// The automation entries of a running plug-in's parameters (empty when the
// uid has no running instance).
std::vector<params::Info> param_infos(std::uint64_t uid);

// The registry of running instances by uid.
void register_unit(std::uint64_t uid, const std::shared_ptr<AuUnit>& unit);
std::shared_ptr<AuUnit> live(std::uint64_t uid);
void set_loading(std::uint64_t uid, bool on);
bool loading(std::uint64_t uid);

// ------------------------------------------------------------------ loader

// The frame loop's wake: the first `set_main_context` keeps it, and the
// loader calls it whenever its progress or the messages change, so that a
// frame comes soon to show them; `end_main_context` forgets it.
void set_main_context(std::function<void()> wake);
void end_main_context();
// Whether the calling thread is the loader's.
bool on_loader();
// Holds the loader before its next plug-in while on (the plug-ins asked for
// wait), for tests that watch what plays while plug-ins start.
void hold_loading(bool on);
// Plug-ins asked for and not made yet (the one being made counted).
std::size_t loads_waiting();
// The status-line text of the loader's work ("Loading <name>…" for the one
// being made or next, with the number of the others waiting), empty when it
// has nothing to do.
std::string progress();
// The status-line messages since the last call, oldest first: plug-ins that
// did not load, saved states refused, latencies beyond MAX_LATENCY, and
// channels muted because their plug-in's output was not a number.
std::vector<std::string> take_messages();

// Instances go to the graveyard when their last handle goes. `reap` (GUI
// thread) hands those dropped more than two whole seconds ago (`all`: every
// one) to the loader thread, which frees them before its next plug-in; with
// `all` it waits until they are freed. `shutdown` frees them all.
void reap(bool all);
std::size_t graveyard_size();
void shutdown();

// ------------------------------------------------------------------ editor windows

// The editors of running plug-ins by uid, on the GUI thread only. An editor
// keeps its plug-in running while it is open. Plug-ins without an editor
// this host can show (none, or one for GTK or Qt) get none and no message:
// their parameters are the plain way to edit them.
//
// The editor of the registered instance, made on first use (not shown yet).
platform::plugins::Editor* shown_view(std::uint64_t uid);
// Shows the editor in its window with the title (made on first use, brought
// to the front later); whether a window is showing.
bool open_window(std::uint64_t uid, const std::string& title);
// Hides an editor that exists; nothing otherwise.
void hide(std::uint64_t uid);
// The studio's window that editors are placed inside (its X11 id; 0 while
// there is none, as under Wayland or in tests without a display).
void set_embed_parent(std::uintptr_t window);
std::uintptr_t embed_parent();
// Places the editor inside that window with its top left at (x, y) pixels
// (a window of its own closes) and gives its size in pixels; none when
// there is no such window or the plug-in has no editor here.
std::optional<std::pair<int, int>> embed(std::uint64_t uid, int x, int y);
// The same inside `parent`, another X11 window of the studio's (a floating
// editor's window of its own).
std::optional<std::pair<int, int>> embed_in(std::uint64_t uid, std::uintptr_t parent, int x, int y);
// Closes the editor of `uid` now, if it is open: before the window it lies
// in goes, which would take the editor's windows with it.
void release(std::uint64_t uid);
// Closes every editor whose uid is not in `known`, or that was neither
// shown this frame (`shown`) nor is visible in its window.
void prune(const std::set<std::uint64_t>& known, const std::vector<std::uint64_t>& shown);
// Once per frame: the editors' own work and their windows' events.
void editors_idle();
// The keys the editors' windows took since the last call (the keyboard
// player treats them like the main window's).
std::vector<platform::plugins::KeyStroke> take_editor_keys();
std::size_t editors_open();

// Where plug-ins keep their state files: "<project file without its
// extension> Plug-ins/<uid>". Until a project has a file, a private folder
// under the temporary directory.
std::string plugin_folder(const std::string& project_path, std::uint64_t uid);
void set_project_path(const std::string& project_path);

// Copies every running plug-in's state into the project's records; true
// when any changed. A record whose saved state its plug-in refused keeps
// that saved state (the refusal is in the diagnostic text `notes`).
bool capture_states(model::Project& project, std::vector<std::string>* notes = nullptr);

// Installs the builders of plug-in and external-instrument states into the
// instrument and insert areas. Called once at start (main, tests).
void install();

// The diagnostic texts of hosted plug-ins (load failures, refused states),
// oldest first; the sink also writes them to standard error.
void note(const std::string& text);
std::vector<std::string> notes();

// Probes the instrument at `index` of the instrument catalogue (or lists the
// catalogue when the index is not below its length), writing to `out`.
void probe_one(std::uint64_t index, std::string& out);
// The index argument of "--probe-au": unsigned decimal, "+" allowed; the
// largest value when missing or unreadable.
std::uint64_t probe_index(const char* arg);

}  // namespace au
