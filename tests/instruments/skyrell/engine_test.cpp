// Not under the sanitizers: signal measurements of in-memory kernels only.
// The Skyrell engine measured by its output: notes sound at their pitches
// across the keyboard, start on their frames, and each effect shows in the
// level, spectrum or tail it makes; renders repeat to the bit; voices are
// shared out as the voice limit says; the display snapshot follows.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "instruments/skyrell/engine.hpp"
#include "instruments/skyrell/params.hpp"
#include "midi_events.hpp"
#include "pitch_measure.hpp"
#include "signal.hpp"

namespace {

using skyrell::SkyrellParams;
using skyrell::SkyrellState;

constexpr double SKY_FS = 48000.0;
using events::BLOCK;

struct SkyEvent {
    std::size_t frame;
    midi::Ev ev;
};

using events::off;
using events::on;

struct SkyOut {
    std::vector<float> l, r;
};

// Renders `frames` frames in 512-frame blocks, each event in its block at its frame.
SkyOut render_sky(SkyrellState& st, const SkyrellParams& p, std::vector<SkyEvent> evs, std::size_t frames) {
    SkyOut o{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    std::size_t k = 0;
    for (std::size_t at = 0; at < frames; at += BLOCK) {
        const std::size_t n = std::min(BLOCK, frames - at);
        std::vector<midi::Ev> list;
        while (k < evs.size() && evs[k].frame < at + n) {
            midi::Ev e = evs[k++].ev;
            e.offset = evs[k - 1].frame - at;
            list.push_back(e);
        }
        st.process(p, list.data(), list.size(), o.l.data() + at, n, o.r.data() + at, n);
    }
    return o;
}

SkyOut render_sky(const SkyrellParams& p, std::vector<SkyEvent> evs, std::size_t frames) {
    SkyrellState st(48000);
    return render_sky(st, p, std::move(evs), frames);
}

using pm::note_hz;

// A plain sound: no effects, no wind or stars, quick envelope.
SkyrellParams dry_sky() {
    SkyrellParams p;
    p.echo = p.sky = p.ice = p.cabin = p.wind = p.sparkle = 0.0f;
    p.night = 0.5f;
    p.attack_ms = 30.0f;
    p.release_ms = 200.0f;
    return p;
}

}  // namespace

TEST(SkyrellSound, NotesSoundAtTheirPitchesAcrossTheKeyboard) {
    // The first factory sound with all its effects, and the plain sound moved by
    // octave and pitch bend.
    const SkyrellParams veil = skyrell::first();
    for (int note = 24; note <= 108; note += 12) {
        const SkyOut o = render_sky(veil, {{0, on(static_cast<std::uint8_t>(note))}}, 72000);
        const double f = pm::peak_hz(o.l, SKY_FS, 36000, 72000, note_hz(note - 0.5), note_hz(note + 0.5));
        EXPECT_NEAR(pm::cents(f, note_hz(note)), 0.0, 5.0) << note;
        EXPECT_TRUE(sig::all_finite(o.l));
    }
    SkyrellParams up = dry_sky();
    up.octave = 1;
    SkyOut o = render_sky(up, {{0, on(57)}}, 48000);
    EXPECT_NEAR(pm::cents(pm::peak_hz(o.l, SKY_FS, 12000, 48000, note_hz(68.5), note_hz(69.5)), 440.0), 0.0, 5.0);
    o = render_sky(dry_sky(), {{0, on(57)}, {0, events::ev(midi::PITCH_BEND, 0, 0, 1.0f)}}, 48000);
    EXPECT_NEAR(pm::cents(pm::peak_hz(o.l, SKY_FS, 12000, 48000, note_hz(57.5), note_hz(58.5)), note_hz(58)), 0.0, 5.0);
}

TEST(SkyrellSound, SilentUntilTheFirstNoteWhichStartsOnItsFrame) {
    SkyrellState st(48000);
    EXPECT_TRUE(st.asleep());
    std::vector<float> l(64, 0.25f), r(64, 0.25f);
    st.process(dry_sky(), nullptr, 0, l.data(), 64, r.data(), 64);
    EXPECT_EQ(l, std::vector<float>(64, 0.25f)) << "a new state leaves the buffers untouched";

    // A note at frame 10: nothing before it, sound right after.
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    midi::Ev e = on(60);
    e.offset = 10;
    st.process(skyrell::first(), &e, 1, l.data(), 64, r.data(), 64);
    EXPECT_FALSE(st.asleep());
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(l[i], 0.0f) << i;
    EXPECT_GT(sig::peak(l, 10, 13), 0.0);

    // An event beyond the block is applied after it.
    SkyrellState late(48000);
    e.offset = 100;
    std::fill(l.begin(), l.end(), 0.0f);
    late.process(dry_sky(), &e, 1, l.data(), 64, r.data(), 64);
    EXPECT_EQ(sig::peak(l), 0.0);
    EXPECT_TRUE(late.voices()[0].active);

    // Buffers of different lengths: only the common length is written.
    SkyrellState both(48000);
    std::vector<float> a(256, 0.0f), b(128, 0.0f);
    midi::Ev now = on(60);
    both.process(dry_sky(), &now, 1, a.data(), 256, b.data(), 128);
    EXPECT_GT(sig::peak(a, 0, 128), 0.0);
    EXPECT_EQ(sig::peak(a, 128, 256), 0.0);
}

TEST(SkyrellSound, RendersRepeatToTheBitAndOddRecordsStillPlay) {
    const SkyrellParams p = skyrell::presets()[5].params;  // Starfield: stars, echo, sky
    const std::vector<SkyEvent> song{{0, on(60)}, {3000, on(67)}, {20000, off(60)}, {30000, on(72, 40)}};
    const SkyOut a = render_sky(p, song, 60000);
    const SkyOut b = render_sky(p, song, 60000);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    EXPECT_NE(a.l, a.r) << "stereo spread";
    EXPECT_GT(sig::rms(a.l, 10000, 60000), 0.005);

    // A non-finite attack plays as the default 600 ms: the same render.
    SkyrellParams nan = p;
    nan.attack_ms = std::numeric_limits<float>::quiet_NaN();
    nan.glow = std::numeric_limits<float>::infinity();
    SkyrellParams def = p;
    def.attack_ms = 600.0f;
    def.glow = 0.5f;
    EXPECT_EQ(render_sky(nan, song, 20000).l, render_sky(def, song, 20000).l);

    // Values far outside their ranges are clamped where used.
    SkyrellParams wild;
    for (std::size_t r = 0; r < skyrell::PARAMS.size(); ++r) wild.number(r) = r % 2 ? 1e9f : -1e9f;
    wild.octave = 99;
    const SkyOut w = render_sky(wild, song, 30000);
    EXPECT_TRUE(sig::all_finite(w.l) && sig::all_finite(w.r));

    // A rate below 8000 counts as 8000.
    SkyrellState slow(1000);
    EXPECT_EQ(slow.rate(), 8000.0f);
    const SkyOut s = render_sky(slow, skyrell::first(), {{0, on(60)}}, 8000);
    EXPECT_TRUE(sig::all_finite(s.l));
    EXPECT_GT(sig::peak(s.l), 0.0);
}

TEST(SkyrellSound, EnvelopeReleaseFadeAndSleep) {
    const SkyOut o = render_sky(dry_sky(), {{0, on(60)}, {24000, off(60)}}, 48000);
    const double held = sig::rms(o.l, 12000, 24000);
    EXPECT_GT(held, 0.01);
    // Release 200 ms (time constant 40 ms): 60 dB down well within 0.4 s.
    EXPECT_LT(sig::rms(o.l, 24000 + 19200, 24000 + 24000) / held, 0.05);

    // Fade makes a held note die away.
    SkyrellParams fading = dry_sky();
    fading.fade = 1.0f;
    const SkyOut f = render_sky(fading, {{0, on(60)}}, 3 * 48000);
    const SkyOut steady = render_sky(dry_sky(), {{0, on(60)}}, 3 * 48000);
    EXPECT_LT(sig::db(sig::rms(f.l, 120000, 144000) / sig::rms(steady.l, 120000, 144000)), -20.0);

    // After 1.5 s of silence the state sleeps, clears its lines and leaves buffers alone.
    SkyrellParams p = dry_sky();
    p.echo = 0.6f;
    SkyrellState st(48000);
    render_sky(st, p, {{0, on(60)}, {4800, off(60)}}, 14 * 48000);
    EXPECT_TRUE(st.asleep());
    std::vector<float> l(512, 0.5f), r(512, 0.5f);
    st.process(p, nullptr, 0, l.data(), 512, r.data(), 512);
    EXPECT_EQ(l, std::vector<float>(512, 0.5f));
    // A later note without echo leaves nothing of the earlier echo behind it.
    const SkyOut later = render_sky(st, dry_sky(), {{0, on(72)}, {2400, off(72)}}, 24000);
    EXPECT_GT(sig::peak(later.l, 0, 4800), 0.01);
    EXPECT_EQ(sig::peak(later.l, 21000, 24000), 0.0);
}

TEST(SkyrellSound, EchoRepeatsAtItsDistance) {
    SkyrellParams p = dry_sky();
    p.attack_ms = 2.0f;
    p.release_ms = 20.0f;
    p.echo = 0.8f;
    p.echo_time = 0.25f;  // 12000 frames
    p.echo_depth = 0.5f;
    const std::vector<SkyEvent> blip{{0, on(72)}, {2400, off(72)}};
    const SkyOut wet = render_sky(p, blip, 48000);
    EXPECT_GT(skyrell::shown().echo, 0.0f);
    p.echo = 0.0f;
    const SkyOut dry_out = render_sky(p, blip, 48000);
    // Silent after the note without echo; repeats with it.
    EXPECT_LT(sig::rms(dry_out.l, 9000, 48000), 1e-5);
    const double first_repeat = sig::rms(wet.l, 12000, 15000);
    EXPECT_GT(first_repeat, 0.1 * sig::rms(wet.l, 0, 2400));
    EXPECT_LT(sig::rms(wet.l, 9000, 11800), 0.2 * first_repeat) << "the first repeat comes at its distance";
    // Feedback: a second repeat follows, quieter.
    const double second = sig::rms(wet.l, 24000, 27000);
    EXPECT_GT(second, 0.0);
    EXPECT_GT(sig::rms(wet.l, 24000, 48000), 0.01 * first_repeat);
}

TEST(SkyrellSound, SkyLeavesALongDiffuseTail) {
    SkyrellParams p = dry_sky();
    p.attack_ms = 2.0f;
    p.release_ms = 20.0f;
    p.sky = 1.0f;
    const std::vector<SkyEvent> blip{{0, on(64)}, {4800, off(64)}};
    const SkyOut wet = render_sky(p, blip, 3 * 48000);
    p.sky = 0.0f;
    const SkyOut none = render_sky(p, blip, 3 * 48000);
    EXPECT_LT(sig::rms(none.l, 12000, 48000), 1e-5);
    const double early = sig::rms(wet.l, 12000, 36000);
    const double late = sig::rms(wet.l, 96000, 120000);
    EXPECT_GT(early, 0.003);
    EXPECT_GT(late, 0.01 * early) << "still audible two seconds on";
    EXPECT_LT(late, early) << "and dying away";
}

TEST(SkyrellSound, CabinWarmsTheLowEnd) {
    SkyrellParams p = dry_sky();
    p.glow = 1.0f;
    const std::vector<SkyEvent> note{{0, on(45)}};
    const SkyOut warm = [&] {
        SkyrellParams c = p;
        c.cabin = 1.0f;
        return render_sky(c, note, 48000);
    }();
    const SkyOut plain = render_sky(p, note, 48000);
    auto lift = [&](double hz) {
        return sig::db(sig::amplitude_at(warm.l, hz, SKY_FS, 24000, 48000) / sig::amplitude_at(plain.l, hz, SKY_FS, 24000, 48000));
    };
    EXPECT_GT(lift(110.0) - lift(110.0 * 16), 3.0) << "the fundamental rises against the high harmonics";
}

TEST(SkyrellSound, IceRingsAtTheLastNotesHarmonics) {
    // A short struck note: without ice nothing follows it; with ice its
    // combs ring on at the note's harmonics.
    SkyrellParams p = dry_sky();
    p.attack_ms = 2.0f;
    p.release_ms = 20.0f;
    p.ice = 1.0f;
    const std::vector<SkyEvent> blip{{0, on(60)}, {4800, off(60)}};
    const SkyOut icy = render_sky(p, blip, 48000);
    EXPECT_GT(skyrell::shown().ice, 0.0f);
    p.ice = 0.0f;
    const SkyOut plain = render_sky(p, blip, 48000);
    EXPECT_EQ(sig::peak(plain.l, 12000, 24000), 0.0);
    EXPECT_GT(sig::rms(icy.l, 12000, 24000), 1e-5);
    const double f = note_hz(60);
    const double at_2f = sig::amplitude_at(icy.l, 2 * f, SKY_FS, 9600, 24000);
    const double between = sig::amplitude_at(icy.l, 2.5 * f, SKY_FS, 9600, 24000);
    EXPECT_GT(sig::db(at_2f / between), 20.0);
}

TEST(SkyrellSound, WindAndStarsAddTheirOwnSound) {
    // Wind: noise between the harmonics.
    SkyrellParams p = dry_sky();
    const std::vector<SkyEvent> note{{0, on(60)}};
    const double f = note_hz(60);
    SkyrellParams windy = p;
    windy.wind = 1.0f;
    const SkyOut w = render_sky(windy, note, 48000);
    EXPECT_GT(skyrell::shown().wind, 0.0f);
    const SkyOut calm = render_sky(p, note, 48000);
    const double between_w = sig::band_energy(w.l, 2 * f + 60, 3 * f - 60, SKY_FS, 30000, 4096);
    const double between_c = sig::band_energy(calm.l, 2 * f + 60, 3 * f - 60, SKY_FS, 30000, 4096);
    EXPECT_GT(10.0 * std::log10(between_w / between_c), 20.0);

    // Stars: bright partials two to three octaves above a dark pad.
    SkyrellParams dark = p;
    dark.glow = 0.0f;
    dark.touch = 0.0f;
    SkyrellParams starry = dark;
    starry.sparkle = 1.0f;
    const std::vector<SkyEvent> low{{0, on(48)}};
    const SkyOut s = render_sky(starry, low, 48000);
    const skyrell::Shown shown = skyrell::shown();
    const SkyOut plain = render_sky(dark, low, 48000);
    const double g = note_hz(48);
    const double hi_s = sig::band_energy(s.l, 4 * g - 30, 14 * g, SKY_FS, 12000, 8192);
    const double hi_p = sig::band_energy(plain.l, 4 * g - 30, 14 * g, SKY_FS, 12000, 8192);
    EXPECT_GT(10.0 * std::log10(hi_s / hi_p), 10.0);
    bool bright = false;
    for (const auto& st : shown.stars) {
        EXPECT_GE(st.x, 0.0f);
        EXPECT_LE(st.x, 1.0f);
        bright |= st.brightness > 0.0f;
    }
    EXPECT_TRUE(bright);
}

TEST(SkyrellVoices, TheVoiceLimitAndTakingOver) {
    SkyrellState st(48000);
    std::vector<midi::Ev> evs;
    for (int k = 0; k < 24; ++k) evs.push_back(on(static_cast<std::uint8_t>(40 + k)));
    std::vector<float> l(64), r(64);
    // Twenty notes: none fast; from the 21st on, the oldest goes fast at each note on.
    st.process(dry_sky(), evs.data(), 20, l.data(), 0, r.data(), 0);
    for (const auto& v : st.voices()) EXPECT_FALSE(v.fast);
    st.process(dry_sky(), evs.data() + 20, 4, l.data(), 0, r.data(), 0);
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_TRUE(st.voices()[i].active);
        EXPECT_EQ(st.voices()[i].fast, i < 4) << i;
        EXPECT_EQ(st.voices()[i].released, i < 4) << i;
    }
    // The 25th takes over the quietest voice (all equal: the first), and the
    // oldest voice not yet going goes fast.
    midi::Ev e = on(100);
    st.process(dry_sky(), &e, 1, l.data(), 0, r.data(), 0);
    EXPECT_EQ(st.voices()[0].note, 100);
    EXPECT_FALSE(st.voices()[0].fast);
    EXPECT_TRUE(st.voices()[4].fast);
    EXPECT_EQ(st.voices()[0].serial, 25u);

