// The clip and track properties the arrangement's menus and inspector set:
// each a single undo step that undo and redo take back and forth.
#include <gtest/gtest.h>

#include "edit_fixture.hpp"

namespace {

// Small sessions are built with the edfix helpers, one command at a time is applied, and the
// project and the length of the undo list are read back. Plain commands run inside
// edfix::round_trip, while the live ones change the project at once and leave the recording to
// end_value_gesture, which closes the whole gesture as one step. Commands with nothing valid to
// change must leave the undo list as long as it was. Where a test writes project fields directly,
// it commits them before the command, so that the setup stays out of the step being tested.
model::Clip comped(model::Project& p, std::int64_t start, std::size_t takes) {
    model::Clip c = edfix::audio_clip(p, start, 48000, 100);
    // Take i plays source 100 + i, so the clip's source later shows which take is in use.
    for (std::size_t i = 0; i < takes; ++i) c.takes.push_back({100 + i, 0, "Take " + std::to_string(i + 1)});
    // A single segment from 0 on, playing the first take.
    c.comp = {{0, 0}};
    return c;
}

}  // namespace

TEST(ClipCommands, ColourMuteAndTakesAreOneStepEach) {
    auto s = edfix::session(2);
    const auto a = edfix::add(s, 0, edfix::audio_clip(s.project, 0, 1000));
    const auto b = edfix::add(s, 1, edfix::audio_clip(s.project, 5000, 1000));
    // Added to the second track after b, so it is clip 1 there, which the later checks index.
    const auto c = edfix::add(s, 1, comped(s.project, 20000, 3));
    const model::Colour red{0xE2, 0x52, 0x40};

    edfix::round_trip(s, [&] { s.set_clip_colour({a, b}, red); });
    EXPECT_EQ(s.project.tracks[0].clips[0].color, red);
    EXPECT_EQ(s.project.tracks[1].clips[0].color, red);
    EXPECT_FALSE(s.project.tracks[1].clips[1].color) << "only the clips named";
    // An empty colour takes the clip's own colour away again.
    edfix::round_trip(s, [&] { s.set_clip_colour({a, b}, std::nullopt); });
    EXPECT_FALSE(s.project.tracks[0].clips[0].color);

    // nothing to change: no step
    const auto steps = s.history.undo_list().size();
    // The colour was already cleared above, and the next call names a clip that does not exist;
    // neither may leave an empty undo step.
    s.set_clip_colour({a}, std::nullopt);
    s.set_clip_colour({999}, red);
    EXPECT_EQ(s.history.undo_list().size(), steps);

    edfix::round_trip(s, [&] { s.set_clips_muted({a, c}, true); });
    EXPECT_TRUE(s.project.tracks[0].clips[0].muted);
    EXPECT_TRUE(s.project.tracks[1].clips[1].muted);

    // the second take over the whole clip, and its source
    edfix::round_trip(s, [&] { s.use_take(1, c, 1); });
    const model::Clip& cc = s.project.tracks[1].clips[1];
    ASSERT_EQ(cc.comp.size(), 1u);
    // The old segment began at 0. The one replacing it begins far below zero, so no part of the
    // clip lies before it.
    EXPECT_EQ(cc.comp[0].at, -2305843009213693952LL);
    EXPECT_EQ(cc.comp[0].take, 1u);
    // The clip's own source follows the take: 100 + 1.
    EXPECT_EQ(cc.source, 101u);
    // a clip looked for on the wrong track changes nothing
    const auto print = app::fingerprint(s.project);
    s.use_take(0, c, 2);
    EXPECT_EQ(app::fingerprint(s.project), print);

    edfix::round_trip(s, [&] { s.delete_take(1, c, 0); });
    EXPECT_EQ(s.project.tracks[1].clips[1].takes.size(), 2u);
    // Brings the takes from two down to one. The step count is read after this, so it measures
    // only the refused deletion.
    s.delete_take(1, c, 0);
    const auto before_last = s.history.undo_list().size();
    s.delete_take(1, c, 0);  // the last take stays
    EXPECT_EQ(s.project.tracks[1].clips[1].takes.size(), 1u);
    EXPECT_EQ(s.history.undo_list().size(), before_last);
}

