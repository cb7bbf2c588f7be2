// Four lanes of ln cosh and tanh at once, for the Glimmerloom's per-sample
// shapers: each lane takes the very steps of synth::math::Fast (its exp2,
// ln(1 + t), ln cosh and tanh), so every lane gets the bits the
// one-at-a-time functions give. Products and sums are never fused (the
// whole program is built so), so this holds in any build. The arguments'
// ranges are the callers' to check; outside them they take the one-at-a-time
// functions.
//
// Any thread, the audio thread included: pure functions.
#pragma once

#include <cstdint>
#include <numbers>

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

// ln(1 + t) for t in [0, 1] (synth::math::detail::log1p_reduced).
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

// e^(-2|a|) of the magnitudes a, as ln cosh and tanh take it.
TDL_LANES_INLINE d4 decay_lanes(const d4& a) { return exp2_lanes(-2.0 * std::numbers::log2e * a); }
// ln cosh from the magnitude a <= 19 and its decay.
TDL_LANES_INLINE d4 lncosh_lanes(const d4& a, const d4& decay) { return a + log1p_lanes(decay) - std::numbers::ln2; }
// tanh from the argument x (2^-26 <= |x| < 40) and its decay.
TDL_LANES_INLINE d4 tanh_lanes(const d4& x, const d4& decay) {
    const d4 mag = (1.0 - decay) / (1.0 + decay);
    return (d4)((u4)mag | ((u4)x & 0x8000000000000000ull));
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
