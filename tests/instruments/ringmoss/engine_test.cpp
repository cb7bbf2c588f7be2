// Not under the sanitizers: signal measurements of in-memory kernels only.
// The Ringmoss engine measured on its output: pitch across the keyboard,
// arpeggiator steps and trance-gate edges against the tempo, the effects
// (delay, reverb, chorus, width, Pump, soft clip) by what they add, event
// timing, voices and sleep, determinism and the display slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "instruments/ringmoss/engine.hpp"
#include "instruments/ringmoss/factory.hpp"
#include "midi_events.hpp"
#include "pitch_measure.hpp"
#include "ringmoss_rig.hpp"

using ringmoss::RingmossParams;
using ringmoss::RingmossState;

namespace {

using ringmoss_rig::MossOut;
using ringmoss_rig::Transport;
using pm::note_hz;
using ringmoss_rig::off;
using ringmoss_rig::key_on;
using ringmoss_rig::plain;
using ringmoss_rig::play_moss;

constexpr double MOSS_RATE = 48000.0;

// The first frame from `from` on whose magnitude passes `level` after at
// least `quiet` frames below a tenth of it.
std::size_t onset_after(const std::vector<float>& x, std::size_t from, float level = 1e-4f, std::size_t quiet = 200) {
    std::size_t calm = from == 0 ? quiet : 0;
    for (std::size_t i = from; i < x.size(); ++i) {
        const float a = std::fabs(x[i]);
        if (a > level && calm >= quiet) return i;
        calm = a < level * 0.1f ? calm + 1 : 0;
    }
    return x.size();
}

// The first frame where a and b differ by more than `by`.
std::size_t first_difference(const std::vector<float>& a, const std::vector<float>& b, float by = 0.0f) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (std::fabs(a[i] - b[i]) > by) return i;
    return std::min(a.size(), b.size());
}

// The RMS of x over a window centred on i.
double rms_at(const std::vector<float>& x, std::size_t i, std::size_t half = 24) {
    return sig::rms(x, i > half ? i - half : 0, std::min(i + half, x.size()));
}

}  // namespace

TEST(RingmossEngine, PitchWithinFiveCentsAcrossTheKeyboard) {
    struct Case {
        float wave, tune, fine;
        int key;
        double note;  // the note expected to sound
    };
    const std::vector<Case> cases{
        {5, 0, 0, 28, 28},   {5, 0, 0, 45, 45},    {5, 0, 0, 60, 60},   {5, 0, 0, 81, 81},  {5, 0, 0, 108, 108},
        {0, 0, 0, 40, 40},   {0, 0, 0, 69, 69},    {2, 0, 0, 55, 55},   {4, 0, 0, 76, 76},  {3, 0, 0, 96, 96},
        {5, 12, 0, 48, 60},  {5, -12, 0, 72, 60},  {5, 0, 50, 60, 60.5}, {5, 7.4f, -30, 52, 58.7},
    };
    for (const Case& c : cases) {
        RingmossParams p = plain(c.wave);
        p.osc1_tune = c.tune;
        p.osc1_fine = c.fine;
        const MossOut o = play_moss(p, {key_on(static_cast<std::uint8_t>(c.key), 0)}, 28800);
        const double f = pm::peak_hz(o.left, MOSS_RATE, 4800, 28800, note_hz(c.note - 0.5), note_hz(c.note + 0.5));
        EXPECT_NEAR(pm::cents(f, note_hz(c.note)), 0.0, 5.0) << "wave " << c.wave << " key " << c.key;
        EXPECT_GT(sig::amplitude_at(o.left, f, MOSS_RATE, 4800, 28800), 0.05) << "wave " << c.wave << " key " << c.key;
    }
    // Oscillator 2 and the sub oscillator, alone.
    RingmossParams two = plain();
    two.osc1_level = 0;
    two.osc2_wave = 6;
    two.osc2_tune = 12;
    two.osc2_fine = 7;
    two.osc2_level = 1;
    const MossOut o2 = play_moss(two, {key_on(57, 0)}, 28800);
    EXPECT_NEAR(pm::cents(pm::peak_hz(o2.left, MOSS_RATE, 4800, 28800, note_hz(68.5), note_hz(69.5)), note_hz(69.07)), 0.0, 5.0);
    RingmossParams sub = plain();
    sub.osc1_level = 0;
    sub.sub = 1;
    const MossOut o3 = play_moss(sub, {key_on(81, 0)}, 28800);
    EXPECT_NEAR(pm::cents(pm::peak_hz(o3.left, MOSS_RATE, 4800, 28800, note_hz(68.5), note_hz(69.5)), note_hz(69)), 0.0, 5.0);
    // A bend of +2 semitones.
    const MossOut bent = play_moss(plain(), {events::ev(midi::PITCH_BEND, 0, 0, 2.0f, 0), key_on(60, 0)}, 28800);
    EXPECT_NEAR(pm::cents(pm::peak_hz(bent.left, MOSS_RATE, 4800, 28800, note_hz(61.5), note_hz(62.5)), note_hz(62)), 0.0, 5.0);
}