TEST(ClipCommands, LiveGainFadesAndNameEndInOneStep) {
    auto s = edfix::session(1);
    const auto a = edfix::add(s, 0, edfix::audio_clip(s.project, 0, 10000));
    const auto m = edfix::add(s, 0, edfix::midi_clip(s.project, 20000, 4000, {}));
    // Records the added clips first, so the count below starts from a settled state.
    s.commit();
    const auto steps = s.history.undo_list().size();
    s.set_clip_gain_live({a, m}, -6.0f);
    s.set_clip_gain_live({a, m}, -80.0f);  // held to -48
    // An empty value leaves that fade alone: the fade in of 3000 set here survives the next call,
    // which names only the fade out.
    s.set_clip_fades_live({a, m}, 3000, std::nullopt);
    // The limit is worked out for each clip: 10000 - 3000 = 7000 for the audio clip and 4000 -
    // 3000 = 1000 for the MIDI clip.
    s.set_clip_fades_live({a, m}, std::nullopt, 9000);  // held to the length less the fade in
    s.rename_clips_live({a}, "Verse");
    EXPECT_EQ(s.history.undo_list().size(), steps) << "nothing recorded while the gesture runs";
    s.end_value_gesture();
    // Five live calls, on gain, fades and name, come to one step.
    EXPECT_EQ(s.history.undo_list().size(), steps + 1);
    const auto& ac = s.project.tracks[0].clips[0];
    const auto& mc = s.project.tracks[0].clips[1];
    EXPECT_EQ(ac.gain_db, -48.0f);
    EXPECT_EQ(mc.gain_db, 0.0f) << "the gain is for audio clips";
    EXPECT_EQ(ac.fade_in, 3000);
    EXPECT_EQ(ac.fade_out, 7000);
    EXPECT_EQ(mc.fade_in, 3000);
    EXPECT_EQ(mc.fade_out, 1000);
    EXPECT_EQ(ac.name, "Verse");
}

TEST(TrackCommands, ColourGroupInputsIconAndFolders) {
    auto s = edfix::session(3);
    // The track commands take ids rather than positions, so the ids are read once up front.
    const auto t0 = s.project.tracks[0].id, t1 = s.project.tracks[1].id, t2 = s.project.tracks[2].id;
    edfix::round_trip(s, [&] { s.set_track_colour(t1, {0x54, 0xB8, 0x68}); });
    EXPECT_EQ(s.project.tracks[1].color, (model::Colour{0x54, 0xB8, 0x68}));

    const auto g = s.new_group({t0});
    edfix::round_trip(s, [&] { s.set_tracks_group({t1, t2}, g); });
    EXPECT_EQ(s.project.tracks[2].group, g);
    edfix::round_trip(s, [&] { s.set_tracks_group({t2}, std::nullopt); });
    EXPECT_FALSE(s.project.tracks[2].group);
    const auto steps = s.history.undo_list().size();
    // An unknown group must be refused, not stored as a dangling id.
    s.set_tracks_group({t2}, 12345);  // no such group
    EXPECT_EQ(s.history.undo_list().size(), steps);

    edfix::round_trip(s, [&] { s.set_track_input(t0, 2, true); });
    EXPECT_EQ(s.project.tracks[0].input, 2);
    EXPECT_TRUE(s.project.tracks[0].stereo_in);
    edfix::round_trip(s, [&] { s.set_track_midi_in(t0, std::string("Keys"), 10); });
    EXPECT_EQ(s.project.tracks[0].midi_in.channel, 10);

    edfix::round_trip(s, [&] { s.set_track_icon(t0, trackicon::TrackIcon::Mic); });
    EXPECT_EQ(s.project.tracks[0].icon, trackicon::TrackIcon::Mic);
    const auto icon_steps = s.history.undo_list().size();
    // The refused icon must neither replace the microphone nor add a step.
    s.set_track_icon(t0, trackicon::TrackIcon::Master);  // not for tracks
    EXPECT_EQ(s.project.tracks[0].icon, trackicon::TrackIcon::Mic);
    EXPECT_EQ(s.history.undo_list().size(), icon_steps);
    edfix::round_trip(s, [&] { s.set_track_icon(t0, std::nullopt); });

    // a summing folder made a stack and back: back, it is neither armed nor auditioned
    s.set_folder_summing(t2, true);  // t2 is no folder: nothing
    EXPECT_FALSE(s.project.tracks[2].folder);
}

