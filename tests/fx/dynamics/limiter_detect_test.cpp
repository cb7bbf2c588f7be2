// Not under the sanitizers: signal measurements of in-memory kernels only.
// The limiter's peak detector between samples: the four-wide path finds the
// same peaks as the two-wide one, and both find the peak of a band-limited
// tone that falls between its samples.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/dynamics/limiter.hpp"
#include "signal.hpp"

TEST(LimiterDetect, FourWideAndTwoWideFindTheSamePeaks) {
    if (!fx_master::true_peak_wide()) GTEST_SKIP() << "no four-wide path on this processor";
    const auto noise = sig::noise(4096, 1.0, 21);
    for (std::size_t at = 0; at + fx_master::TP_TAPS <= noise.size(); at += 7) {
        double w[fx_master::TP_TAPS];
        for (std::size_t i = 0; i < fx_master::TP_TAPS; ++i) w[i] = noise[at + i];
        const double narrow = fx_master::true_peak_between(w, false), wide = fx_master::true_peak_between(w, true);
        ASSERT_NEAR(wide, narrow, 1e-12 * std::max(1.0, narrow)) << at;
    }
}

TEST(LimiterDetect, BothPathsSeeAPeakBetweenSamples) {
    // A tone at a quarter of the rate, phased so that its crests fall
    // halfway between samples: every sample reads 0.707 of the crest.
    double w[fx_master::TP_TAPS];
    for (std::size_t i = 0; i < fx_master::TP_TAPS; ++i)
        w[i] = std::sin(sig::PI / 2.0 * static_cast<double>(i) - sig::PI / 4.0);
    for (bool wide : {false, true}) {
        const double peak = fx_master::true_peak_between(w, wide);
        EXPECT_NEAR(peak, 1.0, 0.02) << wide;
        EXPECT_GT(peak, std::abs(w[fx_master::TP_LAG]) + 0.2) << wide;
    }
}
