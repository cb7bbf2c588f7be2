#include "engine/shared.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <stdexcept>

namespace engine {

std::uint64_t host_now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

double host_ticks_per_sec() { return 1e9; }

// ---------------------------------------------------------------------------
// Monitor ring

void Monitor::write(const float* l, const float* r, std::size_t n) {
    if (listeners.load(std::memory_order_relaxed) == 0) return;
    if (left.size() < RING_FRAMES || right.size() < RING_FRAMES) return;
    const std::uint64_t w = written.load(std::memory_order_relaxed);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t at = static_cast<std::size_t>((w + k) & (RING_FRAMES - 1));
        // Listeners read the rings while they are written: sample by sample, relaxed.
        std::atomic_ref<float>(left[at]).store(l[k], std::memory_order_relaxed);
        std::atomic_ref<float>(right[at]).store(r[k], std::memory_order_relaxed);
    }
    written.store(w + n, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Capture taps

Capture Capture::make(std::uint64_t id, std::int64_t start, std::int64_t end, bool post_fader) {
    // A range that ends at or before its start holds nothing. The difference
    // can exceed the 64-bit range for extreme positions.
    const std::uint64_t len = end > start ? static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start) : 0;
    Capture c;
    if (len > c.left.max_size()) throw std::length_error("A capture is too long to be held in memory.");
    c.left.assign(static_cast<std::size_t>(len), 0.0f);
    c.right.assign(static_cast<std::size_t>(len), 0.0f);
    c.id = id;
    c.start = start;
    c.end = end;
    c.filled = start;
    c.post_fader = post_fader;
    return c;
}

void Capture::write(std::int64_t p, const float* l, const float* r, std::size_t n) {
    if (n == 0) return;
    // The tap writes no further than its lists reach, whatever `end` says.
    const std::uint64_t room = std::min(left.size(), right.size());
    std::int64_t stop = end;
    if (stop > start && static_cast<std::uint64_t>(stop) - static_cast<std::uint64_t>(start) > room)
        stop = start + static_cast<std::int64_t>(room);

    // One past the block's last position, held at the largest position.
    std::int64_t block_end;
    if (__builtin_add_overflow(p, static_cast<std::int64_t>(std::min<std::size_t>(n, INT64_MAX)), &block_end))
        block_end = std::numeric_limits<std::int64_t>::max();

    const std::int64_t from = std::max(p, start);
    const std::int64_t to = std::min(block_end, stop);
    for (std::int64_t t = from; t < to; ++t) {
        const auto i = static_cast<std::size_t>(t - p);
        const auto at = static_cast<std::size_t>(t - start);
        left[at] = l[i];
        right[at] = r[i];
    }

    const std::int64_t e = std::min(block_end, stop);
    if (p <= filled && filled < e) filled = e;
}

// ---------------------------------------------------------------------------
// Shared record

std::shared_ptr<Shared> Shared::make() {
    auto s = std::make_shared<Shared>();
    s->input_ring.assign(RING_FRAMES * INPUT_SLOTS, 0.0f);
    s->monitor = std::make_shared<Monitor>();
    s->monitor->left.assign(RING_FRAMES, 0.0f);
    s->monitor->right.assign(RING_FRAMES, 0.0f);
    s->recorded_notes.reserve(RECORDED_NOTES);
    return s;
}

void Shared::publish_clock(std::uint64_t instant, std::uint64_t host) {
    host_time.store(host, std::memory_order_relaxed);
    const std::int64_t p = position.load(std::memory_order_relaxed);
    const std::uint64_t latency = master_latency.load(std::memory_order_relaxed);
    // p - latency, held at the smallest position rather than wrapping.
    std::int64_t heard;
    if (latency > static_cast<std::uint64_t>(INT64_MAX) ||
        __builtin_sub_overflow(p, static_cast<std::int64_t>(latency), &heard))
        heard = std::numeric_limits<std::int64_t>::min();
    std::unique_lock<std::mutex> lock(clock_lock, std::try_to_lock);
    if (!lock.owns_lock()) return;
    clock = Clock{instant, heard};
}

namespace {

// The song position heard at `instant` by the clock `c`, none when the
// answer does not fit a 64-bit position or the rate is not a number.
std::optional<std::int64_t> place(const Shared::Clock& c, std::uint64_t instant, double rate) {
    const bool later = instant >= c.instant;
    const std::uint64_t ns = later ? instant - c.instant : c.instant - instant;
    const double secs = static_cast<double>(ns / 1000000000ull) + static_cast<double>(ns % 1000000000ull) / 1e9;
    const double frames = std::round((later ? secs : -secs) * rate);  // halves away from zero
    // Exactly representable bounds of the signed 64-bit range: [-2^63, 2^63).
    constexpr double lo = -9223372036854775808.0;
    if (!(frames >= lo && frames < -lo)) return std::nullopt;
    std::int64_t out;
    if (__builtin_add_overflow(c.position, static_cast<std::int64_t>(frames), &out)) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::int64_t> Shared::timeline_at(std::uint64_t instant, double rate) {
    std::lock_guard<std::mutex> lock(clock_lock);
    if (!clock) return std::nullopt;
    return place(*clock, instant, rate);
}

std::optional<std::int64_t> Shared::try_timeline_at(std::uint64_t instant, double rate) {
    std::unique_lock<std::mutex> lock(clock_lock, std::try_to_lock);
    if (!lock.owns_lock() || !clock) return std::nullopt;
    return place(*clock, instant, rate);
}

bool Shared::key_held(std::uint8_t key) const {
    if (key >= 128) return false;
    return (held[key >> 6].load(std::memory_order_relaxed) >> (key & 63)) & 1u;
}

}  // namespace engine