TEST(RingmossEngine, ArpeggiatorStepsFollowTheTempo) {
    // One key held with the transport playing: a note starts on every
    // sixteenth of the song, and ends half a step later.
    for (double tempo : {120.0, 137.0}) {
        RingmossParams p = plain(2);
        p.arp = 1;
        p.arp_rate = 4;  // 1/16
        p.arp_oct = 1;
        p.arp_gate = 0.5f;
        const double step = MOSS_RATE * 60.0 / tempo / 4.0;
        const Transport t{true, 0, tempo};
        const MossOut o = play_moss(p, {key_on(72, 0)}, 6 * static_cast<std::size_t>(step), t);
        std::size_t at = 0;
        for (int k = 0; k < 5; ++k) {
            const auto want = static_cast<std::size_t>(std::ceil(k * step));
            const std::size_t got = onset_after(o.left, at);
            EXPECT_GE(got, want) << tempo << " step " << k;
            EXPECT_LE(got, want + 2) << tempo << " step " << k;
            at = got + 10;
        }
        // The note's end: a longer gate plays the same until the shorter one releases.
        RingmossParams longer = p;
        longer.arp_gate = 0.9f;
        const MossOut l = play_moss(longer, {key_on(72, 0)}, static_cast<std::size_t>(step), t);
        EXPECT_EQ(first_difference(o.left, l.left), static_cast<std::size_t>(std::ceil(0.5 * step))) << tempo;
    }
    // Transport stopped: the arpeggio starts at the key, 1/8 at 120 beats per minute.
    RingmossParams p = plain(2);
    p.arp = 1;
    p.arp_rate = 2;
    const MossOut o = play_moss(p, {key_on(72, 100)}, 30000);
    EXPECT_EQ(onset_after(o.left, 0), 100u);
    const std::size_t second = onset_after(o.left, 200);
    EXPECT_GE(second, 12100u);
    EXPECT_LE(second, 12102u);
}

TEST(RingmossEngine, ArpeggiatorOrders) {
    // Two keys over two octaves, each step's note told by its strongest partial.
    struct Case {
        float mode;
        std::vector<int> keys;
        std::vector<double> order;
    };
    const std::vector<Case> cases{
        {0, {60, 64}, {60, 64, 72, 76, 60, 64}},
        {1, {60, 64}, {76, 72, 64, 60, 76, 72}},
        {2, {60}, {60, 72, 60, 72}},
        {2, {60, 64, 67}, {60, 64, 67, 64, 72, 76}},
    };
    for (const Case& c : cases) {
        RingmossParams p = plain(5);
        p.arp = 1;
        p.arp_mode = c.mode;
        p.arp_rate = 2;  // 1/8: 12000 frames at 120
        p.arp_oct = 2;
        p.arp_gate = 0.9f;
        std::vector<midi::Ev> evs;
        for (int k : c.keys) evs.push_back(key_on(static_cast<std::uint8_t>(k), 0));
        const MossOut o = play_moss(p, evs, 12000 * c.order.size(), Transport{true, 0, 120.0});
        std::vector<double> candidates{60, 64, 67, 72, 76, 79};
        for (std::size_t s = 0; s < c.order.size(); ++s) {
            double best = 0, level = -1;
            for (double n : candidates) {
                const double a = sig::amplitude_at(o.left, note_hz(n), MOSS_RATE, s * 12000 + 1000, s * 12000 + 9000);
                if (a > level) {
                    level = a;
                    best = n;
                }
            }
            EXPECT_EQ(best, c.order[s]) << "mode " << c.mode << " step " << s;
        }
    }
}

