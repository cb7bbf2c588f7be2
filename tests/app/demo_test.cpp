#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "app/demo.hpp"
#include "engine/offline.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/ferrovox/presets.hpp"
#include "null_app.hpp"
#include "signal.hpp"
#include "sound/resample.hpp"
#include "sound/sanitizers.hpp"
#include "support/env.hpp"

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
    ASSERT_EQ(p.tracks.size(), 6u);
    const char* names[] = {"Drums", "Bass", "Pad", "Lead", "Glass Pad", "Padmora"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(p.tracks[i].name, names[i]);
    ASSERT_EQ(p.sources.size(), 7u);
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
    ASSERT_TRUE(chords.instrument && chords.instrument->is<synth::SynthParams>());
    EXPECT_EQ(*chords.instrument->record<synth::SynthParams>(), synth::presets().at(4).params);
    ASSERT_EQ(chords.clips.size(), 1u);
    EXPECT_EQ(chords.clips[0].start, 4 * bar);
    EXPECT_EQ(chords.clips[0].notes->size(), 16u);
    EXPECT_GT(chords.clips[0].id, 10301u) << "ids continue after the audio clips";
    EXPECT_GT(p.next_id, chords.clips[0].id);

    ASSERT_EQ(p.buses.size(), 2u);
    EXPECT_EQ(p.buses[0].name, "Drum Bus");
    EXPECT_TRUE(p.buses[0].ch.comp.on);
    EXPECT_EQ(p.buses[1].name, "FX Return");
    // the return's hall reverb, then the lead's delay, numbered in that order before the chords
    const auto& ret = p.buses[1].ch.inserts;
    ASSERT_EQ(ret.size(), 1u);
    const auto* hall = ret[0].fx.get<space::Space>();
    ASSERT_NE(hall, nullptr);
    ASSERT_NE(hall->ir.room(), nullptr);
    EXPECT_EQ(*hall->ir.room(), space::Builtin::Hall);
    EXPECT_EQ(hall->mix, 1.0f);
    EXPECT_EQ(hall->predelay_ms, 20.0f);
    EXPECT_EQ(hall->low_cut_hz, 80.0f);
    const auto& lead_fx = p.tracks[3].ch.inserts;
    ASSERT_EQ(lead_fx.size(), 1u);
    const auto* delay = lead_fx[0].fx.get<echo::Echo>();
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->mode, echo::EchoMode::Tape);
    EXPECT_TRUE(delay->sync && delay->ping_pong && !delay->freeze);
    EXPECT_EQ(delay->mix, 0.22f);
    EXPECT_TRUE(ret[0].on && lead_fx[0].on && ret[0].preset.empty() && lead_fx[0].preset.empty());
    EXPECT_GT(ret[0].id, 10301u);
    EXPECT_EQ(lead_fx[0].id, ret[0].id + 1);
    EXPECT_GT(chords.clips[0].id, lead_fx[0].id);
    EXPECT_EQ(std::get<model::DestBus>(p.tracks[0].ch.output).value, p.buses[0].id);
    EXPECT_TRUE(p.loop_on);
    EXPECT_EQ(p.loop_start, 4 * bar);
    EXPECT_EQ(p.loop_end, 8 * bar);

    // The kit track: three generated samples on an otherwise empty kit.
    const model::Track& beat = p.tracks[5];
    ASSERT_TRUE(beat.instrument && beat.instrument->is<sampler::KitParams>() && beat.instrument->held<sampler::KitParams>());
    EXPECT_EQ(beat.ch.volume_db, -9.0f);
    sampler::KitParams kit = *beat.instrument->record<sampler::KitParams>();
    const struct {
        std::uint8_t note;
        const char* name;
        std::size_t frames;
    } samples[] = {{36, "Kick", 19200}, {38, "Snare", 12000}, {42, "Hat", 3840}};
    for (const auto& s : samples) {
        const sampler::Pad& pad = kit.pads[s.note];
        EXPECT_EQ(pad.name, s.name);
        ASSERT_TRUE(pad.source);
        const auto& audio = *p.decoded_audio.at(*pad.source);
        EXPECT_EQ(audio.name, s.name);
        EXPECT_EQ(audio.frames(), s.frames) << s.name;
        kit.pads[s.note] = sampler::Pad{};
    }
    EXPECT_EQ(kit, sampler::KitParams::defaults()) << "every other setting as a new kit has it";
    ASSERT_EQ(beat.clips.size(), 1u);
    const model::Clip& clip = beat.clips[0];
    EXPECT_EQ(clip.name, "Beat");
    EXPECT_EQ(clip.start, 4 * bar);
    EXPECT_EQ(clip.len, 4 * bar);
    EXPECT_GT(clip.id, chords.clips[0].id);
    const auto& notes = *clip.notes;
    ASSERT_EQ(notes.size(), 8u + 4u + 16u);
    // step 2: kick, snare, then the hat half a beat later, loud on odd steps
    const std::int64_t step2 = std::int64_t(std::floor(2 * 48000 * 60 / 124.0));
    const std::int64_t half = std::int64_t(std::floor(0.5 * 48000 * 60 / 124.0));
    EXPECT_EQ(notes[3].pitch, 36);
    EXPECT_EQ(notes[3].start, step2);
    EXPECT_EQ(notes[3].vel, 120);
    EXPECT_EQ(notes[4].pitch, 38);
    EXPECT_EQ(notes[4].vel, 110);
    EXPECT_EQ(notes[5].pitch, 42);
    EXPECT_EQ(notes[5].start, step2 + half);
    EXPECT_EQ(notes[5].vel, 70);
    EXPECT_EQ(notes[2].vel, 100) << "the hat of step 1";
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
// in with the loop, the lead's delay and the return's hall ring on after
// the clips end, and the whole render stays finite.
TEST(DemoSong, RendersWhatItHolds) {
#if defined(TDL_SANITIZED)
    GTEST_SKIP() << "a whole-song render is too slow under the sanitizers";
#endif
    const model::Project p = demo::project(48000);
    const std::int64_t bar = 92903;
    std::vector<std::uint64_t> ids;
    for (const auto& t : p.tracks) ids.push_back(t.id);
    for (const auto& b : p.buses) ids.push_back(b.id);
    const auto caps = engine::bounce_tracks(p, ids, 0, 9 * bar, true);
    ASSERT_EQ(caps.size(), 8u);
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
    EXPECT_LT(level(5, 0, 4), 1e-6);                             // the beat with the loop
    EXPECT_GT(level(5, 4, 8), 0.01);
    EXPECT_GT(level(6, 0, 4), level(0, 0, 4)) << "the drum bus adds its make-up";
    EXPECT_GT(level(7, 0, 2), 0.005) << "the pad's send reaches the return";
    for (const auto& c : caps) EXPECT_TRUE(sig::all_finite(c.left) && sig::all_finite(c.right));

    // The same song with the delay and the reverb switched off.
    model::Project dry = p;
    dry.tracks[3].ch.inserts.at(0).on = false;
    dry.buses[1].ch.inserts.at(0).on = false;
    const auto plain = engine::bounce_tracks(dry, {dry.tracks[3].id, dry.buses[1].id}, 0, 9 * bar, true);
    ASSERT_EQ(plain.size(), 2u);

    // Ping-pong repeats a dotted eighth apart: the first on the left, the
    // next on the right. What the delay adds is the output less the dry
    // share (1 - mix) of the plain lead.
    const double dotted_eighth = 0.75 * 48000 * 60 / 124.0;
    auto first_repeat = [&](const std::vector<float>& with, const std::vector<float>& without) {
        for (std::size_t i = std::size_t(4 * bar); i < std::size_t(4 * bar) + 48000; ++i)
            if (std::abs(with[i] - 0.78 * without[i]) > 1e-3) return double(i) - double(4 * bar);
        return -1.0;
    };
    // tape wow moves the time by a few milliseconds
    EXPECT_NEAR(first_repeat(caps[3].left, plain[0].left), dotted_eighth, 0.004 * 48000);
    EXPECT_NEAR(first_repeat(caps[3].right, plain[0].right), 2 * dotted_eighth, 0.004 * 48000);

    // After the last clip ends with bar 8 the plain lead is silent; the
    // repeats go on and fall away.
    auto after_end = [&](const std::vector<float>& v, double from_s, double to_s) {
        return sig::rms(v, std::size_t(8 * bar + from_s * 48000), std::size_t(8 * bar + to_s * 48000));
    };
    EXPECT_LT(after_end(plain[0].left, 0.05, 0.5), 1e-6);
    EXPECT_GT(after_end(caps[3].left, 0.05, 0.5), 0.002);
    EXPECT_LT(after_end(caps[3].left, 1.0, 1.5), after_end(caps[3].left, 0.05, 0.5) / 4);
    // The hall keeps the return sounding after the sends have gone quiet
    // (the lead's repeats alone reach it some 20 dB lower).
    EXPECT_LT(after_end(plain[1].left, 0.5, 1.0), 1e-5);
    EXPECT_GT(after_end(caps[7].left, 0.5, 1.0), 0.002);
    EXPECT_GT(after_end(caps[7].right, 0.5, 1.0), 0.002);
}

