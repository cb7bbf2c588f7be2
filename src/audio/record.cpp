/*
 * Appends interleaved input samples to a take on the input thread while an owner thread starts,
 * extends and collects that take. push() meters the buffer, then passes it to add() when it gets
 * data_lock or to spill() when it doesn't. The mutexes cover the data and the overview; the spill
 * fields have no lock and rely on the handshake between armed and in_push_ that quiesce()
 * completes. The owner calls arm(), then provide() as needed while buffers arrive, then take().
 */
#include "audio/record.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <thread>

#include "engine/shared.hpp"

namespace record {

namespace {

// At least 1, because push() steps its metering loop by this number and block sizes are divided by
// it; 0 would loop forever.
std::size_t chans(const Recorder& r) { return std::max<std::size_t>(r.channels.load(std::memory_order_relaxed), 1); }

// device_rate is 0 until an input opens, so sizes computed from it would otherwise come out empty.
double rate_or_default(std::uint32_t r) { return r > 0 ? double(r) : 48000.0; }

}  // namespace

// ---------------------------------------------------------------- input side

void Recorder::push(const float* samples, std::size_t n, std::uint64_t instant, engine::Shared& shared) {
    const std::size_t c = chans(*this);

    // Metering, always.
    const std::size_t metered = std::min(c, METERED);
    std::array<float, METERED> top{};
    for (std::size_t i = 0; i < n; i += c) {
        // A buffer may end inside a frame: with n = 5 and c = 2 the last pass starts at 4 and
        // reads one sample.
        const std::size_t width = std::min(metered, n - i);
        for (std::size_t k = 0; k < width; ++k) top[k] = std::max(top[k], std::fabs(samples[i + k]));
    }
    for (std::size_t k = 0; k < metered; ++k)
        if (top[k] > peaks[k].load(std::memory_order_relaxed)) peaks[k].store(top[k], std::memory_order_relaxed);

    if (!armed.load(std::memory_order_relaxed)) return;
    // From here on the take's state is touched: say so, then look again (the
    // owner clears `armed` and waits for `in_push_` before it touches it).
    in_push_.store(true, std::memory_order_seq_cst);
    // Clears the flag on every return below. The release order makes this push's writes to the
    // spill fields visible to the owner that sees the flag drop.
    struct Leave {
        std::atomic<bool>& flag;
        ~Leave() { flag.store(false, std::memory_order_release); }
    } leave{in_push_};
    // Both sides store their own flag and then load the other's, all sequentially consistent, so
    // either this load sees armed cleared or quiesce() sees in_push_ set. Weaker orders would let
    // both miss.
    if (!armed.load(std::memory_order_seq_cst) || !shared.recording.load(std::memory_order_relaxed)) return;

    // Runs before the lock is tried, so the position belongs to the first buffer kept even when
    // that buffer goes to the spill area.
    if (start.load(std::memory_order_relaxed) == NO_START) {
        auto at = shared.try_timeline_at(instant, rate_or_default(rate.load(std::memory_order_relaxed)));
        if (!at) return;  // the clock cannot place this buffer yet; the next one tries again
        start.store(*at, std::memory_order_relaxed);
    }

    if (!data_lock.try_lock()) {
        spill(samples, n);
        return;
    }
    // Oldest audio first: the stored samples, then silence for the lost ones, then the current
    // buffer.
    if (spill_used_ > 0 || spill_lost_ > 0) {
        add(spill_.data(), spill_used_, c);
        spill_used_ = 0;
        add(nullptr, spill_lost_, c);
        spill_lost_ = 0;
    }
    add(samples, n, c);
    update_overview(c);
    data_lock.unlock();
}

void Recorder::add(const float* samples, std::size_t n, std::size_t c) {
    if (n == 0) return;
    // The capacity check is what keeps the insert and resize below from reallocating. Once set,
    // full_ stays set until arm() or take(), even if provide() adds room later.
    if (full_ || data.capacity() - data.size() < n) {
        full_ = true;  // the take stops here, so that what it kept stays in time
        dropped.fetch_add(samples ? n : 0, std::memory_order_relaxed);
        return;
    }
    if (samples)
        data.insert(data.end(), samples, samples + n);
    else
        data.resize(data.size() + n, 0.0f);  // silence for audio lost earlier (already counted)
}

void Recorder::spill(const float* samples, std::size_t n) {
    // After one loss nothing more is stored, even if it would fit, because push() replays the
    // stored samples before the silence. With 65000 of 65536 used, a 1024-sample buffer is lost,
    // and so is a 256-sample one after it.
    if (spill_lost_ == 0 && spill_used_ + n <= spill_.size()) {
        std::copy(samples, samples + n, spill_.begin() + std::ptrdiff_t(spill_used_));
        spill_used_ += n;
        return;
    }
    spill_lost_ += n;
    dropped.fetch_add(n, std::memory_order_relaxed);
}

void Recorder::update_overview(std::size_t c) {
    // One peak covers all channels of 512 frames. In stereo a block is 1024 samples, so 2500
    // samples make two complete blocks and the remaining 452 wait.
    const std::size_t block = OVERVIEW_BLOCK * c;
    const std::size_t complete = data.size() / block;
    if (complete <= overview_done_) return;
    if (!overview_lock.try_lock()) return;  // the next buffer catches up
    for (std::size_t b = overview_done_; b < complete; ++b) {
        // overview_done_ still points at this block, so it is computed again once there is room.
        if (overview.size() <= b && overview.size() >= overview.capacity()) break;  // no room: provide() adds some
        float peak = 0.0f;
        const std::size_t end = std::min((b + 1) * block, data.size());
        for (std::size_t i = b * block; i < end; ++i) peak = std::max(peak, std::fabs(data[i]));
        if (overview.size() <= b) overview.resize(b + 1, 0.0f);
        overview[b] = peak;
        overview_done_ = b + 1;
    }
    overview_lock.unlock();
}

// ---------------------------------------------------------------- owner side

void Recorder::quiesce() {
    // Once this returns, the spill fields belong to the caller until armed is set again; a push
    // that starts meanwhile only meters.
    armed.store(false, std::memory_order_seq_cst);
    while (in_push_.load(std::memory_order_seq_cst)) std::this_thread::yield();
}

void Recorder::arm(std::uint32_t project_rate, double seconds) {
    quiesce();
    const std::size_t c = chans(*this);
    const double dev_rate = rate_or_default(device_rate.load());
    // Room is counted for at most eight channels, so a 16-channel take starts with half the
    // requested seconds.
    const auto room = std::size_t(std::max(0.0, seconds) * dev_rate) * std::min<std::size_t>(c, 8);
    const auto blocks = room / (OVERVIEW_BLOCK * c) + 1;
    {
        std::lock_guard<std::mutex> g(data_lock);
        data.clear();
        data.reserve(room);
        full_ = false;
        overview_done_ = 0;
    }
    {
        std::lock_guard<std::mutex> g(overview_lock);
        overview.clear();
        overview.reserve(blocks);
    }
    // One second of input, but at least 65536 samples: 96000 for stereo at 48000 Hz, 65536 for
    // mono.
    spill_.assign(std::max<std::size_t>(std::size_t(dev_rate) * c, 65536), 0.0f);
    spill_used_ = 0;
    spill_lost_ = 0;
    dropped.store(0);
    start.store(NO_START);
    rate.store(project_rate);
    // Comes last, so a push that sees armed set also sees everything prepared above.
    armed.store(true, std::memory_order_seq_cst);
}

bool Recorder::provide(double seconds) {
    const std::size_t c = chans(*this);
    const auto want = std::size_t(std::max(0.0, seconds) * rate_or_default(device_rate.load())) * c;
    try {
        {
            std::lock_guard<std::mutex> g(data_lock);
            // Buffers arriving during the reallocation find the lock busy and go to the spill
            // area. Growing at least twofold keeps such copies rare.
            if (data.capacity() - data.size() < want) data.reserve(std::max(data.capacity() * 2, data.size() + 2 * want));
        }
        std::lock_guard<std::mutex> g(overview_lock);
        const std::size_t blocks = want / (OVERVIEW_BLOCK * c) + 1;
        if (overview.capacity() - overview.size() < blocks)
            overview.reserve(std::max(overview.capacity() * 2, overview.size() + 2 * blocks));
    } catch (const std::bad_alloc&) {
        // A failed reserve leaves the vector unchanged, so the take carries on in the room it has.
        return false;
    }
    return true;
}

Take Recorder::take() {
    quiesce();
    Take t;
    {
        std::lock_guard<std::mutex> g(data_lock);
        if (!full_) {  // buffers still waiting in the spill area belong to the take
            // Same order as in push(). Growing the vector is allowed here, on the owner's thread
            // with pushes shut out.
            data.insert(data.end(), spill_.begin(), spill_.begin() + std::ptrdiff_t(spill_used_));
            data.resize(data.size() + spill_lost_, 0.0f);
        }
        spill_used_ = 0;
        spill_lost_ = 0;
        // The reserved memory leaves with the take, so arm() has to reserve afresh for the next
        // one.
        t.data = std::move(data);
        data = {};
        full_ = false;
        overview_done_ = 0;
    }
    t.start = start.exchange(NO_START);
    t.channels = std::uint32_t(chans(*this));
    t.device_rate = device_rate.load();
    t.dropped = dropped.exchange(0);
    return t;
}

std::vector<float> Recorder::overview_copy() {
    std::lock_guard<std::mutex> g(overview_lock);
    return overview;
}

}  // namespace record
