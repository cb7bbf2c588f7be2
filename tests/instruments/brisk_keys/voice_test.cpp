// Not under the sanitizers: signal measurements of in-memory kernels only.
// The BriskKeys engine measured by its output: the pitch of every factory
// sound across the keyboard, pitch bend by its range, velocity response,
// timing of events inside a block, voice stealing and retriggering, pedals
// and dampers, the key lights, sleep after the tail, determinism and finite
// output on extreme settings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "instruments/brisk_keys/model.hpp"
#include "instruments/brisk_keys/params.hpp"
#include "instruments/brisk_keys/voice.hpp"
#include "midi_events.hpp"
#include "pitch_measure.hpp"
#include "signal.hpp"
#include "sound/sanitizers.hpp"

namespace {

using briskkeys::BriskKeysParams;
using briskkeys::BriskKeysState;
using events::ev;

constexpr double FS = 48000;

// An event at an absolute frame of a render.
struct KeysAt {
    std::size_t frame;
    midi::Ev e;
};

// Renders `frames` frames in 512-frame blocks, each event in the block that
// holds its frame.
sig::Stereo render_keys(BriskKeysState& st, const BriskKeysParams& p, std::vector<KeysAt> evs, std::size_t frames,
                   std::size_t block = 512) {
    sig::Stereo out(frames);
    std::size_t next = 0;
    std::vector<midi::Ev> list;
    for (std::size_t pos = 0; pos < frames; pos += block) {
        const std::size_t n = std::min(block, frames - pos);
        list.clear();
        while (next < evs.size() && evs[next].frame < pos + n) {
            midi::Ev e = evs[next].e;
            e.offset = evs[next].frame - pos;
            list.push_back(e);
            ++next;
        }
        st.process(p, list.data(), list.size(), out.l.data() + pos, n, out.r.data() + pos, n);
    }
    return out;
}

sig::Stereo render_keys(const BriskKeysParams& p, std::vector<KeysAt> evs, std::size_t frames) {
    auto st = std::make_unique<BriskKeysState>(48000);
    return render_keys(*st, p, std::move(evs), frames);
}

using sig::mono;

using events::cc;
using events::off;
using events::on;

// The tuning the instrument means: equal temperament, stretched towards the
// ends of the keyboard on the piano models.
double tuned_hz(const BriskKeysParams& p, int key) {
    double f = 440.0 * std::exp2((key - 69) / 12.0);
    if (briskkeys::is_piano(p.model)) {
        const double R = (key - 64) / 44.0;
        f *= std::exp2(18 * std::clamp<double>(p.stretch, 0, 1) * std::clamp(R, -1.2, 1.2) * std::min(std::fabs(R), 1.2) /
                       1200);
    }
    return f;
}

// Amplitude of the component at hz over v[from, to) (Hann window), the
// reference turned by a phasor rather than a sine per sample.
double amplitude_at(const std::vector<float>& v, double hz, std::size_t from, std::size_t to) {
    const std::size_t n = to - from;
    const double w = 2 * sig::PI * hz / FS, ww = 2 * sig::PI / static_cast<double>(n);
    double cr = 1, ci = 0, hr = 1, hi = 0;  // the reference and the window's cosine
    const double rc = std::cos(w), rs = std::sin(w), hc = std::cos(ww), hs = std::sin(ww);
    double re = 0, im = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double win = 0.5 - 0.5 * hr;
        re += win * v[from + i] * cr;
        im -= win * v[from + i] * ci;
        const double t = cr * rc - ci * rs;
        ci = ci * rc + cr * rs;
        cr = t;
        const double u = hr * hc - hi * hs;
        hi = hi * hc + hr * hs;
        hr = u;
    }
    return std::hypot(re, im);
}

