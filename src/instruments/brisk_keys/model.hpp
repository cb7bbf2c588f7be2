// The physics of one struck BriskKeys note: how the hammer or mallet meets
// the string, tine, reed or bar, which modes ring with what level and for
// how long, and the partials of the piano strings. Pure functions; the note
// lists are fixed arrays, so none of them allocates but `partials`, which
// the editor's view calls.
//
// Any thread, the audio thread included (the voices call them at a note's
// start); `partials` allocates and runs on the GUI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "instruments/brisk_keys/params.hpp"

namespace briskkeys {

struct HammerShape {
    double contact_ms = 0;  // contact time of the hammer or mallet
    double knock = 0;       // level of the short knock pulse in the excitation
    double loudness = 0;    // overall loudness of the note, 0..1
    double hardness = 0;    // hardness after the soft pedal, 0..1
};

// One mode of a tine, reed, bar or rod.
struct Mode {
    double ratio = 0;  // frequency as a multiple of the fundamental
    double level = 0;  // linear amplitude, fundamental 1
    double decay = 0;  // seconds to fall by 60 dB
};

struct ModeList {
    static constexpr std::size_t max = 6;
    std::array<Mode, max> items{};
    std::size_t count = 0;
};

// One partial of a piano note: a prompt sound and a detuned aftersound.
struct PianoPartial {
    double freq = 0;   // Hz
    double level = 0;  // linear amplitude
    double fast = 0;   // seconds to fall by 60 dB, prompt sound
    double slow = 0;   // the same, aftersound
    double damped_fast = 0;
    double damped_slow = 0;
    double mix = 0;           // share of the amplitude in the aftersound, at most 0.6
    double detune_cents = 0;  // detuning of the aftersound
};

struct PartialList {
    static constexpr std::size_t max = 92;
    std::array<PianoPartial, max> items{};
    std::size_t count = 0;
};

// The 32-bit xorshift generator every part of the instrument draws from.
inline std::uint32_t xorshift(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}
// A draw in 0..1 and in -1..1.
inline double unit(std::uint32_t& x) { return static_cast<double>(xorshift(x)) / 4294967295.0; }
inline double bipolar(std::uint32_t& x) { return 2.0 * unit(x) - 1.0; }

// Partial levels of the piano in whole dB: [layer soft, medium, hard][key
// region 0..29 for keys 21 + 3r][partial 1..48 at 0..47].
using Spectrum = std::array<std::array<std::array<std::int8_t, 48>, 30>, 3>;
const Spectrum& piano_spectrum();

HammerShape hammer(const BriskKeysParams& p, bool soft, double key, double velocity);

// The modes of a Tine, Reed, Celesta or Toy note (Toy for any other model);
// `jitter` (each -1..1) mistunes the Toy's upper rods.
ModeList mode_list(Model model, const BriskKeysParams& p, const std::array<double, 3>& jitter, double key);

// The partials of a piano note of `strings` strings (1..3), fundamental f0
// Hz; `rng` is read and advanced. Levels below 0.0005 of the loudest are
// left out.
void piano_partials(const BriskKeysParams& p, Model model, int strings, std::uint32_t& rng, double key, double f0,
                    double sample_rate, double velocity, double hardness, double strike, PartialList& out);

// The normalised spectrum of the note E3 as the model plays it: (ratio,
// level) pairs, the strongest at 1. For the editor's view.
std::vector<std::pair<double, double>> partials(const BriskKeysParams& p);

}  // namespace briskkeys
