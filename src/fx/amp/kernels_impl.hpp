// The loops behind kernels.hpp, written once and compiled by each build
// (kernels.cpp for the baseline, kernels_avx2.cpp with AVX2 and FMA).
// Everything here has internal linkage and calls no library function, so no
// copy compiled for the wider instructions can stand in for a baseline one at
// link time. The preamp's vectors hold four doubles, which the baseline build
// splits into pairs; the power stage's hold two when there are at most two
// channels, so that no lane runs idle. Audio thread, like kernels.hpp:
// nothing here allocates or locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "fx/amp/kernels.hpp"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#define TDL_AMP_INLINE inline __attribute__((always_inline))

namespace fx_amp::kern {
namespace {

using d4 = double __attribute__((vector_size(32)));
using u4 = std::uint64_t __attribute__((vector_size(32)));
using i4 = std::int64_t __attribute__((vector_size(32)));

constexpr double LN2 = 0.693147180559945309417232121458176568;
constexpr double LOG2E = 1.442695040888963407359924681001892137;
// ln 2 in two parts, the first with enough trailing zeros that a small
// whole number times it is exact.
constexpr double LN2_HI = 6.93147180369123816490e-01;
constexpr double LN2_LO = 1.90821492927058770002e-10;

using d2 = double __attribute__((vector_size(16)));
using u2 = std::uint64_t __attribute__((vector_size(16)));
using i2 = std::int64_t __attribute__((vector_size(16)));

// The unsigned and the mask vector of each width.
template <class V>
struct Lanes;
template <>
struct Lanes<d4> {
    using U = u4;
    using I = i4;
};
template <>
struct Lanes<d2> {
    using U = u2;
    using I = i2;
};
template <class V>
using UOf = typename Lanes<V>::U;
template <class V>
using IOf = typename Lanes<V>::I;

TDL_AMP_INLINE d4 splat(double x) { return d4{x, x, x, x}; }
template <class V>
TDL_AMP_INLINE V splat_as(double x) {
    if constexpr (sizeof(V) == sizeof(d4))
        return V{x, x, x, x};
    else
        return V{x, x};
}
TDL_AMP_INLINE d4 load(const double* p) {
    d4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
TDL_AMP_INLINE void store(double* p, const d4& v) { __builtin_memcpy(p, &v, sizeof v); }
template <class V>
TDL_AMP_INLINE V vabs(const V& x) {
    return (V)((UOf<V>)x & 0x7FFFFFFFFFFFFFFFull);
}
TDL_AMP_INLINE d4 abs4(const d4& x) { return vabs(x); }

// The two halves of a four-double vector, and the vector from two halves.
TDL_AMP_INLINE d2 lo(const d4& a) { return __builtin_shufflevector(a, a, 0, 1); }
TDL_AMP_INLINE d2 hi(const d4& a) { return __builtin_shufflevector(a, a, 2, 3); }
TDL_AMP_INLINE d4 join(const d2& a, const d2& b) { return __builtin_shufflevector(a, b, 0, 1, 2, 3); }

// Whether every lane of a mask is set, and the larger and smaller of two
// vectors lane by lane (a NaN in the first gives the second).
#if defined(__SSE2__)
TDL_AMP_INLINE bool all(const i2& m) { return _mm_movemask_pd((__m128d)m) == 3; }
TDL_AMP_INLINE d2 vmax(const d2& a, const d2& b) { return _mm_max_pd(a, b); }
TDL_AMP_INLINE d2 vmin(const d2& a, const d2& b) { return _mm_min_pd(a, b); }
#else
TDL_AMP_INLINE bool all(const i2& m) { return (m[0] & m[1]) != 0; }
TDL_AMP_INLINE d2 vmax(const d2& a, const d2& b) { return a > b ? a : b; }
TDL_AMP_INLINE d2 vmin(const d2& a, const d2& b) { return a < b ? a : b; }
#endif
#if defined(__AVX__)
TDL_AMP_INLINE bool all(const i4& m) { return _mm256_movemask_pd((__m256d)m) == 15; }
TDL_AMP_INLINE d4 vmax(const d4& a, const d4& b) { return _mm256_max_pd(a, b); }
TDL_AMP_INLINE d4 vmin(const d4& a, const d4& b) { return _mm256_min_pd(a, b); }
#else
TDL_AMP_INLINE bool all(const i4& m) {
    const i2 l = __builtin_shufflevector(m, m, 0, 1), h = __builtin_shufflevector(m, m, 2, 3);
    return all(l & h);
}
TDL_AMP_INLINE d4 vmax(const d4& a, const d4& b) { return join(vmax(lo(a), lo(b)), vmax(hi(a), hi(b))); }
TDL_AMP_INLINE d4 vmin(const d4& a, const d4& b) { return join(vmin(lo(a), lo(b)), vmin(hi(a), hi(b))); }
#endif

// Comparisons giving lane masks, and selection by a mask. Without AVX the
// compiler would take four-double comparisons one lane at a time, so there
// they are made on the two halves.
#if defined(__AVX__)
TDL_AMP_INLINE i4 lt(const d4& a, const d4& b) { return a < b; }
#else
TDL_AMP_INLINE i4 lt(const d4& a, const d4& b) {
    const i2 m0 = lo(a) < lo(b), m1 = hi(a) < hi(b);
    return __builtin_shufflevector(m0, m1, 0, 1, 2, 3);
}
#endif
TDL_AMP_INLINE i2 lt(const d2& a, const d2& b) { return a < b; }
template <class V>
TDL_AMP_INLINE V sel(const IOf<V>& m, const V& a, const V& b) {
#if defined(__AVX__)
    return m ? a : b;
#else
    using U = UOf<V>;
    return (V)(((U)a & (U)m) | ((U)b & ~(U)m));
#endif
}
// b where the mask is set, a elsewhere, for two constants: one AND and one add.
template <class V>
TDL_AMP_INLINE V pick(const IOf<V>& m, double b, double a) {
    using U = UOf<V>;
    return a + (V)((U)m & (U)splat_as<V>(b - a));
}
template <class V>
TDL_AMP_INLINE IOf<V> lt(const V& a, double b) {
    return lt(a, splat_as<V>(b));
}
template <class V>
TDL_AMP_INLINE IOf<V> gt(const V& a, double b) {
    return lt(splat_as<V>(b), a);
}
template <class V>
TDL_AMP_INLINE IOf<V> gt(const V& a, const V& b) {
    return lt(b, a);
}

// 1 / n!
constexpr double inv_fact(int n) {
    double f = 1.0;
    for (int i = 2; i <= n; ++i) f *= i;
    return 1.0 / f;
}

// e^x for x in [-745, 0] that the callers keep within [-40, 0]: x = k ln 2 + r
// with |r| <= ln 2 / 2, then the Taylor series of e^r to degree 11 (the first
// term left out is below 6.4e-15 relative). The error is smooth in r and
// jumps only where k steps; there it moves an antiderivative by some 1e-14,
// which its difference over steps at least 1e-6 apart turns into 1e-8 at the
// very most, on that one sample.
template <class V>
TDL_AMP_INLINE V vexp(const V& x) {
    using U = UOf<V>;
    constexpr double MAGIC = 0x1.8p52;
    const V t = x * LOG2E + MAGIC;
    const V k = t - MAGIC;
    const V r = (x - k * LN2_HI) - k * LN2_LO;
    const U n = (U)t - 0x4338000000000000ull;  // k as a two's complement integer
    const V scale = (V)((n + 1023u) << 52);
    const V r2 = r * r;
    const V r4 = r2 * r2;
    const V r8 = r4 * r4;
    const V p01 = 1.0 + r;
    const V p23 = inv_fact(2) + r * inv_fact(3);
    const V p45 = inv_fact(4) + r * inv_fact(5);
    const V p67 = inv_fact(6) + r * inv_fact(7);
    const V p89 = inv_fact(8) + r * inv_fact(9);
    const V p1011 = inv_fact(10) + r * inv_fact(11);
    const V p = (p01 + r2 * p23) + r4 * (p45 + r2 * p67) + r8 * (p89 + r2 * p1011);
    return p * scale;
}

// ln(1 + t) for t in [0, 1], in two steps so that its one division can be
// shared with the caller's: begin() gives the divisor 2 + f, finish() takes
// its reciprocal. Above sqrt 2 - 1 it is taken as ln 2 + ln(1 + (t - 1) / 2),
// so that the argument f stays within [-0.3, 0.42]; then 2 atanh(r) with
// r = f / (2 + f), |r| < 0.172, from the odd series of atanh to r^15 (the
// first term left out is below 3.6e-14 relative, smooth in t, with a jump of
// that size where the argument is halved). No rounding of 1 + t is taken.
template <class V>
struct Log1p {
    IOf<V> high;
    V t, f;
    TDL_AMP_INLINE V begin(const V& arg) {
        t = arg;
        high = gt(t, 0.41421356237309503);
        f = sel(high, (t - 1.0) * 0.5, t);
        return 2.0 + f;
    }
    TDL_AMP_INLINE V finish(const V& inv_den) const {
        const V r = f * inv_den;
        const V q = r * r;
        const V q2 = q * q;
        const V q4 = q2 * q2;
        const auto c = [](int k) { return 1.0 / (2 * k + 1); };
        const V e0 = c(0) + q * c(1), e1 = c(2) + q * c(3), e2 = c(4) + q * c(5), e3 = c(6) + q * c(7);
        const V p = (e0 + q2 * e1) + q4 * (e2 + q2 * e3);
        return (r + r) * p + (V)((UOf<V>)splat_as<V>(LN2) & (UOf<V>)high);
    }
};

// tanh v for |v| <= 0.35 from its odd Taylor series to v^13. The first term
// left out is below 2.2e-10 there: the bias this serves is subtracted from a
// stage's output, and such a smooth error sits some 190 dB under it.
TDL_AMP_INLINE d4 tanh_small4(const d4& v) {
    const d4 q = v * v;
    const d4 q2 = q * q;
    const d4 q4 = q2 * q2;
    const d4 e0 = -0.3333333333333333 + q * 0.13333333333333333;
    const d4 e1 = -0.05396825396825397 + q * 0.021869488536155203;
    const d4 e2 = -0.008863235529902197 + q * 0.003592128036572481;
    const d4 p = (e0 + q2 * e1) + q4 * e2;
    return v + (v * q) * p;
}

// tanh v as (1 - e) / (1 + e) with e = e^(-2|v|), |v| limited to 20 (where
// tanh is 1 to the last place).
template <class V>
TDL_AMP_INLINE V vtanh(const V& v) {
    using U = UOf<V>;
    const V a = vabs(v);
    const V e = vexp(-2.0 * vmin(a, splat_as<V>(20.0)));
    const V r = (1.0 - e) / (1.0 + e);
    return (V)((U)r | ((U)v & 0x8000000000000000ull));
}
TDL_AMP_INLINE d4 tanh4(const d4& v) { return vtanh(v); }

// ln cosh(k x) for k > 0 as a + ln(1 + e^(-2a)) - ln 2 with a = k |x|;
// beyond a = 12 the middle term (below 4e-11) is left out, as the plain core
// does. The exponent is taken as |x| (-2k) so that it does not wait on a.
// Like Log1p it comes in two steps around the division: begin() gives the
// divisor, finish() takes its reciprocal.
template <class V>
struct LnCosh {
    V a;
    Log1p<V> l;
    TDL_AMP_INLINE V begin(const V& x, const V& k) {
        const V m = vabs(x);
        a = m * k;
        const V e = m * (-2.0 * k);
        return l.begin(vexp(vmax(e, splat_as<V>(-24.0))));
    }
    TDL_AMP_INLINE V finish(const V& inv_den) const {
        using U = UOf<V>;
        const V l1 = (V)((U)l.finish(inv_den) & ~(U)gt(a, 12.0));
        return (a + l1) - LN2;
    }
    // tanh(k |x|) from the same exponential (to 8e-11 beyond k |x| = 12,
    // where the exponent is held).
    TDL_AMP_INLINE V tanh_abs() const { return (1.0 - l.t) / (1.0 + l.t); }
};

// The shaper f (F's derivative, with f' = 1 - tanh^2 of the scaled argument
// on both sides of zero) at the midpoint of x and x - d, for steps too close
// together for the antiderivative's difference: f(x) - f'(x) d / 2, whose
// error f'' d^2 / 8 stays below 1e-13 for |d| <= 1e-6. It reuses the
// antiderivative's exponential, so it costs one division and no exp.
template <class V>
TDL_AMP_INLINE V f_midpoint(const V& th_abs, const V& x, const V& d, const V& scale) {
    using U = UOf<V>;
    const V th = (V)((U)th_abs | ((U)x & 0x8000000000000000ull));
    return th * scale - (1.0 - th_abs * th_abs) * (0.5 * d);
}

// The preamp's shaper, tanh above zero and tanh(0.7 x) / 0.7 below, for a
// bias, which stays small: the series where every lane allows it.
TDL_AMP_INLINE d4 f_bias4(const d4& x) {
    const i4 neg = lt(x, 0.0);
    const d4 v = x * pick<d4>(neg, 0.7, 1.0);
    const d4 t = all(lt(abs4(v), 0.35)) ? tanh_small4(v) : tanh4(v);
    return t * pick<d4>(neg, 1.0 / 0.7, 1.0);
}
// The preamp shaper's antiderivative in two steps like LnCosh.
struct FPre4 {
    i4 neg;
    LnCosh<d4> l;
    TDL_AMP_INLINE d4 begin(const d4& x) {
        neg = lt(x, 0.0);
        return l.begin(x, pick<d4>(neg, 0.7, 1.0));
    }
    TDL_AMP_INLINE d4 finish(const d4& inv_den) const {
        const d4 v = l.finish(inv_den);
        return v * pick<d4>(neg, 1.0 / 0.49, 1.0);
    }
    // The shaper at the midpoint of x and x - d (see f_midpoint).
    TDL_AMP_INLINE d4 midpoint(const d4& x, const d4& d) const {
        return f_midpoint(l.tanh_abs(), x, d, pick<d4>(neg, 1.0 / 0.7, 1.0));
    }
};

// One bi-quadratic section, transposed direct form II: b0 b1 b2 a1 a2 s1 s2.
TDL_AMP_INLINE double section(double* q, double x) {
    const double y = q[0] * x + q[5];
    q[5] = q[6] + q[1] * x - q[3] * y;
    q[6] = q[2] * x - q[4] * y;
    return y;
}

template <int N, std::size_t C>
void core_run(Core* const* cores, const Setup* const* su, double* const* io, std::size_t m) {
    static_assert(N >= 1 && N <= 4 && C >= 1 && C <= 4);
    // The preamp: one vector per channel, stage s in lane s. Lanes past the
    // last stage take no input and no bias.
    d4 env[C], hp[C], lp[C], xp[C], Fp[C], bias[C], hpc[C], lpc[C], ga[C], bc[C];
    // The power stage: channel c in lane c, two lanes for up to two channels.
    using PV = std::conditional_t<(C <= 2), d2, d4>;
    using PI = IOf<PV>;
    constexpr std::size_t PL = sizeof(PV) / sizeof(double);
    PV pxp{}, pFp{}, penv{}, dcv{}, pb{}, tb{}, sagk{}, att{}, rel{}, dcc{}, zin{};
    double tone[C][11];  // B0..B3, A1..A3, s0..s2, norm
    for (std::size_t c = 0; c < C; ++c) {
        Core& k = *cores[c];
        const Setup& s = *su[c];
        env[c] = load(k.env);
        hp[c] = load(k.hp);
        lp[c] = load(k.lp);
        xp[c] = load(k.xprev);
        Fp[c] = load(k.Fprev);
        hpc[c] = load(s.hp_c);
        lpc[c] = load(s.lp_c);
        bc[c] = splat(s.bias_c);
        for (int l = 0; l < 4; ++l) {
            bias[c][l] = l < N ? s.bias[l] : 0.0;
            ga[c][l] = l == 0 ? 1.0 : (l < N ? s.gain_ahead[l - 1] : 0.0);
        }
        pxp[c] = k.p_xprev;
        pFp[c] = k.p_Fprev;
        penv[c] = k.p_env;
        dcv[c] = k.dc;
        pb[c] = s.power_bias;
        tb[c] = s.tb;
        sagk[c] = s.sag;
        att[c] = s.p_att;
        rel[c] = s.p_rel;
        dcc[c] = s.dc_c;
        for (int i = 0; i < 4; ++i) tone[c][i] = k.B[i];
        for (int i = 1; i < 4; ++i) tone[c][3 + i] = k.A[i];
        for (int i = 0; i < 3; ++i) tone[c][7 + i] = k.s[i];
        tone[c][10] = k.norm;
    }
    const Setup& s0 = *su[0];
    const bool steady = s0.master0 == s0.master1;
    const double inv_m = 1.0 / static_cast<double>(m);
    const auto M = static_cast<std::int64_t>(m);
    // Lanes with no stage or no channel: their differences are taken as 1 so
    // that they never ask for the shaper's close-together form.
    const i4 spare_pre{0, N <= 1 ? -1 : 0, N <= 2 ? -1 : 0, N <= 3 ? -1 : 0};
    PI spare_power{};
    for (std::size_t l = 0; l < PL; ++l) spare_power[l] = l < C ? 0 : -1;

    for (std::int64_t j = 0; j < M + N; ++j) {
        // Stage s works on sample j - s; at the block's two edges some stages
        // have no sample and keep their memory.
        const bool edge = j < N || j >= M;
        i4 live{};
        if (edge)
            for (std::int64_t q = 0; q < 4; ++q) live[q] = j - q >= 0 && j - q < M ? -1 : 0;
        for (std::size_t c = 0; c < C; ++c) {
            const double u = j < M ? io[c][j] : 0.0;
            const d4 y = lp[c];
            const d4 in = d4{u, y[0], y[1], y[2]} * ga[c];
            const d4 A = bias[c] - 0.15 * env[c];
            const d4 x = in + A;
            FPre4 F;
            const d4 den = F.begin(x);
            d4 d = x - xp[c];
            if constexpr (N < 4) d = sel(spare_pre, splat(1.0), d);
            const i4 apart = gt(abs4(d), 1e-6);
            // The difference's reciprocal (of 1 where the steps are too
            // close) is ready before the antiderivative.
            const d4 inv = 1.0 / sel(apart, d, splat(1.0));
            const d4 Fx = F.finish(1.0 / den);
            d4 z = (Fx - Fp[c]) * inv;
            if (!all(apart)) z = sel(apart, z, F.midpoint(x, d));
            z -= f_bias4(A);
            const d4 e = env[c] + bc[c] * (abs4(z) - env[c]);
            const d4 h = hp[c] + hpc[c] * (z - hp[c]);
            z -= h;
            const d4 l = lp[c] + lpc[c] * (z - lp[c]);
            if (edge) {
                env[c] = sel(live, e, env[c]);
                hp[c] = sel(live, h, hp[c]);
                lp[c] = sel(live, l, lp[c]);
                xp[c] = sel(live, x, xp[c]);
                Fp[c] = sel(live, Fx, Fp[c]);
            } else {
                env[c] = e;
                hp[c] = h;
                lp[c] = l;
                xp[c] = x;
                Fp[c] = Fx;
            }
        }
        // The power stage on sample j - N, from the tone stack's output of the step before.
        if (j >= N) {
            const std::int64_t i = j - N;
            const double t = static_cast<double>(i + 1) * inv_m;
            const double Mt = s0.master0 + (s0.master1 - s0.master0) * t;
            const PV sag = 1.0 + sagk * penv;
            const PV xpw = pb + Mt * zin * sag;
            LnCosh<PV> F;
            const PV den = F.begin(xpw, splat_as<PV>(1.0));
            PV d = xpw - pxp;
            if constexpr (C < PL) d = sel(spare_power, splat_as<PV>(1.0), d);
            const PI apart = gt(vabs(d), 1e-6);
            // One division for the difference's reciprocal and the sag's,
            // both ready before the antiderivative.
            const PV dd = sel(apart, d, splat_as<PV>(1.0));
            const PV rr = 1.0 / (dd * sag);
            const PV inv = rr * sag;
            const PV unsag = rr * dd;
            const PV Fx = F.finish(1.0 / den);
            PV sh = (Fx - pFp) * inv;
            if (!all(apart)) sh = sel(apart, sh, f_midpoint(F.tanh_abs(), xpw, d, splat_as<PV>(1.0)));
            pxp = xpw;
            pFp = Fx;
            PV yp = (sh - tb) * unsag;
            const PV y2 = yp * yp;
            penv += sel(gt(y2, penv), att, rel) * (y2 - penv);
            double norm = s0.master_norm;
            if (!steady) {
                const double th = vtanh(splat_as<PV>(Mt))[0];
                norm = 1.0 / (th < 0.05 ? 0.05 : th);
            }
            yp *= norm;
            dcv += dcc * (yp - dcv);
            const PV out = yp - dcv;
            for (std::size_t c = 0; c < C; ++c) io[c][i] = out[c];
        }
        // The last stage's sample, through the clean blend, tone stack, post
        // bell and presence, for the power stage's next step.
        const std::int64_t k = j - (N - 1);
        if (k >= 0 && k < M) {
            const double t = static_cast<double>(k + 1) * inv_m;
            for (std::size_t c = 0; c < C; ++c) {
                const Setup& s = *su[c];
                double y = lp[c][N - 1];
                if (s.blend > 0.0) {
                    const double drive = s.drive0 + (s.drive1 - s.drive0) * t;
                    const double di = drive * s.input_factor;
                    y = y * (1.0 - s.blend) + io[c][k] * 3.0 * s.blend / (di < 1e-6 ? 1e-6 : di);
                }
                double* q = tone[c];
                double z = q[0] * y + q[7];
                q[7] = q[8] + q[1] * y - q[4] * z;
                q[8] = q[9] + q[2] * y - q[5] * z;
                q[9] = q[3] * y - q[6] * z;
                z *= q[10];
                zin[c] = section(cores[c]->pres, section(cores[c]->post, z));
            }
        }
    }

    for (std::size_t c = 0; c < C; ++c) {
        Core& k = *cores[c];
        store(k.env, env[c]);
        store(k.hp, hp[c]);
        store(k.lp, lp[c]);
        store(k.xprev, xp[c]);
        store(k.Fprev, Fp[c]);
        for (int i = 0; i < 3; ++i) k.s[i] = tone[c][7 + i];
        k.p_xprev = pxp[c];
        k.p_Fprev = pFp[c];
        k.p_env = penv[c];
        k.dc = dcv[c];
    }
}

template <std::size_t C>
void core_channels(Core* const* cores, const Setup* const* su, double* const* io, std::size_t m) {
    switch (su[0]->stages) {
        case 1: core_run<1, C>(cores, su, io, m); break;
        case 2: core_run<2, C>(cores, su, io, m); break;
        case 3: core_run<3, C>(cores, su, io, m); break;
        default: core_run<4, C>(cores, su, io, m); break;
    }
}

void core_impl(Core* const* cores, const Setup* const* su, double* const* io, std::size_t channels, std::size_t m) {
    if (m == 0) return;
    if (channels >= 2)
        core_channels<2>(cores, su, io, m);
    else
        core_channels<1>(cores, su, io, m);
}

}  // namespace
}  // namespace fx_amp::kern
