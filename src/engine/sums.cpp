// The loops of the faders, peaks and sums, in the baseline build and the
// AVX2 build, and the choice between them.
#include "engine/sums.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "sound/cpu.hpp"

namespace engine {

namespace {

// Every product and sum stays a separate operation (never fused), a ramp's
// gain at frame i is p + step * (i + 1) with the frame number held in 32
// bits (exactly the same number below 2^24), and a peak is the same largest
// magnitude whichever way it is searched: so both builds give the same bits.

inline float ramp_gain(float p, float step, std::size_t i) {
    return p + step * static_cast<float>(static_cast<std::int32_t>(i) + 1);
}

// The larger of |v| and pk, passing over v that is not a number.
inline float peak_step(float pk, float v) { return std::fabs(v) > pk ? std::fabs(v) : pk; }

// The largest |x[i]|, passing over samples that are not numbers (maxps
// returns its second operand when either is not a number).
float peak_base(const float* x, std::size_t n) {
    std::size_t i = 0;
    float pk = 0.0f;
#if defined(__SSE2__)
    const __m128 sign = _mm_set1_ps(-0.0f);
    __m128 a = _mm_setzero_ps(), b = _mm_setzero_ps();
    for (; i + 8 <= n; i += 8) {
        a = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(x + i)), a);
        b = _mm_max_ps(_mm_andnot_ps(sign, _mm_loadu_ps(x + i + 4)), b);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(a, b));
    pk = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
#endif
    for (; i < n; ++i) pk = peak_step(pk, x[i]);
    return pk;
}

float faded_peak_base(float* x, std::size_t n, float p, float step, float q) {
    if (n == 0) return 0.0f;
    if (p == q) {
        for (std::size_t i = 0; i < n; ++i) x[i] *= q;
    } else {
        for (std::size_t i = 0; i + 1 < n; ++i) x[i] *= ramp_gain(p, step, i);
        x[n - 1] *= q;
    }
    return peak_base(x, n);
}

float faded_into_peak_base(float* __restrict dst, const float* __restrict src, std::size_t n, float p, float step,
                           float q) {
    if (n == 0) return 0.0f;
    if (p == q) {
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i] * q;
    } else {
        for (std::size_t i = 0; i + 1 < n; ++i) dst[i] = src[i] * ramp_gain(p, step, i);
        dst[n - 1] = src[n - 1] * q;
    }
    return peak_base(dst, n);
}

// One term over frames [from, to) of n, frame by frame.
[[gnu::always_inline]] inline void term_frames(const Term& t, std::size_t from, std::size_t to, std::size_t n) {
    float* __restrict d = t.dst;
    const float* __restrict s = t.src;
    for (std::size_t i = from; i < to; ++i) {
        const float v = t.unit ? s[i] : (t.flat || i + 1 == n ? t.q : ramp_gain(t.p, t.step, i)) * s[i];
        d[i] = (t.fresh ? 0.0f : d[i]) + v;
    }
}

// Term by term over the frames: each sample takes its additions in the
// order of the terms all the same.
void mix_base(const Term* t, std::size_t count, std::size_t from, std::size_t to, std::size_t n) {
    for (std::size_t k = 0; k < count; ++k) {
        const Term& e = t[k];
        float* __restrict d = e.dst;
        const float* __restrict s = e.src;
        if (e.fresh) std::fill(d + from, d + to, 0.0f);
        if (e.unit) {
            for (std::size_t i = from; i < to; ++i) d[i] += s[i];
        } else if (e.flat) {
            for (std::size_t i = from; i < to; ++i) d[i] += e.q * s[i];
        } else if (from < to) {
            const std::size_t end = to == n ? to - 1 : to;  // the ramp's last frame takes q
            for (std::size_t i = from; i < end; ++i) d[i] += ramp_gain(e.p, e.step, i) * s[i];
            if (end < to) d[n - 1] += e.q * s[n - 1];
        }
    }
}

// `Played`: src[i] stands for 0 + level * src[i].
template <bool Played>
float faded_sums_of_base(const float* src, float level, std::size_t n, float gain, const FaderTerm* t,
                         std::size_t pre, std::size_t post) {
    auto at = [&](std::size_t i) { return Played ? 0.0f + level * src[i] : src[i]; };
    float pk = 0.0f;
    for (std::size_t i = 0; i < n; ++i) pk = peak_step(pk, at(i) * gain);
    for (std::size_t k = 0; k <= pre + post; ++k) {
        const FaderTerm& e = t[k];
        const bool output = k == pre + post;
        for (std::size_t i = 0; i < n; ++i) {
            const float x = k < pre ? at(i) : at(i) * gain;
            const float v = output ? x : e.gain * x;
            e.dst[i] = (e.fresh ? 0.0f : e.dst[i]) + v;
        }
    }
    return pk;
}

