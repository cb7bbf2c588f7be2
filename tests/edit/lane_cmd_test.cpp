// The arrangement's gesture commands: each live change recomputes from the
// pressed values, and a whole gesture is one undo step.
#include <functional>

#include "edit/clips.hpp"
#include "edit_fixture.hpp"

namespace {

using edfix::add;
using edfix::audio_clip;

TEST(LaneGestures, TrimMovesEveryListedEdgeByTheGrabbedClipsAmountAsOneStep) {
    auto s = edfix::session(2);
    const auto a = add(s, 0, audio_clip(s.project, 48000, 48000));
    const auto b = add(s, 1, audio_clip(s.project, 96000, 48000));
    // a clip on the first track that the trimmed start runs over
    const auto n = add(s, 0, audio_clip(s.project, 0, 40000));
    // both clips start a second into their recordings, so their starts can move back
    edit::clip_by_id(s.project, a)->offset = 48000;
    edit::clip_by_id(s.project, b)->offset = 48000;
    // Copies of both clips as they were when the button went down. Every trim_live call works from
    // these, so the three calls below do not add up.
    const std::vector<model::Clip> pressed = {*edit::clip_by_id(s.project, a), *edit::clip_by_id(s.project, b)};
    edfix::round_trip(s, [&] {
        // several frames of the pointer: only the last counts
        for (std::int64_t to : {40000, 30000, 24000}) s.trim_live(pressed, a, false, to);
        // Ends the gesture: the clips under the trimmed ones are cut back and the whole drag
        // becomes one undo step.
        s.finish_trim({a, b});
    });
    EXPECT_EQ(edit::clip_by_id(s.project, a)->start, 24000);
    // The grabbed start moves by 24000 - 48000 = -24000 and the end stays at 96000, which gives
    // 72000 frames. The other clip's start moves by the same amount, from 96000 to 72000, and its
    // end stays at 144000.
    EXPECT_EQ(edit::clip_by_id(s.project, a)->len, 72000);
    EXPECT_EQ(edit::clip_by_id(s.project, b)->start, 72000);
    EXPECT_EQ(edit::clip_by_id(s.project, b)->end(), 144000);
    // the neighbour the trimmed clip now covers is cut back
    EXPECT_EQ(edit::clip_by_id(s.project, n)->end(), 24000);
}

TEST(LaneGestures, TrimEndNeverLeavesLessThanTheShortestClip) {
    auto s = edfix::session(1);
    const auto a = add(s, 0, audio_clip(s.project, 1000, 1000));
    const std::vector<model::Clip> pressed = {*edit::clip_by_id(s.project, a)};
    // The end is dragged to 0, ahead of the clip's start at 1000. The length stops at 64 frames
    // instead of going negative.
    s.trim_live(pressed, a, true, 0);
    EXPECT_EQ(edit::clip_by_id(s.project, a)->len, 64);
}

TEST(LaneGestures, FadesFollowThePointerOnEverySelectedClipWithinItsRoom) {
    struct Case {
        bool out;
        std::int64_t at;
        std::int64_t grabbed, other;  // the fades that result
    };
    // The grabbed clip runs from 1000 to 11000 with fades of 2000. A fade-in dragged to 6000 is
    // 5000 long; a fade-out dragged to 2000 would be 9000 but is held to 10000 - 2000 = 8000, so
    // that it does not run into the other fade. The second clip has room for 3000 - 1000 = 2000. A
    // pointer outside the clip on the fade's own side gives 0.
    for (const Case& c : {Case{false, 6000, 5000, 2000}, Case{false, -500, 0, 0}, Case{true, 2000, 8000, 2000},
                          Case{true, 30000, 0, 0}}) {
        auto s = edfix::session(2);
        const auto a = add(s, 0, audio_clip(s.project, 1000, 10000));
        const auto b = add(s, 1, audio_clip(s.project, 0, 3000));
        edit::clip_by_id(s.project, a)->fade_out = 2000;
        edit::clip_by_id(s.project, a)->fade_in = 2000;
        edit::clip_by_id(s.project, b)->fade_out = 1000;
        edit::clip_by_id(s.project, b)->fade_in = 1000;
        s.sel_clips = {a, b};
        // The fades set up above go into the history here, so that the step counted below is the
        // gesture's alone.
        s.commit();
        const auto steps = s.history.undo_list().size();
        s.fade_live(a, c.out, c.at);
        s.end_value_gesture();
        const auto* ca = edit::clip_by_id(s.project, a);
        const auto* cb = edit::clip_by_id(s.project, b);
        EXPECT_EQ(c.out ? ca->fade_out : ca->fade_in, c.grabbed) << c.at;
        EXPECT_EQ(c.out ? cb->fade_out : cb->fade_in, c.other) << c.at;
        EXPECT_EQ(s.history.undo_list().size(), steps + 1);
    }
}

TEST(LaneGestures, GainLoopAndHeightAreHeldToTheirLimits) {
    auto s = edfix::session(1);
    const auto a = add(s, 0, audio_clip(s.project, 0, 4800));
    edfix::round_trip(s, [&] {
        s.clip_gain_live({{a, 3.0f}}, 25.0f);
        s.end_value_gesture();
    });
    // Clip gain is held between -48 and 12 dB, so asking for 25 ends at 12 and asking for -80 ends
    // at -48.
    EXPECT_EQ(edit::clip_by_id(s.project, a)->gain_db, 12.0f);
    s.clip_gain_live({{a, 3.0f}}, -80.0f);
    EXPECT_EQ(edit::clip_by_id(s.project, a)->gain_db, -48.0f);
    edfix::round_trip(s, [&] {
        s.loop_live(4800, 9600);
        s.loop_live(9600, 4800);  // an empty range leaves the last one
        s.end_value_gesture();
    });
    // Setting a range leaves the loop switched on too; there is no separate call for it here.
    EXPECT_TRUE(s.project.loop_on);
    EXPECT_EQ(s.project.loop_start, 4800);
    EXPECT_EQ(s.project.loop_end, 9600);
    const auto t = s.project.tracks[0].id;
    s.track_height_live(t, 20);
    // Track heights are held between 36 and 320: 20 is raised to the lower limit and 900 lowered
    // to the upper one.
    EXPECT_EQ(s.project.tracks[0].height, 36.0f);
    s.track_height_live(t, 900);
    EXPECT_EQ(s.project.tracks[0].height, 320.0f);
}

TEST(LaneGestures, MoveAndCopySelectThePlacedClipsAndSaySo) {
    auto s = edfix::session(2);
    const auto a = add(s, 0, audio_clip(s.project, 0, 4800));
    // Each pair is the row of a track and a copy of the clip as it was when grabbed. finish_move
    // adds the frame and row distances to these, so 0 + 9600 on row 0 + 1 is where the clip lands.
    const auto list = std::vector<std::pair<std::size_t, model::Clip>>{{0, *edit::clip_by_id(s.project, a)}};
    edfix::round_trip(s, [&] { s.finish_move(list, 9600, 1, false); });
    EXPECT_EQ(s.status, "Moved 1 clip");
    EXPECT_TRUE(s.project.tracks[0].clips.empty());
    ASSERT_EQ(s.project.tracks[1].clips.size(), 1u);
    EXPECT_EQ(s.project.tracks[1].clips[0].start, 9600);
    const auto moved = std::vector<std::pair<std::size_t, model::Clip>>{{1, s.project.tracks[1].clips[0]}};
    // The last argument asks for a copy. The distances are those of the move turned round, which
    // puts the copy at frame 0 of the first track.
    edfix::round_trip(s, [&] { s.finish_move(moved, -9600, -1, true); });
    EXPECT_EQ(s.status, "Copied 1 clip");
    ASSERT_EQ(s.project.tracks[0].clips.size(), 1u);
    EXPECT_EQ(s.project.tracks[0].clips[0].start, 0);
    // The selection goes to the copy that was placed, not to the clip it was made from.
    EXPECT_EQ(s.sel_clips, std::set<std::uint64_t>{s.project.tracks[0].clips[0].id});
}

TEST(LaneGestures, SplitMakesTwoClipsOrSaysWhyNot) {
    auto s = edfix::session(1);
    const auto a = add(s, 0, audio_clip(s.project, 0, 4800));
    edfix::round_trip(s, [&] { s.split_clip(a, 2400); });
    ASSERT_EQ(s.project.tracks[0].clips.size(), 2u);
    EXPECT_EQ(s.project.tracks[0].clips[1].start, 2400);
    const auto steps = s.history.undo_list().size();
    // The position comes to 11, which would leave a first part of 11 frames, under the limit of
    // 64. That the message is not the one for a missing clip shows that the id is still in use
    // after the first split.
    s.split_clip(a, 2401 - 2400 + 10);
    EXPECT_EQ(s.status, "Nothing to split there: both parts must be longer than 64 frames");
    s.split_clip(999999, 10);
    EXPECT_EQ(s.status, "The clip to split is gone");
    // Neither refused split may leave an empty undo step behind.
    EXPECT_EQ(s.history.undo_list().size(), steps);
}

TEST(TrackHeaders, AFolderMovesWithItsTracksAndAMovedTrackJoinsTheFolderItLandsIn) {
    auto s = edfix::session(4);
    const auto ids = [&] {
        std::vector<std::uint64_t> v;
        for (const auto& t : s.project.tracks) v.push_back(t.id);
        return v;
    }();
    const auto folder = s.project.make_folder({ids[1], ids[2]}, "Band", false);
    // tracks: 0, Band, 1, 2, 3
    ASSERT_EQ(s.project.tracks[1].id, folder);
    // Rows are counted before the move, so 5 means below the last of the five rows. The folder
    // takes its two tracks along, and the track that was last ends up above it.
    edfix::round_trip(s, [&] { s.move_track(folder, 5); });
    std::vector<std::uint64_t> order;
    for (const auto& t : s.project.tracks) order.push_back(t.id);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{ids[0], ids[3], folder, ids[1], ids[2]}));
    // the first track dropped below the open folder's header joins it
    edfix::round_trip(s, [&] { s.move_track(ids[0], 3); });
    EXPECT_EQ(s.project.track(ids[0])->parent, folder);
    // and leaves it when moved to the top
    edfix::round_trip(s, [&] { s.move_track(ids[0], 0); });
    EXPECT_EQ(s.project.track(ids[0])->parent, std::nullopt);
    const auto steps = s.history.undo_list().size();
    // The track is on row 0, and a drop at row 1 means just ahead of the next track, which is
    // where it already lies.
    s.move_track(ids[0], 1);  // onto itself: nothing
    EXPECT_EQ(s.history.undo_list().size(), steps);
}

