// Per-node running state of a channel strip and the delay line of delay
// compensation.
//
// `StripState::make` and the delay rings are made on the thread that sends a
// plan and handed to the engine. The audio thread runs the strips: `apply`
// and `bus_delay` allocate nothing while the engine has provided the rings
// and the reserved room, which it does with every plan; a line that was not
// provided allocates its rings on its first delay.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "fx/dynamics/comp.hpp"
#include "fx/eq/eq.hpp"

namespace dsp {

// Memory that starts on a cache line: threads that add into neighbouring
// stretches of a block's samples never write to one line.
template <class T>
struct LineAlloc {
    using value_type = T;
    static constexpr std::align_val_t LINE{64};
    LineAlloc() = default;
    template <class U>
    LineAlloc(const LineAlloc<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), LINE)); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, LINE); }
    template <class U>
    bool operator==(const LineAlloc<U>&) const {
        return true;
    }
};
// A node's or a sum's block of samples.
using Samples = std::vector<float, LineAlloc<float>>;

// A stereo delay of up to 65535 frames. Its rings are allocated the first
// time it delays by more than 0 frames, and with them a pair of one block
// (`held_l`, `held_r`) for a delayed copy that outlasts the call.
struct Delay {
    static constexpr std::size_t RING = 65536;
    static constexpr std::size_t HELD = 512;
    static constexpr std::uint64_t MAX = RING - 1;
    std::vector<float> left, right;
    Samples held_l, held_r;
    std::size_t write = 0;

    bool has_rings() const { return !left.empty(); }
    // The rings (cleared) and the held pair.
    void make_rings();
    // Delays the block in place by d frames (more than MAX counts as MAX).
    void apply(std::uint64_t d, float* l, float* r, std::size_t n);
    // Delays a copy of the block (n up to HELD frames) into the held pair:
    // the delayed block stays there until the next call.
    void apply_held(std::uint64_t d, const float* l, const float* r, std::size_t n);
};

struct BusDelay {
    std::uint64_t bus = 0;
    Delay delay;
};

// A fader's or send's level in dB as a gain, remembering the last
// conversion: levels seldom change from one block to the next. The law
// follows the level down to the floor of the fader and of its automation
// lane (-60 dB, shown as -inf): 0 at or below it.
struct DbGain {
    static constexpr float FLOOR_DB = -60.0f;
    float db = 0.0f;
    float gain = 1.0f;
    float operator()(float level) {
        if (level != db) {
            db = level;
            gain = level > FLOOR_DB ? std::pow(10.0f, level / 20.0f) : 0.0f;
        }
        return gain;
    }
};

struct StripState {
    static constexpr std::size_t MAX_BUS_DELAYS = 16;
    eq::EqState eq;
    comp::CompState comp;
    Delay out_delay;
    std::array<Delay, 8> send_delays;
    std::vector<BusDelay> bus_delays;  // kit pad outputs straight into buses
    Samples scratch_l, scratch_r;  // 512 each
    // The node's block as its strip leaves it (after the output delay), the
    // pair its pre-fader sends take and, when the output delay would change
    // it first, the pair its post-fader sends take: 512 each.
    Samples out_l, out_r, pre_l, pre_r, post_l, post_r;
    bool post_copied = false;
    // The fader's gains over this block (from, to) and whether it scales
    // the pre-fader pair into the output (else the output in place); left
    // to the node's sums (`fade_pending`) where they follow on its thread.
    struct Fade {
        float from_l = 0.0f, to_l = 0.0f, from_r = 0.0f, to_r = 0.0f;
        bool into = false;
    };
    Fade fade;
    bool fade_pending = false;
    // A track's block that one clip plays at its level throughout, left
    // unwritten while nothing before the fader changes it: the pair the
    // fader reads is 0 + level * l[i] and 0 + level * r[i], read in place
    // from the clip's samples (null l: the pair holds the block).
    struct Played {
        const float* l = nullptr;
        const float* r = nullptr;
        float level = 0.0f;
    };
    Played played;
    // Gains of the sends over this block (from, to).
    std::array<float, 8> send_from{}, send_to{};
    float prev_l = 0.0f, prev_r = 0.0f;
    std::array<float, 8> prev_send{};
    float gain_reduction = 0.0f;
    bool first_block = true;
    // The plan under which the EQ was last found at rest with nothing run
    // through it since (0: not known). A plan's settings never change, and
    // an EQ at rest stays so over silence, so the look is not repeated.
    std::uint64_t eq_rest_plan = 0;
    // The plan under which the EQ last passed a block read in place (0:
    // none): its settings are that plan's.
    std::uint64_t eq_pass_plan = 0;
    // The engine's rest (`Storage::rests`) at whose first block the
    // compressor was last looked at (0: none), and whether it had settled
    // on silence then: nothing but a command, which ends the rest, changes
    // a settled compressor's settings, and resting keeps it settled.
    std::uint64_t comp_rest = 0;
    bool comp_settled = false;
    DbGain fader_gain;
    std::array<DbGain, 8> send_gain;

    static StripState make();
    // The delay line toward `bus`. When there is none yet and `add` is set,
    // one is added while there is reserved room; none when all
    // MAX_BUS_DELAYS records are taken (the list never grows beyond what
    // `make` reserved).
    Delay* bus_delay(std::uint64_t bus, bool add = true);
};

}  // namespace dsp
