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

// One addition of a sum: dst[i] += src[i] (`unit`), or dst[i] += gain ramp *
// src[i] with the gain of `Ramp` (q alone where the ramp is flat). With
// `fresh`, dst holds nothing yet: dst[i] = 0 + the same, the bits of adding
// into silence, without reading dst.
// (Left unset when made by default: a sum's room for terms is not cleared.)
struct Term {
    float* dst;
    const float* src;
    float p, step, q;
    bool unit;
    bool flat;
    bool fresh;

    Term() = default;
    Term(float* d, const float* s, bool first = false)
        : dst(d), src(s), p(1.0f), step(0.0f), q(1.0f), unit(true), flat(true), fresh(first) {}
    Term(float* d, const float* s, const Ramp& g, bool first = false)
        : dst(d), src(s), p(g.p), step(g.step), q(g.q), unit(false), flat(g.flat()), fresh(first) {}
};

// One addition of a node's fader pass (see `SumLoops::faded_sums`): dst[i]
// += gain * the sample before the fader or after it (`post`), as a flat
// `Term` adds it; with `fresh`, into silence without reading dst.
struct FaderTerm {
    float* dst;
    float gain;
    bool post;
    bool fresh;
};

// The most sends of each kind `faded_sums` takes.
inline constexpr std::size_t FADER_SENDS = 2;

// One build of the loops (see sums.cpp).
struct SumLoops {
    // x[i] *= gain ramp (frame i: p + step * (i + 1), the last frame q; q
    // throughout where p is q); the largest |x[i]| afterwards, passing over
    // samples that are not numbers (an infinity stays).
    float (*faded_peak)(float*, std::size_t, float, float, float);
    // dst[i] = src[i] * the same gain; the largest |dst[i]| as above.
    float (*faded_into_peak)(float*, const float*, std::size_t, float, float, float);
    // The terms added over frames [from, to) of a block of n frames in one
    // pass, a stretch of frames at a time: each sample of every destination
    // takes its additions in the order of the terms. `from` is a multiple
    // of 8, and so is `to` unless it is n; the frames take the same bits
    // whichever stretches the block is added in. Destinations may be
    // shared; no source is a destination.
    void (*mix)(const Term*, std::size_t count, std::size_t from, std::size_t to, std::size_t n);
    // A node's flat fader and the sums it feeds, in one pass over its
    // pair, the faded pair not kept: out[i] = src[i] * gain (as
    // `faded_into_peak` makes it over a flat gain), then `pre` terms
    // reading src and `post` terms reading out (each at most FADER_SENDS),
    // then the output, t[pre + post], adding out[i] as it is; each
    // destination takes its additions in that order, as `mix` adds them.
    // n is a multiple of 8; no destination is src. The largest |out[i]|
    // as `faded_into_peak` finds it.
    float (*faded_sums)(const float* src, std::size_t n, float gain, const FaderTerm* t,
                        std::size_t pre, std::size_t post);
    // The same over the pair 0 + level * src[i] (a clip's samples at its
    // level, as playing them into silence writes them), read in place: the
    // bits of writing that pair first and then calling `faded_sums` on it.
    float (*played_sums)(const float* src, float level, std::size_t n, float gain, const FaderTerm* t,
                         std::size_t pre, std::size_t post);
    // dst[i] += src[0][i], then += src[1][i] ... over frames [from, to)
    // (from a multiple of 8, and to unless it is the block's end), the sum
    // held in a register between the additions: the bits of `mix` adding
    // unit terms into dst in that order; with `fresh`, into silence
    // without reading dst. No source is dst.
    void (*sum_into)(float* dst, bool fresh, const float* const* src, std::size_t count, std::size_t from,
                     std::size_t to);
};

// dst[i] = src[i] for n frames, written past the caches (dst 16-byte
// aligned): for a block of sums that another core reads next, whose lines
// this core then never has to take back from it. The copy is seen by other
// threads once `stream_fence` has run, before whatever publishes it.
void stream_copy(float* dst, const float* src, std::size_t n);
void stream_fence();

// The loops this processor runs.
const SumLoops& sum_loops();
// The baseline build and the AVX2 build (none where it is not built), for
// the tests that hold them to the same bits.
const SumLoops& base_sum_loops();
const SumLoops* wide_sum_loops();

// `pk` where it is finite, else the largest finite |x[i] * gain|. Blocks
// holding an infinity are rare enough to be looked at twice.
inline float finite_peak(const float* x, std::size_t n, float pk, float gain = 1.0f) {
    if (std::isfinite(pk)) return pk;
    float finite = 0.0f;
    for (std::size_t i = 0; i < n; ++i) {
        const float v = std::fabs(x[i] * gain);
        if (v > finite && std::isfinite(v)) finite = v;
    }
    return finite;
}

// x[i] *= gain ramp; the peak of |x| afterwards (finite: infinities and
// samples that are not numbers are passed over, so that meters stay finite).
inline float scale_peak(float* x, std::size_t n, const Ramp& g) {
    return finite_peak(x, n, sum_loops().faded_peak(x, n, g.p, g.step, g.q));
}

// dst[i] = src[i] * gain ramp (the products `scale_peak` makes in place); the
// peak of |dst| afterwards.
inline float scale_peak_into(float* dst, const float* src, std::size_t n, const Ramp& g) {
    return finite_peak(dst, n, sum_loops().faded_into_peak(dst, src, n, g.p, g.step, g.q));
}

// The terms of a sum, gathered and then added in one pass over frames
// [from, to) of a block of `frames` (the whole block by default).
class Mix {
public:
    static constexpr std::size_t MAX = 40;
    explicit Mix(std::size_t frames) : n_(frames), from_(0), to_(frames) {}
    Mix(std::size_t frames, std::size_t from, std::size_t to) : n_(frames), from_(from), to_(to) {}
    ~Mix() { flush(); }
    Mix(const Mix&) = delete;
    Mix& operator=(const Mix&) = delete;

    void add(const Term& t) {
        if (count_ == MAX) flush();
        terms_[count_++] = t;
    }
    // Adds what was gathered (before a step that must see it done).
    void flush() {
        if (count_ > 0) sum_loops().mix(terms_, count_, from_, to_, n_);
        count_ = 0;
    }

private:
    std::size_t n_, from_, to_;
    std::size_t count_ = 0;
    Term terms_[MAX];
};

}  // namespace engine
