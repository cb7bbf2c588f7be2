// Not under the sanitizers: signal measurements of in-memory kernels only.
#include "sound/oversample.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <vector>

namespace {

using oversample::Oversampler;

constexpr double PI = std::numbers::pi;

// Amplitude of the component in DFT bin `bin` of the samples (a whole
// number of cycles fits the window, so there is no leakage).
double bin_amplitude(std::span<const double> x, std::size_t bin) {
    std::complex<double> acc{0.0, 0.0};
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double ph = -2.0 * PI * static_cast<double>(bin) * static_cast<double>(i) / n;
        acc += x[i] * std::complex<double>(std::cos(ph), std::sin(ph));
    }
    return 2.0 * std::abs(acc) / n;
}

double db(double ratio) { return 20.0 * std::log10(ratio); }

std::vector<float> sine(std::size_t n, double cycles_per_sample, double amp = 0.5) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(amp * std::sin(2.0 * PI * cycles_per_sample * static_cast<double>(i)));
    return v;
}

std::vector<float> noise(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& s : v) s = d(rng);
    return v;
}

// Runs the whole signal up, in blocks of `block` samples.
std::vector<double> run_up(Oversampler& os, const std::vector<float>& in, std::size_t block) {
    std::vector<double> out(2 * in.size());
    for (std::size_t p = 0; p < in.size(); p += block) {
        const std::size_t n = std::min(block, in.size() - p);
        EXPECT_EQ(os.up(std::span(in).subspan(p, n), std::span(out).subspan(2 * p, 2 * n)), 2 * n);
    }
    return out;
}

std::vector<float> run_down(Oversampler& os, const std::vector<double>& in, std::size_t block) {
    std::vector<float> out(in.size() / 2);
    for (std::size_t p = 0; p < out.size(); p += block) {
        const std::size_t n = std::min(block, out.size() - p);
        EXPECT_EQ(os.down(std::span(in).subspan(2 * p, 2 * n), std::span(out).subspan(p, n)), n);
    }
    return out;
}

bool memory_clean(const oversample::Chains& c) {
    for (const auto* list : {&c.last_in, &c.last_out})
        for (double v : *list)
            if (!std::isfinite(v) || (v != 0.0 && std::fabs(v) < 1e-30)) return false;
    return true;
}

bool memory_zero(const oversample::Chains& c) {
    for (const auto* list : {&c.last_in, &c.last_out})
        for (double v : *list)
            if (v != 0.0) return false;
    return true;
}

TEST(Oversampler, CoefficientsAreTheHalfBandDesign) {
    const double expected[] = {0.03270139024814258, 0.12292192727433598, 0.25092452931490206,
                               0.39384824646144356, 0.5334382037734813,  0.659440556757765,
                               0.769175179754028,   0.865498072577736,   0.9549727484449697};
    const auto& c = oversample::coefs::C();
    ASSERT_EQ(c.size(), std::size(expected));
    for (std::size_t i = 0; i < c.size(); ++i) EXPECT_NEAR(c[i], expected[i], 1e-12) << "coefficient " << i;
    // Worked out once: every caller sees the same list.
    EXPECT_EQ(&oversample::coefs::C(), &c);
}

TEST(Oversampler, NewConverterHasZeroMemoryForEveryStage) {
    const Oversampler os = Oversampler::make();
    for (const auto* ch : {&os.up_chain, &os.down_chain}) {
        EXPECT_EQ(ch->last_in.size(), oversample::STAGES);
        EXPECT_EQ(ch->last_out.size(), oversample::STAGES);
        EXPECT_TRUE(memory_zero(*ch));
    }
}

TEST(Oversampler, ConstantInputSettlesToOne) {
    Oversampler os = Oversampler::make();
    const std::vector<float> in(4096, 1.0f);
    const auto up = run_up(os, in, 512);
    const auto down = run_down(os, up, 512);
    for (std::size_t i = up.size() - 512; i < up.size(); ++i) ASSERT_NEAR(up[i], 1.0, 1e-9) << i;
    for (std::size_t i = down.size() - 256; i < down.size(); ++i) ASSERT_NEAR(down[i], 1.0f, 1e-6f) << i;
}

