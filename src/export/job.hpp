// One export run: the mix, the stems of chosen tracks or both, rendered
// offline and written one file per part into the export folder.
//
// `prepare` and `launch` run on the GUI thread; `run` renders and writes on
// the calling thread, which `launch` makes a thread of its own, and `done` is
// called there. All allocate; never on the audio thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "export/prefs.hpp"
#include "model/model.hpp"

namespace exporter {

// What a running export shows and takes while it runs: the share done
// (0..1, written by the export's thread) and the request to stop (written by
// the window). A stopped export removes what it wrote.
struct Progress {
    std::atomic<float> done{0.0f};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};  // the thread is done with the files
};

struct Run {
    model::Project project;  // a copy; its rate is the render rate
    std::string song;        // the song name files and folders are named after
    std::vector<std::pair<std::uint64_t, std::string>> stems;  // track id and name, in order
    Prefs prefs;
    std::int64_t start = 0;  // first song frame; below 0 counts as 0
    std::int64_t end = 0;    // exclusive
    bool soundcloud = false;
    std::shared_ptr<Progress> progress;  // none: nobody watches
};

// The result's text of a stopped export.
inline constexpr const char* CANCELLED = "the export was stopped";

// The written paths in writing order, or the message of the first failure.
using Result = std::variant<std::vector<std::string>, std::string>;

// Renders and writes the run on the calling thread.
Result run(Run r);

// A text usable as a file name: letters and digits of any script and
// " -_.()&+," stay, the rest becomes "_"; trimmed; "Untitled" when empty.
std::string safe(std::string_view name);

// ~/Music/Tundrel Studio Pro/Exports.
std::string default_folder();

// The status line for a run's result.
std::string status(const Result& result);

}  // namespace exporter

namespace exporter {

// The export dialog's choices as the start of an export reads them.
struct Opts {
    std::string name;                 // the song name, as typed
    Prefs prefs;
    std::vector<std::uint64_t> stems;  // ticked track ids, in any order
    bool use_loop = false;
    bool soundcloud = false;
};

// The frames to export: the loop when asked for and the loop end is after
// its start, else from 0 to the end of the last clip plus the tail.
std::pair<std::int64_t, std::int64_t> range(const model::Project& p, bool use_loop, float tail);

// The ticked tracks as stems, in project order, with their names.
std::vector<std::pair<std::uint64_t, std::string>> stem_list(const model::Project& p,
                                                             const std::vector<std::uint64_t>& ids);

// What the export would play without its sound: for each audio source that
// a clip of the listed tracks (every track when `tracks` is empty) plays
// between `start` and `end` while its audio is not loaded, its name, once,
// in the order of the tracks. Such parts are written as silence.
std::vector<std::string> missing_audio(const model::Project& p, const std::vector<std::uint64_t>& tracks, std::int64_t start,
                                       std::int64_t end);
// The same for the dialog's choices: the mix's tracks, else the stems'.
std::vector<std::string> missing_audio(const model::Project& p, const Opts& o);
// The warning for those names: "Missing audio, exported as silence: a, b"; empty without any.
std::string missing_note(const std::vector<std::string>& names);
// The tracks ticked for stems when the dialog opens: those that are not
// folders and have a clip that can sound (a MIDI clip with notes on an
// instrument track, or an audio clip whose audio is loaded).
std::vector<std::uint64_t> default_stems(const model::Project& p);

// The run for the dialog's choices over a copy of the project.
Run prepare(const model::Project& p, const Opts& o);

// Runs the export on a thread of its own and hands its result and the
// SoundCloud flag to `done` there; nothing waits for it.
// False when the system refuses to start the thread; `done` is then never called.
bool launch(Run r, std::function<void(Result, bool)> done);

}  // namespace exporter
