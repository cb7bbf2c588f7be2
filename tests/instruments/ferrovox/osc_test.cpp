// Not under the sanitizers: signal measurements of in-memory kernels only.
#include "instruments/ferrovox/osc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <span>
#include <vector>

#include "instruments/ferrovox/wavetable.hpp"
#include "pitch_measure.hpp"
#include "synth_measure.hpp"

namespace {

using synth::OscOut;
using synth::OscState;
using synth::Wave;

using pm::note_hz;

struct Setting {
    Wave wave = Wave::Saw;
    unsigned table = 0;
    double pw = 0.5;
    double detune = 0.0;
    double offset = 0.0;
    double pos = 0.0;
};

std::vector<double> render_osc(OscState& osc, const Setting& s, double inc, std::size_t n) {
    std::vector<double> out(n);
    for (auto& v : out) v = osc.tick(s.wave, s.table, inc, s.pw, s.detune, s.offset, s.pos).sample;
    return out;
}

OscState all_phases(double p) {
    OscState o;
    o.phase.fill(p);
    return o;
}

// Power of the parts of a periodic signal (an exact number of cycles over a
// power-of-two length) that are not harmonics of the fundamental, relative
// to its whole power: aliasing and other spurious products.
double spurious_ratio(std::span<const double> x, std::size_t cycles) {
    const auto s = measure::spectrum(x);
    const std::size_t n = x.size();
    double total = 0.0;
    double harmonic = 0.0;
    for (std::size_t k = 1; k < n / 2; ++k) {
        const double p = std::norm(s[k]);
        total += p;
        if (k % cycles == 0) harmonic += p;
    }
    return (total - harmonic) / total;
}

// Every waveform sounds at the pitch of its increment, at several notes and
// sample rates.
TEST(SynthOsc, PitchOfEveryWaveformWithinACent) {
    wavetable::tables();
    const Setting settings[] = {
        {Wave::Saw},
        {Wave::Pulse, 0, 0.3},
        {Wave::Triangle},
        {Wave::Sine},
        {Wave::Hypersaw, 0, 0.5, 0.0},
        {Wave::Table, 0, 0.5, 0.0, 0.0, 0.0},
        {Wave::Table, 3, 0.5, 0.0, 0.0, 0.4},
        {Wave::Table, 4, 0.5, 0.0, 0.0, 0.9},
        {Wave::Table, 7, 0.5, 0.0, 0.0, 0.2},
    };
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (double note : {33.0, 60.0, 81.0, 98.0})
            for (const Setting& s : settings) {
                const double hz = note_hz(note);
                OscState osc = all_phases(0.3);
                const auto x = render_osc(osc, s, hz / rate, static_cast<std::size_t>(rate / 2));
                const auto w = measure::windowed(x);
                const double got = measure::peak_frequency(w, rate, hz * 0.97, hz * 1.03);
                EXPECT_LT(std::abs(measure::cents(got, hz)), 1.0)
                    << "wave " << int(s.wave) << " table " << s.table << " note " << note << " rate " << rate << ": "
                    << got << " Hz";
            }
}

// High notes of the stepped waveforms keep aliasing at least 15 dB below a
// naive (uncorrected) sawtooth, some 25 dB below their whole power
// (the two-sample step correction cannot do better); the tables, which never
// hold a harmonic above 0.45 of the rate, keep it near the noise of their
// 32-bit entries; the sine has none.
TEST(SynthOsc, AliasingOfHighNotesStaysLow) {
    constexpr std::size_t N = 1 << 16;
    struct Case {
        const char* name;
        Setting s;
        std::size_t cycles;  // per N samples: the increment is cycles / N
        double limit_db;     // spurious power relative to the whole, at most
    };
    // 3823 cycles: 2800 Hz at 48 kHz; 6143: 4500 Hz; 1231: 900 Hz.
    const Case cases[] = {
        {"saw 2.8k", {Wave::Saw}, 3823, -25.0},
        {"saw 4.5k", {Wave::Saw}, 6143, -24.0},
        {"pulse 2.8k", {Wave::Pulse, 0, 0.3}, 3823, -26.0},
        {"hypersaw 2.8k", {Wave::Hypersaw}, 3823, -25.0},
        {"sine 4.5k", {Wave::Sine}, 6143, -200.0},
        {"table analog 2.8k", {Wave::Table, 0, 0.5, 0, 0, 0.0}, 3823, -80.0},
        {"table bright 4.5k", {Wave::Table, 1, 0.5, 0, 0, 1.0}, 6143, -80.0},
        {"table metallic 0.9k", {Wave::Table, 4, 0.5, 0, 0, 0.6}, 1231, -80.0},
        {"table fold 2.8k", {Wave::Table, 7, 0.5, 0, 0, 0.8}, 3823, -80.0},
    };
    for (const Case& c : cases) {
        const double inc = static_cast<double>(c.cycles) / N;
        OscState osc = all_phases(0.0);
        const auto x = render_osc(osc, c.s, inc, N);
        const double got = measure::db(std::sqrt(spurious_ratio(x, c.cycles)));
        EXPECT_LT(got, c.limit_db) << c.name;
        if (c.s.wave == Wave::Saw) {
            std::vector<double> naive(N);
            double p = 0.0;
            for (auto& v : naive) {
                v = 2.0 * p - 1.0;
                p += inc;
                p -= std::floor(p);
            }
            const double raw = measure::db(std::sqrt(spurious_ratio(naive, c.cycles)));
            EXPECT_LT(got, raw - 15.0) << c.name << " against a naive sawtooth at " << raw << " dB";
        }
    }
}

TEST(SynthOsc, TableLevelKeepsHarmonicsBelowTheLimit) {
    constexpr std::size_t N = 1 << 14;
    // Increments just below and above the points where the level changes.
    for (std::size_t cycles : {15u, 16u, 29u, 31u, 57u, 63u, 115u, 127u, 231u, 1000u, 2100u, 3700u}) {
        const double inc = static_cast<double>(cycles) / N;
        OscState osc = all_phases(0.0);
        const auto x = render_osc(osc, {Wave::Table, 1, 0.5, 0, 0, 1.0}, inc, N);
        const auto s = measure::spectrum(x);
        const double ref = std::abs(s[cycles]);
        std::size_t highest = 0;
        for (std::size_t h = 1; h * cycles < N / 2; ++h)
            if (std::abs(s[h * cycles]) > 1e-5 * ref) highest = h;
        EXPECT_LE(static_cast<double>(highest) * inc, 0.45) << cycles;
        EXPECT_GT(static_cast<double>(2 * highest) * inc, 0.45) << cycles;  // nothing richer would fit
    }
}

// At full spread the seven sawtooths sit at the listed distances (semitones)
// from the centre, at equal levels.
TEST(SynthOsc, HypersawDetuneSpread) {
    const double rate = 48000.0;
    const double hz = 440.0;
    const double semis[7] = {-2.02, -1.12, -0.34, 0.0, 0.34, 1.04, 1.77};
    OscState osc;
    for (std::size_t k = 0; k < 7; ++k) osc.phase[k] = 0.13 * static_cast<double>(k);
    const auto x = render_osc(osc, {Wave::Hypersaw, 0, 0.5, 1.0}, hz / rate, 2 * 48000);
    const auto w = measure::windowed(x);
    std::vector<double> levels;
    for (double st : semis) {
        const double want = hz * std::exp2(st / 12.0);
        const double got = measure::peak_frequency(w, rate, want * std::exp2(-0.1 / 12), want * std::exp2(0.1 / 12));
        EXPECT_NEAR(12.0 * std::log2(got / hz), st, 0.006) << st;
        levels.push_back(std::abs(measure::dtft(w, got, rate)));
    }
    const auto [lo, hi] = std::minmax_element(levels.begin(), levels.end());
    EXPECT_LT(measure::db(*hi / *lo), 0.5);
}

// With no spread and all phases together the hypersaw is 2.1 times one
// band-limited sawtooth.
TEST(SynthOsc, HypersawWithoutSpreadIsAScaledSawtooth) {
    OscState stack = all_phases(0.77);
    OscState saw = all_phases(0.77);
    for (int i = 0; i < 5000; ++i) {
        const double inc = 0.003 + 0.00001 * i;  // a glide, through many wraps
        const double a = stack.tick(Wave::Hypersaw, 0, inc, 0.5, 0.0, 0.0, 0.0).sample;
        const double b = saw.tick(Wave::Saw, 0, inc, 0.5, 0.0, 0.0, 0.0).sample;
        ASSERT_NEAR(a, 2.1 * b, 1e-12) << i;
    }
}

// Wraps are reported once per cycle, and the reported fraction places them
// exactly one period apart: what hard sync relies on.
TEST(SynthOsc, WrapsMarkThePeriodExactly) {
    for (Wave wave : {Wave::Saw, Wave::Sine, Wave::Table, Wave::Hypersaw}) {
        const double inc = 0.0137;
        OscState osc = all_phases(0.5);
        std::vector<double> instants;
        for (int n = 0; n < 20000; ++n) {
            const OscOut o = osc.tick(wave, 2, inc, 0.5, 0.7, 0.0, 0.5);
            if (o.wrapped) {
                ASSERT_GE(o.frac, 0.0);
                ASSERT_LT(o.frac, 1.0);
                instants.push_back(n + 1 - o.frac);  // in samples since the start
            } else {
                ASSERT_EQ(o.frac, 0.0);
            }
        }
        ASSERT_EQ(instants.size(), static_cast<std::size_t>(std::floor(0.5 + 20000 * inc)));
        for (std::size_t i = 1; i < instants.size(); ++i)
            ASSERT_NEAR(instants[i] - instants[i - 1], 1.0 / inc, 1e-7) << "wave " << int(wave) << " wrap " << i;
    }
}

TEST(SynthOsc, ZeroIncrementHoldsStill) {
    for (Wave wave : {Wave::Saw, Wave::Pulse, Wave::Triangle, Wave::Sine, Wave::Hypersaw, Wave::Table}) {
        OscState osc = all_phases(0.0);
        const double first = osc.tick(wave, 1, 0.0, 0.5, 0.5, 0.0, 0.5).sample;
        for (int i = 0; i < 100; ++i) {
            const OscOut o = osc.tick(wave, 1, 0.0, 0.5, 0.5, 0.0, 0.5);
            ASSERT_FALSE(o.wrapped);
            ASSERT_EQ(o.sample, first);
        }
        EXPECT_TRUE(std::isfinite(first));
    }
}

// The width of the pulse, measured as its mean level (2w - 1), is limited to
// 0.05 ... 0.95.
TEST(SynthOsc, PulseWidthIsLimited) {
    struct Case {
        double pw;
        double width;
    };
    const Case cases[] = {{0.0, 0.05}, {-3.0, 0.05}, {0.05, 0.05}, {0.3, 0.3},
                          {0.5, 0.5},  {0.95, 0.95}, {1.0, 0.95},  {7.0, 0.95}};
    constexpr std::size_t N = 1 << 16;
    const double inc = 611.0 / N;
    for (const Case& c : cases) {
        OscState osc = all_phases(0.0);
        const auto x = render_osc(osc, {Wave::Pulse, 0, c.pw}, inc, N);
        double mean = 0.0;
        for (double v : x) mean += v;
        mean /= N;
        EXPECT_NEAR(mean, 2.0 * c.width - 1.0, 2e-3) << "pw " << c.pw;
    }
}

// The offset moves where the cycle is read, never the stored phase.
TEST(SynthOsc, PhaseOffsetShiftsTheReadPosition) {
    for (Wave wave : {Wave::Saw, Wave::Pulse, Wave::Triangle, Wave::Sine, Wave::Table}) {
        for (double start : {0.1, 0.3, 0.6, 0.95}) {
            OscState plain = all_phases(start);
            OscState whole = all_phases(start);
            OscState early = all_phases(start);
            OscState moved = all_phases(start - 0.25 < 0 ? start + 0.75 : start - 0.25);
            for (int i = 0; i < 300; ++i) {
                const double inc = 0.0031;
                const double a = plain.tick(wave, 6, inc, 0.4, 0.0, 0.0, 0.3).sample;
                const double b = whole.tick(wave, 6, inc, 0.4, 0.0, 1.0, 0.3).sample;
                const double c = early.tick(wave, 6, inc, 0.4, 0.0, -0.25, 0.3).sample;
                const double d = moved.tick(wave, 6, inc, 0.4, 0.0, 0.0, 0.3).sample;
                ASSERT_NEAR(a, b, 1e-9) << "wave " << int(wave) << " sample " << i;
                ASSERT_NEAR(c, d, 1e-9) << "wave " << int(wave) << " sample " << i;
            }
            EXPECT_EQ(plain.phase[0], early.phase[0]);
        }
    }
    // The hypersaw ignores both the offset and the pulse width.
    OscState a = all_phases(0.2);
    OscState b = all_phases(0.2);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(a.tick(Wave::Hypersaw, 0, 0.01, 0.5, 0.4, 0.0, 0.0).sample,
                  b.tick(Wave::Hypersaw, 0, 0.01, 0.9, 0.4, 0.37, 0.0).sample);
}

// Table playback reads the stored frames: pos 0 frame 0, pos 1 frame 31,
// pos 0.5 frames 15 and 16 half and half; out-of-range table indexes play
// the last table. At an increment of 1/1024 each sample lands on a stored
// entry of level 1.
TEST(SynthOsc, TablePositionPlaysTheStoredFrames) {
    const std::vector<float>& store = wavetable::tables();
    auto entry = [&](std::size_t t, std::size_t f, std::size_t s) {
        return static_cast<double>(store[wavetable::index(t, f, 1, s % wavetable::SIZE)]);
    };
    struct Case {
        unsigned table;
        double pos;
        std::size_t t;
        std::size_t f0;
        std::size_t f1;
        double blend;
    };
    const Case cases[] = {
        {0, 0.0, 0, 0, 1, 0.0},  {2, 1.0, 2, 30, 31, 1.0}, {4, 0.5, 4, 15, 16, 0.5}, {9, 0.0, 7, 0, 1, 0.0},
        {1, -2.0, 1, 0, 1, 0.0}, {1, 5.0, 1, 30, 31, 1.0}, {3, 0.25, 3, 7, 8, 0.75}, {200, 1.0, 7, 30, 31, 1.0},
    };
    ASSERT_EQ(wavetable::level_for(1.0 / 1024.0), 1u);
    for (const Case& c : cases) {
        OscState osc = all_phases(0.0);
        for (std::size_t n = 0; n < 3000; ++n) {
            const double got = osc.tick(Wave::Table, c.table, 1.0 / 1024.0, 0.5, 0.0, 0.0, c.pos).sample;
            const double want = entry(c.t, c.f0, n) + c.blend * (entry(c.t, c.f1, n) - entry(c.t, c.f0, n));
            ASSERT_NEAR(got, want, 1e-12) << "table " << c.table << " pos " << c.pos << " sample " << n;
        }
    }
    // Values above the last waveform play a table.
    OscState a = all_phases(0.4);
    OscState b = all_phases(0.4);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(a.tick(static_cast<Wave>(9), 3, 0.002, 0.5, 0.0, 0.0, 0.6).sample,
                  b.tick(Wave::Table, 3, 0.002, 0.5, 0.0, 0.0, 0.6).sample);
}

// A tick never fails: whatever the arguments, the sample and the phases it
// leaves behind are finite, and the same state gives the same samples.
TEST(SynthOsc, AnyArgumentsGiveFiniteSamplesAndRepeat) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double odd[] = {0.0, -0.3, 0.2, 0.45, 3.5, -1e300, 1e300, inf, -inf, nan};
    for (int w = 0; w <= 7; ++w)
        for (double v : odd) {
            const Wave wave = static_cast<Wave>(w);
            OscState a = all_phases(0.25);
            OscState b = all_phases(0.25);
            for (int i = 0; i < 20; ++i) {
                const double inc = (i % 2) ? v : 0.01;
                const OscOut oa = a.tick(wave, 1000, inc, v, v, v, v);
                const OscOut ob = b.tick(wave, 1000, inc, v, v, v, v);
                ASSERT_TRUE(std::isfinite(oa.sample)) << "wave " << w << " value " << v;
                ASSERT_EQ(oa.sample, ob.sample);
                for (double p : a.phase) ASSERT_TRUE(std::isfinite(p)) << "wave " << w << " value " << v;
            }
            // Back to ordinary settings it plays on normally.
            const OscOut o = a.tick(wave, 0, 0.01, 0.5, 0.5, 0.0, 0.5);
            EXPECT_TRUE(std::isfinite(o.sample));
        }
}

}  // namespace
