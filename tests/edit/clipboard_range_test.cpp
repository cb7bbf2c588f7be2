/*
 * Runs copy, cut, paste, range edits and loop edits on small sessions and checks the clip starts,
 * the selection, the status sentence and the undo list they leave. Times are in samples, and the
 * status texts count 48000 of them as 1.00 s. Copying fills the session's own board, which a later
 * paste reads, and puts only a sentence on the system clipboard. Many edits run as a lambda inside
 * edfix::round_trip, while checks that an edit adds no undo step call the session directly and
 * compare the length of the undo list. The loop tests share a fixture with one loop, a folder
 * track and an automation lane.
 */
#include "edit_fixture.hpp"

namespace {

using app::LoopEdit;
using app::RangeSel;
using edfix::add;
using edfix::audio_clip;
using edfix::starts;

// The target is the selected track at the locator, or the copied clip's own track while no other
// is selected. On track 0 the place at 1000 is taken until 2000, so the paste moves to 2000; track
// 2 is empty, so there it stays at 1000.
TEST(Clipboard, CopyRegionsAndPasteAtTheLocator) {
    auto s = edfix::session(3);
    const auto a = add(s, 0, audio_clip(s.project, 1000, 1000));
    s.sel_clips = {a};
    s.copy();
    EXPECT_EQ(s.status, "Copied 1 clip");
    EXPECT_EQ(s.system_clipboard, "1 clips copied in Tundrel Studio Pro");
    // Locator at the copied place, same track: the copy lands right after it.
    s.locator = 1000;
    edfix::round_trip(s, [&] { s.paste(); });
    EXPECT_EQ(s.status, "Pasted 1 clip");
    EXPECT_EQ(starts(s.project.tracks[0]), (std::vector<std::int64_t>{1000, 2000}));
    // Another selected track: the same time there.
    s.sel_track = s.project.tracks[2].id;
    edfix::round_trip(s, [&] { s.paste(); });
    EXPECT_EQ(starts(s.project.tracks[2]), (std::vector<std::int64_t>{1000}));
    // The clipboard stays: pasting again at a moved locator.
    s.locator = 5000;
    edfix::round_trip(s, [&] { s.paste(); });
    EXPECT_EQ(starts(s.project.tracks[2]), (std::vector<std::int64_t>{1000, 5000}));
    // Each paste replaces the selection with what it pasted, so three pastes still leave one
    // selected clip.
    EXPECT_EQ(s.sel_clips.size(), 1u);
}

TEST(Clipboard, RangeCopyKeepsEmptyLeadingTracksAndSkipsFoldersAndAutomation) {
    auto s = edfix::session(6);
    add(s, 4, audio_clip(s.project, 0, 1000));
    add(s, 5, audio_clip(s.project, 0, 1000));
    // Both track indices are inclusive and the end time is exclusive: tracks 3, 4 and 5, samples
    // 200 up to 800. Track 3 is empty but still counts as the first row of the copy.
    s.range = RangeSel{3, 5, 200, 800};
    s.copy();
    EXPECT_EQ(s.status, "Copied the selection (2 parts)");
    EXPECT_EQ(s.system_clipboard, "2 clip parts copied in Tundrel Studio Pro");
    s.range.reset();
    s.sel_track = s.project.tracks[0].id;
    s.locator = 200;
    // Rows keep their distance from the first copied track: 3 goes to 0, 4 to 1 and 5 to 2.
    // Without the empty row the parts would land on tracks 0 and 1. Each part is 800 - 200 = 600
    // long.
    edfix::round_trip(s, [&] { s.paste(); });
    ASSERT_EQ(s.project.tracks[1].clips.size(), 1u);
    EXPECT_EQ(s.project.tracks[1].clips[0].len, 600);
    EXPECT_EQ(s.project.tracks[2].clips.size(), 1u);
    // Onto a folder and an automation track: skipped, no step.
    s.project.tracks[1].folder = model::Folder{};
    s.project.tracks[2].automates = model::NodeMaster{};
    // The direct changes to the tracks are committed before the steps are counted, so the count
    // compares the paste alone.
    s.commit();
    const auto steps = s.history.undo_list().size();
    // Emptied so that the check below can tell a paste that says nothing from one that leaves the
    // earlier message standing.
    s.status.clear();
    s.paste();
    EXPECT_EQ(s.history.undo_list().size(), steps);
    EXPECT_EQ(s.status, "");
}

TEST(Clipboard, NothingInTheRangeKeepsTheBoard) {
    auto s = edfix::session(2);
    const auto a = add(s, 0, audio_clip(s.project, 0, 100));
    s.sel_clips = {a};
    s.copy();
    s.sel_clips.clear();
    // No clip lies between 5000 and 6000, so this copy is refused and the board must still hold
    // the clip from the first copy.
    s.range = RangeSel{0, 1, 5000, 6000};
    s.copy();
    EXPECT_EQ(s.status, "Nothing in the selection to copy");
    ASSERT_EQ(s.board.regions.size(), 1u);
    EXPECT_EQ(s.board.regions[0].second.id, a);
    // A range past the last track copies from the tracks that exist.
    add(s, 1, audio_clip(s.project, 0, 100));
    // The project has tracks 0 and 1 only, so rows 2 to 4 are dropped and the clip on track 1
    // gives the single part.
    s.range = RangeSel{1, 4, 0, 50};
    s.copy();
    EXPECT_EQ(s.status, "Copied the selection (1 part)");
}

// Cut picks its target in order: a range with some length, then selected clips, then the selected
// track. The three parts of the test take one case each.
TEST(Clipboard, CutRegionsRangeAndTracks) {
    auto s = edfix::session(3);
    const auto a = add(s, 0, audio_clip(s.project, 0, 1000));
    add(s, 1, audio_clip(s.project, 0, 1000));
    // An empty range with regions selected cuts the regions.
    s.range = RangeSel{0, 0, 10, 10};
    s.sel_clips = {a};
    edfix::round_trip(s, [&] { s.cut(); });
    EXPECT_TRUE(s.project.tracks[0].clips.empty());
    // Cutting clips leaves the message of the copy it starts with, while cutting a range ends with
    // the message of the deletion.
    EXPECT_EQ(s.status, "Copied 1 clip");
    s.range = RangeSel{1, 1, 200, 400};
    edfix::round_trip(s, [&] { s.cut(); });
    EXPECT_EQ(s.status, "Deleted the selection");
    // Taking 200 to 400 out of a clip from 0 to 1000 leaves 0 to 200 and 400 to 1000; the gap is
    // not closed.
    EXPECT_EQ(starts(s.project.tracks[1]), (std::vector<std::int64_t>{0, 400}));
    EXPECT_EQ(s.board.regions.size(), 1u);
    // Tracks: nothing selected but a track.
    s.sel_clips.clear();
    // The range is not reset by the test, so this step also relies on the range cut leaving none
    // behind that would be cut first.
    s.sel_track = s.project.tracks[2].id;
    edfix::round_trip(s, [&] { s.cut(); });
    EXPECT_EQ(s.project.tracks.size(), 2u);
    EXPECT_EQ(s.board.kind, app::Board::Kind::Tracks);
}

TEST(Clipboard, PastedTracksGetCopyOnceAndTheSelectedFolder) {
    auto s = edfix::session(2);
    s.project.tracks[0].name = "Bass";
    add(s, 0, audio_clip(s.project, 0, 100));
    s.copy_tracks({s.project.tracks[0].id});
    EXPECT_EQ(s.status, "Copied 1 track");
    EXPECT_EQ(s.system_clipboard, "1 tracks copied in Tundrel Studio Pro");
    s.sel_track = s.project.tracks[0].id;
    edfix::round_trip(s, [&] { s.paste(); });
    ASSERT_EQ(s.project.tracks.size(), 3u);
    EXPECT_EQ(s.project.tracks[1].name, "Bass copy");
    // A pasted track's clips get ids of their own, since selections and edits find clips by id.
    EXPECT_NE(s.project.tracks[1].clips[0].id, s.project.tracks[0].clips[0].id);
    EXPECT_EQ(s.status, "Pasted 1 track");
    s.paste();  // after the pasted track, which is now the selected one
    // The second paste goes in at index 2, behind the first one, and the name does not grow to
    // "Bass copy copy".
    EXPECT_EQ(s.project.tracks[2].name, "Bass copy");
}

TEST(Range, DeleteSplitAndDuplicate) {
    auto s = edfix::session(2);
    add(s, 0, audio_clip(s.project, 0, 96000));
    s.range = RangeSel{0, 1, 24000, 72000};
    edfix::round_trip(s, [&] { s.split_range(); });
    EXPECT_EQ(starts(s.project.tracks[0]), (std::vector<std::int64_t>{0, 24000, 72000}));
    // Only the piece inside the range, 24000 to 72000, is selected after the split.
    EXPECT_EQ(s.sel_clips, std::set<std::uint64_t>{s.project.tracks[0].clips[1].id});
    s.range = RangeSel{0, 1, 0, 48000};
    edfix::round_trip(s, [&] { s.duplicate_range(); });
    EXPECT_EQ(s.status, "Duplicated the selection (1.00 s)");
    EXPECT_EQ(s.range, (RangeSel{0, 1, 48000, 96000}));
    EXPECT_EQ(s.locator, 48000);
    // The range 0 to 48000 holds one whole piece and the first half of the next, so the copy
    // consists of two clips, and both are selected.
    EXPECT_EQ(s.sel_clips.size(), 2u);
    s.range = RangeSel{0, 1, 10, 10};
    s.sel_clips = {1};
    // Even with an empty range the call reports a deletion and drops both the range and the clip
    // selection.
    s.delete_range();
    EXPECT_EQ(s.status, "Deleted the selection");
    EXPECT_FALSE(s.range);
    EXPECT_TRUE(s.sel_clips.empty());
}

// The loop runs from 48000 to 96000. On track 0 one automation point lies inside it and one after
// it, and the pattern, 90000 to 110000, crosses its end. Track 2 is a folder.
struct LoopFixture {
    app::Session s = edfix::session(3);
    LoopFixture() {
        s.project.loop_start = 48000;
        s.project.loop_end = 96000;
        s.project.tracks[2].folder = model::Folder{};
        automation::Lane lane;
        lane.points = {{50000, 0.5f, 0}, {100000, 0.2f, 0}};
        automation::Pattern pat;
        pat.start = 90000;
        pat.len = 20000;
        lane.patterns = {pat};
        s.project.tracks[0].auto_.push_back(lane);
    }
};

TEST(Loop, Refusals) {
    LoopFixture f;
    f.s.project.loop_end = f.s.project.loop_start;
    f.s.loop_edit(LoopEdit::Erase, false);
    EXPECT_EQ(f.s.status, "Set a loop first: drag in the loop bar above the ruler");
    f.s.project.loop_end = 96000;
    // The flag limits the edit to selected tracks, and the loop is valid again, so the missing
    // selection is what stops it.
    f.s.loop_edit(LoopEdit::Erase, true);
    EXPECT_EQ(f.s.status, "No tracks are selected");
}

TEST(Loop, EditsByKind) {
    // Erase trims the first region to 40000 to 48000 and leaves the second in place. DeleteTime
    // also moves the second from 120000 to 72000 and drops the pattern, which Erase keeps.
    // InsertTime splits the first at 48000 and moves its rest to 96000.
    struct Case {
        LoopEdit kind;
        std::vector<std::int64_t> starts0;  // track 0 after the edit
        std::size_t points, patterns;
        std::int64_t loop_start;
        const char* status;
    };
    // Track 0: a region across the loop start [40000, 60000) and one after it at 120000.
    const Case cases[] = {
        // The copy replaces what lay after the loop.
        {LoopEdit::Duplicate, {40000, 96000}, 2, 1, 96000,
         "Duplicated the loop on all tracks (1.00 s); the loop moved onto the copy"},
        {LoopEdit::DuplicatePush, {40000, 96000, 168000}, 2, 1, 96000,
         "Duplicated the loop on all tracks (1.00 s) and pushed what came after it later"},
        {LoopEdit::Erase, {40000, 120000}, 1, 1, 48000, "Erased inside the loop on all tracks"},
        {LoopEdit::DeleteTime, {40000, 72000}, 1, 0, 48000, "Removed the loop's 1.00 s on all tracks and closed the gap"},
        {LoopEdit::InsertTime, {40000, 96000, 168000}, 2, 1, 48000, "Inserted 1.00 s of empty time at the loop on all tracks"},
        {LoopEdit::KeepOnly, {48000}, 2, 1, 48000, "Kept only the loop on all tracks"},
    };
    for (const auto& c : cases) {
        // A new session for each case, so that no edit starts from the result of another.
        LoopFixture f;
        auto& s = f.s;
        add(s, 0, audio_clip(s.project, 40000, 20000));
        add(s, 0, audio_clip(s.project, 120000, 1000));
        add(s, 2, audio_clip(s.project, 0, 200000));  // on the folder: never changed
        edfix::round_trip(s, [&] { s.loop_edit(c.kind, false); });
        EXPECT_EQ(starts(s.project.tracks[0]), c.starts0) << c.status;
        EXPECT_EQ(s.project.tracks[0].auto_[0].points.size(), c.points) << c.status;
        EXPECT_EQ(s.project.tracks[0].auto_[0].patterns.size(), c.patterns) << c.status;
        EXPECT_EQ(s.project.loop_start, c.loop_start) << c.status;
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.project.tracks[2].clips.size(), 1u);
        EXPECT_EQ(s.project.tracks[2].clips[0].len, 200000);
    }
}