    // The sustain pedal holds released keys until it goes up.
    SkyrellState ped(48000);
    std::vector<midi::Ev> seq{on(60), events::ev(midi::CONTROLLER, 64, 127), off(60)};
    ped.process(dry_sky(), seq.data(), seq.size(), l.data(), 0, r.data(), 0);
    EXPECT_TRUE(ped.voices()[0].sustained);
    EXPECT_FALSE(ped.voices()[0].released);
    midi::Ev up = events::ev(midi::CONTROLLER, 64, 0);
    ped.process(dry_sky(), &up, 1, l.data(), 0, r.data(), 0);
    EXPECT_TRUE(ped.voices()[0].released);
    // The same key again releases its sounding voice and takes a new one.
    std::vector<midi::Ev> twice{on(62), on(62)};
    ped.process(dry_sky(), twice.data(), 2, l.data(), 0, r.data(), 0);
    EXPECT_TRUE(ped.voices()[1].released);
    EXPECT_TRUE(ped.voices()[2].held);
    midi::Ev all = events::ev(midi::ALL_NOTES_OFF);
    ped.process(dry_sky(), &all, 1, l.data(), 0, r.data(), 0);
    EXPECT_TRUE(ped.voices()[2].released);
}

TEST(SkyrellShown, TheSnapshotFollowsTheVoicesAndIsReadClean) {
    SkyrellState st(48000);
    SkyrellParams p = dry_sky();
    p.touch = 1.0f;
    render_sky(st, p, {{0, on(61, 127)}, {0, on(66, 10)}}, 9600);
    skyrell::Shown s = skyrell::shown();
    EXPECT_EQ(s.voices[0].note, 61);
    EXPECT_EQ(s.voices[1].note, 66);
    EXPECT_EQ(s.voices[2].note, -1);
    EXPECT_GT(s.voices[0].level, s.voices[1].level) << "the louder note";
    EXPECT_LE(s.voices[0].level, 1.5f);
    EXPECT_EQ(s.voices[2].level, 0.0f);

    // Values that are not numbers read as -1 for a note and 0 otherwise.
    skyrell::SHOWN[0].store(std::numeric_limits<float>::quiet_NaN());
    skyrell::SHOWN[1].store(std::numeric_limits<float>::infinity());
    skyrell::SHOWN[2].store(-1.0f);
    skyrell::SHOWN[4].store(12.9f);
    skyrell::SHOWN[2 * skyrell::voice_count].store(std::numeric_limits<float>::quiet_NaN());
    skyrell::SHOWN[skyrell::shown_size - 1].store(-std::numeric_limits<float>::infinity());
    s = skyrell::shown();
    EXPECT_EQ(s.voices[0].note, -1);
    EXPECT_EQ(s.voices[0].level, 0.0f);
    EXPECT_EQ(s.voices[1].note, -1);
    EXPECT_EQ(s.voices[2].note, 12);
    EXPECT_EQ(s.stars[0].x, 0.0f);
    EXPECT_EQ(s.ice, 0.0f);
}

TEST(SkyrellShown, SceneMemoryKeepsOneCurtainPerVoice) {
    const skyrell_ui::Curtains fresh = skyrell_ui::curtains_or_fresh(nullptr);
    ASSERT_EQ(fresh.slots.size(), skyrell::voice_count);
    for (const auto& s : fresh.slots) EXPECT_EQ(s, (skyrell_ui::Curtains::Slot{-1, 0, 0}));
    EXPECT_EQ(fresh.time, 0.0);
    skyrell_ui::Curtains kept = fresh;
    kept.slots[3] = {64, 0.7f, 42.5f};
    kept.time = 12.25;
    EXPECT_EQ(skyrell_ui::curtains_or_fresh(&kept), kept);
    kept.slots.pop_back();  // 23 slots: treated as missing
    EXPECT_EQ(skyrell_ui::curtains_or_fresh(&kept), fresh);
}
