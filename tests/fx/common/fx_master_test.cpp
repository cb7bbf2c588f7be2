// Not under the sanitizers: signal measurements of in-memory kernels only.
// The master-section section designs and the loudness meter, measured, and
// the meter checked against libebur128.
#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <vector>

#include "fx/common/master.hpp"
#include "fx/dynamics/limiter.hpp"
#include "signal.hpp"

#ifdef TDL_HAVE_EBUR128
#include <ebur128.h>
#endif

namespace {

double response_db(const fx_master::Bq& q, double fs, double hz) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * sig::PI * hz / fs);
    return sig::db(std::abs((q.b0 + q.b1 * z1 + q.b2 * z1 * z1) / (1.0 + q.a1 * z1 + q.a2 * z1 * z1)));
}

// Measured gain in dB of a running section at one frequency.
double measured_db(fx_master::Bq q, double fs, double hz) {
    const auto in = sig::sine(hz, fs, static_cast<std::size_t>(fs / 2), 0.5);
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = static_cast<float>(q.process(in[i]));
    return sig::db(sig::amplitude_at(out, hz, fs, in.size() / 2) / 0.5);
}

void feed(fx_master::Loudness& m, const std::vector<float>& l, const std::vector<float>& r) {
    for (std::size_t i = 0; i < l.size(); ++i) m.feed(l[i], r[i]);
}

}  // namespace

TEST(MasterBq, DesignsMeetTheirResponses) {
    fx_master::Bq q;
    fx_master::Bq::shelf_s(q, true, 48000, 1000, 0.0, 1.0);
    EXPECT_NEAR(q.b0, 1.0, 1e-12);
    EXPECT_NEAR(q.b1, q.a1, 1e-12);
    EXPECT_NEAR(q.b2, q.a2, 1e-12);
    fx_master::Bq::shelf_s(q, true, 48000, 1681, 4.0, 1.0);
    EXPECT_NEAR(measured_db(q, 48000, 30), 0.0, 0.02);
    EXPECT_NEAR(measured_db(q, 48000, 15000), 4.0, 0.1);
    fx_master::Bq::shelf_s(q, false, 48000, 200, -6.0, 1.0);
    EXPECT_NEAR(measured_db(q, 48000, 20), -6.0, 0.05);
    EXPECT_NEAR(measured_db(q, 48000, 10000), 0.0, 0.02);
    // Slopes outside 0.1..1 act as the nearest end.
    fx_master::Bq a, b;
    fx_master::Bq::shelf_s(a, false, 48000, 200, 6.0, 3.0);
    fx_master::Bq::shelf_s(b, false, 48000, 200, 6.0, 1.0);
    EXPECT_DOUBLE_EQ(a.b0, b.b0);
    fx_master::Bq::shelf_s(a, false, 48000, 200, 6.0, 0.0);
    fx_master::Bq::shelf_s(b, false, 48000, 200, 6.0, 0.1);
    EXPECT_DOUBLE_EQ(a.a1, b.a1);
    // Corners out of range are clamped; Butterworth quality gives -3 dB at the corner.
    fx_master::Bq::lowpass(a, 48000, 30000, 0.7071);
    fx_master::Bq::lowpass(b, 48000, 21600, 0.7071);
    EXPECT_DOUBLE_EQ(a.b0, b.b0);
    fx_master::Bq::highpass(q, 48000, 1000, std::sqrt(0.5));
    EXPECT_NEAR(measured_db(q, 48000, 1000), -3.01, 0.02);
    EXPECT_NEAR(response_db(q, 48000, 100), -40.0, 0.1);
    fx_master::Bq::lowpass(q, 48000, 1000, std::sqrt(0.5));
    EXPECT_NEAR(measured_db(q, 48000, 1000), -3.01, 0.02);
}

TEST(Loudness, FullScaleToneReadsZeroInBothChannelsAndMinusThreeInOne) {
    for (std::uint32_t fs : {44100u, 48000u, 96000u}) {
        const auto tone = sig::sine(997.0, fs, fs * 4, 1.0);
        const std::vector<float> silence(tone.size(), 0.0f);
        auto both = fx_master::Loudness::make(fs);
        feed(both, tone, tone);
        // The weighting is defined at 48 kHz; other rates come within 0.03 dB.
        const double tol = fs == 48000 ? 0.005 : 0.03;
        EXPECT_NEAR(both.momentary, 0.0, tol) << fs;
        EXPECT_NEAR(both.short_term, 0.0, tol) << fs;
        EXPECT_NEAR(both.integrated, 0.0, tol) << fs;
        auto one = fx_master::Loudness::make(fs);
        feed(one, tone, silence);
        EXPECT_NEAR(one.momentary, -3.01, tol) << fs;
    }
}

