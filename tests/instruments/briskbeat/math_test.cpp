// Not under the sanitizers: signal measurements of in-memory kernels only.
// The fast functions of the Briskbeat voices against the library's, over
// the ranges the voices use them on and past them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "instruments/briskbeat/math.hpp"

namespace fast = briskbeat::fast;

namespace {

// The largest error of `got` against `want` over n points from lo to hi,
// relative to max(|want|, floor).
template <class Got, class Want>
double worst(Got got, Want want, double lo, double hi, double floor, int n = 200001) {
    double w = 0;
    for (int i = 0; i < n; ++i) {
        const double x = lo + (hi - lo) * i / (n - 1);
        const double g = got(static_cast<float>(x));
        const double r = want(static_cast<double>(static_cast<float>(x)));
        w = std::max(w, std::fabs(g - r) / std::max(std::fabs(r), floor));
    }
    return w;
}

}  // namespace

TEST(BriskFastMath, EachFunctionStaysWithinItsBound) {
    const double two_pi = 6.283185307179586;
    // Absolute errors (floor 1) and relative ones (floor tiny).
    EXPECT_LT(worst([](float x) { return fast::sin_cycles(x); }, [&](double p) { return std::sin(two_pi * p); }, -3,
                    3, 1),
              4e-7);
    EXPECT_LT(worst([](float x) { return fast::cos_cycles(x); }, [&](double p) { return std::cos(two_pi * p); }, -3,
                    3, 1),
              1e-6);
    EXPECT_LT(worst([](float x) { return fast::sin(x); }, [](double x) { return std::sin(x); }, -40, 40, 1), 4e-6);
    EXPECT_LT(worst([](float x) { return fast::exp2(x); }, [](double x) { return std::exp2(x); }, -125, 125, 1e-300),
              3e-7);
    EXPECT_LT(worst([](float x) { return fast::log2(x); }, [](double x) { return std::log2(x); }, 1e-6, 1e6, 1), 3e-6);
    EXPECT_LT(worst([](float x) { return fast::tanh(x); }, [](double x) { return std::tanh(x); }, -30, 30, 1), 1e-6);
    EXPECT_LT(worst([](float x) { return fast::log1p_unit(x); }, [](double u) { return std::log1p(u); }, 0, 1, 1),
              2e-7);
    EXPECT_LT(worst([](float x) { return fast::log_2cosh(x); }, [](double x) { return std::log(2 * std::cosh(x)); },
                    -80, 80, 1),
              5e-7);
    // Near zero tanh keeps its relative accuracy too (the shapers divide by small steps).
    EXPECT_LT(worst([](float x) { return fast::tanh(x); }, [](double x) { return std::tanh(x); }, -0.2, 0.2, 1e-30),
              1e-6);
}

TEST(BriskFastMath, EdgesGiveFiniteOrFlatValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(fast::exp2(-200.0f), 0.0f);
    EXPECT_EQ(fast::exp2(nan), 0.0f);
    EXPECT_EQ(fast::exp2(-inf), 0.0f);
    EXPECT_TRUE(std::isfinite(fast::exp2(inf)));
    EXPECT_EQ(fast::tanh(inf), 1.0f);
    EXPECT_EQ(fast::tanh(-inf), -1.0f);
    EXPECT_EQ(fast::tanh(1e30f), 1.0f);
    EXPECT_EQ(fast::tanh(0.0f), 0.0f);
    EXPECT_TRUE(std::isfinite(fast::log_2cosh(1e30f)));
    EXPECT_FLOAT_EQ(fast::pow(0.25f, 0.5f), 0.5f);
}
