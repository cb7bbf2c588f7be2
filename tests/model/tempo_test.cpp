/*
 * Checks the conversions between frames and beats, the cleaning of tempo lists, rounding, and the
 * moving of clips from one tempo map to another. The map tests feed point lists straight to Map
 * and compare its answers with hand-worked numbers, a separate numeric integral, or the inverse
 * conversion. The retiming tests pair two maps in a Retime, whose results are then handed to
 * trim_overlaps together with the clips' earlier times. Random input comes from fixed seeds, and
 * failure messages carry the seed or index needed to find the failing case.
 */
#include "base/tempo.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

namespace {

using tempo::ClipTimes;
using tempo::Fitting;
using tempo::Map;
using tempo::NoteTimes;
using tempo::Retime;
using tempo::TempoPoint;

constexpr double kRate = 48000;
// Dividing by a tempo gives frames per beat: 2880000 / 120 = 24000, the figure behind most of the
// hand-worked values below. It holds for kRate only, so a test at another rate has to work out its
// own.
constexpr double K = kRate * 60;  // frames per minute
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Takes effect at its beat and holds from there on; the tempo before it is untouched.
TempoPoint step(double beat, double bpm) { return {beat, bpm, false, 0}; }
// Describes the stretch that ends at its beat: the tempo glides from the previous point, or from
// the base tempo at beat 0 if there is none, and arrives at bpm here.
TempoPoint ramp(double beat, double bpm, uint8_t shape = 0) { return {beat, bpm, true, shape}; }

// Frames from beat a to beat b under the tempo curve f (BPM as a function of
// beats), by composite Simpson integration of K / f.
double integrate_frames(const std::function<double(double)>& f, double a, double b, int n = 20000) {
    double h = (b - a) / n;
    double s = K / f(a) + K / f(b);
    // Inner samples alternate between weights 4 and 2, starting and ending with 4, which works out
    // only when n is even.
    for (int i = 1; i < n; ++i) s += (i % 2 ? 4 : 2) * K / f(a + i * h);
    return s * h / 3;
}

// The ideal ramp shapes, independent of the map's own code.
double ideal_shape(int shape, double u) {
    switch (shape) {
    case 1: return u * u;
    case 2: return 1 - (1 - u) * (1 - u);
    case 3: return 3 * u * u - 2 * u * u * u;
    default: return u;
    }
}

// A tidied map with steps and ramps of every shape, reproducible from a seed.
std::vector<TempoPoint> random_points(uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> gap(0.25, 12), bpm(20, 300);
    // Shape 4 lies outside the known 0 to 3, so the handling of unknown shapes gets exercised too.
    std::uniform_int_distribution<int> shape(0, 4), coin(0, 1);
    std::vector<TempoPoint> pts;
    double beat = 0;
    // Gives 1 to 7 points and never an empty list, which callers rely on when they use pts.back().
    // Seed 7 gives 1 point, seed 5 gives 6.
    int n = 1 + seed % 7;
    for (int i = 0; i < n; ++i) {
        beat += gap(rng);
        pts.push_back({beat, bpm(rng), coin(rng) == 1, uint8_t(shape(rng))});
    }
    return pts;
}

// ---------------------------------------------------------------- known values

TEST(TempoMapKnown, EmptyMapIsBaseTempoThroughout) {
    Map m{{}, kRate, 120};
    EXPECT_DOUBLE_EQ(m.beat_at(24000), 1.0);
    EXPECT_DOUBLE_EQ(m.time_at(4.0), 96000);
    // Time before zero continues at the base tempo, so -48000 frames at 24000 per beat is beat -2
    // and is not clamped to 0.
    EXPECT_DOUBLE_EQ(m.beat_at(-48000), -2.0);
    EXPECT_EQ(m.frame_at(4.0), 96000);
    for (double x : {-1e9, 0.0, 1.0, 96000.0, 1e12}) {
        EXPECT_EQ(m.bpm_at(x), 120) << x;
        EXPECT_EQ(m.bpm_at_beat(x / 24000), 120) << x;
    }
}

TEST(TempoMapKnown, StepPoint) {
    std::vector<TempoPoint> pts{step(4, 60)};
    Map m{pts, kRate, 120};
    EXPECT_DOUBLE_EQ(m.time_at(4.0), 96000);
    EXPECT_DOUBLE_EQ(m.beat_at(96000), 4.0);
    EXPECT_DOUBLE_EQ(m.beat_at(144000), 5.0);
    EXPECT_DOUBLE_EQ(m.time_at(5.0), 144000);
    EXPECT_EQ(m.bpm_at_beat(4.0), 60);
    // The change belongs to the point itself: beat 4 and frame 96000 already read 60, while the
    // frame before still reads 120.
    EXPECT_EQ(m.bpm_at_beat(3.999), 120);
    EXPECT_EQ(m.bpm_at(95999), 120);
    EXPECT_EQ(m.bpm_at(96000), 60);
    EXPECT_EQ(m.bpm_at(1e9), 60);
}

TEST(TempoMapKnown, OtherRatesScaleFrames) {
    std::vector<TempoPoint> pts{step(2, 90)};
    Map m{pts, 44100, 120};
    // Two beats at 120 (1 s), then one beat at 90 (2/3 s).
    EXPECT_NEAR(m.time_at(3.0), 44100 + 44100 * 2.0 / 3.0, 1e-6);
}

TEST(TempoMapKnown, StraightRampMatchesClosedFormAndNumericIntegral) {
    std::vector<TempoPoint> pts{ramp(4, 60)};
    Map m{pts, kRate, 120};
    // Integrating K / (120 - 15b) from beat 0 to 4 gives (K / -15) * ln(60 / 120), which is
    // -192000 * -0.6931, about 133084 frames.
    double closed = (2880000.0 / -15.0) * std::log(0.5);
    EXPECT_NEAR(m.time_at(4.0), closed, 1e-6);
    EXPECT_NEAR(closed, 133084, 1);
    EXPECT_GT(m.time_at(4.0), 96000);  // slower than a steady 120
    auto linear = [](double b) { return 120 - 15 * b; };
    for (double b : {0.5, 1.0, 2.0, 3.3, 4.0}) EXPECT_NEAR(m.time_at(b), integrate_frames(linear, 0, b), 1e-3) << b;
    // Tempo along the ramp, by beat and by frame.
    for (double b : {0.5, 2.0, 3.75}) {
        EXPECT_NEAR(m.bpm_at_beat(b), linear(b), 1e-9) << b;
        EXPECT_NEAR(m.bpm_at(m.time_at(b)), linear(b), 1e-6) << b;
    }
    // After the ramp the target holds.
    EXPECT_NEAR(m.time_at(6.0) - m.time_at(4.0), 2 * K / 60, 1e-6);
}

TEST(TempoMapKnown, RampBetweenTwoPoints) {
    // 100 until beat 8, then a ramp up to 200 at beat 16.
    std::vector<TempoPoint> pts{step(8, 100), ramp(16, 200)};
    Map m{pts, kRate, 100};
    auto curve = [](double b) { return b < 8 ? 100 : 100 + (b - 8) * 12.5; };
    EXPECT_NEAR(m.time_at(8), 8 * K / 100, 1e-6);
    // The curve has a corner at beat 8, so the integral is split there to keep Simpson's rule
    // accurate.
    EXPECT_NEAR(m.time_at(16), integrate_frames(curve, 0, 8) + integrate_frames(curve, 8, 16), 1e-3);
    EXPECT_NEAR(m.bpm_at_beat(12), 150, 1e-9);
}

// ------------------------------------------------------------------ ramp shapes

struct ShapeCase {
    uint8_t shape;
    // Becomes the suffix of the generated test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
};

// GoogleTest finds this through the argument's namespace and prints the name on failure; without
// it the struct would appear as raw bytes.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class TempoShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(TempoShapes, FramesFollowTheShapedCurve) {
    const uint8_t shape = GetParam().shape;
    // 120 up to beat 2, then a shaped ramp to 60 at beat 10.
    std::vector<TempoPoint> pts{step(2, 120), ramp(10, 60, shape)};
    Map m{pts, kRate, 120};
    auto ideal = [&](double b) { return b < 2 ? 120 : 120 - 60 * ideal_shape(shape, (b - 2) / 8); };
    // The map integrates a 48-step piecewise-linear version of the curve,
    // within 1e-4 of the ideal curve's frames.
    for (double b : {3.0, 6.0, 9.5, 10.0}) {
        // Split at beat 2, where the steady tempo meets the ramp and the curve may have a corner.
        double want = integrate_frames(ideal, 0, 2) + integrate_frames(ideal, 2, b);
        EXPECT_NEAR(m.time_at(b), want, want * 1e-4) << b;
    }
    // Tempo at the step boundaries is exact.
    for (int j = 0; j <= 48; j += 6) {
        // The ramp covers 8 beats in 48 pieces, so each sixth boundary is one whole beat: j = 6 is
        // beat 3 and j = 24 is beat 6. The piecewise-linear curve meets the ideal one at these
        // boundaries, hence the much tighter tolerance than for frames.
        double b = 2 + 8.0 * j / 48;
        if (j == 0) continue;  // at beat 2 the new segment starts at 120 anyway
        // For j = 48 the beat is nudged just below 10, so the value comes from the end of the ramp
        // and not from the point that follows it.
        EXPECT_NEAR(m.bpm_at_beat(b - 1e-12 * (j == 48)), ideal(b), 1e-6) << j;
    }
    EXPECT_EQ(m.bpm_at_beat(10.0), 60);  // the end reads as the target
    EXPECT_NEAR(m.bpm_at_beat(2.0), 120, 1e-12);
    EXPECT_NEAR(m.bpm_at(m.time_at(6.0)), ideal(6.0), 0.01);
}