// The strongest frequency between lo and hi Hz: a coarse scan, then a
// golden-section search around the best point.
double peak_hz(const std::vector<float>& v, std::size_t from, std::size_t to, double lo, double hi) {
    const double step = (hi - lo) / 48;
    double best = lo, top = -1;
    for (double f = lo; f <= hi; f += step) {
        const double a = amplitude_at(v, f, from, to);
        if (a > top) {
            top = a;
            best = f;
        }
    }
    double a = best - step, b = best + step;
    const double g = 0.6180339887498949;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = amplitude_at(v, c, from, to), fd = amplitude_at(v, d, from, to);
    for (int i = 0; i < 24; ++i) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - g * (b - a);
            fc = amplitude_at(v, c, from, to);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + g * (b - a);
            fd = amplitude_at(v, d, from, to);
        }
    }
    return 0.5 * (a + b);
}

// The measured fundamental of one note, searched within a semitone of `near`
// from 0.1 s (when the key bed's thump has died away) over 0.8 s.
double keys_fundamental(const BriskKeysParams& p, int key, double near, std::vector<KeysAt> extra = {}) {
    std::vector<KeysAt> evs{{0, on(static_cast<std::uint8_t>(key))}};
    evs.insert(evs.end(), extra.begin(), extra.end());
    const std::size_t frames = 43200;
    const auto out = mono(render_keys(p, evs, frames));
    return peak_hz(out, 4800, frames, near * 0.944, near * 1.059);
}

BriskKeysParams dry_keys(briskkeys::Model m) {
    BriskKeysParams p;
    p.model = m;
    p.room = 0;
    p.mechanics = 0;
    p.resonance = 0;
    return p;
}

}  // namespace

TEST(KeysSound, EveryFactorySoundPlaysInTuneAcrossTheKeyboard) {
    // The instrument's own voice: the room's dense ringing and the moving
    // delays of chorus and phaser smear a weak bass fundamental in a short
    // window without tuning anything, so they are off while measuring; so is
    // the deliberate mistuning of the unison strings (Honky Tonk's strings
    // lie up to 19 cents apart), left at the first sound's amount.
    const int keys[] = {24, 36, 55, 72, 90, 105};
    std::size_t row_index = 0;
    for (const auto& row : briskkeys::presets()) {
        BriskKeysParams p = row.params;
        p.room = p.chorus = p.phaser = p.trem = 0;
        p.detune = std::min(p.detune, briskkeys::first().detune);
        ++row_index;
        for (int key : keys) {
#if defined(TDL_SANITIZED)
            // Slow under the sanitizers: one key per sound, in turn.
            if (key != keys[row_index % std::size(keys)]) continue;
#endif
            const double want = tuned_hz(p, key);
            const double got = keys_fundamental(p, key, want);
            EXPECT_NEAR(pm::cents(got, want), 0.0, 5.0) << row.name << " key " << key << ": " << got << " Hz";
        }
    }
}

TEST(KeysSound, PitchBendMovesEveryModelByTwoSemitonesAtFullTravel) {
    // The wheel's extremes as the event carries them: -2 and 8191/4096 semitones.
    const float full_up = 8191.0f / 4096.0f;
    for (briskkeys::Model m : {briskkeys::Model::Grand, briskkeys::Model::Clav, briskkeys::Model::Tine, briskkeys::Model::Celesta}) {
        const BriskKeysParams p = dry_keys(m);
        const double base = tuned_hz(p, 60);
        const double up = keys_fundamental(p, 60, base * std::exp2(full_up / 12), {{0, ev(midi::PITCH_BEND, 0, 0, full_up)}});
        const double down = keys_fundamental(p, 60, base * std::exp2(-2.0 / 12), {{0, ev(midi::PITCH_BEND, 0, 0, -2.0f)}});
        EXPECT_NEAR(pm::cents(up, base), 100.0 * full_up, 1.5) << briskkeys::display_name(m);
        EXPECT_NEAR(pm::cents(down, base), -200.0, 1.5) << briskkeys::display_name(m);
        // Half way, set after the note started.
        const double half =
            keys_fundamental(p, 60, base * std::exp2(1.0 / 12), {{600, ev(midi::PITCH_BEND, 0, 0, 1.0f)}});
        EXPECT_NEAR(pm::cents(half, base), 100.0, 1.5) << briskkeys::display_name(m);
    }
}

