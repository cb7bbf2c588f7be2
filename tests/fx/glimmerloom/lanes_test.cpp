// The four-lane tanh behind the Glimmerloom's shapers gives each lane the
// bits of the one-at-a-time function, whatever sits in the other lanes (the
// Shuttle's and the lo-fi unit's output rest on it); the amplifier's ln cosh
// and tanh by pieces give the functions to the last bits or so from any row
// near the argument, and four lanes the bits of one for the same rows; the
// compressor's power law in lanes lies within a few last bits of the exact
// power.
#include <gtest/gtest.h>

#include <algorithm>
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

// ln cosh and tanh in long double: ln cosh a = ln(1 + 2 sinh^2(a / 2)),
// which keeps its digits for small a too.
long double ref_lncosh(long double a) {
    const long double h = std::sinh(a / 2.0L);
    return std::log1p(2.0L * h * h);
}

// Magnitudes across the pieces' range: the pieces' centres and edges, tiny
// ones and a fine sweep.
std::vector<double> magnitudes() {
    std::vector<double> v = {0.0, 1e-300, 0x1p-27, 1e-9, 1e-6, 1e-3, 0.125, 0.25, 0.375, 18.75, 18.999, 19.0};
    for (int i = 0; i <= 76000; ++i) v.push_back(static_cast<double>(i) * 0.00025 + 1.7e-5 * (i % 7));
    return v;
}

TEST(GlimmerLanes, PiecesGiveLnCoshAndTanhFromEveryRowNearTheArgument) {
    double worst_lc = 0.0, worst_th = 0.0;
    std::size_t checked = 0;
    for (const double a : magnitudes()) {
        if (a > 19.0) continue;
        const auto k = static_cast<std::int64_t>(piece_of(a));
        ASSERT_LE(std::fabs(4.0 * a - static_cast<double>(k)), 0.5) << a;
        for (std::int64_t r = std::max<std::int64_t>(k - 1, 0); r <= std::min<std::int64_t>(k + 1, PIECE_LAST_ROW);
             ++r) {
            if (std::fabs(4.0 * a - static_cast<double>(r)) > 1.0) continue;
            const auto row = static_cast<std::uint64_t>(r);
            const long double lc = ref_lncosh(a), th = std::tanh(static_cast<long double>(a));
            const double got_lc = piece_at(LNCOSH_PIECES, a, row), got_th = piece_at(TANH_PIECES, a, row);
            // Relative error, with the smallest magnitudes judged on an
            // absolute scale of 1e-16 (what a sum next to them can hold).
            worst_lc = std::max(worst_lc, static_cast<double>(std::fabs(got_lc - lc) / std::max(lc, 1e-1L)));
            worst_th = std::max(worst_th, static_cast<double>(std::fabs(got_th - th) / std::max(th, 1e-1L)));
            ++checked;
        }
    }
    EXPECT_GT(checked, 2u * 76000u);
    EXPECT_LT(worst_lc, 1e-15) << "ln cosh";
    EXPECT_LT(worst_th, 1e-15) << "tanh";
    // tanh a is a itself for the tiniest a, and both functions start at 0.
    EXPECT_EQ(piece_at(TANH_PIECES, 0x1p-30, 0), 0x1p-30);
    EXPECT_EQ(piece_at(TANH_PIECES, 0.0, 0), 0.0);
    EXPECT_EQ(piece_at(LNCOSH_PIECES, 0.0, 0), 0.0);
}

TEST(GlimmerLanes, FourLanesOfPiecesHaveTheBitsOfOneForTheirRows) {
    std::vector<double> args;
    for (const double a : magnitudes())
        if (a <= 19.0) args.push_back(a);
    // Rows as a caller hands them (the nearest, one off, far off): a lane
    // more than a quarter from its row sends all four back to their nearest
    // rows.
    std::size_t checked = 0;
    for (int offset : {0, 1, -1, 9}) {
        in_every_lane(args, [&](const d4& x) {
            u4 k;
            for (int l = 0; l < 4; ++l)
                k[l] = static_cast<std::uint64_t>(
                    std::clamp<std::int64_t>(static_cast<std::int64_t>(piece_of(x[l])) + offset, 0, PIECE_LAST_ROW));
            bool near = true;
            for (int l = 0; l < 4; ++l) near = near && std::fabs(4.0 * x[l] - static_cast<double>(k[l])) <= 1.0;
            const d4 lc = pieces_at(LNCOSH_PIECES, x, k);
            const d4 sx{x[0], -x[1], x[2], -x[3]};
            const d4 th = tanh_pieces_at(sx, x, k);
            const d4 mixed = lncosh_tanh3_pieces_at(sx, x, k);
            for (int l = 0; l < 4; ++l) {
                const std::uint64_t row = near ? k[l] : piece_of(x[l]);
                ASSERT_EQ(std::bit_cast<std::uint64_t>(mixed[l]), std::bit_cast<std::uint64_t>(l == 0 ? lc[l] : th[l]))
                    << "lane " << l << " of ln cosh and tanh at " << x[l];
                ASSERT_EQ(std::bit_cast<std::uint64_t>(lc[l]), std::bit_cast<std::uint64_t>(piece_at(LNCOSH_PIECES, x[l], row)))
                    << "ln cosh of " << x[l] << " from row " << row;
                ASSERT_EQ(std::bit_cast<std::uint64_t>(th[l]),
                          std::bit_cast<std::uint64_t>(std::copysign(piece_at(TANH_PIECES, x[l], row), sx[l])))
                    << "tanh of " << sx[l] << " from row " << row;
                ++checked;
            }
        });
    }
    EXPECT_GT(checked, 4u * 4u * 76000u);
}

// The compressor's gain law x^e for x above 1, four lanes at once, against
// the power in long double: within the stated errors across the exponents
// the ratios give and arguments from just above 1 to 2^64, the same in every
// lane whatever sits beside it.
TEST(GlimmerLanes, PowerAboveOneMatchesTheExactPower) {
    std::vector<double> xs = {std::nextafter(1.0, 2.0), 1.0 + 1e-12, 1.000001, 1.5, 1.9999999, 2.0, 3.0, 255.9, 256.0};
    for (int i = 0; i < 3000; ++i) xs.push_back(std::exp2(static_cast<double>(i) * 0.0213 + 1e-7));
    const double exps[] = {0.0, -1e-9, -1.0 / 3.0, -0.5, -0.6, -2.0 / 3.0, -1.0};
    double worst_low = 0.0, worst_high = 0.0;
    std::size_t checked = 0;
    for (const double e : exps)
        in_every_lane(xs, [&](const d4& x) {
            const d4 y = pow_above_one_lanes(x, e);
            for (int l = 0; l < 4; ++l) {
                const long double ref = std::pow(static_cast<long double>(x[l]), static_cast<long double>(e));
                const double rel = static_cast<double>(std::fabs((y[l] - ref) / ref));
                (x[l] <= 256.0 ? worst_low : worst_high) = std::max(x[l] <= 256.0 ? worst_low : worst_high, rel);
                const d4 alone = pow_above_one_lanes(splat(x[l]), e);
                ASSERT_EQ(std::bit_cast<std::uint64_t>(alone[0]), std::bit_cast<std::uint64_t>(y[l])) << x[l];
                ++checked;
            }
        });
    EXPECT_LT(worst_low, 1.5e-15);
    EXPECT_LT(worst_high, 6e-15);
    EXPECT_GT(checked, 7u * 3000u);
}

}  // namespace
