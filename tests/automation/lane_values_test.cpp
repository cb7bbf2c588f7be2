// Value texts, target names, cycle names, turning patterns into points, and
// the lane edits of recording (thinning, cutting patterns).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "automation/automation.hpp"
#include "automation/lane_edit.hpp"

namespace {

using namespace automation;

// Only the target and the parameter info are set. The other members keep their defaults, so each
// test adds just the points or patterns it is about.
Lane lane_of(Target t, std::optional<params::Info> info = std::nullopt) {
    Lane l;
    l.target = t;
    l.info = std::move(info);
    return l;
}

// The expected texts pin the range behind each target, with values given in the lane's 0 to 1
// scale. Volume spans 66 dB from -60, so 47.5/66 reads -60 + 47.5 = -12.5 dB, while the bottom
// reads -inf. Cutoff is logarithmic: 20 Hz times 1000 to the power 0.5 is about 632 Hz. Pan shows
// the distance from the centre in percent, and 0.5049 is only 0.98 away, so it still reads C.
TEST(AutomationTexts, ValueTextsByTarget) {
    // With info attached, the parameter's own kind and range decide the text: a switch turns on
    // from 0.5 upwards, and 0.02 of the 0 to 1000 range reads 20.0, with three significant digits.
    params::Info sw{1, "Bypass", 0, 1, false, true};
    params::Info hz{2, "Rate", 0, 1000, false, false};
    struct Case {
        Lane lane;
        float v;
        const char* text;
    };
    const Case cases[] = {
        {lane_of(Pan{}), 0.5f, "C"},
        {lane_of(Pan{}), 0.25f, "50 L"},
        {lane_of(Pan{}), 0.825f, "65 R"},
        {lane_of(Pan{}), 0.5049f, "C"},
        {lane_of(Volume{}), 0.0f, "-inf dB"},
        {lane_of(Volume{}), 60.0f / 66.0f, "+0.0 dB"},
        {lane_of(Volume{}), 47.5f / 66.0f, "-12.5 dB"},
        {lane_of(Volume{}), 1.0f, "+6.0 dB"},
        {lane_of(Volume{}), 2.0f, "+6.0 dB"},  // clamped first
        {lane_of(Send{3}), 0.005f, "-inf dB"},
        {lane_of(CompThreshold{}), 0.5f, "-30.0 dB"},
        {lane_of(SynthVolume{}), 30.0f / 42.0f, "-6.0 dB"},
        {lane_of(Width{}), 1.0f, "200%"},
        {lane_of(SynthReso{}), 0.37f, "37%"},
        {lane_of(Inst{9}), 0.5f, "50%"},
        {lane_of(SynthCutoff{}), 0.5f, "632 Hz"},
        {lane_of(SynthCutoff{}), std::log(225.0f) / std::log(1000.0f), "4.5 kHz"},
        {lane_of(SynthEnv{}), 7.5f / 12.0f, "+1.5 oct"},
        {lane_of(SynthEnv{}), 0.5f, "+0.0 oct"},
        {lane_of(Fx{{4, 1}}, sw), 0.5f, "On"},
        {lane_of(Fx{{4, 1}}, sw), 0.49f, "Off"},
        {lane_of(Inst{2}, hz), 0.5f, "500"},
        {lane_of(Inst{2}, hz), 0.02f, "20.0"},
        {lane_of(Inst{2}, hz), 0.005f, "5.00"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.lane.format(c.v), c.text) << target_name(c.lane.target) << " " << c.v;
}

// Sends are stored from zero but labelled from one. No parameter info is passed here, so Inst and
// Fx fall back to the parameter id; for Fx that is the second number of the pair, 3, and not the
// insert id 12.
TEST(AutomationTexts, TargetLabels) {
    const std::pair<Target, const char*> cases[] = {
        {Volume{}, "Volume"},
        {Pan{}, "Pan"},
        {Width{}, "Width"},
        {Send{0}, "Send 1"},
        {Send{2}, "Send 3"},
        {CompThreshold{}, "Comp threshold"},
        {SynthCutoff{}, "Ferrovox cutoff"},
        {SynthReso{}, "Ferrovox resonance"},
        {SynthDrive{}, "Ferrovox drive"},
        {SynthEnv{}, "Ferrovox filter env"},
        {SynthFm{}, "Ferrovox FM"},
        {SynthFx{}, "Ferrovox FX amount"},
        {SynthReverb{}, "Ferrovox Nebulo mix"},
        {SynthVolume{}, "Ferrovox volume"},
        {Inst{77}, "Instrument parameter 77"},
        {Fx{{12, 3}}, "Effect parameter 3"},
    };
    for (const auto& [t, label] : cases) EXPECT_EQ(target_label(t), label);
}

// Lengths are in beats, with a quarter note as 1.0 and a bar as 4.0. A triplet is two thirds of
// its plain length, so 1/4 T is 2/3. Names match within a small tolerance: 1.0000005 still counts
// as 1/4, while 1.00001 is too far off and falls back to the plain number of beats.
TEST(AutomationTexts, CycleNames) {
    const std::pair<double, const char*> cases[] = {
        {0.125, "1/32"}, {1.0 / 6.0, "1/16 T"}, {0.25, "1/16"},   {1.0 / 3.0, "1/8 T"}, {0.5, "1/8"},
        {2.0 / 3.0, "1/4 T"}, {1.0, "1/4"},   {1.0000005, "1/4"}, {2.0, "1/2"},        {4.0, "1 bar"},
        {8.0, "2 bars"},  {16.0, "4 bars"},   {32.0, "8 bars"},   {3.0, "3.00 beats"}, {1.5, "1.50 beats"},
        {1.00001, "1.00 beats"},
    };
    for (const auto& [beats, name] : cases) EXPECT_EQ(division_name(beats), name) << beats;
}

// Going from the 0 to 1 scale to the target's unit and back must return the same value, within
// float rounding, or drawn and played values would drift apart.
TEST(AutomationTexts, NormalisingInvertsTheRanges) {
    const Target targets[] = {Volume{}, Pan{}, Width{}, Send{1}, CompThreshold{}, SynthCutoff{}, SynthEnv{},
                              SynthVolume{}, SynthReso{}, Inst{1}};
    for (const Target& t : targets)
        for (float v : {0.0f, 0.1f, 0.5f, 0.77f, 1.0f})
            EXPECT_NEAR(target_to_norm(t, std::nullopt, target_from_norm(t, v)), v, 2e-6f) << target_name(t);
    // A logarithmic parameter takes its range from the info, so both directions need that same
    // info.
    params::Info lg{1, "Freq", 20, 20000, true, false};
    Lane l = lane_of(Inst{1}, lg);
    for (float v : {0.0f, 0.3f, 1.0f}) EXPECT_NEAR(target_to_norm(l.target, l.info, l.from_norm(v)), v, 2e-6f);
    // Units outside the range are clamped to its ends: 40 dB lies above the +6 dB top and gives
    // exactly 1.
    EXPECT_EQ(target_to_norm(Volume{}, std::nullopt, 40.0f), 1.0f);
    EXPECT_EQ(target_to_norm(Volume{}, std::nullopt, -120.0f), 0.0f);
}

// ------------------------------------------------------------------ bake

constexpr double spb = 24000.0;  // 120 bpm at 48 kHz

// Four one-beat cycles: 96000 frames at 24000 frames a beat. The pattern covers frames 48000 up
// to, but not including, 144000. Each copy has id 7, so tests with several patterns must set their
// own ids.
Pattern bar(Shape s) {
    Pattern p;
    p.id = 7;
    p.start = 48000;
    p.len = 96000;
    p.shape = s;
    p.cycle = 1.0;
    return p;
}

// Baking replaces the points under the pattern, here those at 50000 and 144000, and keeps the two
// outside it. The step is a sixteenth of the 24000-frame cycle, and 96000 / 1500 gives 64 steps,
// so 65 points with both ends.
TEST(AutomationBake, SmoothShapeEvery1500Frames) {
    Lane l = lane_of(Volume{});
    l.points = {{0, 0.1f, 0.0f}, {50000, 0.9f, 0.0f}, {144000, 0.2f, 0.5f}, {200000, 0.3f, 0.0f}};
    const Pattern p = bar(Shape::Sine);
    l.patterns = {p};
    l.bake(7, spb);
    EXPECT_TRUE(l.patterns.empty());
    ASSERT_EQ(l.points.size(), 2u + 65u);
    EXPECT_EQ(l.points.front(), (Point{0, 0.1f, 0.0f}));
    EXPECT_EQ(l.points.back(), (Point{200000, 0.3f, 0.0f}));
    for (std::size_t k = 0; k <= 64; ++k) {
        const Point& q = l.points[k + 1];
        const std::int64_t t = 48000 + static_cast<std::int64_t>(k) * 1500;
        EXPECT_EQ(q.t, t);
        // The last point sits on the end frame, which is no longer part of the pattern, so its
        // value is taken one frame earlier.
        EXPECT_EQ(q.v, p.value(std::min<std::int64_t>(t, 144000 - 1), spb));
        EXPECT_EQ(q.curve, 0.0f);
    }
}

// A jump needs two points one frame apart, or the line between points would turn it into a slope.
// Eight half cycles of 12000 frames give the start point plus eight pairs, 17 in all; the first
// pair is at 59999 and 60000.
TEST(AutomationBake, HardShapesGetPairsAtEveryHalfCycle) {
    for (Shape s : {Shape::Square, Shape::Steps}) {
        Lane l = lane_of(Pan{});
        Pattern p = bar(s);
        l.patterns = {p};
        l.bake(7, spb);
        ASSERT_EQ(l.points.size(), 17u);
        EXPECT_EQ(l.points[0].t, 48000);
        for (std::size_t k = 1; k <= 8; ++k) {
            const std::int64_t t = 48000 + static_cast<std::int64_t>(k) * 12000;
            EXPECT_EQ(l.points[2 * k - 1].t, t - 1);
            EXPECT_EQ(l.points[2 * k].t, t);
            EXPECT_EQ(l.points[2 * k - 1].v, p.value(t - 1, spb));
        }
        if (s == Shape::Square) {
            // Centre 0.5 and depth 0.6 put the two levels 0.3 above and below the centre.
            EXPECT_NEAR(l.points[1].v, 0.8f, 1e-6f);  // the high level just before the drop
            EXPECT_NEAR(l.points[2].v, 0.2f, 1e-6f);
        }
    }
}

TEST(AutomationBake, SortsKeepsOtherPatternsAndNeverDuplicatesTimes) {
    Lane l = lane_of(Pan{});
    Pattern a = bar(Shape::Square);
    a.id = 1;
    // The cycle is 0.24 frames long, so the step has to be held at one whole frame. The 50 frames
    // then give 51 distinct times, although each pair's first point falls on the time of the point
    // before it.
    a.cycle = 0.00001;  // a step of one frame: the pairs fall on the points before them
    a.len = 50;
    Pattern b = bar(Shape::Sine);
    b.id = 2;
    b.start = 500;
    Pattern c = bar(Shape::Sine);
    c.id = 3;
    c.start = 10;
    l.patterns = {b, a, c};
    l.bake(1, spb);
    // The remaining patterns come back ordered by start: id 3 at frame 10, then id 2 at 500.
    ASSERT_EQ(l.patterns.size(), 2u);
    EXPECT_EQ(l.patterns[0].id, 3u);
    EXPECT_EQ(l.patterns[1].id, 2u);
    ASSERT_EQ(l.points.size(), 51u);
    for (std::size_t i = 1; i < l.points.size(); ++i) EXPECT_EQ(l.points[i].t, l.points[i - 1].t + 1);
    // An id that is not there changes nothing.
    const Lane before = l;
    l.bake(99, spb);
    EXPECT_EQ(l, before);
}

// Start plus length exceeds the 64-bit range here, and one beat per frame would ask for a vast
// number of points. The bake has to stop at a bounded count, and a negative length must yield no
// points.
TEST(AutomationBake, HugeOrNegativeLengthsStayBounded) {
    Lane l = lane_of(Pan{});
    Pattern p = bar(Shape::Sine);
    p.len = INT64_MAX;
    p.start = INT64_MAX - 5;
    l.patterns = {p};
    l.bake(7, 1.0);
    EXPECT_LE(l.points.size(), 1000001u);
    Pattern n = bar(Shape::Sine);
    n.len = -3000;
    l.patterns = {n};
    l.points.clear();
    l.bake(7, spb);
    EXPECT_TRUE(l.points.empty());
}

// ------------------------------------------------------------------ thin

TEST(AutomationThin, ShortRangesStayAndFlatRunsCollapse) {
    Lane l = lane_of(Pan{});
    l.points = {{0, 0.2f, 0}, {10, 0.9f, 0}};
    autorec::thin(l, 0, 100);
    EXPECT_EQ(l.points.size(), 2u);
    l.points.clear();
    // Every inner point lies on the line between the ends, so only the points at 0 and 990 are
    // needed.
    for (int i = 0; i < 100; ++i) l.points.push_back({i * 10, 0.5f + 0.001f * i, 0.0f});  // a straight ramp
    autorec::thin(l, 0, 1000);
    ASSERT_EQ(l.points.size(), 2u);
    EXPECT_EQ(l.points[0].t, 0);
    EXPECT_EQ(l.points[1].t, 990);
}

TEST(AutomationThin, RemovedPointsLieWithinToleranceOfTheKeptLine) {
    // A fixed generator seed makes the walk repeatable. It drifts up for 75 points and down for
    // 75, with a little noise on top, so there are real corners to keep as well as points to drop.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> d(-0.001f, 0.001f);
    Lane l = lane_of(Pan{});
    std::vector<Point> raw;
    float v = 0.5f;
    for (int i = 0; i < 600; ++i) {
        v = std::clamp(v + d(rng) + (i % 150 < 75 ? 0.004f : -0.004f), 0.0f, 1.0f);
        raw.push_back({1000 + i * 800, v, 0.0f});
    }
    l.points = raw;
    l.points.insert(l.points.begin(), Point{0, 0.9f, 0.0f});  // outside the range: kept
    l.points.push_back({2000000, 0.1f, 0.0f});
    autorec::thin(l, 1000, 1000 + 599 * 800);
    EXPECT_LT(l.points.size(), 300u);
    EXPECT_EQ(l.points.front(), (Point{0, 0.9f, 0.0f}));
    EXPECT_EQ(l.points.back(), (Point{2000000, 0.1f, 0.0f}));
    EXPECT_EQ(l.points[1], raw.front());
    EXPECT_EQ(l.points[l.points.size() - 2], raw.back());
    // Each original point is compared with the thinned lane at its own time. The curve may be off
    // by 0.003 at most, plus a little for float rounding.
    for (const Point& q : raw) EXPECT_NEAR(*points_value(l.points, q.t), q.v, 0.003f + 1e-6f) << q.t;
}

// ------------------------------------------------------------------ cut_patterns

TEST(AutomationCut, SplitTrimAndRemove) {
    // The four patterns meet the range 60000 to 69999 in the four possible ways: covering it,
    // lying within it, starting in it and ending in it. The last frame belongs to the range, so
    // tails begin at 70000.
    Lane l = lane_of(Pan{});
    Pattern over = bar(Shape::Triangle);  // 48000 .. 144000 covers the range
    over.id = 1;
    // The tail starts 22000 frames into this wave, about 1.22 of its 18000-frame cycles. A tail
    // that simply began the wave again would not match the original below.
    over.phase = 0.3f;
    over.cycle = 0.75;
    Pattern inside = bar(Shape::Sine);
    inside.id = 2;
    inside.start = 61000;
    inside.len = 1000;
    Pattern starts = bar(Shape::SawUp);  // starts inside, ends after
    starts.id = 3;
    starts.start = 65000;
    starts.len = 20000;
    Pattern ends = bar(Shape::SawDown);  // starts before, ends inside
    ends.id = 4;
    ends.start = 0;
    ends.len = 62000;
    l.patterns = {over, inside, starts, ends};
    // Only a split leaves two pieces and needs a fresh id. The head keeps id 1 and the tail takes
    // 100, so the counter must end at 101; trimmed patterns keep their ids.
    std::uint64_t next = 100;
    autorec::cut_patterns(l, 60000, 69999, spb, [&] { return next++; });
    ASSERT_EQ(l.patterns.size(), 4u);
    // Sorted by start: ends' head, over's head, starts' tail and over's tail.
    EXPECT_EQ(l.patterns[0].id, 4u);
    EXPECT_EQ(l.patterns[0].len, 60000);
    EXPECT_EQ(l.patterns[1].id, 1u);
    EXPECT_EQ(l.patterns[1].len, 12000);
    EXPECT_EQ(l.patterns[2].id, 3u);
    EXPECT_EQ(l.patterns[2].start, 70000);
    EXPECT_EQ(l.patterns[2].len, 15000);
    EXPECT_EQ(l.patterns[3].id, 100u);
    EXPECT_EQ(l.patterns[3].start, 70000);
    EXPECT_EQ(l.patterns[3].len, 74000);
    EXPECT_EQ(next, 101u);
    // The tails continue the same waves.
    for (std::int64_t t : {70000, 81234, 100000, 143999}) {
        EXPECT_NEAR(l.patterns[3].value(t, spb), over.value(t, spb), 1e-4f) << t;
        // This pattern ends at 85000, so later times say nothing about its tail.
        if (t < 85000) { EXPECT_NEAR(l.patterns[2].value(t, spb), starts.value(t, spb), 1e-4f) << t; }
    }
}

}  // namespace