TEST(TrackCommands, SwitchesFollowTheGroupLinks) {
    auto s = edfix::session(3);
    const auto t0 = s.project.tracks[0].id, t1 = s.project.tracks[1].id, t2 = s.project.tracks[2].id;
    const auto g = s.new_group({t0, t1});
    // Arming is linked by hand here, while the mute check below relies on the link a new group
    // already has.
    s.project.group(g)->arm = true;
    s.commit();
    edfix::round_trip(s, [&] { s.toggle_node_mute(app::Target::Track, t0, true); });
    EXPECT_TRUE(s.project.tracks[0].ch.mute);
    EXPECT_TRUE(s.project.tracks[1].ch.mute) << "the group links mute";
    EXPECT_FALSE(s.project.tracks[2].ch.mute);
    edfix::round_trip(s, [&] { s.toggle_node_solo(app::Target::Track, t2, true); });
    EXPECT_TRUE(s.project.tracks[2].ch.solo);
    s.project.group(g)->mute_solo = false;
    s.commit();
    // Both tracks were muted through the link. With it off, this toggle unmutes the second track
    // and leaves the first muted.
    edfix::round_trip(s, [&] { s.toggle_node_mute(app::Target::Track, t1, true); });
    EXPECT_TRUE(s.project.tracks[0].ch.mute) << "the link is off: only the track";
    EXPECT_FALSE(s.project.tracks[1].ch.mute);
    edfix::round_trip(s, [&] { s.toggle_node_mute(app::Target::Master, 0, false); });
    EXPECT_TRUE(s.project.master.mute);

    // Cleared before each arming toggle, so a true value afterwards can only come from that
    // toggle.
    s.want_input = false;
    edfix::round_trip(s, [&] { s.toggle_track_arm(t0); });
    EXPECT_TRUE(s.project.tracks[0].arm);
    EXPECT_TRUE(s.project.tracks[1].arm) << "the group links arming";
    EXPECT_TRUE(s.want_input) << "an audio track armed wants the input";
    s.want_input = false;
    // Toggled from the other member: both were armed, so the link disarms the first track as well.
    edfix::round_trip(s, [&] { s.toggle_track_arm(t1); });
    EXPECT_FALSE(s.project.tracks[0].arm);
    EXPECT_FALSE(s.want_input) << "disarming wants nothing";

    edfix::round_trip(s, [&] { s.set_auto_mode(t2, autorec::Mode::Latch); });
    EXPECT_EQ(s.project.tracks[2].auto_mode, autorec::Mode::Latch);
    // Replaces the Latch mode set just above along with the modes of the other tracks.
    edfix::round_trip(s, [&] { s.set_all_auto_modes(autorec::Mode::Write); });
    for (const auto& t : s.project.tracks) EXPECT_EQ(t.auto_mode, autorec::Mode::Write);
}

