// The Padmora kit player: 32 one-shot voices playing the pads of a kit. A
// note-on starts the pad of that note; pads choke one another by group,
// decay, sweep their pitch, pass an optional state-variable filter, and are
// heard through the track, through up to four sends to mixer buses and
// through up to eight separate pad outputs. Note-offs play no part.
//
// The kit player is made off the audio thread with the instrument's state;
// `note_on`, `route` and `process` run on the audio thread and allocate, lock
// and block on nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/midi.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/plyra/read.hpp"

namespace sampler {

struct KitVoice {
    std::array<double, 4> filter{};  // two integrator states, left then right
    std::uint64_t pad = 0;           // the note that started it
    double position = 0.0;           // frames
    double velocity = 0.0;           // byte / 127
    double level = 0.0;              // 1 at the start
    std::uint64_t age = 0;           // the note counter at its start
    double time = 0.0;               // seconds since the start
    bool choke = false;              // fading out
    bool active = false;
};

// One of the buses the kit's sends reach in the current block.
struct KitBusSlot {
    std::uint64_t bus = 0;
    std::vector<float> left, right;
};

// Where one send of a pad goes: a bus slot (none = 255) and a linear gain.
struct KitRoute {
    std::uint8_t slot = 255;
    float gain = 0.0f;
};

class KitState {
public:
    static constexpr std::size_t voice_count = 32;
    static constexpr std::size_t bus_slot_count = 8;
    static constexpr std::size_t bus_frames = 8192;
    static constexpr std::size_t separate_count = 8;
    static constexpr std::size_t separate_frames = 512;
    static constexpr std::size_t sends_used = 4;

    // Every voice inactive, every buffer allocated and zeroed; makes sure the
    // shared kernel table exists. Off the audio thread.
    KitState();

    // Renders one block, adding into left and right (n frames), into the bus
    // slots in use and into the assigned separate outputs: the kit, the
    // project's decoded audio, the block's events sorted by offset, the
    // rate in Hz. Allocates nothing for blocks up to bus_frames.
    void process(const KitParams& kit, const instrument::AudioTable& audio, std::span<const midi::Ev> events,
                 float* left, float* right, std::size_t n, float rate);

    // The separate outputs: before a block the engine names up to eight pads
    // and zeroes the block's frames of their buffers.
    std::array<std::uint8_t, separate_count> separate_pads{};
    std::size_t separate_assigned = 0;
    std::array<std::vector<float>, separate_count> separate_left, separate_right;

    // After a block: slots 0 .. bus_count() - 1 hold that block's sends.
    const std::array<KitBusSlot, bus_slot_count>& bus_slots() const { return slots_; }
    std::size_t bus_count() const { return slots_used_; }

    const std::array<KitVoice, voice_count>& voices() const { return voices_; }
    std::size_t active() const;
    std::uint64_t notes() const { return counter_; }

private:
    // What a pad needs every frame, worked out once per block.
    struct PadRun {
        Sample sample;
        bool looked = false;
        bool found = false;
    };

    void route(const KitParams& kit);
    void note_on(const KitParams& kit, const instrument::AudioTable& audio, const midi::Ev& e);
    const PadRun& pad_run(const KitParams& kit, const instrument::AudioTable& audio, std::size_t pad);

    std::array<KitVoice, voice_count> voices_{};
    std::array<KitBusSlot, bus_slot_count> slots_;
    std::size_t slots_used_ = 0;
    std::array<std::array<KitRoute, sends_used>, kit_pad_count> routes_{};
    std::array<PadRun, kit_pad_count> runs_{};
    std::uint64_t counter_ = 0;
};

}  // namespace sampler
