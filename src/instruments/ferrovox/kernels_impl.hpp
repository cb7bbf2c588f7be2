// The loops behind kernels.hpp, written once and compiled by each
// build (kernels.cpp for the baseline, kernels_avx2.cpp with AVX2
// and FMA). Everything here has internal linkage and uses no library
// function, so no copy compiled for the wider instructions can stand in for
// a baseline one at link time. The loops are written in vectors of four
// doubles, which the baseline build splits into pairs.
//
// Audio thread; the loops allocate, lock and block on nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "instruments/ferrovox/kernels.hpp"

// The four-double vectors never cross a call: every helper is inlined.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wpsabi"
#elif defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#define TDL_VEC_INLINE inline __attribute__((always_inline))

#include "sound/synth_poly.hpp"

namespace synth::kern {
namespace {

constexpr double LN2 = 0.693147180559945309417232121458176568;
constexpr double LOG2E = 1.442695040888963407359924681001892137;
constexpr double PI = 3.141592653589793238462643383279502884;

// Four samples at a time: one AVX2 register, or two SSE2 ones.
using d4 = double __attribute__((vector_size(32)));
using u4 = std::uint64_t __attribute__((vector_size(32)));

TDL_VEC_INLINE d4 load(const double* p) {
    d4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
TDL_VEC_INLINE void store(double* p, const d4& v) { __builtin_memcpy(p, &v, sizeof v); }
TDL_VEC_INLINE d4 splat(double x) { return d4{x, x, x, x}; }

// ln2^i / i!, the Taylor coefficients of 2^f = e^(f ln 2).
constexpr double taylor(int i) {
    double c = 1.0;
    for (int j = 1; j <= i; ++j) c = c * LN2 / j;
    return c;
}

// 2^x for x in [-1022, 1023] (the caller limits it): 2^n times 2^f with f in
// [-0.5, 0.5], from the Taylor series of 2^f to degree 12 (the first term
// left out is below 2e-16 relative).
TDL_VEC_INLINE d4 exp2_core(const d4& x) {
    constexpr double MAGIC = 0x1.8p52;
    const d4 t = x + MAGIC;
    const d4 k = t - MAGIC;
    const d4 f = x - k;
    const u4 n = (u4)t - 0x4338000000000000ull;  // k as a two's complement integer
    const u4 sb = (n + 1023u) << 52;
    const d4 scale = (d4)sb;
    const d4 f2 = f * f;
    const d4 f4 = f2 * f2;
    const d4 f8 = f4 * f4;
    const d4 p01 = 1.0 + f * taylor(1);
    const d4 p23 = taylor(2) + f * taylor(3);
    const d4 p45 = taylor(4) + f * taylor(5);
    const d4 p67 = taylor(6) + f * taylor(7);
    const d4 p89 = taylor(8) + f * taylor(9);
    const d4 p1011 = taylor(10) + f * taylor(11);
    const d4 p = (p01 + f2 * p23) + f4 * (p45 + f2 * p67) + f8 * ((p89 + f2 * p1011) + f4 * taylor(12));
    return p * scale;
}

// x limited to the range exp2_core takes; not-a-number goes to the bottom.
TDL_VEC_INLINE d4 exp2_arg(const d4& x) {
    const d4 lo = x > -1022.0 ? x : splat(-1022.0);
    return lo < 1023.0 ? lo : splat(1023.0);
}

// x limited to lo ... hi; not-a-number gives lo.
TDL_VEC_INLINE d4 limit(const d4& x, double lo, double hi) {
    const d4 a = x > lo ? x : splat(lo);
    return a < hi ? a : splat(hi);
}

TDL_VEC_INLINE d4 tanh4(const d4& x) {
    const d4 m = x < 0.0 ? -x : x;
    const d4 a = m < 40.0 ? m : splat(40.0);  // not-a-number too: mended below
    const d4 t = exp2_core(-2.0 * LOG2E * a);
    const d4 r = math::poly::tanh_of_decay(t);
    const d4 s = x < 0.0 ? -r : r;
    return x == x ? s : x;
}

// tan w for w in (0, 1.5].
TDL_VEC_INLINE d4 tan4(const d4& w) { return math::poly::tan_prewarp(w); }

// sin(2 pi x) for |x| < 2^50: x brought to r in [-0.25, 0.25] with the same
// sine, then the odd Taylor series of sin(2 pi r) to degree 21 (the first
// term left out is below 2e-18 there).
TDL_VEC_INLINE d4 sin_cycles4(const d4& x) {
    const d4 r0 = x - math::poly::round_near(x);  // in [-0.5, 0.5]
    const d4 r = r0 > 0.25 ? 0.5 - r0 : (r0 < -0.25 ? -0.5 - r0 : r0);
    return math::poly::sin_quarter(r);
}

// Every loop runs over n rounded up to a multiple of 4: the buffers hold
// that many (the extra results are never read).
void exp2_lim_impl(const double* x, double* out, std::size_t n, double lo, double hi) {
    for (std::size_t i = 0; i < n; i += 4) {
        const d4 v = load(x + i);
        store(out + i, limit(exp2_core(exp2_arg(v)), lo, hi));
    }
}

void scaled_exp2_lim_impl(const double* x, double* out, std::size_t n, double scale, double lo, double hi) {
    for (std::size_t i = 0; i < n; i += 4) {
        const d4 v = load(x + i);
        store(out + i, limit(scale * exp2_core(exp2_arg(v)), lo, hi));
    }
}

void tanh_mul_impl(const double* x, const double* gain, const double* norm, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 4) store(out + i, tanh4(load(gain + i) * load(x + i)) * load(norm + i));
}

void tanh_mul2_impl(const double* xl, const double* xr, const double* gain, const double* norm, double* outl,
                    double* outr, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 4) {
        const d4 g = load(gain + i);
        const d4 m = load(norm + i);
        store(outl + i, tanh4(g * load(xl + i)) * m);
        store(outr + i, tanh4(g * load(xr + i)) * m);
    }
}

void sin_cycles_impl(const double* x, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 4) store(out + i, sin_cycles4(load(x + i)));
}

