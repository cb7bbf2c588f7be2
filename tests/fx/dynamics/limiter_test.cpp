// The mastering limiter measured: look-ahead and latency, true-peak ceiling,
// gain reduction and release, the null path and hostile input.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "alloc_scope.hpp"
#include "fx/dynamics/limiter.hpp"
#include "signal.hpp"

#if TDL_HAVE_EBUR128
#include <ebur128.h>
#endif

using fx_master::LimitCharacter;
using fx_master::LimiterParams;
using fx_master::LimiterState;

namespace {

struct LimiterStereo {
    std::vector<float> l, r;
};

// Runs a stereo signal through a fresh state in blocks of `block` frames.
LimiterStereo run(const LimiterParams& p, std::uint32_t fs, std::vector<float> l, std::vector<float> r,
           std::size_t block = 512, std::vector<float>* reductions = nullptr) {
    LimiterState st = LimiterState::make(fs);
    for (std::size_t at = 0; at < l.size(); at += block) {
        const std::size_t k = std::min(block, l.size() - at);
        st.process(p, l.data() + at, r.data() + at, k);
        if (reductions) reductions->push_back(st.reduction_db);
    }
    return {std::move(l), std::move(r)};
}

// Peak between the samples, by 4x band-limited interpolation (Kaiser-windowed
// sinc of 2 x 48 taps, longer and finer than the limiter's own detector).
double true_peak_4x(const std::vector<float>& x) {
    constexpr int HALF = 48;
    auto i0 = [](double v) {
        double s = 0.0, t = 1.0;
        for (int k = 0; k < 50; ++k) {
            if (k > 0) t *= (v / 2.0) / k;
            s += t * t;
        }
        return s;
    };
    double peak = sig::peak(x);
    for (int ph = 1; ph < 4; ++ph) {
        std::vector<double> h(2 * HALF);
        for (int j = 0; j < 2 * HALF; ++j) {
            const double c = j - (HALF - 1) - ph / 4.0;
            const double s = std::sin(sig::PI * c) / (sig::PI * c);
            const double t = c / HALF;
            h[static_cast<std::size_t>(j)] = s * i0(10.0 * std::sqrt(std::max(0.0, 1.0 - t * t))) / i0(10.0);
        }
        for (std::size_t n = 2 * HALF; n < x.size(); ++n) {
            double y = 0.0;
            for (std::size_t j = 0; j < h.size(); ++j) y += h[j] * x[n - 2 * HALF + j];
            peak = std::max(peak, std::abs(y));
        }
    }
    return peak;
}

std::size_t index_of_peak(const std::vector<float>& v) {
    std::size_t at = 0;
    for (std::size_t i = 1; i < v.size(); ++i)
        if (std::abs(v[i]) > std::abs(v[at])) at = i;
    return at;
}

}  // namespace

TEST(Limiter, LookAheadFollowsRateCharacterAndLimits) {
    struct Case {
        std::uint32_t fs;
        float ms;
        LimitCharacter ch;
        std::uint64_t L, W;
    };
    const Case cases[] = {
        {48000, 2.0f, LimitCharacter::Auto, 96, 96 + 576 + 1},
        {48000, 2.0f, LimitCharacter::Clean, 96, 97},
        {48000, 2.0f, LimitCharacter::Smooth, 153, 153 + 960 + 1},
        {44100, 0.1f, LimitCharacter::Auto, 22, 22 + 529 + 1},
        {8000, 0.5f, LimitCharacter::Clean, 8, 9},
        {192000, 10.0f, LimitCharacter::Smooth, 1022, 1022 + 3840 + 1},
        {48000, NAN, LimitCharacter::Clean, 96, 97},
    };
    for (const Case& c : cases) {
        LimiterParams p;
        p.lookahead_ms = c.ms;
        p.character = c.ch;
        const auto t = fx_master::limit_timing(p, c.fs);
        EXPECT_EQ(t.L, c.L) << c.fs << " " << c.ms;
        EXPECT_EQ(t.W, c.W) << c.fs << " " << c.ms;
        EXPECT_EQ(t.u + t.v - 1, t.L);
        EXPECT_EQ(fx_master::limiter_latency(p, c.fs), c.L + 31);  // the detector's lag
    }
}

