// The transcendental functions of the synthesizer's sound path (and of the
// effects that run them per sample), in two sets:
//
//   `Exact`  the C library's functions, as the sound was first written: the
//            reference every faster render is checked against.
//   `Fast`   branch-light polynomial forms in double precision, inlined, with
//            errors near the last bits of a double (measured in
//            synth_math_test.cpp): exp2 within 4e-16 relative, exp within
//            1e-14 relative, tanh within 4e-16 absolute, sin of a phase
//            within 4e-16 absolute (of an angle in radians up to 40 within 1e-14)
//            and the prewarp tangent within 5e-15
//            relative, ln(1 + t) on [0, 1] within 3e-16 absolute and ln cosh
//            within 3e-16 (absolute below 1, relative above). They expect
//            the default rounding (to nearest).
//
// The voice and filter code is written once as templates over one of these
// sets. Both sets read nothing but their argument, so they give the same
// results for the same inputs on one machine, and both keep the C library's
// answers for the cases the sound path meets at its edges: not-a-number
// stays not-a-number, infinities give the limits.
//
// Any thread, the audio thread included; pure functions that allocate, lock
// and block on nothing.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "sound/synth_poly.hpp"

namespace synth::math {

struct Exact {
    static double exp2(double x) { return std::exp2(x); }
    static double exp(double x) { return std::exp(x); }
    static double tanh(double x) { return std::tanh(x); }
    // sin(2 pi x): x in cycles.
    static double sin_cycles(double x) { return std::sin(2.0 * std::numbers::pi * x); }
    // sin x: x in radians.
    static double sin(double x) { return std::sin(x); }
    // tan(w) for the prewarp of a filter cutoff.
    static double tan(double w) { return std::tan(w); }
    // ln(1 + t) for t in [0, 1].
    static double log1p_unit(double t) { return std::log1p(t); }
    // ln cosh x as |x| + ln(1 + e^(-2|x|)) - ln 2, which stays finite.
    static double lncosh(double x) {
        const double a = std::fabs(x);
        return a + std::log1p(std::exp(-2.0 * a)) - std::numbers::ln2;
    }
};

namespace detail {

// Rounds to the nearest integer (ties to even) for |x| < 2^51, in plain SSE2
// arithmetic.
inline double round_near(double x) { return poly::round_near(x); }

inline double from_bits(std::uint64_t b) {
    double d;
    std::memcpy(&d, &b, sizeof d);
    return d;
}

// 2^(j / 64) for j = 0 ... 63, each correctly rounded.
inline constexpr double EXP2_TABLE[64] = {
    0x1.0000000000000p+0, 0x1.02c9a3e778061p+0, 0x1.059b0d3158574p+0, 0x1.0874518759bc8p+0,
    0x1.0b5586cf9890fp+0, 0x1.0e3ec32d3d1a2p+0, 0x1.11301d0125b51p+0, 0x1.1429aaea92de0p+0,
    0x1.172b83c7d517bp+0, 0x1.1a35beb6fcb75p+0, 0x1.1d4873168b9aap+0, 0x1.2063b88628cd6p+0,
    0x1.2387a6e756238p+0, 0x1.26b4565e27cddp+0, 0x1.29e9df51fdee1p+0, 0x1.2d285a6e4030bp+0,
    0x1.306fe0a31b715p+0, 0x1.33c08b26416ffp+0, 0x1.371a7373aa9cbp+0, 0x1.3a7db34e59ff7p+0,
    0x1.3dea64c123422p+0, 0x1.4160a21f72e2ap+0, 0x1.44e086061892dp+0, 0x1.486a2b5c13cd0p+0,
    0x1.4bfdad5362a27p+0, 0x1.4f9b2769d2ca7p+0, 0x1.5342b569d4f82p+0, 0x1.56f4736b527dap+0,
    0x1.5ab07dd485429p+0, 0x1.5e76f15ad2148p+0, 0x1.6247eb03a5585p+0, 0x1.6623882552225p+0,
    0x1.6a09e667f3bcdp+0, 0x1.6dfb23c651a2fp+0, 0x1.71f75e8ec5f74p+0, 0x1.75feb564267c9p+0,
    0x1.7a11473eb0187p+0, 0x1.7e2f336cf4e62p+0, 0x1.82589994cce13p+0, 0x1.868d99b4492edp+0,
    0x1.8ace5422aa0dbp+0, 0x1.8f1ae99157736p+0, 0x1.93737b0cdc5e5p+0, 0x1.97d829fde4e50p+0,
    0x1.9c49182a3f090p+0, 0x1.a0c667b5de565p+0, 0x1.a5503b23e255dp+0, 0x1.a9e6b5579fdbfp+0,
    0x1.ae89f995ad3adp+0, 0x1.b33a2b84f15fbp+0, 0x1.b7f76f2fb5e47p+0, 0x1.bcc1e904bc1d2p+0,
    0x1.c199bdd85529cp+0, 0x1.c67f12e57d14bp+0, 0x1.cb720dcef9069p+0, 0x1.d072d4a07897cp+0,
    0x1.d5818dcfba487p+0, 0x1.da9e603db3285p+0, 0x1.dfc97337b9b5fp+0, 0x1.e502ee78b3ff6p+0,
    0x1.ea4afa2a490dap+0, 0x1.efa1bee615a27p+0, 0x1.f50765b6e4540p+0, 0x1.fa7c1819e90d8p+0,
};

// 2^x = 2^n 2^(j / 64) 2^r with |r| <= 1/128; 2^r = e^t, t = r ln 2, from
// its Taylor series to degree 5 (the first term left out is below 4e-17),
// written to keep the dependency chains short.
inline double exp2_reduced(double x) {
    const double k = round_near(x * 64.0);
    const double r = x - k * (1.0 / 64.0);  // exact
    const auto ki = static_cast<std::int64_t>(k);
    const double table = EXP2_TABLE[ki & 63];
    const std::int64_t n = ki >> 6;
    const double t = r * std::numbers::ln2;
    const double t2 = t * t;
    const double q = t + t2 * ((0.5 + t * (1.0 / 6.0)) + t2 * ((1.0 / 24.0) + t * (1.0 / 120.0)));
    return (table + table * q) * from_bits(static_cast<std::uint64_t>(n + 1023) << 52);
}

// sin(2 pi r) for r in [-0.25, 0.25].
inline double sin_quarter(double r) { return poly::sin_quarter(r); }

// ln(1 + t) for t in [0, 1]: above sqrt 2 - 1 as ln 2 + ln(1 + (t - 1) / 2),
// so that the argument f stays within [-0.3, 0.42]; then 2 atanh(r) with
// r = f / (2 + f), |r| < 0.172, from the odd series of atanh to r^19 (the
// first term left out is below 2e-17 relative). No rounding of 1 + t is taken.
inline double log1p_reduced(double t) {
    const bool high = t > 0.41421356237309503;
    const double f = high ? (t - 1.0) * 0.5 : t;
    const double r = f / (2.0 + f);
    const double q = r * r;
    const double q2 = q * q;
    const double q4 = q2 * q2;
    const double q8 = q4 * q4;
    const double e0 = 1.0 + q * (1.0 / 3.0), e1 = 1.0 / 5.0 + q * (1.0 / 7.0), e2 = 1.0 / 9.0 + q * (1.0 / 11.0),
                 e3 = 1.0 / 13.0 + q * (1.0 / 15.0), e4 = 1.0 / 17.0 + q * (1.0 / 19.0);
    const double p = ((e0 + q2 * e1) + q4 * (e2 + q2 * e3)) + q8 * e4;
    return (r + r) * p + (high ? std::numbers::ln2 : 0.0);
}

}  // namespace detail

struct Fast {
    static double exp2(double x) {
        if (!(x > -1022.0)) return x != x ? x : 0.0;  // not-a-number stays; far below gives 0
        if (x > 1023.0) return HUGE_VAL;
        return detail::exp2_reduced(x);
    }

