// Not under the sanitizers: signal measurements of in-memory kernels only.
#include "instruments/ferrovox/filter.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "synth_measure.hpp"

namespace {

using synth::FilterMode;
using synth::Fst;
using cplx = std::complex<double>;

using measure::PI;
constexpr FilterMode ALL_MODES[] = {FilterMode::Lp24, FilterMode::Lp12,    FilterMode::Bp,
                                    FilterMode::Hp,   FilterMode::Notch,   FilterMode::Ladder,
                                    FilterMode::Acid, FilterMode::Formant, FilterMode::Comb};

const char* name(FilterMode m) {
    static const char* names[] = {"Lp24", "Lp12", "Bp", "Hp", "Notch", "Ladder", "Acid", "Formant", "Comb"};
    const auto i = static_cast<std::size_t>(m);
    return i < 9 ? names[i] : "beyond";
}

// Reproducible noise in -1 ... 1.
struct Noise {
    std::uint64_t x = 0x2545f4914f6cdd1dull;
    double next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return 2.0 * static_cast<double>(x >> 11) * 0x1.0p-53 - 1.0;
    }
};

// The stage's response to an impulse of height `amp`, divided by amp.
std::vector<double> impulse_response(FilterMode mode, double cutoff, double res, double rate, std::size_t n,
                                     double amp = 1.0) {
    Fst f = Fst::make(Fst::line_for_rate(rate));
    std::vector<double> h(n);
    for (std::size_t i = 0; i < n; ++i) h[i] = f.run(mode, i == 0 ? amp : 0.0, cutoff, res, rate) / amp;
    return h;
}

// The analog state-variable prototypes. The stages are their trapezoidal
// (bilinear, prewarped) images, so at frequency f the digital response
// equals the analog one at s = j tan(pi f / rate) / tan(pi cutoff / rate).
cplx svf_s(double f, double cutoff, double rate) {
    return {0.0, std::tan(PI * f / rate) / std::tan(PI * cutoff / rate)};
}
cplx lowpass(cplx s, double k) { return 1.0 / (s * s + k * s + 1.0); }
cplx bandpass(cplx s, double k) { return s / (s * s + k * s + 1.0); }
cplx highpass(cplx s, double k) { return s * s / (s * s + k * s + 1.0); }
cplx notch(cplx s, double k) { return (s * s + 1.0) / (s * s + k * s + 1.0); }

double damping(double res) { return 2.0 - 1.97 * std::clamp(res, 0.0, 1.0); }

void expect_response(const std::vector<double>& h, double f, double rate, cplx want, const std::string& what) {
    const double got = std::abs(measure::dtft(h, f, rate));
    const double w = std::abs(want);
    EXPECT_NEAR(got, w, 1e-4 * w + 1e-7) << what << " at " << f << " Hz: " << measure::db(got) << " dB, want "
                                         << measure::db(w) << " dB";
}

TEST(SynthFilter, StateVariableModesFollowTheirAnalogCurves) {
    struct Case {
        double rate;
        double cutoff;
    };
    const Case cases[] = {{48000.0, 500.0}, {48000.0, 5000.0}, {44100.0, 15000.0}, {192000.0, 2000.0}};
    for (const Case& c : cases)
        for (double res : {0.0, 0.5, 1.0}) {
            const double k = damping(res);
            const double ka = 2.0 - 1.182 * res;
            const std::size_t n = static_cast<std::size_t>(c.rate * 2);
            const auto lp24 = impulse_response(FilterMode::Lp24, c.cutoff, res, c.rate, n);
            const auto lp12 = impulse_response(FilterMode::Lp12, c.cutoff, res, c.rate, n);
            const auto bp = impulse_response(FilterMode::Bp, c.cutoff, res, c.rate, n);
            const auto hp = impulse_response(FilterMode::Hp, c.cutoff, res, c.rate, n);
            const auto no = impulse_response(FilterMode::Notch, c.cutoff, res, c.rate, n);
            for (double ratio : {0.05, 0.3, 0.7, 0.95, 1.0, 1.05, 1.4, 2.5}) {
                const double f = c.cutoff * ratio;
                if (f >= c.rate / 2) continue;
                const cplx s = svf_s(f, c.cutoff, c.rate);
                const std::string tag = "rate " + std::to_string(c.rate) + " cutoff " + std::to_string(c.cutoff) +
                                        " res " + std::to_string(res);
                expect_response(lp24, f, c.rate, lowpass(s, ka) * lowpass(s, k), "Lp24 " + tag);
                expect_response(lp12, f, c.rate, lowpass(s, k), "Lp12 " + tag);
                expect_response(bp, f, c.rate, bandpass(s, k), "Bp " + tag);
                expect_response(hp, f, c.rate, highpass(s, k), "Hp " + tag);
                if (ratio != 1.0) expect_response(no, f, c.rate, notch(s, k), "Notch " + tag);
            }
            // The notch swallows its own frequency.
            EXPECT_LT(std::abs(measure::dtft(no, c.cutoff, c.rate)), 1e-6);
        }
}