TEST(Loudness, ValuesWaitForTheirBlocksAndGateSilence) {
    auto m = fx_master::Loudness::make(48000);
    EXPECT_EQ(m.block_len, 4800u);
    EXPECT_EQ(fx_master::Loudness::make(44100).block_len, 4410u);
    const auto tone = sig::sine(997.0, 48000, 48000 * 3, 0.5);
    std::vector<float> head(tone.begin(), tone.begin() + 4800 * 3);
    feed(m, head, head);
    EXPECT_EQ(m.momentary, -70.0f);
    EXPECT_EQ(m.integrated, -70.0f);
    EXPECT_NEAR(m.short_term, sig::db(0.5), 0.3);  // the blocks there are (the weighting still settling)
    feed(m, tone, tone);
    // Once the 400 ms window holds only silence, its blocks no longer count.
    const std::vector<float> fade_out(4800 * 4, 0.0f), silence(48000 * 2, 0.0f);
    feed(m, fade_out, fade_out);
    const float loud = m.integrated;
    EXPECT_NEAR(loud, sig::db(0.5), 0.5);  // the blocks of the fade count too
    feed(m, silence, silence);
    EXPECT_LT(m.momentary, -100.0f);
    EXPECT_EQ(m.integrated, loud);
}

TEST(Loudness, RunsReadTheSameAsFrameByFrame) {
    // Runs of many lengths, across the 100 ms blocks, with a stretch of
    // samples that are not numbers: both ways read the same to the bit.
    for (std::uint32_t fs : {44100u, 48000u}) {
        auto l = sig::noise(3 * fs, 0.5, 3), r = sig::sine(997.0, fs, 3 * fs, 0.3);
        for (std::size_t i = fs; i < fs + 10; ++i) l[i] = NAN;
        std::vector<double> dl(l.begin(), l.end()), dr(r.begin(), r.end());
        auto one = fx_master::Loudness::make(fs), runs = fx_master::Loudness::make(fs);
        const std::size_t lengths[] = {1, 511, 4800, 7, 1024, 333, 9000};
        std::size_t at = 0, which = 0;
        while (at < dl.size()) {
            const std::size_t m = std::min(lengths[which++ % 7], dl.size() - at);
            for (std::size_t i = at; i < at + m; ++i) one.feed(dl[i], dr[i]);
            runs.feed_run(dl.data() + at, dr.data() + at, m);
            at += m;
            ASSERT_EQ(runs.momentary, one.momentary) << at;
            ASSERT_EQ(runs.short_term, one.short_term) << at;
            ASSERT_EQ(runs.integrated, one.integrated) << at;
            ASSERT_TRUE(runs.block_energy == one.block_energy ||
                        (std::isnan(runs.block_energy) && std::isnan(one.block_energy)))
                << at;
        }
        EXPECT_GT(one.integrated, -30.0f);
    }
}

#ifdef TDL_HAVE_EBUR128
TEST(Loudness, AgreesWithLibebur128) {
    struct Case {
        std::uint32_t fs;
        const char* what;
    };
    for (std::uint32_t fs : {44100u, 48000u, 96000u}) {
        // Programme material: noise, a tone, a quiet passage 20 LU down (gated
        // out), a louder burst and a low tone.
        std::vector<float> l, r;
        auto add = [&](const std::vector<float>& a, const std::vector<float>& b) {
            l.insert(l.end(), a.begin(), a.end());
            r.insert(r.end(), b.begin(), b.end());
        };
        const std::size_t s = fs;
        add(sig::noise(3 * s, 0.3, 1), sig::noise(3 * s, 0.3, 2));
        add(sig::sine(440.0, fs, 2 * s, 0.4), sig::sine(660.0, fs, 2 * s, 0.2));
        add(sig::noise(4 * s, 0.03, 3), sig::noise(4 * s, 0.03, 4));
        add(sig::sine(5000.0, fs, s, 0.8), sig::noise(s, 0.5, 5));
        add(sig::sine(60.0, fs, 3 * s, 0.7), sig::sine(60.0, fs, 3 * s, 0.7));
        auto m = fx_master::Loudness::make(fs);
        ebur128_state* ref = ebur128_init(2, fs, EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I);
        ASSERT_NE(ref, nullptr);
        std::vector<double> frame(2);
        const std::size_t step = fs / 10;
        for (std::size_t at = 0; at + step <= l.size(); at += step) {
            std::vector<double> chunk(2 * step);
            for (std::size_t i = 0; i < step; ++i) {
                chunk[2 * i] = l[at + i];
                chunk[2 * i + 1] = r[at + i];
                m.feed(l[at + i], r[at + i]);
            }
            ebur128_add_frames_double(ref, chunk.data(), step);
            if (at / step >= 30) {
                double mm = 0, ss = 0;
                ebur128_loudness_momentary(ref, &mm);
                ebur128_loudness_shortterm(ref, &ss);
                ASSERT_NEAR(m.momentary, mm, 0.1) << fs << " at " << at;
                ASSERT_NEAR(m.short_term, ss, 0.1) << fs << " at " << at;
            }
        }
        double ii = 0;
        ebur128_loudness_global(ref, &ii);
        EXPECT_NEAR(m.integrated, ii, 0.1) << fs;
        ebur128_destroy(&ref);
    }
}