TEST(RingmossEngine, TranceGateEdgesFollowTheTempo) {
    // Offbeat at full depth from a bar start: per beat two sixteenths closed,
    // then two open for 62 % of each sixteenth. The gain is the gated output
    // over the same sound ungated.
    for (double tempo : {120.0, 90.0}) {
        RingmossParams open = plain(5);
        RingmossParams gated = open;
        gated.gate = 1;
        gated.gate_pattern = 1;
        gated.gate_rate = 4;
        const Transport t{true, 0, tempo};
        const double six = MOSS_RATE * 60.0 / tempo / 4.0;
        const std::size_t frames = static_cast<std::size_t>(8 * six);
        const MossOut u = play_moss(open, {key_on(84, 0)}, frames, t);
        const MossOut g = play_moss(gated, {key_on(84, 0)}, frames, t);
        auto gain = [&](std::size_t i) { return rms_at(g.left, i) / rms_at(u.left, i); };
        for (int s = 0; s < 8; ++s) {
            const double start = s * six;
            const bool open_step = s % 4 >= 2;
            const auto mid = static_cast<std::size_t>(start + 0.3 * six);
            if (s > 0) { EXPECT_NEAR(gain(mid), open_step ? 1.0 : 0.0, 0.02) << tempo << " step " << s; }
            const auto shut = static_cast<std::size_t>(start + 0.8 * six);
            EXPECT_LT(gain(shut), 0.02) << tempo << " step " << s;
            if (!open_step) continue;
            // Rising and falling edges: the gain passes one half about 60
            // frames (the 1.8 ms smoothing) after the step's edges.
            auto crossing = [&](double from) {
                for (auto i = static_cast<std::size_t>(from); i < frames; ++i)
                    if ((gain(i) > 0.5) != (gain(static_cast<std::size_t>(from)) > 0.5)) return static_cast<double>(i);
                return static_cast<double>(frames);
            };
            EXPECT_NEAR(crossing(start - 100) - start, 60.0, 30.0) << tempo << " step " << s;
            EXPECT_NEAR(crossing(start + 0.62 * six - 100) - (start + 0.62 * six), 60.0, 30.0) << tempo << " " << s;
        }
    }
}

TEST(RingmossEngine, DelayAndReverbArriveOnTheirFrames) {
    // A short pluck at frame 1000: an eighth-note delay adds nothing until
    // the echo, which follows the tempo; the reverb's first reflection comes
    // after its pre-delay and shortest comb.
    RingmossParams dry = plain(0);
    dry.amp_d = 0.05f;
    dry.amp_s = 0;
    for (double tempo : {120.0, 100.0}) {
        RingmossParams echo = dry;
        echo.delay_mix = 0.6f;
        echo.delay_div = 1;  // 1/8
        echo.delay_fb = 0.5f;
        const Transport t{true, 0, tempo};
        const MossOut a = play_moss(dry, {key_on(60, 1000)}, 48000, t);
        const MossOut b = play_moss(echo, {key_on(60, 1000)}, 48000, t);
        const auto d = static_cast<std::size_t>(MOSS_RATE * 60.0 / tempo / 2.0);
        EXPECT_EQ(first_difference(a.left, b.left), 1000 + d) << tempo;
        EXPECT_GT(sig::rms(b.left, 1000 + d, 1000 + d + 2400), 0.3 * sig::rms(a.left, 1000, 3400));
        // The feedback crosses sides: the second echo is there too, weaker.
        const double second = sig::rms(b.right, 1000 + 2 * d, 1000 + 2 * d + 2400);
        EXPECT_GT(second, 0.02);
        EXPECT_LT(second, sig::rms(b.right, 1000 + d, 1000 + d + 2400));
    }
    RingmossParams hall = dry;
    hall.reverb = 0.8f;
    const MossOut a = play_moss(dry, {key_on(60, 1000)}, 48000);
    const MossOut r = play_moss(hall, {key_on(60, 1000)}, 48000);
    // (The width stage rounds each channel through the other: a difference
    // of rounding is no reflection.)
    EXPECT_EQ(first_difference(a.left, r.left, 1e-6f), 1000u + 1400 + 2411);
    EXPECT_EQ(first_difference(a.right, r.right, 1e-6f), 1000u + 1400 + 2477);
    // A tail long after the dry sound has ended.
    EXPECT_LT(sig::rms(a.left, 20000, 30000), 1e-4);
    EXPECT_GT(sig::rms(r.left, 20000, 30000), 1e-3);
}

