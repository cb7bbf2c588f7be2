// Four lanes of tanh at once, for the Glimmerloom's per-sample shapers: each
// lane takes the very steps of synth::math::Fast (its exp2 and tanh), so
// every lane gets the bits the one-at-a-time function gives; and ln cosh and
// tanh by pieces of polynomials, four lanes or one, with the same bits
// either way for the same piece. Products and sums are never fused (the whole
// program is built so), so this holds in any build. The arguments' ranges are
// the callers' to check; outside them they take the one-at-a-time functions.
//
// Any thread, the audio thread included: pure functions.
#pragma once

#include <cstdint>
#include <numbers>

#include "fx/glimmerloom/shaper_pieces.hpp"
#include "sound/synth_math.hpp"

// Four-double vectors are passed in registers only where AVX is on; the
// note about that is of no concern here (nothing crosses a library edge).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#define TDL_LANES_INLINE inline __attribute__((always_inline))

namespace glimmerloom_lanes {

using d4 = double __attribute__((vector_size(32)));
using u4 = std::uint64_t __attribute__((vector_size(32)));
using i4 = std::int64_t __attribute__((vector_size(32)));

TDL_LANES_INLINE d4 splat(double x) { return d4{x, x, x, x}; }
TDL_LANES_INLINE d4 vabs(const d4& x) { return (d4)((u4)x & 0x7FFFFFFFFFFFFFFFull); }
TDL_LANES_INLINE d4 sel(const i4& m, const d4& a, const d4& b) { return (d4)(((u4)a & (u4)m) | ((u4)b & ~(u4)m)); }
TDL_LANES_INLINE bool all(const i4& m) { return (m[0] & m[1] & m[2] & m[3]) != 0; }

// 2^x for x in [-1022, 0] (synth::math::detail::exp2_reduced).
TDL_LANES_INLINE d4 exp2_lanes(const d4& x) {
    constexpr double MAGIC = 0x1.8p52;
    const d4 shifted = x * 64.0 + MAGIC;
    const d4 k = shifted - MAGIC;
    const d4 r = x - k * (1.0 / 64.0);
    const i4 ki = (i4)((u4)shifted - 0x4338000000000000ull);
    const u4 j = (u4)ki & 63u;
    using synth::math::detail::EXP2_TABLE;
    const d4 table{EXP2_TABLE[j[0]], EXP2_TABLE[j[1]], EXP2_TABLE[j[2]], EXP2_TABLE[j[3]]};
    const i4 n = ki >> 6;
    const d4 scale = (d4)((u4)(n + 1023) << 52);
    const d4 t = r * std::numbers::ln2;
    const d4 t2 = t * t;
    const d4 q = t + t2 * ((0.5 + t * (1.0 / 6.0)) + t2 * ((1.0 / 24.0) + t * (1.0 / 120.0)));
    return (table + table * q) * scale;
}

// e^(-2|a|) of the magnitudes a, as tanh takes it.
TDL_LANES_INLINE d4 decay_lanes(const d4& a) { return exp2_lanes(-2.0 * std::numbers::log2e * a); }
// tanh from the argument x (2^-26 <= |x| < 40) and its decay.
TDL_LANES_INLINE d4 tanh_lanes(const d4& x, const d4& decay) {
    const d4 mag = (1.0 - decay) / (1.0 + decay);
    return (d4)((u4)mag | ((u4)x & 0x8000000000000000ull));
}


// ln(1 + t) for t in [0, 1] (synth::math::detail::log1p_reduced, step for
// step, lane by lane).
TDL_LANES_INLINE d4 log1p_lanes(const d4& t) {
    const i4 high = t > 0.41421356237309503;
    const d4 f = sel(high, (t - 1.0) * 0.5, t);
    const d4 r = f / (2.0 + f);
    const d4 q = r * r;
    const d4 q2 = q * q;
    const d4 q4 = q2 * q2;
    const d4 q8 = q4 * q4;
    const d4 e0 = 1.0 + q * (1.0 / 3.0), e1 = 1.0 / 5.0 + q * (1.0 / 7.0), e2 = 1.0 / 9.0 + q * (1.0 / 11.0),
             e3 = 1.0 / 13.0 + q * (1.0 / 15.0), e4 = 1.0 / 17.0 + q * (1.0 / 19.0);
    const d4 p = ((e0 + q2 * e1) + q4 * (e2 + q2 * e3)) + q8 * e4;
    return (r + r) * p + sel(high, splat(std::numbers::ln2), splat(0.0));
}
// x^e for finite x > 1 and -1 <= e <= 0, as 2^(e log2 x): log2 x is the
// exponent k of x plus ln m / ln 2 of its mantissa m in [1, 2) (m - 1
// exact). The rounding of log2 x sets the error: within 1.5e-15 relative of
// the exact power for x up to 2^8, 6e-15 up to 2^64.
TDL_LANES_INLINE d4 pow_above_one_lanes(const d4& x, double e) {
    const u4 bits = (u4)x;
    const i4 k = (i4)(bits >> 52) - 1023;
    const d4 m = (d4)((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    const d4 kd = (d4)((u4)k | 0x4330000000000000ull) - 0x1p52;  // k exactly (0 <= k < 2^52)
    const d4 log2x = kd + log1p_lanes(m - 1.0) * std::numbers::log2e;
    return exp2_lanes(log2x * e);
}

// ln cosh and tanh of a magnitude a <= 19 by the pieces of LNCOSH_PIECES and
// TANH_PIECES: any row k with |4a - k| <= 1 gives the function within 4e-15
// absolute (shaper_pieces.hpp gives the errors), so a caller
// whose arguments move little can take the row of the argument before and
// have its coefficients loaded before the argument is known. `piece_of` is
// the nearest row, round(4a) (4a is exact; adding 1.5 2^52 rounds it and
// leaves it in the low bits), seven bits of it. The polynomial in s = 4a - k
// (exact) is summed in pairs: four products and four sums after s. One lane
// or four give the same bits for the same row.
inline constexpr double PIECE_MAGIC = 0x1.8p52;
using Table = double[128][16];
TDL_LANES_INLINE u4 piece_of(const d4& a) { return (u4)(a * 4.0 + PIECE_MAGIC) & 127u; }
TDL_LANES_INLINE std::uint64_t piece_of(double a) {
    const double shifted = a * 4.0 + PIECE_MAGIC;
    std::uint64_t bits;
    __builtin_memcpy(&bits, &shifted, sizeof bits);
    return bits & 127u;
}
TDL_LANES_INLINE double piece_at(const Table& table, double a, std::uint64_t k) {
    const double* c = table[k];
    const double s = a * 4.0 - static_cast<double>(k);
    const double s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
    const double p0 = c[0] + c[1] * s, p2 = c[2] + c[3] * s, p4 = c[4] + c[5] * s, p6 = c[6] + c[7] * s,
                 p8 = c[8] + c[9] * s, p10 = c[10] + c[11] * s, p12 = c[12] + c[13] * s, p14 = c[14] + c[15] * s;
    const double q0 = p0 + p2 * s2, q4 = p4 + p6 * s2, q8 = p8 + p10 * s2, q12 = p12 + p14 * s2;
    return (q0 + q4 * s4) + (q8 + q12 * s4) * s8;
}
// The four lanes' values from their rows k; rows too far from their lanes'
// arguments are taken again as the nearest ones.
TDL_LANES_INLINE d4 pieces_at(const Table& t0, const Table& t1, const Table& t2, const Table& t3, const d4& a,
                              const u4& row) {
    u4 k = row;
    const d4 t = a * 4.0;
    d4 s = t - ((d4)(k | 0x4338000000000000ull) - PIECE_MAGIC);
    if (!all(vabs(s) <= 1.0)) {
        k = piece_of(a);
        s = t - ((d4)(k | 0x4338000000000000ull) - PIECE_MAGIC);
    }
    const double* r0 = t0[k[0]];
    const double* r1 = t1[k[1]];
    const double* r2 = t2[k[2]];
    const double* r3 = t3[k[3]];
    // The lanes' rows four coefficients at a time (32-byte aligned), turned
    // into four vectors of one coefficient each (a 4 x 4 transpose).
    using row4 = double __attribute__((vector_size(32), may_alias));
    const auto group = [&](int g, d4& c0, d4& c1, d4& c2, d4& c3) {
        const d4 a0 = *reinterpret_cast<const row4*>(r0 + 4 * g), a1 = *reinterpret_cast<const row4*>(r1 + 4 * g),
                 a2 = *reinterpret_cast<const row4*>(r2 + 4 * g), a3 = *reinterpret_cast<const row4*>(r3 + 4 * g);
        const d4 t0 = __builtin_shufflevector(a0, a1, 0, 4, 2, 6), t1 = __builtin_shufflevector(a0, a1, 1, 5, 3, 7);
        const d4 t2 = __builtin_shufflevector(a2, a3, 0, 4, 2, 6), t3 = __builtin_shufflevector(a2, a3, 1, 5, 3, 7);
        c0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
        c1 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
        c2 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
        c3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    };
    d4 c0, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c11, c12, c13, c14, c15;
    group(0, c0, c1, c2, c3);
    group(1, c4, c5, c6, c7);
    group(2, c8, c9, c10, c11);
    group(3, c12, c13, c14, c15);
    const d4 s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
    const d4 p0 = c0 + c1 * s, p2 = c2 + c3 * s, p4 = c4 + c5 * s, p6 = c6 + c7 * s, p8 = c8 + c9 * s,
             p10 = c10 + c11 * s, p12 = c12 + c13 * s, p14 = c14 + c15 * s;
    const d4 q0 = p0 + p2 * s2, q4 = p4 + p6 * s2, q8 = p8 + p10 * s2, q12 = p12 + p14 * s2;
    return (q0 + q4 * s4) + (q8 + q12 * s4) * s8;
}
TDL_LANES_INLINE d4 pieces_at(const Table& table, const d4& a, const u4& row) {
    return pieces_at(table, table, table, table, a, row);
}
// tanh x from its magnitude a = |x| <= 19 and a row (the sign put back).
TDL_LANES_INLINE d4 tanh_pieces_at(const d4& x, const d4& a, const u4& k) {
    constexpr std::uint64_t SIGN = 0x8000000000000000ull;
    return (d4)(((u4)pieces_at(TANH_PIECES, a, k) & ~SIGN) | ((u4)x & SIGN));
}
// ln cosh in lane 0 and tanh x in lanes 1 to 3, from the magnitudes a = |x|
// <= 19 and their rows.
TDL_LANES_INLINE d4 lncosh_tanh3_pieces_at(const d4& x, const d4& a, const u4& k) {
    constexpr std::uint64_t SIGN = 0x8000000000000000ull;
    const u4 sign{0, SIGN, SIGN, SIGN};
    const d4 y = pieces_at(LNCOSH_PIECES, TANH_PIECES, TANH_PIECES, TANH_PIECES, a, k);
    return (d4)(((u4)y & ~sign) | ((u4)x & sign));
}

// tanh of four arguments, with synth::math::Fast::tanh's bits for any input.
TDL_LANES_INLINE d4 tanh4(const d4& x) {
    const d4 a = vabs(x);
    d4 y = tanh_lanes(x, decay_lanes(a));
    const i4 ok = (a >= 0x1p-26) & (a < 40.0);
    if (!all(ok))
        for (int l = 0; l < 4; ++l)
            if (!ok[l]) y[l] = synth::math::Fast::tanh(x[l]);
    return y;
}

}  // namespace glimmerloom_lanes

#undef TDL_LANES_INLINE