// The true peak the limiter's meter reads, against libebur128's and against
// the crest the band-limited tone really has. Each tone repeats every few
// samples and is phased so that no sample meets its crest: a quarter of the
// rate 3 dB under it (with samples at full scale: +3 dBTP), a third, and
// tones at 5/12 and 7/16 of the rate, close to Nyquist.
TEST(Loudness, TruePeakAgreesWithLibebur128) {
    struct Tone {
        double of_rate, phase, amp;
    };
    const Tone tones[] = {{1.0 / 4, sig::PI / 4, 0.5}, {1.0 / 4, sig::PI / 4, std::sqrt(2.0)}, {1.0 / 3, 0.0, 0.5},
                          {5.0 / 12, sig::PI / 12, 0.5}, {7.0 / 16, sig::PI / 16, 0.8}};
    for (std::uint32_t fs : {44100u, 48000u, 96000u})
        for (const Tone t : tones) {
            const std::size_t n = fs / 2;
            std::vector<float> x(n);
            for (std::size_t i = 0; i < n; ++i)
                x[i] = static_cast<float>(t.amp * std::sin(2 * sig::PI * t.of_rate * double(i) + t.phase));
            const double crest = sig::db(t.amp), sample = sig::db(sig::peak(x));
            // Both meters hear the onset first; only the steady tone counts.
            constexpr std::size_t onset = 4096;
            auto meter = fx_master::LimitChannel::make(64);
            double mine = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const double p = meter.detect(true, x[i]);
                if (i >= onset + 16) mine = std::max(mine, p);
            }
            ebur128_state* ref = ebur128_init(1, fs, EBUR128_MODE_TRUE_PEAK);
            ASSERT_NE(ref, nullptr);
            ebur128_add_frames_float(ref, x.data(), onset);
            ebur128_add_frames_float(ref, x.data() + onset, n - onset);
            double theirs = 0;
            ebur128_prev_true_peak(ref, 0, &theirs);
            ebur128_destroy(&ref);
            const std::string what = std::to_string(fs) + " Hz, tone at " + std::to_string(t.of_rate) + " of the rate";
            ASSERT_LT(sample, crest - 0.15) << what << ": the samples must miss the crest";
            // Eight phases between samples: a crest can fall up to 1/16 of a
            // sample from the nearest, which at 7/16 of the rate is 0.13 dB.
            EXPECT_NEAR(sig::db(mine), crest, 0.15) << what;
            // It may read high only by its interpolator's passband ripple
            // (within 0.05 dB up to 22.8 kHz at 48 kHz; 0.015 dB at 5/12 of
            // the rate), never by more.
            EXPECT_LT(sig::db(mine), crest + 0.02) << what;
            // libebur128 looks at four phases (two at 96 kHz) through a shorter
            // interpolator: the two agree up to a third of the rate, and above
            // it this meter comes at least as close to the crest.
            const double off = std::abs(sig::db(mine) - crest), ref_off = std::abs(sig::db(theirs) - crest);
            if (t.of_rate <= 1.0 / 3 + 1e-9 && fs < 96000) EXPECT_NEAR(sig::db(mine), sig::db(theirs), 0.1) << what;
            else EXPECT_LE(off, ref_off + 0.02) << what << ": libebur128 reads " << sig::db(theirs);
        }
}
#endif
