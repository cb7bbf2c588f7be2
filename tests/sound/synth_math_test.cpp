// Not under the sanitizers: signal measurements of in-memory kernels only.
// The fast functions of the voice render against long-double references:
// their largest errors over the ranges the sound path uses, and what they
// give at the edges (not-a-number, infinities, far out of range).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "sound/synth_math.hpp"

namespace {

using synth::math::Exact;
using synth::math::Fast;

// Used both as an input and as the expected result; comparing it with == is false even against
// itself, so checks go through std::isnan.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Evenly spaced points plus a deterministic scatter between them.
template <class F>
void sweep(double lo, double hi, F f) {
    // Each sweep calls f 400002 times: N + 1 grid points, so that the hi end is covered too, and
    // one scattered point after each.
    constexpr int N = 200000;
    // The scatter is a xorshift generator, whose state must start nonzero or it would stay zero.
    // The fixed seed restarts with each sweep, so a failure repeats exactly.
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i <= N; ++i) {
        f(lo + (hi - lo) * i / N);
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // Dropping 11 bits leaves 53, which a double holds exactly; times 2^-53 they give a
        // fraction from 0 up to but not including 1.
        f(lo + (hi - lo) * static_cast<double>(s >> 11) * 0x1p-53);
    }
}

// Each block resets worst, sweeps one function and keeps its largest error. The references are
// long double, so the subtraction happens in that type and the fast result is not rounded again
// before it is compared.
TEST(SynthMath, ErrorsStayNearTheLastBits) {
    const long double two_pi = 2.0L * 3.141592653589793238462643383279502884L;
    double worst = 0;
    sweep(-80.0, 80.0, [&](double x) {
        const long double ref = std::exp2(static_cast<long double>(x));
        worst = std::max(worst, static_cast<double>(std::fabs((Fast::exp2(x) - ref) / ref)));
    });
    EXPECT_LT(worst, 4e-16) << "exp2, relative";

    worst = 0;
    sweep(-40.0, 40.0, [&](double x) {
        const long double ref = std::exp(static_cast<long double>(x));
        worst = std::max(worst, static_cast<double>(std::fabs((Fast::exp(x) - ref) / ref)));
    });
    // An exponent near 40 rounded by 1.1e-16 of itself is off by about 4.4e-15, and that shift
    // appears directly as relative error, hence a looser bound than for exp2.
    EXPECT_LT(worst, 1e-14) << "exp, relative (the scaling by log2 e rounds once)";

    worst = 0;
    sweep(-25.0, 25.0, [&](double x) {
        const long double ref = std::tanh(static_cast<long double>(x));
        worst = std::max(worst, static_cast<double>(std::fabs(Fast::tanh(x) - ref)));
    });
    // worst carries over from the wide sweep, whose grid step of 2.5e-4 puts only a handful of
    // grid points in this interval; here the step is 1e-8. The error is absolute because tanh is 0
    // at 0.
    sweep(-1e-3, 1e-3, [&](double x) {
        const long double ref = std::tanh(static_cast<long double>(x));
        worst = std::max(worst, static_cast<double>(std::fabs(Fast::tanh(x) - ref)));
    });
    EXPECT_LT(worst, 4e-16) << "tanh, absolute";

    worst = 0;
    sweep(-3.0, 3.0, [&](double x) {
        // The argument counts whole cycles, so 0.25 means a quarter turn. Multiplying by two_pi in
        // long double keeps the reference's own rounding small.
        const long double ref = std::sin(two_pi * static_cast<long double>(x));
        worst = std::max(worst, static_cast<double>(std::fabs(Fast::sin_cycles(x) - ref)));
    });
    EXPECT_LT(worst, 4e-16) << "sin of a phase, absolute";

    worst = 0;
    sweep(-40.0, 40.0, [&](double x) {
        const long double ref = std::sin(static_cast<long double>(x));
        worst = std::max(worst, static_cast<double>(std::fabs(Fast::sin(x) - ref)));
    });
    EXPECT_LT(worst, 1e-14) << "sin of an angle, absolute (the scaling to a phase rounds once)";

    worst = 0;
    // The range starts above 0, where the relative error would divide by zero, and ends before the
    // pole at about 1.5708.
    sweep(1e-5, 1.5, [&](double w) {
        const long double ref = std::tan(static_cast<long double>(w));
        worst = std::max(worst, static_cast<double>(std::fabs((Fast::tan(w) - ref) / ref)));
    });
    EXPECT_LT(worst, 5e-15) << "tan, relative (the half-angle form loses a few bits near 1.5)";

    worst = 0;
    sweep(0.0, 1.0, [&](double t) {
        const long double ref = std::log1p(static_cast<long double>(t));
        worst = std::max(worst, static_cast<double>(std::fabs(Fast::log1p_unit(t) - ref)));
    });
    EXPECT_LT(worst, 3e-16) << "ln(1 + t), absolute";

    worst = 0;
    const long double ln2 = 0.693147180559945309417232121458176568L;
    for (const double span : {30.0, 2.0, 1e-3})
        sweep(-span, span, [&](double x) {
            const long double a = std::fabs(static_cast<long double>(x));
            // This equals ln((e^a + e^-a) / 2) without forming e^a, so it cannot overflow for
            // large a. At a = 0 it gives ln 2 - ln 2 = 0.
            const long double ref = a + std::log1p(std::exp(-2.0L * a)) - ln2;
            // At x = 30 the reference is about 29.3 and the error is divided by it; at x = 1 it is
            // about 0.43, so the divisor stays 1.
            worst = std::max(worst, static_cast<double>(std::fabs(Fast::lncosh(x) - ref) / std::max(ref, 1.0L)));
        });
    EXPECT_LT(worst, 3e-16) << "ln cosh, absolute below 1 and relative above";
}

