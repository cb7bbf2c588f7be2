// The loops of the faders, peaks and sums, in the baseline build and the
// AVX2 build, and the choice between them.
#include "engine/sums.hpp"

#include <algorithm>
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

// The loops of the faders, peaks and sums, built for AVX2 beside the
// baseline and chosen once at start-up. Every product and sum stays a
// separate operation (never fused) and a peak is the same largest magnitude
// whichever way it is searched, so that both builds give the same bits.
[[gnu::always_inline]] inline void scaled_loop(float* __restrict dst, const float* __restrict src, std::size_t n,
                                               float q) {
    for (std::size_t i = 0; i < n; ++i) dst[i] += q * src[i];
}

// Frame i's gain is p + step * (i + 1), the frame number held in 32 bits
// (exactly the same number below 2^24) so that it converts on vectors.
[[gnu::always_inline]] inline void ramped_loop(float* __restrict dst, const float* __restrict src, std::size_t n,
                                               float p, float step) {
    for (std::size_t i = 0; i < n; ++i)
        dst[i] += (p + step * static_cast<float>(static_cast<std::int32_t>(i) + 1)) * src[i];
}

[[gnu::always_inline]] inline void added_loop(float* __restrict dl, float* __restrict dr, const float* __restrict l,
                                              const float* __restrict r, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        dl[i] += l[i];
        dr[i] += r[i];
    }
}

// x[i] *= the gain that ramps from p by step a frame (frame i: p + step *
// (i + 1)), the last frame's gain q; a flat gain when step is 0 and p is q.
[[gnu::always_inline]] inline void faded_loop(float* __restrict x, std::size_t n, float p, float step, float q) {
    if (p == q) {
        for (std::size_t i = 0; i < n; ++i) x[i] *= q;
        return;
    }
    for (std::size_t i = 0; i + 1 < n; ++i) x[i] *= p + step * static_cast<float>(static_cast<std::int32_t>(i) + 1);
    x[n - 1] *= q;
}

// dst[i] = src[i] * the gain of faded_loop: the same products, written
// elsewhere.
[[gnu::always_inline]] inline void faded_into_loop(float* __restrict dst, const float* __restrict src, std::size_t n,
                                                   float p, float step, float q) {
    if (p == q) {
        for (std::size_t i = 0; i < n; ++i) dst[i] = src[i] * q;
        return;
    }
    for (std::size_t i = 0; i + 1 < n; ++i)
        dst[i] = src[i] * (p + step * static_cast<float>(static_cast<std::int32_t>(i) + 1));
    dst[n - 1] = src[n - 1] * q;
}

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
    for (; i < n; ++i) pk = std::fabs(x[i]) > pk ? std::fabs(x[i]) : pk;
    return pk;
}


void scaled_base(float* d, const float* x, std::size_t n, float q) { scaled_loop(d, x, n, q); }
void ramped_base(float* d, const float* x, std::size_t n, float p, float s) { ramped_loop(d, x, n, p, s); }
void added_base(float* dl, float* dr, const float* l, const float* r, std::size_t n) { added_loop(dl, dr, l, r, n); }
void faded_base(float* x, std::size_t n, float p, float step, float q) { faded_loop(x, n, p, step, q); }
void faded_into_base(float* d, const float* x, std::size_t n, float p, float step, float q) {
    faded_into_loop(d, x, n, p, step, q);
}
const SumLoops BASE_SUMS{scaled_base, ramped_base, added_base, faded_base, faded_into_base, peak_base};

#if defined(__x86_64__)
__attribute__((target("avx2"))) void scaled_avx2(float* d, const float* x, std::size_t n, float q) {
    scaled_loop(d, x, n, q);
}
__attribute__((target("avx2"))) void ramped_avx2(float* d, const float* x, std::size_t n, float p, float s) {
    ramped_loop(d, x, n, p, s);
}
__attribute__((target("avx2"))) void added_avx2(float* dl, float* dr, const float* l, const float* r, std::size_t n) {
    added_loop(dl, dr, l, r, n);
}
__attribute__((target("avx2"))) void faded_avx2(float* x, std::size_t n, float p, float step, float q) {
    faded_loop(x, n, p, step, q);
}
__attribute__((target("avx2"))) void faded_into_avx2(float* d, const float* x, std::size_t n, float p, float step,
                                                     float q) {
    faded_into_loop(d, x, n, p, step, q);
}
__attribute__((target("avx2"))) float peak_avx2(const float* x, std::size_t n) {
    std::size_t i = 0;
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
    for (; i + 16 <= n; i += 16) {
        a = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(x + i)), a);
        b = _mm256_max_ps(_mm256_andnot_ps(sign, _mm256_loadu_ps(x + i + 8)), b);
    }
    const __m256 m = _mm256_max_ps(a, b);
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1)));
    float pk = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; i < n; ++i) pk = std::fabs(x[i]) > pk ? std::fabs(x[i]) : pk;
    return pk;
}
const SumLoops AVX2_SUMS{scaled_avx2, ramped_avx2, added_avx2, faded_avx2, faded_into_avx2, peak_avx2};
const SumLoops* const WIDE_SUMS = &AVX2_SUMS;
#else
const SumLoops* const WIDE_SUMS = nullptr;
#endif

}  // namespace

const SumLoops& sum_loops() { return cpu::chosen(BASE_SUMS, WIDE_SUMS, cpu::avx2); }

}  // namespace engine