TEST(Limiter, ReportedLatencyIsTheMeasuredDelay) {
    struct Case {
        std::uint32_t fs;
        float ms;
        LimitCharacter ch;
        bool tp;
    };
    for (const Case c : {Case{48000, 2.0f, LimitCharacter::Auto, true}, Case{96000, 10.0f, LimitCharacter::Smooth, false},
                         Case{44100, 0.5f, LimitCharacter::Clean, true}, Case{48000, 5.0f, LimitCharacter::Loud, true}, Case{96000, 2.0f, LimitCharacter::Loud, false}}) {
        LimiterParams p;
        p.lookahead_ms = c.ms;
        p.character = c.ch;
        p.true_peak = c.tp;
        // A full-scale impulse is limited but its position still shows the delay.
        std::vector<float> x(4096, 0.0f);
        x[700] = 1.0f;
        const LimiterStereo out = run(p, c.fs, x, x, 256);
        EXPECT_EQ(index_of_peak(out.l), 700 + fx_master::limiter_latency(p, c.fs)) << c.fs << " " << c.ms;
        EXPECT_LE(sig::peak(out.l), std::pow(10.0, -1.0 / 20.0) + 1e-6);
    }
}

TEST(Limiter, QuietSignalNullsAgainstItsDelayedInput) {
    LimiterParams p;  // defaults: nothing below the knee is touched
    const auto in = sig::sine(997.0, 48000, 24000, 0.1);
    const auto in_r = sig::sine(331.0, 48000, 24000, 0.1);
    std::vector<float> red;
    const LimiterStereo out = run(p, 48000, in, in_r, 480, &red);
    const std::size_t lat = fx_master::limiter_latency(p, 48000);
    ASSERT_EQ(lat, 127u);
    for (std::size_t i = 0; i + lat < in.size(); ++i) {
        ASSERT_EQ(out.l[i + lat], in[i]) << i;
        ASSERT_EQ(out.r[i + lat], in_r[i]) << i;
    }
    for (std::size_t i = 0; i < lat; ++i) ASSERT_EQ(out.l[i], 0.0f);
    for (float r : red) EXPECT_EQ(r, 0.0f);
}

TEST(Limiter, TruePeakNeverPassesTheCeiling) {
    const double fs = 48000;
    // Loud material with inter-sample peaks: noise, a quarter-rate sine
    // phased between samples and a bright square-ish chord.
    std::vector<std::vector<float>> material;
    {  // noise band-limited to 18 kHz, as programme material is
        auto x = sig::noise(9600, 0.9, 7);
        fx_master::Bq lp[4];
        for (auto& q : lp) fx_master::Bq::lowpass(q, fs, 18000, std::sqrt(0.5));
        for (float& v : x) v = static_cast<float>(lp[3].process(lp[2].process(lp[1].process(lp[0].process(v)))));
        material.push_back(x);
    }
    material.push_back(sig::sine(fs / 4, fs, 9600, 1.0, sig::PI / 4));
    {
        auto a = sig::sine(5003, fs, 9600, 0.5), b = sig::sine(11987, fs, 9600, 0.5, 1.0);
        for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
        material.push_back(a);
    }
    for (const auto ch : {LimitCharacter::Clean, LimitCharacter::Auto, LimitCharacter::Smooth, LimitCharacter::Loud})
        for (const float ceiling : {-1.0f, -0.1f, -6.0f})
            for (std::size_t m = 0; m < material.size(); ++m) {
                LimiterParams p;
                p.gain_db = 12.0f;
                p.ceiling_db = ceiling;
                p.character = ch;
                p.knee_db = 0.0f;
                const LimiterStereo out = run(p, static_cast<std::uint32_t>(fs), material[m], material[m]);
                const double tp = sig::db(true_peak_4x(out.l));
                EXPECT_LE(tp, ceiling + 0.001) << "character " << static_cast<int>(ch) << " material " << m;
                EXPECT_GT(tp, ceiling - 1.5) << "limited far below the ceiling";
            }
}

