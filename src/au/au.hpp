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
// The catalogue, records, registry, editors and state capture belong to the
// GUI thread (instances are made there or on a loader thread such as
// "au-load", which hands the work to the frame loop); they allocate and may
// block. `AuUnit::process` runs on the audio thread and only tries the render
// lock (dry when busy), allocating nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "base/midi.hpp"
#include "base/params.hpp"
#include "json/value.hpp"

namespace platform::plugins {
class Instance;
class Editor;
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
AuParams params_for(const Found& f);
std::uint64_t new_uid();
// The sort and de-duplication of the catalogue (kept apart for tests).
void sort_catalogue(std::vector<Found>& list);

// ------------------------------------------------------------------ instances

class AuUnit {
public:
    // Instantiates the record's plug-in (never on the audio thread). Fails
    // with a plain sentence: "<name> is not installed", "<name> could not be
    // loaded (...)", or the note that a macOS Audio Unit does not play here.
    // Once the frame loop runs (`set_main_context`), a thread other than the
    // frame loop's hands the work to it and waits for the next frame.
    static std::shared_ptr<AuUnit> make(const AuParams& p, std::uint32_t sample_rate, std::string& error);
    // The instantiation itself, on the calling thread.
    static std::shared_ptr<AuUnit> make_here(const AuParams& p, std::uint32_t sample_rate, std::string& error);
    ~AuUnit();

    const std::vector<Param>& params() const { return params_; }
    bool instrument() const { return instrument_; }
    std::uint32_t latency() const;
    std::uint64_t uid() const { return uid_; }

    // Audio thread: renders an effect in place (dry when the render lock is
    // busy); an instrument adds into the pair with the MIDI queued before.
    void process(float* left, float* right, std::size_t n, const midi::EvList* events = nullptr);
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
    std::unique_ptr<platform::plugins::Instance> inst_;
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

// ------------------------------------------------------------------ frame-loop jobs

// The frame loop's thread makes plug-ins for the threads that ask. The first
// `set_main_context` (once per frame, before `run_main_jobs`) names the
// calling thread as the frame loop's and keeps `wake`, called whenever a job
// is queued so that a frame comes soon; later calls change nothing until
// `end_main_context`, which runs the jobs still queued and lets every thread
// make its plug-ins itself again (the frame loop is over).
void set_main_context(std::function<void()> wake);
void end_main_context();
// Runs the queued jobs in the order they came, on the calling thread.
void run_main_jobs();
// Whether plug-ins asked for on this thread are made here: no frame loop
// runs, or this is its thread.
bool makes_here();
// Jobs waiting for the frame loop.
std::size_t main_jobs_waiting();

// Instances go to the graveyard when their last handle goes and are freed
// by `reap` on the GUI thread once dropped more than two whole seconds ago
// (`all`: every one). `shutdown` frees them all.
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
// Closes every editor whose uid is not in `known`, or that was neither
// shown this frame (`shown`) nor is visible in its window.
void prune(const std::set<std::uint64_t>& known, const std::vector<std::uint64_t>& shown);
// Once per frame: the editors' own work and their windows' events.
void editors_idle();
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
