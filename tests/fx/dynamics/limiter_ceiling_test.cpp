// The limiter's output against its ceiling, read by a true-peak meter of the
// test's own: 16 times oversampling by a long Blackman-windowed sinc, far
// finer and longer than the limiter's detector. Noise driven hard into the
// default settings and sines close to the Nyquist frequency (whose peaks
// fall between the samples) must not come out over the ceiling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "fx/dynamics/limiter.hpp"

namespace limiter_ceiling_test {

constexpr double PI = 3.14159265358979323846;

// The largest magnitude of the band-limited signal through `x`, sampled at
// 16 points between every two samples (2 x 48 taps each).
double true_peak(const std::vector<float>& x, std::size_t from) {
    constexpr int OVER = 16, HALF = 48;
    std::vector<std::vector<double>> phase(OVER, std::vector<double>(2 * HALF));
    for (int p = 0; p < OVER; ++p)
        for (int k = 0; k < 2 * HALF; ++k) {
            const double t = double(k - HALF + 1) - double(p) / OVER;  // distance from the point
            const double s = t == 0 ? 1.0 : std::sin(PI * t) / (PI * t);
            const double u = (t + HALF) / (2.0 * HALF);                // 0..1 over the window
            const double w = 0.42 - 0.5 * std::cos(2 * PI * u) + 0.08 * std::cos(4 * PI * u);
            phase[p][k] = s * w;
        }
    double peak = 0;
    for (std::size_t n = std::max<std::size_t>(from, HALF); n + HALF < x.size(); ++n)
        for (int p = 0; p < OVER; ++p) {
            double acc = 0;
            const float* at = x.data() + n - (HALF - 1);
            for (int k = 0; k < 2 * HALF; ++k) acc += phase[p][k] * at[k];
            peak = std::max(peak, std::abs(acc));
        }
    return peak;
}

double db(double v) { return 20.0 * std::log10(v); }

struct Out {
    std::vector<float> l, r;
};

Out limit(const fx_master::LimiterParams& p, std::vector<float> l, std::vector<float> r) {
    fx_master::LimiterState st = fx_master::LimiterState::make(48000);
    for (std::size_t at = 0; at < l.size(); at += 512) {
        const std::size_t k = std::min<std::size_t>(512, l.size() - at);
        st.process(p, l.data() + at, r.data() + at, k);
    }
    return {std::move(l), std::move(r)};
}

// White noise at -12 dBFS RMS (independent in each channel) driven +6 and
// +12 dB into the default settings, and sines from 15 kHz to 23 kHz at two
// levels and a quarter-sample phase: the output's true peak stays at or
// under the -1 dB ceiling (a thousandth of a decibel for rounding).
TEST(LimiterCeiling, TruePeakStaysUnderTheCeiling) {
    constexpr std::size_t N = 48000 / 2;
    struct Case {
        const char* what;
        double hz;  // 0: noise
        double drive_db;
    };
    const Case cases[] = {
        {"noise +6", 0, 6},      {"noise +12", 0, 12},    {"sine 15 kHz", 15000, 6}, {"sine 19 kHz", 19000, 9},
        {"sine 21 kHz", 21000, 3}, {"sine 22.5 kHz", 22500, 12}, {"sine 12 kHz", 12000, 12},
    };
    for (const Case& c : cases) {
        std::vector<float> l(N), r(N);
        if (c.hz == 0) {
            std::mt19937 gen(7);
            std::normal_distribution<float> g(0.0f, std::pow(10.0f, -12.0f / 20.0f));
            for (std::size_t i = 0; i < N; ++i) {
                l[i] = g(gen);
                r[i] = g(gen);
            }
        } else {
            for (std::size_t i = 0; i < N; ++i) {
                const double ph = 2 * PI * c.hz * (double(i) + 0.25) / 48000.0;
                l[i] = float(0.5 * std::sin(ph));
                r[i] = float(0.5 * std::sin(ph + 1.0));
            }
        }
        fx_master::LimiterParams p;
        p.gain_db = float(c.drive_db);
        ASSERT_TRUE(p.true_peak);
        const Out o = limit(p, l, r);
        const double peak = std::max(true_peak(o.l, 2048), true_peak(o.r, 2048));
        EXPECT_LE(db(peak), p.ceiling_db + 0.001) << c.what;
        // and the limiter did limit: the output is near the ceiling
        EXPECT_GT(db(peak), p.ceiling_db - 3.0) << c.what;
    }
}

}  // namespace limiter_ceiling_test