// The resonance peak of the one-section modes at the cutoff is 1 / k:
// 0 dB at no resonance, about 30.5 dB at full resonance, rising steadily.
TEST(SynthFilter, ResonancePeakRisesToThirtyDecibels) {
    const double rate = 48000.0;
    const double cutoff = 1000.0;
    double last = -1.0;
    for (double res : {0.0, 0.25, 0.5, 0.75, 0.9, 1.0}) {
        const auto lp = impulse_response(FilterMode::Lp12, cutoff, res, rate, 96000);
        const double peak = std::abs(measure::dtft(lp, cutoff, rate));
        EXPECT_NEAR(peak, 1.0 / damping(res), 1e-4 / damping(res)) << res;
        EXPECT_GT(peak, last);
        last = peak;
    }
    EXPECT_NEAR(measure::db(last), 30.46, 0.01);
}

// The ladder and the acid filter are linear at small levels: four (three)
// one-pole sections of coefficient c in a loop with gain h and one sample of
// delay, input gain 1 + 0.4 r, output gain 1 + 0.3 h; the acid loop removes
// the content below 140 Hz from what it feeds back.
TEST(SynthFilter, LadderAndAcidFollowTheirSmallSignalCurves) {
    const double rate = 48000.0;
    for (FilterMode mode : {FilterMode::Ladder, FilterMode::Acid})
        for (double cutoff : {300.0, 2000.0})
            for (double res : {0.0, 0.3, 0.6}) {
                const bool ladder = mode == FilterMode::Ladder;
                const double h = (ladder ? 4.1 : 5.2) * res;
                const double c = 1.0 - std::exp(-2.0 * PI * cutoff / rate);
                const double d = 1.0 - std::exp(-2.0 * PI * 140.0 / rate);
                const auto ir = impulse_response(mode, cutoff, res, rate, 96000, 1e-7);
                for (double ratio : {0.1, 0.5, 0.9, 1.0, 1.2, 3.0}) {
                    const double f = cutoff * ratio;
                    const cplx z1 = std::polar(1.0, -2.0 * PI * f / rate);  // one sample of delay
                    const cplx pole = c / (1.0 - (1.0 - c) * z1);
                    cplx want;
                    if (ladder) {
                        const cplx p4 = std::pow(pole, 4);
                        want = (1.0 + 0.4 * res) * p4 / (1.0 + h * z1 * p4);
                    } else {
                        const cplx p3 = std::pow(pole, 3);
                        const cplx bass_free = (1.0 - d) * (1.0 - z1) / (1.0 - (1.0 - d) * z1);
                        want = (1.0 + 0.4 * res) * p3 / (1.0 + h * z1 * p3 * bass_free);
                    }
                    want *= 1.0 + 0.3 * h;
                    expect_response(
                        ir, f, rate, want,
                        std::string(name(mode)) + " cutoff " + std::to_string(cutoff) + " res " + std::to_string(res));
                }
            }
}

