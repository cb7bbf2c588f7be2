// Whether a block's tracks and buses go over the worker pool (`Pace`),
// decided from measured times: the engine times its blocks on the one
// thread and with the workers, and uses the workers only while they are
// clearly faster on this machine, for this song, at this moment.
//
// Thread rule: one per engine, used by the thread that renders the blocks
// alone; nothing here allocates or locks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace engine {

class Pace {
public:
    // Blocks whose nodes take less than this on the one thread stay there:
    // waking and feeding workers costs more than it could save.
    static constexpr std::uint64_t PARALLEL_NS = 15'000;
    // The workers are used when their blocks take at most this share of
    // the one thread's time (at least 20 % faster).
    static constexpr double GAIN = 0.8;
    // Now and then the way not in use renders PROBE_RUN blocks, so that
    // the choice follows the song and the load of the machine: PROBE blocks
    // after a change of way, and twice as long after each probe of a slower
    // way that left the choice as it was, up to LONGEST_PROBE (a probe of
    // the slower way costs). The first block after a change of way is not
    // counted: workers that slept wake for it, caches are cold.
    static constexpr std::uint32_t PROBE = 64;
    static constexpr std::uint32_t LONGEST_PROBE = 1024;
    static constexpr std::uint32_t PROBE_RUN = 3;
    static constexpr double SPIKE = 1.5;

    // Whether the next block, of `frames` frames, goes over the workers.
    bool crew(std::size_t frames) {
        if (alone_ <= 0.0) return false;  // the one thread is measured first
        if (alone_ * static_cast<double>(frames) < static_cast<double>(PARALLEL_NS)) {
            probe_ = 0;
            since_ = 0;
            return false;
        }
        ++blocks_;
        if (probe_ > 0) {
            --probe_;
            return !chosen_;
        }
        const bool best = crew_ <= 0.0 || crew_ <= GAIN * alone_;
        if (best != chosen_) {
            // The choice would turn on the other way's time, which may be as
            // old as the longest wait between probes: measured at a quieter
            // moment of the machine, before a load that slows both ways
            // down. That way renders a probe first, and the choice is made
            // on both times as they are now.
            if (crew_ > 0.0 && blocks_ - other_seen_ > PROBE_RUN + 1) {
                probe_ = PROBE_RUN - 1;
                return !chosen_;
            }
            chosen_ = best;
            every_ = PROBE;
            since_ = 0;
            return best;
        }
        if (++since_ >= every_) {
            since_ = 0;
            probe_ = PROBE_RUN - 1;
            // Only a probe of a slower way costs: the workers faster, though
            // not by enough, are tried again as often as after a change.
            const bool slower = best ? alone_ > crew_ : crew_ > alone_;
            every_ = slower ? std::min(2 * every_, LONGEST_PROBE) : PROBE;
            return !best;
        }
        return best;
    }

    // How long the nodes of a block of `frames` frames took, and which way.
    void record(bool crew, std::uint64_t ns, std::size_t frames) {
        const bool changed = crew != last_;
        last_ = crew;
        if (frames == 0 || (changed && counted_)) return;
        counted_ = true;
        if (crew != chosen_) other_seen_ = blocks_;
        const double per_frame = static_cast<double>(ns) / static_cast<double>(frames);
        // A probe's blocks are few: they weigh more. A block far slower than
        // the rest (the thread was put aside) counts as SPIKE times the
        // estimate, so that one such block does not turn the choice.
        double& m = crew ? crew_ : alone_;
        if (m <= 0.0) {
            m = per_frame;
            return;
        }
        m += (std::min(per_frame, SPIKE * m) - m) * (crew == chosen_ ? 0.25 : 0.5);
    }

    // The measured times, in nanoseconds per frame (0: not measured yet).
    double alone_ns() const { return alone_; }
    double crew_ns() const { return crew_; }

private:
    double alone_ = 0.0;
    double crew_ = 0.0;
    std::uint32_t since_ = 0;
    std::uint32_t probe_ = 0;
    std::uint32_t every_ = PROBE;  // blocks between probes
    std::uint64_t blocks_ = 0;      // blocks shared or not, counted from the first measured alone
    std::uint64_t other_seen_ = 0;  // the last of them measured the way not chosen
    bool chosen_ = false;
    bool last_ = false;
    bool counted_ = false;  // a block was counted (the very first is, whichever way)
};

}  // namespace engine