float faded_sums_base(const float* src, std::size_t n, float gain, const FaderTerm* t, std::size_t pre,
                      std::size_t post) {
    return faded_sums_of_base<false>(src, 1.0f, n, gain, t, pre, post);
}

float played_sums_base(const float* src, float level, std::size_t n, float gain, const FaderTerm* t, std::size_t pre,
                       std::size_t post) {
    return faded_sums_of_base<true>(src, level, n, gain, t, pre, post);
}

void sum_into_base(float* dst, bool fresh, const float* const* src, std::size_t count, std::size_t from,
                   std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
        float acc = fresh ? 0.0f : dst[i];
        for (std::size_t k = 0; k < count; ++k) acc = acc + src[k][i];
        dst[i] = acc;
    }
}

const SumLoops BASE_SUMS{faded_peak_base, faded_into_peak_base, mix_base, faded_sums_base, played_sums_base,
                         sum_into_base};

#if defined(__x86_64__)
#define TDL_AVX2 __attribute__((target("avx2")))

TDL_AVX2 inline float lanes_max(__m256 m) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1)));
    return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

// The gains of frames i .. i + 7 of a ramp.
TDL_AVX2 inline __m256 ramp_gains(__m256 p, __m256 step, std::size_t i) {
    const __m256i frame = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(i) + 1),
                                           _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    return _mm256_add_ps(p, _mm256_mul_ps(step, _mm256_cvtepi32_ps(frame)));
}

// dst[i] = src[i] * gain with the peak of |dst|; dst may be src.
TDL_AVX2 float faded_into_peak_avx2(float* dst, const float* src, std::size_t n, float p, float step, float q) {
    if (n == 0) return 0.0f;
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 a = _mm256_setzero_ps();
    std::size_t i = 0;
    if (p == q) {
        const __m256 g = _mm256_set1_ps(q);
        for (; i + 8 <= n; i += 8) {
            const __m256 v = _mm256_mul_ps(_mm256_loadu_ps(src + i), g);
            _mm256_storeu_ps(dst + i, v);
            a = _mm256_max_ps(_mm256_andnot_ps(sign, v), a);
        }
        float pk = lanes_max(a);
        for (; i < n; ++i) {
            dst[i] = src[i] * q;
            pk = peak_step(pk, dst[i]);
        }
        return pk;
    }
    const __m256 vp = _mm256_set1_ps(p), vs = _mm256_set1_ps(step);
    for (; i + 8 < n; i += 8) {
        const __m256 v = _mm256_mul_ps(_mm256_loadu_ps(src + i), ramp_gains(vp, vs, i));
        _mm256_storeu_ps(dst + i, v);
        a = _mm256_max_ps(_mm256_andnot_ps(sign, v), a);
    }
    float pk = lanes_max(a);
    for (; i + 1 < n; ++i) {
        dst[i] = src[i] * ramp_gain(p, step, i);
        pk = peak_step(pk, dst[i]);
    }
    dst[n - 1] = src[n - 1] * q;
    return peak_step(pk, dst[n - 1]);
}

TDL_AVX2 float faded_peak_avx2(float* x, std::size_t n, float p, float step, float q) {
    return faded_into_peak_avx2(x, x, n, p, step, q);
}

// One term over frames [from, to) of n, to - from a multiple of 8; the
// ramp's last frame takes q. `Fresh`: into silence, dst not read.
template <bool Fresh>
TDL_AVX2 inline __m256 held(const float* d, std::size_t i) {
    if constexpr (Fresh)
        return _mm256_setzero_ps();
    else
        return _mm256_loadu_ps(d + i);
}