// The formant mode is three band-passes at the formants of the vowel the
// cutoff picks, weighted 1, 0.6 and 0.35.
TEST(SynthFilter, FormantBandsSitOnTheVowelTable) {
    struct Case {
        double cutoff;
        double rate;
        double res;
        double formants[3];
    };
    const Case cases[] = {
        {10.0, 48000.0, 0.0, {800, 1150, 2900}},
        {20.0, 48000.0, 0.5, {800, 1150, 2900}},
        {25000.0, 48000.0, 0.5, {325, 700, 2530}},
        {20.0 * std::sqrt(1000.0), 48000.0, 1.0, {300, 2200, 3000}},
        {20.0 * std::pow(1000.0, 0.125), 96000.0, 0.2, {600, 1425, 2750}},  // half-way from row 0 to row 1
        {20.0 * std::pow(1000.0, 0.675), 48000.0, 0.4, {405, 1220, 2881}},  // 70 % of the way from row 2 to row 3
        {10.0, 4000.0, 0.7, {800, 1150, 1800}},                             // the top formant held at 0.45 of the rate
    };
    for (const Case& c : cases) {
        const double kf = 0.32 - 0.27 * c.res;
        const auto ir =
            impulse_response(FilterMode::Formant, c.cutoff, c.res, c.rate, static_cast<std::size_t>(c.rate));
        const double weight[3] = {1.0, 0.6, 0.35};
        for (double f : {150.0, 300.0, 325.0, 600.0, 800.0, 1150.0, 1425.0, 1700.0, 2200.0, 2900.0}) {
            if (f >= c.rate / 2) continue;
            cplx want = 0.0;
            for (int j = 0; j < 3; ++j) want += weight[j] * kf * bandpass(svf_s(f, c.formants[j], c.rate), kf);
            want *= 2.4;
            expect_response(ir, f, c.rate, want, "formant cutoff " + std::to_string(c.cutoff));
        }
    }
}

// The comb repeats its input after one period of the cutoff (limited to
// 2 ... line length - 2 samples), each repeat fed back at 0.45 + 0.53 r.
TEST(SynthFilter, CombDelayAndFeedback) {
    struct Case {
        std::size_t line;
        double cutoff;
        double rate;
        double delay;
    };
    const Case cases[] = {
        {Fst::line_for_rate(48000), 5.0, 48000.0, 2400.0},  // 5 Hz counts as 20 Hz
        {100, 5.0, 48000.0, 98.0},
        {Fst::line_for_rate(48000), 30000.0, 48000.0, 2.0},
        {4, 440.0, 48000.0, 2.0},
        {0, 440.0, 48000.0, 2.0},  // asked for nothing, gets four entries
        {Fst::line_for_rate(44100), 441.0, 44100.0, 100.0},
        {Fst::line_for_rate(48000), 12000.0, 48000.0, 4.0},
    };
    for (const Case& c : cases)
        for (double res : {0.0, 0.6, 1.0}) {
            Fst f = Fst::make(c.line);
            ASSERT_GE(f.comb.size(), 4u);
            const double amp = 1e-6;
            const std::size_t d = static_cast<std::size_t>(c.delay);
            std::vector<double> y(3 * d + 3);
            for (std::size_t i = 0; i < y.size(); ++i)
                y[i] = f.run(FilterMode::Comb, i == 0 ? amp : 0.0, c.cutoff, res, c.rate) / amp;
            const double fb = 0.45 + 0.53 * res;
            for (std::size_t i = 0; i < y.size(); ++i) {
                double want = 0.0;
                if (i % d == 0) want = 0.55 * std::pow(fb, static_cast<double>(i / d));
                ASSERT_NEAR(y[i], want, 1e-7) << "line " << c.line << " cutoff " << c.cutoff << " sample " << i;
            }
        }
    EXPECT_EQ(Fst::line_for_rate(48000.0), 7684u);
    EXPECT_EQ(Fst::line_for_rate(44100.0), 7060u);
}

TEST(SynthFilter, CombSplitsAFractionalDelay) {
    // 48000 / 4571.428... = 10.5 samples: the echo lands half on 10, half on 11.
    Fst f = Fst::make(64);
    const double cutoff = 48000.0 / 10.5;
    std::vector<double> y(14);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = f.run(FilterMode::Comb, i == 0 ? 1e-6 : 0.0, cutoff, 0.0, 48000.0) / 1e-6;
    EXPECT_NEAR(y[10], 0.55 * 0.45 * 0.5, 1e-7);
    EXPECT_NEAR(y[11], 0.55 * 0.45 * 0.5, 1e-7);
    EXPECT_NEAR(y[9], 0.0, 1e-12);
    EXPECT_NEAR(y[12], 0.0, 1e-12);
}

