// The fader, peak and sum loops of both builds against the documented
// arithmetic, frame by frame: a ramp's gain p + step * (i + 1) with the
// last frame at q, each product and sum its own rounding, peaks that pass
// over samples that are not numbers, sums that keep the order of their terms
// whether a block is added whole or in stretches.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "float_bits.hpp"
#include "engine/sums.hpp"

using namespace engine;

namespace {

std::vector<const SumLoops*> builds() {
    std::vector<const SumLoops*> v{&base_sum_loops()};
    if (const SumLoops* w = wide_sum_loops()) v.push_back(w);
    return v;
}

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-2.0f, 2.0f);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

// Frame i's gain, as a ramp of n frames gives it.
float gain_at(float p, float step, float q, std::size_t i, std::size_t n) {
    if (p == q || i + 1 == n) return q;
    const float frame = static_cast<float>(static_cast<std::int32_t>(i) + 1);
    const volatile float scaled = step * frame;  // rounded on its own
    return p + scaled;
}

float peak_of(const std::vector<float>& x) {
    float pk = 0.0f;
    for (float v : x)
        if (!std::isnan(v) && std::fabs(v) > pk) pk = std::fabs(v);
    return pk;
}

using float_bits::same_bits;

struct Gain {
    const char* name;
    float from, to;
};
const Gain GAINS[] = {{"flat", 0.7f, 0.7f}, {"rising", 0.1f, 0.93f}, {"falling", 1.3f, 0.0f}, {"silent", 0.0f, 0.0f}};
const std::size_t LENGTHS[] = {1, 2, 7, 8, 9, 63, 64, 65, 511, 512};

}  // namespace

TEST(SumLoops, FadersScaleFrameByFrameAndFindThePeak) {
    for (const SumLoops* k : builds())
        for (const Gain& g : GAINS)
            for (std::size_t n : LENGTHS) {
                const std::string what = std::string(g.name) + " over " + std::to_string(n) +
                                         (k == &base_sum_loops() ? " (baseline)" : " (wide)");
                std::vector<float> src = noise(n, static_cast<unsigned>(n));
                if (n > 4) {
                    src[n / 2] = std::numeric_limits<float>::quiet_NaN();  // passed over by the peak
                    src[n - 2] = 5.0f;                                     // the loudest, late in the block
                }
                const Ramp r(g.from, g.to, n);
                std::vector<float> want(n);
                for (std::size_t i = 0; i < n; ++i) want[i] = src[i] * gain_at(r.p, r.step, r.q, i, n);

                std::vector<float> into(n, 9.0f), in_place = src;
                const float pk_into = k->faded_into_peak(into.data(), src.data(), n, r.p, r.step, r.q);
                const float pk_place = k->faded_peak(in_place.data(), n, r.p, r.step, r.q);
                EXPECT_TRUE(same_bits(into, want)) << what;
                EXPECT_TRUE(same_bits(in_place, want)) << what;
                EXPECT_EQ(pk_into, peak_of(want)) << what;
                EXPECT_EQ(pk_place, peak_of(want)) << what;
            }
}

TEST(SumLoops, PeaksStayFiniteAroundAnInfinity) {
    std::vector<float> x = noise(100, 3);
    x[40] = std::numeric_limits<float>::infinity();
    x[41] = -7.5f;
    for (const SumLoops* k : builds()) {
        std::vector<float> y = x;
        EXPECT_EQ(finite_peak(y.data(), y.size(), k->faded_peak(y.data(), y.size(), 1.0f, 0.0f, 1.0f)), 7.5f);
    }
}

