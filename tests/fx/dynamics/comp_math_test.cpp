// Not under the sanitizers: numeric checks of in-memory kernels only.
// The compressor's run kernels against the library functions worked in long
// double: the error bounds their header gives (one-sample forms too), the
// same bits in the wide and baseline forms, and the edges (0 dB, infinities,
// NaN).
#include "fx/dynamics/comp_math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

using comp::math::db_gain;
using comp::math::level_db;
using comp::math::saturate;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Values spread evenly in the logarithm from 10^lo to 10^hi, with a random
// mantissa each, an odd count so that the tails run too.
std::vector<double> log_sweep(double lo, double hi, std::size_t n) {
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> d(lo, hi);
    std::vector<double> v(n);
    for (double& x : v) x = std::pow(10.0, d(rng));
    return v;
}

// Runs a kernel in its wide and baseline forms, which must agree to the bit.
template <class Run>
std::vector<double> both_forms(const std::vector<double>& in, Run run) {
    std::vector<double> wide(in.size()), base(in.size());
    run(in.data(), in.size(), wide.data(), true);
    run(in.data(), in.size(), base.data(), false);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < in.size(); ++i) differ += !same_bits(wide[i], base[i]);
    EXPECT_EQ(differ, 0u);
    return wide;
}

}  // namespace

TEST(CompMath, LevelInDecibelsWithinItsBound) {
    const auto x = log_sweep(-300.0, 300.0, 20001);
    const auto got = both_forms(x, [](const double* a, std::size_t n, double* o, bool w) { level_db(a, n, o, w); });
    // The run form and the one-sample form, each within the bound.
    double worst = 0.0, worst1 = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const long double ref = 20.0L * std::log10(static_cast<long double>(x[i]));
        const double bound = 2e-15 + 4e-16 * std::fabs(static_cast<double>(ref));
        worst = std::max(worst, static_cast<double>(std::fabs(got[i] - ref)) / bound);
        worst1 = std::max(worst1, static_cast<double>(std::fabs(comp::math::level_db1(x[i]) - ref)) / bound);
    }
    EXPECT_LE(worst, 1.0) << "worst error in units of the bound";
    EXPECT_LE(worst1, 1.0) << "worst error of the one-sample form in units of the bound";
    // The levels the compressor sees.
    const auto audio = log_sweep(-8.0, 1.0, 4001);
    std::vector<double> d(audio.size());
    level_db(audio.data(), audio.size(), d.data());
    for (std::size_t i = 0; i < audio.size(); ++i) {
        const double ref = static_cast<double>(20.0L * std::log10(static_cast<long double>(audio[i])));
        ASSERT_LE(std::fabs(d[i] - ref), 2e-15 + 4e-16 * std::fabs(ref)) << audio[i];
    }
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> edge = {1.0, inf, nan, 0.0, -1.0, 1e-310};
    std::vector<double> e(edge.size());
    level_db(edge.data(), edge.size(), e.data());
    EXPECT_EQ(e[0], 0.0);
    EXPECT_EQ(e[1], inf);
    EXPECT_TRUE(std::isnan(e[2]));
    EXPECT_TRUE(std::isnan(e[3]));
    EXPECT_TRUE(std::isnan(e[4]));
    EXPECT_TRUE(std::isfinite(e[5]) && e[5] < -6000.0);
}

TEST(CompMath, DecibelsToGainWithinItsBound) {
    std::mt19937_64 rng(9);
    std::uniform_real_distribution<double> d(-700.0, 700.0);
    std::vector<double> db(20001);
    for (double& v : db) v = d(rng);
    const auto got = both_forms(db, [](const double* a, std::size_t n, double* o, bool w) { db_gain(a, n, o, w); });
    // Two units in the last place, and what rounding the exponent to a double
    // adds (as much as the library's exp of that exponent would show).
    double worst = 0.0, worst1 = 0.0;
    for (std::size_t i = 0; i < db.size(); ++i) {
        const long double ref = std::pow(10.0L, static_cast<long double>(db[i]) / 20.0L);
        const double bound = 2.0 * std::numeric_limits<double>::epsilon() + 2e-17 * std::fabs(db[i]);
        worst = std::max(worst, static_cast<double>(std::fabs(got[i] / ref - 1.0L)) / bound);
        worst1 = std::max(worst1, static_cast<double>(std::fabs(comp::math::db_gain1(db[i]) / ref - 1.0L)) / bound);
    }
    EXPECT_LE(worst, 1.0) << "worst error in units of the bound";
    EXPECT_LE(worst1, 1.0) << "worst error of the one-sample form in units of the bound";
    EXPECT_EQ(comp::math::db_gain1(0.0), 1.0);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> edge = {0.0, -0.0, -6200.0, -inf, nan, -20.0};
    std::vector<double> e(edge.size());
    db_gain(edge.data(), edge.size(), e.data());
    EXPECT_EQ(e[0], 1.0);
    EXPECT_EQ(e[1], 1.0);
    EXPECT_EQ(e[2], 0.0);
    EXPECT_EQ(e[3], 0.0);
    EXPECT_TRUE(std::isnan(e[4]));
    EXPECT_NEAR(e[5], 0.1, 1e-16);
}

// The saturation against its plain form, cosh(b)^2 / k (tanh(b + k x) -
// tanh(b)), in long double, for the biases and drives the characters use and
// the strongest drive; small signals pass at unity gain.
TEST(CompMath, SaturationFollowsThePlainCurve) {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> d(-4.0, 4.0);
    std::vector<double> x(4001);
    for (double& v : x) v = d(rng);
    x[0] = 0.0;
    x[1] = 1e-9;
    x[2] = std::numeric_limits<double>::quiet_NaN();
    x[3] = 1e6;
    for (const double b : {0.0, 0.0175, 0.105}) {
        for (const double k : {0.001, 0.11, 0.38, 9.6}) {
            SCOPED_TRACE(testing::Message() << "bias " << b << " drive " << k);
            const auto got = both_forms(x, [b, k](const double* a, std::size_t n, double* o, bool w) {
                std::copy(a, a + n, o);
                saturate(o, n, b, k, w);
            });
            const long double cb = std::cosh(static_cast<long double>(b)), tb = std::tanh(static_cast<long double>(b));
            const double bound = 1e-15 * (1.0 + static_cast<double>(cb * cb) / k);
            double worst = 0.0;
            for (std::size_t i = 0; i < x.size(); ++i) {
                if (std::isnan(x[i])) {
                    EXPECT_TRUE(std::isnan(got[i]));
                    continue;
                }
                const long double y = std::clamp(static_cast<long double>(b) + k * static_cast<long double>(x[i]), -20.0L, 20.0L);
                const long double ref = cb * cb / k * (std::tanh(y) - tb);
                worst = std::max(worst, static_cast<double>(std::fabs(got[i] - ref)) / bound);
            }
            EXPECT_LE(worst, 1.0) << "worst error in units of the bound";
            EXPECT_EQ(got[0], 0.0);
            EXPECT_NEAR(got[1] / 1e-9, 1.0, 1e-3);  // unity gain for small signals
        }
    }
}
