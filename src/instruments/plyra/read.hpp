// Reading a sample at a fractional frame position, as the sample players do:
// four-point Hermite, or a windowed-sinc reader whose kernel widens as the
// pitch rises so that transposing up does not alias.
//
// Audio thread: the readers allocate, lock and block on nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sampler {

// Table steps per frame of distance and the kernel's half-width in frames.
inline constexpr std::size_t sinc_steps = 256;
inline constexpr std::size_t sinc_half_width = 8;
// 8 × 256 meaningful entries, entry 2048 (distance 8) and one more guard
// entry, both 0: a reader interpolating from entry 2047 reads entry 2048.
inline constexpr std::size_t sinc_size = sinc_half_width * sinc_steps + 2;
using SincTable = std::array<float, sinc_size>;

// The one Kaiser-windowed sinc kernel of the sample players (cutoff 0.94 of
// Nyquist, β 8.6, half-width 8 frames, 256 entries per frame), built once per
// process on first use, from any thread; read-only afterwards.
const SincTable& sinc_table();

// The zeroth-order modified Bessel function of the first kind, by the first
// 30 terms of its power series.
double bessel_i0(double x);

// One sample's frames as the players read them: the left channel and the
// right one (the left again for mono audio), n frames each.
struct Sample {
    const float* left = nullptr;
    const float* right = nullptr;
    std::size_t n = 0;
};

struct Frame {
    double left = 0.0;
    double right = 0.0;
};

// The frame at position `p` (frames) for a pitch ratio `r` (source frames per
// output frame). Quality 0 reads by four-point Hermite, any other value by
// the windowed sinc. Frames outside the sample read as 0. Allocates nothing.
Frame read(const Sample& s, double p, double r, std::uint8_t quality);
Frame read_hermite(const Sample& s, double p);
Frame read_sinc(const Sample& s, double p, double r, const SincTable& table);

}  // namespace sampler