TEST(RingmossEngine, ChorusWidthPumpAndClip) {
    // A centred sine is mono; the chorus spreads it, width 0 folds it back.
    RingmossParams p = plain(5);
    const MossOut mono = play_moss(p, {key_on(69, 0)}, 24000);
    EXPECT_EQ(mono.left, mono.right);
    p.chorus = 1;
    const MossOut wide = play_moss(p, {key_on(69, 0)}, 24000);
    std::vector<float> side(24000);
    for (std::size_t i = 0; i < side.size(); ++i) side[i] = wide.left[i] - wide.right[i];
    EXPECT_GT(sig::rms(side, 4800, 24000), 0.1 * sig::rms(wide.left, 4800, 24000));
    p.width = 0;
    const MossOut folded = play_moss(p, {key_on(69, 0)}, 24000);
    EXPECT_EQ(folded.left, folded.right);

    // Pump at full: near silence just after every beat, recovered before the next.
    RingmossParams pump = plain(5);
    pump.pump = 1;
    const MossOut pumped = play_moss(pump, {key_on(69, 0)}, 96000, Transport{true, 0, 120.0});
    for (std::size_t beat : {24000u, 48000u, 72000u}) {
        const double low = sig::rms(pumped.left, beat + 200, beat + 400);
        const double high = sig::rms(pumped.left, beat + 18000, beat + 23000);
        EXPECT_LT(low, 0.05 * high) << beat;
        EXPECT_GT(high, 0.1) << beat;
    }

    // Everything loud at once stays within full scale.
    RingmossParams loud = ringmoss::presets()[135].params;  // Gabber Screech
    loud.master = 1;
    loud.play_mode = 0;
    loud.pump = 0;
    loud.drive = 1;
    std::vector<midi::Ev> chord;
    for (std::uint8_t k = 40; k < 64; ++k) chord.push_back(key_on(k, 0, 127));
    const MossOut hot = play_moss(loud, chord, 24000);
    EXPECT_GT(sig::peak(hot.left), 0.86);
    EXPECT_LE(sig::peak(hot.left), 1.0);
    EXPECT_LE(sig::peak(hot.right), 1.0);
}

TEST(RingmossEngine, EventsOnTheirFrames) {
    // A note on and off in one block, at 10 and 200.
    const RingmossParams p = plain(2);
    const MossOut both = play_moss(p, {key_on(60, 10), off(60, 200)}, 2048);
    EXPECT_EQ(onset_after(both.left, 0, 1e-9f, 0), 10u);
    const MossOut held = play_moss(p, {key_on(60, 10)}, 2048);
    EXPECT_EQ(first_difference(both.left, held.left), 200u);
    // A state that never hears a note adds nothing, whatever its settings.
    RingmossState st(48000);
    MossOut quiet;
    quiet.left.assign(4096, 0.25f);
    quiet.right.assign(4096, 0.25f);
    const RingmossParams busy = ringmoss::presets()[129].params;
    st.process(0, true, busy, nullptr, 0, quiet.left.data(), 4096, quiet.right.data(), 4096, 128.0);
    EXPECT_EQ(quiet.left, std::vector<float>(4096, 0.25f));
    EXPECT_EQ(quiet.right, std::vector<float>(4096, 0.25f));
}