// A tone below the band edge comes through the doubled rate and back at
// full level, and sounds at full level at the doubled rate too.
TEST(Oversampler, PassbandToneKeepsItsLevel) {
    constexpr std::size_t N = 4096, SKIP = 4096;
    for (std::size_t bin : {41u, 410u, 1024u, 1638u, 1843u}) {  // 0.01 .. 0.45 of the rate
        SCOPED_TRACE(bin);
        Oversampler os = Oversampler::make();
        const auto in = sine(SKIP + N, static_cast<double>(bin) / N);
        const auto up = run_up(os, in, 512);
        const auto down = run_down(os, up, 512);
        const double up_amp = bin_amplitude(std::span(up).subspan(2 * SKIP, 2 * N), bin);
        EXPECT_NEAR(db(up_amp / 0.5), 0.0, 0.01);
        const std::vector<double> back(down.begin() + SKIP, down.end());
        EXPECT_NEAR(db(bin_amplitude(back, bin) / 0.5), 0.0, 0.01);
    }
}

// At the doubled rate, a tone at f must not leave its mirror image at
// (rate - f) behind.
TEST(Oversampler, UpRejectsTheMirrorImage) {
    constexpr std::size_t N = 4096, SKIP = 4096;
    for (std::size_t bin : {41u, 410u, 1024u, 1638u, 1800u}) {
        SCOPED_TRACE(bin);
        Oversampler os = Oversampler::make();
        const auto in = sine(SKIP + N, static_cast<double>(bin) / N);
        const auto up = run_up(os, in, 512);
        const auto window = std::span(up).subspan(2 * SKIP, 2 * N);
        const double tone = bin_amplitude(window, bin);
        const double image = bin_amplitude(window, N - bin);
        EXPECT_LT(db(image / tone), -100.0);
    }
}

// Content above the base band at the doubled rate is removed by `down`
// instead of folding back.
TEST(Oversampler, DownRejectsContentAboveTheBaseBand) {
    constexpr std::size_t N = 4096, SKIP = 4096;
    for (std::size_t bin : {2253u, 2600u, 3200u, 4000u}) {  // of 2N bins at the doubled rate: 0.55 .. 0.98 of the base rate
        SCOPED_TRACE(bin);
        Oversampler os = Oversampler::make();
        std::vector<double> hi(2 * (SKIP + N));
        for (std::size_t i = 0; i < hi.size(); ++i)
            hi[i] = 0.5 * std::sin(2.0 * PI * static_cast<double>(bin) * static_cast<double>(i) / (2.0 * N));
        const auto down = run_down(os, hi, 512);
        const std::vector<double> back(down.begin() + SKIP, down.end());
        // It would fold to bin (2N - bin) of the base rate.
        EXPECT_LT(db(bin_amplitude(back, 2 * N - bin) / 0.5), -100.0);
    }
}

TEST(Oversampler, SilenceLeavesMemoryAtExactZeros) {
    Oversampler os = Oversampler::make();
    auto in = noise(2048, 7);
    in.resize(2048 + 100 * 512, 0.0f);
    std::vector<double> up(1024);
    std::vector<float> down(512);
    for (std::size_t p = 0; p < in.size(); p += 512) {
        os.up(std::span(in).subspan(p, 512), up);
        os.down(up, down);
        // Decaying memory never holds subnormal values between calls.
        ASSERT_TRUE(memory_clean(os.up_chain));
        ASSERT_TRUE(memory_clean(os.down_chain));
    }
    EXPECT_TRUE(memory_zero(os.up_chain));
    EXPECT_TRUE(memory_zero(os.down_chain));
    for (double v : up) EXPECT_EQ(v, 0.0);
    for (float v : down) EXPECT_EQ(v, 0.0f);
}