// Self-oscillation: the ladder at full resonance rings on by itself at low
// cutoffs (where its loop gain of 4.1 beats the 4 and a little that four
// one-pole sections and a sample of delay need), bounded by its saturation;
// higher up, at moderate resonance, in the acid filter (whose loop holds no
// bass) and in the state-variable, formant and comb modes a ring dies away.
TEST(SynthFilter, SelfOscillationOnlyWhereItBelongs) {
    const double rate = 48000.0;
    struct Case {
        FilterMode mode;
        double cutoff;
        double res;
        bool rings;
        double bound;  // largest output magnitude allowed
    };
    const double ladder_bound = 1.0 + 0.3 * 4.1;
    const double acid_bound = 1.0 + 0.3 * 5.2;
    const Case cases[] = {
        {FilterMode::Ladder, 50.0, 1.0, true, ladder_bound},
        {FilterMode::Ladder, 120.0, 1.0, true, ladder_bound},
        {FilterMode::Ladder, 1000.0, 1.0, false, ladder_bound},
        {FilterMode::Ladder, 50.0, 0.9, false, ladder_bound},
        {FilterMode::Acid, 300.0, 1.0, false, acid_bound},
        {FilterMode::Acid, 2000.0, 1.0, false, acid_bound},
        {FilterMode::Lp12, 1000.0, 1.0, false, 40.0},
        {FilterMode::Lp24, 1000.0, 1.0, false, 40.0},
        {FilterMode::Bp, 1000.0, 1.0, false, 40.0},
        {FilterMode::Comb, 1000.0, 1.0, false, 0.55 * 1.98},
        {FilterMode::Formant, 1000.0, 1.0, false, 10.0},
    };
    for (const Case& c : cases) {
        Fst f = Fst::make(Fst::line_for_rate(rate));
        std::vector<double> y(static_cast<std::size_t>(rate * 6));
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = f.run(c.mode, i == 0 ? 1.0 : 0.0, c.cutoff, c.res, rate);
        double peak = 0.0;
        for (double v : y) peak = std::max(peak, std::abs(v));
        EXPECT_LE(peak, c.bound) << name(c.mode) << " " << c.cutoff;
        // Level over the last half second.
        std::vector<double> last(y.end() - 24000, y.end());
        double tail = 0.0;
        for (double v : last) tail = std::max(tail, std::abs(v));
        if (c.rings) {
            EXPECT_GT(tail, 0.1) << name(c.mode) << " " << c.cutoff;
            const double pitch = measure::peak_frequency(measure::windowed(last), rate, 0.7 * c.cutoff, 1.3 * c.cutoff);
            EXPECT_NEAR(pitch, c.cutoff, 0.05 * c.cutoff) << name(c.mode);
        } else {
            EXPECT_LT(tail, 1e-6) << name(c.mode) << " " << c.cutoff;
        }
    }
}

// Loud noise at the edges of the settings the owner allows (cutoff 20 Hz to
// 0.45 of the rate, any resonance) never leaves the stage unusable.
TEST(SynthFilter, StableAtTheEdgesOfItsSettings) {
    for (double rate : {8000.0, 44100.0, 192000.0})
        for (FilterMode mode : ALL_MODES)
            for (double cutoff : {20.0, 0.45 * rate})
                for (double res : {-0.5, 0.0, 1.0, 1e9}) {
                    Fst f = Fst::make(Fst::line_for_rate(rate));
                    Noise noise;
                    for (int i = 0; i < 20000; ++i) {
                        const double y = f.run(mode, 1000.0 * noise.next(), cutoff, res, rate);
                        ASSERT_TRUE(std::isfinite(y)) << name(mode) << " rate " << rate << " cutoff " << cutoff;
                    }
                    EXPECT_TRUE(f.ok()) << name(mode);
                }
}

