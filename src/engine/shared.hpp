// The state the engine shares with the rest of the program for its whole
// life: transport, the clock that ties output time to the song position,
// meters and load, the audio input ring, the monitor ring, the notes recorded
// during a take and the capture taps of bounces and freezes.
//
// Every list is allocated by `Shared::make`; nothing grows on the audio or
// input thread. Single words are relaxed atomics written by one thread and
// read by others, who may see the previous block's value.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/midi.hpp"
#include "engine/scope.hpp"

namespace engine {

inline constexpr std::int64_t NO_POS = std::numeric_limits<std::int64_t>::min();
inline constexpr std::size_t METER_NODES = 512;
inline constexpr std::size_t RING_FRAMES = 65536;
inline constexpr std::size_t INPUT_SLOTS = 64;
inline constexpr std::size_t RECORDED_NOTES = 16384;

// A song position moved by a number of frames, held at the ends of the
// 64-bit range instead of wrapping: the transport stops at the last position.
inline std::int64_t frames_after(std::int64_t pos, std::uint64_t frames) {
    const __int128 r = static_cast<__int128>(pos) + frames;
    return r > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(r);
}
inline std::int64_t frames_before(std::int64_t pos, std::uint64_t frames) {
    const __int128 r = static_cast<__int128>(pos) - frames;
    return r < INT64_MIN ? INT64_MIN : static_cast<std::int64_t>(r);
}

// Host clock: monotonic nanoseconds. Output instants are on the same clock.
std::uint64_t host_now();
// Ticks of the host clock per second.
double host_ticks_per_sec();

// The master output for remote listeners.
struct Monitor {
    std::vector<float> left, right;  // RING_FRAMES each
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint32_t> listeners{0};
    std::atomic<std::uint32_t> sample_rate{48000};

    // Appends a block of the master output while somebody listens: sample k
    // of the stream at k mod RING_FRAMES, then the counter (release).
    void write(const float* l, const float* r, std::size_t n);
};

// A tap of one track's or bus's output over [start, end).
struct Capture {
    std::vector<float> left, right;  // end - start samples each
    std::uint64_t id = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t filled = 0;  // written contiguously from start up to here
    bool post_fader = false;

    static Capture make(std::uint64_t id, std::int64_t start, std::int64_t end, bool post_fader);
    void write(std::int64_t p, const float* l, const float* r, std::size_t n);
};

struct RecordedNote {
    std::uint64_t track = 0;
    std::int64_t position = 0;
    midi::Ev ev;
};

struct Shared {
    std::array<std::array<std::atomic<float>, 2>, METER_NODES> meters{};
    std::array<std::atomic<float>, METER_NODES> gain_reduction{};
    std::array<std::atomic<std::uint64_t>, 128> note_stamps{};

    std::vector<float> input_ring;  // RING_FRAMES x INPUT_SLOTS, frame-major
    std::atomic<std::uint64_t> input_written{0};
    std::atomic<std::int64_t> input_offset{NO_POS};
    std::atomic<std::uint32_t> input_channels{0};

    std::shared_ptr<Monitor> monitor;

    std::atomic<std::int64_t> position{0};
    std::atomic<std::int64_t> seek{NO_POS};
    std::atomic<std::int64_t> preview_position{-1};

    struct Clock {
        std::uint64_t instant = 0;  // host nanoseconds
        std::int64_t position = 0;
    };
    std::mutex clock_lock;
    std::optional<Clock> clock;  // under clock_lock
    std::atomic<std::uint64_t> host_time{0};

    std::mutex notes_lock;
    std::vector<RecordedNote> recorded_notes;  // under notes_lock; room for RECORDED_NOTES

    std::mutex captures_lock;
    std::vector<Capture> captures;  // under captures_lock

    std::atomic<std::uint64_t> observed_track{0};
    std::atomic<std::uint64_t> rendered{0};
    std::array<std::atomic<std::uint64_t>, 2> held{};  // keys held on the observed track
    ScopeRing scope;  // the observed track's instrument output
    std::atomic<std::uint64_t> master_latency{0};
    std::atomic<float> load{0.0f};
    std::atomic<bool> playing{false};
    std::atomic<bool> recording{false};
    // Blocks in which a clip or print met samples its reader had not made
    // ready yet and played silence there instead of waiting for the disk.
    std::atomic<std::uint64_t> stream_misses{0};
    // Raised by one as the real-time engine starts a block and again as it
    // ends it: odd while a block renders (the reader waits for an even or a
    // newer count before it lets go of what it marked unready).
    std::atomic<std::uint64_t> blocks{0};

    static std::shared_ptr<Shared> make();

    // Called by each output callback before rendering: `instant` is when the
    // buffer's first sample will be heard.
    void publish_clock(std::uint64_t instant, std::uint64_t host);
    // The song position heard at `instant`, at `rate` frames per second; none
    // before the first published buffer. `timeline_at` waits for the clock
    // lock, `try_timeline_at` gives up when it is busy.
    std::optional<std::int64_t> timeline_at(std::uint64_t instant, double rate);
    std::optional<std::int64_t> try_timeline_at(std::uint64_t instant, double rate);

    bool key_held(std::uint8_t key) const;
};

}  // namespace engine
