// The multiband compressor measured: the crossover sums to an all-pass, the
// splits keep their order, each band's static curve and knee, solo and
// mute, and gains that cannot run away.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "alloc_scope.hpp"
#include "fx/dynamics/multiband.hpp"
#include "signal.hpp"

using fx_master::MultibandParams;
using fx_master::MultibandState;

namespace {

// |H(f)| from the first n samples of an impulse response.
double magnitude(const std::vector<float>& ir, double hz, double fs) {
    std::complex<double> s = 0.0;
    for (std::size_t i = 0; i < ir.size(); ++i)
        s += static_cast<double>(ir[i]) * std::polar(1.0, -2.0 * sig::PI * hz * static_cast<double>(i) / fs);
    return std::abs(s);
}

// Runs a sine of the peak level (dB) at hz through a state in 512-frame
// blocks for `seconds`; returns the output and leaves the state's published reductions.
sig::Stereo run_sine(MultibandState& st, const MultibandParams& p, double hz, double level_db, double seconds) {
    const std::size_t n = static_cast<std::size_t>(seconds * st.fs);
    sig::Stereo s(sig::sine(hz, st.fs, n, std::pow(10.0, level_db / 20.0)), sig::sine(hz, st.fs, n, std::pow(10.0, level_db / 20.0)));
    for (std::size_t at = 0; at < n; at += 512)
        st.process(p, s.l.data() + at, s.r.data() + at, std::min<std::size_t>(512, n - at));
    return s;
}

}  // namespace

TEST(Multiband, DefaultsSumToAnAllPassAtEveryRate) {
    for (std::uint32_t fs : {44100u, 48000u, 96000u}) {
        MultibandState st = MultibandState::make(fs);
        sig::Stereo s(1 << 15);
        s.l[0] = s.r[0] = 1.0f;
        st.process(MultibandParams{}, s.l.data(), s.r.data(), s.l.size());
        for (double hz : {20.0, 60.0, 120.0, 300.0, 1000.0, 2500.0, 6000.0, 12000.0, 0.45 * fs})
            EXPECT_NEAR(magnitude(s.l, hz, fs), 1.0, 1e-5) << fs << " Hz " << hz;
        EXPECT_EQ(s.l, s.r);
        EXPECT_EQ(st.gain_reduction(), 0.0f);
        for (float r : st.published) EXPECT_EQ(r, 0.0f);
    }
}

TEST(Multiband, SplitsAreHeldInOrder) {
    MultibandState st = MultibandState::make(48000);
    MultibandParams p;
    float l = 0, r = 0;
    p.split_hz = {1000.0f, 1000.0f, 1000.0f};
    st.process(p, &l, &r, 1);
    EXPECT_EQ(st.designed, (std::array<float, 3>{1000.0f, 1500.0f, 2250.0f}));
    p.split_hz = {10.0f, 50.0f, 100.0f};
    st.process(p, &l, &r, 1);
    EXPECT_EQ(st.designed, (std::array<float, 3>{30.0f, 50.0f, 100.0f}));
}

TEST(Multiband, BandCompressesAlongItsStaticCurve) {
    // Band 2 spans 30 Hz to 8 kHz, so a 490 Hz tone reaches it whole.
    MultibandParams p;
    p.split_hz = {30.0f, 8000.0f, 18000.0f};
    p.bands[1].threshold_db = -30.0f;
    p.bands[1].ratio = 4.0f;
    p.attack_ms = 0.1f;  // the detector follows the tone's peaks
    struct Case {
        double level_db, reduction_db;
    };
    // Over the threshold by 20 dB: 15 dB down; 1 dB under it, inside the knee: 0.25 dB.
    for (const Case c : {Case{-10.0, 15.0}, Case{-31.0, 0.25}, Case{-24.0, 4.5}, Case{-40.0, 0.0}}) {
        MultibandState st = MultibandState::make(48000);
        const sig::Stereo out = run_sine(st, p, 490.0, c.level_db, 1.5);
        EXPECT_NEAR(-st.published[1], c.reduction_db, 0.1) << c.level_db;
        EXPECT_NEAR(st.gain_reduction(), st.published[1], 1e-6);
        const double out_db = 20.0 * std::log10(sig::amplitude_at(out.l, 490.0, 48000, out.l.size() - 9600));
        EXPECT_NEAR(out_db, c.level_db - c.reduction_db, 0.2) << c.level_db;
        EXPECT_EQ(st.published[0], 0.0f);  // uncompressed bands publish nothing
    }
    // A ratio of 1.001 does not compress.
    p.bands[1].ratio = 1.001f;
    MultibandState st = MultibandState::make(48000);
    run_sine(st, p, 490.0, -10.0, 0.5);
    EXPECT_EQ(st.published[1], 0.0f);
}