// A non-finite sample spoils the rest of its own call only.
TEST(Oversampler, NonFiniteInputSpoilsOnlyItsCall) {
    for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                      std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        Oversampler os = Oversampler::make();
        auto in = sine(64, 0.05);
        in[20] = bad;
        std::vector<double> up(128);
        std::vector<float> down(64);
        os.up(in, up);
        for (std::size_t i = 0; i < 40; ++i) EXPECT_TRUE(std::isfinite(up[i])) << i;
        for (std::size_t i = 40; i < 128; ++i) EXPECT_FALSE(std::isfinite(up[i])) << i;
        os.down(up, down);
        for (std::size_t i = 0; i < 20; ++i) EXPECT_TRUE(std::isfinite(down[i])) << i;
        for (std::size_t i = 20; i < 64; ++i) EXPECT_FALSE(std::isfinite(down[i])) << i;
        EXPECT_TRUE(memory_clean(os.up_chain));
        EXPECT_TRUE(memory_clean(os.down_chain));

        // The next call works from clean memory.
        const auto next = sine(4096, 0.0625);
        const auto up2 = run_up(os, next, 512);
        const auto down2 = run_down(os, up2, 512);
        for (double v : up2) ASSERT_TRUE(std::isfinite(v));
        for (float v : down2) ASSERT_TRUE(std::isfinite(v));
        const std::vector<double> tail(down2.end() - 2048, down2.end());
        EXPECT_NEAR(db(bin_amplitude(tail, 128) / 0.5), 0.0, 0.01);
    }
}

TEST(Oversampler, BlockSizeDoesNotChangeTheOutput) {
    const auto in = noise(3000, 11);
    Oversampler whole = Oversampler::make();
    const auto up_whole = run_up(whole, in, in.size());
    const auto down_whole = run_down(whole, up_whole, in.size());
    for (std::size_t block : {1u, 3u, 64u, 512u}) {
        SCOPED_TRACE(block);
        Oversampler split = Oversampler::make();
        const auto up_split = run_up(split, in, block);
        const auto down_split = run_down(split, up_split, block);
        EXPECT_EQ(up_split, up_whole);
        EXPECT_EQ(down_split, down_whole);
    }
}

// A buffer too small for the request is filled as far as it reaches and
// never written past.
TEST(Oversampler, ShortBuffersAreNotOverrun) {
    Oversampler os = Oversampler::make();
    const auto in = sine(10, 0.1);
    std::vector<double> up(13, 99.0);  // room for 6 input samples and one spare slot
    EXPECT_EQ(os.up(in, std::span(up).first(13)), 12u);
    EXPECT_EQ(up[12], 99.0);
    std::vector<float> down(8, 99.0f);
    EXPECT_EQ(os.down(std::span<const double>(up).first(11), std::span(down).first(8)), 5u);  // odd input: 5 pairs
    for (std::size_t i = 5; i < 8; ++i) EXPECT_EQ(down[i], 99.0f);
}

// A chain without memory for every stage gives silence instead of reading
// past its end.
TEST(Oversampler, IncompleteChainGivesSilence) {
    Oversampler os = Oversampler::make();
    os.up_chain = oversample::Chains::make(4);
    os.down_chain = oversample::Chains::make(0);
    const auto in = sine(16, 0.1);
    std::vector<double> up(32, 99.0);
    std::vector<float> down(16, 99.0f);
    EXPECT_EQ(os.up(in, up), 32u);
    EXPECT_EQ(os.down(up, down), 16u);
    for (double v : up) EXPECT_EQ(v, 0.0);
    for (float v : down) EXPECT_EQ(v, 0.0f);
}

// Two channels converted down side by side give each channel's own bits,
// over blocks of several sizes, with a non-finite sample in one channel
// spoiling only that channel's call; the memory ends as each channel's own.
// Both forms of the paired converter: plain, and wide where the processor
// runs it.
class PairedOversampler : public ::testing::TestWithParam<bool> {};