template <bool Fresh>
TDL_AVX2 inline void term_vectors(const Term& t, std::size_t from, std::size_t to, std::size_t n) {
    float* d = t.dst;
    const float* s = t.src;
    if (t.unit) {
#pragma GCC unroll 4
        for (std::size_t i = from; i < to; i += 8)
            _mm256_storeu_ps(d + i, _mm256_add_ps(held<Fresh>(d, i), _mm256_loadu_ps(s + i)));
    } else if (t.flat) {
        const __m256 q = _mm256_set1_ps(t.q);
#pragma GCC unroll 4
        for (std::size_t i = from; i < to; i += 8)
            _mm256_storeu_ps(d + i, _mm256_add_ps(held<Fresh>(d, i), _mm256_mul_ps(q, _mm256_loadu_ps(s + i))));
    } else {
        const __m256 p = _mm256_set1_ps(t.p), step = _mm256_set1_ps(t.step);
        const std::size_t last = to == n ? to - 8 : to;  // the vector holding the last frame, if here
        std::size_t i = from;
        for (; i < last; i += 8)
            _mm256_storeu_ps(d + i, _mm256_add_ps(held<Fresh>(d, i), _mm256_mul_ps(ramp_gains(p, step, i), _mm256_loadu_ps(s + i))));
        if (i < to) {
            const __m256 g = _mm256_blend_ps(ramp_gains(p, step, i), _mm256_set1_ps(t.q), 0x80);
            _mm256_storeu_ps(d + i, _mm256_add_ps(held<Fresh>(d, i), _mm256_mul_ps(g, _mm256_loadu_ps(s + i))));
        }
    }
}

// Stretches of up to 512 frames (a whole engine block), every term over each
// in turn: a node's pairs and the sums it feeds stay in the nearest cache
// between its terms, and each term runs one long loop.
TDL_AVX2 void mix_avx2(const Term* t, std::size_t count, std::size_t from, std::size_t to, std::size_t n) {
    constexpr std::size_t stretch = 512;
    const std::size_t m = to == n ? n / 8 * 8 : to;  // the vector frames end here
    for (std::size_t at = from; at < m; at += stretch) {
        const std::size_t end = std::min(at + stretch, m);
        for (std::size_t k = 0; k < count; ++k) {
            if (t[k].fresh)
                term_vectors<true>(t[k], at, end, n);
            else
                term_vectors<false>(t[k], at, end, n);
        }
    }
    if (m < to)
        for (std::size_t k = 0; k < count; ++k) term_frames(t[k], std::max(m, from), to, n);
}

// The fader and its sums vector by vector, every gain and destination in
// a register: the pair is read once and each sum once, and the faded pair
// never stored, where the fader's pass and each term's would write and
// read them again. A fresh destination's old samples are masked to +0
// (0 + v, as `mix` adds into silence). `Played`: the pair is 0 + level *
// src[i], worked out as it is read.
template <std::size_t P, std::size_t Q, bool Played>
TDL_AVX2 float faded_sums_of(const float* src, float level, std::size_t n, float gain, const FaderTerm* t) {
    constexpr std::size_t N = P + Q + 1;
    float* d[N];
    __m256 g[N], keep[N];
    for (std::size_t k = 0; k < N; ++k) {
        d[k] = t[k].dst;
        g[k] = _mm256_set1_ps(t[k].gain);
        keep[k] = t[k].fresh ? _mm256_setzero_ps() : _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    }
    const __m256 fg = _mm256_set1_ps(gain), sign = _mm256_set1_ps(-0.0f), cl = _mm256_set1_ps(level);
    __m256 a = _mm256_setzero_ps();
    for (std::size_t i = 0; i < n; i += 8) {
        __m256 s = _mm256_loadu_ps(src + i);
        if constexpr (Played) s = _mm256_add_ps(_mm256_setzero_ps(), _mm256_mul_ps(cl, s));
        const __m256 v = _mm256_mul_ps(s, fg);
        a = _mm256_max_ps(_mm256_andnot_ps(sign, v), a);
#pragma GCC unroll 8
        for (std::size_t k = 0; k + 1 < N; ++k) {
            const __m256 held = _mm256_and_ps(_mm256_loadu_ps(d[k] + i), keep[k]);
            _mm256_storeu_ps(d[k] + i, _mm256_add_ps(held, _mm256_mul_ps(g[k], k < P ? s : v)));
        }
        const __m256 held = _mm256_and_ps(_mm256_loadu_ps(d[N - 1] + i), keep[N - 1]);
        _mm256_storeu_ps(d[N - 1] + i, _mm256_add_ps(held, v));
    }
    return lanes_max(a);
}

