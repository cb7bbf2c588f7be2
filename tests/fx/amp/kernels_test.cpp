// The amp cores' own maths, lane by lane, against long double references: the
// tabled ln(1 + e^(-2a)) behind every shaper's antiderivative.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx/amp/kernels_impl.hpp"

namespace {

using fx_amp::kern::d2;

long double softplus_ref(double a) { return a >= 12.0 ? 0.0L : std::log1p(std::exp(-2.0L * a)); }

double softplus(double a) {
    const d2 v = fx_amp::kern::ln1p_exp(d2{a, 12.0 - a});
    return v[0];
}

}  // namespace

// Every row of the table against the function: a fine grid, and both sides of
// every place where the row changes, where the two rows must meet (a jump
// there is divided by the step of the antiderivative's difference). From
// a = 12 on the term is left out, as the plain core does beyond it; a NaN
// gives a finite number, and input below zero still reads a row of the table.
TEST(AmpKernels, TabledSoftplusFollowsTheFunctionAndItsRowsMeet) {
    double worst = 0.0;
    std::vector<double> at;
    for (int i = 0; i <= 125000; ++i) at.push_back(i * 1e-4);
    // The row edges: a + 2 at 2 + k / 32, 4 + k / 16 and 8 + k / 8.
    std::vector<double> edges;
    for (int k = 1; k < 64; ++k) edges.push_back(k / 32.0);
    for (int k = 0; k < 64; ++k) edges.push_back(2.0 + k / 16.0);
    for (int k = 0; k < 48; ++k) edges.push_back(6.0 + k / 8.0);
    for (const double e : edges) {
        at.push_back(e);
        at.push_back(std::nextafter(e, 0.0));
    }
    for (const double a : at) {
        const double err = std::fabs(static_cast<double>(softplus(a) - softplus_ref(a)));
        worst = std::max(worst, err);
        ASSERT_LT(err, 3e-16) << "a = " << a;
    }
    for (const double e : edges) {
        const double below = std::nextafter(e, 0.0);
        // The function itself moves by its slope (above -1) over that one step.
        EXPECT_LT(std::fabs(softplus(e) - softplus(below)), 2e-16 + (e - below)) << "edge " << e;
    }
    EXPECT_EQ(softplus(12.0), 0.0);
    EXPECT_GT(softplus(std::nextafter(12.0, 0.0)), 3e-11);
    EXPECT_EQ(softplus(1e300), 0.0);
    // Input it is never given stays inside the table (a read past it crashes
    // here, or trips the sanitizer build).
    EXPECT_TRUE(std::isfinite(softplus(-1.0)));
    EXPECT_TRUE(std::isfinite(softplus(std::nan(""))));
    EXPECT_EQ(softplus(HUGE_VAL), 0.0);
    for (const double a : {-1e300, -HUGE_VAL}) (void)softplus(a);
    std::printf("worst error %.3g\n", worst);
}