// The 64-sample rule at the loop's edges: a region that crosses the loop
// end by less is not split, so a pushed duplicate is laid over its tail; a
// region that starts on the loop start moves whole when time is inserted.
TEST(Loop, CutsCloserThanSixtyFourSamplesAreNotMade) {
    {
        LoopFixture f;
        auto& s = f.s;
        // The clip ends at 96030, 30 samples past the loop end. Its copy starts at 50000 + 48000 =
        // 98000, yet the original is trimmed at 96000, where the copied span begins, not where the
        // copied clip does.
        add(s, 0, audio_clip(s.project, 50000, 96030 - 50000));
        s.loop_edit(LoopEdit::DuplicatePush, false);
        EXPECT_EQ(starts(s.project.tracks[0]), (std::vector<std::int64_t>{50000, 98000}));
        ASSERT_EQ(s.project.tracks[0].clips.size(), 2u);
        EXPECT_EQ(s.project.tracks[0].clips[0].len, 46000) << "its tail under the copy is cut away";
        EXPECT_EQ(s.project.tracks[0].clips[1].len, 46000);
    }
    {
        LoopFixture f;
        auto& s = f.s;
        add(s, 0, audio_clip(s.project, 48000, 1000));
        add(s, 1, audio_clip(s.project, 47970, 1000));  // the loop start 30 samples in: not split, so it stays
        s.loop_edit(LoopEdit::InsertTime, false);
        EXPECT_EQ(starts(s.project.tracks[0]), (std::vector<std::int64_t>{96000}));
        EXPECT_EQ(s.project.tracks[0].clips[0].len, 1000);
        EXPECT_EQ(starts(s.project.tracks[1]), (std::vector<std::int64_t>{47970}));
        EXPECT_EQ(s.project.tracks[1].clips[0].len, 1000) << "30 samples inside: not split";
    }
}

