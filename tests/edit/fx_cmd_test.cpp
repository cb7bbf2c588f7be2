// Insert settings, instrument records and MIDI notes from the editors'
// gestures: heard at once, one undo step when the gesture ends, another
// kind's record (or a clip of audio) refused.
#include <gtest/gtest.h>

#include "edit/clips.hpp"
#include "edit_fixture.hpp"
#include "instruments/ferrovox/kind.hpp"
#include "instruments/ferrovox/params.hpp"

TEST(InsertEdits, AGestureIsOneUndoStep) {
    app::Session s = edfix::session(2);
    insert::Insert ins;
    ins.id = s.project.take_id();
    ins.fx = *insert::Fx::of_kind("Eq");
    s.project.tracks[1].ch.inserts.push_back(ins);
    s.commit();
    const std::size_t steps = s.history.undo_list().size();

    insert::Fx fx = ins.fx;
    for (float db : {2.0f, 4.0f, 6.0f}) {
        fx.get<eq::Eq>()->bands[3].db = db;
        s.replan = false;
        EXPECT_TRUE(s.set_insert_live(ins.id, fx));
        EXPECT_TRUE(s.replan);  // heard at once
    }
    EXPECT_FLOAT_EQ(s.project.tracks[1].ch.inserts[0].fx.get<eq::Eq>()->bands[3].db, 6.0f);
    EXPECT_EQ(s.history.undo_list().size(), steps);
    s.end_value_gesture();
    EXPECT_EQ(s.history.undo_list().size(), steps + 1);
    s.undo();
    EXPECT_FLOAT_EQ(s.project.tracks[1].ch.inserts[0].fx.get<eq::Eq>()->bands[3].db, 0.0f);

    // another kind's record, or an insert nobody holds, changes nothing
    EXPECT_FALSE(s.set_insert_live(ins.id, *insert::Fx::of_kind("Comp")));
    EXPECT_FALSE(s.set_insert_live(ins.id + 1000, fx));
    s.end_value_gesture();
    EXPECT_EQ(s.project.tracks[1].ch.inserts[0].fx, ins.fx);
}

// An instrument record and a MIDI clip's notes from their editors: the same
// live rule, a gesture one undo step; another kind, an audio clip or a
// track without an instrument is refused.
TEST(InstrumentAndNoteEdits, GesturesAreOneStepAndOtherKindsAreRefused) {
    app::Session s = edfix::session(1);
    const std::uint64_t synth =
        s.project.add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
    const std::uint64_t midi = edfix::add(s, 1, edfix::midi_clip(s.project, 0, 48000, {{60, 100, 0, 1000}}));
    const std::uint64_t audio = edfix::add(s, 0, edfix::audio_clip(s.project, 0, 48000));
    s.commit();
    const std::size_t steps = s.history.undo_list().size();

    synth::SynthParams p = synth::SynthParams::defaults();
    std::vector<midi::Note> notes{{60, 100, 0, 1000}};
    for (int i = 1; i <= 3; ++i) {
        p.cutoff = 1000.0f * float(i);
        notes[0].len = 1000 + i;
        s.replan = false;
        EXPECT_TRUE(s.set_instrument_live(synth, instrument::Instrument::of(p)));
        EXPECT_TRUE(s.replan);
        EXPECT_TRUE(s.set_notes_live(midi, notes));
    }
    EXPECT_EQ(s.history.undo_list().size(), steps);
    s.end_value_gesture();
    EXPECT_EQ(s.history.undo_list().size(), steps + 1);
    EXPECT_EQ(s.project.tracks[1].instrument->record<synth::SynthParams>()->cutoff, 3000.0f);
    EXPECT_EQ(edit::clip_by_id(s.project, midi)->notes->at(0).len, 1003);
    s.undo();
    EXPECT_EQ(s.project.tracks[1].instrument->record<synth::SynthParams>()->cutoff, synth::SynthParams::defaults().cutoff);
    EXPECT_EQ(edit::clip_by_id(s.project, midi)->notes->at(0).len, 1000);

    EXPECT_FALSE(s.set_instrument_live(s.project.tracks[0].id, instrument::Instrument::of(p))) << "an audio track";
    EXPECT_FALSE(s.set_instrument_live(synth + 1000, instrument::Instrument::of(p))) << "no such track";
    EXPECT_FALSE(s.set_notes_live(audio, notes)) << "an audio clip";
    EXPECT_FALSE(s.set_notes_live(midi + 1000, notes)) << "no such clip";
    s.end_value_gesture();
    EXPECT_EQ(s.history.undo_list().size(), steps);
}