// Several sends and an output of one node into shared destinations: every
// sample takes its additions in the order of the terms. A destination that
// holds nothing yet (here: samples that are not numbers) takes its first
// term as an addition into silence.
TEST(SumLoops, MixAddsEveryTermInItsOrder) {
    for (const SumLoops* k : builds())
        for (std::size_t n : LENGTHS) {
            const std::vector<float> pre = noise(n, 11), out = noise(n, 12);
            std::vector<std::vector<float>> dst = {noise(n, 21), noise(n, 22),
                                                   std::vector<float>(n, std::numeric_limits<float>::quiet_NaN())};
            const Ramp rising(0.2f, 0.9f, n), flat(0.5f, 0.5f, n), falling(1.0f, 0.25f, n);
            struct Spec {
                std::size_t dst;
                const std::vector<float>* src;
                const Ramp* g;  // none: added as it is
                bool fresh = false;
            };
            const Spec specs[] = {{0, &pre, &rising}, {1, &out, &flat},         {0, &out, &falling},
                                  {0, &out, nullptr}, {2, &pre, &falling, true}, {1, &pre, &rising},
                                  {2, &out, nullptr}};
            std::vector<std::vector<float>> want = dst;
            for (const Spec& s : specs)
                for (std::size_t i = 0; i < n; ++i) {
                    const float v = (*s.src)[i];
                    const float before = s.fresh ? 0.0f : want[s.dst][i];
                    if (!s.g) {
                        want[s.dst][i] = before + v;
                    } else {
                        const volatile float product = gain_at(s.g->p, s.g->step, s.g->q, i, n) * v;
                        want[s.dst][i] = before + product;
                    }
                }
            // The whole block at once, or cut into stretches (as threads
            // share a block's sums): the same bits either way.
            std::vector<std::vector<std::size_t>> cuts = {{0, n}};
            if (n >= 16) cuts.push_back({0, n / 16 * 8, n});
            if (n >= 64) cuts.push_back({0, 8, 24, n / 8 * 8, n});
            for (const auto& cut : cuts) {
                std::vector<std::vector<float>> got = dst;
                std::vector<Term> terms;
                for (const Spec& s : specs)
                    terms.push_back(s.g ? Term(got[s.dst].data(), s.src->data(), *s.g, s.fresh)
                                        : Term(got[s.dst].data(), s.src->data(), s.fresh));
                for (std::size_t c = 0; c + 1 < cut.size(); ++c) k->mix(terms.data(), terms.size(), cut[c], cut[c + 1], n);
                for (std::size_t d = 0; d < dst.size(); ++d)
                    EXPECT_TRUE(same_bits(got[d], want[d]))
                        << "destination " << d << " over " << n << " in " << cut.size() - 1 << " stretches"
                        << (k == &base_sum_loops() ? " (baseline)" : " (wide)");
            }
        }
}

// A node's flat fader and its sends and output in one pass: the same bits
// in every destination as the fader's pass followed by the sum of its terms,
// and the same peak, for every number of sends of each kind, into sums
// shared by several terms, holding nothing yet or holding samples.
TEST(SumLoops, FadedSumsMatchTheFaderThenTheMix) {
    const std::size_t n = 512;
    std::vector<float> src = noise(n, 31);
    src[100] = std::numeric_limits<float>::quiet_NaN();  // passed over by the peak
    src[300] = -4.0f;                                    // the loudest
    src[301] = -0.0f;
    struct Shape {
        std::size_t pre, post;
        std::size_t dst[5];  // of each term in order, the output last
        bool fresh[5];
    };
    const Shape shapes[] = {
        {0, 0, {0}, {false}},
        {0, 0, {0}, {true}},
        {1, 0, {1, 0}, {true, false}},
        {0, 1, {1, 0}, {false, true}},
        {1, 1, {1, 2, 0}, {false, false, false}},
        {1, 1, {1, 1, 1}, {true, false, false}},
        {2, 0, {0, 1, 0}, {false, true, false}},
        {0, 2, {2, 1, 2}, {true, false, false}},
        {2, 2, {1, 2, 3, 1, 0}, {false, true, false, false, true}},
    };
    for (const SumLoops* k : builds())
        for (const Shape& sh : shapes)
            for (const float gain : {0.73f, 0.0f}) {
                const std::size_t count = sh.pre + sh.post + 1;
                const float gains[] = {0.31f, 1.7f, 0.05f, 0.9f};
                std::vector<std::vector<float>> dst;
                for (unsigned d = 0; d < 4; ++d) dst.push_back(noise(n, 40 + d));
                for (std::size_t t = 0; t < count; ++t)
                    if (sh.fresh[t]) dst[sh.dst[t]].assign(n, std::numeric_limits<float>::quiet_NaN());

                // The fader's pass, then the terms through `mix`.
                std::vector<std::vector<float>> want = dst;
                std::vector<float> faded(n);
                const float want_pk = k->faded_into_peak(faded.data(), src.data(), n, gain, 0.0f, gain);
                std::vector<Term> terms;
                for (std::size_t t = 0; t < count; ++t) {
                    float* d = want[sh.dst[t]].data();
                    if (t + 1 == count)
                        terms.push_back(Term(d, faded.data(), sh.fresh[t]));
                    else
                        terms.push_back(Term(d, t < sh.pre ? src.data() : faded.data(), Ramp(gains[t], gains[t], n),
                                             sh.fresh[t]));
                }
                k->mix(terms.data(), terms.size(), 0, n, n);

                std::vector<std::vector<float>> got = dst;
                std::vector<FaderTerm> ft;
                for (std::size_t t = 0; t < count; ++t)
                    ft.push_back(FaderTerm{got[sh.dst[t]].data(), t + 1 == count ? 1.0f : gains[t], t >= sh.pre,
                                           sh.fresh[t]});
                const float pk = k->faded_sums(src.data(), n, gain, ft.data(), sh.pre, sh.post);
                const std::string what = std::to_string(sh.pre) + " pre, " + std::to_string(sh.post) + " post, gain " +
                                         std::to_string(gain) + (k == &base_sum_loops() ? " (baseline)" : " (wide)");
                EXPECT_EQ(pk, want_pk) << what;
                for (std::size_t d = 0; d < dst.size(); ++d)
                    EXPECT_TRUE(same_bits(got[d], want[d])) << "destination " << d << ", " << what;
            }
}