// Bad values (not-a-number input, impossible cutoffs and rates) are caught by
// `ok`; the owner resets the stage and it plays on normally. The comb line
// never takes in a bad value, and its write position stays inside it.
TEST(SynthFilter, BadValuesAreCaughtAndResetInPlace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Bad {
        double x;
        double cutoff;
        double res;
        double rate;
    };
    const Bad bads[] = {{nan, 1000, 0.5, 48000}, {inf, 1000, 0.5, 48000}, {0.5, nan, 0.5, 48000},
                        {0.5, -300, 0.5, 48000}, {0.5, 1e9, 1.0, 48000},  {0.5, 0.0, 0.5, 48000},
                        {0.5, 1000, nan, 48000}, {0.5, 1000, 0.5, nan},   {0.5, 1000, 0.5, 0.0},
                        {0.5, inf, 0.5, 48000},  {0.5, 1000, 0.5, -48000}};
    for (FilterMode mode : ALL_MODES)
        for (const Bad& b : bads) {
            Fst f = Fst::make(Fst::line_for_rate(48000));
            const std::size_t line = f.comb.size();
            Noise noise;
            auto step = [&](double x, double cutoff, double res, double rate) {
                const double y = f.run(mode, x, cutoff, res, rate);
                if (!f.ok()) f.reset();
                EXPECT_LT(f.comb_pos, f.comb.size());
                return y;
            };
            for (int i = 0; i < 500; ++i) step(0.5 * noise.next(), 1000, 0.5, 48000);
            for (int i = 0; i < 50; ++i) step(b.x, b.cutoff, b.res, b.rate);
            for (int i = 0; i < 5000; ++i) {
                const double y = step(0.5 * noise.next(), 1000, 0.5, 48000);
                ASSERT_TRUE(std::isfinite(y)) << name(mode) << " bad " << b.x << " " << b.cutoff << " " << b.res << " "
                                              << b.rate << " sample " << i;
            }
            for (float v : f.comb) ASSERT_TRUE(std::isfinite(v) && std::abs(v) <= 1.0f);
            EXPECT_EQ(f.comb.size(), line);
        }
    // A stage that was never made (no comb line) does not read outside it.
    Fst bare;
    EXPECT_TRUE(std::isfinite(bare.run(FilterMode::Comb, 0.5, 1000, 0.5, 48000)));
}

// `ok` looks at every one of the fifteen values a mode can leave behind.
TEST(SynthFilter, OkSeesEveryStoredValue) {
    Fst f = Fst::make(16);
    std::vector<double*> values = {&f.a_band, &f.a_low, &f.b_band, &f.b_low, &f.acid_smooth};
    for (double& v : f.pole) values.push_back(&v);
    for (double& v : f.f_band) values.push_back(&v);
    for (double& v : f.f_low) values.push_back(&v);
    ASSERT_EQ(values.size(), 15u);
    EXPECT_TRUE(f.ok());
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()})
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double keep = *values[i];
            *values[i] = bad;
            EXPECT_FALSE(f.ok()) << "value " << i;
            *values[i] = keep;
        }
    EXPECT_TRUE(f.ok());
}

TEST(SynthFilter, ResonanceIsLimitedToZeroToOne) {
    for (FilterMode mode : ALL_MODES)
        for (auto [outside, inside] : {std::pair{-0.5, 0.0}, std::pair{1.7, 1.0}}) {
            Fst a = Fst::make(500);
            Fst b = Fst::make(500);
            Noise noise;
            for (int i = 0; i < 3000; ++i) {
                const double x = noise.next();
                ASSERT_EQ(a.run(mode, x, 700.0, outside, 48000.0), b.run(mode, x, 700.0, inside, 48000.0))
                    << name(mode) << " " << outside;
            }
        }
}

