/*
 * Runs the region commands of a session (split, duplicate, nudge, move, transpose, quantize and
 * join) on small hand-built tracks. A test adds clips, sets the selection and the locator, snap or
 * drag mode that the command reads, then checks the tracks, the selection and the status text.
 * Edits run inside edfix::round_trip are checked as undo steps, while refused ones compare the
 * size of the undo list or the project's fingerprint. Positions are in frames: at the starting 120
 * BPM a beat is 24000 and a sixteenth 6000.
 */
#include <filesystem>

#include "edit_fixture.hpp"

namespace {

using app::Snap;
using edfix::add;
using edfix::audio_clip;
using edfix::midi_clip;

TEST(Split, AtTheLocatorKeepsSixtyFourFramesEachSide) {
    struct Case {
        std::int64_t at;
        bool splits;
    };
    // The clip covers 1000 to 2000. A cut at 1064 leaves exactly 64 frames on the left and one at
    // 1936 leaves 64 on the right; a frame further out either way leaves 63, and the split is
    // refused.
    for (const auto& c : {Case{1063, false}, Case{1064, true}, Case{1936, true}, Case{1937, false}}) {
        auto s = edfix::session(1);
        const auto id = add(s, 0, audio_clip(s.project, 1000, 1000));
        s.sel_clips = {id};
        s.locator = c.at;
        s.commit();
        const auto steps = s.history.undo_list().size();
        s.split_at_marker();
        EXPECT_EQ(s.project.tracks[0].clips.size(), c.splits ? 2u : 1u) << c.at;
        EXPECT_EQ(s.history.undo_list().size(), steps + (c.splits ? 1 : 0));
    }
}

TEST(Split, SelectsTheRightPieceAndFallsBackToTheSelectedTrack) {
    auto s = edfix::session(2);
    const auto a = add(s, 0, audio_clip(s.project, 0, 48000));
    const auto b = add(s, 1, audio_clip(s.project, 0, 48000));
    // Both clips hold frame 24000, but only the selected one is split, hence the count of one in
    // the status.
    s.sel_clips = {a};
    s.locator = 24000;
    edfix::round_trip(s, [&] { s.split_at_marker(); });
    EXPECT_EQ(s.status, "Split 1 clip");
    ASSERT_EQ(s.project.tracks[0].clips.size(), 2u);
    // The left piece keeps the clip's id and the right one gets a new id; both end up selected.
    EXPECT_TRUE(s.sel_clips.count(a));
    EXPECT_TRUE(s.sel_clips.count(s.project.tracks[0].clips[1].id));
    // Nothing selected holds the locator: the selected track's regions split.
    s.sel_clips.clear();
    // The selected track is held by id, not by its place in the list.
    s.sel_track = s.project.tracks[1].id;
    s.locator = 10000;
    edfix::round_trip(s, [&] { s.split_at_marker(); });
    EXPECT_EQ(s.project.tracks[1].clips.size(), 2u);
    EXPECT_EQ(s.project.tracks[1].clips[0].id, b);
    // Neither: nothing.
    s.sel_track.reset();
    s.sel_clips.clear();
    const auto print = app::fingerprint(s.project);
    s.split_at_marker();
    EXPECT_EQ(app::fingerprint(s.project), print);
}

TEST(Duplicate, ShiftsByTheLengthRoundedUpToTheGrid) {
    struct Case {
        std::int64_t len;  // frames; 24000 a beat
        std::int64_t shift;
    };
    // 36000 frames are 1.5 beats, and the copy goes to the line at 48000. 33600 are 1.4 beats,
    // whose nearest line, 24000, lies inside the clip, so the copy starts where the clip ends.
    for (const auto& c : {Case{36000, 48000}, Case{33600, 33600}}) {
        auto s = edfix::session(1);
        s.snap = Snap::Beat;
        const auto id = add(s, 0, audio_clip(s.project, 0, c.len));
        s.sel_clips = {id};
        edfix::round_trip(s, [&] { s.duplicate(); });
        ASSERT_EQ(s.project.tracks[0].clips.size(), 2u);
        EXPECT_EQ(s.project.tracks[0].clips[1].start, c.shift);
        EXPECT_EQ(s.locator, c.shift);
        // Only the copy is selected afterwards, and the locator stands at its start.
        EXPECT_EQ(s.sel_clips, std::set<std::uint64_t>{s.project.tracks[0].clips[1].id});
    }
}

TEST(Nudge, NeverBeforeZeroAndBySixteenthsWithoutGrid) {
    auto s = edfix::session(1);
    s.snap = Snap::Bar;  // 96000 frames
    const auto a = add(s, 0, audio_clip(s.project, 100, 1000));
    const auto b = add(s, 0, audio_clip(s.project, 50000, 1000));
    s.sel_clips = {a, b};
    // A whole bar left would take both clips below zero. The first can move only 100 frames, so
    // both move by 100 and keep their distance: 100 and 50000 become 0 and 49900.
    edfix::round_trip(s, [&] { s.nudge(-1); });
    EXPECT_EQ(edfix::starts(s.project.tracks[0]), (std::vector<std::int64_t>{0, 49900}));
    s.snap = Snap::Off;
    s.project.tempo_map = {{1.0, 60.0, false, 0}};
    s.play_pos = 48000;  // at 60 BPM: a sixteenth is 12000 frames
    // With the grid off the step follows the tempo: a beat at 60 BPM is 48000 frames, so a
    // sixteenth takes 0 to 12000 and 49900 to 61900.
    edfix::round_trip(s, [&] { s.nudge(1); });
    EXPECT_EQ(edfix::starts(s.project.tracks[0]), (std::vector<std::int64_t>{12000, 61900}));
}

TEST(Move, ClampsTheTrackAndCopies) {
    auto s = edfix::session(3);
    const auto a = add(s, 1, audio_clip(s.project, 1000, 1000));
    auto list = s.selected_clips();
    s.sel_clips = {a};
    // Taken again because the first list was made before anything was selected.
    list = s.selected_clips();
    // Five tracks down from track 1 is held at the last track, 2, while the time shift of 500
    // applies in full.
    s.move_clips(list, 500, 5, false);
    s.commit();
    ASSERT_EQ(s.project.tracks[2].clips.size(), 1u);
    EXPECT_EQ(s.project.tracks[2].clips[0].start, 1500);
    EXPECT_TRUE(s.project.tracks[1].clips.empty());
    // The clip now lies on track 2 at 1500, so the next move needs a fresh list.
    list = s.selected_clips();
    // Both limits at once: 1500 - 5000 is held at frame 0 and 2 - 7 at track 0.
    s.move_clips(list, -5000, -7, true);
    s.commit();
    ASSERT_EQ(s.project.tracks[0].clips.size(), 1u);
    EXPECT_EQ(s.project.tracks[0].clips[0].start, 0);
    EXPECT_EQ(s.project.tracks[2].clips.size(), 1u) << "a copying move leaves the original";
    // The selection passes to the copy, which has an id of its own.
    EXPECT_EQ(s.sel_clips, std::set<std::uint64_t>{s.project.tracks[0].clips[0].id});
    EXPECT_NE(s.project.tracks[0].clips[0].id, a);
}

TEST(Move, PlacesByTheDragMode) {
    using arrange_tools::DragMode;
    {  // Shuffle right: a region dropped inside another moves to its end and pushes what follows.
        auto s = edfix::session(1);
        s.drag_mode = DragMode::ShuffleR;
        add(s, 0, audio_clip(s.project, 0, 1000));
        add(s, 0, audio_clip(s.project, 1000, 1000));
        // Frame 500 falls inside the region from 0 to 1000, so the new one starts at 1000 and its
        // 300 frames push the next region to 1300.
        app::place(s.project.tracks[0], audio_clip(s.project, 500, 300), s.drag_mode, s.project.next_id);
        EXPECT_EQ(edfix::starts(s.project.tracks[0]), (std::vector<std::int64_t>{0, 1000, 1300}));
    }
    {  // Crossfade: the overlap with the region before becomes the crossfade.
        auto s = edfix::session(1);
        add(s, 0, audio_clip(s.project, 0, 1000));
        // The new region starts 200 frames before the other's end at 1000. Those 200 become its
        // xfade and the earlier region is trimmed to 800, so the two meet without overlapping.
        app::place(s.project.tracks[0], audio_clip(s.project, 800, 500), DragMode::XFade, s.project.next_id);
        ASSERT_EQ(s.project.tracks[0].clips.size(), 2u);
        EXPECT_EQ(s.project.tracks[0].clips[1].xfade, 200);
        EXPECT_EQ(s.project.tracks[0].clips[0].len, 800);
    }
}

TEST(Transpose, ClampsCountsAndKeepsCopiesApart) {
    auto s = edfix::session(1);
    // Each note is pitch, velocity, start and length. The pitches lie near the two ends of the
    // MIDI range of 0 to 127.
    auto notes = std::vector<midi::Note>{{120, 100, 0, 10}, {3, 100, 20, 10}};
    const auto a = add(s, 0, midi_clip(s.project, 0, 1000, notes));
    // Copying a clip copies the pointer to its notes, so both clips share one list until an edit
    // gives one of them its own.
    auto copy = s.project.tracks[0].clips[0];
    copy.id = s.project.take_id();
    copy.start = 5000;
    add(s, 0, copy);
    const auto empty = add(s, 0, midi_clip(s.project, 9000, 100, {}));
    add(s, 0, audio_clip(s.project, 20000, 100));
    s.sel_clips = {a, empty};
    // 3 - 5 stops at 0 and 120 becomes 115. The MIDI clip without notes still counts, which makes
    // two.
    edfix::round_trip(s, [&] { s.transpose_selected(-5); });
    EXPECT_EQ(s.status, "Transposed 2 clips by -5 semitones");
    EXPECT_EQ((*s.project.tracks[0].clips[0].notes)[1].pitch, 0);
    s.sel_clips = {a};
    edfix::round_trip(s, [&] { s.transpose_selected(12); });
    EXPECT_EQ(s.status, "Transposed 1 clip by +12 semitones");
    // 115 + 12 lands exactly on the highest pitch.
    EXPECT_EQ((*s.project.tracks[0].clips[0].notes)[0].pitch, 127);
    EXPECT_EQ((*s.project.tracks[0].clips[1].notes)[0].pitch, 120) << "the copy keeps its notes";
    s.sel_clips = {a, empty};
    s.transpose_selected(1);
    EXPECT_EQ(s.status, "Transposed 2 clips by +1 semitone");
    // The clips are in order of start, so index 3 is the audio clip at 20000.
    s.sel_clips = {s.project.tracks[0].clips[3].id};
    const auto steps = s.history.undo_list().size();
    s.transpose_selected(1);
    EXPECT_EQ(s.status, "Select a MIDI clip to transpose");
    EXPECT_EQ(s.history.undo_list().size(), steps);
}

TEST(Quantize, StrengthSwingAndMessages) {
    auto s = edfix::session(1);
    // Sixteenths at 120 BPM are 6000 frames.
    const auto a = add(s, 0, midi_clip(s.project, 0, 96000, {{60, 100, 2400, 100}, {62, 100, 9000, 100}}));
    s.sel_clips = {a};
    s.snap = Snap::Off;
    // With the snap off, the grid offered is a sixteenth.
    const auto [grid, label] = s.quantize_grid();
    // The structured bindings are captured by name through initializers, as a C++17 lambda cannot
    // capture them directly.
    edfix::round_trip(s, [&, &label = label, &grid = grid] { s.quantize_selected(label, grid); });
    EXPECT_EQ(s.status, "Quantized 1 clip to 1/16 at 100%");
    // Refers into the clip's present list, so it is read before the clip is given a new one below.
    const auto& n = *s.project.tracks[0].clips[0].notes;
    EXPECT_EQ(n[0].start, 0) << "40% of the way goes back";
    EXPECT_EQ(n[1].start, 6000) << "halfway goes to the earlier line";
    // Swing 0.66: a note just after the middle of an eighth goes to the delayed second sixteenth.
    s.project.tracks[0].clips[0].notes = std::make_shared<const std::vector<midi::Note>>(
        std::vector<midi::Note>{{60, 100, 6100, 100}});
    // An eighth is 12000 frames, and 0.66 of it puts the second sixteenth at 7920 instead of 6000.
    // The note at 6100 is nearer to that than to 0 or 12000.
    s.q_swing = 0.66f;
    s.quantize_selected("1/16", 0.25);
    EXPECT_EQ((*s.project.tracks[0].clips[0].notes)[0].start, 7920);
    // Strength 0 moves nothing but still reports.
    s.q_strength = 0;
    s.quantize_selected("the grid", 1.0);
    EXPECT_EQ(s.status, "Quantized 1 clip to the grid at 0%");
    EXPECT_EQ((*s.project.tracks[0].clips[0].notes)[0].start, 7920);
    s.sel_clips.clear();
    s.quantize_selected("the grid", 1.0);
    EXPECT_EQ(s.status, "Select a MIDI clip to quantize");
}

TEST(Join, NeedsTwoOnATrack) {
    auto s = edfix::session(2);
    // Two regions are selected, but each is alone on its track, so no track has a pair to join.
    s.sel_clips = {add(s, 0, audio_clip(s.project, 0, 100)), add(s, 1, audio_clip(s.project, 0, 100))};
    const auto steps = s.history.undo_list().size();
    s.join_selected("/nonexistent");
    EXPECT_EQ(s.status, "Select two or more regions on a track to join them");
    EXPECT_EQ(s.history.undo_list().size(), steps);
}

// Three tracks, one for each outcome: pieces of one recording put back together, MIDI regions
// merged, and a mixed pair left as it was.
TEST(Join, MergesSplitPiecesAndMidiAndLeavesMixedAlone) {
    auto s = edfix::session(3);
    const auto src = s.project.add_source("", std::make_shared<const model::Audio>(
                                                  model::Audio::make("rec", {std::vector<float>(96000, 0.1f)})));
    const auto whole = add(s, 0, audio_clip(s.project, 0, 96000, src));
    const auto right = *s.project.tracks[0].split(whole, 48000, s.project.next_id);
    const auto m1 = add(s, 1, midi_clip(s.project, 0, 1000, {{60, 100, 0, 2000}}));
    const auto m2 = add(s, 1, midi_clip(s.project, 2000, 1000, {{62, 100, 100, 10}}));
    const auto mixed_a = add(s, 2, midi_clip(s.project, 0, 1000, {}));
    const auto mixed_b = add(s, 2, audio_clip(s.project, 2000, 1000, src));
    s.sel_clips = {whole, right, m1, m2, mixed_a, mixed_b};
    // The folder does not exist, yet the join succeeds: the audio pieces follow on in the same
    // source, so one region over that source is enough and no file has to be written.
    edfix::round_trip(s, [&] { s.join_selected("/nonexistent"); });
    EXPECT_EQ(s.status, "Joined into 2 regions (audio and MIDI on one track were left alone)");
    ASSERT_EQ(s.project.tracks[0].clips.size(), 1u);
    EXPECT_EQ(s.project.tracks[0].clips[0].len, 96000);
    EXPECT_EQ(s.project.tracks[0].clips[0].source, src);
    ASSERT_EQ(s.project.tracks[1].clips.size(), 1u);
    const auto& notes = *s.project.tracks[1].clips[0].notes;
    ASSERT_EQ(notes.size(), 2u);
    // The first region ends at 1000, so its note of 2000 frames is cut there.
    EXPECT_EQ(notes[0].len, 1000) << "a note past its region's end is shortened";
    // Note starts count from their region: 100 in the region at 2000 becomes 2100 in the joined
    // one, which starts at 0.
    EXPECT_EQ(notes[1].start, 2100);
    EXPECT_EQ(s.project.tracks[2].clips.size(), 2u);
    EXPECT_TRUE(s.sel_clips.count(mixed_a) && s.sel_clips.count(mixed_b));
    EXPECT_TRUE(s.sel_clips.count(s.project.tracks[1].clips[0].id));
    // The merged MIDI region has a new id, which replaces those of its parts in the selection; the
    // mixed pair keeps its ids and stays selected.
    EXPECT_FALSE(s.sel_clips.count(m1));
}

TEST(Join, RendersGapsIntoANewFileAndReportsWriteFailures) {
    // The process id keeps test runs at the same time out of each other's folder, and anything
    // left under that name is removed first.
    const auto dir = std::filesystem::temp_directory_path() / ("tdl_join_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    auto s = edfix::session(2);
    const auto src = s.project.add_source("", std::make_shared<const model::Audio>(
                                                  model::Audio::make("rec", {std::vector<float>(4800, 0.5f)})));
    auto a = audio_clip(s.project, 0, 1000, src);
    // The joined region takes the first one's name, with the spaces around it trimmed.
    a.name = "  Take join ";
    auto b = audio_clip(s.project, 3000, 1000, src);
    b.muted = true;  // a muted piece is heard in the render
    s.sel_clips = {add(s, 0, a), add(s, 0, b)};
    edfix::round_trip(s, [&] { s.join_selected(dir.string()); });
    EXPECT_EQ(s.status, "Joined into 1 region");
    ASSERT_EQ(s.project.tracks[0].clips.size(), 1u);
    const auto& j = s.project.tracks[0].clips[0];
    EXPECT_EQ(j.name, "Take join");
    // From 0 to the second region's end at 4000, with a gap from 1000 to 3000. The frames read
    // below, 500, 2000 and 3500, fall in the first region, the gap and the second region.
    EXPECT_EQ(j.len, 4000);
    const auto audio = s.project.decoded_audio.at(j.source);
    ASSERT_EQ(audio->frames(), 4000u);
    EXPECT_GT(std::abs(audio->channels[0][500]), 0.1f);
    EXPECT_EQ(audio->channels[0][2000], 0.0f);
    EXPECT_GT(std::abs(audio->channels[0][3500]), 0.1f);
    EXPECT_TRUE(std::filesystem::exists(s.project.source(j.source)->path));
    // A folder that cannot be made: the MIDI join on the other track still happens.
    auto c = audio_clip(s.project, 10000, 100, src);
    auto d = audio_clip(s.project, 20000, 100, src);
    // A gain on one region and a gap between the two mean that this join has to write a file.
    d.gain_db = -6;
    s.sel_clips = {add(s, 0, c), add(s, 0, d), add(s, 1, midi_clip(s.project, 0, 100, {})),
                   add(s, 1, midi_clip(s.project, 200, 100, {}))};
    s.join_selected("/proc/no/such/folder");
    // Only the start of the message is compared, as the reason after it comes from the failure.
    EXPECT_EQ(s.status.rfind("Could not write the joined audio: ", 0), 0u) << s.status;
    EXPECT_EQ(s.project.tracks[1].clips.size(), 1u);
    // The earlier joined region and the two that could not be joined: a failed write leaves its
    // regions in place.
    EXPECT_EQ(s.project.tracks[0].clips.size(), 3u);
    std::filesystem::remove_all(dir);
}

}  // namespace
