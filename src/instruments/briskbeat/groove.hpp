// Briskbeat's grooves and pad variations: a new pattern for every lane by
// the role of its pad, a new random sound for a pad within its model, a small
// random nudge of a pad's sound, and one loop of the step sequence as MIDI
// notes. Each is deterministic: the random ones take their seed.
//
// GUI thread (the kit editor's commands); allocates.
#pragma once

#include <cstdint>
#include <vector>

#include "base/midi.hpp"
#include "instruments/briskbeat/params.hpp"

namespace briskbeat {

// Writes a new pattern into every lane after the role of its pad (hats,
// shaker, kick, backbeat, open hat or percussion); nothing else changes.
void new_groove(BriskParams& params, std::uint32_t seed);

// A new random tune, decay, tone, snap, color, sweep, drive, crush, filter
// and resonance within the pad's model; every other field stays.
void randomize_pad(Pad& pad, std::uint32_t seed);

// Nudges tune, decay, tone, snap, color, sweep and drive by up to `amount`
// (0..1) of their ranges, each either way.
void mutate_pad(Pad& pad, std::uint32_t seed, float amount);

// One loop of the step sequence as notes in time order (the sequencer taken
// as on), and the loop's length in frames.
struct Pattern {
    std::vector<midi::Note> notes;
    std::int64_t length = 0;
};
Pattern pattern(const BriskParams& params, double tempo, float sample_rate);

}  // namespace briskbeat
