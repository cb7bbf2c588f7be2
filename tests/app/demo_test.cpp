#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/demo.hpp"
#include "engine/offline.hpp"
#include "instruments/synth_presets.hpp"
#include "null_app.hpp"
#include "signal.hpp"

namespace {

const model::Audio& audio_of(const model::Project& p, const model::Clip& c) {
    return *p.decoded_audio.at(c.source);
}

}  // namespace

TEST(DemoSong, TracksClipsAndLengthsAt48k) {
    const model::Project p = demo::project(48000);
    EXPECT_EQ(p.name, "Demo");
    EXPECT_EQ(p.bpm, 124.0);
    const std::int64_t bar = 92903;  // 4 x 23225.806…, rounded
    ASSERT_EQ(p.tracks.size(), 5u);
    const char* names[] = {"Drums", "Bass", "Pad", "Lead", "Glass Pad"};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(p.tracks[i].name, names[i]);
    ASSERT_EQ(p.sources.size(), 4u);
    for (const auto& s : p.sources) EXPECT_TRUE(s.path.empty()) << s.name;

    const auto& drums = p.tracks[0].clips;
    ASSERT_EQ(drums.size(), 2u);
    EXPECT_EQ(audio_of(p, drums[0]).frames(), 371612u);
    EXPECT_EQ(drums[0].id, 10000u);
    EXPECT_EQ(drums[1].start, 4 * bar);
    EXPECT_EQ(drums[1].len, 4 * bar);
    // the bass stem (31.6 beats and half a second) is longer than its 6-bar clip
    const auto& bass = p.tracks[1].clips.at(0);
    EXPECT_EQ(bass.start, 2 * bar);
    EXPECT_EQ(bass.len, 6 * bar);
    EXPECT_GT(audio_of(p, bass).frames(), std::size_t(6 * bar));
    const auto& pad = p.tracks[2].clips.at(0);
    EXPECT_EQ(pad.fade_in, 2 * bar);
    EXPECT_EQ(pad.fade_out, bar);
    // the lead stem (7.8 beats and half a second) is shorter than 2 bars, so its clips are cut to it
    const auto& lead = p.tracks[3].clips;
    ASSERT_EQ(lead.size(), 2u);
    const std::int64_t lead_len = std::int64_t(std::floor(7.8 * 48000 * 60 / 124.0) + 24000);
    EXPECT_EQ(std::int64_t(audio_of(p, lead[0]).frames()), lead_len);
    EXPECT_EQ(lead[0].len, std::min<std::int64_t>(2 * bar, lead_len));
    EXPECT_EQ(lead[1].id, 10301u);
    EXPECT_EQ(lead[1].fade_out, bar / 8);

    const model::Track& chords = p.tracks[4];
    ASSERT_TRUE(chords.instrument && chords.instrument->is_ferrovox());
    EXPECT_EQ(*chords.instrument->patch(), synth::presets().at(4).params);
    ASSERT_EQ(chords.clips.size(), 1u);
    EXPECT_EQ(chords.clips[0].start, 4 * bar);
    EXPECT_EQ(chords.clips[0].notes->size(), 16u);
    EXPECT_GT(chords.clips[0].id, 10301u) << "ids continue after the audio clips";
    EXPECT_GT(p.next_id, chords.clips[0].id);

    ASSERT_EQ(p.buses.size(), 2u);
    EXPECT_EQ(p.buses[0].name, "Drum Bus");
    EXPECT_TRUE(p.buses[0].ch.comp.on);
    EXPECT_EQ(p.buses[1].name, "FX Return");
    EXPECT_EQ(p.buses[1].ch.inserts.size(), 1u);
    EXPECT_EQ(std::get<model::DestBus>(p.tracks[0].ch.output).value, p.buses[0].id);
    EXPECT_TRUE(p.loop_on);
    EXPECT_EQ(p.loop_start, 4 * bar);
    EXPECT_EQ(p.loop_end, 8 * bar);
}

TEST(DemoSong, SameAudioForTheSameRateAndScalesWithTheRate) {
    const model::Project a = demo::project(48000), b = demo::project(48000), c = demo::project(44100);
    for (std::size_t i = 0; i < a.sources.size(); ++i) {
        const auto& x = *a.decoded_audio.at(a.sources[i].id);
        EXPECT_EQ(x.channels, b.decoded_audio.at(b.sources[i].id)->channels) << x.name;
        const double ratio = double(c.decoded_audio.at(c.sources[i].id)->frames()) / double(x.frames());
        EXPECT_NEAR(ratio, 44100.0 / 48000.0, 0.001) << x.name;
    }
}

