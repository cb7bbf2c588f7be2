// Not under the sanitizers: signal measurements of in-memory kernels only.
// The limiter's peak detector between samples: the eight-wide and four-wide
// paths agree with the interpolator summed tap by tap in double precision,
// a run's peaks do not depend on how it is split, and both paths find the
// peak of a band-limited tone that falls between its samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fx/dynamics/limiter.hpp"
#include "signal.hpp"

namespace {

using fx_master::TP_LAG;
using fx_master::TP_TAPS;

// The true peak of the window x[0 .. TP_TAPS - 1]: every phase of the
// interpolator over every tap, straight from its design.
double direct_peak(const float* x) {
    const auto& K = fx_master::tp_kernel();
    double peak = std::abs(static_cast<double>(x[TP_LAG]));
    for (std::size_t i = 1; i < 8; ++i) {
        double y = 0.0;
        for (std::size_t j = 0; j < TP_TAPS; ++j) y += K[i][j] * x[j];
        peak = std::max(peak, std::abs(y));
    }
    return peak;
}

}  // namespace

TEST(LimiterDetect, BothPathsMatchTheInterpolatorTapByTap) {
    // Noise, and a loud tone near the Nyquist frequency whose crests fall
    // between samples, where the mirrored phases matter most.
    std::vector<std::vector<float>> signals{sig::noise(4096, 1.0, 21), sig::sine(21000, 48000, 4096, 0.9, 0.3)};
    for (const auto& x : signals) {
        const std::size_t n = x.size() - (TP_TAPS - 1);
        std::vector<float> wide(n), narrow(n);
        fx_master::true_peaks(x.data(), n, wide.data(), true);
        fx_master::true_peaks(x.data(), n, narrow.data(), false);
        for (std::size_t k = 0; k < n; ++k) {
            const double want = direct_peak(x.data() + k);
            // Single-precision sums over 32 pairs of taps: far below the
            // interpolator's 0.05 dB (0.6 %) of ripple.
            ASSERT_NEAR(narrow[k], want, 2e-6 * std::max(1.0, want)) << k;
            ASSERT_NEAR(wide[k], want, 2e-6 * std::max(1.0, want)) << k;
        }
    }
}

TEST(LimiterDetect, PeaksDoNotDependOnHowARunIsSplit) {
    const auto x = sig::noise(3000, 0.8, 5);
    auto peaks_in_runs = [&](std::size_t run) {
        auto c = fx_master::LimitChannel::make();
        std::vector<float> out;
        for (std::size_t at = 0; at < x.size(); at += run) {
            const std::size_t k = std::min(run, x.size() - at);
            c.detect_run(true, x.data() + at, k);
            out.insert(out.end(), c.peaks.begin(), c.peaks.begin() + static_cast<std::ptrdiff_t>(k));
        }
        return out;
    };
    const auto whole = peaks_in_runs(fx_master::LimitChannel::RUN);
    for (std::size_t run : {1u, 3u, 7u, 13u, 480u, 512u}) {
        const auto split = peaks_in_runs(run);
        ASSERT_EQ(split.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(split[i], whole[i]) << "runs of " << run << " at " << i;
    }
    // One sample at a time through `detect` reads the same.
    auto c = fx_master::LimitChannel::make();
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(c.detect(true, x[i]), whole[i]) << i;
}

TEST(LimiterDetect, BothPathsSeeAPeakBetweenSamples) {
    // A tone at a quarter of the rate, phased so that its crests fall
    // halfway between samples: every sample reads 0.707 of the crest. Every
    // other window has a crest in the middle; the others a zero crossing,
    // whose neighbours are the largest there.
    std::vector<float> x(TP_TAPS + 7);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(std::sin(sig::PI / 2.0 * static_cast<double>(i) - sig::PI / 4.0));
    for (bool wide : {false, true}) {
        float peaks[8];
        fx_master::true_peaks(x.data(), 8, peaks, wide);
        for (std::size_t k = 0; k < 8; ++k) {
            if (k % 2 == 0) {
                EXPECT_NEAR(peaks[k], 1.0, 0.02) << wide << " " << k;
                EXPECT_GT(peaks[k], std::abs(x[k + TP_LAG]) + 0.2) << wide << " " << k;
            } else {
                EXPECT_NEAR(peaks[k], std::sqrt(0.5), 1e-6) << wide << " " << k;
            }
        }
    }
}

TEST(LimiterDetect, TinyValuesReadAsSilence) {
    // Values some 600 dB down enter the detector as silence (its sums never
    // meet subnormal numbers); anything louder is read as it is.
    auto c = fx_master::LimitChannel::make();
    std::vector<float> x(600, 1e-35f);
    for (std::size_t i = 0; i < x.size(); i += 2) x[i] = -1e-38f;
    c.detect_run(true, x.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(c.peaks[i], 0.0f) << i;
    std::fill(x.begin(), x.end(), 1e-20f);
    c.detect_run(true, x.data(), x.size());
    EXPECT_NEAR(c.peaks[599], 1e-20f, 1e-25f);
}

TEST(LimiterDetect, GainExponentialIsTheLibrarysWithinTwoUnits) {
    // The limiter turns its reductions into gains a chunk at a time: within
    // two units in the last place of the library's exponential on both
    // paths, exactly 1 at 0, silence far below, and each value the same
    // alone as in a run.
    std::vector<double> x;
    for (int i = 0; i <= 20000; ++i) x.push_back(-708.0 * i / 20000.0);
    for (int i = 0; i <= 2000; ++i) x.push_back(-1e-6 * i);  // the reductions a limiter mostly makes
    x.insert(x.end(), {0.0, -0.0, -707.9, -708.0, -709.0, -1e6, -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()});
    for (bool wide : {true, false}) {
        std::vector<double> out(x.size());
        fx_master::exp_nonpositive(x.data(), x.size(), out.data(), wide);
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (x[i] > -708.0) {
                const double want = std::exp(x[i]);
                ASSERT_LE(std::abs(out[i] - want), 2.0 * std::numeric_limits<double>::epsilon() * want) << x[i];
            } else {
                ASSERT_EQ(out[i], 0.0) << x[i];
            }
            double alone = -1.0;
            fx_master::exp_nonpositive(&x[i], 1, &alone, wide);
            ASSERT_EQ(std::memcmp(&alone, &out[i], sizeof alone), 0) << x[i];
        }
        EXPECT_EQ(out[0], 1.0);
        EXPECT_EQ(out[20001], 1.0);
    }
}
