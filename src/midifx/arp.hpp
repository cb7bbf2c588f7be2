// The arpeggiator: collects the held notes and plays them one at a time, or
// all together, on a grid of steps (synced to the song's beats or running
// free), with swing, gate, several passes shifted by an interval, twelve
// pattern styles, hold, restarts and a limit of cycles.
//
// It runs on a `MidiFxState`: a track's chain entry, the Ferrovox
// synthesizer's own arpeggiator or the editor's preview.
//
// Audio thread: `arp_timing` and `arp_pattern` allocate, lock and block on
// nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "base/midi.hpp"
#include "midifx/midifx.hpp"
#include "midifx/midifx_state.hpp"

namespace midifx {

// Per-block timing derived from the settings and the block time.
struct ArpTiming {
    double samples_per_beat = 0;  // B
    double step = 0;              // S
    double pair = 0;              // Q = 2 S
    double odd = 0;               // W = Q * swing
    std::uint64_t gate = 1;       // G in samples, at least 1
    double restart = 0;           // R, the "Beat" restart period in samples
    int passes = 1;
    int interval = 12;
    std::uint8_t fixed_vel = 100;
};
ArpTiming arp_timing(const Arp& a, const BlockTime& t);

// The state an arpeggiator runs on (any chain entry's state can).
using ArpState = MidiFxState;

// The pattern of a style for n held notes (n at most 32): indices into the
// held notes sorted by pitch (into the notes in arrival order for Played).
// Returns the pattern length (at most 64); Random and Chord give their length
// (n and 1) and leave `out` alone, as their steps pick notes otherwise.
std::size_t arp_pattern(ArpStyle style, std::size_t n, std::array<std::uint8_t, 64>& out);

}  // namespace midifx