TEST(TrackCommands, FolderOpenAndStack) {
    auto s = edfix::session(2);
    const auto t0 = s.project.tracks[0].id;
    s.project.tracks[1].parent = t0;
    // A plain folder without a bus, made by hand with the second track as its child.
    s.project.tracks[0].folder = model::Folder{};
    s.commit();
    edfix::round_trip(s, [&] { s.set_folder_open(t0, false); });
    EXPECT_FALSE(s.project.tracks[0].folder->open);
    const auto steps = s.history.undo_list().size();
    // Stacking needs the bus, so this is refused until the folder has been made a summing one
    // below.
    s.set_folder_stack(t0, true);  // no bus: not a summing folder
    EXPECT_FALSE(s.project.tracks[0].folder->stack);
    EXPECT_EQ(s.history.undo_list().size(), steps);
    s.set_folder_summing(t0, true);
    ASSERT_TRUE(s.project.tracks[0].folder->bus);
    edfix::round_trip(s, [&] { s.set_folder_stack(t0, true); });
    EXPECT_TRUE(s.project.tracks[0].folder->stack);
    s.project.tracks[0].arm = true;
    s.project.tracks[0].listen = true;
    // Committed while armed and listening, so undoing the next command has those switches to bring
    // back.
    s.commit();
    // Leaving the stack clears arm and listen in the same step, but does not undo the summing.
    edfix::round_trip(s, [&] { s.set_folder_stack(t0, false); });
    EXPECT_FALSE(s.project.tracks[0].folder->stack);
    EXPECT_TRUE(s.project.tracks[0].folder->bus) << "the bus stays";
    EXPECT_FALSE(s.project.tracks[0].arm);
    EXPECT_FALSE(s.project.tracks[0].listen);
}

TEST(TrackCommands, VolumeAndPanMoveLinkedMembersFromWhereTheyStood) {
    auto s = edfix::session(3);
    const auto t0 = s.project.tracks[0].id, t1 = s.project.tracks[1].id;
    const auto g = s.new_group({t0, t1});
    // The nudge starts from the slider's floor: -60 + 1 = -59, not -89.
    s.project.tracks[0].ch.volume_db = -90;  // below the slider: taken as -60
    s.project.tracks[1].ch.volume_db = -10;
    s.project.tracks[1].ch.pan = 0.9f;
    s.commit();
    const auto steps = s.history.undo_list().size();
    // The nudge is a difference, so the linked member keeps its own level and goes from -10 to -9.
    s.nudge_channel_live(app::Target::Track, t0, false, 1.0f, true);
    // The same call moves the pan when its third argument is true: 0.9 + 0.5 would be 1.4 and is
    // held at 1.
    s.nudge_channel_live(app::Target::Track, t0, true, 0.5f, true);
    EXPECT_EQ(s.history.undo_list().size(), steps) << "heard, not yet recorded";
    s.end_value_gesture();
    EXPECT_EQ(s.history.undo_list().size(), steps + 1);
    EXPECT_EQ(s.project.tracks[0].ch.volume_db, -59.0f);
    EXPECT_EQ(s.project.tracks[1].ch.volume_db, -9.0f);
    EXPECT_EQ(s.project.tracks[1].ch.pan, 1.0f) << "held to the right";
    EXPECT_EQ(s.project.tracks[2].ch.volume_db, 0.0f) << "not in the group";
    // with the link off, or unlinked, only the track
    s.project.group(g)->volume = false;
    s.commit();
    // Linking is asked for, but the group's volume link is off, so the first track stays put. Here
    // -9 + 20 = 11 is held at 6.
    s.nudge_channel_live(app::Target::Track, t1, false, 20.0f, true);
    s.end_value_gesture();
    EXPECT_EQ(s.project.tracks[1].ch.volume_db, 6.0f) << "held to +6";
    EXPECT_EQ(s.project.tracks[0].ch.volume_db, -59.0f);
    // The master is reached by target alone, with 0 passed as the id.
    s.nudge_channel_live(app::Target::Master, 0, false, -3.0f, false);
    s.end_value_gesture();
    EXPECT_EQ(s.project.master.volume_db, -3.0f);
}