TEST(Loop, SelectRegionsAndSelectedTracksFlag) {
    LoopFixture f;
    auto& s = f.s;
    add(s, 0, audio_clip(s.project, 40000, 20000));
    const auto b = add(s, 1, audio_clip(s.project, 60000, 1000));
    add(s, 1, audio_clip(s.project, 0, 1000));
    s.sel_clips = {b};
    const auto steps = s.history.undo_list().size();
    s.loop_edit(LoopEdit::SelectRegions, true);  // only the track of the selected region
    EXPECT_EQ(s.status, "Selected 1 regions in the loop");
    // Selecting is not an edit, so it adds no undo step.
    EXPECT_EQ(s.history.undo_list().size(), steps);
    s.loop_edit(LoopEdit::SelectRegions, false);
    EXPECT_EQ(s.status, "Selected 2 regions in the loop");
    // The call before selected clips on tracks 0 and 1; without this reset the erase would reach
    // track 0 too.
    s.sel_clips = {b};
    s.loop_edit(LoopEdit::Erase, true);
    EXPECT_EQ(s.status, "Erased inside the loop on selected tracks");
    EXPECT_EQ(s.project.tracks[0].clips.size(), 1u);
    EXPECT_EQ(s.project.tracks[1].clips.size(), 1u);
    EXPECT_EQ(app::loop_edit_label(LoopEdit::InsertTime), std::string("Insert empty time at loop"));
}

}  // namespace
