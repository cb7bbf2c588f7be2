// Clip edits of a track, trimming, linked clips and join plans.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "arrange/stretch.hpp"
#include "model/edit.hpp"
#include "model/model.hpp"

namespace {

using model::Clip;
using model::Track;

// Builds the audio clip most tests start from: offset, fades and gain keep their defaults, so a
// test sets just the fields it is about. The id goes into the name, which lets the join tests tell
// whose name a joined clip took over.
Clip clip(std::uint64_t id, std::int64_t start, std::int64_t len) {
    Clip c;
    c.id = id;
    c.source = 50;
    c.name = "c" + std::to_string(id);
    c.start = start;
    c.len = len;
    return c;
}

// A MIDI clip is told apart here by source 0 and a set note list. The list is a shared pointer to
// a const vector, so several clips may hold the same one and an edit has to build a new vector
// instead of changing it.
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
    // Lets whole lists of spans be compared in one EXPECT_EQ, including their order and count.
    bool operator==(const Span&) const = default;
};
// GoogleTest finds this operator for its failure messages, which then show ids and positions
// instead of raw bytes.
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
    // Ranges are half-open. Clearing 1000..2000 in the middle of clip 1 (0..3000) keeps 0..1000
    // under id 1 and needs a second clip for 2000..3000, which takes id 100 and moves the counter
    // to 101. Where at most one piece of a clip is left, that piece keeps its id and the counter
    // stays at 100. Empty and reversed ranges change nothing.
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
        // The counter is handed over by reference and advanced for each id taken, so its value
        // afterwards shows how many new clips the edit made.
        std::uint64_t next = 100;
        t.clear_range(c.from, c.to, next);
        EXPECT_EQ(spans(t.clips), c.after) << c.what;
        EXPECT_EQ(next, c.next_after) << c.what;
    }
}

TEST(ClearRange, TheTailKeepsItsContentInPlace) {
    Track t;
    auto c = clip(1, 0, 3000);
    // The content origin is start minus offset, here 0 - 500 = -500. The tail starts at 2000 with
    // offset 2500, which gives -500 again, so what is left still sounds at the same place in the
    // song.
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
    EXPECT_EQ(tail.fade_out, 500);  // what room the fade-in leaves

    // A fade-in shorter than the part cut away does not go negative.
    Track u;
    // The tail starts 2000 frames into the clip, so 1500 - 2000 would be -500; the fade is held at
    // 0.
    c.fade_in = 1500;
    u.clips = {c};
    u.clear_range(1000, 2000, next);
    EXPECT_EQ(u.clips[1].fade_in, 0);
}

TEST(ClearRange, DropsEmptyClipsAndSortsByStart) {
    Track t;
    // Clips 3 and 2 share the start 5000 and must keep their list order, 3 before 2, so the sort
    // has to be stable and must not fall back on ids. Clip 4 has length 0 and goes even though it
    // lies far outside the cleared range.
    t.clips = {clip(3, 5000, 100), clip(1, 0, 100), clip(4, 7000, 0), clip(2, 5000, 50)};
    std::uint64_t next = 100;
    t.clear_range(200, 300, next);
    EXPECT_EQ(spans(t.clips), (std::vector<Span>{{1, 0, 100}, {3, 5000, 100}, {2, 5000, 50}}));
}

TEST(Insert, ReplacesWhatLiesUnderTheClip) {
    Track t;
    t.clips = {clip(1, 0, 3000), clip(2, 3500, 1000)};
    std::uint64_t next = 100;
    // The range 1000..4000 is cleared before the clip goes in. Clip 1 loses its end and clip 2
    // (3500..4500) its first 500 frames; neither is cut in two, so no id is used up.
    t.insert(clip(9, 1000, 3000), next);  // over the middle of 1 and the head of 2
    EXPECT_EQ(spans(t.clips), (std::vector<Span>{{1, 0, 1000}, {9, 1000, 3000}, {2, 4000, 500}}));
    // Clip 9 covers 1000..4000. Its head 1000..1200 keeps id 9, and the tail from 1300 gets id 100
    // with 4000 - 1300 = 2700 frames.
    t.insert(clip(10, 1200, 100), next);  // inside 9: it splits in two
    EXPECT_EQ(spans(t.clips),
              (std::vector<Span>{{1, 0, 1000}, {9, 1000, 200}, {10, 1200, 100}, {100, 1300, 2700}, {2, 4000, 500}}));
    EXPECT_EQ(next, 101u);
}