TEST(KeysSound, LouderWithEveryStepOfVelocity) {
    for (std::size_t mi = 0; mi < briskkeys::model_count; ++mi) {
        const BriskKeysParams p = dry_keys(static_cast<briskkeys::Model>(mi));
        double last = 0;
        for (int vel = 8; vel <= 127; vel += 17) {
            const auto out = mono(render_keys(p, {{0, on(60, static_cast<std::uint8_t>(vel))}}, 9600));
            const double level = sig::rms(out, 0, out.size());
            EXPECT_GT(level, last * 1.05) << briskkeys::display_name(p.model) << " velocity " << vel;
            last = level;
        }
    }
}

TEST(KeysSound, SameEventsGiveTheSameBits) {
    for (const char* name : {"Concert Grand", "Funk Clav", "Tine Tremolo", "Broken Toy", "Ambient Grand"}) {
        BriskKeysParams p;
        for (const auto& r : briskkeys::presets())
            if (std::string(r.name) == name) p = r.params;
        const std::vector<KeysAt> evs{{0, on(60)}, {100, on(64, 80)}, {7000, cc(64, 127)}, {9000, off(60)},
                                  {9001, off(64)}, {12000, on(67, 127)}, {15000, cc(64, 0)}};
        const auto a = render_keys(p, evs, 24000);
        const auto b = render_keys(p, evs, 24000);
        EXPECT_EQ(a.l, b.l) << name;
        EXPECT_EQ(a.r, b.r) << name;
        EXPECT_GT(sig::rms(a.l), 1e-3) << name;
    }
}

TEST(KeysSound, ExtremeSettingsStayFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float x : {-1e9f, 0.0f, 1.0f, 1e9f, nan, inf}) {
        for (std::size_t mi = 0; mi < briskkeys::model_count; ++mi) {
            BriskKeysParams p;
            p.model = static_cast<briskkeys::Model>(mi);
            for (float* f : {&p.hardness, &p.dynamics, &p.strike, &p.mechanics, &p.decay, &p.detune, &p.stiffness,
                             &p.damper, &p.resonance, &p.stretch, &p.bell, &p.pickup, &p.bark, &p.body, &p.lid, &p.tone,
                             &p.width, &p.trem, &p.trem_rate, &p.chorus, &p.phaser, &p.room, &p.size, &p.volume_db})
                *f = x;
            std::vector<KeysAt> evs;
            for (int k = 0; k < 40; ++k)
                evs.push_back({static_cast<std::size_t>(k * 97), on(static_cast<std::uint8_t>(k * 3 + 1), 127)});
            evs.push_back({500, ev(midi::PITCH_BEND, 0, 0, 8191.0f / 4096.0f)});
            evs.push_back({900, ev(midi::PITCH_BEND, 0, 0, nan)});
            evs.push_back({1000, cc(1, 127)});
            evs.push_back({1200, cc(64, 127)});
            evs.push_back({5000, cc(64, 0)});
            evs.push_back({5100, ev(midi::ALL_NOTES_OFF)});
            std::sort(evs.begin(), evs.end(), [](const KeysAt& a, const KeysAt& b) { return a.frame < b.frame; });
            const auto out = render_keys(p, evs, 9600);
            ASSERT_TRUE(sig::all_finite(out.l) && sig::all_finite(out.r)) << "value " << x << " model " << mi;
            EXPECT_LT(sig::peak(out.l), 50.0) << "value " << x << " model " << mi;
        }
    }
}

TEST(KeysEvents, EventsTakeEffectAtTheirFrameInsideTheBlock) {
    // A note at frame 300 of the first block sounds from there, not before.
    BriskKeysParams p = dry_keys(briskkeys::Model::Tine);
    const auto out = mono(render_keys(p, {{300, on(72, 127)}}, 2048));
    EXPECT_EQ(sig::peak(out, 0, 300), 0.0);
    EXPECT_GT(sig::peak(out, 300, 340), 1e-3);
    // The same note in blocks of 64 frames gives the same samples.
    auto st = std::make_unique<BriskKeysState>(48000);
    const auto small = mono(render_keys(*st, p, {{300, on(72, 127)}}, 2048, 64));
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], small[i], 1e-6) << i;
}

