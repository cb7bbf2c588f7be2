// Not under the sanitizers: signal measurements of in-memory kernels only.
// The two builds of the BriskKeys phasor loop: the same sums, to rounding,
// and the phasors turned to the same place.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "instruments/brisk_keys/kernels.hpp"

namespace {

struct Bank {
    alignas(32) double re[24], im[24], c[24], s[24], gl[24], grc[24], grs[24];
};

void fill(Bank& b) {
    for (int i = 0; i < 24; ++i) {
        const double w = 0.001 + 0.13 * i, d = 0.9999 - 1e-5 * i;
        b.re[i] = std::cos(1.7 * i) * 0.1;
        b.im[i] = std::sin(1.7 * i) * 0.1;
        b.c[i] = i < 22 ? d * std::cos(w) : 0;  // the last two are spare places: zeros
        b.s[i] = i < 22 ? d * std::sin(w) : 0;
        b.gl[i] = i < 22 ? 1 + 0.01 * i : 0;
        b.grc[i] = i < 22 ? std::cos(0.2 * i) : 0;
        b.grs[i] = i < 22 ? std::sin(0.2 * i) : 0;
        if (i >= 22) b.re[i] = b.im[i] = 0;
    }
}

}  // namespace

TEST(KeysKernels, EveryBuildTurnsAndSumsThePhasorsAlike) {
    Bank a, b;
    fill(a);
    fill(b);
    std::vector<double> la(128, 0.5), ra(128, -0.5), lb(128, 0.5), rb(128, -0.5);
    const auto& base = briskkeys::kern::baseline();
    const auto& chosen = briskkeys::kern::kernels();
    for (int round = 0; round < 20; ++round) {
        base.run({a.re, a.im, a.c, a.s, a.gl, a.grc, a.grs, 24}, 128, la.data(), ra.data());
        chosen.run({b.re, b.im, b.c, b.s, b.gl, b.grc, b.grs, 24}, 128, lb.data(), rb.data());
    }
    for (std::size_t i = 0; i < 128; ++i) {
        ASSERT_NEAR(la[i], lb[i], 1e-12) << chosen.name << " " << i;
        ASSERT_NEAR(ra[i], rb[i], 1e-12) << chosen.name << " " << i;
    }
    for (int i = 0; i < 24; ++i) {
        EXPECT_NEAR(a.re[i], b.re[i], 1e-13) << i;
        EXPECT_NEAR(a.im[i], b.im[i], 1e-13) << i;
    }
    // The sum of one phasor alone is its own turning sine.
    Bank one{};
    one.re[0] = 1;
    one.c[0] = std::cos(0.1);
    one.s[0] = std::sin(0.1);
    one.gl[0] = 1;
    one.grs[0] = 1;
    std::vector<double> l(16, 0.0), r(16, 0.0);
    chosen.run({one.re, one.im, one.c, one.s, one.gl, one.grc, one.grs, 4}, 16, l.data(), r.data());
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(l[i], std::sin(0.1 * (i + 1)), 1e-12);
        EXPECT_NEAR(r[i], std::cos(0.1 * (i + 1)), 1e-12);
    }
}
