// Small helpers of the BriskGuitar and BriskBass engines.
//
// Any thread, the audio thread included; pure inline functions.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace string_math {

// x limited to lo..hi; a value that is not a number counts as lo, so that a
// broken record never reaches the filters and lines.
inline double clampn(double x, double lo, double hi) { return x >= lo ? (x <= hi ? x : hi) : lo; }
inline double clamp01(double x) { return clampn(x, 0.0, 1.0); }
// x, or `fallback` when x is not finite.
inline double finite_or(double x, double fallback) { return x - x == 0.0 ? x : fallback; }
// x, or 0 when it is small enough to turn denormal as it decays.
inline double flush(double x) { return std::fabs(x) < 1e-18 ? 0.0 : x; }

// The engines' 32-bit xorshift step.
inline std::uint32_t xorshift(std::uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// A ring of 2^k samples (`mask` = 2^k - 1) read at position x between
// samples: 4-point cubic interpolation through the samples around it.
inline double read_cubic(const float* line, std::size_t mask, double x) {
    const double fl = std::floor(x);
    const double t = x - fl;
    const auto i = static_cast<std::size_t>(static_cast<std::int64_t>(fl));
    const double ym1 = line[(i - 1) & mask], y0 = line[i & mask], y1 = line[(i + 1) & mask], y2 = line[(i + 2) & mask];
    const double c1 = 0.5 * (y1 - ym1);
    const double c2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const double c3 = 1.5 * (y0 - y1) + 0.5 * (y2 - ym1);
    return ((c3 * t + c2) * t + c1) * t + y0;
}

// The same ring read with linear interpolation.
inline double read_linear(const float* line, std::size_t mask, double x) {
    const double fl = std::floor(x);
    const auto i = static_cast<std::size_t>(static_cast<std::int64_t>(fl));
    const double a = line[i & mask], b = line[(i + 1) & mask];
    return a + (x - fl) * (b - a);
}

// One sample of a string's glide toward a new loop delay: in semitone steps
// every `step` samples (a slide over frets), or by `step` samples of delay
// per sample; `step` becomes 0 when the glide has arrived.
inline void glide(double& len, double target, double& step, double& count, bool semitones) {
    if (step == 0.0) return;
    if (semitones) {
        constexpr double semitone = 1.0594630943592953;
        count += 1.0;
        if (count >= step) {
            count = 0.0;
            if (target >= len) {
                len = len * semitone < target ? len * semitone : target;
            } else {
                len = len / semitone > target ? len / semitone : target;
            }
        }
        if (std::fabs(len - target) < 1e-6) step = 0.0;
        return;
    }
    len += step;
    if ((step > 0.0 && len >= target) || (step < 0.0 && len <= target)) {
        len = target;
        step = 0.0;
    }
}

}  // namespace string_math