    static double exp(double x) { return exp2(x * std::numbers::log2e); }

    static double tanh(double x) {
        const double a = std::fabs(x);
        if (a < 0x1p-26) return x;  // tanh(x) = x to the last bit here
        if (!(a < 40.0)) return a > 0.0 ? std::copysign(1.0, x) : x;  // large, infinite or not-a-number
        const double t = exp2(-2.0 * std::numbers::log2e * a);
        return std::copysign(poly::tanh_of_decay(t), x);
    }

    static double sin_cycles(double x) {
        if (!(std::fabs(x) < 0x1p50)) return Exact::sin_cycles(x);  // huge or not finite
        double r = x - detail::round_near(x);  // exact, in [-0.5, 0.5]
        if (r > 0.25)
            r = 0.5 - r;
        else if (r < -0.25)
            r = -0.5 - r;
        return detail::sin_quarter(r);
    }

    // sin x for x in radians, through the phase x / 2 pi (rounded once): for
    // |x| up to 40 within 1e-14 absolute.
    static double sin(double x) { return sin_cycles(x * (0.5 * std::numbers::inv_pi)); }

    // ln(1 + t) for t in [0, 1]; anything else goes to the C library.
    static double log1p_unit(double t) {
        if (!(t >= 0.0 && t <= 1.0)) return Exact::log1p_unit(t);
        return detail::log1p_reduced(t);
    }

    // ln cosh x; beyond |x| = 19 the term ln(1 + e^(-2|x|)) (below 4e-17,
    // under the last place of the sum) is left out. Not-a-number stays,
    // infinities give infinity.
    static double lncosh(double x) {
        const double a = std::fabs(x);
        if (!(a <= 19.0)) return a - std::numbers::ln2;
        return a + detail::log1p_reduced(detail::exp2_reduced(-2.0 * std::numbers::log2e * a)) - std::numbers::ln2;
    }

    // The prewarp tangent for w in (0, 1.5] (cutoffs below 0.48 of the rate);
    // anything else goes to the C library.
    static double tan(double w) {
        if (!(w > 0.0 && w <= 1.5)) return Exact::tan(w);
        return poly::tan_prewarp(w);
    }
};

}  // namespace synth::math