TEST(Limiter, TruePeakHoldsTheCeilingOnFullBandNoise) {
    // White noise reaches up to the Nyquist frequency, where inter-sample
    // peaks are hardest to see: driven far into the limiter, its true peak
    // (4x, longer and finer than the detector) stays at or under the
    // ceiling, and the limiter's own meter reads what is measured.
    const auto noise_l = sig::noise(48000, 0.9, 11), noise_r = sig::noise(48000, 0.9, 12);
    for (const auto ch : {LimitCharacter::Clean, LimitCharacter::Auto, LimitCharacter::Smooth, LimitCharacter::Loud})
        for (const float ceiling : {-1.0f, -0.1f, -3.0f}) {
            LimiterParams p;
            p.gain_db = 12.0f;
            p.ceiling_db = ceiling;
            p.character = ch;
            LimiterState st = LimiterState::make(48000);
            auto l = noise_l, r = noise_r;
            float meter = -120.0f;
            for (std::size_t at = 0; at < l.size(); at += 512) {
                st.process(p, l.data() + at, r.data() + at, std::min<std::size_t>(512, l.size() - at));
                meter = std::max(meter, st.peak_db);
            }
            const double tp = sig::db(std::max(true_peak_4x(l), true_peak_4x(r)));
#if TDL_HAVE_EBUR128
            // The library's own true-peak meter agrees.
            {
                ebur128_state* ref = ebur128_init(2, 48000, EBUR128_MODE_TRUE_PEAK);
                std::vector<float> frames(2 * l.size());
                for (std::size_t i = 0; i < l.size(); ++i) {
                    frames[2 * i] = l[i];
                    frames[2 * i + 1] = r[i];
                }
                ebur128_add_frames_float(ref, frames.data(), l.size());
                double a = 0.0, b = 0.0;
                ebur128_true_peak(ref, 0, &a);
                ebur128_true_peak(ref, 1, &b);
                ebur128_destroy(&ref);
                EXPECT_LE(sig::db(std::max(a, b)), ceiling + 0.001) << "character " << static_cast<int>(ch);
            }
#endif
            EXPECT_LE(tp, ceiling + 0.001) << "character " << static_cast<int>(ch) << " ceiling " << ceiling;
            EXPECT_GT(tp, ceiling - 1.0) << "limited far below the ceiling";
            EXPECT_NEAR(meter, tp, 0.05) << "character " << static_cast<int>(ch) << " ceiling " << ceiling;
        }
}

TEST(Limiter, GainReductionSettlesAtTheOverload) {
    LimiterParams p;
    p.gain_db = 12.0f;
    p.knee_db = 0.0f;
    const auto in = sig::sine(1000, 48000, 48000, 1.0);
    std::vector<float> red;
    const LimiterStereo out = run(p, 48000, in, in, 512, &red);
    // 12 dB in on a full-scale sine against a -1 dB ceiling: 13 dB down,
    // and the margin true peaks are held under the ceiling by.
    constexpr double margin = fx_master::TP_GRID_DB;
    EXPECT_NEAR(red.back(), -13.0 + margin, 0.1);
    EXPECT_NEAR(sig::db(sig::peak(out.l, 24000)), -1.0 + margin, 0.05);
    // A ceiling above 0 dB acts as 0 dB.
    p.ceiling_db = 3.0f;
    red.clear();
    const LimiterStereo hot = run(p, 48000, in, in, 512, &red);
    EXPECT_NEAR(red.back(), -12.0 + margin, 0.1);
    EXPECT_LE(sig::peak(hot.l), 1.0);
    // Sample peaks are held at the ceiling itself.
    p.ceiling_db = -1.0f;
    p.true_peak = false;
    red.clear();
    const LimiterStereo samples = run(p, 48000, in, in, 512, &red);
    EXPECT_NEAR(red.back(), -13.0, 0.1);
    EXPECT_NEAR(sig::db(sig::peak(samples.l, 24000)), -1.0, 0.05);
}