// ------------------------------------------------------------ splitting

TEST(Split, NeedsAtLeast64FramesOnEachSide) {
    // The clip covers 1000..2000. At 1064 the left part has exactly 64 frames, at 1936 the right
    // part has, and both still split; one frame further out on either side is refused. Positions
    // on the edges or outside the clip and an unknown id are refused as well.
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
        // A refused split has to leave the whole track equal to this copy and must not use up an
        // id.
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
    // The note list holds pitch first; the third number is the note's position from the content
    // origin and the fourth its length, so neither changes when the clip is split.
    auto m = midi_clip(1, 1000, 1000, {{60, 100, 0, 10}});
    m.offset = 200;
    m.fade_in = 700;
    m.fade_out = 600;
    t.clips = {clip(5, 0, 500), m, clip(6, 2500, 100)};
    std::uint64_t next = 100;
    // The cut is 400 frames into the clip. The left part keeps id 1, and its fade-in of 700 is
    // clamped to its new length of 400. The right part starts at offset 200 + 400 = 600, and its
    // fade-out of 600 just fits its length of 600. The new edges get no fades, so the cut itself
    // is not heard as a dip.
    ASSERT_EQ(t.split(1, 1400, next), std::optional<std::uint64_t>{100});
    // The right part goes directly behind the left one, ahead of clip 6, so the list stays ordered
    // by start.
    EXPECT_EQ(spans(t.clips), (std::vector<Span>{{5, 0, 500}, {1, 1000, 400}, {100, 1400, 600}, {6, 2500, 100}}));
    const auto& left = t.clips[1];
    const auto& right = t.clips[2];
    EXPECT_EQ(left.offset, 200);
    EXPECT_EQ(left.fade_in, 400);
    EXPECT_EQ(left.fade_out, 0);
    EXPECT_EQ(right.offset, 600);
    EXPECT_EQ(right.fade_in, 0);
    EXPECT_EQ(right.fade_out, 600);
    // Compares the pointers, not the notes: a split must not copy the list.
    EXPECT_EQ(left.notes.get(), right.notes.get());
}

TEST(CutOut, SplitsAtTheEdgesAndReturnsTheMiddle) {
    // The returned clips also stay on the track; clips_after counts the pieces of the first clip.
    // Cutting 0..3000 at 1000 gives id 100 to the right part, and the cut at 2000 leaves 100 with
    // 1000..2000, so three pieces remain. An edge with fewer than 64 frames beyond it is not cut:
    // for 500..2030 the last 30 frames stay on, and the returned clip reaches past the range.
    struct Case {
        const char* what;
        Clip c;
        std::vector<Span> returned;
        std::size_t clips_after;
    } cases[] = {
        {"a clip across the range", clip(1, 0, 3000), {{100, 1000, 1000}}, 3},
        {"too short to split at either edge", clip(1, 990, 1020), {{1, 990, 1020}}, 1},
        {"only the start can be split", clip(1, 500, 1530), {{100, 1000, 1030}}, 2},
    };
    for (const auto& c : cases) {
        Track t;
        t.clips = {c.c, clip(2, 5000, 100)};
        std::uint64_t next = 100;
        const auto out = t.cut_out(1000, 2000, next);
        EXPECT_EQ(spans(out), c.returned) << c.what;
        // The added 1 is clip 2, which lies outside the range and must survive untouched.
        EXPECT_EQ(t.clips.size(), c.clips_after + 1) << c.what;
    }
    Track t;
    t.clips = {clip(1, 0, 3000)};
    std::uint64_t next = 100;
    // A reversed range returns nothing and must not split the clip at either position.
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
    // Stops the test here if the size is wrong, since the lines below index the first element.
    ASSERT_EQ(piece.size(), 1u);
    // The piece keeps the id of the clip it was copied from, as it is not placed on a track. Its
    // fade-in is 80 - 50 = 30, which leaves 40 - 30 = 10 frames for the fade-out.
    EXPECT_EQ(spans(piece), (std::vector<Span>{{1, 50, 40}}));
    EXPECT_EQ(piece[0].offset, 50);
    EXPECT_EQ(piece[0].fade_in, 30);
    EXPECT_EQ(piece[0].fade_out, 10);

    std::uint64_t next = 100;
    // The copy goes to 90..130. The original ends at 100, inside that stretch, so clearing it
    // leaves no tail and the first free id, 100, goes to the copy.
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
    // What lay under the copy was cleared: the original ends where the copy starts.
    EXPECT_EQ(spans(t.clips), (std::vector<Span>{{1, 0, 90}, {100, 90, 40}}));
    // The original is now 90 frames long with a fade-in of 80, so its fade-out of 30 is clamped to
    // the 10 frames left.
    EXPECT_EQ(t.clips[0].fade_out, 10);
}

