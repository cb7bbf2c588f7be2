// The recorder: fed by the audio input callback with every input buffer, it
// meters each input channel and, while a recording runs, appends the audio to
// the take. The shell arms it, takes the take and reads its overview.
//
// On the input thread the recorder never allocates and never waits: the room
// for the take is reserved by the side that arms it (and topped up with
// `provide` while the take runs), the take's lock is only tried, and a buffer
// that finds the lock busy is held in a spill area reserved with the take and
// added in order by the next buffer that gets the lock. Audio that finds no
// room at all is counted as dropped and ends the take's growth (later audio
// is dropped too, so what was kept stays in time); audio lost to a full spill
// area is replaced by silence of the same length, for the same reason.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace engine {
struct Shared;
}

namespace record {

inline constexpr std::size_t METERED = 64;         // channels metered
inline constexpr std::size_t OVERVIEW_BLOCK = 512;  // frames per overview value
inline constexpr std::int64_t NO_START = INT64_MIN;

struct Take {
    std::vector<float> data;  // interleaved, `channels` samples per frame
    std::int64_t start = NO_START;
    std::uint32_t channels = 1;
    std::uint32_t device_rate = 0;
    std::uint64_t dropped = 0;  // samples that did not fit
};

struct Recorder {
    // Per input channel, the largest absolute sample seen; only raised here.
    std::array<std::atomic<float>, METERED> peaks{};
    // Song position of the first recorded frame; NO_START before it is known.
    std::atomic<std::int64_t> start{NO_START};
    // Interleaving of the data; set when an input opens (at least 1).
    std::atomic<std::uint32_t> channels{1};
    // Rate of the open input; set when an input opens.
    std::atomic<std::uint32_t> device_rate{0};
    // Rate that turns the capture time into a song position (the project's).
    std::atomic<std::uint32_t> rate{48000};
    // Set while a recording runs.
    std::atomic<bool> armed{false};
    // Samples dropped from the current take for want of room.
    std::atomic<std::uint64_t> dropped{0};

    std::mutex data_lock;
    std::vector<float> data;  // under data_lock; never grows on the input thread
    std::mutex overview_lock;
    std::vector<float> overview;  // under overview_lock; one peak per complete block of data

    // The input callback's part, once per buffer of `n` interleaved samples
    // whose first frame was captured at host time `instant`.
    void push(const float* samples, std::size_t n, std::uint64_t instant, engine::Shared& shared);

    // Starts a take (the caller raises the shared recording flag afterwards):
    // empties the data and the overview, reserves room for `seconds` of audio
    // at the device rate and channel count, sets the rate and arms.
    void arm(std::uint32_t project_rate, double seconds = 120.0);
    // While a take runs, called from time to time by its owner: makes sure
    // that room for at least `seconds` more audio is reserved (growing the
    // take here, never on the input thread). False when memory ran out.
    bool provide(double seconds = 30.0);
    // Ends the take (disarms) and hands it over; the recorder's data is left
    // empty, the overview stays until the next take.
    Take take();
    // A copy of the overview for drawing.
    std::vector<float> overview_copy();

private:
    // Disarms and waits (on the owner's thread) until no push is inside the
    // take's state.
    void quiesce();
    void add(const float* samples, std::size_t n, std::size_t c);  // under data_lock
    void spill(const float* samples, std::size_t n);
    void update_overview(std::size_t c);  // under data_lock

    // What buffers that found data_lock busy left behind, in order (the
    // input thread's own; reserved by arm()).
    std::vector<float> spill_;
    std::size_t spill_used_ = 0;
    std::uint64_t spill_lost_ = 0;  // samples lost to a full spill area, to be replaced by silence
    std::atomic<bool> in_push_{false};
    bool full_ = false;             // the take stopped growing (under data_lock)
    std::size_t overview_done_ = 0;  // blocks whose peak is in the overview (under data_lock)
};

}  // namespace record
