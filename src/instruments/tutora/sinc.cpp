/*
 * Computes the value of 16-bit audio between two frames by weighting the frames around the
 * position with a windowed sinc. For steps up to one frame the 16 weights come from a prepared
 * table row; for larger steps each weight is looked up separately on a stretched kernel. Both ways
 * add up the weights along with the weighted samples, and a shared last step divides one by the
 * other. The SSE2 and plain branches do the same arithmetic, so a change to one must be made in
 * the other.
 */
#include "instruments/tutora/sinc.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tutora::sinc {

namespace {

constexpr float scale16 = 1.0f / 32768.0f;
constexpr std::size_t last_entry = sampler::sinc_half_width * sampler::sinc_steps - 1;  // 2047
constexpr std::size_t max_taps = 2 * 4 * sampler::sinc_half_width;                     // 64 at a step of 4

Phases build() {
    const sampler::SincTable& h = sampler::sinc_table();
    Phases p{};
    for (std::size_t q0 = 0; q0 < sampler::sinc_steps; ++q0) {
        for (std::size_t m = 0; m < 8; ++m) {
            // Frame i - m, at distance (m + (q0 + t) / 256) frames: entry q0 + 256 m onwards.
            const std::size_t q = q0 + sampler::sinc_steps * m;
            // Columns run in frame order: frame i is column 7, frame i - 7 column 0, and the
            // frames after i fill columns 8 to 15. With q0 = 64 and m = 1, column 6 starts at
            // h[320] and moves towards h[321].
            const std::size_t left = 7 - m;
            if (q < last_entry) {
                p.base[q0][left] = h[q];
                p.delta[q0][left] = h[q + 1] - h[q];
            }
            // Frame i + 1 + m, at distance (m + 1 - (q0 + t) / 256): entry
            // 256 (m + 1) - q0, walking down towards the entry below it.
            const std::size_t e = sampler::sinc_steps * (m + 1) - q0;
            // With q0 = 0 and m = 7 the entry would be 2048, past the end, so that weight stays 0.
            // The smallest entry is 1, at q0 = 255 and m = 0, so e - 1 cannot wrap below zero.
            if (e <= last_entry) {
                p.base[q0][8 + m] = h[e];
                p.delta[q0][8 + m] = h[e - 1] - h[e];
            }
        }
    }
    return p;
}

#if defined(__SSE2__)
// Pairing each sample with itself puts it in the upper half of a 32-bit lane, and the arithmetic
// shift brings it down with its sign: 0xFFFE becomes 0xFFFEFFFE, then -2.
__m128 widen_lo(__m128i v) { return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16)); }
__m128 widen_hi(__m128i v) { return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16)); }
// Loads exactly eight bytes, so nothing past the fourth sample is touched.
__m128 load4(const std::int16_t* p) { return widen_lo(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))); }
float hsum(__m128 v) {
    // Folds the upper pair onto the lower, giving v0+v2 and v1+v3, which the next line adds.
    const __m128 s = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(s, _mm_shuffle_ps(s, s, 1)));
}
// Σ w[k] x[k] over 16 frames.
float dot16(const __m128* w, const std::int16_t* x) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 8));
    const __m128 s0 = _mm_add_ps(_mm_mul_ps(w[0], widen_lo(a)), _mm_mul_ps(w[1], widen_hi(a)));
    const __m128 s1 = _mm_add_ps(_mm_mul_ps(w[2], widen_lo(b)), _mm_mul_ps(w[3], widen_hi(b)));
    return hsum(_mm_add_ps(s0, s1));
}
#endif

// Σ w[k] x[k] over n frames.
float dot(const float* w, const std::int16_t* x, std::size_t n) {
    std::size_t k = 0;
    float tail = 0.0f;
#if defined(__SSE2__)
    __m128 acc = _mm_setzero_ps();
    for (; k + 4 <= n; k += 4) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(w + k), load4(x + k)));
    tail = hsum(acc);
#endif
    // Takes what is left after the groups of four, or everything without SSE2. A step of 1.1 needs
    // 9 frames a side, so 18 in all: four groups and two single frames.
    for (; k < n; ++k) tail += w[k] * static_cast<float>(x[k]);
    return tail;
}

float sum(const float* w, std::size_t n) {
    std::size_t k = 0;
    float tail = 0.0f;
#if defined(__SSE2__)
    __m128 acc = _mm_setzero_ps();
    for (; k + 4 <= n; k += 4) acc = _mm_add_ps(acc, _mm_loadu_ps(w + k));
    tail = hsum(acc);
#endif
    for (; k < n; ++k) tail += w[k];
    return tail;
}

