// Not under the sanitizers: signal measurements of in-memory kernels only.
// The run loops of the voice render, in both builds this processor can run
// (the baseline one and the one chosen at run time, which may be the same),
// against long-double references: their largest errors over the ranges the
// sound path feeds them, what they give at the edges, and the same result
// whatever the run length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "instruments/ferrovox/kernels.hpp"
#include "instruments/ferrovox/osc.hpp"

namespace {

using synth::kern::Kernels;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();
constexpr long double PI_L = 3.141592653589793238462643383279502884L;

// n values from lo to hi, evenly spaced, with room for the loops' rounding up.
std::vector<double> ramp(double lo, double hi, std::size_t n) {
    std::vector<double> v(n + 4, 0.0);
    for (std::size_t i = 0; i < n; ++i) v[i] = lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(n - 1);
    return v;
}

std::vector<const Kernels*> builds() {
    std::vector<const Kernels*> b{&synth::kern::baseline()};
    if (&synth::kern::kernels() != b[0]) b.push_back(&synth::kern::kernels());
    return b;
}

TEST(SynthKernels, ErrorsStayNearTheLastBitsInEveryBuild) {
    constexpr std::size_t N = 100001;
    for (const Kernels* k : builds()) {
        SCOPED_TRACE(k->name);
        // Cutoff exponentials: log2 of 1 Hz ... 1 MHz, limited to 20 Hz ... 40 kHz.
        std::vector<double> x = ramp(0.0, 20.0, N), out(N + 4);
        k->exp2_lim(x.data(), out.data(), N, 20.0, 40000.0);
        double worst = 0;
        for (std::size_t i = 0; i < N; ++i) {
            long double ref = std::exp2(static_cast<long double>(x[i]));
            ref = ref < 20.0L ? 20.0L : (ref > 40000.0L ? 40000.0L : ref);
            worst = std::max(worst, static_cast<double>(std::fabs((out[i] - ref) / ref)));
        }
        EXPECT_LT(worst, 5e-16) << "exp2, relative";

        k->scaled_exp2_lim(x.data(), out.data(), N, 0.75, 0.5, 1e9);
        worst = 0;
        for (std::size_t i = 0; i < N; ++i) {
            const long double ref = 0.75L * std::exp2(static_cast<long double>(x[i]));
            worst = std::max(worst, static_cast<double>(std::fabs((out[i] - ref) / ref)));
        }
        EXPECT_LT(worst, 8e-16) << "scaled exp2, relative (the scaling rounds once more)";

        // Drive saturation: tanh(g x) n over the whole range, and near zero.
        for (double span : {30.0, 1e-3}) {
            x = ramp(-span, span, N);
            std::vector<double> gain(N + 4, 1.5), norm(N + 4, 1.25);
            k->tanh_mul(x.data(), gain.data(), norm.data(), out.data(), N);
            worst = 0;
            for (std::size_t i = 0; i < N; ++i) {
                const long double ref = std::tanh(1.5L * static_cast<long double>(x[i])) * 1.25L;
                worst = std::max(worst, static_cast<double>(std::fabs(out[i] - ref)));
            }
            EXPECT_LT(worst, 1e-15) << "tanh, absolute, span " << span;
        }

        // Sines of phases: the LFOs' and the wobble's lie in [0, 1); a wider
        // span checks the folding.
        x = ramp(-3.0, 3.0, N);
        k->sin_cycles(x.data(), out.data(), N);
        worst = 0;
        for (std::size_t i = 0; i < N; ++i) {
            long double ph = static_cast<long double>(x[i]);
            ph -= std::round(ph);
            worst = std::max(worst, static_cast<double>(std::fabs(out[i] - std::sin(2.0L * PI_L * ph))));
        }
        EXPECT_LT(worst, 5e-16) << "sine of a phase, absolute";

        // State-variable coefficients: cutoffs 20 Hz ... 0.45 of 192 kHz,
        // resonance across its range, both forms.
        const double rate = 192000.0;
        std::vector<double> cut = ramp(20.0, 0.45 * rate, N), res = ramp(-0.5, 1.5, N);
        std::vector<double> kk(N + 4), a1(N + 4), a2(N + 4), a3(N + 4), b1(N + 4), b2(N + 4), b3(N + 4);
        for (bool lp24 : {false, true}) {
            k->svf_coefs(cut.data(), res.data(), N, rate, lp24, kk.data(), a1.data(), a2.data(), a3.data(),
                         b1.data(), b2.data(), b3.data());
            double worst_a = 0, worst_b = 0;
            for (std::size_t i = 0; i < N; ++i) {
                const long double r = res[i] > 0.0 ? (res[i] < 1.0 ? res[i] : 1.0) : 0.0;
                const long double g = std::tan(PI_L * cut[i] / rate);
                const long double kd = 2.0L - 1.97L * r;
                ASSERT_NEAR(kk[i], static_cast<double>(kd), 1e-15);
                const long double ka = lp24 ? 2.0L - 0.6L * (2.0L - kd) : kd;
                const long double c1 = 1.0L / (1.0L + g * (g + ka));
                worst_a = std::max({worst_a, static_cast<double>(std::fabs((a1[i] - c1) / c1)),
                                    static_cast<double>(std::fabs((a2[i] - g * c1) / (g * c1))),
                                    static_cast<double>(std::fabs((a3[i] - g * g * c1) / (g * g * c1)))});
                if (lp24) {
                    const long double d1 = 1.0L / (1.0L + g * (g + kd));
                    worst_b = std::max({worst_b, static_cast<double>(std::fabs((b1[i] - d1) / d1)),
                                        static_cast<double>(std::fabs((b3[i] - g * g * d1) / (g * g * d1)))});
                }
            }
            EXPECT_LT(worst_a, 2e-14) << "section A, lp24 " << lp24;
            EXPECT_LT(worst_b, 2e-14) << "section B";
        }
    }
}

TEST(SynthKernels, EdgesGiveTheLimitsAndKeepNotANumber) {
    for (const Kernels* k : builds()) {
        SCOPED_TRACE(k->name);
        std::vector<double> x{NaN, -INF, INF, -5000.0, 5000.0, 0.0, 0, 0}, out(8);
        k->exp2_lim(x.data(), out.data(), 6, 20.0, 1000.0);
        EXPECT_EQ(out[0], 20.0) << "not-a-number gives the bottom";
        EXPECT_EQ(out[1], 20.0);
        EXPECT_EQ(out[2], 1000.0);
        EXPECT_EQ(out[3], 20.0);
        EXPECT_EQ(out[4], 1000.0);
        EXPECT_EQ(out[5], 20.0);  // 2^0 = 1, under the bottom

        std::vector<double> t{NaN, -INF, INF, -1e300, 1e300, -0.0, 1e-300, 0}, one(8, 1.0);
        k->tanh_mul(t.data(), one.data(), one.data(), out.data(), 7);
        EXPECT_TRUE(std::isnan(out[0])) << "not-a-number stays, so the voice can mend its filters";
        EXPECT_EQ(out[1], -1.0);
        EXPECT_EQ(out[2], 1.0);
        EXPECT_EQ(out[3], -1.0);
        EXPECT_EQ(out[4], 1.0);
        EXPECT_EQ(out[5], 0.0);
        EXPECT_NEAR(out[6], 0.0, 1e-15);
    }
}

TEST(SynthKernels, RunLengthDoesNotChangeResults) {
    // The loops take four samples at a time: a run of any length gives the
    // values a longer run gives at the same places.
    const std::vector<double> x = ramp(-3.0, 3.0, 64);
    std::vector<double> gain(68, 0.9), norm(68, 1.1), full(68), part(68);
    for (const Kernels* k : builds()) {
        k->tanh_mul(x.data(), gain.data(), norm.data(), full.data(), 64);
        for (std::size_t n : {1u, 3u, 5u, 63u}) {
            k->tanh_mul(x.data(), gain.data(), norm.data(), part.data(), n);
            for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(part[i], full[i]) << k->name << " n " << n << " i " << i;
        }
    }
}

}  // namespace