// The demo's bounce leaves headroom: its true peak (read four times over
// through the band-limited converter) stays under -1 dBTP, and the mix is
// still a full one, within 4 dB of that.
TEST(DemoSong, BounceKeepsHeadroom) {
#if defined(TDL_SANITIZED)
    GTEST_SKIP() << "a whole-song render is too slow under the sanitizers";
#endif
    const auto [l, r] = engine::render_song(demo::project(48000));
    double true_peak = 0;
    for (const auto* ch : {&l, &r}) true_peak = std::max(true_peak, sig::peak(rate::resample(*ch, 48000, 192000)));
    std::printf("demo: sample peak %.2f dBFS, true peak %.2f dBTP\n", sig::db(std::max(sig::peak(l), sig::peak(r))),
                sig::db(true_peak));
    EXPECT_LT(sig::db(true_peak), -1.0);
    EXPECT_GT(sig::db(true_peak), -5.0);
}

// A scripted run opens the demo song at the output's rate, selects the
// second track and places the locator and the playhead.
TEST(DemoSong, ScriptedViewOpensTheSong) {
    nullapp::Scope scope("demo");
    testenv::set("TDL_DEMO", "1", 1);
    testenv::set("TDL_FX", "compressor", 1);
    testenv::set("TDL_NOBROWSER", "", 1);
    app::App a(scope.options());
    a.scripted_start();
    testenv::unset("TDL_DEMO");
    testenv::unset("TDL_FX");
    testenv::unset("TDL_NOBROWSER");
    ASSERT_EQ(a.project.name, "Demo");
    const std::int64_t bar = std::llround(double(a.project.sample_rate) * 60.0 / 124.0 * 4.0);
    EXPECT_EQ(a.selected_clips, std::vector<std::uint64_t>{a.project.tracks[1].clips[0].id});
    EXPECT_EQ(a.locator, 3 * bar);
    EXPECT_EQ(a.shared->position.load(), 5 * bar + bar / 3);
    EXPECT_EQ(a.status, "Demo project (generated audio)");
    EXPECT_FALSE(a.show_browser) << "an empty value counts as set";
    // the compressor is added after the lead's delay, with its starting values, and shown
    const auto& ins = a.project.tracks[3].ch.inserts;
    ASSERT_EQ(ins.size(), 2u);
    EXPECT_NE(ins[0].fx.get<echo::Echo>(), nullptr);
    ASSERT_NE(ins[1].fx.get<comp::Comp>(), nullptr);
    EXPECT_EQ(ins[1].fx.get<comp::Comp>()->threshold_db, -30.0f);
    EXPECT_EQ(a.editor_page, 1);
    EXPECT_EQ(a.selected_track, a.project.tracks[3].id);
    EXPECT_TRUE(a.dock_open);
}

