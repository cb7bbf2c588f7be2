// Not under the sanitizers: signal measurements of in-memory kernels only.
#include "instruments/ferrovox/wavetable.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <span>
#include <vector>

#include "synth_measure.hpp"

namespace {

using wavetable::FRAMES;
using wavetable::LEVELS;
using wavetable::SIZE;
using wavetable::TABLES;

using measure::PI;

std::span<const float> cycle(std::size_t t, std::size_t f, std::size_t m) {
    return std::span<const float>(wavetable::tables()).subspan(wavetable::index(t, f, m, 0), SIZE);
}

// Amplitude and sine phase of each harmonic 0 ... 512 of a stored cycle.
struct Harmonics {
    std::vector<double> amp;
    std::vector<double> phase;
};

Harmonics harmonics(std::span<const float> c) {
    std::vector<double> x(c.begin(), c.end());
    const auto s = measure::spectrum(x);
    Harmonics h;
    for (std::size_t i = 0; i <= SIZE / 2; ++i) {
        const double scale = (i == 0 || i == SIZE / 2) ? 1.0 : 2.0;
        h.amp.push_back(scale * std::abs(s[i]) / static_cast<double>(SIZE));
        h.phase.push_back(std::arg(s[i]) + PI / 2.0);
    }
    return h;
}

double angle_gap(double a, double b) { return std::abs(std::remainder(a - b, 2.0 * PI)); }

TEST(Wavetable, StoreIsBuiltOnceAndMatchesAFreshBuild) {
    const std::vector<float>& a = wavetable::tables();
    const std::vector<float>& b = wavetable::tables();
    EXPECT_EQ(&a, &b);
    ASSERT_EQ(a.size(), 2'621'440u);
    EXPECT_EQ(wavetable::build(), a);  // the build depends on nothing but itself
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](float v) { return std::isfinite(v); }));
}

TEST(Wavetable, EveryFrameIsNormalisedToAPeakOfOneAtLevelZero) {
    for (std::size_t t = 0; t < TABLES; ++t)
        for (std::size_t f = 0; f < FRAMES; ++f) {
            const auto c = cycle(t, f, 0);
            float peak = 0.0f;
            for (float v : c) peak = std::max(peak, std::abs(v));
            EXPECT_NEAR(peak, 1.0f, 1e-6f) << wavetable::NAMES[t] << " frame " << f;
        }
}

// Each level holds exactly the partials 1 ... K of its frame, at the frame's
// amplitudes and phases under one common scale.
TEST(Wavetable, LevelsHoldTheFramePartialsUpToTheirTopHarmonic) {
    for (std::size_t t = 0; t < TABLES; ++t)
        for (std::size_t f : {0u, 7u, 16u, 31u}) {
            SCOPED_TRACE(::testing::Message() << wavetable::NAMES[t] << " frame " << f);
            const wavetable::Partials p = wavetable::partials(t, f);
            const Harmonics h0 = harmonics(cycle(t, f, 0));
            // The scale of the frame, from its strongest partial.
            std::size_t strongest = 1;
            for (std::size_t i = 1; i <= 511; ++i)
                if (p.amp[i] > p.amp[strongest]) strongest = i;
            const double scale = h0.amp[strongest] / p.amp[strongest];
            double peak_partial = 0.0;
            for (double a : p.amp) peak_partial = std::max(peak_partial, a);
            for (std::size_t m = 0; m < LEVELS; ++m) {
                const std::size_t top = wavetable::top_harmonic(m);
                const Harmonics h = m == 0 ? h0 : harmonics(cycle(t, f, m));
                EXPECT_LT(h.amp[0], 1e-6) << "level " << m;
                for (std::size_t i = 1; i <= 512; ++i) {
                    const double want = i <= top ? scale * p.amp[i] : 0.0;
                    ASSERT_NEAR(h.amp[i], want, 2e-6) << "level " << m << " harmonic " << i;
                    if (i <= top && p.amp[i] > 1e-3 * peak_partial) {
                        ASSERT_LT(angle_gap(h.phase[i], p.phase[i]), 1e-3) << "level " << m << " harmonic " << i;
                    }
                }
            }
        }
}