TEST(Limiter, KneeStartsTheReductionBelowTheCeiling) {
    // A peak 5 dB under the ceiling: a 6 dB knee takes about 0.08 dB, none without a knee.
    const auto in = sig::sine(1000, 48000, 24000, std::pow(10.0, -6.0 / 20.0));
    for (const auto& [knee, want] : {std::pair{6.0f, -0.08f}, std::pair{0.0f, 0.0f}}) {
        LimiterParams p;
        p.knee_db = knee;
        p.true_peak = false;  // the ceiling itself, without the true peaks' margin
        std::vector<float> red;
        run(p, 48000, in, in, 512, &red);
        EXPECT_NEAR(red.back(), want, 0.01f) << knee;
    }
}

TEST(Limiter, DetectorSeesPeaksBetweenSamples) {
    fx_master::LimitChannel tp = fx_master::LimitChannel::make(), sp = fx_master::LimitChannel::make();
    double peak_tp = 0.0, peak_sp = 0.0;
    const auto s = sig::sine(12000, 48000, 400, 1.0, sig::PI / 4);  // every sample +-0.7071
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double a = tp.detect(true, s[i]), b = sp.detect(false, s[i]);
        if (i < 64) continue;  // past the onset
        peak_tp = std::max(peak_tp, a);
        peak_sp = std::max(peak_sp, b);
    }
    EXPECT_NEAR(peak_sp, std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(peak_tp, 1.0, 3e-4);  // within the interpolator's ripple

    fx_master::LimitChannel two = fx_master::LimitChannel::make();
    double peak_two = 0.0;
    for (int i = 0; i < 64; ++i) peak_two = std::max(peak_two, two.detect(true, (i == 20 || i == 21) ? 0.9 : 0.0));
    EXPECT_NEAR(peak_two, 1.14, 0.01);
}

TEST(Limiter, LinkSharesTheReduction) {
    const auto loud = sig::sine(1000, 48000, 24000, 1.0);
    const auto quiet = sig::sine(1000, 48000, 24000, 0.25);
    for (const float link : {0.0f, 1.0f}) {
        LimiterParams p;
        p.gain_db = 6.0f;
        p.link = link;
        const LimiterStereo out = run(p, 48000, loud, quiet);
        const double right_gain = sig::db(sig::peak(out.r, 12000) / (0.25 * std::pow(10.0, 6.0 / 20.0)));
        if (link == 0.0f)
            EXPECT_NEAR(right_gain, 0.0, 0.05);  // the right channel is left alone
        else
            EXPECT_NEAR(right_gain, -7.0 + fx_master::TP_GRID_DB, 0.1);  // it follows the left's 7 dB
    }
}

