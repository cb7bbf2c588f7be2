// Impulse responses of the Odd Spaces: twelve resonant objects and odd
// places made from a handful of recipes (decaying modes, band-limited noise
// tails, damped combs, dispersion chains), and eight desert-canyon
// recordings. A response is a pure function of the space, the sample rate and
// the Length control; every random number comes from a seeded generator.
// Building one takes a while: never call these on the audio thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace glimmerloom_odd {

inline constexpr unsigned SPACE_COUNT = 20;
inline constexpr unsigned FIRST_CANYON = 12;
inline constexpr unsigned CANYON_COUNT = 8;

// Names as the picker and the choice texts show them.
extern const std::array<const char*, SPACE_COUNT> SPACE_NAMES;
// Nominal lengths in seconds of the twelve synthesised spaces.
inline constexpr std::array<double, FIRST_CANYON> SPACE_SECONDS = {0.6, 3.0, 2.6, 5.0, 3.0, 7.0,
                                                                   3.5, 6.5, 1.1, 3.0, 1.8, 5.0};

// One decaying sinusoid: decay is the time to fall by 60 dB; an attack of 0
// starts at full level.
struct Mode {
    double freq = 0, decay = 0, amp = 0, attack = 0;
};

// The two working channels of a response being built.
struct Pair {
    std::vector<double> l, r;
};

// Adds the modes to both channels (the channels differ only in phase).
void modes(Pair& b, std::span<const Mode> list, std::uint64_t seed, double sample_rate);
// Adds a decaying low-passed noise tail from `start` seconds on.
void diffuse(Pair& b, std::uint64_t seed, double sample_rate, double decay, double cutoff_hz, double start,
             double gain);
// A damped feedback comb of the input, of the same length.
std::vector<double> comb(const std::vector<double>& in, double sample_rate, double delay, double feedback,
                         double damping_hz);

// A finished response: both channels of one length.
struct Ir {
    std::vector<float> left, right;
};

// The normalised response of a space (above 19 counts as 19) at a sample
// rate, with the Length control (0.25..1, clamped).
Ir odd_ir(unsigned space, double sample_rate, double length);

// ---------------------------------------------------------------------------
// The canyon recordings.

// A decoded, trimmed recording at its own sample rate.
struct CanyonIr {
    std::vector<float> left, right;
    std::uint32_t rate = 48000;
};

// The eight recordings as whole WAV files (stereo, 24-bit, 48 kHz, six
// seconds). Made once, on first use, and constant afterwards.
const std::array<std::vector<std::uint8_t>, CANYON_COUNT>& canyons();

// Decodes a WAV file and trims it to its audible part. Anything unreadable
// gives 64 silent frames at 48 kHz.
CanyonIr read_canyon(std::span<const std::uint8_t> wav);
// Recording min(index, 7), decoded afresh on every call.
CanyonIr canyon_raw(unsigned index);
// The recording's energy envelope in 120 segments, in dB below its loudest
// (0 to -120). Computed once per recording, thread-safe.
const std::array<float, 120>& canyon_shape(unsigned index);

}  // namespace glimmerloom_odd
