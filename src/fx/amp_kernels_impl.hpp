// The loops behind amp_kernels.hpp, written once and compiled by each build
// (amp_kernels.cpp for the baseline, amp_kernels_avx2.cpp with AVX2 and FMA).
// Everything here has internal linkage and calls no library function, so no
// copy compiled for the wider instructions can stand in for a baseline one at
// link time. The vectors hold four doubles, which the baseline build splits
// into pairs.
//
// Audio thread; the loops allocate, lock and block on nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fx/amp_kernels.hpp"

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

TDL_AMP_INLINE d4 splat(double x) { return d4{x, x, x, x}; }
TDL_AMP_INLINE d4 load(const double* p) {
    d4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
TDL_AMP_INLINE void store(double* p, const d4& v) { __builtin_memcpy(p, &v, sizeof v); }
TDL_AMP_INLINE d4 abs4(const d4& x) { return (d4)((u4)x & 0x7FFFFFFFFFFFFFFFull); }
TDL_AMP_INLINE bool all(const i4& m) { return (m[0] & m[1] & m[2] & m[3]) != 0; }

// Comparisons giving lane masks, and selection by a mask. Without AVX the
// compiler would take four-double comparisons one lane at a time, so there
// they are made on the two halves.
using d2 = double __attribute__((vector_size(16)));
using i2 = std::int64_t __attribute__((vector_size(16)));
#if defined(__AVX__)
TDL_AMP_INLINE i4 lt(const d4& a, const d4& b) { return a < b; }
TDL_AMP_INLINE d4 sel(const i4& m, const d4& a, const d4& b) { return m ? a : b; }
#else
TDL_AMP_INLINE i4 lt(const d4& a, const d4& b) {
    d2 a0, a1, b0, b1;
    __builtin_memcpy(&a0, &a, sizeof a0);
    __builtin_memcpy(&a1, reinterpret_cast<const char*>(&a) + sizeof a0, sizeof a1);
    __builtin_memcpy(&b0, &b, sizeof b0);
    __builtin_memcpy(&b1, reinterpret_cast<const char*>(&b) + sizeof b0, sizeof b1);
    const i2 m0 = a0 < b0, m1 = a1 < b1;
    i4 m;
    __builtin_memcpy(&m, &m0, sizeof m0);
    __builtin_memcpy(reinterpret_cast<char*>(&m) + sizeof m0, &m1, sizeof m1);
    return m;
}
TDL_AMP_INLINE d4 sel(const i4& m, const d4& a, const d4& b) {
    return (d4)(((u4)a & (u4)m) | ((u4)b & ~(u4)m));
}
#endif
TDL_AMP_INLINE i4 lt(const d4& a, double b) { return lt(a, splat(b)); }
TDL_AMP_INLINE i4 gt(const d4& a, double b) { return lt(splat(b), a); }
TDL_AMP_INLINE i4 gt(const d4& a, const d4& b) { return lt(b, a); }

// 1 / n!
constexpr double inv_fact(int n) {
    double f = 1.0;
    for (int i = 2; i <= n; ++i) f *= i;
    return 1.0 / f;
}

// e^x for x in [-745, 0] that the callers keep within [-40, 0]: x = k ln 2 + r
// with |r| <= ln 2 / 2, then the Taylor series of e^r to degree 13 (the first
// term left out is below 5e-18).
TDL_AMP_INLINE d4 exp4(const d4& x) {
    constexpr double MAGIC = 0x1.8p52;
    const d4 t = x * LOG2E + MAGIC;
    const d4 k = t - MAGIC;
    const d4 r = (x - k * LN2_HI) - k * LN2_LO;
    const u4 n = (u4)t - 0x4338000000000000ull;  // k as a two's complement integer
    const d4 scale = (d4)((n + 1023u) << 52);
    const d4 r2 = r * r;
    const d4 r4 = r2 * r2;
    const d4 r8 = r4 * r4;
    const d4 p01 = 1.0 + r;
    const d4 p23 = inv_fact(2) + r * inv_fact(3);
    const d4 p45 = inv_fact(4) + r * inv_fact(5);
    const d4 p67 = inv_fact(6) + r * inv_fact(7);
    const d4 p89 = inv_fact(8) + r * inv_fact(9);
    const d4 p1011 = inv_fact(10) + r * inv_fact(11);
    const d4 p1213 = inv_fact(12) + r * inv_fact(13);
    const d4 p = (p01 + r2 * p23) + r4 * (p45 + r2 * p67) + r8 * ((p89 + r2 * p1011) + r4 * p1213);
    return p * scale;
}

// ln(1 + t) for t in [0, 1]: above sqrt 2 - 1 as ln 2 + ln(1 + (t - 1) / 2),
// so that the argument f stays within [-0.3, 0.42]; then 2 atanh(r) with
// r = f / (2 + f), |r| < 0.172, from the odd series of atanh to r^19 (the
// first term left out is below 2e-17 relative). No rounding of 1 + t is taken.
TDL_AMP_INLINE d4 log1p4(const d4& t) {
    const i4 high = gt(t, 0.41421356237309503);
    const d4 f = sel(high, (t - 1.0) * 0.5, t);
    const d4 r = f / (2.0 + f);
    const d4 q = r * r;
    const d4 q2 = q * q;
    const d4 q4 = q2 * q2;
    const d4 q8 = q4 * q4;
    const auto c = [](int k) { return 1.0 / (2 * k + 1); };
    const d4 e0 = c(0) + q * c(1), e1 = c(2) + q * c(3), e2 = c(4) + q * c(5), e3 = c(6) + q * c(7);
    const d4 e4 = c(8) + q * c(9);
    const d4 p = ((e0 + q2 * e1) + q4 * (e2 + q2 * e3)) + q8 * e4;
    return (r + r) * p + (d4)((u4)splat(LN2) & (u4)high);
}

// tanh v for |v| <= 0.35 from its odd Taylor series to v^23 (the first term
// left out is below 1e-16 relative there).
TDL_AMP_INLINE d4 tanh_small4(const d4& v) {
    const d4 q = v * v;
    const d4 q2 = q * q;
    const d4 q4 = q2 * q2;
    const d4 q8 = q4 * q4;
    const d4 e0 = -0.3333333333333333 + q * 0.13333333333333333;
    const d4 e1 = -0.05396825396825397 + q * 0.021869488536155203;
    const d4 e2 = -0.008863235529902197 + q * 0.003592128036572481;
    const d4 e3 = -0.0014558343870513183 + q * 0.000590027440945586;
    const d4 e4 = -0.00023912911424355248 + q * 9.691537956929451e-05;
    const d4 p = ((e0 + q2 * e1) + q4 * (e2 + q2 * e3)) + q8 * (e4 + q2 * -3.927832388331683e-05);
    return v + (v * q) * p;
}

// tanh v as (1 - e) / (1 + e) with e = e^(-2|v|), |v| limited to 20 (where
// tanh is 1 to the last place).
TDL_AMP_INLINE d4 tanh4(const d4& v) {
    const d4 a = abs4(v);
    const d4 e = exp4(-2.0 * sel(lt(a, 20.0), a, splat(20.0)));
    const d4 r = (1.0 - e) / (1.0 + e);
    return (d4)((u4)r | ((u4)v & 0x8000000000000000ull));
}

// ln cosh(k x) for k > 0 as a + ln(1 + e^(-2a)) - ln 2 with a = k |x|;
// beyond a = 12 the middle term (below 4e-11) is left out, as the plain core
// does. The exponent is taken as |x| (-2k) so that it does not wait on a.
TDL_AMP_INLINE d4 lncosh4(const d4& x, const d4& k) {
    const d4 m = abs4(x);
    const d4 a = m * k;
    const d4 e = m * (-2.0 * k);
    const d4 t = exp4(sel(gt(e, -24.0), e, splat(-24.0)));
    const d4 r = (a + log1p4(t)) - LN2;
    return sel(gt(a, 12.0), a - LN2, r);
}
TDL_AMP_INLINE d4 lncosh4(const d4& v) { return lncosh4(v, splat(1.0)); }

// The preamp's shaper and its antiderivative: tanh above zero, tanh(0.7 x) / 0.7 below.
TDL_AMP_INLINE d4 f_pre4(const d4& x) {
    const i4 neg = lt(x, 0.0);
    const d4 t = tanh4(sel(neg, 0.7 * x, x));
    return sel(neg, t * (1.0 / 0.7), t);
}
// f_pre4 for a bias, which stays small: the series where every lane allows it.
TDL_AMP_INLINE d4 f_bias4(const d4& x) {
    const i4 neg = lt(x, 0.0);
    const d4 v = sel(neg, 0.7 * x, x);
    const d4 t = all(lt(abs4(v), 0.35)) ? tanh_small4(v) : tanh4(v);
    return sel(neg, t * (1.0 / 0.7), t);
}
TDL_AMP_INLINE d4 F_pre4(const d4& x) {
    const i4 neg = lt(x, 0.0);
    const d4 l = lncosh4(x, sel(neg, splat(0.7), splat(1.0)));
    return sel(neg, l * (1.0 / 0.49), l);
}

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
    // The power stage: channel c in lane c.
    d4 pxp{}, pFp{}, penv{}, dcv{}, pb{}, tb{}, sagk{}, att{}, rel{}, dcc{}, zin{};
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
    const double dm = static_cast<double>(m);
    const auto M = static_cast<std::int64_t>(m);
    // Lanes with no stage or no channel: their differences are taken as 1 so
    // that they never ask for the shaper's close-together form.
    const i4 spare_pre{0, N <= 1 ? -1 : 0, N <= 2 ? -1 : 0, N <= 3 ? -1 : 0};
    const i4 spare_power{0, C <= 1 ? -1 : 0, C <= 2 ? -1 : 0, C <= 3 ? -1 : 0};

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
            const d4 Fx = F_pre4(x);
            // The difference's reciprocal is ready before the antiderivative.
            const d4 d = sel(spare_pre, splat(1.0), x - xp[c]);
            const i4 apart = gt(abs4(d), 1e-6);
            const d4 inv = 1.0 / d;
            d4 z = (Fx - Fp[c]) * inv;
            if (!all(apart)) z = sel(apart, z, f_pre4(0.5 * (x + xp[c])));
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
            const double t = static_cast<double>(i + 1) / dm;
            const double Mt = s0.master0 + (s0.master1 - s0.master0) * t;
            const d4 sag = 1.0 + sagk * penv;
            const d4 unsag = 1.0 / sag;
            const d4 xpw = pb + Mt * zin * sag;
            const d4 Fx = lncosh4(xpw);
            const d4 d = sel(spare_power, splat(1.0), xpw - pxp);
            const i4 apart = gt(abs4(d), 1e-6);
            const d4 inv = 1.0 / d;
            d4 sh = (Fx - pFp) * inv;
            if (!all(apart)) sh = sel(apart, sh, tanh4(0.5 * (xpw + pxp)));
            pxp = xpw;
            pFp = Fx;
            d4 yp = (sh - tb) * unsag;
            const d4 y2 = yp * yp;
            penv += sel(gt(y2, penv), att, rel) * (y2 - penv);
            double norm = s0.master_norm;
            if (!steady) {
                const double th = tanh4(splat(Mt))[0];
                norm = 1.0 / (th < 0.05 ? 0.05 : th);
            }
            yp *= norm;
            dcv += dcc * (yp - dcv);
            const d4 out = yp - dcv;
            for (std::size_t c = 0; c < C; ++c) io[c][i] = out[c];
        }
        // The last stage's sample, through the clean blend, tone stack, post
        // bell and presence, for the power stage's next step.
        const std::int64_t k = j - (N - 1);
        if (k >= 0 && k < M) {
            const double t = static_cast<double>(k + 1) / dm;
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