TEST(Limiter, ReleaseFollowsCharacterAndTime) {
    // A 100 ms overload of 12 dB, then a steady quiet tone; the tone's gain
    // over time shows the release.
    const std::uint32_t fs = 48000;
    auto in = sig::sine(1000, fs, fs, 0.05);
    const auto burst = sig::sine(1000, fs, fs, 3.98);
    std::copy(burst.begin() + 4800, burst.begin() + 9600, in.begin() + 4800);
    auto gain_after = [&](LimitCharacter ch, float release_ms, double ms) {
        LimiterParams p;
        p.character = ch;
        p.release_ms = release_ms;
        p.knee_db = 0.0f;
        const LimiterStereo out = run(p, fs, in, in);
        const std::size_t lat = fx_master::limiter_latency(p, fs);
        const std::size_t at = 9600 + lat + static_cast<std::size_t>(ms * fs / 1000.0);
        // The tone's level over 5 ms at `at`, against its input level.
        return sig::db(sig::rms(out.l, at, at + 240) / sig::rms(in, at - lat, at - lat + 240));
    };
    // Clean, 100 ms: no hold, one release time from the full 13 dB.
    const double depth = 13.0;
    EXPECT_NEAR(gain_after(LimitCharacter::Clean, 100, 100), -depth / std::exp(1.0), 1.0);
    EXPECT_NEAR(gain_after(LimitCharacter::Clean, 100, 400), -depth * std::exp(-4.0), 0.5);
    // A longer release holds more reduction at the same moment.
    EXPECT_LT(gain_after(LimitCharacter::Clean, 400, 100), gain_after(LimitCharacter::Clean, 100, 100) - 3.0);
    // Auto holds the full depth for its 12 ms, then its slow envelope keeps
    // reduction longer than Clean's.
    EXPECT_NEAR(gain_after(LimitCharacter::Auto, 100, 5), -depth, 0.5);
    EXPECT_LT(gain_after(LimitCharacter::Auto, 100, 300), gain_after(LimitCharacter::Clean, 100, 300) - 1.0);
}

TEST(Limiter, HostileInputGivesFiniteBoundedOutput) {
    auto in = sig::sine(440, 48000, 9600, 0.5);
    in[1000] = NAN;
    in[1001] = INFINITY;
    in[1002] = -INFINITY;
    for (std::size_t i = 3000; i < 3100; ++i) in[i] = NAN;
    LimiterParams hot;
    hot.warmth = 0.5f;
    hot.glue = 0.5f;
    hot.punch = 0.5f;
    hot.tone_db = 3.0f;
    hot.width = 1.5f;
    hot.mono_bass_hz = 100.0f;
    hot.character = LimitCharacter::Loud;
    LimiterParams broken;
    broken.gain_db = NAN;
    broken.ceiling_db = NAN;
    broken.release_ms = NAN;
    broken.lookahead_ms = INFINITY;
    broken.knee_db = NAN;
    broken.link = NAN;
    broken.tone_db = NAN;
    broken.warmth = NAN;
    broken.width = INFINITY;
    broken.mono_bass_hz = NAN;
    broken.glue = NAN;
    broken.punch = NAN;
    LimiterParams huge;
    huge.gain_db = 1e6f;
    for (const LimiterParams& p : {LimiterParams{}, hot, broken, huge}) {
        const LimiterStereo out = run(p, 48000, in, in);
        ASSERT_TRUE(sig::all_finite(out.l));
        ASSERT_TRUE(sig::all_finite(out.r));
        EXPECT_LE(sig::peak(out.l), 1.0);
    }
    // After the bad samples pass, the signal comes through again.
    const LimiterStereo out = run(LimiterParams{}, 48000, in, in);
    EXPECT_NEAR(sig::peak(out.l, 6000, 9600), 0.5, 0.01);
}

