// The loops of the faders, peaks and sums, and the gain ramp they follow
// over a block. The loops come in an AVX2 build beside the baseline, chosen
// once at start-up; both give the same bits.
//
// Thread rule: any thread; nothing here allocates or locks. The first call of
// `sum_loops` picks the build (the engine's storage makes that call when it is
// made, off the audio thread).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace engine {

// A gain that moves from p (last block) to q (this block): frame i of n
// gets p + (q - p) * (i + 1) / n, the last frame q exactly.
struct Ramp {
    float p, step, q;
    std::size_t n;
    Ramp(float from, float to, std::size_t frames)
        : p(from), step((to - from) / static_cast<float>(frames)), q(to), n(frames) {}
    bool flat() const { return p == q; }
    float at(std::size_t i) const { return i + 1 == n ? q : p + step * static_cast<float>(i + 1); }
};

// One build of the loops (see sums.cpp).
struct SumLoops {
    void (*scaled)(float*, const float*, std::size_t, float);
    void (*ramped)(float*, const float*, std::size_t, float, float);
    void (*added)(float*, float*, const float*, const float*, std::size_t);
    void (*faded)(float*, std::size_t, float, float, float);
    void (*faded_into)(float*, const float*, std::size_t, float, float, float);
    float (*peak)(const float*, std::size_t);
};

// The loops this processor runs.
const SumLoops& sum_loops();

// The largest finite |x[i]|: infinities and samples that are not numbers are
// passed over, so that meters stay finite. Blocks holding an infinity are
// rare enough to be looked at twice.
inline float peak_abs(const float* x, std::size_t n) {
    const float pk = sum_loops().peak(x, n);
    if (std::isfinite(pk)) return pk;
    float finite = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = std::fabs(x[i]);
        if (v > finite && std::isfinite(v)) finite = v;
    }
    return finite;
}

// x[i] *= gain ramp; the peak of |x| afterwards.
inline float scale_peak(float* x, std::size_t n, const Ramp& g) {
    sum_loops().faded(x, n, g.p, g.step, g.q);
    return peak_abs(x, n);
}

// dst[i] = src[i] * gain ramp (the products `scale_peak` makes in place); the
// peak of |dst| afterwards.
inline float scale_peak_into(float* dst, const float* src, std::size_t n, const Ramp& g) {
    sum_loops().faded_into(dst, src, n, g.p, g.step, g.q);
    return peak_abs(dst, n);
}

// dst[i] += gain ramp * src[i].
inline void add_scaled(float* dst, const float* src, const Ramp& g) {
    const SumLoops& k = sum_loops();
    if (g.flat()) {
        k.scaled(dst, src, g.n, g.q);
    } else {
        k.ramped(dst, src, g.n - 1, g.p, g.step);
        dst[g.n - 1] += g.q * src[g.n - 1];
    }
}

}  // namespace engine