TEST(RingmossEngine, VoicesChordsModesAndPedal) {
    auto sounding = [](const RingmossState& st) {
        std::vector<int> notes;
        for (const auto& v : st.voice_pool())
            if (v.active && v.gate) notes.push_back(v.note);
        std::sort(notes.begin(), notes.end());
        return notes;
    };
    RingmossParams minor = plain();
    minor.chord = 3;
    RingmossState a(48000);
    play_moss(a, minor, {key_on(125, 0)}, 512);
    EXPECT_EQ(sounding(a), (std::vector<int>{125, 127, 127}));

    // Twenty-five keys: the 25th takes the oldest voice.
    RingmossState b(48000);
    std::vector<midi::Ev> keys;
    for (std::uint8_t k = 0; k < 25; ++k) keys.push_back(key_on(static_cast<std::uint8_t>(40 + k), k * 20));
    play_moss(b, plain(), keys, 1024);
    const auto notes = sounding(b);
    EXPECT_EQ(notes.size(), 24u);
    EXPECT_EQ(notes.front(), 41) << "the first key's voice went to the 25th";
    EXPECT_EQ(notes.back(), 64);

    // Mono: a second key reuses the voice and releases nothing else.
    RingmossParams mono = plain();
    mono.play_mode = 1;
    RingmossState c(48000);
    play_moss(c, mono, {key_on(60, 0), key_on(67, 2000)}, 4096);
    EXPECT_EQ(sounding(c), (std::vector<int>{67}));
    int active = 0;
    for (const auto& v : c.voice_pool()) active += v.active;
    EXPECT_EQ(active, 1);

    // Sustain pedal: key up keeps the voice, pedal up releases it.
    RingmossState d(48000);
    play_moss(d, plain(), {events::ev(midi::CONTROLLER, 64, 127, 0, 0), key_on(60, 0), off(60, 100)}, 512);
    EXPECT_EQ(sounding(d), (std::vector<int>{60}));
    play_moss(d, plain(), {events::ev(midi::CONTROLLER, 64, 0, 0, 0)}, 512);
    EXPECT_TRUE(sounding(d).empty());

    // Switching the play mode releases what sounds.
    RingmossState e(48000);
    play_moss(e, plain(), {key_on(60, 0), key_on(64, 0)}, 512);
    play_moss(e, mono, {}, 512);
    EXPECT_TRUE(sounding(e).empty());
}

TEST(RingmossEngine, TakingOverAVoiceAndMonoGlides) {
    // All 24 voices busy, two of them releasing: the 25th key takes the
    // quieter releasing voice, not the oldest voice.
    RingmossParams slow = plain();
    slow.amp_r = 0.5f;
    RingmossState st(48000);
    std::vector<midi::Ev> keys;
    for (std::uint8_t k = 0; k < 24; ++k) keys.push_back(key_on(static_cast<std::uint8_t>(40 + k), 0));
    keys.push_back(off(50, 1000));
    keys.push_back(off(45, 3000));
    keys.push_back(key_on(100, 4000));
    play_moss(st, slow, keys, 4096);
    auto voice_of = [&](int note) -> const ringmoss::Voice* {
        for (const auto& v : st.voice_pool())
            if (v.active && v.note == note) return &v;
        return nullptr;
    };
    EXPECT_EQ(voice_of(50), nullptr) << "the longest-released voice was taken";
    ASSERT_NE(voice_of(45), nullptr);
    EXPECT_EQ(voice_of(45)->amp_stage, ringmoss::Release);
    ASSERT_NE(voice_of(40), nullptr) << "the oldest voice still sounds";
    ASSERT_NE(voice_of(100), nullptr);
    EXPECT_EQ(&st.voice_pool()[10], voice_of(100));

    // Mono and Legato with glide: a second key reuses the voice and glides
    // from the old pitch; Mono restarts the note, Legato goes on without a
    // new attack.
    for (const float mode : {1.0f, 2.0f}) {
        RingmossParams p = plain();
        p.play_mode = mode;
        p.glide = 0.3f;
        RingmossState m(48000);
        play_moss(m, p, {key_on(60, 0)}, 4096);
        const ringmoss::Voice& v = m.voice_pool()[0];
        ASSERT_EQ(v.amp_stage, ringmoss::Sustain) << mode;
        play_moss(m, p, {key_on(67, 0)}, 16);
        int active = 0;
        for (const auto& w : m.voice_pool()) active += w.active;
        EXPECT_EQ(active, 1) << mode;
        EXPECT_EQ(v.note, 67) << mode;
        EXPECT_GT(v.pitch, 60.0f) << mode;
        EXPECT_LT(v.pitch, 60.5f) << mode << ": the glide starts from the old pitch";
        if (mode == 2.0f)
            EXPECT_TRUE(v.amp_stage == ringmoss::Sustain && !v.fade) << "legato: no new attack";
        else
            EXPECT_TRUE(v.fade || v.amp_stage == ringmoss::Attack) << "mono: the note starts again";
    }
}