// Lp12, Bp, Hp and Notch are outputs of one section: from the same memory,
// notch = x - k band and high = notch - low, sample by sample, while the
// cutoff and resonance move.
TEST(SynthFilter, SharedSectionOutputsAgree) {
    Fst low = Fst::make(8), band = Fst::make(8), high = Fst::make(8), no = Fst::make(8);
    Noise noise;
    for (int i = 0; i < 20000; ++i) {
        const double x = noise.next();
        const double cutoff = 300.0 + 200.0 * (i % 37);
        const double res = (i % 101) / 100.0;
        const double k = damping(res);
        const double l = low.run(FilterMode::Lp12, x, cutoff, res, 48000.0);
        const double b = band.run(FilterMode::Bp, x, cutoff, res, 48000.0);
        const double h = high.run(FilterMode::Hp, x, cutoff, res, 48000.0);
        const double n = no.run(FilterMode::Notch, x, cutoff, res, 48000.0);
        ASSERT_NEAR(n, x - k * b, 1e-12) << i;
        ASSERT_NEAR(h, n - l, 1e-12) << i;
    }
}

// Each mode keeps its memory while another is in use: a mode interrupted by
// another one continues exactly as if it had not been interrupted.
TEST(SynthFilter, ModesKeepTheirOwnMemory) {
    struct Pair {
        FilterMode keep;
        FilterMode other;
    };
    const Pair pairs[] = {{FilterMode::Lp12, FilterMode::Ladder}, {FilterMode::Lp24, FilterMode::Formant},
                          {FilterMode::Formant, FilterMode::Hp},  {FilterMode::Comb, FilterMode::Acid},
                          {FilterMode::Ladder, FilterMode::Comb}, {FilterMode::Acid, FilterMode::Notch},
                          {FilterMode::Notch, FilterMode::Comb}};
    for (const Pair& p : pairs) {
        Fst plain = Fst::make(3000);
        Fst mixed = Fst::make(3000);
        Noise noise;
        for (int i = 0; i < 6000; ++i) {
            const double x = noise.next();
            if ((i / 500) % 2 == 1) {
                mixed.run(p.other, x, 900.0, 0.8, 48000.0);
                continue;
            }
            ASSERT_EQ(plain.run(p.keep, x, 900.0, 0.8, 48000.0), mixed.run(p.keep, x, 900.0, 0.8, 48000.0))
                << name(p.keep) << " after " << name(p.other) << " sample " << i;
        }
    }
    // The acid filter leaves the ladder's fourth pole as it was.
    Fst f = Fst::make(8);
    for (int i = 0; i < 2000; ++i) f.run(FilterMode::Ladder, 0.8, 500.0, 0.5, 48000.0);
    const double fourth = f.pole[3];
    ASSERT_NE(fourth, 0.0);
    for (int i = 0; i < 2000; ++i) f.run(FilterMode::Acid, -0.8, 500.0, 0.5, 48000.0);
    EXPECT_EQ(f.pole[3], fourth);
}

TEST(SynthFilter, AfterResetSilenceGivesSilenceAndRunsRepeat) {
    for (FilterMode mode : ALL_MODES) {
        Fst a = Fst::make(Fst::line_for_rate(48000));
        Fst b = Fst::make(Fst::line_for_rate(48000));
        Noise na;
        Noise nb;
        for (int i = 0; i < 4000; ++i) {
            // Every mode's memory gets filled, then the mode under test.
            const FilterMode m = i < 3000 ? ALL_MODES[i % 9] : mode;
            ASSERT_EQ(a.run(m, na.next(), 1500.0, 0.9, 48000.0), b.run(m, nb.next(), 1500.0, 0.9, 48000.0));
        }
        a.reset();
        EXPECT_TRUE(a.ok());
        EXPECT_EQ(a.comb.size(), Fst::line_for_rate(48000));
        for (int i = 0; i < 100; ++i) ASSERT_EQ(a.run(mode, 0.0, 1500.0, 0.9, 48000.0), 0.0) << name(mode);
    }
    // Mode values above the last play as the comb.
    Fst a = Fst::make(200);
    Fst b = Fst::make(200);
    Noise noise;
    for (int i = 0; i < 1000; ++i) {
        const double x = noise.next();
        ASSERT_EQ(a.run(static_cast<FilterMode>(200), x, 900.0, 0.7, 48000.0),
                  b.run(FilterMode::Comb, x, 900.0, 0.7, 48000.0));
    }
}

}  // namespace