TEST(KeysEvents, EventsBeyondTheBlockAndInAnEmptyBlockAreStillApplied) {
    BriskKeysParams p = dry_keys(briskkeys::Model::Grand);
    BriskKeysState st(48000);
    std::vector<float> l(512), r(512);
    const midi::Ev late = ev(midi::NOTE_ON, 60, 100, 0, 700);
    st.process(p, &late, 1, l.data(), 512, r.data(), 512);
    EXPECT_EQ(sig::peak(l), 0.0);
    EXPECT_TRUE(st.voices[0].active);
    EXPECT_NE(briskkeys::SHOWN[60].load() & briskkeys::light_held, 0);
    const midi::Ev up = ev(midi::NOTE_OFF, 60);
    st.process(p, &up, 1, l.data(), 0, r.data(), 0);
    EXPECT_FALSE(st.voices[0].held);
    EXPECT_EQ(briskkeys::SHOWN[60].load() & briskkeys::light_held, 0);
    EXPECT_NE(briskkeys::SHOWN[60].load() & briskkeys::light_damped, 0);
}

TEST(KeysVoices, TheThirtyThirdNoteStealsTheQuietestReleasedVoice) {
    BriskKeysParams p = dry_keys(briskkeys::Model::Celesta);
    BriskKeysState st(48000);
    std::vector<KeysAt> evs;
    for (int k = 0; k < 32; ++k) evs.push_back({static_cast<std::size_t>(k), on(static_cast<std::uint8_t>(40 + k))});
    evs.push_back({40, off(45)});  // one released key
    render_keys(st, p, evs, 4800);
    for (const auto& v : st.voices) ASSERT_TRUE(v.active);
    midi::Ev e = on(100);
    st.event(e, p);
    std::size_t fading = 0;
    for (std::size_t i = 0; i < st.voices.size(); ++i)
        if (st.voices[i].gain_step < 0) {
            ++fading;
            EXPECT_EQ(st.voices[i].note, 45);
            EXPECT_EQ(st.voices[i].pending_note, 100);
        }
    EXPECT_EQ(fading, 1u);
    // After the 3 ms fade the new note sounds on that voice.
    std::vector<float> l(512), r(512);
    st.process(p, nullptr, 0, l.data(), 512, r.data(), 512);
    bool found = false;
    for (const auto& v : st.voices)
        if (v.note == 100 && v.active && v.start_state == 2 && v.held) found = true;
    EXPECT_TRUE(found);
}

TEST(KeysVoices, RepeatingASoundingKeyRestartsItsVoiceUnlessTheModelChanged) {
    BriskKeysParams p = dry_keys(briskkeys::Model::Clav);
    BriskKeysState st(48000);
    render_keys(st, p, {{0, on(50)}}, 2400);
    render_keys(st, p, {{0, on(50)}}, 2400);
    std::size_t playing = 0;
    for (const auto& v : st.voices) playing += v.active && v.note == 50;
    EXPECT_EQ(playing, 1u);
    p.model = briskkeys::Model::Reed;
    render_keys(st, p, {{0, on(50)}}, 2400);
    playing = 0;
    for (const auto& v : st.voices) playing += v.active && v.note == 50;
    EXPECT_EQ(playing, 2u);
    // Velocity 0 releases like a note off.
    render_keys(st, p, {{0, on(50, 0)}}, 512);
    for (const auto& v : st.voices)
        if (v.active) {
            EXPECT_FALSE(v.held);
        }
}

