// Autosave and restore: while the project has changes that are not in its
// file, a copy is written at most once a minute into the Autosave folder,
// one pair of files per running process (<pid>.tdl and <pid>.json). At the
// next start, copies whose process is gone are offered back.
//
// GUI thread: `tick` runs once per frame; a copy is written on a detached
// background thread (or on the calling thread at exit), copies of one process
// one at a time. All allocate and write files; never on the audio thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace model {
struct Project;
}

namespace autosave {

using Clock = std::chrono::steady_clock;

struct State {
    std::optional<Clock::time_point> last_write;
    std::uint64_t saved_edits = 0;
    std::uint64_t saved_fingerprint = 0;
    bool enabled = true;  // false in scripted runs (any TDL_ variable)
    // Runs before every copy is made (hosted plug-ins store their states
    // into the project then).
    std::function<void()> before_write;
    // Scans the environment once.
    static State make();
};

struct Meta {
    std::uint32_t pid = 0;
    std::optional<std::string> original;
    std::string name;
    std::uint64_t time = 0;
    bool clean_exit = false;
    bool declined = false;
    bool operator==(const Meta&) const = default;
};

struct Found {
    Meta meta;
    std::string path;
    std::string meta_path;
    bool operator==(const Found&) const = default;
};

// The parts of the open document autosave works on.
struct Doc {
    const model::Project& project;
    const std::optional<std::string>& file;  // the project's own file
    std::uint64_t edits;                     // the edit counter, raised by every committed edit
};

// "Autosave" in the program's data folder; not created here.
std::string dir();
// <dir>/<pid>.tdl and <dir>/<pid>.json.
std::pair<std::string, std::string> files(std::uint32_t pid);
// SipHash-1-3 of the project's compact text and a final 0xFF byte.
std::uint64_t fingerprint(const model::Project& p);

// The project was saved, opened or created: its state is the clean one.
void mark_saved(State& s, const Doc& d);
// Once per frame. Returns true when a copy was started.
bool tick(State& s, const Doc& d, Clock::time_point now);
// One copy: in the background, or on the calling thread at exit. Writes of
// one process are serialised, so <pid>.tdl is only ever replaced whole.
void write(State& s, const Doc& d, bool at_exit);
// The window closes: a last copy marked as a clean exit when something is
// unsaved, else the process's own files are removed.
void on_exit(State& s, const Doc& d);
// Waits for background copies of this process to finish (tests, exit).
void wait_idle();

// Copies left by processes that are gone, newest first; at most one is
// returned. Stale copies are deleted on the way.
std::vector<Found> leftovers();
void decline(const Found& f);
void discard(const Found& f);
// The loaded copy of a pending restore was taken in: returns the path the
// project keeps and the status line; the copy's files are deleted.
struct Restored {
    std::optional<std::string> file;
    std::string status;
};
Restored restored(State& s, const std::optional<std::string>& original, const Found& f);

// The restore window's texts.
std::string age_text(std::uint64_t seconds);
struct DialogText {
    std::string title;     // "Restore unsaved work?"
    std::string headline;  // why the copy exists
    std::string strong;    // name · autosaved <age>
    std::string weak;      // the project file
};
DialogText dialog_text(const Found& f, std::uint64_t now_seconds);

std::string meta_json(const Meta& m, std::string* error = nullptr);
std::optional<Meta> parse_meta(std::string_view text);
// Wall-clock seconds since the epoch (0 before it).
std::uint64_t wall_seconds();
// The process `pid` is a running instance of this program.
bool running_instance(std::uint32_t pid);

}  // namespace autosave
