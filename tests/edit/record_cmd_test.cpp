// Record arming and the landing of a recording's takes: what each command
// sets, that it is one undo step which undo takes back, and the tracks a
// click on a record key leaves armed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "edit/record_cmd.hpp"
#include "edit_fixture.hpp"

namespace {

// Three audio tracks, the first two in a group (which arms as one when
// `group_arms`); `armed` says which are armed to begin with.
app::Session three(std::vector<bool> armed, bool group_arms) {
    // Built unarmed by hand rather than through a command, so the group and arms are plain
    // starting state. The group must have its id and arm flag before it is pushed, since the
    // project holds a copy.
    auto s = edfix::session(3);
    model::Group g;
    g.id = s.project.take_id();
    g.arm = group_arms;
    s.project.groups.push_back(g);
    // Reads entries 0 to 2 unchecked, so `armed` must hold at least three values.
    for (std::size_t i = 0; i < 3; ++i) s.project.tracks[i].arm = armed[i];
    s.project.tracks[0].group = g.id;
    s.project.tracks[1].group = g.id;
    return s;
}

// One click on a record key: the arms before it, the click and its two ways of keeping other
// tracks armed, and the arms expected after it. `name` becomes the test's suffix, so it must be
// unique and made of letters, digits or underscores.
struct ArmCase {
    const char* name;
    std::vector<bool> armed;
    bool group_arms;
    std::size_t click;
    bool keep_others;
    bool multi_arm;
    std::vector<bool> after;
};

class ToggleArm : public ::testing::TestWithParam<ArmCase> {};

// Runs one case: builds the arms, toggles inside round_trip, then compares the arms of every
// track, so a change to a track that was not clicked fails too.
TEST_P(ToggleArm, SetsTheArmsInOneStep) {
    const ArmCase& c = GetParam();
    auto s = three(c.armed, c.group_arms);
    s.multi_arm = c.multi_arm;
    // Cleared first, so that a true value afterwards can only come from the toggle.
    s.want_input = false;
    edfix::round_trip(s, [&] { app::toggle_arm(s, c.click, c.keep_others); });
    std::vector<bool> got;
    for (const auto& t : s.project.tracks) got.push_back(t.arm);
    EXPECT_EQ(got, c.after);
    // an audio track armed wants the input; one disarmed does not
    EXPECT_EQ(s.want_input, c.after[c.click]);
}

// The first three cases start alike, with track 2 armed and track 0 clicked. With neither flag set
// track 2 is disarmed; with keep_others or multi_arm it stays armed. In the group cases tracks 0
// and 1 are the group: clicking 1 arms both and disarms 2, while clicking 0 when all are armed
// disarms the pair and leaves 2 alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToggleArm,
    ::testing::Values(ArmCase{"ArmingDisarmsTheOthers", {false, false, true}, false, 0, false, false, {true, false, false}},
                      ArmCase{"ShiftKeepsTheOthers", {false, false, true}, false, 0, true, false, {true, false, true}},
                      ArmCase{"MultiArmKeepsTheOthers", {false, false, true}, false, 0, false, true, {true, false, true}},
                      ArmCase{"DisarmingLeavesTheOthers", {true, false, true}, false, 2, false, false, {true, false, false}},
                      ArmCase{"AGroupThatArmsArmsAsOne", {false, false, true}, true, 1, false, false, {true, true, false}},
                      ArmCase{"AGroupThatArmsDisarmsAsOne", {true, true, true}, true, 0, false, false, {false, false, true}},
                      ArmCase{"AGroupThatDoesNotArmLeavesItsOthers", {false, false, true}, false, 1, false, false,
                              {false, true, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToggleArm, AnIndexPastTheEndChangesNothing) {
    auto s = three({true, false, false}, false);
    // Settles the setup before the steps are counted, so that a later difference belongs to the
    // call.
    s.commit();
    const auto steps = s.history.undo_list().size();
    const auto before = app::fingerprint(s.project);
    // Index 3 is the first one past the three tracks.
    app::toggle_arm(s, 3, false);
    EXPECT_EQ(app::fingerprint(s.project), before);
    EXPECT_EQ(s.history.undo_list().size(), steps);
}

// Arming the selected track as recording starts is heard at once and left
// for the takes' step: it makes no step of its own.
TEST(ArmToRecord, ArmsWithoutAStep) {
    auto s = three({false, false, false}, false);
    s.commit();
    const auto steps = s.history.undo_list().size();
    // Lowered first, so that finding it raised shows the arming itself asked for the new plan.
    s.replan = false;
    EXPECT_TRUE(app::arm_to_record(s, s.project.tracks[2].id));
    EXPECT_TRUE(s.project.tracks[2].arm);
    EXPECT_TRUE(s.replan);
    EXPECT_EQ(s.history.undo_list().size(), steps);
    // No track has this id, and the false result tells the caller that nothing was armed.
    EXPECT_FALSE(app::arm_to_record(s, 999999));
}

// One channel of zeros, as a vector of floats made from a size is zero-filled. `frames` must not
// be negative, because the cast to size_t would turn it into a huge size.
model::AudioRef silence(std::int64_t frames) {
    return std::make_shared<const model::Audio>(model::Audio::make("take", {std::vector<float>(std::size_t(frames))}));
}

// A MIDI clip with one note over its first half: a length of 96000 gives a note of 48000 frames.
// No id is set here; a test that inserts the clip itself takes one first. The pitch is narrowed to
// eight bits.
model::Clip notes_clip(std::int64_t start, std::int64_t len, int pitch) {
    model::Clip c;
    c.name = "Recording";
    c.start = start;
    c.len = len;
    midi::Note n;
    n.pitch = static_cast<std::uint8_t>(pitch);
    n.vel = 100;
    n.start = 0;
    n.len = len / 2;
    c.notes = std::make_shared<const std::vector<midi::Note>>(std::vector<midi::Note>{n});
    return c;
}

// Lands one take of each kind in a single call and checks where each went. The audio take brings a
// new source with it, the MIDI take only a clip.
TEST(LandTakes, AudioAndMidiTakesLandAsOneStep) {
    auto s = edfix::session(2);
    const std::uint64_t audio_track = s.project.tracks[0].id;
    const std::uint64_t midi_track = s.project.tracks[1].id;
    std::optional<std::uint64_t> last;
    edfix::round_trip(s, [&] {
        last = app::land_takes(s, {{audio_track, "/tmp/a 1.wav", silence(4800), 48000, 4800}},
                               {{midi_track, notes_clip(96000, 96000, 60)}}, false);
    });
    ASSERT_EQ(s.project.sources.size(), 1u);
    EXPECT_EQ(s.project.sources[0].path, "/tmp/a 1.wav");
    // A source without a tempo reads as 0 and fails the check instead of throwing.
    EXPECT_DOUBLE_EQ(s.project.sources[0].bpm.value_or(0), 120.0);
    ASSERT_EQ(s.project.tracks[0].clips.size(), 1u);
    EXPECT_EQ(s.project.tracks[0].clips[0].start, 48000);
    EXPECT_EQ(s.project.tracks[0].clips[0].len, 4800);
    EXPECT_EQ(s.project.tracks[0].clips[0].source, s.project.sources[0].id);
    ASSERT_EQ(s.project.tracks[1].clips.size(), 1u);
    EXPECT_EQ(s.project.tracks[1].clips[0].start, 96000);
    ASSERT_TRUE(last);
    // With both kinds landed, the id handed back is that of the MIDI clip.
    EXPECT_EQ(*last, s.project.tracks[1].clips[0].id);
}

// A MIDI take over a clip replaces it, or is merged into it.
TEST(LandTakes, AMidiTakeReplacesOrMergesWithWhatItOverlaps) {
    for (const bool replace : {true, false}) {
        SCOPED_TRACE(replace ? "replace" : "overdub");
        auto s = edfix::session(1);
        model::Clip old = notes_clip(0, 96000, 48);
        // Inserted directly, so the clip needs an id from the project's counter.
        old.id = s.project.take_id();
        s.project.tracks[0].insert(old, s.project.next_id);
        const std::uint64_t track = s.project.tracks[0].id;
        edfix::round_trip(s, [&] { app::land_takes(s, {}, {{track, notes_clip(0, 96000, 72)}}, replace); });
        std::vector<int> pitches;
        for (const auto& c : s.project.tracks[0].clips)
            if (c.notes)
                for (const auto& n : *c.notes) pitches.push_back(n.pitch);
        // Sorted because the check is about which notes remain, not their order or how many clips
        // hold them.
        std::sort(pitches.begin(), pitches.end());
        const std::vector<int> want = replace ? std::vector<int>{72} : std::vector<int>{48, 72};
        EXPECT_EQ(pitches, want);
    }
}

TEST(LandTakes, NothingToLandMakesNoStep) {
    auto s = edfix::session(1);
    s.commit();
    const auto steps = s.history.undo_list().size();
    // The only take names a track that does not exist, so nothing lands and the returned optional
    // is empty.
    EXPECT_FALSE(app::land_takes(s, {}, {{999999, notes_clip(0, 96000, 60)}}, false));
    EXPECT_EQ(s.history.undo_list().size(), steps);
    EXPECT_TRUE(s.project.tracks[0].clips.empty());
}

}  // namespace