// The kernel's last entry, which the phase table leaves out: frame i - 7
// reaches it only at a fraction of exactly 255/256, and just past that point
// the tap leaves the kernel.
float edge_weight() { return sampler::sinc_table()[last_entry]; }

}  // namespace

const Phases& phases() {
    static const Phases table = build();
    return table;
}

void read_unit(const std::int16_t* a, const std::int16_t* b, std::int64_t i, double frac, float& l, float& r) {
    const Phases& ph = phases();
    const double u = frac * static_cast<double>(sampler::sinc_steps);
    // Limits the row to 0..255. Negative values are raised before the cast, which is undefined for
    // them, and a fraction rounded up to 1 uses row 255 with t = 1. A fraction of 0.3 gives u =
    // 76.8, so row 76 and t = 0.8.
    const auto q0 = std::min(static_cast<std::size_t>(std::max(u, 0.0)), sampler::sinc_steps - 1);
    const float t = static_cast<float>(u - static_cast<double>(q0));
    const bool mono = a == b;
    const float* base = ph.base[q0].data();
    const float* delta = ph.delta[q0].data();
#if defined(__SSE2__)
    const __m128 tv = _mm_set1_ps(t);
    __m128 w[4];
    // The aligned loads rely on the tables' alignas(16) and on rows of 64 bytes, which keep every
    // group of four on a 16-byte boundary.
    for (int k = 0; k < 4; ++k) w[k] = _mm_add_ps(_mm_load_ps(base + 4 * k), _mm_mul_ps(tv, _mm_load_ps(delta + 4 * k)));
    if (q0 == sampler::sinc_steps - 1 && t == 0.0f) w[0] = _mm_add_ss(w[0], _mm_set_ss(edge_weight()));
    const float wsum = hsum(_mm_add_ps(_mm_add_ps(w[0], w[1]), _mm_add_ps(w[2], w[3])));
    const float lsum = dot16(w, a + i - 7);
    const float rsum = mono ? 0.0f : dot16(w, b + i - 7);
#else
    float w[16];
    for (int k = 0; k < 16; ++k) w[k] = base[k] + t * delta[k];
    if (q0 == sampler::sinc_steps - 1 && t == 0.0f) w[0] += edge_weight();
    const float wsum = sum(w, 16);
    const float lsum = dot(w, a + i - 7, 16);
    const float rsum = mono ? 0.0f : dot(w, b + i - 7, 16);
#endif
    finish(wsum, lsum, rsum, mono, l, r);
}

void read_wide(const std::int16_t* a, const std::int16_t* b, std::int64_t i, double frac, double s, float& l,
               float& r) {
    const sampler::SincTable& h = sampler::sinc_table();
    // The upper limit of 4 also keeps n within the 64 places of `w`.
    const double stretch = std::clamp(s, 1.0, 4.0);
    const auto taps = static_cast<std::int64_t>(std::ceil(8.0 * stretch));
    // Table entries per frame: at a step of 1.5 it is about 170.7 instead of 256, so the kernel
    // reaches 12 frames a side and filters out what would alias at the higher pitch.
    const double scale = static_cast<double>(sampler::sinc_steps) / stretch;
    const auto n = static_cast<std::size_t>(2 * taps);
    float w[max_taps];
    for (std::size_t k = 0; k < n; ++k) {
        // Frame i - taps + 1 + k, at |frac - (k - taps + 1)| frames.
        const double d = std::abs(frac - static_cast<double>(static_cast<std::int64_t>(k) - taps + 1)) * scale;
        // Written as a negation so that a NaN distance also gets weight 0 and never reaches the
        // cast to an index.
        if (!(d <= static_cast<double>(last_entry))) {
            w[k] = 0.0f;
            continue;
        }
        const auto q = static_cast<std::size_t>(d);
        w[k] = h[q] + static_cast<float>(d - static_cast<double>(q)) * (h[q + 1] - h[q]);
    }
    const bool mono = a == b;
    const std::int64_t first = i - taps + 1;
    const float wsum = sum(w, n);
    const float lsum = dot(w, a + first, n);
    const float rsum = mono ? 0.0f : dot(w, b + first, n);
    finish(wsum, lsum, rsum, mono, l, r);
}

void finish(float wsum, float lsum, float rsum, bool mono, float& l, float& r) {
    // The negated test also turns a NaN sum into silence.
    if (!(std::abs(wsum) > 0.000001f)) {
        l = r = 0.0f;
        return;
    }
    // Dividing by the weight sum keeps a steady level steady at any fraction: if all frames are
    // 16384, the result is 0.5 whatever the weights add up to.
    const float norm = scale16 / wsum;
    l = lsum * norm;
    r = mono ? l : rsum * norm;
}

}  // namespace tutora::sinc