// Shape 9 is not a known shape; ideal_shape sends it to its straight default, so the map has to do
// the same to pass.
INSTANTIATE_TEST_SUITE_P(AllShapes, TempoShapes,
                         ::testing::Values(ShapeCase{0, "straight"}, ShapeCase{1, "ease_in"},
                                           ShapeCase{2, "ease_out"}, ShapeCase{3, "s_curve"},
                                           ShapeCase{9, "unknown_glides_straight"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TempoShapesCompared, MiddleOfRampOrdersByShape) {
    // Beat 4 is halfway along a ramp from 60 to 180. The ideal shapes give 60 + 120 * 0.25 = 90
    // for shape 1, 150 for shape 2, and 120 for shapes 0 and 3.
    auto mid = [](uint8_t shape) {
        std::vector<TempoPoint> pts{ramp(8, 180, shape)};
        return Map{pts, kRate, 60}.bpm_at_beat(4.0);
    };
    auto end = [](uint8_t shape) {
        std::vector<TempoPoint> pts{ramp(8, 180, shape)};
        Map m{pts, kRate, 60};
        // The first value is read a hair after beat 0, inside the ramp, so it shows that the glide
        // starts from the base tempo without a jump.
        return std::pair{m.bpm_at_beat(1e-9), m.bpm_at_beat(8.0)};
    };
    for (uint8_t s : {0, 1, 2, 3}) {
        auto [a, b] = end(s);
        EXPECT_NEAR(a, 60, 1e-6) << int(s);
        EXPECT_EQ(b, 180) << int(s);
    }
    EXPECT_LT(std::fabs(mid(1) - 60), std::fabs(mid(1) - 180));  // ease-in stays near the start
    EXPECT_LT(std::fabs(mid(2) - 180), std::fabs(mid(2) - 60));  // ease-out is near the target
    EXPECT_NEAR(mid(3), 120, 1e-9);                              // S-curve is at the midpoint
    EXPECT_NEAR(mid(0), 120, 1e-9);
    // An unknown shape glides like the straight one.
    std::vector<TempoPoint> straight{ramp(8, 180, 0)}, odd{ramp(8, 180, 200)};
    Map odd_map{odd, kRate, 60}, straight_map{straight, kRate, 60};
    EXPECT_NEAR(odd_map.time_at(6), straight_map.time_at(6), 1e-6);
}

// ------------------------------------------------------------------- properties

TEST(TempoMapProperties, FrameToBeatToFrameRoundTrips) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        auto pts = random_points(seed);
        // The base tempo runs from 27 to 300 across the seeds, so the stretch before the first
        // point varies as well.
        Map m{pts, kRate, 20 + seed * 7.0};
        double end = m.time_at(pts.back().beat + 8);
        for (int i = 0; i <= 400; ++i) {
            // Whole frames are used because the second check demands that rounding returns exactly
            // the frame that went in.
            auto x = int64_t(std::floor(end * i / 400));
            double back = m.time_at(m.beat_at(double(x)));
            ASSERT_NEAR(back, double(x), 0.01) << "seed " << seed << " x " << x;
            ASSERT_EQ(tempo::round_frame(back), x) << "seed " << seed;
        }
    }
}