TEST(Multiband, AttackAndReleaseFollowTheirTimes) {
    MultibandParams p;
    p.split_hz = {30.0f, 8000.0f, 18000.0f};
    p.bands[1].threshold_db = -40.0f;
    p.bands[1].ratio = 20.0f;
    p.attack_ms = 20.0f;
    p.release_ms = 200.0f;
    MultibandState st = MultibandState::make(48000);
    run_sine(st, p, 490.0, -10.0, 1.0);
    // The envelope halves in release * ln 2: 6 dB less over the threshold,
    // so 5.7 dB less reduction at a ratio of 20.
    const double held = -st.published[1];
    sig::Stereo quiet(static_cast<std::size_t>(0.2 * std::log(2.0) * 48000));
    st.process(p, quiet.l.data(), quiet.r.data(), quiet.l.size());
    float l = 0, r = 0;
    st.process(p, &l, &r, 1);
    EXPECT_NEAR(held + st.published[1], 6.02 * 0.95, 0.1);
}

TEST(Multiband, SoloAndMute) {
    MultibandParams p;  // 120 / 1000 / 6000
    auto level = [&](double hz) {
        MultibandState st = MultibandState::make(48000);
        const sig::Stereo out = run_sine(st, p, hz, -6.0, 0.4);
        return sig::amplitude_at(out.l, hz, 48000, 9600);
    };
    p.bands[1].solo = true;
    p.bands[1].mute = true;
    for (double hz : {50.0, 350.0, 2500.0, 12000.0}) EXPECT_LT(level(hz), 1e-6) << hz;
    p.bands[1].mute = false;
    p.bands[2].solo = true;
    EXPECT_LT(level(30.0), 0.5 * 0.02);          // band 1, left out
    EXPECT_NEAR(level(2500.0), 0.5, 0.02);       // band 3, heard
    EXPECT_NEAR(level(350.0), 0.5, 0.03);        // band 2, heard
    EXPECT_LT(level(16000.0), 0.5 * 0.03);       // band 4, left out
}

TEST(Multiband, GainsAreHeldToTheEditorsRange) {
    // Values past the editor's range act as its ends; no value gives a sound
    // that is not a number.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float band, out, band_as, out_as;
    };
    for (const Case c : {Case{1e30f, inf, 18.0f, 18.0f}, Case{-1e30f, -inf, -18.0f, -18.0f},
                         Case{nan, nan, 0.0f, 0.0f}, Case{40.0f, -25.0f, 18.0f, -18.0f}}) {
        MultibandParams p, ref;
        p.bands[2].ratio = ref.bands[2].ratio = 3.0f;
        p.bands[2].gain_db = c.band;
        p.out_db = c.out;
        ref.bands[2].gain_db = c.band_as;
        ref.out_db = c.out_as;
        MultibandState a = MultibandState::make(48000), b = MultibandState::make(48000);
        const sig::Stereo got = run_sine(a, p, 2500.0, -10.0, 0.2), want = run_sine(b, ref, 2500.0, -10.0, 0.2);
        EXPECT_EQ(got.l, want.l) << c.band << " " << c.out;
        for (float x : got.l) ASSERT_TRUE(std::isfinite(x));
    }
    // A ratio, threshold or time that is not a number leaves the band uncompressed or
    // at its shortest time, never silent or broken.
    MultibandParams p;
    p.bands[0].ratio = nan;
    p.bands[1].threshold_db = nan;
    p.bands[1].ratio = 4.0f;
    p.attack_ms = nan;
    p.release_ms = nan;
    MultibandState st = MultibandState::make(48000);
    const sig::Stereo out = run_sine(st, p, 300.0, -6.0, 0.2);
    for (float x : out.l) ASSERT_TRUE(std::isfinite(x));
    EXPECT_NEAR(sig::amplitude_at(out.l, 300.0, 48000, 4800), 0.5, 0.01);
}

TEST(Multiband, ProcessingAllocatesNothing) {
    MultibandState st = MultibandState::make(48000);
    auto l = sig::noise(4096, 0.9, 3), r = sig::noise(4096, 0.9, 4);
    MultibandParams p;
    alloc_counter::Scope scope;
    for (int round = 0; round < 6; ++round) {
        p.split_hz[0] = 100.0f + 20.0f * static_cast<float>(round);
        p.bands[round % 4].ratio = 3.0f;
        p.bands[(round + 1) % 4].solo = round % 2;
        st.process(p, l.data(), r.data(), l.size());
    }
    EXPECT_EQ(scope.allocs() + scope.freed(), 0u);
}
