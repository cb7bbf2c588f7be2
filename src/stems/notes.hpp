// Where sounds start, how drum hits rise and decay, which pitch a sound has
// and which notes a melodic line plays: pure functions over one channel of
// samples at a rate. Positions and lengths are in frames.
//
// Any thread but the audio thread (the stem split's run thread, the
// converters); pure functions that allocate.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "arrange/onsets.hpp"
#include "base/midi.hpp"
#include "model/model.hpp"
#include "edit/decode.hpp"

namespace stems {

// One drum hit.
struct Hit {
    std::uint64_t start = 0;  // 128 frames before the window it was found in
    std::uint64_t len = 0;    // whole windows of 256 frames, at least one
    float peak = 0;           // the level envelope at its peak
    float pre = 0;            // what already sounded before it, relative to the peak
    float decay = 0;          // seconds from the peak until the level falls under 6.3 % of it
};

// One sustained note.
struct Segment {
    std::uint64_t start = 0;
    std::uint64_t len = 0;
    float pitch = 0;    // fractional MIDI key
    float clarity = 0;  // share of the pitch readings that agree with their median
    float level = 0;    // root mean square over the segment
};

// The clearest note of a sound.
struct BestNote {
    std::uint64_t start = 0;
    std::uint64_t len = 0;
    float cents = 0;  // how far the pitch lies from `key`
    std::uint8_t key = 0;
};

// The hits of a drum sound; none lasts longer than `longest` seconds.
std::vector<Hit> hits(std::span<const float> x, std::uint32_t rate, float longest);

// The frequency in Hz of a window of sound and how clear it is (0 to 1);
// none when the window holds no steady pitch between 30 and 1500 Hz.
std::optional<std::pair<float, float>> pitch_of(std::span<const float> x, std::uint32_t rate);

// The sustained notes of a melodic line, in time order; notes shorter than
// 120 ms are never found.
std::vector<Segment> segments(std::span<const float> x, std::uint32_t rate);

// The loudest clear note, its start a little before the attack.
std::optional<BestNote> best_note(std::span<const float> x, std::uint32_t rate);

// The clear notes of a bass line; empty with fewer than two.
std::vector<midi::Note> bass_line(std::span<const float> x, std::uint32_t rate);

// One channel of the audio: its only one, or the mean of the first two.
using app::mono;

}  // namespace stems