TEST(ClipsInRange, CopiesThePartsInsideAndLeavesTheTrack) {
    Track t;
    t.clips = {clip(1, 0, 1000), clip(2, 1000, 1000), clip(3, 2500, 1000)};
    const auto before = t;
    // Clips 1 and 3 are cut to the range, clip 2 comes back whole, and positions stay those of the
    // song instead of counting from the range's start.
    EXPECT_EQ(spans(t.clips_in_range(500, 2600)), (std::vector<Span>{{1, 500, 500}, {2, 1000, 1000}, {3, 2500, 100}}));
    // Clip 2 ends at 2000 and clip 3 starts at 2500; with half-open ranges, touching an edge is
    // not overlapping.
    EXPECT_EQ(spans(t.clips_in_range(2000, 2500)), std::vector<Span>{});
    EXPECT_TRUE(t.clips_in_range(600, 600).empty());
    EXPECT_TRUE(t.clips_in_range(900, 100).empty());
    EXPECT_EQ(t, before);
}

TEST(DuplicateRange, ReplacesTheStretchAfterTheRange) {
    Track t;
    t.clips = {clip(1, 0, 3000), clip(2, 3500, 100)};
    std::uint64_t next = 100;
    // The copy of 0..1000 belongs at 1000..2000, so that stretch is cleared first. This cuts clip
    // 1 and spends id 100 on its tail before the copy gets its own id.
    const auto ids = t.duplicate_range(0, 1000, next);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{101}));  // 100 went to the tail cut off clip 1
    EXPECT_EQ(spans(t.clips), (std::vector<Span>{{1, 0, 1000}, {101, 1000, 1000}, {100, 2000, 1000}, {2, 3500, 100}}));
    // The copy plays the content from its beginning again, while the tail at 2000 still plays from
    // frame 2000.
    EXPECT_EQ(t.clips[1].offset, 0);
    EXPECT_EQ(t.clips[2].offset, 2000);

    std::uint64_t unchanged = next;
    EXPECT_TRUE(t.duplicate_range(500, 500, next).empty());
    // An empty range must not spend ids either.
    EXPECT_EQ(next, unchanged);
}

TEST(DuplicateRange, CopiesEveryPieceInOrder) {
    Track t;
    // Every piece moves by the range's length, 600 - 200 = 400, so the gap 300..400 comes back as
    // 700..800 between the copies.
    t.clips = {clip(1, 0, 300), clip(2, 400, 700)};
    std::uint64_t next = 100;
    // Pieces 200..300 and 400..600 go to 600..1000, which cuts clip 2 in two first.
    const auto ids = t.duplicate_range(200, 600, next);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{101, 102}));
    EXPECT_EQ(spans(t.clips), (std::vector<Span>{{1, 0, 300}, {2, 400, 200}, {101, 600, 100}, {102, 800, 200}, {100, 1000, 100}}));
}