TEST(Limiter, StagesShapeTheSignal) {
    const std::uint32_t fs = 48000;
    const auto a = sig::sine(220, fs, 24000, 0.1), b = sig::sine(1500, fs, 24000, 0.1);
    {  // width 0: mono
        LimiterParams p;
        p.width = 0.0f;
        const LimiterStereo out = run(p, fs, a, b);
        for (std::size_t i = 0; i < out.l.size(); ++i) ASSERT_EQ(out.l[i], out.r[i]);
    }
    {  // tone +9 acts as +6: +3 dB far above 700 Hz, -3 dB far below
        LimiterParams p;
        p.tone_db = 9.0f;
        p.gain_db = 0.0f;
        const auto lo = sig::sine(60, fs, 24000, 0.05), hi = sig::sine(6000, fs, 24000, 0.05);
        const LimiterStereo out = run(p, fs, lo, hi);
        EXPECT_NEAR(sig::db(sig::amplitude_at(out.l, 60, fs, 12000) / 0.05), -3.0, 0.25);
        EXPECT_NEAR(sig::db(sig::amplitude_at(out.r, 6000, fs, 12000) / 0.05), 3.0, 0.25);
    }
    {  // dither on silence: one 16-bit step at most, not silence
        LimiterParams p;
        p.dither = fx_master::LimitDither::Bits16;
        const LimiterStereo out = run(p, fs, std::vector<float>(4800, 0.0f), std::vector<float>(4800, 0.0f));
        const float q = std::ldexp(1.0f, -15);
        std::size_t nonzero = 0;
        for (float x : out.l) {
            ASSERT_TRUE(x == 0.0f || x == q || x == -q) << x;
            nonzero += x != 0.0f;
        }
        EXPECT_GT(nonzero, 1000u);
    }
    {  // an empty block publishes nothing held
        LimiterState st = LimiterState::make(fs);
        auto l = sig::sine(1000, fs, 4800, 1.0), r = l;
        LimiterParams p;
        p.gain_db = 12.0f;
        st.process(p, l.data(), r.data(), l.size());
        EXPECT_LT(st.reduction_db, -10.0f);
        st.process(p, l.data(), r.data(), 0);
        EXPECT_EQ(st.reduction_db, 0.0f);
        EXPECT_EQ(st.peak_db, -120.0f);
    }
}

TEST(Limiter, ProcessingAllocatesNothing) {
    // Smooth with the longest look-ahead at 192 kHz holds a window of almost
    // 4900 samples: the queue is sized for it when the state is made.
    LimiterState st = LimiterState::make(192000);
    auto l = sig::noise(8192, 0.9, 3), r = sig::noise(8192, 0.9, 4);
    LimiterParams p;
    p.gain_db = 18.0f;
    p.character = LimitCharacter::Smooth;
    p.lookahead_ms = 10.0f;
    p.warmth = 0.4f;
    p.glue = 0.3f;
    p.punch = 0.3f;
    p.mono_bass_hz = 120.0f;
    p.dither = fx_master::LimitDither::Bits16Shaped;
    alloc_counter::Scope scope;
    for (int round = 0; round < 4; ++round) {
        p.lufs_reset = static_cast<std::uint32_t>(round);
        p.lookahead_ms = round % 2 ? 10.0f : 1.0f;
        for (std::size_t at = 0; at < l.size(); at += 2048) st.process(p, l.data() + at, r.data() + at, 2048);
    }
    EXPECT_EQ(scope.allocs() + scope.freed(), 0u);
}

TEST(Limiter, SlotSummary) {
    LimiterParams p;
    EXPECT_EQ(p.detail(), "+0.0 dB in, ceiling -1.0 dB, Auto");
    p.gain_db = -2.5f;
    p.ceiling_db = -0.3f;
    p.character = LimitCharacter::Loud;
    EXPECT_EQ(p.detail(), "-2.5 dB in, ceiling -0.3 dB, Loud");
}

TEST(Limiter, LinkedChannelsShareOneFollowerToTheSameBits) {
    // Fully linked channels run one follower for both; a state that keeps
    // both followers running gives the same bits, with saturation reading
    // the followers, before and after the link is loosened (when the right
    // follower takes the shared state) and tightened again.
    const auto l = sig::noise(48000, 0.9, 31), r = sig::noise(48000, 0.5, 32);
    LimiterState shared = LimiterState::make(48000), both = LimiterState::make(48000);
    both.share_linked = false;
    LimiterParams p;
    p.gain_db = 9.0f;
    auto a_l = l, a_r = r, b_l = l, b_r = r;
    for (std::size_t at = 0; at < l.size(); at += 480) {
        const std::size_t k = std::min<std::size_t>(480, l.size() - at);
        // Auto, then Loud with its saturation driven by the followers, then
        // Smooth: a new look-ahead clears both followers.
        p.character = at < 8000 ? LimitCharacter::Auto : at < 20000 ? LimitCharacter::Loud : LimitCharacter::Smooth;
        p.warmth = p.character == LimitCharacter::Loud ? 0.3f : 0.0f;
        p.link = at < 24000 ? 1.0f : at < 36000 ? 0.3f : 1.0f;
        shared.process(p, a_l.data() + at, a_r.data() + at, k);
        both.process(p, b_l.data() + at, b_r.data() + at, k);
        ASSERT_EQ(shared.reduction_db, both.reduction_db) << at;
    }
    for (std::size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(a_l[i], b_l[i]) << i;
        ASSERT_EQ(a_r[i], b_r[i]) << i;
    }
    EXPECT_LT(sig::peak(a_l), 1.0f);
    EXPECT_LT(shared.reduction_db, -1.0f) << "the test must limit";
}