TEST(KeysVoices, SustainPedalHoldsReleasedKeysAndLetsThemRingUntilLifted) {
    BriskKeysParams p = dry_keys(briskkeys::Model::Grand);
    auto level_after = [&](bool pedal) {
        std::vector<KeysAt> evs{{0, on(60)}, {4800, off(60)}};
        if (pedal) evs.insert(evs.begin(), KeysAt{0, cc(64, 127)});
        const auto out = mono(render_keys(p, evs, 48000));
        return sig::rms(out, 38400, 48000);
    };
    const double held = level_after(true), damped = level_after(false);
    EXPECT_GT(held, damped * 30) << "the pedal keeps the string ringing";
    BriskKeysState st(48000);
    render_keys(st, p, {{0, cc(64, 127)}, {10, on(60)}, {4800, off(60)}}, 9600);
    EXPECT_FALSE(st.voices[0].held);
    EXPECT_FALSE(st.voices[0].damped);
    EXPECT_EQ(briskkeys::SHOWN[60].load() & (briskkeys::light_held | briskkeys::light_damped), 0);
    EXPECT_EQ(briskkeys::PEDAL.load(), 1);
    // A second "down" changes nothing; lifting damps, except keys with no damper.
    render_keys(st, p, {{0, on(100)}, {100, off(100)}, {200, cc(64, 100)}, {300, cc(64, 0)}}, 4800);
    for (const auto& v : st.voices) {
        if (v.active && v.note == 60) {
            EXPECT_TRUE(v.damped);
        }
        if (v.active && v.note == 100) {
            EXPECT_FALSE(v.damped);
        }
    }
    EXPECT_NE(briskkeys::SHOWN[60].load() & briskkeys::light_damped, 0);
    EXPECT_EQ(briskkeys::PEDAL.load(), 0);
    // All notes off damps even the keys that have none.
    render_keys(st, p, {{0, ev(midi::ALL_NOTES_OFF)}}, 512);
    for (const auto& v : st.voices)
        if (v.active) {
            EXPECT_TRUE(v.damped);
        }
}

TEST(KeysVoices, WithoutMechanicsAPianoNoteMakesNoActionNoise) {
    BriskKeysParams p = dry_keys(briskkeys::Model::Grand);
    BriskKeysState st(48000);
    render_keys(st, p, {{0, on(40, 127)}}, 512);
    EXPECT_EQ(st.voices[0].knock.count, 0u);
    p.mechanics = 0.35f;
    BriskKeysState st2(48000);
    render_keys(st2, p, {{0, on(40, 127)}}, 512);
    EXPECT_GT(st2.voices[0].knock.count, 0u);
}

TEST(KeysVoices, AClavAtTheLowestKeyFitsItsLineAtEveryRate) {
    for (std::uint32_t rate : {44100u, 48000u, 96000u}) {
        BriskKeysState st(rate);
        EXPECT_EQ(st.voices[0].wg.line.size(), rate == 96000 ? 8192u : 4096u);
        BriskKeysParams p = dry_keys(briskkeys::Model::Clav);
        st.event(on(21), p);
        EXPECT_LT(st.voices[0].wg.delay, static_cast<double>(st.voices[0].wg.line.size()) - 8);
        EXPECT_GT(st.voices[0].wg.delay, rate / 27.5 * 0.9);
    }
}

TEST(KeysSleep, SilentAfterTheTailAndIdleAgain) {
    BriskKeysParams p = dry_keys(briskkeys::Model::Toy);
    p.room = 0.5f;
    p.size = 0.2f;
    BriskKeysState st(48000);
    const auto out = render_keys(st, p, {{0, on(84, 100)}, {2000, off(84)}}, 48000 * 3);
    EXPECT_TRUE(st.idle);
    for (const auto& v : st.voices) EXPECT_FALSE(v.active);
    // The room rings on after the note died, then all is still.
    const double T = 0.5 + 0.6 * 0.2 + 3.2 * 0.04;
    EXPECT_GT(sig::peak(out.l, 48000 * 1, 48000 * 1 + 4800), 1e-6);
    EXPECT_EQ(sig::peak(out.l, static_cast<std::size_t>(48000 * (2.2 + T)), out.l.size()), 0.0);
}

