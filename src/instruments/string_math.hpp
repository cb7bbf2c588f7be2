// Small helpers of the BriskGuitar and BriskBass engines.
#pragma once

#include <cstdint>

namespace string_math {

// x limited to lo..hi; a value that is not a number counts as lo, so that a
// broken record never reaches the filters and lines.
inline double clampn(double x, double lo, double hi) { return x >= lo ? (x <= hi ? x : hi) : lo; }
inline double clamp01(double x) { return clampn(x, 0.0, 1.0); }
// x, or `fallback` when x is not finite.
inline double finite_or(double x, double fallback) { return x - x == 0.0 ? x : fallback; }

// The engines' 32-bit xorshift step.
inline std::uint32_t xorshift(std::uint32_t x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

}  // namespace string_math