TEST(Limiter, MeterReadsTheTruePeakOfTheOutput) {
    // The published peak of each block is the largest true peak of the
    // output as written, whichever windows the meter could leave out: the
    // same as a detector run over the output. Limiting hard and lightly,
    // unlinked, with the look-ahead and true-peak detection switched midway,
    // dithered, and in blocks longer than the limiter's chunk.
    struct Case {
        LimiterParams p;
        std::size_t block;
    };
    std::vector<Case> cases(6);
    cases[0].p.gain_db = 12.0f;
    cases[1].p.gain_db = 4.0f;
    cases[1].block = 333;
    cases[2].p.gain_db = 9.0f;
    cases[2].p.link = 0.0f;
    cases[2].p.knee_db = 0.0f;
    cases[2].p.character = LimitCharacter::Clean;
    cases[3].p.gain_db = 9.0f;
    cases[3].block = 1500;
    cases[4].p.gain_db = 9.0f;
    cases[4].p.dither = fx_master::LimitDither::Bits16;
    cases[5].p.gain_db = 15.0f;
    cases[5].p.release_ms = 20.0f;
    for (std::size_t i = 0; i < cases.size(); ++i)
        if (cases[i].block == 0) cases[i].block = 512;
    const auto l = sig::noise(48000, 0.6, 41), r = sig::noise(48000, 0.3, 42);
    std::vector<float> burst = sig::sine(3000, 48000, 48000, 0.2);
    for (std::size_t i = 20000; i < 20500; ++i) burst[i] = l[i] * 1.5f;  // a loud burst in a quiet tone
    for (std::size_t c = 0; c < cases.size(); ++c) {
        LimiterParams p = cases[c].p;
        LimiterState st = LimiterState::make(48000);
        fx_master::LimitChannel ref_l = fx_master::LimitChannel::make(), ref_r = fx_master::LimitChannel::make();
        auto a = c == 1 ? burst : l, b = c == 1 ? burst : r;
        for (std::size_t at = 0; at < a.size(); at += cases[c].block) {
            const std::size_t k = std::min(cases[c].block, a.size() - at);
            if (c == 3) p.lookahead_ms = at < 24000 ? 2.0f : 5.0f;
            if (c == 0) p.true_peak = at < 12000 || at > 30000;
            st.process(p, a.data() + at, b.data() + at, k);
            double want = 0.0;
            for (std::size_t run = 0; run < k; run += fx_master::LimitChannel::RUN) {
                const std::size_t m = std::min(fx_master::LimitChannel::RUN, k - run);
                ref_l.detect_run(true, a.data() + at + run, m);
                ref_r.detect_run(true, b.data() + at + run, m);
                for (std::size_t j = 0; j < m; ++j)
                    want = std::max({want, static_cast<double>(ref_l.peaks[j]), static_cast<double>(ref_r.peaks[j])});
            }
            ASSERT_EQ(st.peak_db, static_cast<float>(20.0 * std::log10(std::max(want, 1e-6)))) << c << " at " << at;
        }
    }
}
