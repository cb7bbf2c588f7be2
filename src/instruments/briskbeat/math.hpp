// Fast forms of the functions the Briskbeat voices and master bus call every
// sample: sines of a phase in cycles, powers of two and their logarithm, the
// hyperbolic tangent and the antiderivative of the soft shaper. Each is a polynomial or rational
// approximation with no table and no branch the compiler cannot turn into a
// select, so that loops over samples vectorise; their errors against the
// library functions are checked by the tests.
//
// Any thread, the audio thread included; pure inline functions.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace briskbeat::fast {

// sin(2π p) for a phase p in cycles (below 2^30 in size): absolute error
// below 4e-7.
[[gnu::always_inline]] inline float sin_cycles(float p) {
    // Fold to -0.25 .. 0.25 cycles, where sin is odd and monotonic.
    // Rounded through the integers, which vectorises where nearbyint would
    // call the library (phases stay far inside their range).
    const float r = static_cast<float>(static_cast<std::int32_t>(p + (p >= 0.0f ? 0.5f : -0.5f)));
    float x = p - r;  // -0.5 .. 0.5
    x = x > 0.25f ? 0.5f - x : x;
    x = x < -0.25f ? -0.5f - x : x;
    const float t = 6.2831853071795864f * x;  // -π/2 .. π/2
    const float t2 = t * t;
    // Taylor terms to t^11: the first left out is below 1.6e-7 at π/2.
    float s = -2.5052108385441720e-8f;
    s = s * t2 + 2.7557319223985893e-6f;
    s = s * t2 - 1.9841269841269841e-4f;
    s = s * t2 + 8.3333333333333333e-3f;
    s = s * t2 - 1.6666666666666667e-1f;
    return t + t * t2 * s;
}

// cos(2π p) for a phase in cycles: absolute error below 1e-6 for phases
// within a few cycles of zero (the quarter-cycle shift rounds).
[[gnu::always_inline]] inline float cos_cycles(float p) { return sin_cycles(p + 0.25f); }

// sin(x) and cos(x) for x in radians.
[[gnu::always_inline]] inline float sin(float x) { return sin_cycles(x * 0.15915494309189535f); }
[[gnu::always_inline]] inline float cos(float x) { return cos_cycles(x * 0.15915494309189535f); }

// 2^x: relative error below 3e-7 for x from -126 to 126; beyond that the
// result is 0 below and 2^126 above. NaN gives 0.
[[gnu::always_inline]] inline float exp2(float x) {
    x = x > -126.0f ? x : -126.0f;  // NaN goes to -126 here
    x = x < 126.0f ? x : 126.0f;
#if defined(__SSE4_1__)
    // The vector builds have a rounding instruction (the same floor; the
    // form below would keep them from vectorising).
    const float fl = std::floor(x);
#else
    float fl = static_cast<float>(static_cast<std::int32_t>(x));  // floor, through the integers
    fl = fl > x ? fl - 1.0f : fl;
#endif
    const float f = x - fl;  // 0 .. 1
    // Minimax polynomial of 2^f on 0 .. 1.
    float p = 1.8775767e-3f;
    p = p * f + 8.9893397e-3f;
    p = p * f + 5.5826318e-2f;
    p = p * f + 2.4015361e-1f;
    p = p * f + 6.9315308e-1f;
    p = p * f + 9.9999994e-1f;
    const auto bits = std::bit_cast<std::uint32_t>(p) + (static_cast<std::uint32_t>(static_cast<std::int32_t>(fl)) << 23);
    const float r = std::bit_cast<float>(bits);
    return x > -126.0f ? r : 0.0f;
}

// log2(x) for a positive finite x: absolute error below 3e-6.
[[gnu::always_inline]] inline float log2(float x) {
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const float e = static_cast<float>(static_cast<std::int32_t>(bits >> 23) - 127);
    const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);  // 1 .. 2
    // log2(m) = (m - 1) q(m), q fitted on 1 .. 2.
    float q = 0.0207432325f;
    q = q * m - 0.221289045f;
    q = q * m + 1.01175072f;
    q = q * m - 2.58867796f;
    q = q * m + 4.07508505f;
    q = q * m - 4.17032535f;
    q = q * m + 3.31540675f;
    return e + (m - 1.0f) * q;
}

// x^y for a positive finite x.
[[gnu::always_inline]] inline float pow(float x, float y) { return exp2(y * log2(x)); }

// e^x.
[[gnu::always_inline]] inline float exp(float x) { return exp2(x * 1.4426950408889634f); }

// tanh(x): absolute error below 1e-6.
[[gnu::always_inline]] inline float tanh(float x) {
    const float a = std::fabs(x);
    // 1 - 2 / (e^(2a) + 1); e^(2a) saturates at 2^126 for large a.
    const float e = exp2(2.8853900817779268f * (a < 40.0f ? a : 40.0f));
    const float t = 1.0f - 2.0f / (e + 1.0f);
    // Close to zero the quotient loses digits: the series is better there.
    const float a2 = a * a;
    const float series = a * (1.0f + a2 * (-0.33333333f + a2 * (0.13333333f - 0.053968254f * a2)));
    return std::copysign(a < 0.125f ? series : t, x);
}

// ln(1 + u) for u from 0 to 1: absolute error below 2e-7.
[[gnu::always_inline]] inline float log1p_unit(float u) {
    // ln(1 + u) = 2 atanh(s) with s = u / (2 + u), 0 .. 1/3.
    const float s = u / (2.0f + u);
    const float s2 = s * s;
    float q = 1.0f / 13.0f;
    q = q * s2 + 1.0f / 11.0f;
    q = q * s2 + 1.0f / 9.0f;
    q = q * s2 + 1.0f / 7.0f;
    q = q * s2 + 1.0f / 5.0f;
    q = q * s2 + 1.0f / 3.0f;
    return 2.0f * s * (1.0f + s2 * q);
}

// |x| + ln(1 + e^(-2|x|)): ln(2 cosh x), the antiderivative of tanh before
// its constant.
[[gnu::always_inline]] inline float log_2cosh(float x) {
    const float a = std::fabs(x);
    return a + log1p_unit(exp2(-2.8853900817779268f * a));
}

}  // namespace briskbeat::fast
