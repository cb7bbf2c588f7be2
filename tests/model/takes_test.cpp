// Takes of a clip and the comp that picks which take plays where.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/model.hpp"
#include "model/takes.hpp"

namespace {

using takes::comp_start;
using takes::CompSeg;
using Comp = std::vector<CompSeg>;

// Every segment starts after the one before and plays another take.
void expect_tidy(const Comp& comp) {
    // Starting at 1 compares neighbours, so an empty or one-segment comp passes without a check.
    for (std::size_t i = 1; i < comp.size(); ++i) {
        EXPECT_LT(comp[i - 1].at, comp[i].at) << "segment " << i;
        EXPECT_NE(comp[i - 1].take, comp[i].take) << "segment " << i;
    }
}

TEST(ActiveTake, LastSegmentAtOrBeforeThePosition) {
    // The comp deliberately has no segment at comp_start. Positions before the first segment, such
    // as 99, still get that segment's take, 2. A segment's own start belongs to it: 199 gives take
    // 2 and 200 gives take 1.
    const Comp comp{{100, 2}, {200, 1}, {300, 0}};
    struct Case {
        std::int64_t at;
        std::uint64_t take;
    } cases[] = {{comp_start, 2}, {99, 2}, {100, 2}, {199, 2}, {200, 1}, {299, 1}, {300, 0}, {1 << 30, 0}};
    for (const auto& c : cases) EXPECT_EQ(takes::active_take(comp, c.at), c.take) << c.at;
    // With no segments at all the answer is take 0, so an empty comp means that the first take
    // plays.
    EXPECT_EQ(takes::active_take({}, 5), 0u);
}

TEST(UseTake, OneSegmentFromTheVeryBeginning) {
    Comp comp{{100, 2}, {200, 1}};
    takes::use_take(comp, 3);
    // The segments at 100 and 200 are discarded, not merged with the new one.
    EXPECT_EQ(comp, (Comp{{comp_start, 3}}));
    // This is -2^61, a quarter of the lowest 64-bit value, which leaves room to add or subtract
    // ordinary offsets without overflow.
    EXPECT_EQ(comp_start, -2305843009213693952);
}

TEST(SetRange, Cases) {
    // The end of a range is exclusive, and what played at that position resumes there. In "over
    // several segments" the range 50..200 swallows the starts at 100 and 150; take 2 was playing
    // at 200, so a segment {200, 2} is written after {50, 3}. When a neighbour already plays the
    // same take, the two are joined, as in the last two cases.
    struct Case {
        const char* what;
        Comp before;
        std::int64_t from, to;
        std::uint64_t take;
        Comp after;
    } cases[] = {
        {"empty comp", {}, 100, 200, 1, {{100, 1}, {200, 0}}},
        {"empty range", {{comp_start, 0}}, 200, 200, 1, {{comp_start, 0}}},
        {"reversed range", {{comp_start, 0}}, 300, 200, 1, {{comp_start, 0}}},
        {"inside one segment", {{comp_start, 0}}, 100, 200, 1, {{comp_start, 0}, {100, 1}, {200, 0}}},
        {"over several segments",
         {{comp_start, 0}, {100, 1}, {150, 2}, {300, 0}},
         50, 200, 3,
         {{comp_start, 0}, {50, 3}, {200, 2}, {300, 0}}},
        {"ending on a segment start",
         {{comp_start, 0}, {200, 1}},
         100, 200, 2,
         {{comp_start, 0}, {100, 2}, {200, 1}}},
        {"starting on a segment start",
         {{comp_start, 0}, {100, 1}, {300, 0}},
         100, 200, 2,
         {{comp_start, 0}, {100, 2}, {200, 1}, {300, 0}}},
        {"the take already playing there", {{comp_start, 0}}, 100, 200, 0, {{comp_start, 0}}},
        {"joining the take after it", {{comp_start, 0}, {100, 1}}, 50, 150, 1, {{comp_start, 0}, {50, 1}}},
    };
    for (const auto& c : cases) {
        Comp comp = c.before;
        takes::set_range(comp, c.from, c.to, c.take);
        EXPECT_EQ(comp, c.after) << c.what;
    }
}

// Whatever the comp, afterwards the take plays over the range and every other
// position plays what it played before.
TEST(SetRange, RandomCompsKeepEverythingOutsideTheRange) {
    // A fixed seed makes a failing round repeatable with the same build.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(0, 40);
    std::uniform_int_distribution<int> tk(0, 3);
    for (int round = 0; round < 500; ++round) {
        Comp comp;
        // Begins with a segment at comp_start, so that the positions checked below have a segment
        // at or before them.
        takes::use_take(comp, static_cast<std::uint64_t>(tk(rng)));
        // Both ends are drawn freely from 0 to 400, so some calls get an empty or reversed range
        // and must leave the comp as it is. The draws share one argument list, whose evaluation
        // order C++ leaves open, so compilers may build different comps from the same seed.
        for (int i = 0; i < 4; ++i) takes::set_range(comp, pos(rng) * 10, pos(rng) * 10, tk(rng));
        expect_tidy(comp);

        const Comp before = comp;
        // The end finishes in 5 while the calls above used multiples of 10, so it falls strictly
        // between earlier boundaries and never equals from. The shortest real range is 5 long, for
        // example 200..205.
        const std::int64_t from = pos(rng) * 10, to = pos(rng) * 10 + 5;
        const auto take = static_cast<std::uint64_t>(tk(rng));
        takes::set_range(comp, from, to, take);
        expect_tidy(comp);
        // The largest possible end is 405, so -10 to 419 checks positions on both sides of any
        // range drawn.
        for (std::int64_t p = -10; p < 420; ++p) {
            // For a reversed range the expected take comes from the old comp at each position.
            const auto expected = (from < to && p >= from && p < to) ? take : takes::active_take(before, p);
            ASSERT_EQ(takes::active_take(comp, p), expected) << "round " << round << " at " << p;
        }
    }
}

// Take i gets source 100 + i, so a source tells which take it was even after the indices shift.
// The clip's own source is set to take 0's, whatever the comp says.
model::Clip clip_with_takes(std::size_t n, Comp comp) {
    model::Clip c;
    c.id = 9;
    c.start = 1000;
    c.len = 1000;
    for (std::size_t i = 0; i < n; ++i)
        c.takes.push_back({100 + i, 0, "Take " + std::to_string(i + 1)});
    c.comp = std::move(comp);
    c.source = 100;
    return c;
}

TEST(RemoveTake, StretchesGoToTheTakeBefore) {
    const Comp three{{comp_start, 0}, {100, 1}, {200, 2}};
    // Removal hands the take's stretches over, renumbers the later takes and joins equal
    // neighbours. Removing take 1 gives its stretch at 100 to take 0, which already plays before
    // it, so the segment vanishes; take 2 becomes 1, leaving {200, 1}. Take 0 has no take before
    // it, so its stretch goes to the one after.
    struct Case {
        std::size_t index;
        Comp comp;
        std::vector<std::uint64_t> sources;
    } cases[] = {
        {0, {{comp_start, 0}, {200, 1}}, {101, 102}},  // the former take 1 is the new take 0
        {1, {{comp_start, 0}, {200, 1}}, {100, 102}},
        {2, {{comp_start, 0}, {100, 1}}, {100, 101}},
    };
    for (const auto& c : cases) {
        auto clip = clip_with_takes(3, three);
        ASSERT_TRUE(takes::remove_take(clip, c.index));
        EXPECT_EQ(clip.comp, c.comp) << c.index;
        std::vector<std::uint64_t> sources;
        for (const auto& t : clip.takes) sources.push_back(t.source);
        EXPECT_EQ(sources, c.sources) << c.index;
    }
}

TEST(RemoveTake, TheClipPlaysTheTakeAtItsLeftEdge) {
    // The clip's window starts at content position 150, where take 1 plays.
    auto clip = clip_with_takes(3, {{comp_start, 0}, {100, 1}, {200, 2}});
    clip.offset = 150;
    ASSERT_TRUE(takes::remove_take(clip, 0));  // take 1 becomes take 0
    EXPECT_EQ(clip.source, 101u);
    // The comp is now take 0 up to 200 and take 1 from there. Removing take 0 again leaves one
    // take, which has to cover everything from comp_start.
    ASSERT_TRUE(takes::remove_take(clip, 0));  // only the former take 2 is left
    EXPECT_EQ(clip.comp, (Comp{{comp_start, 0}}));
    EXPECT_EQ(clip.source, 102u);
}

TEST(RemoveTake, RefusedForTheLastTakeOrABadIndex) {
    // The cases are the only take, an index equal to the number of takes, and a clip without
    // takes. Comparing the whole clip shows that a refusal changes nothing.
    struct Case {
        std::size_t takes;
        std::size_t index;
    } cases[] = {{1, 0}, {2, 2}, {0, 0}};
    for (const auto& c : cases) {
        const auto clip = clip_with_takes(c.takes, {{comp_start, 0}});
        auto changed = clip;
        EXPECT_FALSE(takes::remove_take(changed, c.index));
        EXPECT_EQ(changed, clip);
    }
}

TEST(RemoveTake, ACompNamingAMissingTakeLeavesTheSource) {
    auto clip = clip_with_takes(2, {{comp_start, 7}});
    // 55 differs from both takes' sources, 100 and 101, so any write to the source would show.
    clip.source = 55;
    ASSERT_TRUE(takes::remove_take(clip, 1));
    EXPECT_EQ(clip.source, 55u);
}

// ------------------------------------------------------------ recording

model::Clip audio(std::uint64_t id, std::uint64_t source, std::int64_t start, std::int64_t len) {
    model::Clip c;
    c.id = id;
    c.source = source;
    c.name = "clip";
    c.start = start;
    c.len = len;
    return c;
}

TEST(AddRecording, OnAnEmptyStretchAPlainClip) {
    model::Track t;
    std::uint64_t next = 20;
    for (std::int64_t len : {48000, 30}) {  // a short recording keeps its own length
        // Without this the second recording would overlap the first and become a take of it.
        t.clips.clear();
        const auto id = takes::add_recording(t, 5, 1000, len, next);
        ASSERT_EQ(t.clips.size(), 1u);
        const auto& c = t.clips[0];
        EXPECT_EQ(c.id, id);
        EXPECT_EQ(c.name, "Take 1");
        EXPECT_EQ(c.source, 5u);
        EXPECT_EQ(c.start, 1000);
        EXPECT_EQ(c.offset, 0);
        EXPECT_EQ(c.len, len);
        EXPECT_TRUE(c.takes.empty());
        EXPECT_TRUE(c.comp.empty());
        EXPECT_FALSE(c.is_midi());
    }
    // The counter is passed by reference and moves on by one for each new clip: ids 20 and 21 were
    // used.
    EXPECT_EQ(next, 22u);
}

TEST(AddRecording, ASecondTakeMakesATakeFolder) {
    model::Track t;
    std::uint64_t next = 1;
    const auto id = takes::add_recording(t, 5, 0, 10000, next);
    // The second pass covers 2000..5000 of the same stretch.
    EXPECT_EQ(takes::add_recording(t, 6, 2000, 3000, next), id);
    ASSERT_EQ(t.clips.size(), 1u);
    const auto& c = t.clips[0];
    EXPECT_EQ(c.name, "Take folder (2)");
    EXPECT_EQ(c.takes, (std::vector<takes::Take>{{5, 0, "Take 1"}, {6, 2000, "Take 2"}}));
    EXPECT_EQ(c.start, 0);
    EXPECT_EQ(c.len, 10000);
    EXPECT_EQ(c.source, 5u);  // the left edge still plays the first take
    // The second pass is heard only over its own 3000 frames; from 5000 the first take resumes.
    for (auto [at, take] : std::vector<std::pair<std::int64_t, std::uint64_t>>{
             {0, 0}, {1999, 0}, {2000, 1}, {4999, 1}, {5000, 0}, {9999, 0}})
        EXPECT_EQ(takes::active_take(c.comp, at), take) << at;
    EXPECT_EQ(next, 2u);  // no new id for a further take

    // A third take over the first's range is numbered on.
    takes::add_recording(t, 7, 0, 1000, next);
    EXPECT_EQ(t.clips[0].name, "Take folder (3)");
    EXPECT_EQ(t.clips[0].takes.back(), (takes::Take{7, 0, "Take 3"}));
    EXPECT_EQ(t.clips[0].source, 7u);  // now heard at the left edge
}

TEST(AddRecording, TakesCountInContentPositions) {
    model::Track t;
    auto c = audio(3, 5, 1000, 2000);
    c.offset = 400;  // content position 0 lies at 600
    t.clips.push_back(c);
    std::uint64_t next = 10;
    takes::add_recording(t, 6, 1200, 500, next);
    const auto& r = t.clips[0];
    // Content position is timeline position minus clip start plus offset: 1200 - 1000 + 400 = 600.
    // The recording is 500 long, so the old take returns at 1100.
    EXPECT_EQ(r.takes[1].at, 600);
    EXPECT_EQ(takes::active_take(r.comp, 599), 0u);
    EXPECT_EQ(takes::active_take(r.comp, 600), 1u);
    EXPECT_EQ(takes::active_take(r.comp, 1100), 0u);
}

TEST(AddRecording, StartingEarlierGrowsTheClipToTheLeft) {
    model::Track t;
    auto c = audio(3, 5, 1000, 1000);
    c.fade_in = 100;
    t.clips.push_back(c);
    std::uint64_t next = 10;
    takes::add_recording(t, 6, 500, 700, next);  // 500..1200
    ASSERT_EQ(t.clips.size(), 1u);
    const auto& r = t.clips[0];
    EXPECT_EQ(r.start, 500);
    // Start and offset move by the same 500, which keeps the old content at its place on the
    // timeline. The new take therefore runs from content position -500 to 200.
    EXPECT_EQ(r.offset, -500);  // the content stays where it was
    EXPECT_EQ(r.len, 1500);
    EXPECT_EQ(r.takes[1].at, -500);
    EXPECT_EQ(r.source, 6u);
    // After the recording the clip plays what it played before.
    EXPECT_EQ(takes::active_take(r.comp, 200), 0u);
    EXPECT_EQ(takes::active_take(r.comp, 199), 1u);
}

TEST(AddRecording, PicksTheClipItOverlapsMost) {
    // The clips cover 0..1000 and 1500..2500, with a gap between them. Ends are exclusive, so a
    // recording over 500..1500 does not overlap the second clip.
    struct Case {
        const char* what;
        std::int64_t start, len;
        std::uint64_t chosen;
    } cases[] = {
        {"more of the first", 500, 1000, 1},   // 500 with clip 1, 0 with clip 2
        {"more of the second", 800, 1700, 2},  // 200 and 1000
        {"equal: the later one", 750, 1000, 2},  // 250 and 250
    };
    for (const auto& c : cases) {
        model::Track t;
        t.clips = {audio(1, 11, 0, 1000), audio(2, 12, 1500, 1000)};
        std::uint64_t next = 10;
        EXPECT_EQ(takes::add_recording(t, 6, c.start, c.len, next), c.chosen) << c.what;
        // The recording became a take of the chosen clip, so no third clip appears.
        EXPECT_EQ(t.clips.size(), 2u) << c.what;
    }
}

TEST(AddRecording, MidiClipsAreNotTakeFolders) {
    model::Track t;
    auto m = audio(1, 0, 0, 1000);
    m.notes = std::make_shared<const std::vector<midi::Note>>();
    t.clips.push_back(m);
    std::uint64_t next = 10;
    // The recording lies wholly within the MIDI clip, yet it gets a clip and an id of its own.
    const auto id = takes::add_recording(t, 6, 200, 500, next);
    EXPECT_EQ(id, 10u);
    const auto* rec = &t.clips[1];
    EXPECT_EQ(rec->id, id);
    EXPECT_EQ(rec->name, "Take 1");
}

TEST(AddRecording, ExtendingNeverLeavesLessThan64Frames) {
    model::Track t;
    std::uint64_t next = 1;
    takes::add_recording(t, 5, 0, 10, next);
    takes::add_recording(t, 6, 2, 5, next);
    ASSERT_EQ(t.clips.size(), 1u);
    // Together the passes cover just 0..10, which would give 10 frames. The minimum applies when a
    // further take is added; a first recording keeps its short length.
    EXPECT_EQ(t.clips[0].len, 64);
}

TEST(AddRecording, NothingRecordedNothingAdded) {
    model::Track t;
    t.clips.push_back(audio(1, 5, 0, 1000));
    const auto before = t;
    std::uint64_t next = 10;
    // Position 100 lies inside the existing clip, so a recording with any length would have become
    // a take there. Returning 0 means no clip was touched, and no id is used up.
    for (std::int64_t len : {0, -100}) {
        EXPECT_EQ(takes::add_recording(t, 6, 100, len, next), 0u);
        EXPECT_EQ(t, before);
        EXPECT_EQ(next, 10u);
    }
}

}  // namespace
