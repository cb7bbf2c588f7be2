/*
 * Checks how automation is turned into values at a given frame, layer by layer. Points and
 * patterns each give a number from 0 to 1; a lane picks between its held value, its patterns and
 * its points; from_norm stretches the result to the target's units; and over_at gathers a track's
 * lanes into one optional value per field. The tests climb in that order, so a failure low down
 * usually explains those above it. Times are signed 64-bit frames, and tempo is passed as frames
 * per beat. The last test runs the whole path and demands that it does not touch the heap.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "automation/automation.hpp"
#include "base/params_gen.hpp"
#include "model/automation_eval.hpp"
#include "model/model.hpp"

#include "alloc_counter.hpp"

namespace {

using namespace automation;
using F = Over::Field;

// The ends of the time range are used as ordinary inputs, because differences between such frames
// do not fit in 64 signed bits.
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
const float nan_f = std::numeric_limits<float>::quiet_NaN();

// Frames per beat used by the pattern tests: one cycle of a 1-beat pattern
// lasts 100 frames, so frame 25 is a quarter cycle.
constexpr double spb = 100.0;

// The result is center + (raw - 0.5) * depth, so depth 1 around 0.5 passes the raw shape through.
// The start and cycle stay at their defaults, frame 0 and one beat. The length matters to
// lane_value, not to value(), which also answers outside the pattern's span.
Pattern full(Shape s) {
    Pattern p;
    p.shape = s;
    p.depth = 1.0f;  // result = raw shape
    p.center = 0.5f;
    p.len = 1'000'000;
    return p;
}

// Also false for NaN, since comparisons with it fail, so the tests that feed NaN into patterns
// catch one that comes out again.
bool in_unit(float x) { return x >= 0.0f && x <= 1.0f; }

// ------------------------------------------------------------------ breakpoints

TEST(AutomationPointsValue, NoPointsGiveNothing) {
    // "No value" is kept apart from 0, which would be a real setting such as the bottom of the
    // volume range.
    EXPECT_FALSE(points_value({}, 0).has_value());
    EXPECT_FALSE(points_value({}, i64_max).has_value());
}

TEST(AutomationPointsValue, OnePointHoldsEverywhere) {
    // A point is frame, value, curve. The curve of 0.7 is there to show that it has no effect
    // without a second point to bend toward.
    const std::vector<Point> pts{{500, 0.3f, 0.7f}};
    for (std::int64_t t : {i64_min, std::int64_t{-1}, std::int64_t{499}, std::int64_t{500}, std::int64_t{501},
                           i64_max}) {
        auto v = points_value(pts, t);
        ASSERT_TRUE(v.has_value()) << t;
        EXPECT_FLOAT_EQ(*v, 0.3f) << t;
    }
}

TEST(AutomationPointsValue, StraightSegmentIsLinearAndFlatOutside) {
    // Between the points the value is t / 1000, so frame 250 gives 0.25. Before the first point
    // and after the last, the nearer end's value holds instead of the line running on.
    const std::vector<Point> pts{{0, 0.0f, 0.0f}, {1000, 1.0f, 0.0f}};
    struct Case {
        std::int64_t t;
        float want;
    } cases[] = {{-5000, 0.0f}, {0, 0.0f}, {250, 0.25f}, {500, 0.5f}, {999, 0.999f}, {1000, 1.0f}, {9999, 1.0f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(*points_value(pts, c.t), c.want, 1e-6f) << c.t;
    }
}

TEST(AutomationPointsValue, CurveOfTheLeftPointBendsTheSegment) {
    // Curve 1 puts most of the rise at the start: about 0.917 half way.
    std::vector<Point> pts{{0, 0.0f, 1.0f}, {1000, 1.0f, 0.0f}};
    // The two midpoints mirror each other: 0.917 is 0.5 to the power 1/8, and 0.0039 is 0.5 to the
    // power 8.
    EXPECT_NEAR(*points_value(pts, 500), 0.917f, 0.001f);
    // Curve -1 puts it at the end: about 0.0039 half way.
    pts[0].curve = -1.0f;
    EXPECT_NEAR(*points_value(pts, 500), 0.0039f, 0.0001f);
    // Any bend keeps the ends and stays monotonic for a rise.
    for (float c : {-1.0f, -0.3f, 0.3f, 1.0f}) {
        pts[0].curve = c;
        EXPECT_FLOAT_EQ(*points_value(pts, 0), 0.0f);
        EXPECT_FLOAT_EQ(*points_value(pts, 1000), 1.0f);
        // Starting below the lowest possible value lets the first comparison pass; after that each
        // sample must be at least as high as the one before it.
        float prev = -1.0f;
        for (std::int64_t t = 0; t <= 1000; t += 50) {
            float v = *points_value(pts, t);
            EXPECT_GE(v, prev) << c << " " << t;
            // Positive curves lie above the straight line, negative below.
            const float line = static_cast<float>(t) / 1000.0f;
            if (c > 0) {
                EXPECT_GE(v, line - 1e-6f);
            } else {
                EXPECT_LE(v, line + 1e-6f);
            }
            prev = v;
        }
    }
    // A curve below 0.0001 in size counts as straight.
    pts[0].curve = 0.00009f;
    // At exactly half way a straight segment gives 0.5, so even a slight bend would have to stay
    // within float rounding to pass.
    EXPECT_FLOAT_EQ(*points_value(pts, 500), 0.5f);
    // The right point's curve does not bend the segment ending at it.
    pts[0].curve = 0.0f;
    pts[1].curve = 1.0f;
    EXPECT_FLOAT_EQ(*points_value(pts, 500), 0.5f);
}

TEST(AutomationPointsValue, TwoPointsAtOneFrameMakeAJump) {
    // Two points on one frame make a segment of zero length, which must not be divided by. Up to
    // frame 999 the value heads for 0.2 (0.2 * 0.999 = 0.1998); from frame 1000 it starts at 0.8
    // and is 0.8 + 0.5 * 0.2 = 0.9 at frame 1500.
    const std::vector<Point> pts{{0, 0.0f, 0.0f}, {1000, 0.2f, 0.0f}, {1000, 0.8f, 0.0f}, {2000, 1.0f, 0.0f}};
    EXPECT_NEAR(*points_value(pts, 500), 0.1f, 1e-6f);   // toward the first of the pair
    EXPECT_NEAR(*points_value(pts, 999), 0.1998f, 1e-5f);
    EXPECT_FLOAT_EQ(*points_value(pts, 1000), 0.8f);     // at the jump: the second
    EXPECT_NEAR(*points_value(pts, 1500), 0.9f, 1e-6f);  // from the second onward

    // A pair that begins the lane gives the first of them at its frame.
    const std::vector<Point> head{{100, 0.3f, 0.0f}, {100, 0.7f, 0.0f}, {200, 0.7f, 0.0f}};
    EXPECT_FLOAT_EQ(*points_value(head, 99), 0.3f);
    // At the lane's first frame the first point's value still holds, so here the second of the
    // pair takes over one frame later than it does in the middle of a lane.
    EXPECT_FLOAT_EQ(*points_value(head, 100), 0.3f);
    EXPECT_FLOAT_EQ(*points_value(head, 101), 0.7f);
}

TEST(AutomationPointsValue, DenseLaneFindsTheRightSegment) {
    // A ramp of 10,001 points over 1,000,000 frames, with alternating
    // values, so picking a wrong segment shows.
    std::vector<Point> pts;
    for (int i = 0; i <= 10000; ++i) {
        pts.push_back({std::int64_t{i} * 100, (i % 2) ? 1.0f : 0.0f, 0.0f});
    }
    for (std::int64_t t : {std::int64_t{1}, std::int64_t{150}, std::int64_t{123'425}, std::int64_t{777'790},
                           std::int64_t{999'901}}) {
        // Even segments rise from 0 to 1 and odd ones fall back. Frame 123,425 lies in segment
        // 1234 at 0.25 and gives 0.25; frame 777,790 lies in segment 7777 at 0.9 and gives 1 - 0.9
        // = 0.1. A neighbouring segment would give the mirrored value.
        const std::int64_t seg = t / 100;
        const float frac = static_cast<float>(t % 100) / 100.0f;
        const float want = (seg % 2) ? 1.0f - frac : frac;
        EXPECT_NEAR(*points_value(pts, t), want, 1e-5f) << t;
    }
}

TEST(AutomationPointsValue, DisorderedOrExtremeInputStaysFinite) {
    // Points straight from a file are not checked: unsorted, far apart.
    const std::vector<std::vector<Point>> lanes{
        {{1000, 0.2f, 0.0f}, {0, 0.9f, 0.5f}, {500, 0.4f, -1.0f}},
        {{i64_min, 0.0f, 0.0f}, {i64_max, 1.0f, 0.0f}},
        {{i64_max, 0.1f, 0.0f}, {i64_min, 0.6f, 1.0f}, {0, 0.3f, 0.0f}},
    };
    for (const auto& pts : lanes) {
        // For disordered points no particular value is promised, just a finite one between the
        // lowest and the highest point. The bounds start crossed over so that the first point sets
        // both.
        float lo = 1.0f, hi = 0.0f;
        for (const auto& p : pts) {
            lo = std::min(lo, p.v);
            hi = std::max(hi, p.v);
        }
        for (std::int64_t t : {i64_min, std::int64_t{-1}, std::int64_t{0}, std::int64_t{250}, std::int64_t{750},
                               std::int64_t{2000}, i64_max}) {
            auto v = points_value(pts, t);
            ASSERT_TRUE(v.has_value());
            EXPECT_TRUE(std::isfinite(*v));
            EXPECT_GE(*v, lo - 1e-6f);
            EXPECT_LE(*v, hi + 1e-6f);
        }
    }
    // Across the whole 64-bit range the middle is about half way.
    EXPECT_NEAR(*points_value(lanes[1], 0), 0.5f, 1e-6f);
}

// ------------------------------------------------------------------ patterns

TEST(AutomationPatternValue, ShapesOverOneCycle) {
    // The sine starts at its lowest point, not at its middle, and peaks half way through the cycle
    // like the triangle. Square is high on frames 0 to 49 and already low on frame 50.
    struct Case {
        Shape shape;
        std::int64_t t;  // frames into the cycle (100 frames per cycle)
        float want;
    } cases[] = {
        {Shape::Sine, 0, 0.0f},       {Shape::Sine, 25, 0.5f},      {Shape::Sine, 50, 1.0f},
        {Shape::Sine, 75, 0.5f},      {Shape::Triangle, 0, 0.0f},   {Shape::Triangle, 25, 0.5f},
        {Shape::Triangle, 50, 1.0f},  {Shape::Triangle, 75, 0.5f},  {Shape::SawUp, 0, 0.0f},
        {Shape::SawUp, 25, 0.25f},    {Shape::SawUp, 99, 0.99f},    {Shape::SawDown, 0, 1.0f},
        {Shape::SawDown, 25, 0.75f},  {Shape::SawDown, 99, 0.01f},  {Shape::Square, 0, 1.0f},
        {Shape::Square, 49, 1.0f},    {Shape::Square, 50, 0.0f},    {Shape::Square, 99, 0.0f},
    };
    for (const auto& c : cases) {
        const Pattern p = full(c.shape);
        // The shifted times below get a looser tolerance, since their position in the cycle is
        // worked out from larger numbers.
        EXPECT_NEAR(p.value(c.t, spb), c.want, 1e-5f) << static_cast<int>(c.shape) << " @" << c.t;
        // Every cycle repeats the first, also in later cycles and before the start.
        EXPECT_NEAR(p.value(c.t + 700, spb), c.want, 1e-4f) << static_cast<int>(c.shape) << " @" << c.t;
        EXPECT_NEAR(p.value(c.t - 300, spb), c.want, 1e-4f) << static_cast<int>(c.shape) << " @" << c.t;
    }
}

TEST(AutomationPatternValue, DepthCentreAndClamping) {
    Pattern p = full(Shape::Sine);
    p.depth = 0.6f;
    // At frame 50 the raw sine is 1, so the result is 0.5 + 0.5 * 0.6 = 0.8; at frame 0 it is 0.5
    // - 0.3 = 0.2. With centre 0.9 and depth 1 the same frames give 1.4, cut to 1, and 0.4.
    EXPECT_NEAR(p.value(50, spb), 0.8f, 1e-6f);
    EXPECT_NEAR(p.value(0, spb), 0.2f, 1e-6f);
    p.center = 0.9f;
    p.depth = 1.0f;
    EXPECT_FLOAT_EQ(p.value(50, spb), 1.0f);  // 1.4 clamped
    EXPECT_NEAR(p.value(0, spb), 0.4f, 1e-6f);
    // A centre that is not a number must be caught by the limiting as well; no particular value is
    // expected.
    p.center = nan_f;
    EXPECT_TRUE(in_unit(p.value(30, spb)));
}

TEST(AutomationPatternValue, StartPhaseAndCycleMoveTheShape) {
    Pattern p = full(Shape::SawUp);
    p.start = 1000;
    // Position is (t - start) / frames per cycle + phase, less its whole part. Frame 1025 gives
    // 0.25. Frame 975 gives -0.25, which floor turns into 0.75. With phase 0.25, frame 1080 gives
    // 0.8 + 0.25 = 1.05 and so 0.05.
    EXPECT_NEAR(p.value(1025, spb), 0.25f, 1e-6f);
    // Before the start the cycles run on backwards (floor, not truncation).
    EXPECT_NEAR(p.value(975, spb), 0.75f, 1e-6f);
    p.phase = 0.25f;
    EXPECT_NEAR(p.value(1000, spb), 0.25f, 1e-6f);
    EXPECT_NEAR(p.value(1080, spb), 0.05f, 1e-5f);
    p.phase = 0.0f;
    p.cycle = 2.0;  // 200 frames per cycle
    // Two beats at 100 frames per beat last 200 frames, so 50 frames after the start is 50 / 200 =
    // 0.25. Halving the frames per beat halves the cycle and doubles that to 0.5.
    EXPECT_NEAR(p.value(1050, spb), 0.25f, 1e-6f);
    // The tempo scales the cycle: at 50 frames per beat, 2 beats last 100 frames.
    EXPECT_NEAR(p.value(1050, 50.0), 0.5f, 1e-6f);
}

TEST(AutomationPatternValue, CycleZeroOrNegativeActsAsTheShortestCycle) {
    Pattern shortest = full(Shape::Triangle);
    shortest.cycle = 0.001;
    // Zero, negative and NaN lengths all act as 0.001 beat, so nothing divides by zero or runs
    // backwards. At 100,000 frames per beat that is 100 frames per cycle, long enough for the
    // chosen frames to fall on different parts of the triangle.
    for (double c : {0.0, -4.0, std::nan("")}) {
        Pattern p = shortest;
        p.cycle = c;
        for (std::int64_t t : {0, 1, 7, 33, 12345}) {
            // 100 frames per beat, 0.1 frames per cycle: still deterministic
            EXPECT_EQ(p.value(t, 100'000.0), shortest.value(t, 100'000.0)) << c << " @" << t;
        }
    }
}

// The bend is applied to the raw value, with the same midpoints as a curved segment between two
// points: a saw at 0.5 becomes about 0.917 or 0.0039. Sizes under 0.0001 are ignored here too.
TEST(AutomationPatternValue, CurveBendsTheRawShape) {
    Pattern p = full(Shape::SawUp);
    p.curve = 1.0f;
    EXPECT_NEAR(p.value(50, spb), 0.917f, 0.001f);
    p.curve = -1.0f;
    EXPECT_NEAR(p.value(50, spb), 0.0039f, 0.0001f);
    p.curve = 0.00005f;
    EXPECT_NEAR(p.value(50, spb), 0.5f, 1e-6f);
}

TEST(AutomationPatternValue, SquareWidthIsKeptWithinFiveAndNinetyFivePercent) {
    struct Case {
        float width, same_as;
    } cases[] = {{0.0f, 0.05f}, {-3.0f, 0.05f}, {1.0f, 0.95f}, {7.0f, 0.95f}};
    for (const auto& c : cases) {
        Pattern p = full(Shape::Square);
        p.width = c.width;
        Pattern q = p;
        q.width = c.same_as;
        // Compares two whole cycles frame by frame, so the limited width has to move the falling
        // edge to exactly the same frame as 0.05 or 0.95 does.
        for (std::int64_t t = 0; t < 200; ++t) {
            EXPECT_EQ(p.value(t, spb), q.value(t, spb)) << c.width << " @" << t;
        }
    }
    Pattern p = full(Shape::Square);
    p.width = 0.0f;
    // Width 0 acts as 0.05, so the pulse lasts about 5 of 100 frames and frame 4 is still high.
    // Width 1 acts as 0.95, which leaves frame 96 low.
    EXPECT_FLOAT_EQ(p.value(4, spb), 1.0f);  // the pulse never vanishes
    p.width = 1.0f;
    EXPECT_FLOAT_EQ(p.value(96, spb), 0.0f);  // nor fills the cycle
}

TEST(AutomationPatternValue, RandomGlidesFromLevelToLevel) {
    Pattern p = full(Shape::Random);
    p.seed = 1234;
    // At the start of a cycle the output is exactly that cycle's level, so sampling at multiples
    // of 100 reads the levels without any glide in them.
    std::vector<float> levels;
    for (int n = 0; n < 64; ++n) {
        levels.push_back(p.value(n * 100, spb));
    }
    float mean = 0.0f;
    for (float l : levels) {
        EXPECT_TRUE(in_unit(l));
        mean += l / 64.0f;
    }
    // For evenly spread levels the mean of 64 strays by about 0.29 / 8 = 0.036, so 0.15 is roughly
    // four times that. The seed is fixed, so the outcome does not change from run to run.
    EXPECT_NEAR(mean, 0.5f, 0.15f);  // spread over the whole range
    for (int n = 0; n + 1 < 64; ++n) {
        // Half way through a cycle: half way between its level and the next.
        EXPECT_NEAR(p.value(n * 100 + 50, spb), 0.5f * (levels[n] + levels[n + 1]), 1e-5f) << n;
        // The glide arrives at the next level without a jump.
        EXPECT_NEAR(p.value(n * 100 + 99, spb), levels[n + 1], 0.01f) << n;
    }
    // Seed 0 in cycle 0 gives the lowest level.
    p.seed = 0;
    EXPECT_FLOAT_EQ(p.value(0, spb), 0.0f);
}

TEST(AutomationPatternValue, RandomLevelsDependOnTheSeedOnly) {
    Pattern a = full(Shape::Random);
    a.seed = 7;
    Pattern b = a;
    b.seed = 8;
    Pattern again = a;
    int differ = 0;
    // The steps of 37 frames visit 82 positions, some before frame 0, at varying places in the
    // cycle. More than 60 must differ between seeds 7 and 8, which leaves room for a few chance
    // matches; the copy with the same seed has to match exactly.
    for (std::int64_t t = -1000; t < 2000; t += 37) {
        EXPECT_EQ(a.value(t, spb), again.value(t, spb));
        differ += a.value(t, spb) != b.value(t, spb);
    }
    EXPECT_GT(differ, 60);
}

TEST(AutomationPatternValue, StepsHoldOrGlideByWidth) {
    Pattern hard = full(Shape::Steps);
    hard.seed = 99;
    hard.width = 0.0f;
    std::vector<float> levels;
    // The sampling starts three cycles before the pattern, so levels[i] belongs to cycle i - 3.
    // The loop further down undoes that shift when it computes the cycle's first frame.
    for (int n = -3; n < 40; ++n) {
        const float a = hard.value(n * 100, spb);
        levels.push_back(a);
        for (std::int64_t k : {1, 50, 99}) {
            EXPECT_EQ(hard.value(n * 100 + k, spb), a) << n;
        }
    }
    // Not one level repeated throughout.
    EXPECT_NE(levels[0], levels[1]);

    // Width is the share of the cycle spent gliding, counted from its end. At 0.5 the level holds
    // up to frame 50 and then moves, so frame 75 is the middle of the glide; at 1 the glide starts
    // at once and its middle is frame 50.
    Pattern glide = hard;
    glide.width = 1.0f;  // glides the whole cycle
    Pattern half = hard;
    half.width = 0.5f;  // holds for the first half, glides in the second
    for (int i = 0; i + 1 < static_cast<int>(levels.size()); ++i) {
        const std::int64_t c = (i - 3) * 100;
        const float mid = 0.5f * (levels[i] + levels[i + 1]);
        EXPECT_FLOAT_EQ(glide.value(c, spb), levels[i]);
        EXPECT_NEAR(glide.value(c + 50, spb), mid, 1e-5f);
        EXPECT_NEAR(glide.value(c + 99, spb), levels[i + 1], 0.01f);
        EXPECT_FLOAT_EQ(half.value(c + 10, spb), levels[i]);
        EXPECT_FLOAT_EQ(half.value(c + 50, spb), levels[i]);
        EXPECT_NEAR(half.value(c + 75, spb), mid, 1e-5f);
    }
    // Seed 0 in cycle 0 gives the lowest level.
    hard.seed = 0;
    hard.depth = 0.4f;
    hard.center = 0.6f;
    // The lowest level is raw 0, so the result is 0.6 - 0.5 * 0.4 = 0.4.
    EXPECT_NEAR(hard.value(10, spb), 0.4f, 1e-6f);
}

TEST(AutomationPatternValue, RandomAmountVariesEachCycleTheSameOnEveryPlay) {
    Pattern p = full(Shape::Sine);
    p.depth = 0.8f;
    p.random = 1.0f;
    p.seed = 5;
    std::vector<float> peaks;
    for (int n = 0; n < 20; ++n) {
        // Frame 50 of a cycle is the top of the sine, so the samples differ only through the
        // variation of each cycle. Asking again for the same frame must return the identical
        // number, which rules out a generator that moves on with each call.
        const float peak = p.value(n * 100 + 50, spb);
        EXPECT_TRUE(in_unit(peak));
        EXPECT_EQ(peak, p.value(n * 100 + 50, spb));
        EXPECT_LE(peak, 0.5f + 0.25f + 0.4f + 1e-6f);
        peaks.push_back(peak);
    }
    float lo = 1.0f, hi = 0.0f;
    for (float x : peaks) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    // Without this the test would also pass if the random amount were ignored, because the checks
    // above accept a constant peak.
    EXPECT_GT(hi - lo, 0.05f);
    // Without variation every cycle peaks alike.
    p.random = 0.0f;
    for (int n = 0; n < 20; ++n) {
        // The peak without variation is 0.5 + 0.5 * 0.8 = 0.9.
        EXPECT_NEAR(p.value(n * 100 + 50, spb), 0.9f, 1e-5f);
    }
}

TEST(AutomationPatternValue, UnusableTempoOrFieldsGiveAValueInRange) {
    // Zero, negative, NaN, infinite and vanishingly small tempos make the cycle length useless or
    // the position in it enormous. What is asked for is a result within 0..1, whatever its value.
    const double tempos[] = {0.0, -100.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e-300};
    const std::int64_t times[] = {i64_min, -1, 0, 12345, i64_max};
    for (Shape s : {Shape::Sine, Shape::Triangle, Shape::SawUp, Shape::SawDown, Shape::Square, Shape::Random,
                    Shape::Steps}) {
        Pattern p = full(s);
        p.start = 10;
        for (double tempo : tempos) {
            for (std::int64_t t : times) {
                EXPECT_TRUE(in_unit(p.value(t, tempo))) << static_cast<int>(s) << " " << tempo << " " << t;
            }
        }
        // The fields are spoiled together, and the start and time are pulled to opposite ends of
        // the range, so that t - start does not fit in 64 bits.
        p.phase = nan_f;
        p.width = nan_f;
        p.curve = nan_f;
        p.random = nan_f;
        p.start = i64_min;
        EXPECT_TRUE(in_unit(p.value(i64_max, spb))) << static_cast<int>(s);
    }
}

// ------------------------------------------------------------------ units

params::Info info(float lo, float hi, bool log, bool sw) { return params::Info{3, "P", lo, hi, log, sw}; }

TEST(AutomationFromNorm, BuiltInRanges) {
    struct Case {
        Target target;
        float v;
        float want;
    } cases[] = {
        {Volume{}, 0.0f, -60.0f},          {Volume{}, 1.0f, 6.0f},          {Volume{}, 0.5f, -27.0f},
        {Send{3}, 0.0f, -60.0f},           {Send{3}, 1.0f, 6.0f},           {Pan{}, 0.0f, -1.0f},
        {Pan{}, 0.5f, 0.0f},               {Pan{}, 1.0f, 1.0f},             {Width{}, 0.5f, 1.0f},
        {Width{}, 1.0f, 2.0f},             {CompThreshold{}, 0.0f, -60.0f}, {CompThreshold{}, 1.0f, 0.0f},
        {SynthCutoff{}, 0.0f, 20.0f},      {SynthCutoff{}, 1.0f, 20000.0f}, {SynthCutoff{}, 0.5f, 632.456f},
        {SynthEnv{}, 0.0f, -6.0f},         {SynthEnv{}, 0.75f, 3.0f},       {SynthVolume{}, 0.0f, -36.0f},
        {SynthVolume{}, 1.0f, 6.0f},       {SynthReso{}, 0.3f, 0.3f},       {SynthDrive{}, 0.3f, 0.3f},
        {SynthFm{}, 0.3f, 0.3f},           {SynthFx{}, 0.3f, 0.3f},         {SynthReverb{}, 0.3f, 0.3f},
        {Inst{4}, 0.7f, 0.7f},             {Fx{{1, 2}}, 0.7f, 0.7f},
        // Outside 0..1 (and not-a-number) is clamped first.
        {Volume{}, -2.0f, -60.0f},         {Volume{}, 3.0f, 6.0f},          {SynthCutoff{}, 9.0f, 20000.0f},
        {Pan{}, nan_f, -1.0f},             {Inst{4}, 1.5f, 1.0f},
    };
    for (const auto& c : cases) {
        Lane l;
        l.target = c.target;
        // The allowance is relative plus a small fixed part: a relative one alone would be zero
        // where 0 is expected, and a fixed one alone would be too strict at 20,000.
        EXPECT_NEAR(l.from_norm(c.v), c.want, std::fabs(c.want) * 1e-5f + 1e-5f)
            << target_name(c.target) << " " << c.v;
        // With no parameter description set, a lane has to agree exactly with the free function
        // that knows just the target.
        EXPECT_EQ(target_from_norm(c.target, c.v), l.from_norm(c.v));
    }
}

TEST(AutomationFromNorm, ByParameterDescription) {
    struct Case {
        params::Info info;
        float v;
        float want;
    } cases[] = {
        {info(0.0f, 1.0f, false, true), 0.49f, 0.0f},     {info(0.0f, 1.0f, false, true), 0.5f, 1.0f},
        {info(0.0f, 1.0f, false, true), 2.0f, 1.0f},      {info(20.0f, 20000.0f, true, false), 0.0f, 20.0f},
        {info(20.0f, 20000.0f, true, false), 0.5f, 632.456f},
        {info(20.0f, 20000.0f, true, false), 1.0f, 20000.0f},
        {info(-24.0f, 24.0f, false, false), 0.25f, -12.0f}, {info(-24.0f, 24.0f, false, false), -1.0f, -24.0f},
        // A logarithmic range needs a bottom above zero; otherwise straight.
        {info(0.0f, 10.0f, true, false), 0.5f, 5.0f},      {info(-1.0f, 1.0f, true, false), 0.75f, 0.5f},
        // ... and a top above zero: a reversed sign would give no number.
        {info(2.0f, -2.0f, true, false), 0.25f, 1.0f},
        // A reversed straight range runs downward.
        {info(10.0f, 0.0f, false, false), 0.25f, 7.5f},
    };
    for (const auto& c : cases) {
        Lane l;
        l.target = Inst{3};
        l.info = c.info;
        const float got = l.from_norm(c.v);
        EXPECT_TRUE(std::isfinite(got));
        EXPECT_NEAR(got, c.want, std::fabs(c.want) * 1e-5f + 1e-5f) << c.info.lo << ".." << c.info.hi << " " << c.v;
    }
    // A description wins over the target's own range.
    Lane vol;
    // Volume's own range would give -27 at 0.5, so a result of 5 can come only from the
    // description.
    vol.target = Volume{};
    vol.info = info(0.0f, 10.0f, false, false);
    EXPECT_FLOAT_EQ(vol.from_norm(0.5f), 5.0f);
}

// ------------------------------------------------------------------ lanes

Lane ramp_lane() {
    // The value at frame t is t / 1000, so any other number in the tests below shows that
    // something other than the points has answered.
    Lane l;
    l.points = {{0, 0.0f, 0.0f}, {1000, 1.0f, 0.0f}};
    return l;
}

TEST(AutomationLaneValue, PrecedenceHeldThenPatternsThenPoints) {
    Lane l = ramp_lane();
    EXPECT_FLOAT_EQ(*lane_value(l, 250, spb), 0.25f);

    Pattern square = full(Shape::Square);  // 1 in the first half of each cycle
    // The square covers frames 200 to 599 and counts its cycles from its own start: frame 260 is
    // 60 frames in, past the middle, and gives 0. At frame 600 the points answer again.
    square.start = 200;
    square.len = 400;
    l.patterns = {square};
    EXPECT_FLOAT_EQ(*lane_value(l, 199, spb), 0.199f);  // before the pattern
    EXPECT_FLOAT_EQ(*lane_value(l, 200, spb), 1.0f);    // its first frame
    EXPECT_FLOAT_EQ(*lane_value(l, 260, spb), 0.0f);
    EXPECT_FLOAT_EQ(*lane_value(l, 599, spb), 0.0f);    // its last frame
    EXPECT_FLOAT_EQ(*lane_value(l, 600, spb), 0.6f);    // end is excluded

    l.held = 0.42f;
    EXPECT_FLOAT_EQ(*lane_value(l, 250, spb), 0.42f);
    EXPECT_FLOAT_EQ(*lane_value(l, 900, spb), 0.42f);

    // Switching the lane off comes before everything else, so even the held value set above is not
    // given out.
    l.on = false;
    EXPECT_FALSE(lane_value(l, 250, spb).has_value());
    EXPECT_FALSE(lane_value(l, 900, spb).has_value());
}

TEST(AutomationLaneValue, LaterPatternWinsWhereTheyOverlap) {
    Lane l = ramp_lane();
    Pattern low = full(Shape::SawUp);
    low.start = 0;
    low.len = 500;
    low.center = 0.2f;
    // Depth 0 removes the shape and leaves the centre, which makes it plain which pattern has
    // answered.
    low.depth = 0.0f;  // flat at 0.2
    Pattern high = low;
    high.start = 300;
    high.len = 500;
    high.center = 0.9f;  // flat at 0.9
    l.patterns = {low, high};
    EXPECT_FLOAT_EQ(*lane_value(l, 100, spb), 0.2f);
    EXPECT_FLOAT_EQ(*lane_value(l, 300, spb), 0.9f);
    EXPECT_FLOAT_EQ(*lane_value(l, 499, spb), 0.9f);
    EXPECT_FLOAT_EQ(*lane_value(l, 799, spb), 0.9f);
    EXPECT_FLOAT_EQ(*lane_value(l, 800, spb), 0.8f);  // points again
    // The position in the list decides, not the start frame. With the order swapped, the pattern
    // that starts earlier wins at frame 300, while frame 600 is covered by the other one alone.
    l.patterns = {high, low};
    EXPECT_FLOAT_EQ(*lane_value(l, 300, spb), 0.2f);
    EXPECT_FLOAT_EQ(*lane_value(l, 600, spb), 0.9f);
}

TEST(AutomationLaneValue, EmptyOrBackwardPatternsCoverNothing) {
    Lane l;  // no points
    Pattern p = full(Shape::Sine);
    // A length of zero or less leaves no frame covered, not even the start frame itself. As the
    // lane has no points, nothing else can answer in its place.
    for (std::int64_t len : {std::int64_t{0}, std::int64_t{-50}, i64_min}) {
        p.start = 100;
        p.len = len;
        l.patterns = {p};
        for (std::int64_t t : {std::int64_t{50}, std::int64_t{99}, std::int64_t{100}, std::int64_t{101}}) {
            EXPECT_FALSE(lane_value(l, t, spb).has_value()) << len << " @" << t;
        }
    }
    // A pattern reaching past the end of time covers up to the last frame.
    p.start = i64_max - 10;
    p.len = i64_max;
    l.patterns = {p};
    EXPECT_TRUE(lane_value(l, i64_max, spb).has_value());
    EXPECT_FALSE(lane_value(l, i64_max - 11, spb).has_value());
}

// ------------------------------------------------------------------ per track

Lane const_lane(Target target, float v) {
    // One point holds at any time, so the tests that use this lane do not depend on the frame they
    // ask for.
    Lane l;
    l.target = target;
    l.points = {{0, v, 0.0f}};
    return l;
}

TEST(AutomationOverAt, EachTargetFillsItsField) {
    // Each lane sits at 1, so the expected number is the top of the target's range. Sends count
    // from 0 while the fields count from 1: Send{0} fills Send1 and Send{7} fills Send8.
    struct Case {
        Target target;
        F field;
        float want;
    } cases[] = {
        {Volume{}, F::Volume, 6.0f},
        {Pan{}, F::Pan, 1.0f},
        {Width{}, F::Width, 2.0f},
        {Send{0}, F::Send1, 6.0f},
        {Send{7}, F::Send8, 6.0f},
        {CompThreshold{}, F::CompThreshold, 0.0f},
        {SynthCutoff{}, F::SynthCutoff, 20000.0f},
        {SynthReso{}, F::SynthReso, 1.0f},
        {SynthDrive{}, F::SynthDrive, 1.0f},
        {SynthEnv{}, F::SynthEnv, 6.0f},
        {SynthFm{}, F::SynthFm, 1.0f},
        {SynthFx{}, F::SynthFx, 1.0f},
        {SynthReverb{}, F::SynthReverb, 1.0f},
        {SynthVolume{}, F::SynthVolume, 6.0f},
    };
    for (const auto& c : cases) {
        model::Track tr;
        tr.auto_ = {const_lane(c.target, 1.0f)};
        const Over out = over_at(tr, 1000, spb);
        // Goes through all the fields, so a target that writes to a second field fails as well as
        // one that misses its own.
        for (std::size_t i = 0; i < Over::count; ++i) {
            if (static_cast<F>(i) == c.field) {
                ASSERT_TRUE(out.v[i].has_value()) << target_name(c.target);
                EXPECT_NEAR(*out.v[i], c.want, 1e-3f) << target_name(c.target);
            } else {
                EXPECT_FALSE(out.v[i].has_value()) << target_name(c.target) << " filled " << i;
            }
        }
    }
}

TEST(AutomationOverAt, NamedAccessorsReadTheirFields) {
    model::Track tr;
    // Positions are chosen so that the results are easy to tell apart: pan at 0.25 gives -1 + 0.25
    // * 2 = -0.5, threshold at 0.5 gives -30, and envelope at 0.5 lands on 0. send() takes the
    // same zero-based number as the target.
    tr.auto_ = {const_lane(Volume{}, 0.0f), const_lane(Pan{}, 0.25f), const_lane(Width{}, 0.25f),
                const_lane(Send{2}, 0.0f), const_lane(CompThreshold{}, 0.5f), const_lane(SynthCutoff{}, 0.5f),
                const_lane(SynthReso{}, 0.1f), const_lane(SynthDrive{}, 0.2f), const_lane(SynthEnv{}, 0.5f),
                const_lane(SynthFm{}, 0.3f), const_lane(SynthFx{}, 0.4f), const_lane(SynthReverb{}, 0.6f),
                const_lane(SynthVolume{}, 0.0f)};
    const Over o = over_at(tr, 0, spb);
    EXPECT_FLOAT_EQ(*o.volume(), -60.0f);
    EXPECT_FLOAT_EQ(*o.pan(), -0.5f);
    EXPECT_FLOAT_EQ(*o.width(), 0.5f);
    EXPECT_FLOAT_EQ(*o.send(2), -60.0f);
    EXPECT_FALSE(o.send(1).has_value());
    EXPECT_FLOAT_EQ(*o.comp_threshold(), -30.0f);
    EXPECT_NEAR(*o.synth_cutoff(), 632.456f, 0.01f);
    EXPECT_FLOAT_EQ(*o.synth_reso(), 0.1f);
    EXPECT_FLOAT_EQ(*o.synth_drive(), 0.2f);
    EXPECT_FLOAT_EQ(*o.synth_env(), 0.0f);
    EXPECT_FLOAT_EQ(*o.synth_fm(), 0.3f);
    EXPECT_FLOAT_EQ(*o.synth_fx(), 0.4f);
    EXPECT_FLOAT_EQ(*o.synth_reverb(), 0.6f);
    EXPECT_FLOAT_EQ(*o.synth_volume(), -36.0f);
    EXPECT_TRUE(o.any());
}

// The synthesizer settings reach the instrument as a list by parameter id,
// each id naming the table row of the field the setting replaces; channel
// values stay out of it.
TEST(AutomationInstrumentValues, ListTheSynthesizerSettingsByTheirParameterIds) {
    model::Track tr;
    // The volume setting comes first among the lanes but last in the list, so the list does not
    // follow lane order. The channel volume lane must be left out, which makes three entries from
    // four lanes.
    tr.auto_ = {const_lane(SynthVolume{}, 0.0f), const_lane(Volume{}, 0.5f), const_lane(SynthReso{}, 0.1f),
                const_lane(SynthFx{}, 0.4f)};
    const Over o = over_at(tr, 0, spb);
    // The list is built in storage supplied by the caller, one slot per possible setting, and the
    // context is then pointed at it.
    std::array<instrument::AutoValue, inst_fields> room;
    const auto list = instrument_values(o, room);
    ASSERT_EQ(list.size(), 3u);
    // An id beyond the table becomes "none", so a wrong id fails the comparison instead of reading
    // outside the table.
    auto path = [](std::uint32_t id) {
        return id < params_gen::synth_rows.size() ? params_gen::synth_rows[id].path : std::string_view("none");
    };
    EXPECT_EQ(path(list[0].param), "reso");
    EXPECT_FLOAT_EQ(list[0].value, 0.1f);
    EXPECT_EQ(path(list[1].param), "out.amount");
    EXPECT_FLOAT_EQ(list[1].value, 0.4f);
    EXPECT_EQ(path(list[2].param), "volume_db");
    EXPECT_FLOAT_EQ(list[2].value, -36.0f);
    instrument::Context ctx;
    ctx.automated = list;
    EXPECT_EQ(ctx.automated_value(list[1].param), 0.4f);
    // An id that is not in the list gives no value, which lets the instrument tell "not automated"
    // from a setting of 0.
    EXPECT_FALSE(ctx.automated_value(list[0].param + 100).has_value());
    // Less room lists the first ones only.
    EXPECT_EQ(instrument_values(o, std::span(room).first(1)).size(), 1u);
    EXPECT_TRUE(instrument_values(Over{}, room).empty());
}

TEST(AutomationOverAt, OffModeOrNoLanesGiveNothing) {
    model::Track tr;
    EXPECT_FALSE(over_at(tr, 0, spb).any());
    tr.auto_ = {const_lane(Volume{}, 0.5f), const_lane(Pan{}, 0.5f)};
    // The held value is set on purpose: Off has to silence even that, while the four other modes
    // give it out alike, as -60 + 0.7 * 66 = -13.8.
    tr.auto_[0].held = 0.7f;
    tr.auto_mode = autorec::Mode::Off;
    EXPECT_FALSE(over_at(tr, 0, spb).any());
    for (auto m : {autorec::Mode::Read, autorec::Mode::Touch, autorec::Mode::Latch, autorec::Mode::Write}) {
        tr.auto_mode = m;
        const Over o = over_at(tr, 0, spb);
        ASSERT_TRUE(o.volume().has_value());
        EXPECT_NEAR(*o.volume(), -13.8f, 1e-4f);  // held 0.7 of -60..6
        EXPECT_TRUE(o.pan().has_value());
    }
}

// Lanes are applied in list order and overwrite each other. A lane without a value, whether
// switched off or without points, must not clear what an earlier lane wrote.
TEST(AutomationOverAt, LaterLaneForTheSameTargetWins) {
    model::Track tr;
    tr.auto_ = {const_lane(Volume{}, 0.0f), const_lane(Volume{}, 1.0f)};
    EXPECT_FLOAT_EQ(*over_at(tr, 0, spb).volume(), 6.0f);
    // A later lane that gives nothing leaves the earlier value.
    tr.auto_[1].on = false;
    EXPECT_FLOAT_EQ(*over_at(tr, 0, spb).volume(), -60.0f);
    tr.auto_[1].on = true;
    tr.auto_[1].points.clear();
    EXPECT_FLOAT_EQ(*over_at(tr, 0, spb).volume(), -60.0f);
}

TEST(AutomationOverAt, SkipsWhatTheChannelCannotTake) {
    model::Track tr;
    Lane fx = const_lane(Fx{{5, 1}}, 1.0f);
    fx.info = info(0.0f, 1.0f, false, false);
    // Numbers from 8 up have no send field, up to the highest an 8-bit index can hold, and must
    // not reach past the array. Instrument and effect parameters have no field here either, even
    // when a lane has a value and a description.
    tr.auto_ = {const_lane(Send{8}, 1.0f), const_lane(Send{9}, 1.0f), const_lane(Send{255}, 1.0f),
                const_lane(Inst{2}, 1.0f), fx};
    EXPECT_FALSE(over_at(tr, 0, spb).any());
    EXPECT_FALSE(field_of(Send{8}).has_value());
    EXPECT_EQ(field_of(Send{7}), F::Send8);
}

TEST(AutomationOverAt, UsesBuiltInRangesAndClamps) {
    model::Track tr;
    Lane vol = const_lane(Volume{}, 0.5f);
    // As a switch from 0 to 1 this description would turn 0.5 into 1. The result of -27 shows that
    // over_at goes by the target's own range, unlike from_norm.
    vol.info = info(0.0f, 1.0f, false, true);  // not consulted here
    Lane pan = const_lane(Pan{}, 0.0f);
    // Both out-of-range inputs are limited before scaling: a held 1.5 counts as 1 and gives pan 1,
    // and a point at -0.5 counts as 0 and gives width 0.
    pan.held = 1.5f;
    Lane width = const_lane(Width{}, -0.5f);
    tr.auto_ = {vol, pan, width};
    const Over o = over_at(tr, 0, spb);
    EXPECT_FLOAT_EQ(*o.volume(), -27.0f);
    EXPECT_FLOAT_EQ(*o.pan(), 1.0f);
    EXPECT_FLOAT_EQ(*o.width(), 0.0f);
}

TEST(AutomationOverAt, FollowsPatternsAtTheGivenTempo) {
    model::Track tr;
    Lane l = const_lane(Pan{}, 0.5f);
    Pattern p = full(Shape::SawUp);
    p.start = 48'000;
    p.len = 96'000;
    l.patterns = {p};
    tr.auto_ = {l};
    // 24,000 frames per beat: a quarter beat after the start is a quarter cycle.
    EXPECT_NEAR(*over_at(tr, 54'000, 24'000.0).pan(), -0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(*over_at(tr, 47'999, 24'000.0).pan(), 0.0f);
}

TEST(AutomationEvaluation, AllocatesNothing) {
    model::Track tr;
    // The track is built before counting starts, since filling its vectors allocates. Its lanes
    // bring in a curved segment, patterns, a logarithmic description and a held value.
    Lane a = const_lane(Volume{}, 0.3f);
    a.points.push_back({48'000, 0.9f, 0.4f});
    Lane b = const_lane(SynthCutoff{}, 0.3f);
    for (Shape s : {Shape::Sine, Shape::Triangle, Shape::SawUp, Shape::SawDown, Shape::Square, Shape::Random,
                    Shape::Steps}) {
        Pattern p = full(s);
        p.random = 0.5f;
        p.curve = 0.3f;
        b.patterns.push_back(p);
    }
    Lane c = const_lane(Inst{1}, 0.5f);
    c.info = info(20.0f, 2000.0f, true, false);
    Lane d = const_lane(Send{1}, 0.2f);
    d.held = 0.6f;
    tr.auto_ = {a, b, c, d};

    float sink = 0.0f;
    std::size_t heap_calls = 0;
    {
        // The scope counts heap calls while it is alive, so it encloses just the evaluation. The
        // result is copied out before the scope ends and checked outside it, where the test
        // framework may allocate freely.
        alloc_counter::Scope scope;
        for (std::int64_t t = 0; t < 96'000; t += 256) {
            const Over o = over_at(tr, t, 24'000.0);
            // The first lane has points throughout, so whenever any() is true the volume is
            // present and may be dereferenced. Summing into sink and checking it at the end keeps
            // the results in use.
            sink += o.any() ? *o.volume() : 0.0f;
            for (const Lane& l : tr.auto_) {
                if (auto v = lane_value(l, t, 24'000.0)) {
                    sink += l.from_norm(*v);
                }
            }
        }
        // Releases count as well as allocations, because freeing memory during evaluation is ruled
        // out just the same.
        heap_calls = scope.allocs() + scope.freed();
    }
    EXPECT_EQ(heap_calls, 0u);
    EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
