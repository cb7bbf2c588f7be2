// Kernels written once as templates over one double or four side by side;
// the run forms go four at a time and finish the tail one at a time with the
// same steps. Every step is a plain IEEE product, sum, quotient or bit move,
// never fused (this file is built without contraction), so all forms agree.
// The four-wide helpers are always inlined, so how a baseline build would
// pass them between functions never matters (the build silences that note).
#include "fx/dynamics/comp_math.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "sound/cpu.hpp"

namespace comp::math {

namespace {

using V4 = double __attribute__((vector_size(32)));
using U4 = std::uint64_t __attribute__((vector_size(32)));

#define TDL_INLINE [[gnu::always_inline]] inline

TDL_INLINE std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }
TDL_INLINE U4 bits(V4 x) { return std::bit_cast<U4>(x); }
TDL_INLINE double from_bits(std::uint64_t u) { return std::bit_cast<double>(u); }
TDL_INLINE V4 from_bits(U4 u) { return std::bit_cast<V4>(u); }

// c in every lane.
template <class T>
TDL_INLINE T splat(double c) {
    return T{} + c;
}

constexpr double LOG2E = 1.4426950408889634;
constexpr double LN2_HI = 6.93147180369123816490e-01;  // ln 2 in two parts, the
constexpr double LN2_LO = 1.90821492927058770002e-10;  // first exact in 32 bits
constexpr double ROUNDER = 6755399441055744.0;          // 1.5 * 2^52
constexpr double TWO52 = 4503599627370496.0;
constexpr double SQRT2 = 1.4142135623730951;
constexpr double DB_PER_LN = 8.6858896380650365530;  // 20 / ln 10
constexpr double LN_PER_DB = 0.11512925464970228420;  // ln 10 / 20
constexpr double INF = HUGE_VAL;

// x = k ln 2 + r with k whole and |r| <= ln 2 / 2 (for |x| < 2^50); returns
// k as a double and sets r.
template <class T>
TDL_INLINE T reduce(T x, T& r) {
    const T k = (x * LOG2E + ROUNDER) - ROUNDER;
    r = (x - k * LN2_HI) - k * LN2_LO;
    return k;
}

// 2^k for whole k in -1022..1023.
template <class T>
TDL_INLINE T pow2(T k) {
    return from_bits(bits(k + (1023.0 + ROUNDER)) << 52);
}

// e^r - 1 for |r| <= ln 2 / 2, by its series to r^13 (the next term is below
// 4e-18 of the result).
template <class T>
TDL_INLINE T expm1_reduced(T r) {
    T p = splat<T>(1.0 / 6227020800.0);
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    p = p * r + 1.0;
    return p * r;
}

// e^x for -708 <= x <= 709.
template <class T>
TDL_INLINE T exp_core(T x) {
    T r;
    const T k = reduce(x, r);
    return (expm1_reduced(r) + 1.0) * pow2(k);
}

// e^x - 1 for |x| <= 700, as exact near 0 as elsewhere.
template <class T>
TDL_INLINE T expm1_core(T x) {
    T r;
    const T k = reduce(x, r);
    const T s = pow2(k);
    return expm1_reduced(r) * s + (s - 1.0);
}

// ln x for positive normal x: x = m 2^e with m in [sqrt(1/2), sqrt(2)), and
// ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172, by its series to s^21.
template <class T>
TDL_INLINE T log_core(T x) {
    const auto u = bits(x);
    T m = from_bits((u & 0x000FFFFFFFFFFFFFULL) | 0x3FF0000000000000ULL);
    T e = (from_bits((u >> 52) | 0x4330000000000000ULL) - TWO52) - 1023.0;
    const auto big = m > SQRT2;
    m = big ? m * 0.5 : m;
    e = big ? e + 1.0 : e;
    const T s = (m - 1.0) / (m + 1.0);
    const T z = s * s;
    T p = splat<T>(2.0 / 21.0);
    p = p * z + 2.0 / 19.0;
    p = p * z + 2.0 / 17.0;
    p = p * z + 2.0 / 15.0;
    p = p * z + 2.0 / 13.0;
    p = p * z + 2.0 / 11.0;
    p = p * z + 2.0 / 9.0;
    p = p * z + 2.0 / 7.0;
    p = p * z + 2.0 / 5.0;
    p = p * z + 2.0 / 3.0;
    p = p * z + 2.0;
    return e * LN2_HI + (s * p + e * LN2_LO);
}

template <class T>
TDL_INLINE T level_db_k(T x) {
    // The smallest normal number keeps the bit work off subnormals; their
    // levels are far below any floor the callers use.
    const T one = splat<T>(1.0);
    const T safe = x > 2.2250738585072014e-308 ? x : splat<T>(2.2250738585072014e-308);
    const T d = log_core(safe < INF ? safe : one) * DB_PER_LN;
    return x > 0.0 ? (x < INF ? d : x) : (x == x ? splat<T>(NAN) : x);
}

template <class T>
TDL_INLINE T db_gain_k(T db) {
    T x = db * LN_PER_DB;
    const T lo = splat<T>(-708.0), hi = splat<T>(709.0);
    const auto under = x < lo;
    x = x > hi ? hi : x;
    x = under ? lo : x;
    const T g = exp_core(x);
    return under ? T{} : g;
}

// tanh y for |y| <= 20, through e^(2y) - 1.
template <class T>
TDL_INLINE T tanh_k(T y) {
    const T e = expm1_core(y * 2.0);
    return e / (e + 2.0);
}

template <class T>
TDL_INLINE T saturate_k(T v, double b, double k, double scale, double tb) {
    T y = v * k + b;
    const T lo = splat<T>(-20.0), hi = splat<T>(20.0);
    y = y > hi ? hi : y;
    y = y < lo ? lo : y;
    return (tanh_k(y) - tb) * scale;
}

struct LevelDb {
    template <class T>
    TDL_INLINE T operator()(T x) const {
        return level_db_k(x);
    }
};
struct DbGain {
    template <class T>
    TDL_INLINE T operator()(T x) const {
        return db_gain_k(x);
    }
};
struct Saturate {
    double b, k, scale, tb;
    template <class T>
    TDL_INLINE T operator()(T x) const {
        return saturate_k(x, b, k, scale, tb);
    }
};

template <class F>
TDL_INLINE void run4(const double* x, std::size_t n, double* out, F f) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        V4 v;
        std::memcpy(&v, x + i, sizeof v);
        v = f(v);
        std::memcpy(out + i, &v, sizeof v);
    }
    for (; i < n; ++i) out[i] = f(x[i]);
}