TEST(TempoMapProperties, BeatToFrameToBeatRoundTrips) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        auto pts = random_points(seed);
        Map m{pts, kRate, 120};
        double last = pts.back().beat + 8;
        for (int i = 0; i <= 400; ++i) {
            // A frame spans the fewest beats at the slowest tempo, so 20 / K, about 7e-6 beats, is
            // the strictest one-frame limit and also holds where the tempo is faster.
            double b = last * i / 400;
            // Within one frame's worth of beats at the slowest tempo (20 BPM).
            ASSERT_NEAR(m.beat_at(m.time_at(b)), b, 20.0 / K) << "seed " << seed << " beat " << b;
        }
        // Exactly at each point as well.
        for (const auto& p : pts) ASSERT_NEAR(m.beat_at(m.time_at(p.beat)), p.beat, 20.0 / K);
    }
}

TEST(TempoMapProperties, ConversionsIncreaseAndAreContinuous) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        auto pts = random_points(seed);
        Map m{pts, kRate, 90};
        double last = pts.back().beat + 4;
        // Both start before zero so that the first pass, at beat 0 and frame 0, already satisfies
        // the strict comparison.
        double prev_t = m.time_at(-1), prev_b = m.beat_at(-1000);
        for (int i = 0; i <= 2000; ++i) {
            double b = last * i / 2000;
            double t = m.time_at(b);
            ASSERT_GT(t, prev_t) << "seed " << seed << " beat " << b;
            prev_t = t;
            double x = m.time_at(last) * i / 2000;
            double bx = m.beat_at(x);
            ASSERT_GT(bx, prev_b) << "seed " << seed << " frame " << x;
            prev_b = bx;
        }
        // No jump at a point: just before and at a point differ by less than
        // the frames of the tiny step at the slowest tempo.
        for (const auto& p : pts) {
            double d = 1e-7;
            // Using the same number as target and tolerance accepts a difference from 0 to 2 * d *
            // K / 20, about 0.029 frames. It therefore rejects a backward step as well as a jump.
            ASSERT_NEAR(m.time_at(p.beat) - m.time_at(p.beat - d), d * K / 20, d * K / 20) << seed;
            double x = m.time_at(p.beat);
            // One frame covers at most 300 / K beats, reached at the fastest tempo random_points
            // can produce.
            ASSERT_NEAR(m.beat_at(x) - m.beat_at(x - 1), 0, 300.0 / K) << seed;
        }
    }
}