TEST(DemoSong, ScriptedVariablesNeedTheDemo) {
    nullapp::Scope scope("nodemo");
    testenv::set("TDL_FX", "compressor", 1);
    app::App a(scope.options());
    a.scripted_start();
    testenv::unset("TDL_FX");
    EXPECT_NE(a.project.name, "Demo");
    for (const auto& t : a.project.tracks) EXPECT_TRUE(t.ch.inserts.empty());
}

namespace {

// The format chunk and the interleaved samples of a 32-bit float WAV file.
struct Wav {
    std::uint16_t format = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
    std::vector<float> samples;
};

Wav read_wav(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Wav w;
    auto u16 = [&](std::size_t at) { return std::uint16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8); };
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at) | std::uint32_t(u16(at + 2)) << 16); };
    if (bytes.size() < 12 || std::string(bytes.data(), 4) != "RIFF" || std::string(bytes.data() + 8, 4) != "WAVE")
        return w;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id(bytes.data() + at, 4);
        const std::uint32_t size = u32(at + 4);
        if (id == "fmt ") {
            w.format = u16(at + 8);
            if (w.format == 0xFFFE) w.format = u16(at + 8 + 24);  // the sub-format of an extensible header
            w.channels = u16(at + 10);
            w.rate = u32(at + 12);
            w.bits = u16(at + 22);
        } else if (id == "data") {
            w.samples.resize(std::min<std::size_t>(size, bytes.size() - at - 8) / 4);
            std::memcpy(w.samples.data(), bytes.data() + at + 8, w.samples.size() * 4);
        }
        at += 8 + size + (size & 1);
    }
    return w;
}

}  // namespace