// A moved track takes the folder of the track it is dropped on (the top
// level below the last track), and its routing follows the folder buses it
// leaves and enters; a moved folder keeps its own output.
TEST(TrackHeaders, AMovedTrackTakesTheFolderAndBusOfItsDropRow) {
    struct Case {
        const char* what;
        std::size_t moved, to;                       // rows of the layout below
        std::function<void(app::Session&)> prepare;  // changes to the layout
        std::size_t parent;                          // row of the folder it ends in; 0: the top level
        int out;                                     // 0 the master, 1 A's bus, 2 B's bus
    };
    // rows: 0 t0, 1 A (summing), 2 a1, 3 a2, 4 t3, 5 B (summing), 6 b1
    const std::vector<Case> cases = {
        {"a top track below the last", 0, 7, {}, 0, 0},
        {"a summed track out of its folder", 2, 7, {}, 0, 0},
        {"a summed track into another summing folder", 2, 6, {}, 5, 2},
        {"a master track into a summing folder", 4, 2, {}, 1, 1},
        {"a folder into a summing folder", 1, 6, {}, 5, 0},
        {"a track sent to another bus out of its folder", 2, 7,
         [](app::Session& s) { s.project.tracks[2].ch.output = model::DestBus{*s.project.tracks[5].folder->bus}; }, 0, 2},
        {"a track between two folders on one bus", 2, 6,
         [](app::Session& s) {
             // Both folders share one bus here, and the track in B is sent to it as well. Leaving
             // A and entering B then leads to the same bus, so the moved track's output must not
             // end up at the master.
             s.project.tracks[5].folder->bus = s.project.tracks[1].folder->bus;
             s.project.tracks[6].ch.output = model::DestBus{*s.project.tracks[1].folder->bus};
         },
         5, 1},
    };
    // The layout is built anew for every case, since a move changes the rows that the next case
    // counts on.
    for (const Case& c : cases) {
        auto s = edfix::session(5);
        std::vector<std::uint64_t> ids;
        for (const auto& t : s.project.tracks) ids.push_back(t.id);
        s.project.make_folder({ids[1], ids[2]}, "A", true);
        s.project.make_folder({ids[4]}, "B", true);
        ASSERT_EQ(s.project.tracks.size(), 7u);
        ASSERT_TRUE(s.project.tracks[1].folder && s.project.tracks[5].folder);
        // Confirms that a summing folder sends its tracks to its own bus; the expected outputs in
        // the cases build on this.
        ASSERT_EQ(s.project.tracks[2].ch.output, (model::Dest{model::DestBus{*s.project.tracks[1].folder->bus}}));
        if (c.prepare) c.prepare(s);
        s.commit();
        // Ids are noted by row before the move, because afterwards the row numbers of the cases no
        // longer point at the same tracks.
        std::vector<std::uint64_t> rows;
        for (const auto& t : s.project.tracks) rows.push_back(t.id);
        // Read after prepare has run, so in the case with a shared bus both entries hold the same
        // id. The 0 in front is a filler: an out of 0 is turned into the master below.
        const std::uint64_t buses[3] = {0, *s.project.tracks[1].folder->bus, *s.project.tracks[5].folder->bus};
        const std::uint64_t moved = rows[c.moved];
        const auto steps = s.history.undo_list().size();
        s.move_track(moved, c.to);
        EXPECT_EQ(s.history.undo_list().size(), steps + 1) << c.what;
        const model::Track* t = s.project.track(moved);
        ASSERT_TRUE(t) << c.what;
        // Row 0 holds a plain track and can be no folder, which leaves 0 free to mean the top
        // level.
        EXPECT_EQ(t->parent, c.parent ? std::optional<std::uint64_t>(rows[c.parent]) : std::nullopt) << c.what;
        const model::Dest want = c.out ? model::Dest{model::DestBus{buses[c.out]}} : model::Dest{model::DestMaster{}};
        EXPECT_EQ(t->ch.output, want) << c.what;
        if (c.to == 7) EXPECT_EQ(s.project.tracks.back().id, moved) << c.what;
    }
}

