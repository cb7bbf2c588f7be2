// The four-lane ln cosh and tanh behind the Glimmerloom's shapers give each
// lane the bits of the one-at-a-time functions, whatever sits in the other
// lanes: the amplifier's and the Shuttle's output rest on it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fx/glimmerloom/lanes.hpp"
#include "sound/synth_math.hpp"

namespace {

using namespace glimmerloom_lanes;
using FM = synth::math::Fast;

// The edges of the fast ranges and of the one-at-a-time functions' own
// cases, then a sweep across both signs.
std::vector<double> arguments() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<double> v = {0.0,   -0.0,   1e-300, -1e-300, 0x1p-27, 0x1p-26, -0x1p-26, 1e-6,  -1e-6,
                             0.08,  -0.62,  0.5,    1.0,     -3.7,    12.0,    18.999,   19.0,  -19.0,
                             19.5,  39.99,  -39.99, 40.0,    -40.0,   700.0,   inf,      -inf,  std::nan("")};
    for (int i = -4000; i <= 4000; ++i) v.push_back(static_cast<double>(i) * 0.00537 + 1e-4);
    return v;
}

// Every argument in every lane, beside three different neighbours.
template <class Check>
void in_every_lane(const std::vector<double>& args, Check check) {
    const std::size_t n = args.size();
    for (std::size_t shift = 0; shift < 4; ++shift)
        for (std::size_t i = 0; i < n; i += 4) {
            d4 x;
            for (std::size_t l = 0; l < 4; ++l) x[l] = args[(i + l + shift * 7) % n];
            check(x);
        }
}

TEST(GlimmerLanes, TanhOfFourLanesHasTheBitsOfOneAtATime) {
    std::size_t checked = 0;
    in_every_lane(arguments(), [&](const d4& x) {
        const d4 y = tanh4(x);
        for (int l = 0; l < 4; ++l) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(y[l]), std::bit_cast<std::uint64_t>(FM::tanh(x[l])))
                << "tanh of " << x[l];
            ++checked;
        }
    });
    EXPECT_GT(checked, 4u * 8000u);
}

TEST(GlimmerLanes, LnCoshOfFourLanesHasTheBitsOfOneAtATimeUpToNineteen) {
    std::vector<double> args;
    for (double a : arguments())
        if (std::fabs(a) <= 19.0) args.push_back(a);
    in_every_lane(args, [&](const d4& x) {
        const d4 a = vabs(x);
        const d4 y = lncosh_lanes(a, decay_lanes(a));
        for (int l = 0; l < 4; ++l)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(y[l]), std::bit_cast<std::uint64_t>(FM::lncosh(x[l])))
                << "ln cosh of " << x[l];
    });
}

}  // namespace