TEST(SynthMath, EdgesAsTheCLibraryGivesThem) {
    struct Case {
        const char* what;
        double fast, exact;
    };
    // Expected values are either what Exact returns or a literal where the result is known
    // outright. The sine of a rounded pi is about 1.2e-16, for example, while half a cycle is held
    // to exactly 0.
    const Case cases[] = {
        {"exp2 nan", Fast::exp2(NaN), Exact::exp2(NaN)},
        {"exp2 +inf", Fast::exp2(INF), Exact::exp2(INF)},
        {"exp2 -inf", Fast::exp2(-INF), Exact::exp2(-INF)},
        {"exp2 far above", Fast::exp2(5000.0), Exact::exp2(5000.0)},
        {"exp2 far below", Fast::exp2(-5000.0), Exact::exp2(-5000.0)},
        {"exp2 0", Fast::exp2(0.0), 1.0},
        {"exp2 10", Fast::exp2(10.0), 1024.0},
        {"exp2 -3", Fast::exp2(-3.0), 0.125},
        {"tanh nan", Fast::tanh(NaN), Exact::tanh(NaN)},
        {"tanh +inf", Fast::tanh(INF), 1.0},
        {"tanh -inf", Fast::tanh(-INF), -1.0},
        {"tanh huge", Fast::tanh(1e300), 1.0},
        {"tanh 0", Fast::tanh(0.0), 0.0},
        {"tanh tiny", Fast::tanh(1e-300), 1e-300},
        {"sin nan", Fast::sin_cycles(NaN), Exact::sin_cycles(NaN)},
        {"sin inf", Fast::sin_cycles(INF), Exact::sin_cycles(INF)},
        {"sin huge", Fast::sin_cycles(1e300), Exact::sin_cycles(1e300)},
        {"sin quarter", Fast::sin_cycles(0.25), 1.0},
        {"sin half", Fast::sin_cycles(0.5), 0.0},
        {"sin of an angle nan", Fast::sin(NaN), Exact::sin(NaN)},
        {"sin of an angle inf", Fast::sin(INF), Exact::sin(INF)},
        {"tan nan", Fast::tan(NaN), Exact::tan(NaN)},
        {"tan past the range", Fast::tan(2.0), Exact::tan(2.0)},
        {"tan negative", Fast::tan(-0.5), Exact::tan(-0.5)},
        {"log1p nan", Fast::log1p_unit(NaN), Exact::log1p_unit(NaN)},
        {"log1p past the range", Fast::log1p_unit(3.0), Exact::log1p_unit(3.0)},
        {"log1p 0", Fast::log1p_unit(0.0), 0.0},
        {"lncosh nan", Fast::lncosh(NaN), Exact::lncosh(NaN)},
        {"lncosh +inf", Fast::lncosh(INF), INF},
        {"lncosh -inf", Fast::lncosh(-INF), INF},
        {"lncosh 0", Fast::lncosh(0.0), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::isnan(c.exact)) {
            EXPECT_TRUE(std::isnan(c.fast));
        } else {
            // No tolerance here: equal infinities compare equal, and finite edge results must
            // match exactly.
            EXPECT_EQ(c.fast, c.exact);
        }
    }
    // -0.0 == 0.0 is true, so only the sign bit can show that the negative zero was kept.
    EXPECT_TRUE(std::signbit(Fast::tanh(-0.0)));
    // The sum is exactly -1074, and 2^-1074 is the smallest subnormal double, not 0. The fast form
    // flushes it, so the check uses a literal instead of Exact.
    EXPECT_EQ(Fast::exp2(-1074.5 + 0.5), 0.0) << "below the normal range counts as 0";
}

}  // namespace