TEST(Wavetable, TopHarmonicsAndLayout) {
    const std::size_t tops[LEVELS] = {511, 256, 128, 64, 32, 16, 8, 4, 2, 1};
    for (std::size_t m = 0; m < LEVELS; ++m) EXPECT_EQ(wavetable::top_harmonic(m), tops[m]);
    EXPECT_EQ(wavetable::index(0, 0, 0, 0), 0u);
    EXPECT_EQ(wavetable::index(7, 31, 9, 1023), wavetable::TOTAL - 1);
    EXPECT_EQ(wavetable::index(1, 0, 0, 0), 32u * 10u * 1024u);
    EXPECT_EQ(wavetable::index(0, 1, 0, 0), 10u * 1024u);
    EXPECT_THROW(wavetable::partials(8, 0), std::out_of_range);
    EXPECT_THROW(wavetable::partials(0, 32), std::out_of_range);
}

TEST(Wavetable, LevelChoiceAtItsEdges) {
    struct Case {
        double inc;
        std::size_t level;
    };
    const Case cases[] = {
        {0.25, 9},         {0.2250001, 9},    {0.225, 8},      {0.45 / 512.0, 0}, {0.0008, 0},
        {0.001, 1},        {0.0, 0},          {-0.3, 0},       {NAN, 0},          {INFINITY, 9},
        {0.45 / 256.0, 1}, {0.45 / 255.0, 2}, {0.45 / 3.0, 8}, {0.45 / 2.5, 8},   {0.45 / 1.5, 9},
    };
    for (const Case& c : cases) EXPECT_EQ(wavetable::level_for(c.inc), c.level) << "increment " << c.inc;
}

// Across a sweep of increments the chosen level keeps every harmonic below
// 0.45 of the rate, and is the richest level that does.
TEST(Wavetable, ChosenLevelIsTheRichestBelowTheLimit) {
    for (double inc = 1e-5; inc < 0.5; inc *= 1.013) {
        const std::size_t m = wavetable::level_for(inc);
        const double top = static_cast<double>(wavetable::top_harmonic(m));
        if (m < LEVELS - 1) {
            EXPECT_LE(top * inc, 0.45 + 1e-12) << inc;
        }
        if (m > 0) {
            EXPECT_GT(static_cast<double>(wavetable::top_harmonic(m - 1)) * inc, 0.45) << inc;
        }
    }
}

TEST(Wavetable, OrganStartsAsAPureSineAndEndsWithEightDrawbars) {
    const Harmonics first = harmonics(cycle(3, 0, 0));
    EXPECT_NEAR(first.amp[1], 1.0, 1e-6);
    for (std::size_t i = 2; i <= 512; ++i) ASSERT_LT(first.amp[i], 1e-6) << i;

    const Harmonics last = harmonics(cycle(3, 31, 0));
    const std::size_t bars[8] = {1, 2, 3, 4, 6, 8, 10, 12};
    const double levels[8] = {1.0, 0.8, 4.0 / 6, 4.0 / 7, 0.5, 4.0 / 9, 0.4, 4.0 / 11};
    for (std::size_t j = 0; j < 8; ++j) EXPECT_NEAR(last.amp[bars[j]] / last.amp[1], levels[j], 1e-5) << bars[j];
    for (std::size_t i : {5u, 7u, 9u, 11u, 13u, 20u}) EXPECT_LT(last.amp[i], 1e-6) << i;
}

TEST(Wavetable, SpectralShapesOfKnownFrames) {
    // Bright ends with partials falling as 1 / sqrt(i).
    const Harmonics bright = harmonics(cycle(1, 31, 0));
    for (std::size_t i : {2u, 5u, 17u, 100u, 400u, 511u})
        EXPECT_NEAR(bright.amp[i] / bright.amp[1], 1.0 / std::sqrt(static_cast<double>(i)), 1e-4) << i;
    // Analog starts as a sawtooth (1 / i, all in phase).
    const Harmonics saw = harmonics(cycle(0, 0, 0));
    for (std::size_t i : {2u, 3u, 10u, 255u, 511u})
        EXPECT_NEAR(saw.amp[i] / saw.amp[1], 1.0 / static_cast<double>(i), 1e-5) << i;
    // Half-way it has become a square: odd partials only.
    const wavetable::Partials half = wavetable::partials(0, 15);  // l just below one half
    EXPECT_GT(half.amp[3], 10.0 * half.amp[2]);
    // Metallic holds 96 partials and nothing above.
    const Harmonics metal = harmonics(cycle(4, 12, 0));
    EXPECT_GT(metal.amp[96], 1e-4);
    for (std::size_t i = 97; i <= 512; ++i) ASSERT_LT(metal.amp[i], 1e-6) << i;
}

