// Not under the sanitizers: signal measurements of in-memory kernels only.
// The partitioned convolver against direct convolution: exact to float
// rounding, with no latency, whatever the block length.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/common/convolve.hpp"
#include "signal.hpp"
#include "sound/sanitizers.hpp"

namespace {

using convolve::Convolver;
using convolve::Kernel;

std::vector<double> direct(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n) {
        double acc = 0;
        const std::size_t top = std::min(n + 1, h.size());
        for (std::size_t k = 0; k < top; ++k) acc += static_cast<double>(h[k]) * x[n - k];
        y[n] = acc;
    }
    return y;
}

// Runs both channels through the convolver in blocks of `block` frames.
sig::Stereo run(std::shared_ptr<const Kernel> k, sig::Stereo in, std::size_t block) {
    Convolver c(std::move(k), 2);
    for (std::size_t at = 0; at < in.l.size(); at += block) {
        const std::size_t n = std::min(block, in.l.size() - at);
        c.process(0, in.l.data() + at, n);
        c.process(1, in.r.data() + at, n);
        c.clock += n;
    }
    return in;
}

// Largest error against the reference, in dB below the reference's RMS.
double null_db(const std::vector<float>& got, const std::vector<double>& want) {
    double err = 0, energy = 0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        err = std::max(err, std::fabs(got[i] - want[i]));
        energy += want[i] * want[i];
    }
    return sig::db(err / std::sqrt(energy / static_cast<double>(want.size())));
}

// A decaying noise response with a silent stretch inside tier B.
std::vector<float> response(std::size_t n, std::uint32_t seed) {
    auto h = sig::noise(n, 1.0, seed);
    for (std::size_t i = 0; i < n; ++i) h[i] *= static_cast<float>(std::exp(-3.0 * static_cast<double>(i) / n));
    for (std::size_t i = 6200; i < std::min<std::size_t>(8400, n); ++i) h[i] = 0.0f;
    return h;
}

// Direct convolution by a response that is mostly silent, over its nonzero
// taps only, so that long responses stay quick to check.
std::vector<double> direct_sparse(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t k = 0; k < h.size(); ++k) {
        if (h[k] == 0.0f) continue;
        const double g = h[k];
        for (std::size_t n = k; n < x.size(); ++n) y[n] += g * x[n - k];
    }
    return y;
}

// A long response of `n` taps, silent but for its first taps, a stretch
// across each partition boundary below `n`, a tap every 997 and its last
// taps: every tier and the joins between them are used, some partitions are
// wholly silent.
std::vector<float> sparse_response(std::size_t n, std::uint32_t seed) {
    const auto noise = sig::noise(n, 1.0, seed);
    std::vector<float> h(n, 0.0f);
    auto keep = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < std::min(to, n); ++i)
            h[i] = noise[i] * static_cast<float>(std::exp(-2.0 * static_cast<double>(i) / 100000.0));
    };
    keep(0, 160);
    for (std::size_t b : {4096u, 32768u, 49152u, 65536u}) keep(b - std::min<std::size_t>(b, 40), b + 40);
    for (std::size_t i = 500; i < n; i += 997) keep(i, i + 1);
    keep(n - std::min<std::size_t>(n, 24), n);
    return h;
}

}  // namespace

TEST(Convolver, LongResponsesEqualDirectConvolution) {
    // Lengths at and around each tier boundary, in blocks of every kind:
    // single frames, odd lengths, the usual 512 and the whole signal.
#if defined(TDL_SANITIZED)
    const std::size_t lengths[] = {4097, 32767, 32769, 49153};  // the joins, at a quarter of the cost
#else
    const std::size_t lengths[] = {4095, 4097, 32767, 32768, 32769, 49153, 90001};
#endif
    for (std::size_t len : lengths) {
        SCOPED_TRACE(len);
        const auto h = sparse_response(len, static_cast<std::uint32_t>(len));
        const auto k = Kernel::make({h});
        const std::size_t frames = len + 17000;
        const sig::Stereo in(sig::noise(frames, 0.5, 11), sig::noise(frames, 0.5, 12));
        const auto want_l = direct_sparse(in.l, h), want_r = direct_sparse(in.r, h);
        for (std::size_t block : {frames, std::size_t{512}, std::size_t{37}, std::size_t{1}}) {
            SCOPED_TRACE(block);
            const auto out = run(k, in, block);
            EXPECT_LT(null_db(out.l, want_l), -100.0);
            EXPECT_LT(null_db(out.r, want_r), -100.0);
        }
    }
}