namespace {

// The band-limited sawtooth and pulse of the run loops give the samples of
// the oscillator's own step (its polyBLEP form) across phases, increments
// up to the limit and widths beyond their range; both channels of the drive
// saturation give what each one gives alone.
TEST(SynthKernels, OscillatorStepsAndStereoDriveMatchTheirSingleForms) {
    constexpr std::size_t N = 4001;
    for (const Kernels* k : builds()) {
        SCOPED_TRACE(k->name);
        std::vector<double> q = ramp(0.0, 1.0, N), inc(N + 4), pw(N + 4), out(N + 4);
        for (std::size_t i = 0; i < N; ++i) {
            inc[i] = 0.45 * static_cast<double>((i * 7919) % 1000) / 999.0;
            pw[i] = i % 17 == 0 ? NaN : -0.2 + 1.4 * static_cast<double>((i * 104729) % 1000) / 999.0;
        }
        k->saw(q.data(), inc.data(), out.data(), N);
        double worst = 0;
        for (std::size_t i = 0; i < N; ++i)
            worst = std::max(worst, std::fabs(out[i] - ((2.0 * q[i] - 1.0) - synth::blep(q[i], inc[i]))));
        EXPECT_LT(worst, 1e-14) << "sawtooth";

        k->pulse(q.data(), inc.data(), pw.data(), out.data(), N);
        worst = 0;
        for (std::size_t i = 0; i < N; ++i) {
            const double w = pw[i] > 0.05 ? (pw[i] < 0.95 ? pw[i] : 0.95) : 0.05;
            double q2 = q[i] - w;
            if (q2 < 0.0) q2 += 1.0;
            const double ref = (q[i] < w ? 1.0 : -1.0) + synth::blep(q[i], inc[i]) - synth::blep(q2, inc[i]);
            worst = std::max(worst, std::fabs(out[i] - ref));
        }
        EXPECT_LT(worst, 1e-14) << "pulse";

        std::vector<double> xl = ramp(-4.0, 4.0, N), xr = ramp(3.0, -5.0, N), gain(N + 4), norm(N + 4);
        for (std::size_t i = 0; i < N; ++i) {
            gain[i] = 1.0 + 6.0 * static_cast<double>(i % 13) / 12.0;
            norm[i] = 1.0 / std::max(std::tanh(gain[i]), 0.25);
        }
        std::vector<double> l(N + 4), r(N + 4), l1(N + 4), r1(N + 4);
        k->tanh_mul2(xl.data(), xr.data(), gain.data(), norm.data(), l.data(), r.data(), N);
        k->tanh_mul(xl.data(), gain.data(), norm.data(), l1.data(), N);
        k->tanh_mul(xr.data(), gain.data(), norm.data(), r1.data(), N);
        for (std::size_t i = 0; i < N; ++i) {
            ASSERT_EQ(l[i], l1[i]) << i;
            ASSERT_EQ(r[i], r1[i]) << i;
        }
    }
}

}  // namespace