// The wave-folded sine at gain 1 is sin(pi/2 sin(2 pi x)): odd partials at
// twice the Bessel values J_k(pi/2).
TEST(Wavetable, FoldStartsAtTheBesselSpectrum) {
    const Harmonics h = harmonics(cycle(7, 0, 0));
    for (unsigned k : {3u, 5u, 7u})
        EXPECT_NEAR(h.amp[k] / h.amp[1], std::cyl_bessel_j(k, PI / 2) / std::cyl_bessel_j(1, PI / 2), 1e-4) << k;
    for (unsigned k : {2u, 4u, 6u}) EXPECT_LT(h.amp[k], 1e-5) << k;
}

// The hard-synced sawtooth at ratio 1 is a plain rising sawtooth, the
// inverse of the "Analog" one: the same partial levels, opposite phases (the
// analysis of the stepped shape sits half an analysis sample late).
TEST(Wavetable, SyncStartsAsTheAnalogSawtoothInverted) {
    const Harmonics sync = harmonics(cycle(5, 0, 0));
    const Harmonics analog = harmonics(cycle(0, 0, 0));
    for (std::size_t i = 1; i <= 64; ++i) {
        EXPECT_NEAR(sync.amp[i] / sync.amp[1], analog.amp[i] / analog.amp[1], 1e-3) << i;
        const double late = PI * static_cast<double>(i) / 8192.0;
        EXPECT_LT(angle_gap(sync.phase[i] - analog.phase[i], PI + late), 1e-3) << i;
    }
}

// The formant frames put their strongest harmonic of the 110 Hz series at
// the first formant: 800 Hz (harmonic 7) at the start, 325 Hz (harmonic 3)
// at the end.
TEST(Wavetable, FormantFramesPeakAtTheFirstFormant) {
    for (auto [f, want] : {std::pair<std::size_t, std::size_t>{0, 7}, {31, 3}}) {
        const Harmonics h = harmonics(cycle(2, f, 0));
        const auto top = std::max_element(h.amp.begin() + 1, h.amp.end());
        EXPECT_EQ(static_cast<std::size_t>(top - h.amp.begin()), want) << "frame " << f;
    }
}

TEST(Wavetable, DigitalStartsCloseToASine) {
    const Harmonics h = harmonics(cycle(6, 0, 0));
    double rest = 0.0;
    for (std::size_t i = 2; i <= 512; ++i) rest += h.amp[i] * h.amp[i];
    EXPECT_LT(measure::db(std::sqrt(rest) / h.amp[1]), -40.0);
    // At the end, with fewer than three steps per half wave, it is far from one.
    const Harmonics coarse = harmonics(cycle(6, 31, 0));
    double rest31 = 0.0;
    for (std::size_t i = 2; i <= 512; ++i) rest31 += coarse.amp[i] * coarse.amp[i];
    EXPECT_GT(measure::db(std::sqrt(rest31) / coarse.amp[1]), -25.0);
}

TEST(Wavetable, SpectrumOfAShapeFindsItsPartials) {
    // 0.5 sin(2 pi 3x + 0.7) - 0.25 cos(2 pi 10 x)
    const wavetable::Partials p = wavetable::spectrum(
        [](double x) { return 0.5 * std::sin(2 * PI * 3 * x + 0.7) - 0.25 * std::cos(2 * PI * 10 * x); });
    EXPECT_NEAR(p.amp[3], 0.5, 1e-12);
    EXPECT_NEAR(angle_gap(p.phase[3], 0.7), 0.0, 1e-9);
    EXPECT_NEAR(p.amp[10], 0.25, 1e-12);
    EXPECT_NEAR(angle_gap(p.phase[10], -PI / 2), 0.0, 1e-9);  // -cos is sin shifted back a quarter
    EXPECT_LT(p.amp[4], 1e-12);
    EXPECT_EQ(p.amp[0], 0.0);
}

}  // namespace