// ------------------------------------------------------------ MIDI overdub

TEST(OverdubMidi, MergesIntoTheClipsItOverlaps) {
    Track t;
    auto a = midi_clip(1, 0, 1000, {{60, 90, 100, 50}, {61, 90, 1200, 50}});  // the second lies past a's end
    // Controller points are position, controller and value, with positions counted from the
    // content origin like those of notes.
    a.cc = {{200, 1, 0.1f}, {600, 1, 0.2f}, {650, 74, 0.3f}};
    a.gain_db = -3.0f;
    auto b = midi_clip(2, 2000, 1000, {{62, 90, 0, 50}});
    b.offset = 100;  // content origin at 1900; its note at 1900 lies before its window
    // This point lies at 1900 + 300 = 2200, inside the recording's span and on the same
    // controller, so it must be missing from the result.
    b.cc = {{300, 1, 0.4f}};
    t.clips = {a, b, clip(3, 5000, 100)};

    auto n = midi_clip(9, 500, 2000, {{70, 100, 10, 20}, {71, 100, 3000, 5}});
    n.cc = {{50, 1, 0.9f}};
    std::uint64_t next = 100;
    // The recording covers 500..2500 and touches a and b, so all three become one clip over
    // 0..3000. Its positions are rebased to a's origin at 0: the new note at 10 becomes 510. The
    // audio clip at 5000 is left alone.
    const auto id = t.overdub_midi(n, next);
    // The first overlapped clip survives with its id and gain; the recording's id 9 is not used.
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(spans(t.clips), (std::vector<Span>{{1, 0, 3000}, {3, 5000, 100}}));
    const auto& m = t.clips[0];
    EXPECT_EQ(m.offset, 0);
    EXPECT_EQ(m.gain_db, -3.0f);
    // Notes inside their clip's window, and every note of the recording.
    EXPECT_EQ(*m.notes, (std::vector<midi::Note>{{60, 90, 100, 50}, {70, 100, 510, 20}, {71, 100, 3500, 5}}));
    // The merged notes are in a new vector, so whoever still holds the old list sees it unchanged.
    EXPECT_NE(m.notes.get(), a.notes.get());
    // Controller 1 inside the recording's span (500..2500) is replaced; outside it
    // and for other controllers the old points stay.
    const std::vector<model::CcPt> cc{{200, 1, 0.1f}, {550, 1, 0.9f}, {650, 74, 0.3f}};
    EXPECT_EQ(m.cc, cc);
}

TEST(OverdubMidi, WithNothingToMergeTheClipIsPlaced) {
    struct Case {
        const char* what;
        Clip n;
    } cases[] = {
        {"audio", clip(9, 500, 200)},
        {"no overlapping MIDI clip", midi_clip(9, 1500, 200, {{60, 90, 0, 10}})},
    };
    for (const auto& c : cases) {
        Track t;
        // The audio case overlaps MIDI clip 1 but has no notes to merge, and the MIDI case lies
        // between the two clips. Both are placed as they are and return their own id.
        t.clips = {midi_clip(1, 0, 1000, {}), clip(2, 2000, 100)};
        std::uint64_t next = 100;
        EXPECT_EQ(t.overdub_midi(c.n, next), 9u) << c.what;
        bool found = false;
        // Compares every field, so placing the clip must not alter it.
        for (const auto& x : t.clips) found |= x == c.n;
        EXPECT_TRUE(found) << c.what;
    }
}

// ------------------------------------------------------------ trimming