TEST(TempoMapProperties, BpmAtFrameAgreesWithBpmAtBeat) {
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        auto pts = random_points(seed);
        Map m{pts, kRate, 140};
        for (int i = 1; i <= 200; ++i) {
            double b = (pts.back().beat + 2) * i / 201.0;
            ASSERT_NEAR(m.bpm_at(m.time_at(b)), m.bpm_at_beat(b), 1e-3) << "seed " << seed << " beat " << b;
        }
    }
}

// ---------------------------------------------------------------- edge inputs

TEST(TempoMapEdges, NegativePositionsUseTheBaseTempo) {
    std::vector<TempoPoint> pts{ramp(4, 60, 3)};
    Map m{pts, kRate, 120};
    EXPECT_DOUBLE_EQ(m.beat_at(-48000), -2.0);
    EXPECT_DOUBLE_EQ(m.time_at(-2.0), -48000);
    EXPECT_EQ(m.bpm_at(-1), 120);
    EXPECT_EQ(m.bpm_at_beat(-1), 120);
    EXPECT_EQ(m.beat_at(0), 0);
    EXPECT_EQ(m.time_at(0), 0);
}

TEST(TempoMapEdges, InfinityAndNaNWithPoints) {
    std::vector<TempoPoint> pts{ramp(4, 60)};
    Map m{pts, kRate, 110};
    // Positive infinity is treated like NaN: positions become 0 and tempos fall back to the base.
    // The base of 110 differs from the ramp's 60, which shows which of the two was returned.
    for (double v : {kInf, kNaN}) {
        EXPECT_EQ(m.beat_at(v), 0);
        EXPECT_EQ(m.time_at(v), 0);
        EXPECT_EQ(m.bpm_at(v), 110);
        EXPECT_EQ(m.bpm_at_beat(v), 110);
    }
    // Negative infinity is different: it falls in the stretch before zero, where the base tempo
    // extends without end.
    EXPECT_EQ(m.beat_at(-kInf), -kInf);
    EXPECT_EQ(m.frame_at(kNaN), 0);
}

// Lists read from a file are not tidied: two points on the same beat with the
// second ramped, a ramped first point at beat 0, points out of order, and
// zero or negative tempos must all give finite, ordered positions.
struct Untidy {
    const char* name;
    std::vector<TempoPoint> pts;
    double base;
};

void PrintTo(const Untidy& c, std::ostream* os) { *os << c.name; }

class TempoUntidied : public ::testing::TestWithParam<Untidy> {};

