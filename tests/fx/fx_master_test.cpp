// The master-section section designs and the loudness meter, measured, and
// the meter checked against libebur128.
#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "fx/fx_master.hpp"
#include "signal.hpp"

#ifdef TDL_HAVE_EBUR128
#include <ebur128.h>
#endif

namespace {

// Evaluates the transfer function straight from the coefficients, with z1 as the one-sample delay
// on the unit circle, so no filter state or settling time enters the result.
double response_db(const fx_master::Bq& q, double fs, double hz) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * sig::PI * hz / fs);
    return sig::db(std::abs((q.b0 + q.b1 * z1 + q.b2 * z1 * z1) / (1.0 + q.a1 * z1 + q.a2 * z1 * z1)));
}

// Measured gain in dB of a running section at one frequency.
double measured_db(fx_master::Bq q, double fs, double hz) {
    // Half a second of tone gives 24000 samples at 48 kHz. The section is taken by value, so its
    // running state never reaches the caller's copy, and dividing by the input amplitude 0.5 turns
    // the output level into a gain: 0.25 out reads as -6.02 dB.
    const auto in = sig::sine(hz, fs, static_cast<std::size_t>(fs / 2), 0.5);
    std::vector<float> out(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = static_cast<float>(q.process(in[i]));
    return sig::db(sig::amplitude_at(out, hz, fs, in.size() / 2) / 0.5);
}

// The length comes from l alone, so r must be at least as long. The meter keeps its state between
// calls, which lets a test continue one signal over several feeds.
void feed(fx_master::Loudness& m, const std::vector<float>& l, const std::vector<float>& r) {
    for (std::size_t i = 0; i < l.size(); ++i) m.feed(l[i], r[i]);
}

}  // namespace

TEST(MasterBq, DesignsMeetTheirResponses) {
    fx_master::Bq q;
    fx_master::Bq::shelf_s(q, true, 48000, 1000, 0.0, 1.0);
    // A shelf of 0 dB must pass the signal unchanged, which means numerator and denominator
    // coincide: b0 is 1, b1 equals a1 and b2 equals a2.
    EXPECT_NEAR(q.b0, 1.0, 1e-12);
    EXPECT_NEAR(q.b1, q.a1, 1e-12);
    EXPECT_NEAR(q.b2, q.a2, 1e-12);
    fx_master::Bq::shelf_s(q, true, 48000, 1681, 4.0, 1.0);
    // Each shelf is probed far to both sides of its corner, where the slope has levelled out: one
    // side near 0 dB, the other at the full gain.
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
    // 30000 Hz lies above half the sample rate; the design limits it to 0.45 of the rate, and 0.45
    // * 48000 = 21600.
    fx_master::Bq::lowpass(b, 48000, 21600, 0.7071);
    EXPECT_DOUBLE_EQ(a.b0, b.b0);
    fx_master::Bq::highpass(q, 48000, 1000, std::sqrt(0.5));
    EXPECT_NEAR(measured_db(q, 48000, 1000), -3.01, 0.02);
    // A second-order high-pass falls 12 dB per octave, or 40 dB per decade, and 100 Hz is one
    // decade below the corner.
    EXPECT_NEAR(response_db(q, 48000, 100), -40.0, 0.1);
    fx_master::Bq::lowpass(q, 48000, 1000, std::sqrt(0.5));
    EXPECT_NEAR(measured_db(q, 48000, 1000), -3.01, 0.02);
}

// A full-scale sine has a mean square of 0.5. Two channels sum to 1, which reads 0; one channel
// leaves 0.5, and 10 log10(0.5) = -3.01.
TEST(Loudness, FullScaleToneReadsZeroInBothChannelsAndMinusThreeInOne) {
    for (std::uint32_t fs : {44100u, 48000u, 96000u}) {
        // Four seconds outlast the three-second short-term window, so every reading covers tone
        // only.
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
    // Three blocks of 100 ms are one short of the 400 ms window, so momentary and integrated still
    // hold their starting value of -70.
    std::vector<float> head(tone.begin(), tone.begin() + 4800 * 3);
    feed(m, head, head);
    EXPECT_EQ(m.momentary, -70.0f);
    EXPECT_EQ(m.integrated, -70.0f);
    EXPECT_NEAR(m.short_term, sig::db(0.5), 0.3);  // the blocks there are (the weighting still settling)
    feed(m, tone, tone);
    // Once the 400 ms window holds only silence, its blocks no longer count.
    const std::vector<float> fade_out(4800 * 4, 0.0f), silence(48000 * 2, 0.0f);
    // The window slides out of the tone in four steps holding 3, 2, 1 and 0 loud blocks. The first
    // three lie about 1.2, 3 and 6 dB down, within the 10 LU relative gate, so they pull the
    // integrated value slightly lower.
    feed(m, fade_out, fade_out);
    const float loud = m.integrated;
    EXPECT_NEAR(loud, sig::db(0.5), 0.5);  // the blocks of the fade count too
    feed(m, silence, silence);
    EXPECT_LT(m.momentary, -100.0f);
    // Exact equality holds because gated blocks leave the integrated value untouched.
    EXPECT_EQ(m.integrated, loud);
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
        // Both parts must have equal length, since the loop below is bounded by l and reads r at
        // the same index.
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
        // A tenth of a second divides evenly at all three rates (4410, 4800, 9600), so both meters
        // are compared at the same block ends.
        const std::size_t step = fs / 10;
        for (std::size_t at = 0; at + step <= l.size(); at += step) {
            std::vector<double> chunk(2 * step);
            for (std::size_t i = 0; i < step; ++i) {
                chunk[2 * i] = l[at + i];
                chunk[2 * i + 1] = r[at + i];
                m.feed(l[at + i], r[at + i]);
            }
            // The library counts frames, not samples: the interleaved chunk holds 2 * step values.
            ebur128_add_frames_double(ref, chunk.data(), step);
            // From index 30 on, 31 blocks or 3.1 s have been fed, so the short-term window is full
            // in both meters.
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
#endif
