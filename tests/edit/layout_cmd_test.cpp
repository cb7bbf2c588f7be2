// The whole-part commands a scripted scene lays itself out with: each heard
// at once, the whole scene one undo step, and what is not there refused
// without a change.
#include <gtest/gtest.h>

#include "edit_fixture.hpp"

namespace {

// Only the kind is filled in and the other fields keep their defaults. That is enough for a track
// to be made from it, and for the refusal test to offer it where no instrument can go.
instrument::Instrument external() {
    instrument::Instrument inst;
    inst.data.kind = "External";
    return inst;
}

// Patterns lie end to end from 0, each 1000 long, so 2 gives 0 to 1000 and 1000 to 2000, while 0
// gives an empty lane. Ids are left unset here because set_lanes_live hands them out.
automation::Lane lane_with_patterns(std::size_t patterns) {
    automation::Lane lane;
    lane.target = automation::Volume{};
    for (std::size_t i = 0; i < patterns; ++i) {
        automation::Pattern p;
        p.start = std::int64_t(i) * 1000;
        p.len = 1000;
        lane.patterns.push_back(p);
    }
    return lane;
}

}  // namespace

TEST(LayoutCommands, AWholeSceneIsOneStep) {
    auto s = edfix::session(3);
    const auto first = s.project.tracks[0].id, second = s.project.tracks[1].id, third = s.project.tracks[2].id;
    const auto held = edfix::add(s, 0, edfix::audio_clip(s.project, 1000, 4000));
    std::uint64_t inst = 0, folder = 0, group = 0;
    std::optional<std::uint64_t> later, overlapping;
    edfix::round_trip(s, [&] {
        inst = s.add_instrument_live(external(), "Synth rack");
        // clips go after those that start no later, and cut none of them
        later = s.add_clip_live(first, edfix::audio_clip(s.project, 1000, 500));
        // Runs from 0 to 3000, so it overlaps the held clip from 1000 on. It must still go in
        // front by its start, with the held clip's length left at 4000.
        overlapping = s.add_clip_live(first, edfix::audio_clip(s.project, 0, 3000));
        const std::uint64_t next = s.project.next_id;
        s.set_lanes_live(second, {lane_with_patterns(2), lane_with_patterns(0), lane_with_patterns(1)}, true);
        // Three lanes and 2 + 0 + 1 patterns take six ids; the empty lane still needs one.
        EXPECT_EQ(s.project.next_id, next + 6);
        group = s.add_group_live(model::Group{}, {first, second});
        folder = s.make_folder_live({third}, "Closed", false, false);
        s.set_arm_live(third, true);
        // The live calls above leave their step open; this closes them together as one.
        s.end_value_gesture();
    });
    const model::Track* t = s.project.track(inst);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->name, "Synth rack");
    EXPECT_FALSE(t->arm) << "a laid-out track is not armed";
    EXPECT_FALSE(s.sel_track) << "nor selected";

    ASSERT_TRUE(later && overlapping);
    EXPECT_NE(*later, held);
    EXPECT_EQ(edfix::starts(*s.project.track(first)), (std::vector<std::int64_t>{0, 1000, 1000}));
    EXPECT_EQ(s.project.track(first)->clips[1].id, held) << "the clip there first stays before the one added at its start";
    EXPECT_EQ(s.project.track(first)->clips[1].len, 4000) << "and is not cut";

    // fresh ids lane by lane, each lane before its patterns
    const auto& lanes = s.project.track(second)->auto_;
    ASSERT_EQ(lanes.size(), 3u);
    // With n as the first lane's id, its patterns are n+1 and n+2, the empty lane is n+3, the last
    // lane n+4 and its pattern n+5.
    EXPECT_EQ(lanes[0].patterns[0].id, lanes[0].id + 1);
    EXPECT_EQ(lanes[0].patterns[1].id, lanes[0].id + 2);
    EXPECT_EQ(lanes[1].id, lanes[0].id + 3);
    EXPECT_EQ(lanes[2].id, lanes[0].id + 4);
    EXPECT_EQ(lanes[2].patterns[0].id, lanes[0].id + 5);
    EXPECT_TRUE(s.project.track(second)->auto_open);

    EXPECT_EQ(s.project.track(first)->group, group);
    EXPECT_EQ(s.project.track(second)->group, group);
    ASSERT_TRUE(s.project.track(folder) && s.project.track(folder)->folder);
    EXPECT_FALSE(s.project.track(folder)->folder->open);
    EXPECT_TRUE(s.project.track(third)->arm);
}

TEST(LayoutCommands, WhatIsNotThereIsRefusedUnchanged) {
    auto s = edfix::session(2);
    const auto folder = s.make_folder({s.project.tracks[1].id}, "Folder", false);
    const model::Clip clip = edfix::audio_clip(s.project, 0, 100);  // on no track
    s.commit();
    // Taken after the commit, so that making the folder counts neither as a change nor as a step
    // in the checks below.
    const auto print = app::fingerprint(s.project);
    const auto steps = s.history.undo_list().size();

    // The folder is a real track that takes no clips, whereas 999 names no track at all; both are
    // refused alike.
    EXPECT_FALSE(s.add_clip_live(folder, clip));
    EXPECT_FALSE(s.add_clip_live(999, clip));
    EXPECT_FALSE(s.add_take_live(999, 1, 0, 100));
    EXPECT_FALSE(s.set_clip_live(clip));
    EXPECT_FALSE(s.set_lanes_live(999, {lane_with_patterns(1)}, true));
    EXPECT_FALSE(s.set_sends_live(model::NodeBus{999}, {model::SendSlot{}}));
    EXPECT_FALSE(s.replace_instrument_live(folder, external()));
    EXPECT_FALSE(s.replace_instrument_live(999, external()));
    s.set_arm_live(999, true);
    s.rename_track_live(999, "Nobody");
    // The track exists this time, but an empty name is not taken.
    s.rename_track_live(s.project.tracks[0].id, "");
    EXPECT_EQ(app::fingerprint(s.project), print);
    s.end_value_gesture();
    EXPECT_EQ(s.history.undo_list().size(), steps) << "nothing changed: no step";
}