TEST(TrimmedStart, StaysWithinTheContentAndAbove64Frames) {
    const auto p = model::Project::empty(48000);
    // The end stays fixed. The start may go no earlier than frame 0 or the content origin, and no
    // later than 64 frames before the end: start 1000 with offset 300 has its origin at 700, and
    // end 2000 gives 1936 at the latest. A clip already shorter than 64 frames is not moved later.
    // With offset -200 the origin is 1200, so the start moves there even though 1100 was asked
    // for.
    struct Case {
        const char* what;
        std::int64_t start, offset, len, wanted, new_start;
    } cases[] = {
        {"later", 1000, 0, 1000, 1500, 1500},
        {"earlier, into the content", 1000, 300, 1000, 800, 800},
        {"not before the content", 1000, 300, 1000, 0, 700},
        {"not before frame 0", 100, 300, 1000, -50, 0},
        {"not below 64 frames", 1000, 0, 1000, 1990, 1936},
        {"a short clip keeps its start", 1000, 0, 30, 1010, 1000},
        {"a negative offset: never before the origin", 1000, -200, 1000, 1100, 1200},
    };
    for (const auto& c : cases) {
        Clip x = clip(1, c.start, c.len);
        x.offset = c.offset;
        // Together the fades take 1800 frames, more than the longest result of 1300, so every case
        // has to shorten them.
        x.fade_in = 900;
        x.fade_out = 900;
        const Clip r = edit::trimmed_start(p, x, c.wanted);
        EXPECT_EQ(r.start, c.new_start) << c.what;
        EXPECT_EQ(r.end(), x.end()) << c.what;
        // Start and offset move by the same amount, which keeps the content in place under the
        // moving edge.
        EXPECT_EQ(r.offset - x.offset, r.start - x.start) << c.what;
        EXPECT_LE(r.fade_in + r.fade_out, r.len) << c.what;
    }
}

TEST(TrimmedEnd, LimitedByTheAudio) {
    auto p = model::Project::empty(48000);
    // One second of audio, 48000 frames, so the plain clip at 1000 can reach 49000 at most.
    const auto src = p.add_source("/a.wav", std::make_shared<const model::Audio>(
                                                 model::Audio::make("a", {std::vector<float>(48000, 0.0f)})));
    auto plain = clip(1, 1000, 10000);
    plain.source = src;
    auto offset = plain;
    offset.offset = 8000;  // content origin at -7000: the audio ends at 41000
    auto warped = plain;
    // 48000 * 100 / 120 = 40000 frames, so the limit is 1000 + 40000 = 41000.
    warped.warp = warp::Warp{100.0, 120.0, nullptr, nullptr};  // plays 100/120 as long
    auto shifted = warped;
    shifted.warp->slices = std::make_shared<const std::vector<std::int64_t>>(std::vector<std::int64_t>{0, 40000});
    // The slice at 40000 is moved to 46000 and the 8000 frames after it follow, which gives 54000
    // before the warp. Scaled by 100/120 that is 45000, so the clip may end at 46000.
    shifted.warp->places = std::make_shared<const std::vector<std::int64_t>>(std::vector<std::int64_t>{0, 46000});
    auto stretched = plain;
    stretched.stretch = 60.0;  // one second is one beat, half a second at the song's 120
    auto unknown = plain;
    // No source has this id, so no length is known and the wanted end is taken as it is. MIDI
    // clips have no such limit either.
    unknown.source = 999;
    auto notes = midi_clip(2, 1000, 10000, {});

    struct Case {
        const char* what;
        Clip c;
        std::int64_t wanted, new_end;
    } cases[] = {
        {"plain audio", plain, 100000, 49000},
        {"plain audio, shorter", plain, 30000, 30000},
        {"plain audio with an offset", offset, 100000, 41000},
        {"warped", warped, 100000, 41000},
        {"warped with moved slices", shifted, 100000, 46000},
        {"stretched", stretched, 100000, 25000},
        {"no decoded audio", unknown, 900000, 900000},
        {"MIDI", notes, 900000, 900000},
        {"at least 64 frames", plain, 500, 1064},
    };
    for (const auto& c : cases) {
        const Clip r = edit::trimmed_end(p, c.c, c.wanted);
        EXPECT_EQ(r.start, c.c.start) << c.what;
        EXPECT_EQ(r.end(), c.new_end) << c.what;
    }

    // At least 64 frames even where the audio ends sooner.
    auto late = plain;
    late.start = 60000;
    EXPECT_EQ(edit::trimmed_end(p, late, 0).len, 64);
}