// The polyBLEP correction for a unit step at phase 0, for phases p and
// increments dt (0 away from the step). Four samples away from the step (at
// audio pitches nearly all of them) take the zeros without the divisions.
TDL_VEC_INLINE d4 blep4(const d4& p, const d4& dt) {
    const u4 near = (u4)((p < dt) | (p > 1.0 - dt));
    if ((near[0] | near[1] | near[2] | near[3]) == 0) return splat(0.0);
    const d4 t1 = p / dt;
    const d4 t2 = (p - 1.0) / dt;
    const d4 rise = math::poly::blep_after(t1);
    const d4 fall = math::poly::blep_before(t2);
    return p < dt ? rise : (p > 1.0 - dt ? fall : splat(0.0));
}

void saw_impl(const double* q, const double* inc, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 4) {
        const d4 p = load(q + i);
        store(out + i, (2.0 * p - 1.0) - blep4(p, load(inc + i)));
    }
}

void pulse_impl(const double* q, const double* inc, const double* pw, double* out, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 4) {
        const d4 p = load(q + i);
        const d4 dt = load(inc + i);
        const d4 pv = load(pw + i);
        const d4 w = pv > 0.05 ? (pv < 0.95 ? pv : splat(0.95)) : splat(0.05);
        const d4 d = p - w;  // in (-0.95, 0.95]: its whole part is 0
        const d4 p2 = d < 0.0 ? d + 1.0 : d;
        const d4 level = p < w ? splat(1.0) : splat(-1.0);
        store(out + i, level + blep4(p, dt) - blep4(p2, dt));
    }
}

void svf_coefs_impl(const double* cutoff, const double* res, std::size_t n, double rate, bool lp24, double* k,
                    double* a1, double* a2, double* a3, double* b1, double* b2, double* b3) {
    for (std::size_t i = 0; i < n; i += 4) {
        const d4 rs = load(res + i);
        const d4 r = rs > 0.0 ? (rs < 1.0 ? rs : splat(1.0)) : splat(0.0);
        const d4 g = tan4(PI * load(cutoff + i) / rate);
        const d4 kk = 2.0 - 1.97 * r;
        store(k + i, kk);
        const d4 ka = lp24 ? 2.0 - 0.6 * (2.0 - kk) : kk;
        const d4 c1 = 1.0 / (1.0 + g * (g + ka));
        const d4 c2 = g * c1;
        store(a1 + i, c1);
        store(a2 + i, c2);
        store(a3 + i, g * c2);
        if (lp24) {
            const d4 e1 = 1.0 / (1.0 + g * (g + kk));
            const d4 e2 = g * e1;
            store(b1 + i, e1);
            store(b2 + i, e2);
            store(b3 + i, g * e2);
        }
    }
}

}  // namespace
}  // namespace synth::kern