// The same pass over a clip's samples at a level, read in place: the bits of
// writing 0 + level * src[i] first and passing that, in every destination
// and the peak, for every number of sends of each kind, with -0, a sample
// that is not a number and one whose product overflows among the samples.
TEST(SumLoops, PlayedSumsMatchWritingThePairFirst) {
    const std::size_t n = 512;
    std::vector<float> src = noise(n, 71);
    src[10] = -0.0f;
    src[11] = std::numeric_limits<float>::quiet_NaN();
    src[12] = std::numeric_limits<float>::max();
    for (const SumLoops* k : builds())
        for (std::size_t pre = 0; pre <= FADER_SENDS; ++pre)
            for (std::size_t post = 0; post <= FADER_SENDS; ++post)
                for (const float level : {0.79432821f, 1.0f, 0.0f, 3.5f}) {
                    const std::size_t count = pre + post + 1;
                    std::vector<float> pair(n);
                    for (std::size_t i = 0; i < n; ++i) pair[i] = 0.0f + level * src[i];
                    std::vector<std::vector<float>> want, got;
                    for (unsigned d = 0; d < 3; ++d) want.push_back(noise(n, 80 + d));
                    got = want;
                    std::vector<FaderTerm> tw, tg;
                    const float gains[] = {0.31f, 1.7f, 0.05f, 0.9f};
                    for (std::size_t t = 0; t < count; ++t) {
                        const std::size_t d = t % 3;
                        const float g = t + 1 == count ? 1.0f : gains[t];
                        const bool fresh = t == 1;
                        tw.push_back(FaderTerm{want[d].data(), g, t >= pre, fresh});
                        tg.push_back(FaderTerm{got[d].data(), g, t >= pre, fresh});
                    }
                    const float want_pk = k->faded_sums(pair.data(), n, 0.63f, tw.data(), pre, post);
                    const float pk = k->played_sums(src.data(), level, n, 0.63f, tg.data(), pre, post);
                    const std::string what = std::to_string(pre) + " pre, " + std::to_string(post) + " post, level " +
                                             std::to_string(level) +
                                             (k == &base_sum_loops() ? " (baseline)" : " (wide)");
                    EXPECT_TRUE(same_bits(std::vector<float>{pk}, std::vector<float>{want_pk})) << what;
                    for (std::size_t d = 0; d < 3; ++d)
                        EXPECT_TRUE(same_bits(got[d], want[d])) << "destination " << d << ", " << what;
                }
}

// A fold of many sums into one: the same bits as `mix` adding them as unit
// terms in their order, over whole blocks and stretches of every length the
// folds cut, into a sum holding samples or nothing yet (and then never read:
// here samples that are not numbers), with -0 and numbers that are not
// finite among the sources.
TEST(SumLoops, SumIntoMatchesTheMixOfItsSources) {
    for (const SumLoops* k : builds())
        for (std::size_t n : LENGTHS)
            for (const std::size_t count : {1u, 2u, 3u, 7u})
                for (const bool fresh : {false, true}) {
                    std::vector<std::vector<float>> src;
                    for (std::size_t j = 0; j < count; ++j) src.push_back(noise(n, 50 + static_cast<unsigned>(j)));
                    src[0][0] = -0.0f;
                    if (n > 5) src[count - 1][5] = std::numeric_limits<float>::infinity();
                    if (n > 6) src[0][6] = std::numeric_limits<float>::quiet_NaN();
                    const std::vector<float> held =
                        fresh ? std::vector<float>(n, std::numeric_limits<float>::quiet_NaN()) : noise(n, 60);
                    std::vector<const float*> from;
                    for (const auto& s : src) from.push_back(s.data());
                    std::vector<std::vector<std::size_t>> cuts = {{0, n}};
                    if (n >= 32) cuts.push_back({0, n / 32 * 16, n});
                    if (n >= 64) cuts.push_back({0, 8, 48, n / 8 * 8, n});
                    for (const auto& cut : cuts) {
                        std::vector<float> want = held, got = held;
                        std::vector<Term> terms;
                        for (std::size_t j = 0; j < count; ++j) terms.push_back(Term(want.data(), from[j], fresh && j == 0));
                        for (std::size_t c = 0; c + 1 < cut.size(); ++c) {
                            k->mix(terms.data(), terms.size(), cut[c], cut[c + 1], n);
                            k->sum_into(got.data(), fresh, from.data(), count, cut[c], cut[c + 1]);
                        }
                        EXPECT_TRUE(same_bits(got, want))
                            << count << " sources over " << n << " in " << cut.size() - 1 << " stretches"
                            << (fresh ? ", fresh" : "") << (k == &base_sum_loops() ? " (baseline)" : " (wide)");
                    }
                }
}
