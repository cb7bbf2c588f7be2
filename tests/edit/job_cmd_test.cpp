// The landing of background work and of a quick sound's roll as edit
// commands: what each sets, and that it is one undo step which undo takes
// back whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "edit/job_cmd.hpp"
#include "edit/quick_cmd.hpp"
#include "edit_fixture.hpp"
#include "instruments/padmora/params.hpp"
#include "instruments/plyra/params.hpp"

namespace {

// One channel holding a constant level; the tests look at the name and the frame count, which
// becomes the length of a placed clip.
model::AudioRef sample(const std::string& name, std::size_t frames) {
    return std::make_shared<const model::Audio>(model::Audio::make(name, {std::vector<float>(frames, 0.25f)}));
}

// One audio track with a clip at 1000, then a Plyra track and a Padmora
// track whose shown grid (36..51) has its first pad filled.
app::Session tracks() {
    // The order matters, since the cases address tracks by index: 0 is audio, 1 the sampler, 2 the
    // kit. Nothing is committed here; round_trip or the test itself does that before it counts
    // steps.
    auto s = edfix::session(1);
    s.project.tracks[0].insert(edfix::audio_clip(s.project, 1000, 500), s.project.next_id);
    s.project.add_instrument_track(instrument::Instrument::of(sampler::SamplerParams{}));
    sampler::KitParams kit = sampler::KitParams::defaults();
    // With pad 36 taken and the grid starting at 36, the first empty pad shown is 37.
    kit.pads[36].source = s.project.add_source("/k/kick.wav", sample("kick", 10));
    kit.pads[36].name = "kick";
    kit.base_note = 36;
    kit.volume_db = -3.0f;
    s.project.add_instrument_track(instrument::Instrument::of(kit));
    return s;
}

// The record is dereferenced unchecked, so track 2 must hold a kit. The reference points into the
// session's project and should not be kept across a command or an undo.
const sampler::KitParams& kit_of(const app::Session& s) { return *s.project.tracks[2].instrument->record<sampler::KitParams>(); }

// `command` runs inside round_trip and may hold its own expectations about return values. `check`
// runs after the undo and redo, so it reads the state the history brought back, not merely what
// the command left behind.
struct Case {
    const char* name;
    std::function<void(app::Session&)> command;
    std::function<void(const app::Session&)> check;
};

class LandedJob : public ::testing::TestWithParam<Case> {};

TEST_P(LandedJob, SetsItsValuesInOneStep) {
    auto s = tracks();
    edfix::round_trip(s, [&] { GetParam().command(s); });
    GetParam().check(s);
}

// The case's name becomes part of the test's name, so it must be unique and made of letters,
// digits or underscores, without spaces.
INSTANTIATE_TEST_SUITE_P(
    Commands, LandedJob,
    ::testing::Values(
        Case{"APlyraSample",
             [](app::Session& s) {
                 // The result is the pad that was filled. This instrument has no pads, so an empty
                 // result is the expected one here, and the check below shows that the sample did
                 // land.
                 EXPECT_FALSE(app::load_sample(s, s.project.tracks[1].id, std::nullopt, "/s/a.wav", sample("a", 100)));
             },
             [](const app::Session& s) {
                 const auto* plyra = s.project.tracks[1].instrument->record<sampler::SamplerParams>();
                 ASSERT_TRUE(plyra->source);
                 EXPECT_EQ(s.project.source(*plyra->source)->path, "/s/a.wav");
             }},
        Case{"APadSampleGoesToTheFirstEmptyPadShown",
             [](app::Session& s) {
                 // No pad is named, so the command picks one: 36 is filled, which makes it 37.
                 EXPECT_EQ(app::load_sample(s, s.project.tracks[2].id, std::nullopt, "/s/snare.wav", sample("snare", 100)),
                           std::optional<std::uint8_t>(37));
             },
             [](const app::Session& s) {
                 const auto& pad = kit_of(s).pads[37];
                 ASSERT_TRUE(pad.source);
                 EXPECT_EQ(s.project.source(*pad.source)->path, "/s/snare.wav");
                 EXPECT_EQ(pad.name, "snare");
             }},
        Case{"APadSampleOnTheChosenPadTakesItsName",
             [](app::Session& s) {
                 // A named pad is used even though it is filled, where an open choice would have
                 // gone on to 37.
                 EXPECT_EQ(app::load_sample(s, s.project.tracks[2].id, std::uint8_t(36), "/s/k2.wav", sample("k2", 100)),
                           std::optional<std::uint8_t>(36));
             },
             [](const app::Session& s) {
                 // the pad's name was its old sample's: the new sample's replaces it
                 EXPECT_EQ(kit_of(s).pads[36].name, "k2");
                 EXPECT_EQ(s.project.source(*kit_of(s).pads[36].source)->path, "/s/k2.wav");
             }},
        Case{"AKitKeepsTheGridAndLevel",
             [](app::Session& s) {
                 sampler::Pad hat;
                 hat.name = "hat";
                 hat.gain_db = -6.0f;
                 // Two entries go in and one is counted: 42 is loaded, while 200 lies above 127,
                 // the highest MIDI note, and is left out.
                 const auto n = app::load_kit(s, s.project.tracks[2].id, "lib/Rock Kit", "Rock Kit",
                                              {{42, "/k/hat.wav", hat, sample("hat", 50)}, {200, "/k/x.wav", hat, sample("x", 5)}});
                 EXPECT_EQ(n, std::optional<std::size_t>(1));
             },
             [](const app::Session& s) {
                 const auto& kit = kit_of(s);
                 EXPECT_EQ(kit.kit, "lib/Rock Kit");
                 EXPECT_EQ(kit.name, "Rock Kit");
                 // The grid start and the level come from the kit the track had before; the pads,
                 // the name and the kit's path come from the new one.
                 EXPECT_EQ(kit.base_note, 36);
                 EXPECT_FLOAT_EQ(kit.volume_db, -3.0f);
                 EXPECT_FALSE(kit.pads[36].source);  // the old kit is gone
                 ASSERT_TRUE(kit.pads[42].source);
                 EXPECT_EQ(s.project.source(*kit.pads[42].source)->path, "/k/hat.wav");
                 EXPECT_FLOAT_EQ(kit.pads[42].gain_db, -6.0f);
             }},
        Case{"ADecodedFileOnANewTrack",
             [](app::Session& s) { app::place_decoded(s, 4, 4800, "/a/Loop.wav", sample("Loop", 9600), std::nullopt); },
             [](const app::Session& s) {
                 // The session has three tracks, indices 0 to 2. Placing at index 4 therefore also
                 // makes the track at 3, which stays empty and keeps its "Audio " name.
                 ASSERT_EQ(s.project.tracks.size(), 5u);
                 const model::Track& t = s.project.tracks[4];
                 ASSERT_EQ(t.clips.size(), 1u);
                 EXPECT_EQ(t.clips[0].start, 4800);
                 EXPECT_EQ(t.clips[0].len, 9600);
                 EXPECT_EQ(t.name, "Loop");  // an "Audio N" track holding only it is named after it
                 // Searching backwards from position 0 can match only at the very start, so this
                 // is a test for the prefix.
                 EXPECT_EQ(s.project.tracks[3].name.rfind("Audio ", 0), 0u);
             }},
        Case{"ADecodedLoopFollowsTheSongTempo",
             [](app::Session& s) {
                 app::place_decoded(s, 0, 0, "/a/Beat.wav", sample("Beat", 48000), app::LoopTempo{60.0, {0, 24000}});
             },
             [](const app::Session& s) {
                 const model::Clip& c = s.project.tracks[0].clips.at(0);  // before the clip at 1000
                 ASSERT_TRUE(c.warp);
                 EXPECT_DOUBLE_EQ(c.warp->bpm, 60.0);
                 // The warp keeps both tempos, the loop's own 60 and the song's 120, and the
                 // length follows from them: 48000 * 60 / 120 = 24000.
                 EXPECT_DOUBLE_EQ(c.warp->tempo, 120.0);
                 EXPECT_EQ(c.len, 24000);  // twice as fast: half as long
             }},
        Case{"ADroppedClipRepeated",
             [](app::Session& s) { EXPECT_TRUE(app::repeat_dropped(s, 0, 1000, 3, 2000)); },
             [](const app::Session& s) {
                 // The count of 3 includes the clip already there: 1000, then 1000 + 2000 and 1000
                 // + 4000.
                 EXPECT_EQ(edfix::starts(s.project.tracks[0]), (std::vector<std::int64_t>{1000, 3000, 5000}));
             }},
        Case{"AQuickSoundOnANewTrack",
             [](app::Session& s) {
                 live::QuickSound q;
                 q.role = 2;
                 q.colour = {1, 2, 3};
                 q.track_name = "Quick Keys";
                 q.name = "Keys \u00B7 Tine";
                 q.note = "Keys \u00B7 any genre";
                 q.inst = instrument::Instrument::of(sampler::SamplerParams{});
                 // No patch id is set in `q`, so landing makes a new track and a new patch. The
                 // returned id is that of the track, which is added at the end.
                 const std::uint64_t track = live::land_quick(s, std::move(q));
                 EXPECT_EQ(track, s.project.tracks.back().id);
             },
             [](const app::Session& s) {
                 const model::Track& t = s.project.tracks.back();
                 EXPECT_EQ(t.name, "Quick Keys");
                 EXPECT_EQ(t.color, (model::Colour{1, 2, 3}));
                 ASSERT_EQ(s.project.live.patches.size(), 1u);
                 const live::LivePatch& p = s.project.live.patches[0];
                 // The patch remembers the role it was rolled for. Its single layer refers to the
                 // new track by id, and both carry the same colour.
                 EXPECT_EQ(p.dice, std::optional<std::uint8_t>(2));
                 EXPECT_EQ(p.name, "Keys \u00B7 Tine");
                 EXPECT_EQ(p.note, "Keys \u00B7 any genre");
                 EXPECT_EQ(p.color, t.color);
                 ASSERT_EQ(p.layers.size(), 1u);
                 EXPECT_EQ(p.layers[0].track, t.id);
             }}),
    [](const auto& info) { return std::string(info.param.name); });

// A second roll for the role plays on the role's track under its patch.
TEST(LandQuick, ARollAgainReusesTheRolesTrackAndPatch) {
    auto s = tracks();
    live::QuickSound q;
    q.role = 0;
    q.track_name = "Quick Bass";
    q.name = "Bass \u00B7 One";
    q.inst = instrument::Instrument::of(sampler::SamplerParams{});
    // Passed without a move, because `q` is changed and landed a second time below.
    const std::uint64_t track = live::land_quick(s, q);
    const std::uint64_t patch = s.project.live.patches.at(0).id;
    // Naming the patch is what ties the second roll to the first one: it must return the same
    // track id, add no track and leave a single patch. Only the patch's name and the instrument,
    // now with root 48, change.
    q.patch = patch;
    q.name = "Bass \u00B7 Two";
    sampler::SamplerParams other;
    other.root = 48;
    q.inst = instrument::Instrument::of(other);
    const auto count = s.project.tracks.size();
    edfix::round_trip(s, [&] { EXPECT_EQ(live::land_quick(s, q), track); });
    EXPECT_EQ(s.project.tracks.size(), count);
    ASSERT_EQ(s.project.live.patches.size(), 1u);
    EXPECT_EQ(s.project.live.patches[0].name, "Bass \u00B7 Two");
    EXPECT_EQ(s.project.track(track)->instrument->record<sampler::SamplerParams>()->root, 48);
}

// Track 1 holds a sampler record, not a kit, so the result is empty and no step is recorded.
TEST(LoadKit, ATrackWithoutAKitIsLeftAlone) {
    auto s = tracks();
    s.commit();
    const auto steps = s.history.undo_list().size();
    EXPECT_FALSE(app::load_kit(s, s.project.tracks[1].id, "k", "K", {}));
    EXPECT_EQ(s.history.undo_list().size(), steps);
}

}  // namespace