TEST(Convolver, EqualsDirectConvolutionWithoutLatencyInAnyBlocks) {
    const auto hl = response(11000, 7), hr = response(9000, 8);
    const auto k = Kernel::make({hl, hr});
    ASSERT_EQ(k->len, 11000u);
    ASSERT_EQ(k->channels[0].tiers.size(), 2u);
    EXPECT_EQ(k->channels[0].tiers[0].count, 31u);
    EXPECT_EQ(k->channels[0].tiers[1].count, 4u);  // (11000 - 4096) / 2048, rounded up
    const sig::Stereo in(sig::noise(14000, 0.5, 1), sig::noise(14000, 0.5, 2));
    const auto want_l = direct(in.l, hl), want_r = direct(in.r, hr);
    for (std::size_t block : {14000u, 512u, 37u, 1u}) {
        SCOPED_TRACE(block);
        const auto out = run(k, in, block);
        EXPECT_LT(null_db(out.l, want_l), -100.0);
        EXPECT_LT(null_db(out.r, want_r), -100.0);
    }
}

TEST(Convolver, PartitionsFollowTheResponse) {
    struct Case {
        const char* what;
        std::vector<float> h;
        bool head;
        std::size_t tier_a, tier_b, tier_c;  // partitions, 0 for none
    };
    auto ones = [](std::size_t n) { return std::vector<float>(n, 0.25f); };
    auto tap = [](std::size_t n, std::size_t at) {
        std::vector<float> h(n, 0.0f);
        h[at] = 1.0f;
        return h;
    };
    std::vector<float> late(6000, 0.0f);
    for (std::size_t i = 4200; i < 6000; ++i) late[i] = 0.1f;
    const Case cases[] = {
        {"128 taps: direct only", ones(128), true, 0, 0, 0},
        {"4096 taps", ones(4096), true, 31, 0, 0},
        {"4097 taps", ones(4097), true, 31, 1, 0},
        {"only the last of 4097 taps", tap(4097, 4096), false, 0, 1, 0},
        {"energy only past 4096", late, false, 0, 1, 0},
        {"32768 taps", ones(32768), true, 31, 14, 0},
        {"32769 taps", ones(32769), true, 31, 14, 1},
        {"only the last of 32769 taps", tap(32769, 32768), false, 0, 0, 1},
        {"65537 taps", ones(65537), true, 31, 14, 3},
        {"empty", {}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto k = Kernel::make({c.h});
        const auto& ch = k->channels.at(0);
        EXPECT_EQ(!ch.head.empty(), c.head);
        std::size_t a = 0, b = 0, cc = 0;
        for (const auto& t : ch.tiers) (t.part == 128 ? a : t.part == 2048 ? b : cc) = t.count;
        EXPECT_EQ(a, c.tier_a);
        EXPECT_EQ(b, c.tier_b);
        EXPECT_EQ(cc, c.tier_c);
        if (c.h.empty() || c.h.size() > 9000) continue;  // long ones: LongResponsesEqualDirectConvolution
        // Whatever the layout, the output is the direct convolution.
        const sig::Stereo in(sig::noise(9000, 0.5, 3), sig::noise(9000, 0.5, 4));
        const auto out = run(k, in, 300);
        EXPECT_LT(null_db(out.l, direct(in.l, c.h)), -100.0);
    }
}

TEST(Convolver, UnitImpulsesPassOrDelayExactly) {
    const sig::Stereo in(sig::noise(12000, 0.5, 5), sig::noise(12000, 0.5, 6));
    std::vector<float> at0(1, 1.0f), at5000(5001, 0.0f);
    at5000[5000] = 1.0f;
    const auto same = run(Kernel::make({at0}), in, 256);
    EXPECT_EQ(same.l, in.l);
    // A mono kernel serves both channels of the convolver.
    EXPECT_EQ(same.r, in.r);
    const auto late = run(Kernel::make({at5000}), in, 441);
    for (std::size_t i = 0; i < 5000; ++i) ASSERT_NEAR(late.l[i], 0.0f, 1e-6f) << i;
    for (std::size_t i = 5000; i < 12000; ++i) ASSERT_NEAR(late.l[i], in.l[i - 5000], 1e-6f) << i;
}

TEST(Convolver, TheClockLinesUpBothChannels) {
    // Advancing the clock between the channels of one block misplaces the
    // second channel's partitions; the first stays right.
    const auto h = response(6000, 9);
    const auto k = Kernel::make({h});
    sig::Stereo in(sig::noise(8192, 0.5, 10), sig::noise(8192, 0.5, 10));
    Convolver c(k, 2);
    for (std::size_t at = 0; at < 8192; at += 100) {
        const std::size_t n = std::min<std::size_t>(100, 8192 - at);
        c.process(0, in.l.data() + at, n);
        c.clock += n;
        c.process(1, in.r.data() + at, n);
    }
    const auto want = direct(sig::noise(8192, 0.5, 10), h);
    EXPECT_LT(null_db(in.l, want), -100.0);
    EXPECT_GT(null_db(in.r, want), -40.0);
}

TEST(Convolver, ChannelsOnOneInputEqualEachOnItsOwn) {
    // Channels that take the same input share its history and transforms;
    // each must still give, to the bit, what it gives processed on its own,
    // in blocks of any length, with the input one of the outputs or apart,
    // and taken over by `process` now and then. Responses of the same
    // partitions share (one with a silent head); a longer one with a tier
    // more cannot and takes each channel on its own.
    struct Case {
        std::vector<std::size_t> lengths;
        bool silent_head;
    };
    const Case cases[] = {{{5000, 4500}, false}, {{40000, 36000, 33000}, true}, {{3000, 40000}, false}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.lengths[1]);
        std::vector<std::vector<float>> hs;
        for (std::size_t c = 0; c < cs.lengths.size(); ++c) {
            hs.push_back(response(cs.lengths[c], static_cast<std::uint32_t>(20 + c)));
            if (cs.silent_head && c == 1) std::fill_n(hs.back().begin(), convolve::HEAD, 0.0f);
        }
        const auto k = Kernel::make(hs);
        const std::size_t ch = hs.size(), frames = 45000;
        const auto in = sig::noise(frames, 0.5, 31);
        Convolver alone(k, ch), shared(k, ch);
        std::vector<std::vector<float>> want(ch, in), got(ch, std::vector<float>(frames));
        for (std::size_t at = 0, b = 0; at < frames; ++b) {
            const std::size_t n = std::min<std::size_t>(1 + (b * 53) % 300, frames - at);
            for (std::size_t c = 0; c < ch; ++c) alone.process(c, want[c].data() + at, n);
            alone.clock += n;
            float* out[Convolver::SAME_MAX];
            for (std::size_t c = 0; c < ch; ++c) out[c] = got[c].data() + at;
            if (b % 7 == 5) {
                for (std::size_t c = 0; c < ch; ++c) {
                    std::copy_n(in.data() + at, n, out[c]);
                    shared.process(c, out[c], n);
                }
            } else if (b % 2 == 0) {
                std::copy_n(in.data() + at, n, out[0]);
                shared.process_same(0, ch, out[0], out, n);
            } else {
                shared.process_same(0, ch, in.data() + at, out, n);
            }
            shared.clock += n;
            at += n;
        }
        for (std::size_t c = 0; c < ch; ++c) {
            SCOPED_TRACE(c);
            EXPECT_EQ(got[c], want[c]);
            EXPECT_GT(sig::rms(got[c]), 0.1);
        }
    }
}
