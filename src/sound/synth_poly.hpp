// The polynomial and rational forms behind the synthesizer's fast functions,
// written once over the value type: a double for the per-sample functions of
// synth_math.hpp, or a GCC vector of doubles for the block loops of the
// Ferrovox kernels. The forms take only arithmetic (no comparison, no
// library call), so each lane of a vector gets the bits a double gets from
// the same code compiled with the same instructions. Range reduction and the
// handling of edge cases stay with the callers.
//
// Every form is always inlined: no out-of-line copy is left for the linker,
// so a copy compiled for wider instructions never stands in for a baseline
// one.
//
// Any thread, the audio thread included; pure functions that allocate, lock
// and block on nothing.
#pragma once

#include <numbers>

#define TDL_POLY_INLINE inline __attribute__((always_inline))

namespace synth::math::poly {

// Rounds to the nearest integer (ties to even) for |x| < 2^51.
template <class T>
TDL_POLY_INLINE T round_near(const T& x) {
    constexpr double MAGIC = 0x1.8p52;
    return (x + MAGIC) - MAGIC;
}

// sin(2 pi r) for r in [-0.25, 0.25]: odd Taylor series in x = 2 pi r to
// degree 21 (the first term left out is below 2e-18 there), its ten terms
// summed pairwise in powers of x^2 so that the chain of dependent steps
// stays short.
template <class T>
TDL_POLY_INLINE T sin_quarter(const T& r) {
    const T x = 2.0 * std::numbers::pi * r;
    const T z = x * x;
    const T z2 = z * z;
    const T z4 = z2 * z2;
    const T z8 = z4 * z4;
    // sin x = x (1 + z c1 + z^2 c2 + ... + z^10 c10) with c_k = (-1)^k / (2k + 1)!
    const T p12 = -1.0 / 6.0 + z * (1.0 / 120.0);
    const T p34 = -1.0 / 5040.0 + z * (1.0 / 362880.0);
    const T p56 = -1.0 / 39916800.0 + z * (1.0 / 6227020800.0);
    const T p78 = -1.0 / 1307674368000.0 + z * (1.0 / 355687428096000.0);
    const T p910 = -1.0 / 121645100408832000.0 + z * (1.0 / 51090942171709440000.0);
    const T q = (p12 + z2 * p34) + z4 * (p56 + z2 * p78) + z8 * p910;
    return x + x * z * q;
}

// tan w for w in (0, 1.5], the prewarp of a filter cutoff: by the half angle,
// tan w = 2 s c / (c^2 - s^2) with s and c of w / 2 (at most 0.75) from
// their Taylor series to degrees 15 and 16.
template <class T>
TDL_POLY_INLINE T tan_prewarp(const T& w) {
    const T h = 0.5 * w;
    const T h2 = h * h;
    T sp = h2 * (1.0 / 1307674368000.0) - 1.0 / 6227020800.0;  // 1/15!, 1/13!
    sp = sp * h2 + 1.0 / 39916800.0;
    sp = sp * h2 - 1.0 / 362880.0;
    sp = sp * h2 + 1.0 / 5040.0;
    sp = sp * h2 - 1.0 / 120.0;
    sp = sp * h2 + 1.0 / 6.0;
    const T s = h - h * h2 * sp;
    T cp = h2 * (1.0 / 20922789888000.0) - 1.0 / 87178291200.0;  // 1/16!, 1/14!
    cp = cp * h2 + 1.0 / 479001600.0;
    cp = cp * h2 - 1.0 / 3628800.0;
    cp = cp * h2 + 1.0 / 40320.0;
    cp = cp * h2 - 1.0 / 720.0;
    cp = cp * h2 + 1.0 / 24.0;
    cp = cp * h2 - 0.5;
    const T c = 1.0 + h2 * cp;
    return 2.0 * s * c / ((c - s) * (c + s));
}

// tanh |x| from t = e^(-2 |x|).
template <class T>
TDL_POLY_INLINE T tanh_of_decay(const T& t) {
    return (1.0 - t) / (1.0 + t);
}

// The polyBLEP correction for a unit step at phase 0, as t = p / dt just
// after the step (t in [0, 1)) and t = (p - 1) / dt just before it (t in
// (-1, 0]).
template <class T>
TDL_POLY_INLINE T blep_after(const T& t) {
    return 2.0 * t - t * t - 1.0;
}
template <class T>
TDL_POLY_INLINE T blep_before(const T& t) {
    return t * t + 2.0 * t + 1.0;
}

}  // namespace synth::math::poly