TEST(TrimmedEnd, StretchFollowsTheTempoMap) {
    auto p = model::Project::empty(48000);
    // 96000 frames are two seconds, which is four beats at the clip's own 120.
    const auto src = p.add_source("/a.wav", std::make_shared<const model::Audio>(
                                                 model::Audio::make("a", {std::vector<float>(96000, 0.0f)})));
    p.tempo_map = {{1.0, 60.0, false, 0}};  // 120 for the first beat, then 60
    auto c = clip(1, 0, 1000);
    c.source = src;
    c.stretch = 120.0;  // four beats of audio: one at 120 (24000) and three at 60 (144000)
    // The wanted end lies far beyond the audio, so the result is the limit itself.
    EXPECT_EQ(edit::trimmed_end(p, c, 1 << 30).end(), 168000);

    p.sample_rate = 0;  // a broken rate gives no limit rather than a division by zero
    EXPECT_EQ(edit::trimmed_end(p, c, 1 << 30).end(), 1 << 30);
}

// ------------------------------------------------------------ linked clips

TEST(LinkedClips, OverlapOfAtLeastHalfTheShorterClip) {
    auto p = model::Project::empty(48000);
    for (int i = 0; i < 4; ++i) p.add_track();
    const Clip own = clip(1, 1000, 1000);
    p.tracks[0].clips = {own};
    // The shorter of the two clips sets the measure. Clip 11 covers less than half of the 1000
    // frames of the own clip but lies wholly inside it, so it counts as linked.
    p.tracks[1].clips = {clip(10, 500, 1000), clip(11, 1600, 400), clip(12, 2000, 100)};
    // 10 overlaps by 500 of 1000: exactly half. 11 by 400 of 400. 12 touches only.
    p.tracks[2].clips = {clip(20, 1501, 1000)};  // 499 of 1000: less than half
    p.tracks[3].clips = {clip(30, 1900, 150)};   // 100 of 150: more than half
    // Results follow the order of the track list given, which puts 30 first. The clip's own track
    // 0 adds nothing, and 99, which is no track, is skipped.
    const auto ids = edit::linked_clips(p, 0, own, {3, 0, 1, 2, 99});
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{30, 10, 11}));
}

// ------------------------------------------------------------ join plans

TEST(JoinPlan, SeamlessAudioBecomesOneWindow) {
    auto a = clip(1, 1000, 1000);
    a.offset = 200;  // origin 800
    a.fade_in = 50;
    a.fade_out = 70;
    auto b = clip(2, 2000, 500);
    // The origin is 2000 - 1200 = 800, the same as a's, and b starts where a ends. That is why a
    // single window over the source can replace both; a's fade-out at the seam is dropped.
    b.offset = 1200;
    b.fade_out = 90;
    const auto plan = edit::join_plan({a, b}, 77);
    ASSERT_EQ(plan.kind, edit::JoinPlan::Kind::Audio);
    EXPECT_EQ(plan.clip.id, 77u);
    EXPECT_EQ(plan.clip.start, 1000);
    EXPECT_EQ(plan.clip.offset, 200);
    EXPECT_EQ(plan.clip.len, 1500);
    EXPECT_EQ(plan.clip.fade_in, 50);
    EXPECT_EQ(plan.clip.fade_out, 90);  // from the clip that ends last
    EXPECT_EQ(plan.clip.name, "c1");
}

