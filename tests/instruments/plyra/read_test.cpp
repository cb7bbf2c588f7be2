#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "instruments/plyra/read.hpp"

namespace {

struct Mono {
    std::vector<float> x;
    sampler::Sample view() const { return {x.data(), x.data(), x.size()}; }
};

Mono mono_sine(std::size_t n, double cycles_per_frame, double phase = 0.0) {
    Mono m;
    m.x.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        m.x[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * cycles_per_frame * i + phase));
    return m;
}

// Level of `y` in dB relative to full scale sine (RMS of 1/sqrt(2)).
double level_db(const std::vector<double>& y) {
    double e = 0.0;
    for (double v : y) e += v * v;
    return 10.0 * std::log10(std::max(e / y.size(), 1e-30) * 2.0);
}

}  // namespace

TEST(SincTable, KernelValues) {
    const auto& t = sampler::sinc_table();
    EXPECT_EQ(t.size(), 2050u);
    EXPECT_EQ(t[0], 0.94f);
    EXPECT_NEAR(t[256], 0.05598, 1e-5);
    EXPECT_NEAR(t[512], -0.04534, 1e-5);
    EXPECT_NEAR(t[2047], -0.0000539, 1e-6);
    EXPECT_EQ(t[2048], 0.0f);
    EXPECT_EQ(t[2049], 0.0f);
    EXPECT_NEAR(sampler::bessel_i0(8.6), 750.4612, 1e-3);
}

TEST(SincTable, BuiltOnceWhenManyThreadsAskTogether) {
    std::vector<const sampler::SincTable*> seen(8);
    std::vector<std::thread> ts;
    for (std::size_t i = 0; i < seen.size(); ++i) ts.emplace_back([&, i] { seen[i] = &sampler::sinc_table(); });
    for (auto& th : ts) th.join();
    for (auto* s : seen) EXPECT_EQ(s, seen[0]);
}

TEST(SampleRead, ConstantStaysConstantAwayFromTheEnds) {
    Mono c;
    c.x.assign(400, 0.5f);
    for (double r : {0.25, 1.0, 1.7, 4.0, 10.0})
        for (double p : {100.0, 100.25, 150.5, 200.999}) {
            const auto v = sampler::read(c.view(), p, r, 1);
            EXPECT_NEAR(v.left, 0.5, 1e-6) << "r " << r << " p " << p;
            EXPECT_NEAR(sampler::read(c.view(), p, r, 0).left, 0.5, 1e-9);
        }
}

TEST(SampleRead, EdgesPullTowardZero) {
    Mono c;
    c.x.assign(64, 1.0f);
    // Before the first frame: the out-of-range taps count in the weights only.
    const auto s = sampler::read(c.view(), -0.5, 1.0, 1);
    EXPECT_GT(s.left, 0.2);
    EXPECT_LT(s.left, 0.8);
    // Hermite at -0.5: frames -2..1 with the negative ones 0 → (x0=0, x1=1 ...).
    const auto h = sampler::read(c.view(), -0.5, 1.0, 0);
    EXPECT_NEAR(h.left, 0.5, 1e-12);
    // Far outside, nothing.
    EXPECT_EQ(sampler::read(c.view(), -100.0, 1.0, 1).left, 0.0);
    EXPECT_EQ(sampler::read(c.view(), NAN, 1.0, 1).left, 0.0);
    EXPECT_EQ(sampler::read(c.view(), 1e300, 1.0, 0).left, 0.0);
}

TEST(SampleRead, StereoChannelsReadApart) {
    std::vector<float> l(64, 0.25f), r(64, -0.75f);
    const sampler::Sample s{l.data(), r.data(), 64};
    for (std::uint8_t q : {0, 1}) {
        const auto v = sampler::read(s, 30.3, 1.3, q);
        EXPECT_NEAR(v.left, 0.25, 1e-6);
        EXPECT_NEAR(v.right, -0.75, 1e-6);
    }
}

// A sine well inside the band, read at a fractional offset: the error to the
// true, shifted sine is the interpolation's noise.
TEST(SampleRead, InBandSineReadBetweenFrames) {
    const double f = 0.1;  // cycles per frame (4.8 kHz at 48 kHz)
    const Mono m = mono_sine(4096, f);
    for (std::uint8_t q : {0, 1}) {
        std::vector<double> err;
        for (std::size_t i = 1000; i < 3000; ++i) {
            const double p = i + 0.37;
            err.push_back(sampler::read(m.view(), p, 1.0, q).left - std::sin(2.0 * std::numbers::pi * f * p));
        }
        const double db = level_db(err);
        if (q == 0) EXPECT_LT(db, -40.0) << db;
        else EXPECT_LT(db, -80.0) << db;
        std::printf("quality %d in-band error %.1f dB\n", q, db);
    }
}

// Transposing up by an octave: a sine at 0.35 of the rate would land above
// Nyquist and fold back. The sinc reader widens its kernel and removes it;
// Hermite lets most of it through.
TEST(SampleRead, OctaveUpRemovesWhatWouldAlias) {
    const Mono m = mono_sine(8192, 0.35);
    std::vector<double> sinc, herm;
    for (std::size_t i = 1000; i < 3000; ++i) {
        const double p = i * 2.0 + 0.13;
        sinc.push_back(sampler::read(m.view(), p, 2.0, 1).left);
        herm.push_back(sampler::read(m.view(), p, 2.0, 0).left);
    }
    const double s = level_db(sinc), h = level_db(herm);
    std::printf("folded level: sinc %.1f dB, hermite %.1f dB\n", s, h);
    EXPECT_LT(s, -80.0);
    EXPECT_GT(h, -30.0);
    // A sine that stays in band after transposing passes nearly unchanged.
    const Mono low = mono_sine(8192, 0.1);
    std::vector<double> pass;
    for (std::size_t i = 1000; i < 3000; ++i) pass.push_back(sampler::read(low.view(), i * 2.0 + 0.13, 2.0, 1).left);
    EXPECT_NEAR(level_db(pass), 0.0, 0.1);
}
