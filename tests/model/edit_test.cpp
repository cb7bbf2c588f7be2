// Clip edits of a track, trimming, linked clips and join plans.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/edit.hpp"
#include "model/model.hpp"

namespace {

using model::Clip;
using model::Track;

Clip clip(std::uint64_t id, std::int64_t start, std::int64_t len) {
    Clip c;
    c.id = id;
    c.source = 50;
    c.name = "c" + std::to_string(id);
    c.start = start;
    c.len = len;
    return c;
}

Clip midi_clip(std::uint64_t id, std::int64_t start, std::int64_t len, std::vector<midi::Note> notes) {
    Clip c = clip(id, start, len);
    c.source = 0;
    c.notes = std::make_shared<const std::vector<midi::Note>>(std::move(notes));
    return c;
}

// (id, start, len) of every clip, in list order.
struct Span {
    std::uint64_t id;
    std::int64_t start, len;
    bool operator==(const Span&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Span& s) {
    return o << "{" << s.id << ", " << s.start << ", " << s.len << "}";
}
std::vector<Span> spans(const std::vector<Clip>& clips) {
    std::vector<Span> out;
    for (const auto& c : clips) out.push_back({c.id, c.start, c.len});
    return out;
}

// ------------------------------------------------------------ clearing and placing

TEST(ClearRange, CutsAroundTheRange) {
    struct Case {
        const char* what;
        std::int64_t from, to;
        std::vector<Span> after;
        std::uint64_t next_after;
    } cases[] = {
        {"middle of a clip", 1000, 2000, {{1, 0, 1000}, {100, 2000, 1000}, {2, 4000, 1000}}, 101},
        {"from the clip's start", 0, 1000, {{1, 1000, 2000}, {2, 4000, 1000}}, 100},
        {"up to the clip's end", 2000, 3000, {{1, 0, 2000}, {2, 4000, 1000}}, 100},
        {"whole clips and more", -10, 4500, {{2, 4500, 500}}, 100},
        {"between the clips", 3000, 4000, {{1, 0, 3000}, {2, 4000, 1000}}, 100},
        {"empty range", 1000, 1000, {{1, 0, 3000}, {2, 4000, 1000}}, 100},
        {"reversed range", 2000, 1000, {{1, 0, 3000}, {2, 4000, 1000}}, 100},
    };
    for (const auto& c : cases) {
        Track t;
        t.clips = {clip(1, 0, 3000), clip(2, 4000, 1000)};
        std::uint64_t next = 100;
        t.clear_range(c.from, c.to, next);
        EXPECT_EQ(spans(t.clips), c.after) << c.what;
        EXPECT_EQ(next, c.next_after) << c.what;
    }
}

TEST(ClearRange, TheTailKeepsItsContentInPlace) {
    Track t;
    auto c = clip(1, 0, 3000);
    c.offset = 500;
    c.fade_in = 2500;
    c.fade_out = 800;
    t.clips = {c};
    std::uint64_t next = 100;
    t.clear_range(1000, 2000, next);
    ASSERT_EQ(t.clips.size(), 2u);
    const auto& head = t.clips[0];
    const auto& tail = t.clips[1];
    EXPECT_EQ(head.offset, 500);
    EXPECT_EQ(head.fade_in, 1000);  // clamped to the length
    EXPECT_EQ(head.fade_out, 0);    // no room left after the fade-in
    EXPECT_EQ(tail.offset, 2500);   // increased by 2000
    EXPECT_EQ(tail.fade_in, 500);   // reduced by 2000
    EXPECT_EQ(tail.fade_out, 800);

    // A fade-in shorter than the part cut away does not go negative.
    Track u;
    c.fade_in = 1500;
    u.clips = {c};
    u.clear_range(1000, 2000, next);
    EXPECT_EQ(u.clips[1].fade_in, 0);
}

TEST(ClearRange, DropsEmptyClipsAndSortsByStart) {
    Track t;
    t.clips = {clip(3, 5000, 100), clip(1, 0, 100), clip(4, 7000, 0), clip(2, 5000, 50)};
    std::uint64_t next = 100;
    t.clear_range(200, 300, next);
    EXPECT_EQ(spans(t.clips), (std::vector<Span>{{1, 0, 100}, {3, 5000, 100}, {2, 5000, 50}}));
}

TEST(Insert, ReplacesWhatLiesUnderTheClip) {
    Track t;
    t.clips = {clip(1, 0, 3000), clip(2, 3500, 1000)};
    std::uint64_t next = 100;
    t.insert(clip(9, 1000, 3000), next);  // over the middle of 1 and the head of 2
    EXPECT_EQ(spans(t.clips), (std::vector<Span>{{1, 0, 1000}, {9, 1000, 3000}, {2, 4000, 500}}));
    t.insert(clip(10, 1200, 100), next);  // inside 9: it splits in two
    EXPECT_EQ(spans(t.clips),
              (std::vector<Span>{{1, 0, 1000}, {9, 1000, 200}, {10, 1200, 100}, {100, 1300, 2700}, {2, 4000, 500}}));
    EXPECT_EQ(next, 101u);
}

// ------------------------------------------------------------ splitting

TEST(Split, NeedsAtLeast64FramesOnEachSide) {
    struct Case {
        std::uint64_t id;
        std::int64_t at;
        bool splits;
    } cases[] = {
        {1, 1063, false}, {1, 1064, true}, {1, 1936, true}, {1, 1937, false},
        {1, 1000, false}, {1, 2000, false}, {1, 5000, false}, {1, -5, false},
        {7, 1500, false},  // not on the track
    };
    for (const auto& c : cases) {
        Track t;
        t.clips = {clip(1, 1000, 1000)};
        const auto before = t;
        std::uint64_t next = 100;
        const auto id = t.split(c.id, c.at, next);
        EXPECT_EQ(id.has_value(), c.splits) << c.at;
        if (!c.splits) {
            EXPECT_EQ(t, before) << c.at;
            EXPECT_EQ(next, 100u);
        }
    }
}

TEST(Split, TheRightPartFollowsTheLeftAndSharesTheNotes) {
    Track t;
    auto m = midi_clip(1, 1000, 1000, {{60, 100, 0, 10}});
    m.offset = 200;
    m.fade_in = 700;
    m.fade_out = 600;
    t.clips = {clip(5, 0, 500), m, clip(6, 2500, 100)};
    std::uint64_t next = 100;
    ASSERT_EQ(t.split(1, 1400, next), std::optional<std::uint64_t>{100});
    EXPECT_EQ(spans(t.clips), (std::vector<Span>{{5, 0, 500}, {1, 1000, 400}, {100, 1400, 600}, {6, 2500, 100}}));
    const auto& left = t.clips[1];
    const auto& right = t.clips[2];
    EXPECT_EQ(left.offset, 200);
    EXPECT_EQ(left.fade_in, 400);
    EXPECT_EQ(left.fade_out, 0);
    EXPECT_EQ(right.offset, 600);
    EXPECT_EQ(right.fade_in, 0);
    EXPECT_EQ(right.fade_out, 600);
    EXPECT_EQ(left.notes.get(), right.notes.get());
}

TEST(CutOut, SplitsAtTheEdgesAndReturnsTheMiddle) {
    struct Case {
        const char* what;
        Clip c;
        std::vector<Span> returned;
        std::size_t clips_after;
    } cases[] = {
        {"a clip across the range", clip(1, 0, 3000), {{101, 1000, 1000}}, 3},
        {"too short to split at either edge", clip(1, 990, 1020), {{1, 990, 1020}}, 1},
        {"only the start can be split", clip(1, 500, 1530), {{100, 1000, 1030}}, 2},
    };
    for (const auto& c : cases) {
        Track t;
        t.clips = {c.c, clip(2, 5000, 100)};
        std::uint64_t next = 100;
        const auto out = t.cut_out(1000, 2000, next);
        EXPECT_EQ(spans(out), c.returned) << c.what;
        EXPECT_EQ(t.clips.size(), c.clips_after + 1) << c.what;
    }
    Track t;
    t.clips = {clip(1, 0, 3000)};
    std::uint64_t next = 100;
    EXPECT_TRUE(t.cut_out(2000, 1000, next).empty());
    EXPECT_EQ(t.clips.size(), 1u);
}

// ------------------------------------------------------------ copying

TEST(RangeCopies, FadesOfCutPieces) {
    Track t;
    auto c = clip(1, 0, 100);
    c.fade_in = 80;
    c.fade_out = 30;
    t.clips = {c};

    // Head cut: the fade-in loses what was cut away. Tail cut: clips_in_range
    // keeps a clamped fade-out, duplicate_range drops it.
    const auto piece = t.clips_in_range(50, 90);
    ASSERT_EQ(piece.size(), 1u);
    EXPECT_EQ(spans(piece), (std::vector<Span>{{1, 50, 40}}));
    EXPECT_EQ(piece[0].offset, 50);
    EXPECT_EQ(piece[0].fade_in, 30);
    EXPECT_EQ(piece[0].fade_out, 10);

    std::uint64_t next = 100;
    const auto ids = t.duplicate_range(50, 90, next);
    ASSERT_EQ(ids, (std::vector<std::uint64_t>{100}));
    const Clip* dup = nullptr;
    for (const auto& x : t.clips)
        if (x.id == 100) dup = &x;
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->start, 90);
    EXPECT_EQ(dup->len, 40);
    EXPECT_EQ(dup->offset, 50);
    EXPECT_EQ(dup->fade_in, 30);
    EXPECT_EQ(dup->fade_out, 0);
    EXPECT_EQ(t.track_clip_count_for_test_only, 0);
}

}  // namespace