TEST(KeysModel, HammerAndModeListsFollowTheirRules) {
    BriskKeysParams p;
    const auto h = briskkeys::hammer(p, false, 21, 0.6);
    EXPECT_NEAR(h.contact_ms, 2.0, 0.05);
    // At the top the contact lasts at most 0.45 of a period.
    EXPECT_LE(briskkeys::hammer(p, false, 108, 0.1).contact_ms, 450 / 4186.009 + 1e-9);
    p.hardness = 0.2f;
    const auto soft = briskkeys::hammer(p, true, 60, 0.8), loud = briskkeys::hammer(p, false, 60, 0.8);
    EXPECT_EQ(soft.hardness, 0.0);
    EXPECT_NEAR(soft.loudness, 0.7 * loud.loudness, 1e-12);
    p.model = briskkeys::Model::Toy;
    EXPECT_EQ(briskkeys::hammer(p, false, 30, 0.5).contact_ms, briskkeys::hammer(p, false, 70, 0.5).contact_ms);
    EXPECT_EQ(briskkeys::mode_list(briskkeys::Model::Reed, p, {0, 0, 0}, 60).count, 3u);
    EXPECT_EQ(briskkeys::mode_list(briskkeys::Model::Tine, p, {0, 0, 0}, 60).count, 5u);
    EXPECT_EQ(briskkeys::mode_list(briskkeys::Model::Celesta, p, {0, 0, 0}, 60).count, 4u);
    EXPECT_EQ(briskkeys::mode_list(briskkeys::Model::Tine, p, {0, 0, 0}, 30).items[3].ratio, 7.05);
    EXPECT_NEAR(briskkeys::mode_list(briskkeys::Model::Tine, p, {0, 0, 0}, 95).items[3].ratio, 6.35, 1e-12);
}

TEST(KeysModel, PianoPartialsFollowTheirRules) {
    BriskKeysParams p;
    briskkeys::PartialList list;
    std::uint32_t g = 5;
    briskkeys::piano_partials(p, briskkeys::Model::Grand, 2, g, 108, 4186, 8000, 0.7, 0.5, 0.1, list);
    EXPECT_EQ(list.count, 0u);
    // Same seed, same list; partials above the first are sharp (stiff string).
    std::uint32_t a = 77, b = 77;
    briskkeys::PartialList la, lb;
    briskkeys::piano_partials(p, briskkeys::Model::Grand, 3, a, 33, 55, 48000, 0.62, 0.5, 0.1, la);
    briskkeys::piano_partials(p, briskkeys::Model::Grand, 3, b, 33, 55, 48000, 0.62, 0.5, 0.1, lb);
    ASSERT_EQ(la.count, lb.count);
    ASSERT_GT(la.count, 40u);
    EXPECT_EQ(la.items[0].freq, 55);
    for (std::size_t i = 0; i < la.count; ++i) {
        EXPECT_EQ(la.items[i].detune_cents, lb.items[i].detune_cents);
        EXPECT_LE(la.items[i].mix, 0.6);
        if (i > 0) {
            EXPECT_GT(la.items[i].freq, la.items[i - 1].freq);
        }
    }
    // The velocity layers: at 0.62 exactly the medium layer.
    const auto& sp = briskkeys::piano_spectrum();
    EXPECT_EQ(sp[1][10][2], -8);
    EXPECT_EQ(sp[0][10][2], -9);
    EXPECT_EQ(sp[2][0][0], -19);
    EXPECT_EQ(sp[1][0][0], -42);
    for (const auto& layer : sp)
        for (const auto& row : layer) {
            int top = -200;
            for (auto v : row) top = std::max<int>(top, v);
            EXPECT_EQ(top, 0);
        }
    // The views' spectra peak at exactly 1.
    for (std::size_t mi = 0; mi < briskkeys::model_count; ++mi) {
        BriskKeysParams q;
        q.model = static_cast<briskkeys::Model>(mi);
        const auto parts = briskkeys::partials(q);
        ASSERT_FALSE(parts.empty());
        double top = 0;
        for (const auto& [ratio, level] : parts) top = std::max(top, level);
        EXPECT_EQ(top, 1.0);
        if (briskkeys::is_piano(q.model)) {
            EXPECT_LE(parts.size(), 24u);
        }
    }
}