// The tone generator: pitch, attack and release, and the saw's smoothing.
TEST(DemoSong, ToneGeneratorSoundsItsNotes) {
    const float sr = 48000, spb = 24000;
    const auto sine = demo::synth({{0.0f, 1.0f, 440.0f}}, false, sr, spb, 0.01f, 0.5f);
    EXPECT_EQ(sine.size(), std::size_t(24000 + 24000));
    // sin + 0.3 sin(2x): the fundamental at the gain, the octave at 0.3 of it
    EXPECT_NEAR(sig::amplitude_at(sine, 440, sr, 2000, 20000), 0.5, 0.02);
    EXPECT_NEAR(sig::amplitude_at(sine, 880, sr, 2000, 20000), 0.15, 0.01);
    EXPECT_LT(std::abs(sine[10]), 0.01f) << "the attack starts from silence";
    // released over 0.3 s: e^-12t brings it to 3 % by the end
    EXPECT_LT(sig::peak(sine, 24000 + 14000, 24000 + 14400), 0.04 * sig::peak(sine, 12000, 24000));
    EXPECT_EQ(sig::peak(sine, 24000 + 14400 + 1), 0.0) << "silent after the release";
    const auto saw = demo::synth({{0.0f, 1.0f, 110.0f}}, true, sr, spb, 0.005f, 0.4f);
    // a saw's harmonics fall as 1/n; the one-pole smoothing takes the top off
    const double h1 = sig::amplitude_at(saw, 110, sr, 2000, 20000), h2 = sig::amplitude_at(saw, 220, sr, 2000, 20000),
                 h40 = sig::amplitude_at(saw, 4400, sr, 2000, 20000);
    EXPECT_NEAR(h1, 0.4 * 2 / sig::PI, 0.03);
    EXPECT_NEAR(h2, h1 / 2, 0.02);
    EXPECT_LT(h40, h1 / 40 / 2);
}

// The song plays: every stem is heard where its clips lie, the chords come
// in with the loop, and the whole render stays finite.
TEST(DemoSong, RendersWhatItHolds) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "a whole-song render is too slow under the sanitizers";
#endif
    model::Project p = demo::project(48000);
    const std::int64_t bar = 92903;
    std::vector<std::uint64_t> ids;
    for (const auto& t : p.tracks) ids.push_back(t.id);
    const auto caps = engine::bounce_tracks(p, ids, 0, 8 * bar, true);
    ASSERT_EQ(caps.size(), 5u);
    auto level = [&](std::size_t track, std::int64_t from_bar, std::int64_t to_bar) {
        return sig::rms(caps[track].left, std::size_t(from_bar * bar), std::size_t(to_bar * bar));
    };
    EXPECT_GT(level(0, 0, 4), 0.01);                             // drums from the start
    EXPECT_LT(level(1, 0, 2), 1e-6);                             // bass from bar 3
    EXPECT_GT(level(1, 2, 4), 0.01);
    EXPECT_LT(level(3, 0, 4), 1e-6);                             // lead from bar 5
    EXPECT_GT(level(3, 4, 6), 0.005);
    EXPECT_LT(level(4, 0, 4), 1e-6);                             // the chords with the loop
    EXPECT_GT(level(4, 4, 8), 0.001);
    for (const auto& c : caps) EXPECT_TRUE(sig::all_finite(c.left) && sig::all_finite(c.right));
}

// A scripted run opens the demo song at the output's rate, selects the
// second track and places the locator and the playhead.
TEST(DemoSong, ScriptedViewOpensTheSong) {
    nullapp::Scope scope("demo");
    ::setenv("TDL_DEMO", "1", 1);
    ::setenv("TDL_FX", "compressor", 1);
    ::setenv("TDL_NOBROWSER", "", 1);
    app::App a(scope.options());
    a.scripted_start();
    ::unsetenv("TDL_DEMO");
    ::unsetenv("TDL_FX");
    ::unsetenv("TDL_NOBROWSER");
    ASSERT_EQ(a.project.name, "Demo");
    const std::int64_t bar = std::llround(double(a.project.sample_rate) * 60.0 / 124.0 * 4.0);
    EXPECT_EQ(a.selected_clips, std::vector<std::uint64_t>{a.project.tracks[1].clips[0].id});
    EXPECT_EQ(a.locator, 3 * bar);
    EXPECT_EQ(a.shared->position.load(), 5 * bar + bar / 3);
    EXPECT_EQ(a.status, "Demo project (generated audio)");
    EXPECT_FALSE(a.show_browser) << "an empty value counts as set";
    // the compressor is added to the lead track with its starting values, and shown
    const auto& ins = a.project.tracks[3].ch.inserts;
    ASSERT_EQ(ins.size(), 1u);
    ASSERT_NE(ins[0].fx.get<comp::Comp>(), nullptr);
    EXPECT_EQ(ins[0].fx.get<comp::Comp>()->threshold_db, -30.0f);
    EXPECT_EQ(a.editor_page, 1);
    EXPECT_EQ(a.selected_track, a.project.tracks[3].id);
    EXPECT_TRUE(a.dock_open);
}

TEST(DemoSong, ScriptedVariablesNeedTheDemo) {
    nullapp::Scope scope("nodemo");
    ::setenv("TDL_FX", "compressor", 1);
    app::App a(scope.options());
    a.scripted_start();
    ::unsetenv("TDL_FX");
    EXPECT_NE(a.project.name, "Demo");
    for (const auto& t : a.project.tracks) EXPECT_TRUE(t.ch.inserts.empty());
}
