// Bounce in place: chosen tracks and summing folders rendered over a range of
// the song, offline or (when an external instrument plays in them) by the
// live engine in real time, and brought back as new audio tracks beside them.
//
// `render` runs on a render worker; the real-time pass is begun, watched and
// finished on the GUI thread (`watch` never waits on the audio thread); the
// results are written there. All allocate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/shared.hpp"
#include "model/model.hpp"

namespace bounce {

struct Request {
    std::vector<std::uint64_t> tracks;  // entries, in project order
    float tail_s = 2.0f;
    float synth_delay_ms = 0.0f;
    bool use_loop = false;
    bool include_mix = false;  // capture after fader and pan
    bool mute_bounced = true;
};

// The tracks the ids mean that can be bounced, in project order: audio and
// instrument tracks and summing folders, without those a chosen summing
// folder already holds.
std::vector<std::uint64_t> entries(const model::Project& p, const std::vector<std::uint64_t>& ids);

// Whether track `index` descends from the folder with id `folder`.
bool descends(const model::Project& p, std::size_t index, std::uint64_t folder);

// The indices of the tracks whose sound makes up the entry: the track, or a
// folder followed by its run.
std::vector<std::size_t> sounding(const model::Project& p, std::uint64_t id);

// The frames to render: the loop, or the entries' clips plus the tail.
std::optional<std::pair<std::int64_t, std::int64_t>> range(const model::Project& p, const Request& r);

// The engine node of each entry, in order: a track's own id, a summing
// folder's bus.
std::vector<std::uint64_t> nodes(const model::Project& p, const Request& r);

// Renders every entry over the range on the calling thread: one capture per
// entry (a summing folder's is its bus).
std::vector<engine::Capture> render(model::Project p, const Request& r, std::int64_t start, std::int64_t end);

// ------------------------------------------------------------ real time

// Whether a track an entry sounds through is played by an external
// instrument, whose sound only exists while the song plays: then the whole
// bounce is a real-time pass.
bool needs_real_time(const model::Project& p, const Request& r);

// A real-time pass in progress.
struct RealTime {
    Request request;
    std::int64_t start = 0;  // the range, in frames
    std::int64_t end = 0;
    std::int64_t delay = 0;  // the synth delay in frames: recorded past the end, dropped from the front
    bool loop_was_on = false;
    bool metronome_was_on = false;
};

// Starts a pass through the live engine: one capture per entry in the
// engine's list (replacing what was there), running `delay` frames past the
// range end; loop and metronome switched off in `p`; the transport located
// at the range start and playing. The caller hands the engine the changed
// project.
RealTime begin_pass(model::Project& p, engine::Shared& sh, const Request& r, std::int64_t start, std::int64_t end);

enum class Pass : std::uint8_t { Running, Complete, Cancelled };

// How the pass stands, never waiting on the audio thread: complete once
// every capture is filled to its end; cancelled when the transport stopped
// before that.
Pass watch(const RealTime& pass, engine::Shared& sh);

// Ends the pass: stops the transport at the range start, puts loop and
// metronome back in `p` and takes the captures out of the engine. When
// `complete`, each capture is moved earlier by the delay and cut to the
// range; otherwise nothing is returned.
std::vector<engine::Capture> end_pass(const RealTime& pass, model::Project& p, engine::Shared& sh, bool complete);

struct Outcome {
    std::string status;
    std::size_t bounced = 0;
    std::optional<std::uint64_t> selected_track, selected_clip;
};

// Writes each capture that holds sound as a WAV file in `folder` and adds a
// track playing it below its owner. `stamp` is the time stamp in file names.
Outcome finish(model::Project& p, std::vector<engine::Capture> captures, const Request& r, const std::string& folder,
               std::uint64_t stamp);

// A path in `folder` for `stem` + ".wav" that neither exists nor is used by
// a source of the project: " 2", " 3" ... are added to the stem as needed.
std::string fresh_path(const model::Project& p, const std::string& folder, const std::string& stem);

// Writes a render as a stereo float WAV named `name` (slashes become
// hyphens) and `stamp`, in a fresh path in `folder`, and adds it as a source
// named `name` with the tempo at `at` as its bpm. The source id, or the
// writer's error in `error`.
std::optional<std::uint64_t> store(model::Project& p, const std::string& folder, const std::string& name,
                                   std::uint64_t stamp, std::vector<float> left, std::vector<float> right,
                                   std::int64_t at, std::string& error);

}  // namespace bounce
