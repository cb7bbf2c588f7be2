// Small laws the modulation effects and the delay share inside their
// sources: the 20 ms smoother, the LFO shapes and the flushing of tiny or
// broken values.
//
// Any thread, the audio thread included; pure inline functions.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx/modulation/mod.hpp"

namespace fx_mod {

// 0 for a value that is not finite or below 1e-30 in magnitude.
inline double flushed(double x) { return std::isfinite(x) && std::abs(x) >= 1e-30 ? x : 0.0; }

// What a delay line stores: 0 for a value that is not finite or at most 1e-25 in magnitude.
inline float flushed_sample(double x) { return std::isfinite(x) && std::abs(x) > 1e-25 ? static_cast<float>(x) : 0.0f; }

// A stored setting held to the range a processor uses.
inline double clamped(float v, double lo, double hi) { return std::clamp(static_cast<double>(v), lo, hi); }

inline double frac(double x) { return x - std::floor(x); }

// `cubic`, the four-point Catmull-Rom cubic, is in mod.hpp with the delay
// line's read.

// The 20 ms one-pole smoother at the rate.
inline double smoother_coef(double fs) { return 1.0 - std::exp(-1.0 / std::max(0.02 * fs, 1.0)); }
inline void smooth(double& x, double target, double c) {
    const double d = target - x;
    x = std::abs(d) < 1e-7 ? target : x + c * d;
}

// The pole of the 8 Hz DC blocker.
inline double dc_pole(double fs) { return 1.0 - 2.0 * std::numbers::pi * 8.0 / fs; }

// The LFO at phase p (cycles): a sine, or a triangle in phase with it.
inline double lfo(LfoShape shape, double p) {
    if (shape == LfoShape::Triangle) return 1.0 - 4.0 * std::abs(frac(p + 0.25) - 0.5);
    return std::sin(2.0 * std::numbers::pi * p);
}

}  // namespace fx_mod