TEST_P(TempoUntidied, ConversionsStayFiniteAndOrdered) {
    const auto& c = GetParam();
    // The list goes in without tidy(), because Map itself has to cope with such input.
    Map m{c.pts, kRate, c.base};
    double prev_t = -1, prev_b = -1;
    for (int i = 0; i <= 400; ++i) {
        double b = 0.05 * i;
        double t = m.time_at(b);
        ASSERT_TRUE(std::isfinite(t)) << b;
        // Equality is allowed here, unlike in the random-map test, since the rule for untidied
        // lists is that positions never run backwards.
        ASSERT_GE(t, prev_t) << b;
        prev_t = t;
        double x = 4000.0 * i;
        double bx = m.beat_at(x);
        ASSERT_TRUE(std::isfinite(bx)) << x;
        ASSERT_GE(bx, prev_b) << x;
        prev_b = bx;
        ASSERT_TRUE(std::isfinite(m.bpm_at(x))) << x;
        ASSERT_TRUE(std::isfinite(m.bpm_at_beat(b))) << b;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, TempoUntidied,
    ::testing::Values(Untidy{"same_beat_ramp", {step(4, 60), ramp(4, 90)}, 120},
                      Untidy{"same_beat_shaped_ramp", {step(4, 60), ramp(4, 90, 2)}, 120},
                      Untidy{"ramp_at_beat_zero", {ramp(0, 90), step(8, 60)}, 120},
                      Untidy{"ramp_before_previous", {step(8, 60), ramp(4, 90)}, 120},
                      Untidy{"zero_base_then_ramp", {ramp(4, 90)}, 0},
                      Untidy{"negative_tempos", {ramp(4, -30), ramp(8, 0, 3)}, -5},
                      Untidy{"tiny_gap_ramp", {step(4, 60), ramp(4 + 1e-300, 90)}, 120}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TempoUntidiedValues, ZeroLengthRampActsAsAJump) {
    std::vector<TempoPoint> pts{step(4, 60), ramp(4, 90)};
    Map m{pts, kRate, 120};
    EXPECT_DOUBLE_EQ(m.time_at(4), 96000);
    // The first 4 beats take 96000 frames at 120, then each beat takes K / 90 = 32000, so beat 5
    // falls on frame 128000. The step to 60 lasts for no time at all.
    EXPECT_DOUBLE_EQ(m.time_at(5), 96000 + K / 90);
    EXPECT_DOUBLE_EQ(m.beat_at(96000 + K / 90), 5);
    // In the map the later of two points on one beat wins. tidy() does the opposite and keeps the
    // first, so tidying such a list changes how it plays.
    EXPECT_EQ(m.bpm_at_beat(4), 90);
    EXPECT_EQ(m.bpm_at(100000), 90);
    EXPECT_EQ(m.bpm_at_beat(3.5), 120);
}

TEST(TempoUntidiedValues, PointBeforeThePreviousOneTakesOverThere) {
    std::vector<TempoPoint> pts{step(8, 60), ramp(4, 90)};
    Map m{pts, kRate, 120};
    // The base tempo runs on to beat 8, 8 * 24000 = 192000 frames. The ramp listed for beat 4
    // cannot reach back, so its 90 applies from beat 8, and 2 more beats add 64000 frames.
    EXPECT_DOUBLE_EQ(m.time_at(8), 192000);
    EXPECT_DOUBLE_EQ(m.time_at(10), 192000 + 2 * K / 90);
    EXPECT_EQ(m.bpm_at_beat(9), 90);
}

// ------------------------------------------------------------------------ tidy

TEST(TempoTidy, DropsClampsSortsAndMerges) {
    std::vector<TempoPoint> pts{step(8, 90), step(0, 200), ramp(4, 400, 3), step(4.0000001, 70)};
    tempo::tidy(pts);
    // The point at beat 0 is dropped, 400 is clamped to 300, and 4.0000001 is within 1e-6 of beat
    // 4 and gives way to the point listed before it. The ramp flag and shape survive.
    std::vector<TempoPoint> want{ramp(4, 300, 3), step(8, 90)};
    EXPECT_EQ(pts, want);
}

TEST(TempoTidy, RemovesUnusablePoints) {
    std::vector<TempoPoint> pts{step(kNaN, 100), step(kInf, 100), step(-3, 100), step(1e-6, 100),
                                step(2, kNaN),   step(3, -kInf),  step(5, 10),   step(2e-6, 500)};
    tempo::tidy(pts);
    // A beat must be finite and greater than 1e-6, so a point exactly at 1e-6 goes while 2e-6
    // stays. Finite tempos are clamped (10 to 20, 500 to 300), but a NaN or infinite tempo removes
    // the point.
    std::vector<TempoPoint> want{step(2e-6, 300), step(5, 20)};
    EXPECT_EQ(pts, want);
}

TEST(TempoTidy, KeepsTheFirstOfEqualBeatsAndIsIdempotent) {
    // 6 + 1.2e-6 is closer than 1e-6 to the dropped 6 + 5e-7 but not to the
    // kept 6, so it stays.
    std::vector<TempoPoint> pts{step(6, 100), ramp(2, 110, 1), step(2, 120), ramp(6 + 5e-7, 130, 2),
                                step(6 + 1.2e-6, 140)};
    tempo::tidy(pts);
    std::vector<TempoPoint> want{ramp(2, 110, 1), step(6, 100), step(6 + 1.2e-6, 140)};
    EXPECT_EQ(pts, want);
    auto again = pts;
    tempo::tidy(again);
    EXPECT_EQ(again, pts);
    std::vector<TempoPoint> none;
    tempo::tidy(none);
    EXPECT_TRUE(none.empty());
}

TEST(TempoTidy, LongListsKeepTheFirstOfEachBeat) {
    // Long enough that an unstable sort would reorder equal beats.
    std::vector<TempoPoint> pts;
    // The beats cycle through 1, 3, 5, 2, 4, twelve times over, and each point's tempo records its
    // index. The survivors must be the points with index 0 to 4.
    for (int i = 0; i < 60; ++i) pts.push_back(step(double(1 + (i * 7) % 5), 100 + i));
    tempo::tidy(pts);
    ASSERT_EQ(pts.size(), 5u);
    for (const auto& p : pts) {
        // Finds the lowest index that produced this beat, which gives the tempo the kept point
        // must have.
        int first = 0;
        while (1 + (first * 7) % 5 != int(p.beat)) ++first;
        EXPECT_EQ(p.bpm, 100 + first) << p.beat;
    }
}

TEST(TempoTidy, RandomListsComeOutUsable) {
    std::mt19937 rng(7);
    // Both ranges reach beyond what tidy() accepts, so dropping and clamping both take place.
    std::uniform_real_distribution<double> beat(-2, 20), bpm(-50, 500);
    for (int round = 0; round < 200; ++round) {
        std::vector<TempoPoint> pts;
        for (int i = 0; i < 12; ++i) pts.push_back({beat(rng), bpm(rng), i % 2 == 0, uint8_t(i % 4)});
        tempo::tidy(pts);
        for (size_t i = 0; i < pts.size(); ++i) {
            ASSERT_GT(pts[i].beat, 1e-6);
            ASSERT_GE(pts[i].bpm, 20);
            ASSERT_LE(pts[i].bpm, 300);
            if (i > 0) {
                ASSERT_GE(pts[i].beat - pts[i - 1].beat, 1e-6);
            }
        }
    }
}

// ----------------------------------------------------------------- rounding

TEST(TempoRounding, HalvesAwayFromZeroAndSaturates) {
    struct Case {
        double in;
        int64_t out;
    };
    // NaN becomes 0, and values outside the int64_t range stop at its nearest end, since
    // converting them directly would be undefined behaviour.
    const Case cases[] = {
        {0.5, 1},     {-0.5, -1},   {1.49, 1},          {2.5, 3},
        {-2.5, -3},   {-2.49, -2},  {95999.5, 96000},   {kNaN, 0},
        {1e300, INT64_MAX}, {-1e300, INT64_MIN}, {kInf, INT64_MAX}, {-kInf, INT64_MIN},
    };
    for (const auto& c : cases) EXPECT_EQ(tempo::round_frame(c.in), c.out) << c.in;
}

// ------------------------------------------------------------------- retiming

struct TempoRetimeDoubled : ::testing::Test {
    // Must stay declared before r: members are initialised in declaration order, and r's maps are
    // built from this list.
    std::vector<TempoPoint> none;
    // The first map is the old tempo and the second the new. A beat shrinks from 24000 to 12000
    // frames, so whatever keeps its beats halves in frames.
    Retime r{Map{none, kRate, 120}, Map{none, kRate, 240}};
};

TEST_F(TempoRetimeDoubled, PlainClipOnlyMoves) {
    ClipTimes old{96000, 5000, 48000, 100, 200};
    // The start keeps its beat, 4, and so moves to 48000; offset, length and fades stay as they
    // were in frames.
    ClipTimes want{48000, 5000, 48000, 100, 200};
    EXPECT_EQ(r.moved(old), want);
}

TEST_F(TempoRetimeDoubled, TempoFollowingClipHalves) {
    ClipTimes old{96000, 4800, 96000, 1000, 2000};
    ClipTimes want{48000, 2400, 48000, 500, 1000};
    EXPECT_EQ(r.kept_on_beats(old), want);
}

TEST_F(TempoRetimeDoubled, NotesHalveRelativeToTheOrigin) {
    // The origin is the frame where the clip's content would begin, its start minus its offset.
    // Here 91200 moves to 45600, so a note at 91200 + 4800 lands on 48000, which is 2400 after the
    // new origin.
    int64_t origin = 96000 - 4800;
    EXPECT_EQ(r.note(origin, {4800, 24000}), (NoteTimes{2400, 12000}));
    EXPECT_EQ(r.note(origin, {0, 1}), (NoteTimes{0, 1}));  // never shorter than a frame
    EXPECT_EQ(r.relative(origin, 9600), 4800);
}

TEST_F(TempoRetimeDoubled, WarpedClipScalesByWarpTempo) {
    ClipTimes old{96000, 4800, 96000, 1000, 2000};
    auto w = r.warped(old, 120);
    EXPECT_EQ(w.times, (ClipTimes{48000, 2400, 48000, 500, 1000}));
    // The same content now fills 48000 frames instead of 96000, so the warp tempo doubles from 120
    // to 240.
    EXPECT_EQ(w.tempo, 240);
}

TEST(TempoRetime, StepChangeKeepsBeats) {
    std::vector<TempoPoint> before{step(4, 60)}, after{ramp(4, 150, 3), step(12, 90)};
    Retime r{Map{before, kRate, 120}, Map{after, kRate, 100}};
    for (int64_t x : {int64_t(0), int64_t(1), int64_t(96000), int64_t(150001), int64_t(10'000'000)}) {
        int64_t y = r.at(x);
        // Same beat within one new frame.
        EXPECT_NEAR(r.to.beat_at(double(y)), r.from.beat_at(double(x)), 300.0 / K) << x;
    }
    // Fades end on the same beats and are never negative.
    ClipTimes old{96000, 30000, 48000, 60000, 60000};
    auto n = r.kept_on_beats(old);
    EXPECT_EQ(n.start, r.at(old.start));
    EXPECT_EQ(n.start - n.offset, r.at(old.start - old.offset));  // content origin keeps its beat
    // The length comes from converting both ends, not from scaling, because the tempo may change
    // inside the clip.
    EXPECT_EQ(n.len, r.at(old.start + old.len) - n.start);
    EXPECT_GE(n.fade_in, 0);
    EXPECT_GE(n.fade_out, 0);
    EXPECT_EQ(n.start + n.fade_in, r.at(old.start + old.fade_in));
    EXPECT_EQ(n.start + n.len - n.fade_out, r.at(old.start + old.len - old.fade_out));
}

TEST(TempoRetime, SameMapChangesNothing) {
    auto pts = random_points(5);
    Map m{pts, kRate, 133};
    Retime r{m, m};
    std::mt19937 rng(3);
    std::uniform_int_distribution<int64_t> pos(0, 5'000'000), len(1, 200'000);
    for (int i = 0; i < 300; ++i) {
        // Values in braces are evaluated left to right, so the random draws happen in a fixed
        // order.
        ClipTimes c{pos(rng), len(rng) / 4, len(rng), len(rng) / 8, len(rng) / 8};
        // The fades come from separate draws and could exceed a short clip, so they are limited to
        // its length.
        c.fade_in = std::min(c.fade_in, c.len);
        c.fade_out = std::min(c.fade_out, c.len);
        ASSERT_EQ(r.kept_on_beats(c), c) << i;
        ASSERT_EQ(r.moved(c), c);
    }
}

TEST(TempoRetime, LengthsStayPositiveAndBaseTempoMustBePositive) {
    std::vector<TempoPoint> none;
    Retime faster{Map{none, kRate, 20}, Map{none, kRate, 300}};
    EXPECT_TRUE(faster.usable());
    // One frame at 20 BPM shrinks to a fifteenth of a frame at 300; the result is held at 1 so
    // that no clip disappears.
    EXPECT_EQ(faster.length(1000, 1), 1);
    EXPECT_EQ(faster.kept_on_beats({1000, 0, 1, 0, 0}).len, 1);
    // The extra parentheses are needed because the preprocessor would otherwise split the braced
    // list at its commas into several macro arguments.
    EXPECT_FALSE((Retime{Map{none, kRate, 0}, Map{none, kRate, 120}}.usable()));
    EXPECT_FALSE((Retime{Map{none, kRate, 120}, Map{none, kRate, -1}}.usable()));
    EXPECT_FALSE((Retime{Map{none, kRate, kNaN}, Map{none, kRate, 120}}.usable()));
}

TEST(TempoRetime, ExtremePositionsDoNotOverflow) {
    std::vector<TempoPoint> none;
    Retime r{Map{none, kRate, 120}, Map{none, kRate, 60}};
    // Halving the tempo doubles the position, which no longer fits in int64_t, so it stops at the
    // limit and does not wrap.
    EXPECT_EQ(r.at(INT64_MAX), INT64_MAX);
    EXPECT_EQ(r.at(INT64_MIN), INT64_MIN);
    EXPECT_GE(r.length(INT64_MAX - 5, INT64_MAX), 1);
    // Start minus offset and start plus length both exceed int64_t here, so this fails if those
    // sums are done in plain integer arithmetic.
    auto n = r.kept_on_beats({INT64_MAX - 10, INT64_MIN, INT64_MAX, INT64_MAX, INT64_MAX});
    EXPECT_GE(n.len, 1);
    EXPECT_GE(n.fade_in, 0);
    EXPECT_GE(n.fade_out, 0);
}

// ----------------------------------------------------------- overlap repair

Fitting fit(ClipTimes now, std::optional<ClipTimes> old, bool plain = true) { return {now, old, plain}; }

TEST(TempoOverlaps, CutsOnlyClipsThatDidNotOverlapBefore) {
    // The first clip ends on frame 100, exactly where the second starts: they touched without
    // overlapping. That is what permits a cut once the first grows to 101 frames.
    ClipTimes a_old{0, 0, 100, 0, 0}, b_old{100, 0, 50, 0, 0};
    struct Case {
        const char* name;
        std::vector<Fitting> in;
        // Expected values follow the order of the input list, even where the clips are listed out
        // of time order.
        std::vector<int64_t> lens;
        std::vector<int64_t> fade_outs;
    };
    // A cut ends a clip at the next plain clip's start and shortens its fade-out only if it no
    // longer fits: 80 stays, 101 becomes 100. Clips that overlapped before, have no old times or
    // share a start keep their length. In the last case the non-plain clip at 50 is passed over,
    // so the first clip is measured against the one at 100.
    std::vector<Case> cases{
        {"touching_now_overlap", {fit({0, 0, 101, 0, 80}, a_old), fit({100, 0, 50, 0, 0}, b_old)}, {100, 50}, {80, 0}},
        {"fade_is_cut_too", {fit({0, 0, 101, 0, 101}, a_old), fit({100, 0, 50, 0, 0}, b_old)}, {100, 50}, {100, 0}},
        {"listed_out_of_order", {fit({100, 0, 50, 0, 0}, b_old), fit({0, 0, 101, 0, 0}, a_old)}, {50, 100}, {0, 0}},
        {"overlapped_before", {fit({0, 0, 101, 0, 0}, ClipTimes{0, 0, 101, 0, 0}), fit({100, 0, 50, 0, 0}, b_old)}, {101, 50}, {0, 0}},
        {"added_after_copy", {fit({0, 0, 101, 0, 0}, std::nullopt), fit({100, 0, 50, 0, 0}, b_old)}, {101, 50}, {0, 0}},
        {"same_start_left_alone", {fit({0, 0, 101, 0, 0}, a_old), fit({0, 0, 50, 0, 0}, b_old)}, {101, 50}, {0, 0}},
        {"gap_left_alone", {fit({0, 0, 99, 0, 0}, a_old), fit({100, 0, 50, 0, 0}, b_old)}, {99, 50}, {0, 0}},
        {"midi_clip_not_repaired", {fit({0, 0, 101, 0, 0}, a_old, false), fit({100, 0, 50, 0, 0}, b_old)}, {101, 50}, {0, 0}},
        {"neighbours_skip_non_plain",
         {fit({0, 0, 101, 0, 0}, a_old), fit({50, 0, 10, 0, 0}, ClipTimes{50, 0, 10, 0, 0}, false),
          fit({100, 0, 50, 0, 0}, b_old)},
         {100, 10, 50},
         {0, 0, 0}},
    };
    for (auto& c : cases) {
        tempo::trim_overlaps(c.in);
        for (size_t i = 0; i < c.in.size(); ++i) {
            EXPECT_EQ(c.in[i].now.len, c.lens[i]) << c.name << " clip " << i;
            EXPECT_EQ(c.in[i].now.fade_out, c.fade_outs[i]) << c.name << " clip " << i;
        }
    }
}

TEST(TempoOverlaps, TouchingClipsNeverOverlapAfterAnyTempoChange) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int64_t> len(1, 90'001);
    for (uint32_t seed = 1; seed <= 30; ++seed) {
        auto before = random_points(seed), after = random_points(seed + 100);
        Retime r{Map{before, kRate, 97}, Map{after, kRate, 151}};
        std::vector<Fitting> clips;
        int64_t at = 12345;
        for (int i = 0; i < 40; ++i) {
            ClipTimes old{at, 0, len(rng), 0, 0};
            old.fade_out = old.len / 2;
            // moved() keeps the length in frames while the starts follow the beats, so a faster
            // new tempo pushes clips into their neighbours. The old times go along so that
            // trim_overlaps can tell that the clips only touched.
            clips.push_back({r.moved(old), old, true});
            at += old.len;  // the next clip touches this one
        }
        tempo::trim_overlaps(clips);
        for (size_t i = 1; i < clips.size(); ++i) {
            const auto& a = clips[i - 1].now;
            ASSERT_LE(a.start + a.len, clips[i].now.start) << "seed " << seed << " clip " << i;
            // The fade-out began as half the original length, so a deep cut has to shorten it too.
            ASSERT_LE(a.fade_out, a.len);
            ASSERT_GE(a.len, 1);
        }
    }
}

}  // namespace
