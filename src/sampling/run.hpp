// The sampling run: the rehearsal rendered on a worker thread and cut into
// one take per planned note, with progress shared with the GUI thread.
//
// A track whose instrument is in the program renders offline, faster than
// real time. A track playing external hardware is recorded in real time
// first: its notes go out to the synthesizer's MIDI port while the audio
// input records what comes back (`record_hardware`); the recording then
// plays through the track's channel strip and effects in the offline render.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "model/model.hpp"
#include "platform/audio/device.hpp"
#include "platform/midi/midi_out.hpp"
#include "sampling/plan.hpp"

namespace convert {

// One captured note.
struct Take {
    std::array<std::vector<float>, 2> channels;  // left, right; equal lengths
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
};

using Outcome = std::variant<std::vector<Take>, std::string>;  // takes, or an error text

// Shared by the worker and the GUI thread under `lock`.
struct State {
    std::mutex lock;
    std::optional<Outcome> result;
    std::deque<model::AudioRef> previews;  // one per captured note while monitoring
    std::optional<std::vector<std::uint8_t>> found;
    std::size_t done = 0;
    std::size_t total = 0;
    float progress = 0.0f;
};

// Where external hardware is reached: the audio input its return is wired
// to, and the MIDI destinations its notes go out to.
struct Hardware {
    std::shared_ptr<platform::audio::Host> host;
    platform::audio::Device input;
    std::uint32_t buffer_frames = 256;
    // Opens a MIDI destination by name; null when it cannot be opened.
    std::function<std::unique_ptr<platform::midi::Output>(const std::string&)> open_midi;
};

// What a finished sampling task builds: the job, the source track's
// position in the track list at start and its colour.
struct Sample {
    SampleSet set;
    std::size_t position = 0;
    model::Colour color{};
};

// Where a kit's new track and region go: after the track at `index` when
// `below`; the region the audio came from, muted once converted; the frame
// at which the new region starts; the new track's colour.
struct Placement {
    bool below = false;
    std::size_t index = 0;
    std::optional<std::uint64_t> mute;
    std::int64_t at = 0;
    std::optional<model::Colour> colour;
};

// A rendered region into a Padmora kit.
struct Kit {
    std::string name;
    Placement place;
};

// A rendered region into a Plyra sampler below the track at `index`.
struct Sampler {
    std::string name;
    std::size_t index = 0;
    bool below = true;
    std::optional<model::Colour> colour;
};

// What is done with a task's takes once it has ended.
using Then = std::variant<Sample, Kit, Sampler>;

// The running conversion, held by the GUI thread (one at a time).
struct Task {
    std::string label;
    Then then;
    std::shared_ptr<State> state;
    std::shared_ptr<std::atomic<bool>> cancel;
    std::chrono::steady_clock::time_point started;
    std::size_t planned = 0;
    bool monitor = true;
    std::thread worker;  // joined when the task goes (it has ended by then)

    Task() = default;
    Task(Task&&) = default;
    Task& operator=(Task&&) = delete;
    ~Task();
    // The result, when the worker has stored it (taken out of the state);
    // copies the layers found, once known, into the job.
    std::optional<Outcome> take_result();
};

// Starts a run into `cell`. An empty text when started or when the source
// track is gone (nothing started); otherwise the reason it did not start.
// `hardware` is needed for a track playing external hardware.
std::string start_sampling(std::optional<Task>& cell, const model::Project& project, SampleSet set,
                           std::shared_ptr<const Hardware> hardware);

// Renders one track from `start` to `end` through the offline engine, for a
// region that is to be converted. `progress` gets the fraction done; the
// render stops once `cancel` is set. The rendered channels, or "Cancelled" /
// "Nothing was rendered".
std::variant<std::vector<std::vector<float>>, std::string> render_track(model::Project p, std::uint64_t track,
                                                                       std::int64_t start, std::int64_t end,
                                                                       const std::atomic<bool>& cancel,
                                                                       const std::function<void(float)>& progress = {});

// Starts the render of a region of a track as the conversion task in `cell`,
// to be handed on as `then` says (a kit or a sampler): one take, the
// track's sound over [start, end). An empty text when started; the refusal
// when a conversion is already running.
std::string start_bounce(std::optional<Task>& cell, model::Project project, std::uint64_t track, std::int64_t start,
                         std::int64_t end, Then then);

// Shortens a take to 50 ms after its last frame above -72 dBFS and fades its
// last 20 ms (at most half of what is kept) to silence.
void trim_tail(std::array<std::vector<float>, 2>& channels, std::uint32_t rate);

// Records the hardware's answer to the rehearsal in real time and turns the
// rehearsal track into one that plays the recording; the notes' start frames
// become the frames at which each note actually went out. An error text, or
// empty. `progress` receives the fraction recorded.
std::string record_hardware(Rehearsal& r, std::uint64_t track, const Hardware& hw, const std::atomic<bool>& cancel,
                            const std::function<void(float)>& progress);

// Whether the track plays external hardware.
bool plays_hardware(const model::Track& t);

}  // namespace convert
