#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "arrange/warp.hpp"

namespace {

constexpr std::uint32_t sr = 48000;

warp::FrameList frame_list(std::vector<std::int64_t> v) {
    return std::make_shared<const std::vector<std::int64_t>>(std::move(v));
}

warp::Warp make_warp(std::vector<std::int64_t> slices, std::vector<std::int64_t> places = {}, double bpm = 120.0,
                double tempo = 120.0) {
    return warp::Warp{bpm, tempo, frame_list(std::move(slices)), places.empty() ? nullptr : frame_list(std::move(places))};
}

// Everything read at positions [from, to): the source frame (-1 for silence)
// and the gain.
struct Trace {
    std::vector<std::int64_t> src;
    std::vector<float> gain;
};

Trace trace(const warp::Warp& w, std::int64_t from, std::int64_t to, std::int64_t limit,
            std::uint32_t rate = sr) {
    Trace t;
    for (std::int64_t p = from; p < to; ++p) {
        const auto r = w.read(p, limit, rate);
        t.src.push_back(r ? r->first : -1);
        t.gain.push_back(r ? r->second : 0.0f);
    }
    return t;
}

// Number of frame_list before `last` (inclusive, counting backwards) whose gain is below 1.
int fading_before(const Trace& t, std::size_t last) {
    int n = 0;
    for (std::size_t i = last + 1; i-- > 0 && t.gain[i] < 1.0f;) ++n;
    return n;
}

TEST(WarpMap, SilentWithoutSlicesBeforeTheFirstSliceAndAtNegativePositions) {
    const warp::Warp none = make_warp({});
    const warp::Warp null_lists{120.0, 120.0, nullptr, nullptr};
    for (std::int64_t p : {0, 1, 1000}) {
        EXPECT_FALSE(none.read(p, 100000, sr)) << p;
        EXPECT_FALSE(null_lists.read(p, 100000, sr)) << p;
    }
    const warp::Warp late = make_warp({0, 5000}, {300, 5000});
    for (std::int64_t p : {0, 150, 299}) EXPECT_FALSE(late.read(p, 100000, sr)) << p;
    EXPECT_TRUE(late.read(300, 100000, sr));
    EXPECT_FALSE(make_warp({0}).read(-1, 100000, sr));
}

TEST(WarpMap, UnmovedSlicesPlayTheSourceStraightThrough) {
    const warp::Warp w = make_warp({0, 1000, 2500, 4000});
    const Trace t = trace(w, 0, 6000, 6000);
    for (std::int64_t p = 0; p < 6000; ++p) {
        ASSERT_EQ(t.src[p], p);
        ASSERT_EQ(t.gain[p], 1.0f) << p;
    }
    EXPECT_FALSE(w.read(6000, 6000, sr)) << "past the source";
}

TEST(WarpMap, PlacesOfAnotherLengthActLikeNone) {
    const warp::Warp plain = make_warp({0, 1000, 2000}, {}, 100.0, 120.0);
    const Trace want = trace(plain, 0, 4000, 3000);
    for (auto places : {std::vector<std::int64_t>{0, 1500}, std::vector<std::int64_t>{0, 700, 1900, 2600}}) {
        const Trace got = trace(make_warp({0, 1000, 2000}, places, 100.0, 120.0), 0, 4000, 3000);
        EXPECT_EQ(got.src, want.src);
        EXPECT_EQ(got.gain, want.gain);
    }
}

TEST(WarpMap, TempoScalesPlacesOnlyWhenPositive) {
    // Material at 120 following a song at 60: every slice starts twice as late.
    const std::vector<std::int64_t> cuts{0, 1000};
    const warp::Warp slow = make_warp(cuts, {}, 120.0, 60.0);
    ASSERT_TRUE(slow.read(2000, 10000, sr));
    EXPECT_EQ(slow.read(2000, 10000, sr)->first, 1000);
    EXPECT_EQ(slow.read(2500, 10000, sr)->first, 1500);
    // Slice 0 is 1000 frame_list of source in a 2000-frame slot: a gap follows it.
    EXPECT_TRUE(slow.read(999, 10000, sr));
    EXPECT_FALSE(slow.read(1000, 10000, sr));
    EXPECT_FALSE(slow.read(1999, 10000, sr));

    for (double tempo : {0.0, -90.0}) {
        const warp::Warp unscaled = make_warp(cuts, {}, 120.0, tempo);
        const Trace t = trace(unscaled, 0, 3000, 3000);
        for (std::int64_t p = 0; p < 3000; ++p) ASSERT_EQ(t.src[p], p) << "tempo " << tempo;
    }
}

TEST(WarpMap, RoundsScaledStartsHalfAwayFromZero) {
    // 3 * 0.5 = 1.5 rounds to 2: position 1 still belongs to slice 0.
    const warp::Warp w = make_warp({0, 3}, {}, 60.0, 120.0);
    ASSERT_TRUE(w.read(1, 100, sr));
    EXPECT_EQ(w.read(1, 100, sr)->first, 1);
    EXPECT_EQ(w.read(2, 100, sr)->first, 3);
}

// Where a place plays: scaled by bpm / tempo and rounded while that ratio
// is usable, the place itself otherwise, never past +-2^62; and each slice
// starts sounding, with its cut, exactly there.
TEST(WarpMap, APlacePlaysWhereItsPositionSays) {
    constexpr double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    constexpr std::int64_t edge = std::int64_t{1} << 62, big = std::numeric_limits<std::int64_t>::max();
    struct Case {
        double bpm, tempo;
        std::int64_t place, position;
    };
    for (const Case& c : {Case{120, 120, 24000, 24000}, Case{120, 60, 24000, 48000}, Case{60, 120, 3, 2}, Case{60, 120, -3, -2},
                          Case{120, 0, 500, 500}, Case{120, -90, 500, 500}, Case{120, 1e-320, 500, 500}, Case{inf, 120, 500, 500},
                          Case{nan, 120, 500, 500}, Case{1e300, 1, 10, edge}, Case{1e300, 1, -10, -edge}, Case{120, 120, big, edge},
                          Case{-120, 120, 500, -500}})
        EXPECT_EQ(make_warp({0}, {}, c.bpm, c.tempo).position(c.place), c.position) << c.bpm << "/" << c.tempo << " " << c.place;

    for (const double tempo : {120.0, 77.0, 200.0, 1e-320}) {
        const warp::Warp w = make_warp({0, 4000, 9000, 15000}, {0, 5000, 9100, 20000}, 120.0, tempo);
        for (std::size_t i = 0; i < w.slice_count(); ++i) {
            const std::int64_t at = w.position(w.place(i));
            const auto r = w.read(at, 100000, sr);
            ASSERT_TRUE(r) << tempo << " slice " << i;
            EXPECT_EQ(r->first, (*w.slices)[i]) << tempo << " slice " << i;
            if (i > 0) {
                EXPECT_NE(w.read(at - 1, 100000, sr).value_or(std::pair{-1, 0.0f}).first, (*w.slices)[i]);
            }
        }
    }
}

// Slice 1 starts `moved` frame_list later than its cut; the slices are 1000
// source frame_list long.
struct Joint {
    std::int64_t moved;
    bool seamless;
};

class WarpMapJoint : public ::testing::TestWithParam<Joint> {};

TEST_P(WarpMapJoint, SeamlessWithinTwoFramesElseFadedOutAndIn) {
    const auto [moved, seamless] = GetParam();
    const std::int64_t next = 1000 + moved;  // playback start of slice 1
    const warp::Warp w = make_warp({0, 1000, 2000}, {0, next, 2000 + moved + 5000});
    const Trace t = trace(w, 0, next + 100, 100000);

    if (seamless) {
        // Slice 0 runs right into slice 1, at full gain, reading on past its cut.
        for (std::int64_t p = 0; p < next + 100; ++p) ASSERT_EQ(t.gain[p], 1.0f) << p;
        for (std::int64_t p = 0; p < next; ++p) ASSERT_EQ(t.src[p], p);
        EXPECT_EQ(t.src[next], 1000);
        return;
    }
    const std::int64_t plays = std::min<std::int64_t>(1000, next);
    for (std::int64_t p = 0; p < plays; ++p) ASSERT_EQ(t.src[p], p);
    for (std::int64_t p = plays; p < next; ++p) ASSERT_EQ(t.src[p], -1) << "gap at " << p;
    // 4 ms fade-out: 192 frame_list at 48 kHz, ending one step above silence.
    EXPECT_EQ(fading_before(t, plays - 1), 191);
    EXPECT_FLOAT_EQ(t.gain[plays - 1], 1.0f / 192.0f);
    // 24-frame fade-in on the next slice, starting at 1/25.
    EXPECT_EQ(t.src[next], 1000);
    EXPECT_FLOAT_EQ(t.gain[next], 1.0f / 25.0f);
    EXPECT_FLOAT_EQ(t.gain[next + 23], 24.0f / 25.0f);
    EXPECT_EQ(t.gain[next + 24], 1.0f);
    for (std::int64_t p = next; p < next + 24; ++p) ASSERT_LT(t.gain[p], t.gain[p + 1]);
}

INSTANTIATE_TEST_SUITE_P(Moves, WarpMapJoint,
                         ::testing::Values(Joint{0, true}, Joint{2, true}, Joint{-2, true}, Joint{3, false},
                                           Joint{-3, false}, Joint{400, false}, Joint{-400, false}));

struct FadeCase {
    std::uint32_t rate;
    std::int64_t slice;  // source length of slice 0
    std::int64_t fade;   // expected fade-out length
};

class WarpMapFade : public ::testing::TestWithParam<FadeCase> {};

TEST_P(WarpMapFade, FadeOutIsFourMillisecondsOrHalfTheSlice) {
    const auto [rate, slice, fade] = GetParam();
    // Slice 1 is moved 10 frame_list later, which leaves a gap after slice 0.
    const warp::Warp w = make_warp({0, slice, slice + 5000}, {0, slice + 10, slice + 6000});
    const Trace t = trace(w, 0, slice, 100000, rate);
    EXPECT_EQ(fading_before(t, slice - 1), fade - 1);
    EXPECT_FLOAT_EQ(1.0f / t.gain[slice - 1], static_cast<float>(fade));
    // The fade-in of a later slice is 24 frame_list whatever the rate.
    const Trace in = trace(w, slice + 10, slice + 40, 100000, rate);
    EXPECT_FLOAT_EQ(in.gain[0], 1.0f / 25.0f);
    EXPECT_EQ(in.gain[24], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Rates, WarpMapFade,
                         ::testing::Values(FadeCase{48000, 1000, 192}, FadeCase{44100, 1000, 176},
                                           FadeCase{96000, 5000, 384}, FadeCase{48000, 300, 150},
                                           FadeCase{48000, 383, 191}, FadeCase{48000, 384, 192},
                                           FadeCase{48000, 1, 1}, FadeCase{0, 1000, 1}));

TEST(WarpMap, LastSlicePlaysToTheSourceEndWithoutFadeOut) {
    const warp::Warp w = make_warp({0, 1000}, {0, 1500});
    const Trace t = trace(w, 1500, 1500 + 3000, 3000);
    // Source frame_list 1000..2999 sound; the rest of the range is past the source.
    for (std::int64_t i = 0; i < 2000; ++i) ASSERT_EQ(t.src[i], 1000 + i);
    EXPECT_EQ(t.gain[1999], 1.0f);
    for (std::int64_t i = 2000; i < 3000; ++i) ASSERT_EQ(t.src[i], -1);
}

TEST(WarpMap, ReadsNothingOutsideTheSource) {
    // A cut before the source's start and a source shorter than its slices.
    const warp::Warp w = make_warp({-100, 1000, 2000}, {0, 1100, 2100});
    for (std::int64_t p = 0; p < 100; ++p) EXPECT_FALSE(w.read(p, 5000, sr)) << p;
    EXPECT_EQ(w.read(100, 5000, sr)->first, 0);
    EXPECT_FALSE(w.read(1000, 500, sr)) << "slice 0 past a 500-frame source";
    EXPECT_FALSE(w.read(1200, 500, sr)) << "slice 1 past a 500-frame source";
}

TEST(WarpMap, ExtremeRecordsGiveAnswersNotOverflow) {
    constexpr std::int64_t big = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t small = std::numeric_limits<std::int64_t>::min();
    const std::vector<warp::Warp> odd{
        make_warp({small, 0, big}),
        make_warp({0, 10}, {small, big}),
        make_warp({0, 10}, {}, 1e300, 1e-300),
        make_warp({0, 10}, {}, std::numeric_limits<double>::quiet_NaN(), 120.0),
        make_warp({0, 10}, {}, std::numeric_limits<double>::infinity(), 120.0),
        make_warp({0, 10}, {}, -120.0, 120.0),
        make_warp({big - 1, big}),
    };
    for (const auto& w : odd)
        for (std::int64_t p : {std::int64_t{0}, std::int64_t{5}, std::int64_t{20}, big}) {
            const auto r = w.read(p, 100, sr);
            if (r) {
                EXPECT_GE(r->first, 0);
                EXPECT_LT(r->first, 100);
                EXPECT_GE(r->second, 0.0f);
                EXPECT_LE(r->second, 1.0f);
            }
        }
}

}  // namespace