TEST_P(PairedOversampler, DownGivesEachChannelsBits) {
    const bool wide = GetParam();
    const auto nl = noise(2400, 3), nr = noise(2400, 5);
    std::vector<double> in_l(nl.begin(), nl.end()), in_r(nr.begin(), nr.end());
    in_r[1000] = std::numeric_limits<double>::quiet_NaN();
    Oversampler one_l = Oversampler::make(), one_r = Oversampler::make();
    Oversampler pair_l = Oversampler::make(), pair_r = Oversampler::make();
    std::size_t at = 0;
    for (std::size_t block : {64u, 3u, 512u, 1u, 100u, 520u}) {
        SCOPED_TRACE(block);
        std::vector<float> a_l(block), a_r(block), b_l(block), b_r(block);
        const std::span<const double> l = std::span<const double>(in_l).subspan(2 * at, 2 * block);
        const std::span<const double> r = std::span<const double>(in_r).subspan(2 * at, 2 * block);
        one_l.down(l, a_l);
        one_r.down(r, a_r);
        EXPECT_EQ(oversample::down_pair(pair_l, pair_r, l, r, b_l, b_r, wide), block);
        for (std::size_t i = 0; i < block; ++i) {
            EXPECT_EQ(std::isnan(a_l[i]), std::isnan(b_l[i])) << i;
            EXPECT_EQ(std::isnan(a_r[i]), std::isnan(b_r[i])) << i;
            if (!std::isnan(a_l[i])) {
                EXPECT_EQ(a_l[i], b_l[i]) << i;
            }
            if (!std::isnan(a_r[i])) {
                EXPECT_EQ(a_r[i], b_r[i]) << i;
            }
        }
        EXPECT_EQ(pair_l.down_chain.last_in, one_l.down_chain.last_in);
        EXPECT_EQ(pair_l.down_chain.last_out, one_l.down_chain.last_out);
        EXPECT_EQ(pair_r.down_chain.last_out, one_r.down_chain.last_out);
        EXPECT_EQ(pair_r.down_chain.last_in, one_r.down_chain.last_in);
        at += block;
    }
}

// Two channels converted up side by side give each channel's own bits and
// leave each channel's own memory, over blocks of several sizes, with a
// non-finite sample in one channel spoiling only that channel.
TEST_P(PairedOversampler, UpGivesEachChannelsBits) {
    const bool wide = GetParam();
    const auto nl = noise(1200, 7), nr = noise(1200, 9);
    std::vector<float> in_l(nl.begin(), nl.end()), in_r(nr.begin(), nr.end());
    in_r[500] = std::numeric_limits<float>::infinity();
    Oversampler one_l = Oversampler::make(), one_r = Oversampler::make();
    Oversampler pair_l = Oversampler::make(), pair_r = Oversampler::make();
    std::size_t at = 0;
    for (std::size_t block : {64u, 3u, 512u, 1u, 100u, 520u}) {
        SCOPED_TRACE(block);
        std::vector<double> a_l(2 * block), a_r(2 * block), b_l(2 * block), b_r(2 * block);
        const std::span<const float> l = std::span<const float>(in_l).subspan(at, block);
        const std::span<const float> r = std::span<const float>(in_r).subspan(at, block);
        one_l.up(l, a_l);
        one_r.up(r, a_r);
        EXPECT_EQ(oversample::up_pair(pair_l, pair_r, l, r, b_l, b_r, wide), 2 * block);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < 2 * block; ++i) {
            wrong += std::isnan(a_l[i]) ? !std::isnan(b_l[i]) : a_l[i] != b_l[i];
            wrong += std::isnan(a_r[i]) ? !std::isnan(b_r[i]) : a_r[i] != b_r[i];
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(pair_l.up_chain.last_in, one_l.up_chain.last_in);
        EXPECT_EQ(pair_l.up_chain.last_out, one_l.up_chain.last_out);
        EXPECT_EQ(pair_r.up_chain.last_in, one_r.up_chain.last_in);
        EXPECT_EQ(pair_r.up_chain.last_out, one_r.up_chain.last_out);
        at += block;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, PairedOversampler, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Wide" : "Plain"; });

}  // namespace