using FadedSums = float (*)(const float*, float, std::size_t, float, const FaderTerm*);
template <bool Played, std::size_t P, std::size_t... Q>
constexpr std::array<FadedSums, sizeof...(Q)> faded_row(std::index_sequence<Q...>) {
    return {faded_sums_of<P, Q, Played>...};
}
template <bool Played, std::size_t... P>
constexpr std::array<std::array<FadedSums, FADER_SENDS + 1>, sizeof...(P)> faded_table(std::index_sequence<P...>) {
    return {faded_row<Played, P>(std::make_index_sequence<FADER_SENDS + 1>{})...};
}
constexpr auto FADED_SUMS = faded_table<false>(std::make_index_sequence<FADER_SENDS + 1>{});
constexpr auto PLAYED_SUMS = faded_table<true>(std::make_index_sequence<FADER_SENDS + 1>{});

TDL_AVX2 float faded_sums_avx2(const float* src, std::size_t n, float gain, const FaderTerm* t, std::size_t pre,
                               std::size_t post) {
    return FADED_SUMS[pre][post](src, 1.0f, n, gain, t);
}

TDL_AVX2 float played_sums_avx2(const float* src, float level, std::size_t n, float gain, const FaderTerm* t,
                                std::size_t pre, std::size_t post) {
    return PLAYED_SUMS[pre][post](src, level, n, gain, t);
}

// Four vectors of dst at a time held in registers over every source: one
// store a vector whatever the number of sources.
TDL_AVX2 void sum_into_avx2(float* dst, bool fresh, const float* const* src, std::size_t count, std::size_t from,
                            std::size_t to) {
    std::size_t i = from;
    for (; i + 32 <= to; i += 32) {
        __m256 a0 = fresh ? _mm256_setzero_ps() : _mm256_loadu_ps(dst + i);
        __m256 a1 = fresh ? _mm256_setzero_ps() : _mm256_loadu_ps(dst + i + 8);
        __m256 a2 = fresh ? _mm256_setzero_ps() : _mm256_loadu_ps(dst + i + 16);
        __m256 a3 = fresh ? _mm256_setzero_ps() : _mm256_loadu_ps(dst + i + 24);
        for (std::size_t k = 0; k < count; ++k) {
            const float* s = src[k] + i;
            a0 = _mm256_add_ps(a0, _mm256_loadu_ps(s));
            a1 = _mm256_add_ps(a1, _mm256_loadu_ps(s + 8));
            a2 = _mm256_add_ps(a2, _mm256_loadu_ps(s + 16));
            a3 = _mm256_add_ps(a3, _mm256_loadu_ps(s + 24));
        }
        _mm256_storeu_ps(dst + i, a0);
        _mm256_storeu_ps(dst + i + 8, a1);
        _mm256_storeu_ps(dst + i + 16, a2);
        _mm256_storeu_ps(dst + i + 24, a3);
    }
    for (; i + 8 <= to; i += 8) {
        __m256 a = fresh ? _mm256_setzero_ps() : _mm256_loadu_ps(dst + i);
        for (std::size_t k = 0; k < count; ++k) a = _mm256_add_ps(a, _mm256_loadu_ps(src[k] + i));
        _mm256_storeu_ps(dst + i, a);
    }
    for (; i < to; ++i) {
        float acc = fresh ? 0.0f : dst[i];
        for (std::size_t k = 0; k < count; ++k) acc = acc + src[k][i];
        dst[i] = acc;
    }
}

const SumLoops AVX2_SUMS{faded_peak_avx2, faded_into_peak_avx2, mix_avx2, faded_sums_avx2, played_sums_avx2,
                         sum_into_avx2};
const SumLoops* const WIDE_SUMS = &AVX2_SUMS;
#else
const SumLoops* const WIDE_SUMS = nullptr;
#endif

}  // namespace

void stream_copy(float* dst, const float* src, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        _mm_stream_ps(dst + i, _mm_loadu_ps(src + i));
        _mm_stream_ps(dst + i + 4, _mm_loadu_ps(src + i + 4));
        _mm_stream_ps(dst + i + 8, _mm_loadu_ps(src + i + 8));
        _mm_stream_ps(dst + i + 12, _mm_loadu_ps(src + i + 12));
    }
#endif
    for (; i < n; ++i) dst[i] = src[i];
}

void stream_fence() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

const SumLoops& sum_loops() { return cpu::chosen(BASE_SUMS, WIDE_SUMS, cpu::avx2); }
const SumLoops& base_sum_loops() { return BASE_SUMS; }
const SumLoops* wide_sum_loops() { return cpu::avx2() ? WIDE_SUMS : nullptr; }

}  // namespace engine
