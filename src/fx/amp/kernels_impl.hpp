// The loops behind kernels.hpp, written once and compiled by each build
// (kernels.cpp for the baseline, kernels_avx2.cpp with AVX2 and FMA).
// Everything here has internal linkage and calls no library function, so no
// copy compiled for the wider instructions can stand in for a baseline one at
// link time. The preamp's vectors hold four doubles in the AVX2 build and two
// in the baseline build; the power stage's, the tone stack's and the filters'
// after it hold one channel a lane, two when there are at most two channels,
// so that no lane runs idle. The shapers' antiderivatives come from a table
// made when the program is built. Audio thread, like kernels.hpp: nothing
// here allocates or locks.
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

template <class V>
TDL_AMP_INLINE V splat_as(double x) {
    if constexpr (sizeof(V) == sizeof(d4))
        return V{x, x, x, x};
    else
        return V{x, x};
}
template <class V>
TDL_AMP_INLINE V load_as(const double* p) {
    V v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
TDL_AMP_INLINE void store(double* p, const V& v) {
    __builtin_memcpy(p, &v, sizeof v);
}
template <class V>
TDL_AMP_INLINE V vabs(const V& x) {
    return (V)((UOf<V>)x & 0x7FFFFFFFFFFFFFFFull);
}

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
// term left out is below 6.4e-15 relative).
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

// (tanh v - v) / (v q) for q = v^2 <= 0.35^2, from the odd Taylor series of
// tanh to v^13. The first term left out is below 2.2e-10 there: the bias this
// serves is subtracted from a stage's output, and such a smooth error sits
// some 190 dB under it.
template <class V>
TDL_AMP_INLINE V tanh_small_rest(const V& q) {
    const V q2 = q * q;
    const V q4 = q2 * q2;
    const V e0 = -0.3333333333333333 + q * 0.13333333333333333;
    const V e1 = -0.05396825396825397 + q * 0.021869488536155203;
    const V e2 = -0.008863235529902197 + q * 0.003592128036572481;
    return (e0 + q2 * e1) + q4 * e2;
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

// ln(1 + e^(-2a)) for a >= 0 from a table of polynomials in a, made when
// the program is built: no exp, log or division on the way. A row covers a
// stretch of a, found from the bits of a + 2 (its exponent and six leading
// mantissa bits): 1/32 wide below a = 2, 1/16 to 6 and 1/8 beyond, which
// keeps every row's error below 1.5e-16 (absolute; the function falls from
// ln 2 to 4e-11 at a = 12). A row holds its centre and the coefficients of a
// degree-6 polynomial in the distance from it, fitted through the Chebyshev
// points of the row in long double; neighbouring rows meet to within 1e-16,
// so the antiderivative's difference over steps at least 1e-6 apart moves by
// 1e-10 at the very most where a row changes.
namespace softplus {

constexpr long double LN2_L = 0.693147180559945309417232121458176568L;
constexpr long double PI_L = 3.141592653589793238462643383279502884L;

// e^x for x <= 0, ln(1 + t) for t in [0, 1] and cos x for |x| <= pi, to the
// last place of a long double, for building the table.
constexpr long double exp_l(long double x) {
    long k = static_cast<long>(x / LN2_L - 0.5L);
    if (x / LN2_L - static_cast<long double>(k) > 0.5L) ++k;
    const long double r = x - static_cast<long double>(k) * LN2_L;
    long double term = 1.0L, sum = 1.0L;
    for (int i = 1; i < 30; ++i) {
        term *= r / i;
        sum += term;
    }
    for (long i = 0; i < -k; ++i) sum *= 0.5L;
    for (long i = 0; i < k; ++i) sum *= 2.0L;
    return sum;
}
constexpr long double log1p_l(long double t) {
    const long double r = t / (2.0L + t), q = r * r;
    long double p = r, sum = 0.0L;
    for (int k = 0; k < 40; ++k) {
        sum += p / (2 * k + 1);
        p *= q;
    }
    return 2.0L * sum;
}
constexpr long double cos_l(long double x) {
    long double term = 1.0L, sum = 1.0L;
    for (int i = 1; i < 40; ++i) {
        term *= -x * x / static_cast<long double>((2 * i - 1) * (2 * i));
        sum += term;
    }
    return sum;
}

constexpr int DEGREE = 6;
// Rows: 64 to a = 2, 64 to a = 6 and 50 to a = 12.25, past the largest
// a + 2 that is looked up (14.2).
constexpr int ROWS = 178;
constexpr double LARGEST = 14.2;
struct Row {
    double c[8];  // the centre, then the coefficients of t^0 .. t^6
};
struct Table {
    alignas(64) Row row[ROWS];
};

constexpr Table make() {
    Table tab{};
    constexpr int P = DEGREE + 1;
    for (int i = 0; i < ROWS; ++i) {
        // Row i covers a + 2 in [lo + 2, lo + 2 + w).
        const int octave = i / 64, m = i % 64;
        const long double w = static_cast<long double>(2 << octave) / 64.0L;
        const long double lo = static_cast<long double>(2 << octave) + m * w - 2.0L;
        const long double h = w / 2, centre = lo + h;
        // Values at the Chebyshev points, their Chebyshev coefficients, and
        // those as powers of u = (a - centre) / h.
        long double u[P]{}, f[P]{}, ch[P]{};
        for (int j = 0; j < P; ++j) {
            u[j] = cos_l(PI_L * (j + 0.5L) / P);
            f[j] = log1p_l(exp_l(-2.0L * (centre + h * u[j])));
        }
        for (int k = 0; k < P; ++k) {
            long double s = 0.0L;
            for (int j = 0; j < P; ++j) {
                long double t0 = 1.0L, t1 = u[j], tk = k == 0 ? 1.0L : u[j];
                for (int q = 2; q <= k; ++q) {
                    tk = 2.0L * u[j] * t1 - t0;
                    t0 = t1;
                    t1 = tk;
                }
                s += f[j] * tk;
            }
            ch[k] = s * (k == 0 ? 1.0L : 2.0L) / P;
        }
        long double T[P][P]{};
        T[0][0] = 1.0L;
        T[1][1] = 1.0L;
        for (int k = 2; k < P; ++k)
            for (int q = 0; q < P; ++q) T[k][q] = (q > 0 ? 2.0L * T[k - 1][q - 1] : 0.0L) - T[k - 2][q];
        tab.row[i].c[0] = static_cast<double>(centre);
        long double hq = 1.0L;
        for (int q = 0; q < P; ++q) {
            long double b = 0.0L;
            for (int k = 0; k < P; ++k) b += ch[k] * T[k][q];
            tab.row[i].c[1 + q] = lo >= 12.0L ? 0.0 : static_cast<double>(b / hq);
            hq *= h;
        }
    }
    return tab;
}

constexpr Table TABLE = make();

// The byte offset of a + 2's row from the bits of a + 2.
constexpr std::uint64_t ROW_BASE = std::uint64_t{1024} << 12;

TDL_AMP_INLINE d2 load2(const double* p) {
    d2 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
// The rows of two lanes as vectors of their k-th numbers.
TDL_AMP_INLINE void rows2(const double* r0, const double* r1, d2* c) {
    for (int k = 0; k < 8; k += 2) {
        const d2 p0 = load2(r0 + k), p1 = load2(r1 + k);
        c[k] = __builtin_shufflevector(p0, p1, 0, 2);
        c[k + 1] = __builtin_shufflevector(p0, p1, 1, 3);
    }
}
TDL_AMP_INLINE const double* row_at(std::uint64_t off) {
    return reinterpret_cast<const double*>(reinterpret_cast<const char*>(TABLE.row) + (off - ROW_BASE));
}
template <class V>
TDL_AMP_INLINE void rows(const UOf<V>& off, V* c) {
    if constexpr (sizeof(V) == sizeof(d2)) {
        rows2(row_at(off[0]), row_at(off[1]), c);
    } else {
        d2 l[8], h[8];
        rows2(row_at(off[0]), row_at(off[1]), l);
        rows2(row_at(off[2]), row_at(off[3]), h);
        for (int k = 0; k < 8; ++k) c[k] = join(l[k], h[k]);
    }
}

}  // namespace softplus

// ln(1 + e^(-2a)) for a >= 0, left out from a = 12 on: the rows there are
// zero. (The plain core leaves it out beyond 12 and keeps it at exactly 12,
// where it is below 4e-11.) A NaN gives a finite number; input below zero
// still reads a row of the table.
template <class V>
TDL_AMP_INLINE V ln1p_exp(const V& a) {
    using U = UOf<V>;
    const V a2 = vmin(vmax(a + 2.0, splat_as<V>(2.0)), splat_as<V>(softplus::LARGEST));
    V c[8];
    softplus::rows<V>(((U)a2 >> 40) & ~std::uint64_t{0x3F}, c);
    // The last rows are zero; a far beyond them would make their products NaN.
    const V t = vmin(a, splat_as<V>(softplus::LARGEST - 2.0)) - c[0];
    const V t2 = t * t;
    const V t4 = t2 * t2;
    return ((c[1] + c[2] * t) + t2 * (c[3] + c[4] * t)) + t4 * ((c[5] + c[6] * t) + t2 * c[7]);
}

// ln cosh of a scaled argument, given a = k |x| >= 0, as a + ln(1 + e^(-2a)) - ln 2.
template <class V>
struct LnCosh {
    V a;
    TDL_AMP_INLINE V value(const V& scaled_abs) {
        a = scaled_abs;
        return (a + ln1p_exp(a)) - LN2;
    }
    // tanh a.
    TDL_AMP_INLINE V tanh_abs() const { return vtanh(a); }
};

// The shaper f (F's derivative, with f' = 1 - tanh^2 of the scaled argument
// on both sides of zero) at the midpoint of x and x - d, for steps too close
// together for the antiderivative's difference: f(x) - f'(x) d / 2, whose
// error f'' d^2 / 8 stays below 1e-13 for |d| <= 1e-6.
template <class V>
TDL_AMP_INLINE V f_midpoint(const V& th_abs, const V& x, const V& d, const V& scale) {
    using U = UOf<V>;
    const V th = (V)((U)th_abs | ((U)x & 0x8000000000000000ull));
    return th * scale - (1.0 - th_abs * th_abs) * (0.5 * d);
}

// The preamp's shaper, tanh above zero and tanh(0.7 x) / 0.7 below, for a
// bias, which stays small: where every lane allows it, tanh(k x) / k as
// x + x q R(q) with q = (k x)^2 from the series.
template <class V>
TDL_AMP_INLINE V f_bias(const V& x) {
    const V m = vmax(x, x * -0.7);  // k |x|
    const V q = m * m;
    if (all(lt(q, 0.35 * 0.35))) return x + (x * q) * tanh_small_rest(q);
    const IOf<V> neg = lt(x, 0.0);
    return vtanh(x * pick<V>(neg, 0.7, 1.0)) * pick<V>(neg, 1.0 / 0.7, 1.0);
}
// The preamp shaper's antiderivative.
template <class V>
struct FPre {
    IOf<V> neg;
    LnCosh<V> l;
    TDL_AMP_INLINE V value(const V& x) {
        neg = lt(x, 0.0);
        // k |x| with k = 0.7 below zero and 1 above.
        return l.value(vmax(x, x * -0.7)) * pick<V>(neg, 1.0 / 0.49, 1.0);
    }
    // The shaper at the midpoint of x and x - d (see f_midpoint).
    TDL_AMP_INLINE V midpoint(const V& x, const V& d) const {
        return f_midpoint(l.tanh_abs(), x, d, pick<V>(neg, 1.0 / 0.7, 1.0));
    }
};

// The preamp's stage vectors: all four stages in one where the build has
// four-double registers, two vectors of two stages otherwise (four-double
// masks built from halves cost the baseline build trips through memory).
#if defined(__AVX__)
using SV = d4;
#else
using SV = d2;
#endif
constexpr std::size_t SW = sizeof(SV) / sizeof(double);
constexpr std::size_t SG = 4 / SW;

// Each stage's input: the channel's sample u for the first, the stage
// before's output (of the step before) for the others.
TDL_AMP_INLINE void stage_inputs(double u, const SV* lp, SV* in) {
#if defined(__AVX__)
    in[0] = __builtin_shufflevector(lp[0], splat_as<SV>(u), 4, 0, 1, 2);
#else
    in[0] = __builtin_shufflevector(splat_as<SV>(u), lp[0], 0, 2);
    in[1] = __builtin_shufflevector(lp[0], lp[1], 1, 2);
#endif
}

// One bi-quadratic section, transposed direct form II: coefficients b0 b1 b2
// a1 a2 in q, memories in m.
template <class V>
TDL_AMP_INLINE V section(const V* q, V* m, const V& x) {
    const V y = q[0] * x + m[0];
    m[0] = m[1] + q[1] * x - q[3] * y;
    m[1] = q[2] * x - q[4] * y;
    return y;
}

// One step of the preamp's stages: stage s on sample j - s, every channel's
// vectors side by side. At the block's two edges (`edge`) the stages without
// a sample (not `live`) keep their memory.
template <int N, std::size_t C>
TDL_AMP_INLINE void preamp_step(SV (&env)[C][SG], SV (&hp)[C][SG], SV (&lp)[C][SG], SV (&xp)[C][SG],
                                SV (&Fp)[C][SG], const SV (&bias)[C][SG], const SV (&ga)[C][SG],
                                const SV (&hpc)[C][SG], const SV (&lpc)[C][SG], const SV (&bc)[C],
                                const IOf<SV> (&spare_pre)[SG], const IOf<SV> (&live)[SG], bool edge,
                                double* const* io, std::int64_t j, std::int64_t M) {
    using SI = IOf<SV>;
    // Every vector's antiderivative first, then every vector's quotient,
    // bias and filters, each loop unrolled into straight code: so the
    // independent chains of dependent operations sit side by side and
    // overlap.
    constexpr std::size_t NV = C * SG;
    SV A[NV], x[NV], Fx[NV], d[NV], inv[NV];
    FPre<SV> F[NV];
    for (std::size_t c = 0; c < C; ++c) {
        SV in[SG];
        stage_inputs(j < M ? io[c][j] : 0.0, lp[c], in);
        for (std::size_t g = 0; g < SG; ++g) {
            const std::size_t v = c * SG + g;
            A[v] = bias[c][g] - 0.15 * env[c][g];
            x[v] = in[g] * ga[c][g] + A[v];
        }
    }
#pragma GCC unroll 8
    for (std::size_t v = 0; v < NV; ++v) {
        const std::size_t c = v / SG, g = v % SG;
        Fx[v] = F[v].value(x[v]);
        d[v] = x[v] - xp[c][g];
        if constexpr (N < 4) d[v] = sel(spare_pre[g], splat_as<SV>(1.0), d[v]);
        // Where the steps are too close the quotient is replaced. The
        // reciprocal is taken while the antiderivative is worked out.
        inv[v] = 1.0 / d[v];
    }
#pragma GCC unroll 8
    for (std::size_t v = 0; v < NV; ++v) {
        const std::size_t c = v / SG, g = v % SG;
        const SI apart = gt(vabs(d[v]), 1e-6);
        SV z = (Fx[v] - Fp[c][g]) * inv[v];
        if (!all(apart)) z = sel(apart, z, F[v].midpoint(x[v], d[v]));
        z -= f_bias(A[v]);
        const SV e = env[c][g] + bc[c] * (vabs(z) - env[c][g]);
        const SV h = hp[c][g] + hpc[c][g] * (z - hp[c][g]);
        z -= h;
        const SV l = lp[c][g] + lpc[c][g] * (z - lp[c][g]);
        if (edge) {
            env[c][g] = sel(live[g], e, env[c][g]);
            hp[c][g] = sel(live[g], h, hp[c][g]);
            lp[c][g] = sel(live[g], l, lp[c][g]);
            xp[c][g] = sel(live[g], x[v], xp[c][g]);
            Fp[c][g] = sel(live[g], Fx[v], Fp[c][g]);
        } else {
            env[c][g] = e;
            hp[c][g] = h;
            lp[c][g] = l;
            xp[c][g] = x[v];
            Fp[c][g] = Fx[v];
        }
    }
}

// The power stage on sample i, from the tone stack's output `zin`: its
// memories pxp, pFp, penv and dcv step on; the result goes to io[c][i].
template <std::size_t C, class PV>
TDL_AMP_INLINE void power_step(PV& pxp, PV& pFp, PV& penv, PV& dcv, const PV& pb, const PV& tb, const PV& sagk,
                               const PV& att, const PV& rel, const PV& dcc, const PV& zin, const Setup& s0,
                               bool steady, double inv_m, const IOf<PV>& spare_power, double* const* io,
                               std::int64_t i) {
    using PI = IOf<PV>;
    constexpr std::size_t PL = sizeof(PV) / sizeof(double);
    const double t = static_cast<double>(i + 1) * inv_m;
    const double Mt = s0.master0 + (s0.master1 - s0.master0) * t;
    const PV sag = 1.0 + sagk * penv;
    const PV xpw = pb + Mt * zin * sag;
    LnCosh<PV> F;
    const PV Fx = F.value(vabs(xpw));
    PV d = xpw - pxp;
    if constexpr (C < PL) d = sel(spare_power, splat_as<PV>(1.0), d);
    const PI apart = gt(vabs(d), 1e-6);
    // One division for the difference's reciprocal and the sag's.
    const PV dd = sel(apart, d, splat_as<PV>(1.0));
    const PV rr = 1.0 / (dd * sag);
    const PV inv = rr * sag;
    const PV unsag = rr * dd;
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

// Sample k of the last stage, through the clean blend, tone stack, post bell
// and presence, into `zin` for the power stage's next step.
template <int N, std::size_t C, class PV>
TDL_AMP_INLINE void tone_step(const SV (&lp)[C][SG], const Setup* const* su, double* const* io, std::int64_t k,
                              double inv_m, const PV (&tB)[4], const PV (&tA)[4], PV (&ts)[3], const PV& tnorm,
                              const PV (&qpost)[5], PV (&spost)[2], const PV (&qpres)[5], PV (&spres)[2], PV& zin) {
    const double t = static_cast<double>(k + 1) * inv_m;
    PV y{};
    for (std::size_t c = 0; c < C; ++c) {
        const Setup& s = *su[c];
        y[c] = lp[c][(N - 1) / SW][(N - 1) % SW];
        if (s.blend > 0.0) {
            const double drive = s.drive0 + (s.drive1 - s.drive0) * t;
            const double di = drive * s.input_factor;
            y[c] = y[c] * (1.0 - s.blend) + io[c][k] * 3.0 * s.blend / (di < 1e-6 ? 1e-6 : di);
        }
    }
    PV z = tB[0] * y + ts[0];
    ts[0] = ts[1] + tB[1] * y - tA[1] * z;
    ts[1] = ts[2] + tB[2] * y - tA[2] * z;
    ts[2] = tB[3] * y - tA[3] * z;
    z *= tnorm;
    zin = section(qpres, spres, section(qpost, spost, z));
}

template <int N, std::size_t C>
void core_run(Core* const* cores, const Setup* const* su, double* const* io, std::size_t m) {
    static_assert(N >= 1 && N <= 4 && C >= 1 && C <= 4);
    // The preamp: SG vectors per channel, stage s in lane s of them all.
    // Lanes past the last stage take no input and no bias.
    using SI = IOf<SV>;
    SV env[C][SG], hp[C][SG], lp[C][SG], xp[C][SG], Fp[C][SG], bias[C][SG], hpc[C][SG], lpc[C][SG], ga[C][SG];
    SV bc[C];
    // The power stage: channel c in lane c, two lanes for up to two channels.
    using PV = std::conditional_t<(C <= 2), d2, d4>;
    using PI = IOf<PV>;
    constexpr std::size_t PL = sizeof(PV) / sizeof(double);
    PV pxp{}, pFp{}, penv{}, dcv{}, pb{}, tb{}, sagk{}, att{}, rel{}, dcc{}, zin{};
    // The tone stack, post bell and presence: channel c in lane c, like the
    // power stage. Spare lanes have zero coefficients and give zero.
    PV tB[4]{}, tA[4]{}, ts[3]{}, tnorm{}, qpost[5]{}, spost[2]{}, qpres[5]{}, spres[2]{};
    for (std::size_t c = 0; c < C; ++c) {
        Core& k = *cores[c];
        const Setup& s = *su[c];
        for (std::size_t g = 0; g < SG; ++g) {
            env[c][g] = load_as<SV>(k.env + g * SW);
            hp[c][g] = load_as<SV>(k.hp + g * SW);
            lp[c][g] = load_as<SV>(k.lp + g * SW);
            xp[c][g] = load_as<SV>(k.xprev + g * SW);
            Fp[c][g] = load_as<SV>(k.Fprev + g * SW);
            hpc[c][g] = load_as<SV>(s.hp_c + g * SW);
            lpc[c][g] = load_as<SV>(s.lp_c + g * SW);
            for (std::size_t w = 0; w < SW; ++w) {
                const std::size_t l = g * SW + w;
                bias[c][g][w] = l < N ? s.bias[l] : 0.0;
                ga[c][g][w] = l == 0 ? 1.0 : (l < N ? s.gain_ahead[l - 1] : 0.0);
            }
        }
        bc[c] = splat_as<SV>(s.bias_c);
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
        for (int i = 0; i < 4; ++i) {
            tB[i][c] = k.B[i];
            tA[i][c] = k.A[i];
        }
        for (int i = 0; i < 3; ++i) ts[i][c] = k.s[i];
        tnorm[c] = k.norm;
        for (int i = 0; i < 5; ++i) {
            qpost[i][c] = k.post[i];
            qpres[i][c] = k.pres[i];
        }
        for (int i = 0; i < 2; ++i) {
            spost[i][c] = k.post[5 + i];
            spres[i][c] = k.pres[5 + i];
        }
    }
    const Setup& s0 = *su[0];
    const bool steady = s0.master0 == s0.master1;
    const double inv_m = 1.0 / static_cast<double>(m);
    const auto M = static_cast<std::int64_t>(m);
    // Lanes with no stage or no channel: their differences are taken as 1 so
    // that they never ask for the shaper's close-together form.
    SI spare_pre[SG];
    for (std::size_t l = 0; l < 4; ++l) spare_pre[l / SW][l % SW] = l < N ? 0 : -1;
    PI spare_power{};
    for (std::size_t l = 0; l < PL; ++l) spare_power[l] = l < C ? 0 : -1;

    for (std::int64_t j = 0; j < M + N; ++j) {
        // Stage s works on sample j - s; at the block's two edges some stages
        // have no sample and keep their memory.
        const bool edge = j < N || j >= M;
        SI live[SG]{};
        if (edge)
            for (std::int64_t q = 0; q < 4; ++q) live[q / SW][q % SW] = j - q >= 0 && j - q < M ? -1 : 0;
        // Every vector's antiderivative first, then every vector's quotient,
        // bias and filters: the preamp's step.
        preamp_step<N, C>(env, hp, lp, xp, Fp, bias, ga, hpc, lpc, bc, spare_pre, live, edge, io, j, M);
        // The power stage on sample j - N, from the tone stack's output of the step before.
        if (j >= N)
            power_step<C>(pxp, pFp, penv, dcv, pb, tb, sagk, att, rel, dcc, zin, s0, steady, inv_m, spare_power, io,
                          j - N);
        // The last stage's sample, through the clean blend, tone stack, post
        // bell and presence, for the power stage's next step.
        const std::int64_t k = j - (N - 1);
        if (k >= 0 && k < M) tone_step<N, C>(lp, su, io, k, inv_m, tB, tA, ts, tnorm, qpost, spost, qpres, spres, zin);
    }

    for (std::size_t c = 0; c < C; ++c) {
        Core& k = *cores[c];
        for (std::size_t g = 0; g < SG; ++g) {
            store(k.env + g * SW, env[c][g]);
            store(k.hp + g * SW, hp[c][g]);
            store(k.lp + g * SW, lp[c][g]);
            store(k.xprev + g * SW, xp[c][g]);
            store(k.Fprev + g * SW, Fp[c][g]);
        }
        for (int i = 0; i < 3; ++i) k.s[i] = ts[i][c];
        for (int i = 0; i < 2; ++i) {
            k.post[5 + i] = spost[i][c];
            k.pres[5 + i] = spres[i][c];
        }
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

[[maybe_unused]] void core_impl(Core* const* cores, const Setup* const* su, double* const* io, std::size_t channels, std::size_t m) {
    if (m == 0) return;
    if (channels >= 2)
        core_channels<2>(cores, su, io, m);
    else
        core_channels<1>(cores, su, io, m);
}

}  // namespace
}  // namespace fx_amp::kern