// A fader moved while the song plays and its track records automation is
// one gesture: the recording made of it is one undo step, taken at the
// stop, and undo brings back the song as it was before playback (no step
// of its own for the fader's release holding half a recording).
TEST(RecordAutomation, AMovedFaderIsOneStepWithItsRecording) {
    struct Case {
        autorec::Mode mode;
        bool held_past_stop;  // the button is let go only after the stop
    };
    for (const Case c : {Case{autorec::Mode::Touch, false}, Case{autorec::Mode::Latch, false}, Case{autorec::Mode::Write, false},
                         Case{autorec::Mode::Touch, true}}) {
        // Labels a failure with its case: the tens are the mode's number, the last digit is 1 when
        // the button is held past the stop.
        SCOPED_TRACE(int(c.mode) * 10 + int(c.held_past_stop));
        auto s = edfix::session(1);
        s.project.tracks[0].auto_mode = c.mode;
        const std::uint64_t id = s.project.tracks[0].id;
        // Records the automation mode first, so that the one undo below takes back the fader's
        // move and its recording but not the mode.
        s.commit();
        const auto before = app::fingerprint(s.project);
        const auto steps = s.history.undo_list().size();
        autorec::Rec rec;
        autorec::Frame f;
        f.playing = true;
        std::int64_t pos = 0;
        double time = 0;
        // Plays one screen frame. Position and time advance together: 800 samples at 48 kHz are
        // 1/60 s. The frame sees the values from before the advance, so the first one is at 0.
        auto frame = [&](bool pressed) {
            f.pos = pos;
            f.time = time;
            f.pressed = pressed;
            pos += 800;
            time += 1.0 / 60;
            return app::record_automation(s, rec, f);
        };
        for (int i = 0; i < 10; ++i) frame(false);
        // the drag: a value a frame, then the release
        for (int i = 0; i < 20; ++i) {
            // The fader moves before the frame runs, so each frame can pick up the new value; the
            // drag goes from -1 to -20 dB.
            s.set_volume_live(model::Node{model::NodeTrack{id}}, -1.0f - float(i));
            frame(true);
        }
        // The release comes while the song still plays. It must not record a step of its own, or
        // the count below would be steps + 2.
        if (!c.held_past_stop) s.end_value_gesture();
        for (int i = 0; i < 30; ++i) frame(c.held_past_stop);
        // The 10, 20 and 30 frames before this make one second, so the stop is seen at sample
        // 48000. It takes one more frame with `playing` off to finish the recording and report it.
        f.playing = false;
        EXPECT_EQ(frame(false).kind, autorec::Outcome::Recorded);
        // Here the release comes after the recording's step is taken, with nothing left to record,
        // so it must not add a second one.
        if (c.held_past_stop) s.end_value_gesture();
        // Without this check the test could pass on the volume change alone, since that too would
        // make one step that undo and redo restore.
        ASSERT_FALSE(s.project.tracks[0].auto_.empty()) << "the move was recorded";
        const auto after = app::fingerprint(s.project);
        EXPECT_EQ(s.history.undo_list().size(), steps + 1) << "one step for the move and its recording";
        s.undo();
        EXPECT_EQ(app::fingerprint(s.project), before) << "undo brings back the song before playback";
        s.redo();
        EXPECT_EQ(app::fingerprint(s.project), after);
    }
}