TEST(TrackHeaders, VolumeFollowsTheGroupAndSoloOnlyLeavesOne) {
    auto s = edfix::session(3);
    const auto a = s.project.tracks[0].id, b = s.project.tracks[1].id, c = s.project.tracks[2].id;
    s.new_group({a, b});
    s.project.tracks[1].ch.volume_db = -70.0f;  // below the fader's range: counts as -60
    s.commit();
    s.volume_live(a, -3.0f);
    s.volume_live(a, 20.0f);
    s.end_value_gesture();
    // The 20 asked for is held to the top of the fader's range, 6 dB.
    EXPECT_EQ(s.project.tracks[0].ch.volume_db, 6.0f);
    EXPECT_EQ(s.project.tracks[1].ch.volume_db, -40.0f) << "from -60, held there by the first step";
    EXPECT_EQ(s.project.tracks[2].ch.volume_db, 0.0f) << "not in the group";
    s.set_track_switch(b, app::Session::TrackSwitch::Solo, true);
    EXPECT_TRUE(s.project.track(a)->ch.solo) << "the group links solo";
    // SoloOnly clears the solo of the two linked tracks and sets it on the third, which is outside
    // the group.
    s.set_track_switch(c, app::Session::TrackSwitch::SoloOnly, true);
    EXPECT_FALSE(s.project.track(a)->ch.solo);
    EXPECT_FALSE(s.project.track(b)->ch.solo);
    EXPECT_TRUE(s.project.track(c)->ch.solo);
}

}  // namespace
