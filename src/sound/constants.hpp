// The constants and small pure helpers of the signal code that effects and
// instruments share: defined here once, so that files compiled together in
// one unit (the unity build) never define them twice. Files take them with
// `using mathconst::PI;` and the like.
//
// Thread rule: constants and pure inline functions, for any thread; nothing
// here allocates or locks.
#pragma once

#include <numbers>

namespace mathconst {

inline constexpr double PI = std::numbers::pi;
inline constexpr double TWO_PI = 2.0 * std::numbers::pi;

// x limited to [0, 1] (a NaN gives 0).
inline double clamp01(double x) { return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0; }

}  // namespace mathconst