template <class F>
void run_base(const double* x, std::size_t n, double* out, F f) {
    run4(x, n, out, f);
}

#if defined(__x86_64__)
template <class F>
__attribute__((target("avx2"))) void run_wide(const double* x, std::size_t n, double* out, F f) {
    run4(x, n, out, f);
}
const bool kWide = cpu::avx2();
#else
template <class F>
void run_wide(const double* x, std::size_t n, double* out, F f) {
    run4(x, n, out, f);
}
constexpr bool kWide = false;
#endif

template <class F>
void run(const double* x, std::size_t n, double* out, F f, bool wide) {
    if (wide && kWide)
        run_wide(x, n, out, f);
    else
        run_base(x, n, out, f);
}

}  // namespace

void level_db(const double* x, std::size_t n, double* out, bool wide) { run(x, n, out, LevelDb{}, wide); }

void db_gain(const double* db, std::size_t n, double* out, bool wide) { run(db, n, out, DbGain{}, wide); }

void saturate(double* x, std::size_t n, double bias, double drive, bool wide) {
    // tanh b by the same steps, so that silence stays exactly silent.
    const double cb = std::cosh(bias), tb = tanh_k(std::clamp(bias, -20.0, 20.0));
    run(x, n, x, Saturate{bias, drive, cb * cb / drive, tb}, wide);
}

}  // namespace comp::math