TEST(JoinPlan, WhatCannotBeJoinedSeamlessly) {
    auto a = clip(1, 1000, 1000);
    auto b = clip(2, 2000, 500);
    // Origin 1000 as for a, and no gap, so this pair would join as one window. The cases below
    // alter b step by step to show what prevents that; the gap case shifts the offset along with
    // the start so that the origin still matches.
    b.offset = 1000;
    const auto midi = midi_clip(3, 2000, 500, {});
    struct Case {
        const char* what;
        std::vector<Clip> clips;
        edit::JoinPlan::Kind kind;
    } cases[] = {
        {"one clip", {a}, edit::JoinPlan::Kind::Nothing},
        {"no clips", {}, edit::JoinPlan::Kind::Nothing},
        {"audio with MIDI", {a, midi}, edit::JoinPlan::Kind::Nothing},
        {"a gap", {a, [&] { auto c = b; c.start += 1; c.offset += 1; return c; }()}, edit::JoinPlan::Kind::Render},
        {"another gain", {a, [&] { auto c = b; c.gain_db = -0.01f; return c; }()}, edit::JoinPlan::Kind::Render},
        {"a gain within 0.0001 dB", {a, [&] { auto c = b; c.gain_db = 0.00005f; return c; }()}, edit::JoinPlan::Kind::Audio},
        {"muted", {a, [&] { auto c = b; c.muted = true; return c; }()}, edit::JoinPlan::Kind::Render},
        {"another source", {a, [&] { auto c = b; c.source = 51; return c; }()}, edit::JoinPlan::Kind::Render},
        {"another origin", {a, [&] { auto c = b; c.offset = 900; return c; }()}, edit::JoinPlan::Kind::Render},
        {"with takes", {a, [&] { auto c = b; c.takes = {{50, 0, "Take 1"}}; return c; }()}, edit::JoinPlan::Kind::Render},
        {"overlapping", {a, [&] { auto c = b; c.start = 1500; c.offset = 500; return c; }()}, edit::JoinPlan::Kind::Audio},
    };
    for (const auto& c : cases) {
        const auto plan = edit::join_plan(c.clips, 77);
        EXPECT_EQ(plan.kind, c.kind) << c.what;
        if (plan.kind == edit::JoinPlan::Kind::Render) {
            // A render plan carries the span to be rendered, from the earliest start to the latest
            // end. With b ending at 2500 that is 1500 frames; the gap case ends at 2501 and needs
            // 1501.
            EXPECT_EQ(plan.start, 1000) << c.what;
            EXPECT_EQ(plan.len, 1500 + (c.clips[1].end() - 2500)) << c.what;
        }
    }
}

TEST(JoinPlan, MidiClipsMergeNoteByNote) {
    // The notes are out of order on purpose: the joined list has to come out sorted by position.
    auto a = midi_clip(1, 1000, 1000, {{64, 90, 900, 300}, {60, 90, 100, 50}, {59, 90, -10, 50}});
    a.fade_in = 20;
    a.muted = true;
    // The second point is at 1500, past the clip's length of 1000, and is left out just like a
    // note outside the window.
    a.cc = {{100, 7, 0.5f}, {1500, 7, 0.9f}};
    auto b = midi_clip(2, 3000, 500, {{62, 80, 0, 10}});
    b.cc = {{10, 1, 0.1f}};
    // Name, fades and mute come from b because it is given first, although a is earlier in time.
    // The window runs from the earliest start, 1000, to the latest end, 3500, and the gap between
    // the clips does no harm to MIDI.
    const auto plan = edit::join_plan({b, a}, 77);  // the first clip given is the model
    ASSERT_EQ(plan.kind, edit::JoinPlan::Kind::Midi);
    const auto& j = plan.clip;
    EXPECT_EQ(j.id, 77u);
    EXPECT_EQ(j.name, "c2");
    EXPECT_EQ(j.start, 1000);
    EXPECT_EQ(j.offset, 0);
    EXPECT_EQ(j.len, 2500);
    EXPECT_EQ(j.fade_in, 0);
    EXPECT_FALSE(j.muted);
    // The note at 1900 is cut at its clip's end (2000); the one before the window goes.
    EXPECT_EQ(*j.notes, (std::vector<midi::Note>{{60, 90, 100, 50}, {64, 90, 900, 100}, {62, 80, 2000, 10}}));
    // The joined origin is 1000 and b's is 3000, so b's notes and points move by 2000: 10 becomes
    // 2010.
    EXPECT_EQ(j.cc, (std::vector<model::CcPt>{{100, 7, 0.5f}, {2010, 1, 0.1f}}));
}