TEST(KeysSound, OutputLevelFollowsVolumeWithinItsRange) {
    auto level = [](float db) {
        BriskKeysParams p = dry_keys(briskkeys::Model::Reed);
        p.volume_db = db;
        return render_keys(p, {{0, on(60)}}, 4800);
    };
    const auto at0 = level(0.0f), at12 = level(12.0f), at20 = level(20.0f), at_36 = level(-36.0f),
               at_80 = level(-80.0f);
    // Beyond the ends the ends hold: the same samples.
    EXPECT_EQ(at12.l, at20.l);
    EXPECT_EQ(at_36.l, at_80.l);
    EXPECT_NEAR(sig::db(sig::rms(at12.l) / sig::rms(at0.l)), 12.0, 0.01);
    EXPECT_NEAR(sig::db(sig::rms(at_36.l) / sig::rms(at0.l)), -36.0, 0.01);
}

TEST(KeysVoices, AKeyReleasedDuringItsStealFadeStartsAndIsReleasedAtOnce) {
    BriskKeysParams p = dry_keys(briskkeys::Model::Tine);
    BriskKeysState st(48000);
    std::vector<KeysAt> evs;
    for (int k = 0; k < 32; ++k) evs.push_back({0, on(static_cast<std::uint8_t>(40 + k))});
    render_keys(st, p, evs, 512);
    // The 33rd key and its release come before the 3 ms fade has ended.
    render_keys(st, p, {{0, on(90)}, {20, off(90)}}, 1024);
    std::size_t found = 0;
    for (const auto& v : st.voices)
        if (v.active && v.note == 90) {
            ++found;
            EXPECT_EQ(v.start_state, 2);
            EXPECT_FALSE(v.held);
            EXPECT_TRUE(v.damped);
        }
    EXPECT_EQ(found, 1u);
}

namespace {

// What a key's release adds to the sound above 12 kHz (peak, dB full scale):
// the render with the release minus the one where the key stays down, from
// the release on for `span` frames, through a fourth-order high-pass. The
// damper only takes away the string's own partials, which lie far lower
// for these keys; a click steps at once and comes through at its full size.
double release_click_db(const BriskKeysParams& p, std::uint8_t key, std::size_t release, std::size_t span) {
    const std::size_t frames = release + span;
    const auto held = mono(render_keys(p, {{0, on(key, 90)}}, frames));
    const auto let = mono(render_keys(p, {{0, on(key, 90)}, {release, off(key)}}, frames));
    // Two Butterworth high-pass sections (Q 0.54 and 1.31) at 12 kHz.
    struct Hp {
        double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
        Hp(double hz, double q) {
            const double w = 2 * sig::PI * hz / FS, al = std::sin(w) / (2 * q), c = std::cos(w), n = 1 + al;
            b0 = b2 = (1 + c) / 2 / n;
            b1 = -(1 + c) / n;
            a1 = -2 * c / n;
            a2 = (1 - al) / n;
        }
        double run(double x) {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    } h1(12000, 0.5412), h2(12000, 1.3066);
    double peak = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double d = static_cast<double>(let[i]) - held[i];
        if (i + 64 < release) {
            EXPECT_EQ(d, 0.0) << "renders differ before the release";
            continue;
        }
        peak = std::max(peak, std::fabs(h2.run(h1.run(d))));
    }
    return sig::db(peak + 1e-12);
}

}  // namespace

TEST(KeysVoices, ReleasingAKeyDoesNotClick) {
    // The damper and the key's return come in smoothly on every model, at
    // full mechanics too: only the felt's soft noise reaches that high (a
    // thump set on at once stepped by -50 dB full scale there).
    for (int m = 0; m < static_cast<int>(briskkeys::model_count); ++m) {
        for (float mech : {0.35f, 1.0f}) {
            BriskKeysParams p = dry_keys(static_cast<briskkeys::Model>(m));
            p.mechanics = mech;
            for (std::uint8_t key : {36, 60, 84}) {
                const double click = release_click_db(p, key, 24000 + 77, 2400);
                EXPECT_LT(click, -66.0) << briskkeys::model_names[static_cast<std::size_t>(m)] << " key " << int(key)
                                        << " mechanics " << mech;
            }
        }
    }
}