TEST(RingmossEngine, DeterministicAndSanitised) {
    const RingmossParams trance = ringmoss::presets()[137].params;  // Trance Arp
    const std::vector<midi::Ev> evs{key_on(60, 0), key_on(64, 300), key_on(67, 600), off(64, 40000)};
    const Transport t{true, 1000, 138.0};
    const MossOut a = play_moss(trance, evs, 60000, t);
    const MossOut b = play_moss(trance, evs, 60000, t);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_GT(sig::rms(a.left), 0.01);
    EXPECT_TRUE(sig::all_finite(a.left) && sig::all_finite(a.right));

    // A cutoff that is not a number plays as the default cutoff.
    RingmossParams nan = ringmoss::first();
    nan.cutoff = std::numeric_limits<float>::quiet_NaN();
    nan.amp_r = std::numeric_limits<float>::infinity();
    RingmossParams fallback = ringmoss::first();
    fallback.cutoff = 2200;
    fallback.amp_r = 0.45f;
    EXPECT_EQ(play_moss(nan, evs, 20000, t).left, play_moss(fallback, evs, 20000, t).left);
    // A tempo that is not a number, or out of range, runs at 150.
    const Transport at150{true, 0, 150.0};
    const MossOut ref = play_moss(trance, evs, 30000, at150);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), 10.0, 1000.0})
        EXPECT_EQ(play_moss(trance, evs, 30000, Transport{true, 0, bad}).left, ref.left) << bad;
}

TEST(RingmossEngine, SleepsAfterSilenceAndPublishesItsVoices) {
    RingmossParams p = plain(2);
    p.reverb = 0.5f;
    RingmossState st(48000);
    EXPECT_TRUE(st.asleep());
    play_moss(st, p, {key_on(60, 0), key_on(72, 0)}, 4096);
    EXPECT_FALSE(st.asleep());
    ringmoss::Shown s = ringmoss::shown();
    int notes = 0;
    for (const auto& v : s.voices)
        if (v.note >= 0) {
            ++notes;
            EXPECT_TRUE(v.note == 60 || v.note == 72);
            EXPECT_GT(v.level, 0.5f);
            EXPECT_LE(v.level, 1.2f);
        }
    EXPECT_EQ(notes, 2);
    EXPECT_GT(s.peak_both, 0.1f);
    EXPECT_LE(s.peak_both, 1.5f);
    EXPECT_EQ(s.gate_gain, 1.0f);
    play_moss(st, p, {off(60, 0), off(72, 0)}, 48000);
    EXPECT_FALSE(st.asleep()) << "the reverb tail still rings";
    const MossOut after = play_moss(st, p, {}, 5 * 48000);
    EXPECT_TRUE(st.asleep());
    EXPECT_EQ(sig::peak(after.left, 4 * 48000, 5 * 48000), 0.0);
    s = ringmoss::shown();
    EXPECT_EQ(s.voices[0].note, -1);
    EXPECT_EQ(s.peak_both, 0.0f);
    // Awake again at the next note, with clean effect lines: the same as a new state.
    const MossOut again = play_moss(st, p, {key_on(60, 0)}, 8192);
    EXPECT_NEAR(sig::rms(again.left), sig::rms(play_moss(p, {key_on(60, 0)}, 8192).left), 0.05 * sig::rms(again.left));
}