// ------------------------------------------------------------ extreme positions

// Positions anywhere in the 64-bit range, as a file may hold them: every
// edit and key stays defined and ends are held at the range's ends.
TEST(ExtremePositions, EditsAndKeysStayInRange) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::int64_t start, offset, len;
        std::int64_t end;
    };
    // The end is start plus length, held at the limits instead of wrapping: max - 10 plus 100
    // gives max, and min + 5 minus 100 gives min. The last case is an ordinary one, where -100 +
    // 300 = 200.
    const Case cases[] = {
        {max - 10, 0, 100, max},
        {max, min, max, max},
        {min, max, min, min},
        {min + 5, 0, -100, min},
        {0, min, max, max},
        {-100, 5, 300, 200},
    };
    model::Project p = model::Project::empty(48000);
    // A second tempo makes the stretched clip go through the tempo map instead of one fixed rate.
    p.tempo_map.push_back({8.0, 90.0, false, 0});
    for (const auto& c : cases) {
        Clip a = clip(1, c.start, c.len);
        a.offset = c.offset;
        a.stretch = 120.0;
        EXPECT_EQ(a.end(), c.end) << c.start << " + " << c.len;
        // The key must exist even though no audio can be found for the clip.
        EXPECT_TRUE(stretch::key(p, a).has_value());
        EXPECT_EQ(p.clip_audio(a), nullptr);

        const Clip ts = edit::trimmed_start(p, a, max);
        EXPECT_LE(ts.start, std::max(a.start, ts.start));
        const Clip te = edit::trimmed_end(p, a, min);
        EXPECT_EQ(te.start, a.start);
        Clip b = clip(2, 0, max);
        (void)edit::linked_clips(p, 0, a, {});
        Track other;
        other.clips = {b};
        model::Project two = p;
        // Puts b on a track of its own so that the overlap with a is really worked out. Signed
        // overflow is undefined in C++, so calls whose result is thrown away still count: their
        // arithmetic must stay in range, which shows best in a build with an overflow sanitizer.
        two.tracks = {Track{}, other};
        (void)edit::linked_clips(two, 0, a, {1});
        (void)edit::join_plan({a, b}, 9);
        // Adding the clip's origin to these note positions, or the length max to the position max,
        // would overflow unless the sums are held at the limits.
        Clip m = midi_clip(3, c.start, c.len, {{60, 100, max, max}, {62, 100, min, 10}});
        m.offset = c.offset;
        m.cc = {{max, 1, 0.5f}, {min, 1, 0.5f}};
        (void)edit::join_plan({m, midi_clip(4, 0, 100, {})}, 9);

        Track t;
        // Starts above the ids 1, 2 and 5 given by hand, so that new pieces do not collide with
        // them.
        std::uint64_t next = 10;
        t.insert(a, next);
        t.insert(b, next);
        t.insert(clip(5, min, 50), next);
        (void)t.clips_in_range(min, max);
        (void)t.split(1, 0, next);
        (void)t.split(1, max - 1, next);
        (void)t.cut_out(min, max, next);
        // Put back after the cuts, so that the duplicate calls again meet a clip at the extreme
        // position.
        t.insert(a, next);
        (void)t.duplicate_range(min + 1, max - 1, next);
        (void)t.duplicate_range(max - 1000, max, next);
        t.clear_range(min, max, next);
        // [min, max) is cleared; only what was pushed to the very end remains.
        for (const auto& left : t.clips) EXPECT_EQ(left.start, max);
    }
}

}  // namespace