// "--bounce-demo" writes the song as 2 channels of 32-bit float at 48 kHz;
// every bar holds sound where the song places it, the kit's beat comes in
// with bar 5, and two renders are the same bytes.
TEST(DemoSong, BounceWritesTheWholeSongTwiceAlike) {
#if defined(TDL_SANITIZED)
    GTEST_SKIP() << "a whole-song render is too slow under the sanitizers";
#endif
    const auto dir = std::filesystem::temp_directory_path() / ("tdl_demo_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string a = (dir / "demo.wav").string(), b = (dir / "again.wav").string();
    std::string error;
    const auto seconds = demo::bounce(a, &error);
    ASSERT_TRUE(seconds) << error;
    ASSERT_TRUE(demo::bounce(b, &error)) << error;
    const Wav w = read_wav(a);
    EXPECT_EQ(w.format, 3) << "IEEE float";
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.bits, 32);
    EXPECT_EQ(w.rate, 48000u);
    const std::int64_t bar = 92903;
    ASSERT_GE(w.samples.size(), std::size_t(2 * 8 * bar));
    EXPECT_NEAR(double(w.samples.size()) / 2.0 / 48000.0, double(*seconds), 0.01);
    EXPECT_EQ(w.samples, read_wav(b).samples);
    EXPECT_TRUE(sig::all_finite(w.samples));
    std::vector<float> left(w.samples.size() / 2);
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = w.samples[2 * i];
    for (std::int64_t n = 0; n < 8; ++n)
        EXPECT_GT(sig::rms(left, std::size_t(n * bar), std::size_t((n + 1) * bar)), 0.02) << "bar " << n + 1;

    // The kit's own part: silent before the loop, a hit on the loop's first
    // frame, kicks on the even beats and, after a silent half beat, the hat
    // on the odd ones.
    const model::Project song = demo::project(48000);
    const auto kit = engine::bounce_tracks(song, {song.tracks[5].id}, 0, 8 * bar, true);
    ASSERT_EQ(kit.size(), 1u);
    EXPECT_EQ(sig::peak(kit[0].left, 0, std::size_t(4 * bar)), 0.0);
    std::size_t first = std::size_t(4 * bar);
    while (first < kit[0].left.size() && std::abs(kit[0].left[first]) < 1e-4f) ++first;
    EXPECT_NEAR(double(first), 4.0 * double(bar), 4.0);
    const double beat = 48000 * 60 / 124.0;
    const auto half = std::size_t(std::floor(0.5 * beat));
    for (int k = 0; k < 16; ++k) {
        const auto from = std::size_t(4 * bar + std::floor(k * beat));
        if (k % 2 == 0) {
            EXPECT_GT(sig::peak(kit[0].left, from, from + 200), 0.02) << "beat " << k;
            continue;
        }
        EXPECT_EQ(sig::peak(kit[0].left, from, from + half - 1), 0.0) << "beat " << k;
        EXPECT_GT(sig::peak(kit[0].left, from + half, from + half + 200), 0.02) << "beat " << k;
    }
    std::filesystem::remove_all(dir);
}

// The text "--list-outputs" prints for a device list and the system default.
TEST(ListOutputs, OutputsOfTwoOrMoreChannelsThenTheDefault) {
    using Dev = audio::DevInfo;
    const Dev studio{"Studio", 48000.0, 2, 0, 1};
    const Dev odd{"Odd rate", 44100.5, 8, 2, 2};
    const Dev mono{"Mono", 48000.0, 1, 0, 3};
    const Dev unknown{"No rate", 0.0, 2, 0, 4};
    const Dev input{"Mic", 48000.0, 0, 1, 5};
    struct Case {
        const char* what;
        std::vector<Dev> devices;
        std::optional<Dev> fallback;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"nothing at all", {}, std::nullopt, "default: None\n"},
        {"the rate in its shortest form",
         {studio, odd},
         studio,
         "Studio \u00b7 2 ch \u00b7 48000 Hz\nOdd rate \u00b7 8 ch \u00b7 44100.5 Hz\ndefault: Some(\"Studio\")\n"},
        {"a mono default is named although it is not listed",
         {mono, unknown, input},
         mono,
         "default: Some(\"Mono\")\n"},
        {"a default without outputs or a rate does not count", {studio}, input, "Studio \u00b7 2 ch \u00b7 48000 Hz\ndefault: None\n"},
        {"no rate", {}, unknown, "default: None\n"},
        {"quotes, backslashes and control characters escaped",
         {},
         Dev{"A \"B\" C\\D\tE\x01", 48000.0, 2, 0, 9},
         "default: Some(\"A \\\"B\\\" C\\\\D\\tE\\u{1}\")\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(demo::list_outputs(c.devices, c.fallback), c.text) << c.what;
}
