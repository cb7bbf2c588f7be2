// Recording live MIDI: notes played into the studio's MIDI input while the
// transport records become a MIDI clip on the armed instrument track.
#include <gtest/gtest.h>

#include "instruments/common/instrument.hpp"
#include "null_app.hpp"
#include "support/project_setup.hpp"

namespace {

struct Rig {
    nullapp::Scope s{"recmidi"};
    app::App a{s.options()};
    app::MidiInputs::Conn port{"Keys", {}, {}};
    std::uint64_t track = 0;
    Rig() {
        track = setup::project(a).add_instrument_track(instrument::Instrument::of(synth::SynthParams::defaults()));
        setup::project(a).track(track)->arm = true;
        setup::commit(a);
        a.update();
    }
    void send(std::initializer_list<std::uint8_t> bytes) {
        const std::vector<std::uint8_t> b(bytes);
        app::MidiInputs::on_message(*a.midi, port, b.data(), b.size());
    }
    // Buffers of 256 frames.
    void run(std::size_t buffers) {
        s.host->step(buffers);
        a.update();
    }
};

}  // namespace

TEST(RecordMidi, NotesBecomeAClipFromTheBarLine) {
    Rig r;
    r.a.locator = 30000;  // inside the first bar (96000 frames at 120 BPM, 4/4)
    r.a.toggle_record();
    ASSERT_TRUE(r.a.recording);
    r.run(10);
    r.send({0x90, 60, 100});
    r.run(10);
    r.send({0x90, 60, 90});  // pressed again without a release: the first one is dropped
    r.run(10);
    r.send({0x80, 60, 0});
    r.send({0x90, 64, 80});  // still held at the stop
    r.send({0xB0, 1, 127});
    r.send({0xB0, 121, 0});  // reset-all-controllers: no point
    r.run(10);
    r.a.stop_record();
    EXPECT_EQ(r.a.status, "Recorded 1 take");
    const auto& clips = r.a.project.track(r.track)->clips;
    ASSERT_EQ(clips.size(), 1u);
    const auto& c = clips[0];
    EXPECT_EQ(c.name, "Recording");
    EXPECT_EQ(c.start, 0) << "the bar line before the recording start";
    EXPECT_EQ(c.len, 96000) << "at least one bar";
    EXPECT_EQ(r.a.selected_clips, std::vector<std::uint64_t>{c.id});
    ASSERT_TRUE(c.is_midi());
    const auto& n = *c.notes;
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0].pitch, 60);
    EXPECT_EQ(n[0].vel, 90);
    EXPECT_EQ(n[0].start, 30000 + 20 * 256);
    EXPECT_EQ(n[0].len, 10 * 256);
    EXPECT_EQ(n[1].pitch, 64);
    EXPECT_EQ(n[1].start, 30000 + 30 * 256);
    EXPECT_EQ(n[1].len, 10 * 256) << "a note held at the stop ends at the stop";
    ASSERT_EQ(c.cc.size(), 1u);
    EXPECT_EQ(c.cc[0].ctl, 1);
    EXPECT_EQ(c.cc[0].v, 1.0f);
    EXPECT_EQ(c.cc[0].t, 30000 + 30 * 256);
}

TEST(RecordMidi, BendOnlyAndLongTakesAndNothingAtAll) {
    Rig r;
    // Nothing played: nothing recorded, and it says so.
    r.a.toggle_record();
    r.run(4);
    r.a.stop_record();
    EXPECT_EQ(r.a.status, "Nothing was recorded");
    EXPECT_TRUE(r.a.project.track(r.track)->clips.empty());

    // Pitch bend only: controller points on number 128, the value halved.
    r.a.stop();
    r.a.stop();
    r.a.toggle_record();
    r.run(4);
    r.send({0xE0, 0x00, 0x00});  // full down
    r.run(2);
    r.send({0xE0, 0x00, 0x60});  // half way up
    r.run(2);
    r.a.stop_record();
    ASSERT_EQ(r.a.status, "Recorded 1 take");
    const auto& c = r.a.project.track(r.track)->clips.back();
    EXPECT_TRUE(c.notes->empty());
    ASSERT_EQ(c.cc.size(), 2u);
    EXPECT_EQ(c.cc[0].ctl, 128);
    EXPECT_FLOAT_EQ(c.cc[0].v, -1.0f);
    EXPECT_FLOAT_EQ(c.cc[1].v, 0.5f * ((0x60 << 7) - 8192) / 4096.0f);
    EXPECT_EQ(c.len, 96000);

    // A take across a bar line ends on the next bar line; rec_replace puts it over what lay there.
    r.a.settings.rec_replace = true;
    r.a.stop();
    r.a.stop();
    r.a.toggle_record();
    r.run(4);
    r.send({0x90, 48, 100});
    r.run(400);  // 102400 frames: into the second bar
    r.send({0x80, 48, 0});
    r.run(2);
    r.a.stop_record();
    const auto& clips = r.a.project.track(r.track)->clips;
    ASSERT_EQ(clips.size(), 1u) << "the new clip replaced the bend clip under it";
    EXPECT_EQ(clips[0].start, 0);
    EXPECT_EQ(clips[0].len, 2 * 96000);
    ASSERT_EQ(clips[0].notes->size(), 1u);
}

// The engine keeps room for 16384 live events and never grows it while it
// plays: later events are lost, and notes whose release was lost end at the
// stop.
TEST(RecordMidi, ATakeHoldsAtMostItsReservedEvents) {
    Rig r;
    r.a.toggle_record();
    EXPECT_GE(r.a.shared->recorded_notes.capacity(), engine::RECORDED_NOTES);
    r.run(2);
    // 8192 note pairs fill the list; the last note-on comes after it is full.
    for (int i = 0; i < 8192; ++i) {
        r.send({0x90, std::uint8_t(i % 100), 100});
        r.send({0x80, std::uint8_t(i % 100), 0});
        if (i % 512 == 511) r.run(1);
    }
    r.send({0x90, 120, 100});
    r.run(4);
    r.send({0x80, 120, 0});
    r.run(2);
    EXPECT_EQ(r.a.shared->recorded_notes.size(), engine::RECORDED_NOTES);
    r.a.stop_record();
    const auto& c = r.a.project.track(r.track)->clips.back();
    EXPECT_EQ(c.notes->size(), 8192u);
    EXPECT_TRUE(std::none_of(c.notes->begin(), c.notes->end(), [](const midi::Note& n) { return n.pitch == 120; }));
}

TEST(RecordMidi, AnArmedAudioTrackWithoutInputSaysWhy) {
    nullapp::Scope s("recmidi");
    s.host->set_devices({[] {
        auto d = platform::audio::NullHost::null_device();
        d.inputs = 0;
        return d;
    }()});
    app::App a(s.options());
    const auto t = setup::project(a).add_track();
    setup::project(a).track(t)->arm = true;
    a.toggle_record();
    s.host->step(4);
    a.update();
    a.stop_record();
    EXPECT_EQ(a.status, "Nothing was recorded: the audio input was not running (check microphone access)");
}
