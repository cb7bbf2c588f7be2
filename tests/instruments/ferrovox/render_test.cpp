// The synthesizer as a track hears it: notes played through the instrument
// state, measured on the rendered output (pitch, envelopes, stealing, unison,
// level, silence, determinism, the output stage and extreme settings).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "alloc_counter.hpp"
#include "base/midi.hpp"
#include "base/params_gen.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/kinds.hpp"
#include "instruments/ferrovox/inst.hpp"
#include "instruments/ferrovox/kernels.hpp"
#include "instruments/ferrovox/mod.hpp"
#include "instruments/ferrovox/params.hpp"
#include "instruments/ferrovox/render.hpp"
#include "instruments/ferrovox/voice.hpp"
#include "midi_events.hpp"
#include "signal.hpp"
#include "sound/oversample.hpp"
#include "synth_measure.hpp"
#include "synth_rig.hpp"

namespace {

using events::ev;
using sig::Stereo;
using synth::SynthParams;

using measure::PI;

// ------------------------------------------------------------- playing

struct Timed {
    std::int64_t frame = 0;
    midi::Ev ev;
};

Timed timed_on(std::int64_t frame, std::uint8_t note, std::uint8_t vel = 100) { return {frame, ev(midi::NOTE_ON, note, vel)}; }
Timed timed_off(std::int64_t frame, std::uint8_t note) { return {frame, ev(midi::NOTE_OFF, note, 0)}; }


// The parameter id of the Ferrovox table row that names the patch field `path`.
std::uint32_t param_at(std::string_view path) {
    for (std::size_t r = 0; r < params_gen::synth_rows.size(); ++r)
        if (params_gen::synth_rows[r].path == path) return static_cast<std::uint32_t>(r);
    ADD_FAILURE() << "no row for " << path;
    return 0;
}

// Called before each block with the block's first frame; may change the
// patch, the automation record and the key signal for that block.
using Hook = std::function<void(std::int64_t at, SynthParams& p, instrument::Context& ctx)>;

struct Play {
    SynthParams patch = SynthParams::defaults();
    double rate = 48000.0;
    std::size_t block = 512;
    std::vector<Timed> events;
    Hook hook;
    // A side-chain key of constant level on both channels; none when absent.
    std::optional<float> key_level;
    double bpm = 120.0;
};

struct Rig {
    std::unique_ptr<instrument::InstState> state;
    synth::SynthInst* inst = nullptr;
};

Rig make_rig(double rate) {
    Rig r;
    r.state = synth::SynthInst::make(static_cast<std::uint32_t>(rate));
    r.inst = dynamic_cast<synth::SynthInst*>(r.state.get());
    return r;
}

Stereo render_play(const Play& play, std::size_t frames, Rig* keep = nullptr) {
    Rig local;
    Rig& rig = keep ? *keep : local;
    if (!rig.state) rig = make_rig(play.rate);
    SynthParams patch = play.patch;
    instrument::Instrument rec = instrument::Instrument::of(patch);
    Stereo out;
    out.l.assign(frames, 0.0f);
    out.r.assign(frames, 0.0f);
    std::vector<float> key(play.block, play.key_level.value_or(0.0f));
    midi::EvList list(8192);
    instrument::AudioTable audio;
    std::vector<Timed> evs = play.events;
    std::stable_sort(evs.begin(), evs.end(), [](const Timed& a, const Timed& b) { return a.frame < b.frame; });
    std::size_t next = 0;
    for (std::size_t at = 0; at < frames; at += play.block) {
        const std::size_t n = std::min(play.block, frames - at);
        instrument::Context ctx;
        ctx.position = static_cast<std::int64_t>(at);
        if (play.hook) {
            SynthParams p = *rec.record<synth::SynthParams>();
            play.hook(static_cast<std::int64_t>(at), p, ctx);
            if (!(p == *rec.record<synth::SynthParams>())) *rec.edit<synth::SynthParams>() = p;
        }
        list.clear();
        while (next < evs.size() && evs[next].frame < static_cast<std::int64_t>(at + n)) {
            midi::Ev e = evs[next].ev;
            e.offset = static_cast<std::uint64_t>(std::max<std::int64_t>(evs[next].frame - static_cast<std::int64_t>(at), 0));
            list.push(e);
            ++next;
        }
        std::optional<instrument::Pair> k;
        if (play.key_level) k = instrument::Pair{key.data(), key.data()};
        rig.state->process(rec, audio, list, k, ctx, out.l.data() + at, out.r.data() + at, n,
                           static_cast<float>(play.rate), play.bpm);
    }
    return out;
}

// A clean test voice: one sine oscillator, no filter movement, no velocity
// scaling, flat drive.
SynthParams sine_patch() {
    SynthParams p = SynthParams::defaults();
    p.osc1.wave = synth::Wave::Sine;
    p.osc1.level = 1.0f;
    p.osc2.level = 0.0f;
    p.cutoff = 20000.0f;
    p.env_amt = 0.0f;
    p.key_track = 0.0f;
    p.reso = 0.0f;
    p.drive = 0.0f;
    p.vel_amp = 0.0f;
    p.volume_db = 0.0f;
    return p;
}

// ------------------------------------------------------------- measuring

// Magnitude at f of a Hann-windowed stretch, scaled so that a sine of
// amplitude A reads A.
double tone(const std::vector<float>& x, std::size_t from, std::size_t len, double f, double rate) {
    // The window of the last length asked for is kept.
    static std::vector<double> window;
    static double wsum = 0.0;
    if (window.size() != len) {
        window.resize(len);
        wsum = 0.0;
        for (std::size_t i = 0; i < len; ++i) {
            window[i] = 0.5 - 0.5 * std::cos(2.0 * PI * static_cast<double>(i) / static_cast<double>(len));
            wsum += window[i];
        }
    }
    const std::complex<double> step = std::polar(1.0, -2.0 * PI * f / rate);
    std::complex<double> rot{1.0, 0.0};
    std::complex<double> acc{0.0, 0.0};
    for (std::size_t i = 0; i < len; ++i) {
        acc += window[i] * static_cast<double>(x[from + i]) * rot;
        rot *= step;
        if ((i & 1023) == 1023) rot /= std::abs(rot);
    }
    return 2.0 * std::abs(acc) / wsum;
}

// The frequency of the strongest component between lo and hi.
double peak(const std::vector<float>& x, std::size_t from, std::size_t len, double rate, double lo, double hi) {
    auto mag = [&](double f) { return tone(x, from, len, f, rate); };
    constexpr int GRID = 16;
    double best = lo, best_mag = -1.0;
    for (int i = 0; i <= GRID; ++i) {
        const double f = lo + (hi - lo) * i / GRID;
        const double m = mag(f);
        if (m > best_mag) best_mag = m, best = f;
    }
    double a = std::max(lo, best - (hi - lo) / GRID), b = std::min(hi, best + (hi - lo) / GRID);
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double c = b - g * (b - a), d = a + g * (b - a);
    double mc = mag(c), md = mag(d);
    for (int it = 0; it < 30; ++it) {
        if (mc > md) {
            b = d, d = c, md = mc;
            c = b - g * (b - a), mc = mag(c);
        } else {
            a = c, c = d, mc = md;
            d = a + g * (b - a), md = mag(d);
        }
    }
    return 0.5 * (a + b);
}

using measure::cents;
double hz(double note) { return 440.0 * std::exp2((note - 69.0) / 12.0); }
using measure::db;


double peak_abs(const std::vector<float>& x, std::size_t from, std::size_t len) {
    double m = 0.0;
    for (std::size_t i = from; i < from + len; ++i) m = std::max(m, static_cast<double>(std::fabs(x[i])));
    return m;
}

// Amplitude envelope of a steady tone: RMS over windows of `win` samples
// (a whole number of the tone's cycles) times sqrt 2, one value per window.
std::vector<double> envelope(const std::vector<float>& x, std::size_t win) {
    std::vector<double> e;
    for (std::size_t at = 0; at + win <= x.size(); at += win) e.push_back(sig::rms(x, at, at + win) * std::sqrt(2.0));
    return e;
}

bool all_finite(const Stereo& s) {
    for (std::size_t i = 0; i < s.l.size(); ++i)
        if (!std::isfinite(s.l[i]) || !std::isfinite(s.r[i])) return false;
    return true;
}

std::size_t sounding(const Rig& rig) {
    std::size_t n = 0;
    for (const auto& v : rig.inst->state.voices) n += v.sounding() ? 1 : 0;
    return n;
}

// ------------------------------------------------------------- the instrument state

TEST(SynthInst, IsTheSynthesizerKindAndIgnoresOtherRecords) {
    Rig rig = make_rig(48000.0);
    ASSERT_NE(rig.inst, nullptr);
    EXPECT_EQ(rig.state->kind(), instrument::InstState::Kind::Synth);

    // A record of another kind: buffers untouched, the note dropped.
    instrument::Instrument other;
    other.data.kind = "Plyra";
    midi::EvList list(16);
    midi::Ev note = ev(midi::NOTE_ON, 60, 100);
    list.push(note);
    std::vector<float> l(512, 0.25f), r(512, -0.25f);
    rig.state->process(other, {}, list, std::nullopt, {}, l.data(), r.data(), l.size(), 48000.0f, 120.0);
    EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](float v) { return v == 0.25f; }));
    EXPECT_TRUE(std::all_of(r.begin(), r.end(), [](float v) { return v == -0.25f; }));
    EXPECT_EQ(sounding(rig), 0u);

    // The Ferrovox record plays the same note, added onto what is there.
    const instrument::Instrument mine = instrument::Instrument::of(synth::SynthParams::defaults());
    for (int b = 0; b < 8; ++b)
        rig.state->process(mine, {}, b == 0 ? list : midi::EvList(1), std::nullopt, {}, l.data(), r.data(),
                           l.size(), 48000.0f, 120.0);
    EXPECT_EQ(sounding(rig), 1u);
    EXPECT_GT(peak_abs(l, 0, l.size()), 0.3);
}

TEST(SynthInst, UnusableSampleRateGivesASilentState) {
    auto st = synth::SynthInst::make(0);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->kind(), instrument::InstState::Kind::Silent);
}

// ------------------------------------------------------------- pitch

struct PitchCase {
    double rate;
    std::uint8_t quality;
    std::uint8_t note;
    float bend;  // wheel value, -2 ... 2
};

// The Init patch plays two sawtooths, the second 7 cents sharp. Both are
// found in the spectrum within a cent of their frequencies, on a harmonic
// high enough for the two to be told apart.
TEST(SynthPitch, InitPatchPlaysTheNoteWithinACent) {
    const PitchCase cases[] = {
        {48000.0, 1, 69, 0.0f},  {48000.0, 1, 33, 0.0f},  {48000.0, 1, 93, 0.0f}, {44100.0, 1, 60, 0.0f},
        {48000.0, 0, 69, 0.0f},  {48000.0, 2, 69, 0.0f},  {48000.0, 7, 57, 0.0f}, {96000.0, 1, 105, 0.0f},
        {48000.0, 1, 69, 1.0f},  {48000.0, 1, 64, -2.0f},
    };
    for (const PitchCase& c : cases) {
        SCOPED_TRACE("rate " + std::to_string(c.rate) + " quality " + std::to_string(c.quality) + " note " +
                     std::to_string(c.note) + " bend " + std::to_string(c.bend));
        Play play;
        play.rate = c.rate;
        play.patch.quality = c.quality;
        if (c.bend != 0.0f) play.events.push_back({0, ev(midi::PITCH_BEND, 0, 0, c.bend)});
        play.events.push_back(timed_on(0, c.note));
        const std::size_t frames = static_cast<std::size_t>(c.rate * 3.5);
        const Stereo s = render_play(play, frames);
        // A wheel value of 2 is the full range of 2 semitones.
        const double f1 = hz(c.note + c.bend / 2.0 * 2.0);
        const double f2 = f1 * std::exp2(7.0 / 1200.0);
        const double h = std::max(1.0, std::ceil(400.0 / f1));
        const double gap = h * (f2 - f1);
        const std::size_t from = static_cast<std::size_t>(c.rate * 0.5);
        const std::size_t len = static_cast<std::size_t>(c.rate * 3.0);
        EXPECT_NEAR(cents(peak(s.l, from, len, c.rate, h * f1 - 0.45 * gap, h * f1 + 0.45 * gap) / h, f1), 0.0, 1.0);
        EXPECT_NEAR(cents(peak(s.l, from, len, c.rate, h * f2 - 0.45 * gap, h * f2 + 0.45 * gap) / h, f2), 0.0, 1.0);
    }
}

// Qualities 7 and 1 are the same setting.
TEST(SynthPitch, UnknownQualityRendersAsTwoTimes) {
    Play a;
    a.events = {timed_on(0, 60), timed_on(300, 67), timed_off(20000, 60)};
    Play b = a;
    a.patch.quality = 1;
    b.patch.quality = 7;
    const Stereo sa = render_play(a, 30000), sb = render_play(b, 30000);
    EXPECT_EQ(sa.l, sb.l);
    EXPECT_EQ(sa.r, sb.r);
}

// ------------------------------------------------------------- envelopes

struct EnvCase {
    float a, d, s, r;
};

// A 1 kHz sine through the amplifier envelope: the attack peaks after about
// 1.2 a, the decay closes on the sustain level with the time constant d / 4,
// the release falls with r / 4 and the voice ends when it is 100 dB down.
TEST(SynthEnvelope, TimingsOnTheOutput) {
    const EnvCase cases[] = {{0.2f, 1.0f, 0.5f, 0.4f}, {0.05f, 0.4f, 0.25f, 1.2f}, {0.5f, 2.0f, 0.7f, 0.1f}};
    const double rate = 48000.0;
    const std::size_t win = 48;  // 1 ms: one cycle of 1 kHz
    for (const EnvCase& c : cases) {
        SCOPED_TRACE("a " + std::to_string(c.a) + " d " + std::to_string(c.d) + " s " + std::to_string(c.s) +
                     " r " + std::to_string(c.r));
        Play play;
        play.patch = sine_patch();
        play.patch.osc1.semi = 1200.0f * std::log2(1000.0f / 440.0f) / 100.0f;  // 1 kHz from A4
        play.patch.aenv = {c.a, c.d, c.s, c.r};
        const double hold = 1.2 * c.a + 3.0 * c.d;  // long enough to settle on the sustain level
        const std::int64_t release_at = static_cast<std::int64_t>(std::round(hold * 1000.0)) * 48;
        play.events = {timed_on(0, 69), timed_off(release_at, 69)};
        const double end_time = 0.25 * c.r * std::log(c.s / 1e-5);  // release reaches -100 dB
        const std::size_t frames = static_cast<std::size_t>(release_at) + static_cast<std::size_t>(rate * (end_time + 0.3));
        Rig rig = make_rig(rate);
        const Stereo s = render_play(play, frames, &rig);
        const std::vector<double> e = envelope(s.l, win);
        const std::size_t rel = static_cast<std::size_t>(release_at) / win;

        // Attack: the envelope's peak.
        const std::size_t top = static_cast<std::size_t>(std::max_element(e.begin(), e.begin() + rel) - e.begin());
        const double full = e[top];
        EXPECT_NEAR((static_cast<double>(top) + 0.5) * 1e-3, 1.2 * c.a, 0.04 * c.a + 0.002);

        // Sustain, just before the release.
        const double sus = e[rel - 2] / full;
        EXPECT_NEAR(sus, c.s, 0.01);

        // Decay: one time constant after the peak the way to the sustain
        // level is 63 % covered.
        const std::size_t tau_d = top + static_cast<std::size_t>(std::round(0.25 * c.d * 1000.0));
        EXPECT_NEAR((1.0 - e[tau_d] / full) / (1.0 - c.s), 1.0 - std::exp(-1.0), 0.03);

        // Release: one time constant divides the level by e.
        const std::size_t tau_r = rel + static_cast<std::size_t>(std::round(0.25 * c.r * 1000.0));
        EXPECT_NEAR(e[tau_r] / e[rel], std::exp(-1.0), 0.03);

        // The voice has ended 100 dB down, and is idle afterwards.
        EXPECT_EQ(sounding(rig), 0u);
        const std::size_t gone = rel + static_cast<std::size_t>(std::ceil(end_time * 1000.0)) + 20;
        ASSERT_LT(gone, e.size());
        EXPECT_LT(e[gone] / full, 2e-5);
        EXPECT_GT(e[rel + static_cast<std::size_t>(0.8 * end_time * 1000.0)] / full, 2e-5);
    }
}

TEST(SynthEnvelope, SilenceAfterRelease) {
    Play play;  // the Init patch, a chord
    play.events = {timed_on(0, 48), timed_on(0, 55), timed_on(0, 64), timed_off(24000, 48), timed_off(24000, 55), timed_off(24000, 64)};
    Rig rig = make_rig(48000.0);
    const Stereo s = render_play(play, 48000 * 5, &rig);
    EXPECT_GT(peak_abs(s.l, 0, 24000), 0.1);
    EXPECT_EQ(sounding(rig), 0u);
    // 1.5 s after the release (0.35 s) it is 100 dB down...
    EXPECT_LT(peak_abs(s.l, 96000, 48000 * 3) / peak_abs(s.l, 0, 24000), 1e-5);
    EXPECT_LT(peak_abs(s.r, 96000, 48000 * 3) / peak_abs(s.r, 0, 24000), 1e-5);
    // ...and the last second is digital silence.
    for (std::size_t i = 48000 * 4; i < 48000 * 5; ++i) {
        ASSERT_EQ(s.l[i], 0.0f) << i;
        ASSERT_EQ(s.r[i], 0.0f) << i;
    }
}

// ------------------------------------------------------------- voices

// Sixteen held sines a whole tone apart, then a seventeenth note. With every
// key held the oldest note gives way; with one key released among them the
// released voice goes instead, though it started later.
TEST(SynthStealing, HeardAtSixteenVoices) {
    struct Case {
        int released;  // index of the note released before the new one, or -1
        int victim;
    };
    const Case cases[] = {{-1, 0}, {5, 5}};
    const double rate = 48000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE("released " + std::to_string(c.released));
        Play play;
        play.patch = sine_patch();
        play.patch.osc1.level = 0.1f;
        play.patch.aenv = {0.002f, 0.1f, 1.0f, 0.5f};
        std::vector<std::uint8_t> notes;
        for (int i = 0; i < 16; ++i) {
            notes.push_back(static_cast<std::uint8_t>(48 + 2 * i));
            play.events.push_back(timed_on(100 * i, notes.back()));
        }
        if (c.released >= 0) play.events.push_back(timed_off(24000, notes[c.released]));
        play.events.push_back(timed_on(36000, 96));
        Rig rig = make_rig(rate);
        const Stereo s = render_play(play, 96000, &rig);
        const std::size_t len = 48000;
        for (int i = 0; i < 16; ++i) {
            const double before = tone(s.l, 2400, 21600, hz(notes[i]), rate);
            const double after = tone(s.l, 48000, len, hz(notes[i]), rate);
            if (i == c.victim) {
                EXPECT_LT(db(after / before), -40.0) << "note " << int(notes[i]);
            } else if (i != c.released) {
                EXPECT_NEAR(db(after / before), 0.0, 0.5) << "note " << int(notes[i]);
            }
        }
        const double fresh = tone(s.l, 48000, len, hz(96), rate);
        const double other = tone(s.l, 48000, len, hz(notes[c.victim == 0 ? 1 : 0]), rate);
        EXPECT_NEAR(db(fresh / other), 0.0, 1.0);
        EXPECT_EQ(sounding(rig), 16u);
    }
}

// Unison members sit at detune * x * 0.5 semitones, x spread evenly over
// -1 ... +1, at equal levels; an even count leaves the centre empty.
TEST(SynthUnison, DetuneSpreadsTheSpectrum) {
    struct Case {
        std::uint8_t unison;
        float detune;
    };
    const Case cases[] = {{2, 1.0f}, {3, 0.6f}, {5, 1.0f}, {8, 1.0f}, {0, 1.0f}, {40, 0.5f}};
    const double rate = 48000.0;
    auto play_with = [&](std::uint8_t unison, float detune) {
        Play play;
        play.patch = sine_patch();
        play.patch.osc1.level = 0.1f;
        play.patch.unison = unison;
        play.patch.detune = detune;
        play.patch.spread = 0.0f;
        play.events = {timed_on(0, 69)};
        return render_play(play, static_cast<std::size_t>(rate * 3.5));
    };
    const std::size_t from = 24000, len = 144000;
    const double single = tone(play_with(1, 0.0f).l, from, len, hz(69), rate);
    for (const Case& c : cases) {
        SCOPED_TRACE("unison " + std::to_string(c.unison) + " detune " + std::to_string(c.detune));
        const Stereo s = play_with(c.unison, c.detune);
        const int U = std::clamp<int>(c.unison, 1, 8);
        const double step = U > 1 ? c.detune / (U - 1) : 1.0;  // semitones between members
        std::vector<double> mags;
        for (int u = 0; u < U; ++u) {
            const double x = U > 1 ? 2.0 * u / (U - 1) - 1.0 : 0.0;
            const double f = hz(69.0 + c.detune * x * 0.5);
            const double w = f * (std::exp2(step / 12.0 * 0.4) - 1.0);
            EXPECT_NEAR(cents(peak(s.l, from, len, rate, f - w, f + w), f), 0.0, 1.0) << "member " << u;
            mags.push_back(tone(s.l, from, len, f, rate));
        }
        // Every member has the gain 1 / sqrt(U).
        for (double m : mags) EXPECT_NEAR(db(m * std::sqrt(static_cast<double>(U)) / single), 0.0, 0.2);
        if (U % 2 == 0) {
            EXPECT_LT(db(tone(s.l, from, len, hz(69), rate) / mags[0]), -30.0);
        }
    }
}


// With spread 1 the outer members of three go to one side each.
TEST(SynthUnison, SpreadPansTheMembers) {
    const double rate = 48000.0;
    Play play;
    play.patch = sine_patch();
    play.patch.osc1.level = 0.1f;
    play.patch.unison = 3;
    play.patch.detune = 1.0f;
    play.patch.spread = 1.0f;
    play.events = {timed_on(0, 69)};
    const Stereo s = render_play(play, 48000 * 2);
    const std::size_t from = 24000, len = 48000;
    const double lo = hz(68.5), mid = hz(69), hi = hz(69.5);
    const double ref = tone(s.l, from, len, mid, rate);
    EXPECT_NEAR(db(tone(s.l, from, len, lo, rate) / ref), 0.0, 0.5);
    EXPECT_LT(db(tone(s.l, from, len, hi, rate) / ref), -35.0);
    EXPECT_NEAR(db(tone(s.r, from, len, hi, rate) / ref), 0.0, 0.5);
    EXPECT_LT(db(tone(s.r, from, len, lo, rate) / ref), -35.0);
    EXPECT_NEAR(db(tone(s.r, from, len, mid, rate) / ref), 0.0, 0.5);
}

// ------------------------------------------------------------- sound sources

// Each source of the voice puts its lines where it should in the spectrum
// of a 220 Hz note, relative to a plain sine of the same level. Levels stay
// low so the drive stage stays linear.
TEST(SynthSources, EachSourceSoundsWhereItShould) {
    struct Line {
        double hz;
        double lo_db, hi_db;
    };
    struct Case {
        const char* what;
        std::function<void(SynthParams&)> set;
        std::vector<Line> lines;
    };
    const double f = 220.0;
    const Case cases[] = {
        {"plain sine", [](SynthParams&) {}, {{f, -0.2, 0.2}, {2 * f, -200, -50}, {f / 2, -200, -50}}},
        // A square of 0.7 x level one octave below oscillator 1: 4 / pi x 0.7, odd harmonics.
        {"sub-oscillator", [](SynthParams& p) { p.osc1.level = 0; p.sub = 0.2f; },
         {{f / 2, -1.5, 0.0}, {3 * f / 2, -11.5, -9.0}, {f, -200, -40}}},
        {"oscillator 3", [](SynthParams& p) { p.osc1.level = 0; p.osc3 = p.osc1; p.osc3.level = 0.2f; p.osc3.semi = -12; },
         {{f / 2, -0.2, 0.2}, {f, -200, -50}}},
        // The product of sines at f and 2f: lines at f and 3f, none at 2f.
        {"ring", [](SynthParams& p) { p.osc1.level = 0; p.osc2 = p.osc1; p.osc2.semi = 12; p.ring = 0.4f; },
         {{f, -0.3, 0.3}, {3 * f, -0.3, 0.3}, {2 * f, -200, -50}}},
        // Oscillator 1 (silent, a fifth up) modulates the phase of
        // oscillator 2 by pi x fm radians: the first upper side line has
        // the level J1(0.15 pi) = 0.229, -12.8 dB.
        {"fm 1 > 2", [](SynthParams& p) { p.osc2 = p.osc1; p.osc1.level = 0; p.osc1.semi = 7; p.fm = 0.15f; },
         {{f * (1.0 + std::exp2(7.0 / 12.0)), -13.3, -12.3}}},
        {"no fm", [](SynthParams& p) { p.osc2 = p.osc1; p.osc1.level = 0; p.osc1.semi = 7; },
         {{f * (1.0 + std::exp2(7.0 / 12.0)), -200, -50}}},
        // The operator at 1.37 f with index 1.5 x amount cycles modulates
        // oscillator 1: the side line at 2.37 f has the level J1(0.15 pi).
        {"operator on oscillator 1", [](SynthParams& p) {
             p.fm_op.on = true; p.fm_op.ratio = 1.37f; p.fm_op.amount = 0.05f; p.fm_op.target = synth::FmTarget::Osc1;
             p.fm_op.env = {0.001f, 0.1f, 1.0f, 0.1f}; p.fm_op.vel = 0; },
         {{2.37 * f, -13.3, -12.3}}},
        {"operator on the silent oscillator 2", [](SynthParams& p) {
             p.fm_op.on = true; p.fm_op.ratio = 1.37f; p.fm_op.amount = 0.05f; p.fm_op.target = synth::FmTarget::Osc2;
             p.fm_op.env = {0.001f, 0.1f, 1.0f, 0.1f}; p.fm_op.vel = 0; },
         {{f, -0.2, 0.2}, {2.37 * f, -200, -50}}},
        // Oscillator 2 a fifth up, restarted by oscillator 1 (silent): the
        // wave repeats at f.
        {"hard sync", [](SynthParams& p) {
             p.osc2 = p.osc1; p.osc2.wave = synth::Wave::Saw; p.osc2.semi = 7; p.osc1.level = 0; p.sync = true; },
         {{f, -20, 0}, {f * std::exp2(7.0 / 12.0), -200, -40}}},
        {"no sync", [](SynthParams& p) {
             p.osc2 = p.osc1; p.osc2.wave = synth::Wave::Saw; p.osc2.semi = 7; p.osc1.level = 0; },
         {{f, -200, -40}, {f * std::exp2(7.0 / 12.0), -20, 0}}},
        // Filter 2 as a high-pass at 2 kHz, after filter 1 or beside it.
        {"filter 2 serial", [](SynthParams& p) {
             p.filter2.on = true; p.filter2.mode = synth::FilterMode::Hp; p.filter2.cutoff = 2000; p.filter2.reso = 0; },
         {{f, -200, -30}}},
        {"filter 2 parallel", [](SynthParams& p) {
             p.filter2.on = true; p.filter2.mode = synth::FilterMode::Hp; p.filter2.cutoff = 2000; p.filter2.reso = 0;
             p.filter2.parallel = true; },
         {{f, -6.5, -5.5}}},
    };
    const double rate = 48000.0;
    auto play_with = [&](const std::function<void(SynthParams&)>& set) {
        Play play;
        play.patch = sine_patch();
        play.patch.osc1.level = 0.2f;
        set(play.patch);
        play.events = {timed_on(0, 57)};
        return render_play(play, 72000);
    };
    const std::size_t from = 12000, len = 48000;
    const double ref = tone(play_with([](SynthParams&) {}).l, from, len, f, rate);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Stereo s = play_with(c.set);
        for (const Line& l : c.lines) {
            const double level = db(tone(s.l, from, len, l.hz, rate) / ref);
            EXPECT_GE(level, l.lo_db) << l.hz << " Hz";
            EXPECT_LE(level, l.hi_db) << l.hz << " Hz";
        }
    }
}

// An operator switched on with nothing to do costs nothing and keeps its
// phases where they were.
TEST(SynthSources, IdleOperatorIsNotRun) {
    Play play;
    play.patch.fm_op.on = true;
    play.patch.fm_op.amount = 0.0f;
    play.events = {timed_on(0, 60)};
    Rig rig = make_rig(48000.0);
    render_play(play, 4800, &rig);
    for (const auto& v : rig.inst->state.voices) {
        for (double ph : v.fm_phase) EXPECT_EQ(ph, 0.0);
        for (double o : v.fm_out) EXPECT_EQ(o, 0.0);
    }
}

// ------------------------------------------------------------- output level

TEST(SynthOutput, LevelFollowsTheVolume) {
    auto level = [&](float vol_db, std::optional<float> automated) {
        Play play;
        play.patch = sine_patch();
        play.patch.volume_db = vol_db;
        if (automated)
            play.hook = [v = instrument::AutoValue{param_at("volume_db"), *automated}](
                            std::int64_t, SynthParams&, instrument::Context& ctx) { ctx.automated = {&v, 1}; };
        play.events = {timed_on(0, 69)};
        return render_play(play, 48000);
    };
    const Stereo ref = level(0.0f, std::nullopt);
    const double r0 = sig::rms(ref.l, 12000, 48000);
    ASSERT_GT(r0, 0.1);
    for (float v : {-6.0f, -20.0f, 6.0f, -60.0f, -95.9f}) {
        SCOPED_TRACE(v);
        const Stereo s = level(v, std::nullopt);
        EXPECT_NEAR(db(sig::rms(s.l, 12000, 48000) / r0), v, 0.01);
        // From the first frame on: the first block plays at its gain.
        EXPECT_NEAR(db(sig::rms(s.l, 0, 512) / sig::rms(ref.l, 0, 512)), v, 0.01);
        // Automation replaces the patch's volume.
        const Stereo a = level(0.0f, v);
        EXPECT_EQ(a.l, s.l);
    }
    for (float v : {-96.0f, -200.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(v);
        const Stereo s = level(v, std::nullopt);
        EXPECT_EQ(peak_abs(s.l, 0, s.l.size()), 0.0);
        EXPECT_EQ(peak_abs(s.r, 0, s.r.size()), 0.0);
    }
}

// A change of volume between blocks ramps over the next block and reaches
// the new gain on its last frame.
TEST(SynthOutput, VolumeChangeRampsOverOneBlock) {
    Play still;
    still.patch = sine_patch();
    still.events = {timed_on(0, 69)};
    Play moved = still;
    moved.patch.volume_db = -6.0f;
    moved.hook = [](std::int64_t at, SynthParams& p, instrument::Context&) {
        if (at >= 4096) p.volume_db = 0.0f;
    };
    const Stereo a = render_play(still, 8192), b = render_play(moved, 8192);
    const double g0 = std::pow(10.0, -6.0 / 20.0);
    for (std::size_t i = 0; i < 8192; ++i) {
        if (std::fabs(a.l[i]) < 0.05f) continue;
        double want = g0;
        if (i >= 4096 + 512)
            want = 1.0;
        else if (i >= 4096)
            want = g0 + (1.0 - g0) * static_cast<double>(i - 4096 + 1) / 512.0;
        ASSERT_NEAR(b.l[i] / a.l[i], want, 1e-5) << i;
    }
    EXPECT_EQ(b.l[4096 + 511], a.l[4096 + 511]);
}

// Each automated value acts as the patch value it replaces.
TEST(SynthOutput, AutomationReplacesPatchValues) {
    SynthParams base = SynthParams::defaults();
    base.fm = 0.2f;
    base.pedals[0].on = true;  // Tube
    base.nebulo.on = true;
    base.out.amount = 0.6f;
    struct Case {
        std::string_view path;  // the field the automated parameter's table row names
        float value;
        std::function<void(SynthParams&, float)> set;
    };
    const Case cases[] = {
        {"cutoff", 800.0f, [](SynthParams& p, float v) { p.cutoff = v; }},
        {"reso", 0.8f, [](SynthParams& p, float v) { p.reso = v; }},
        {"drive", 0.9f, [](SynthParams& p, float v) { p.drive = v; }},
        {"env_amt", -3.0f, [](SynthParams& p, float v) { p.env_amt = v; }},
        {"fm", 0.9f, [](SynthParams& p, float v) { p.fm = v; }},
        {"out.amount", 0.1f, [](SynthParams& p, float v) { p.out.amount = v; }},
        {"nebulo.mix", 0.9f, [](SynthParams& p, float v) { p.nebulo.mix = v; }},
        {"volume_db", -15.0f, [](SynthParams& p, float v) { p.volume_db = v; }},
    };
    Play plain;
    plain.patch = base;
    plain.events = {timed_on(0, 57), timed_on(0, 64), timed_off(20000, 57)};
    const Stereo ref = render_play(plain, 30000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Play automated = plain;
        const instrument::AutoValue value{param_at(c.path), c.value};
        automated.hook = [&value](std::int64_t, SynthParams&, instrument::Context& ctx) {
            ctx.automated = {&value, 1};
        };
        Play edited = plain;
        c.set(edited.patch, c.value);
        const Stereo a = render_play(automated, 30000), e = render_play(edited, 30000);
        EXPECT_EQ(a.l, e.l);
        EXPECT_EQ(a.r, e.r);
        EXPECT_NE(a.l, ref.l);
    }
}

// Velocity, side-chain ducking and the Amp destination scale the voice.
TEST(SynthOutput, VoiceGainFollowsVelocityDuckAndModulation) {
    struct Case {
        const char* what;
        float vel_amp;
        std::uint8_t velocity;
        float duck;
        float amp_mod;  // Velocity -> Amp amount
        double want_db;
    };
    const Case cases[] = {
        {"full velocity", 1.0f, 127, 0.0f, 0.0f, 0.0},
        {"half velocity", 1.0f, 64, 0.0f, 0.0f, 20.0 * std::log10(64.0 / 127.0)},
        {"half sensitivity", 0.5f, 32, 0.0f, 0.0f, 20.0 * std::log10(0.5 + 0.5 * 32.0 / 127.0)},
        {"no sensitivity", 0.0f, 1, 0.0f, 0.0f, 0.0},
        {"ducked by half", 1.0f, 127, 0.5f, 0.0f, 20.0 * std::log10(0.5)},
        {"ducked fully", 0.0f, 127, 1.0f, 0.0f, -400.0},
        {"amp modulation", 0.0f, 127, 0.0f, 0.5f, 20.0 * std::log10(1.5)},
        {"amp modulation limited", 0.0f, 127, 0.0f, 5.0f, 20.0 * std::log10(2.0)},
        {"amp modulation down", 0.0f, 127, 0.0f, -5.0f, -400.0},
    };
    auto play_with = [](const Case& c) {
        Play play;
        play.patch = sine_patch();
        play.patch.osc1.level = 0.2f;
        play.patch.vel_amp = c.vel_amp;
        play.patch.sc.duck = c.duck;
        play.key_level = 1.0f;
        if (c.amp_mod != 0.0f)
            play.patch.matrix[0] = {true, modmatrix::Src::Velocity, modmatrix::Dst::Amp, c.amp_mod, modmatrix::Src::None};
        play.events = {timed_on(0, 69, c.velocity)};
        return render_play(play, 24000);
    };
    const double ref = sig::rms(play_with(cases[0]).l, 12000, 24000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const double level = sig::rms(play_with(c).l, 12000, 24000);
        if (c.want_db < -300.0)
            EXPECT_LT(db(level / ref), -100.0);
        else
            EXPECT_NEAR(db(level / ref), c.want_db, 0.02);
    }
}

// With full key tracking the filter moves with the note, so the tone colour
// (a harmonic against the fundamental) stays the same an octave apart;
// without it, higher notes are darker.
TEST(SynthSources, KeyTrackingMovesTheFilterWithTheNote) {
    auto colour = [](float key_track, std::uint8_t note) {
        Play play;
        play.patch = sine_patch();
        play.patch.osc1.wave = synth::Wave::Saw;
        play.patch.osc1.level = 0.1f;
        play.patch.cutoff = 800.0f;
        play.patch.mode = synth::FilterMode::Lp24;
        play.patch.key_track = key_track;
        play.events = {timed_on(0, note)};
        const Stereo s = render_play(play, 36000);
        const double f = hz(note);
        return db(tone(s.l, 12000, 24000, 6.0 * f, 48000.0) / tone(s.l, 12000, 24000, f, 48000.0));
    };
    const double mid = colour(1.0f, 60);
    EXPECT_NEAR(colour(1.0f, 48), mid, 0.3);
    EXPECT_NEAR(colour(1.0f, 72), mid, 0.3);
    EXPECT_LT(colour(0.0f, 72), colour(0.0f, 60) - 15.0);
}

// A filter stage that blows up costs the voice that one sample: the output
// stays finite and the voice sounds on from freshly reset stages.
TEST(SynthRender, BlownFilterRecoversOnTheNextSample) {
    Play play;
    play.patch = sine_patch();
    play.events = {timed_on(0, 69)};
    const Stereo clean = render_play(play, 9600);

    Rig rig = make_rig(48000.0);
    Play broken = play;
    broken.hook = [&rig](std::int64_t at, SynthParams&, instrument::Context&) {
        if (at != 4608) return;
        for (auto& v : rig.inst->state.voices) {
            if (!v.sounding()) continue;
            v.filter1[0].a_low = std::numeric_limits<double>::quiet_NaN();
            v.filter1[1].b_band = std::numeric_limits<double>::infinity();
        }
    };
    const Stereo s = render_play(broken, 9600, &rig);
    EXPECT_TRUE(all_finite(s));
    for (const auto& v : rig.inst->state.voices) {
        EXPECT_TRUE(v.filter1[0].ok());
        EXPECT_TRUE(v.filter1[1].ok());
    }
    // Before the fault the same; after it the tone is back at its level.
    EXPECT_EQ(std::vector<float>(s.l.begin(), s.l.begin() + 4608), std::vector<float>(clean.l.begin(), clean.l.begin() + 4608));
    EXPECT_NEAR(db(sig::rms(s.l, 7200, 9600) / sig::rms(clean.l, 7200, 9600)), 0.0, 0.1);
}

// ------------------------------------------------------------- effects

double max_diff(const Stereo& a, const Stereo& b, std::size_t from) {
    double m = 0.0;
    for (std::size_t i = from; i < a.l.size(); ++i)
        m = std::max({m, static_cast<double>(std::fabs(a.l[i] - b.l[i])), static_cast<double>(std::fabs(a.r[i] - b.r[i]))});
    return m;
}

// The effect amount scales the pedals and the reverb: at 0 they are not
// heard; a full side-chain key with `sc.fx` 1 pulls them back to nothing;
// a modulation of the amount adds to the knob.
TEST(SynthOutput, EffectAmountAndItsDucking) {
    SynthParams dry = SynthParams::defaults();
    SynthParams wet = dry;
    wet.pedals[0].on = true;  // Tube
    wet.pedals[2].on = true;  // Chorus
    wet.nebulo.on = true;
    Play base;
    base.events = {timed_on(0, 60), timed_on(0, 67)};
    const std::size_t frames = 48000;
    const std::size_t settled = 9600;  // the key follower has closed in on the key

    Play p_dry = base;
    p_dry.patch = dry;
    const Stereo s_dry = render_play(p_dry, frames);
    const double level = peak_abs(s_dry.l, 0, frames);

    Play p_wet = base;
    p_wet.patch = wet;
    const Stereo s_wet = render_play(p_wet, frames);
    EXPECT_GT(max_diff(s_wet, s_dry, settled), 0.05 * level);

    Play p_zero = p_wet;
    p_zero.patch.out.amount = 0.0f;
    EXPECT_LT(max_diff(render_play(p_zero, frames), s_dry, 0), 1e-6 * level);

    Play p_ducked = p_wet;
    p_ducked.patch.sc.fx = 1.0f;
    p_ducked.key_level = 1.0f;
    Play p_dry_keyed = p_dry;
    p_dry_keyed.key_level = 1.0f;
    const Stereo keyed_dry = render_play(p_dry_keyed, frames);
    EXPECT_LT(max_diff(render_play(p_ducked, frames), keyed_dry, settled), 1e-4 * level);

    // Half the amount from a macro link equals the knob at half.
    Play p_half = p_wet;
    p_half.patch.out.amount = 0.5f;
    Play p_linked = p_wet;
    p_linked.patch.out.amount = 0.0f;
    p_linked.patch.macros[0].value = 0.5f;
    p_linked.patch.macros[0].links.push_back({modmatrix::Dst::FxAmount, 1.0f});
    const Stereo half = render_play(p_half, frames), linked = render_play(p_linked, frames);
    EXPECT_EQ(half.l, linked.l);
    EXPECT_EQ(half.r, linked.r);
}

// Only the first six pedals of a board run.
TEST(SynthOutput, SeventhPedalIsNotRun) {
    Play six;
    six.events = {timed_on(0, 60)};
    Play seven = six;
    synthfx::Pedal fuzz;
    fuzz.kind = synthfx::PedalKind::Fuzz;
    fuzz.on = true;
    fuzz.a = 1.0f;
    seven.patch.pedals.push_back(fuzz);
    Play fuzz_first = six;
    fuzz_first.patch.pedals[5] = fuzz;
    const Stereo a = render_play(six, 24000), b = render_play(seven, 24000), c = render_play(fuzz_first, 24000);
    EXPECT_EQ(a.l, b.l);
    EXPECT_NE(a.l, c.l);
}

// A constant offset in the voices (a narrow pulse's average, alone below a
// 20 Hz low-pass) dies away at the output within a few 5 Hz time constants.
TEST(SynthOutput, DcIsBlocked) {
    Play play;
    play.patch = sine_patch();
    play.patch.osc1.wave = synth::Wave::Pulse;
    play.patch.osc1.pw = 0.05f;
    play.patch.cutoff = 20.0f;
    play.patch.mode = synth::FilterMode::Lp24;
    play.events = {timed_on(0, 69)};
    const Stereo s = render_play(play, 48000);
    const double start = peak_abs(s.l, 0, 4800);
    ASSERT_GT(start, 0.05);
    // Time constant 1 / (2 pi 5 Hz) = 32 ms: after 0.5 s about e^-15.
    EXPECT_LT(peak_abs(s.l, 24000, 24000), 1e-3 * start);
}

// The voices' sum comes back to the sample rate through the stages the
// quality asks for: none at 0, the two-times stage at 1, the four-times stage
// and then the two-times stage at 2; then the 5 Hz DC blocker. With no
// pedals, no reverb and neutral output filters the output is exactly that,
// made here from the voices' sum with converters of its own, over blocks
// longer than one working chunk. The stages a quality does not use keep
// their memories at zero.
TEST(SynthOutput, QualityChoosesTheDownsamplingStagesInOrder) {
    for (const std::uint8_t quality : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        SCOPED_TRACE(static_cast<int>(quality));
        rig::Synth s;
        s.p.quality = quality;
        s.p.pedals.clear();
        s.p.nebulo.on = false;
        s.p.out.spread = 0.0f;
        s.p.out.hpf = 20.0f;
        s.p.out.lpf = 20000.0f;
        s.p.volume_db = 0.0f;
        const std::size_t F = quality == 0 ? 1 : quality == 2 ? 4 : 2;
        oversample::Oversampler two[2] = {oversample::Oversampler::make(), oversample::Oversampler::make()};
        oversample::Oversampler four[2] = {oversample::Oversampler::make(), oversample::Oversampler::make()};
        std::array<float, 2> x1{}, y1{};
        const float r = 1.0f - std::min(10.0f * std::numbers::pi_v<float> / 48000.0f, 0.5f);
        s.send(rig::on(45, 110));
        s.send(rig::on(64, 90));
        double heard = 0.0;
        for (const std::size_t n : {700, 1300, 512, 37}) {
            s.run(n);
            for (std::size_t ch = 0; ch < 2; ++ch) {
                const std::vector<double>& mix = ch == 0 ? s.st.mix_left : s.st.mix_right;
                ASSERT_GE(mix.size(), n * F);
                std::vector<float> want(n);
                if (F == 1) {
                    for (std::size_t i = 0; i < n; ++i) want[i] = static_cast<float>(mix[i]);
                } else {
                    std::vector<double> at2(mix.begin(), mix.begin() + static_cast<std::ptrdiff_t>(2 * n));
                    if (F == 4) {
                        std::vector<float> mid(2 * n);
                        ASSERT_EQ(four[ch].down(std::span<const double>(mix.data(), 4 * n), mid), 2 * n);
                        for (std::size_t i = 0; i < 2 * n; ++i) at2[i] = mid[i];
                    }
                    ASSERT_EQ(two[ch].down(at2, want), n);
                }
                const std::vector<float>& got = ch == 0 ? s.left : s.right;
                for (std::size_t i = 0; i < n; ++i) {
                    const float y = want[i] - x1[ch] + r * y1[ch];
                    x1[ch] = want[i];
                    y1[ch] = y;
                    ASSERT_EQ(got[i], y) << "frame " << i << " of a block of " << n << ", channel " << ch;
                    heard = std::max(heard, static_cast<double>(std::fabs(y)));
                }
            }
        }
        EXPECT_GT(heard, 0.05);
        const auto untouched = [](const oversample::Oversampler& o) {
            const auto zero = [](const std::vector<double>& m) {
                return std::all_of(m.begin(), m.end(), [](double v) { return v == 0.0; });
            };
            return zero(o.down_chain.last_in) && zero(o.down_chain.last_out);
        };
        for (std::size_t k = 0; k < 4; ++k) {
            const bool used = k < 2 ? F > 1 : F == 4;
            EXPECT_EQ(untouched(s.st.oversamplers[k]), !used) << "stage " << k;
        }
    }
}

// Blocks skipped while the synthesizer is quiet move the output gain on as
// rendered blocks do: a volume turned during the silence holds from the first
// frame of the next note, the same to the bit as with every block rendered.
TEST(SynthOutput, AVolumeTurnedWhileQuietHoldsFromTheNextNote) {
    for (const float later : {0.0f, -40.0f, -120.0f}) {
        SCOPED_TRACE(later);
        rig::Synth rendered, rested;
        for (rig::Synth* s : {&rendered, &rested}) {
            s->p.volume_db = -20.0f;
            s->p.aenv.r = 0.01f;
            s->send(rig::on(60));
            s->run(512);
            s->send(rig::off(60));
            for (std::size_t i = 0; i < 400 && !s->st.quiet(s->p); ++i) s->run(512);
            ASSERT_TRUE(s->st.quiet(s->p));
            s->p.volume_db = later;
        }
        for (std::size_t i = 0; i < 3; ++i) {
            rendered.run(512);
            rested.st.rest(rested.p, 512, 48000.0f, rested.bpm);
        }
        EXPECT_EQ(rested.st.out_gain, later <= -96.0f ? 0.0f : std::pow(10.0f, later / 20.0f));
        rendered.run(512, {rig::on(67)});
        rested.run(512, {rig::on(67)});
        EXPECT_EQ(rested.left, rendered.left);
        EXPECT_EQ(rested.right, rendered.right);
    }
}

// ------------------------------------------------------------- determinism and extremes

TEST(SynthRender, SameInputGivesTheSameBits) {
    Play play;
    play.patch.unison = 4;
    play.patch.character = {0.5f, 0.5f, 0.5f, 0.5f};
    play.patch.noise = 0.3f;
    play.patch.lfo1.pitch = 0.5f;
    play.patch.lfo2.shape = synth::LfoShape::Random;
    play.patch.lfo2.cutoff = 1.0f;
    play.patch.nebulo.on = true;
    play.patch.pedals[2].on = true;
    play.events = {timed_on(0, 60), timed_on(700, 64), timed_on(1300, 67), timed_off(30000, 64), timed_on(40000, 72), timed_off(50000, 60)};
    const Stereo a = render_play(play, 72000), b = render_play(play, 72000);
    EXPECT_EQ(0, std::memcmp(a.l.data(), b.l.data(), a.l.size() * sizeof(float)));
    EXPECT_EQ(0, std::memcmp(a.r.data(), b.r.data(), a.r.size() * sizeof(float)));
}

// The voices do not depend on where the blocks begin: the same notes in
// other block sizes give the same bits (with effects that work per sample).
TEST(SynthRender, BlockSizeDoesNotChangeTheVoices) {
    Play play;
    play.patch.unison = 3;
    play.patch.character = {0.5f, 0.5f, 0.5f, 0.5f};
    play.patch.noise = 0.3f;
    play.patch.lfo1.pitch = 0.5f;
    play.patch.lfo2.cutoff = 1.0f;
    play.patch.fm_op.on = true;
    play.patch.filter2.on = true;
    play.events = {timed_on(0, 60), timed_on(700, 64), timed_on(1300, 67), timed_off(30000, 64), timed_on(40000, 72), timed_off(50000, 60)};
    const Stereo a = render_play(play, 72000);
    for (std::size_t block : {64u, 100u, 333u}) {
        SCOPED_TRACE(block);
        Play other = play;
        other.block = block;
        const Stereo c = render_play(other, 72000);
        EXPECT_EQ(0, std::memcmp(a.l.data(), c.l.data(), a.l.size() * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(a.r.data(), c.r.data(), a.r.size() * sizeof(float)));
    }
}

// The voices' sums are added in the voices' order: a chord of 2 to 5 held
// notes, some of them released to end inside a run, gives the bits of each
// note played alone (in a state of its own, with the note's own sequence
// number and random draws) summed voice by voice, in the baseline and,
// where it runs, the AVX2 build of the fast render with the voices' filters
// paired or not, centred or spread, and in the reference render.
TEST(SynthRender, VoiceSumsAreAddedInTheVoicesOrder) {
    constexpr double RATE = 48000.0;
    constexpr std::size_t BLOCK = 256, FRAMES = 120 * BLOCK;  // 0.64 s: past the filter envelope's decay
    struct Case {
        const char* name;
        std::function<void(SynthParams&)> set;
    };
    const std::vector<Case> cases{
        {"centred", [](SynthParams&) {}},
        {"spread unison", [](SynthParams& p) { p.unison = 3; }},
        {"band pass", [](SynthParams& p) { p.mode = synth::FilterMode::Bp; }},
        {"high pass", [](SynthParams& p) { p.mode = synth::FilterMode::Hp; }},
        {"notch", [](SynthParams& p) { p.mode = synth::FilterMode::Notch; }},
        {"filter 2", [](SynthParams& p) { p.filter2.on = true; }},
    };
    enum class Render { Reference, Baseline, Wide };
    std::vector<Render> renders{Render::Reference, Render::Baseline};
    if (synth::wide_voice_build()) renders.push_back(Render::Wide);
    const std::uint8_t notes[5] = {48, 55, 60, 64, 67};
    for (const Case& c : cases)
        for (const Render render : renders)
            for (std::size_t count = 2; count <= 5; ++count) {
                // The reference render (the slow one) on the first case only.
                if (render == Render::Reference && &c != &cases.front()) continue;
                SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(count) + " voices, render " +
                             std::to_string(static_cast<int>(render)));
                SynthParams p;
                p.aenv.r = 0.004f;
                c.set(p);
                // Every second note is released at its own frame and falls
                // silent a few milliseconds later; the others are held.
                std::vector<std::vector<midi::Ev>> own(count);
                for (std::size_t k = 0; k < count; ++k) {
                    own[k].push_back(events::on(notes[k], static_cast<std::uint8_t>(70 + 10 * k), 0));
                    if (k % 2 == 1) own[k].push_back(events::off(notes[k], 6000 + 1111 * k));
                }
                const auto make = [&](std::size_t starts_before) {
                    synth::SynthState st = synth::SynthState::make(RATE);
                    st.reference = render == Render::Reference;
                    if (render == Render::Baseline) {
                        st.kernels = &synth::kern::baseline();
                        st.wide_voices = false;
                    }
                    // The note's start as in the chord: its sequence number and
                    // random draws follow those of the notes before it.
                    st.note_counter += starts_before;
                    for (std::size_t d = 0; d < 3 * starts_before; ++d) synth::next_unit(st.rand_state);
                    return st;
                };
                synth::SynthState chord = make(0);
                std::vector<synth::SynthState> alone;
                for (std::size_t k = 0; k < count; ++k) alone.push_back(make(k));
                std::vector<float> l(BLOCK), r(BLOCK);
                const auto block = [&](synth::SynthState& st, const std::vector<midi::Ev>& all, std::size_t at) {
                    std::vector<midi::Ev> in;
                    for (midi::Ev e : all)
                        if (e.offset >= at && e.offset < at + BLOCK) {
                            e.offset -= at;
                            in.push_back(e);
                        }
                    st.process_auto(p, in, std::nullopt, synth::Transport{}, l.data(), r.data(), BLOCK,
                                    static_cast<float>(RATE), 120.0);
                };
                std::vector<midi::Ev> all;
                for (const auto& e : own) all.insert(all.end(), e.begin(), e.end());
                std::size_t mismatched = 0, ended = 0;
                double level = 0.0;
                std::vector<bool> rests(count);
                for (std::size_t at = 0; at < FRAMES; at += BLOCK) {
                    block(chord, all, at);
                    // A note that has ended leaves its state resting: its
                    // sums are not filled and it adds nothing.
                    for (std::size_t k = 0; k < count; ++k) {
                        rests[k] = at > 0 && alone[k].quiet(p);
                        block(alone[k], own[k], at);
                    }
                    // The chord's notes take the voices in the order played.
                    if (at == 0) {
                        for (std::size_t k = 0; k < count; ++k) ASSERT_EQ(chord.voices[k].note, notes[k]);
                    }
                    for (std::size_t i = 0; i < chord.mix_left.size(); ++i) {
                        double sl = 0.0, sr = 0.0;
                        for (std::size_t k = 0; k < count; ++k) {
                            if (rests[k]) continue;
                            sl += alone[k].mix_left[i];
                            sr += alone[k].mix_right[i];
                        }
                        level += sl * sl;
                        if (std::memcmp(&sl, &chord.mix_left[i], sizeof sl) != 0 ||
                            std::memcmp(&sr, &chord.mix_right[i], sizeof sr) != 0)
                            ++mismatched;
                    }
                }
                for (std::size_t k = 1; k < count; k += 2) ended += chord.voices[k].sounding() ? 0 : 1;
                EXPECT_EQ(ended, count / 2) << "the released notes fell silent";
                EXPECT_GT(level, 0.0);
                EXPECT_EQ(mismatched, 0u);
            }
}

TEST(SynthRender, ExtremeSettingsStayFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::function<void(SynthParams&)> set;
    };
    const Case cases[] = {
        {"ladder screaming", [](SynthParams& p) { p.mode = synth::FilterMode::Ladder; p.reso = 1; p.drive = 1; p.env_amt = 6; }},
        {"acid", [](SynthParams& p) { p.mode = synth::FilterMode::Acid; p.reso = 1; p.drive = 1; p.cutoff = 20000; }},
        {"comb low", [](SynthParams& p) { p.mode = synth::FilterMode::Comb; p.reso = 1; p.drive = 1; p.cutoff = 1; }},
        {"mode beyond the list", [](SynthParams& p) { p.mode = static_cast<synth::FilterMode>(200); p.reso = 1; }},
        {"cutoff not a number", [nan](SynthParams& p) { p.cutoff = nan; p.filter2.on = true; p.filter2.cutoff = nan; }},
        {"cutoff infinite", [inf](SynthParams& p) { p.cutoff = inf; p.env_amt = -inf; }},
        {"loud", [](SynthParams& p) { p.volume_db = 60; p.osc1.level = 1e6f; p.osc2.level = 1e6f; }},
        {"volume infinite", [inf](SynthParams& p) { p.volume_db = inf; }},
        {"unison wide", [](SynthParams& p) { p.unison = 255; p.detune = 100; p.spread = 100; p.quality = 2; }},
        {"fm wild", [](SynthParams& p) { p.fm = 1e6f; p.fm_op.on = true; p.fm_op.amount = 1e6f; p.fm_op.feedback = 1e3f; p.fm_op.ratio = 1e9f; }},
        {"fm not a number", [nan](SynthParams& p) { p.fm = nan; p.fm_op.on = true; p.fm_op.fine = nan; p.fm_op.feedback = nan; }},
        {"pitch far", [](SynthParams& p) { p.osc1.semi = 1e4f; p.osc2.semi = -1e4f; p.osc3.level = 1; p.osc3.fine = 1e9f; }},
        {"pitch not a number", [nan](SynthParams& p) { p.osc1.fine = nan; p.bend_range = nan; p.glide = nan; }},
        {"bend huge", [](SynthParams& p) { p.bend_range = 1e30f; p.mono = true; p.glide = 1e-30f; }},
        {"envelopes zero", [](SynthParams& p) { p.aenv = {0, 0, 1, 0}; p.fenv = {0, 0, 1, 0}; }},
        {"envelopes odd", [nan](SynthParams& p) { p.aenv = {nan, -1, 5, nan}; p.fenv = {-1, nan, nan, -5}; }},
        {"everything on", [](SynthParams& p) {
             p.sub = 1; p.noise = 1; p.ring = 1; p.hyper = 1; p.sync = true;
             p.osc1.wave = synth::Wave::Hypersaw; p.osc2.wave = synth::Wave::Table; p.osc2.table = 250;
             p.osc3.wave = synth::Wave::Pulse; p.osc3.level = 1.5f; p.character = {1, 1, 1, 1};
             p.filter2.on = true; p.filter2.parallel = true; p.filter2.mode = synth::FilterMode::Comb; p.filter2.reso = 1; p.filter2.drive = 1;
             for (auto& pedal : p.pedals) { pedal.on = true; pedal.a = pedal.b = pedal.c = 1; }
             p.nebulo.on = true; p.nebulo.freeze = true; p.nebulo.decay = 1e6f; p.nebulo.mix = 1;
             p.out = {1.0f, 2000.0f, 200.0f, 1.0f}; }},
        {"matrix huge", [](SynthParams& p) {
             p.matrix[0] = {true, modmatrix::Src::Lfo1, modmatrix::Dst::Cutoff, 1e9f, modmatrix::Src::None};
             p.matrix[1] = {true, modmatrix::Src::Velocity, modmatrix::Dst::Pitch, 1e6f, modmatrix::Src::None};
             p.matrix[2] = {true, modmatrix::Src::Random, modmatrix::Dst::Amp, 1e9f, modmatrix::Src::None};
             p.matrix[3] = {true, modmatrix::Src::Key, modmatrix::Dst::Pan, -1e9f, modmatrix::Src::None};
             p.matrix[4] = {true, modmatrix::Src::ModEnv, modmatrix::Dst::Reso, 1e9f, modmatrix::Src::None};
             p.lfo1.rate = 1e9f; p.lfo1.amp = 1e3f; p.lfo1.pw = 1e3f; }},
        {"output filters odd", [nan](SynthParams& p) { p.out = {nan, nan, nan, nan}; p.sc.fx = nan; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Play play;
        c.set(play.patch);
        play.events.push_back({0, ev(midi::PITCH_BEND, 0, 0, 1.99f)});
        play.events.push_back({0, ev(midi::CONTROLLER, 1, 127)});
        for (int i = 0; i < 16; ++i) play.events.push_back(timed_on(37 * i, static_cast<std::uint8_t>(24 + 6 * i), 127));
        for (int i = 0; i < 16; ++i) play.events.push_back(timed_off(8000 + 11 * i, static_cast<std::uint8_t>(24 + 6 * i)));
        const Stereo s = render_play(play, 16000);
        EXPECT_TRUE(all_finite(s));
    }
}

// ------------------------------------------------------------- real time

TEST(SynthRender, BlocksAllocateNothing) {
    SynthParams p = SynthParams::defaults();
    const instrument::AudioTable audio;
    p.unison = 8;
    p.quality = 2;
    p.fm_op.on = true;
    p.filter2.on = true;
    p.nebulo.on = true;
    for (auto& pedal : p.pedals) pedal.on = true;
    p.matrix[0] = {true, modmatrix::Src::Lfo1, modmatrix::Dst::Cutoff, 0.3f, modmatrix::Src::None};
    p.arp.on = true;
    const instrument::Instrument rec = instrument::Instrument::of(p);
    Rig rig = make_rig(48000.0);
    midi::EvList list(8192);
    std::vector<float> l(512), r(512), key(512, 0.5f);
    instrument::Context ctx;
    ctx.playing = true;
    alloc_counter::Scope scope;
    for (int b = 0; b < 200; ++b) {
        list.clear();
        if (b % 10 == 0)
            for (int i = 0; i < 16; ++i) {
                midi::Ev e = ev(midi::NOTE_ON, static_cast<std::uint8_t>(40 + i), 100);
                e.offset = static_cast<std::uint64_t>(i * 7);
                list.push(e);
            }
        if (b % 10 == 5)
            for (int i = 0; i < 16; ++i) {
                midi::Ev e = ev(midi::NOTE_OFF, static_cast<std::uint8_t>(40 + i), 0);
                e.offset = static_cast<std::uint64_t>(i * 7);
                list.push(e);
            }
        ctx.position = b * 512;
        rig.state->process(rec, audio, list, instrument::Pair{key.data(), key.data()}, ctx, l.data(), r.data(), 512,
                           48000.0f, 128.0);
    }
    EXPECT_EQ(scope.allocs(), 0u);
    EXPECT_EQ(scope.freed(), 0u);
}

// A quiet track whose arpeggiator has just been turned off is processed
// once more before it rests while playing: that block sends the
// arpeggiator's notes-off and takes its step back to the start.
TEST(FerrovoxRest, AnArpeggiatorJustTurnedOffIsProcessedBeforeItRests) {
    Rig r = make_rig(48000.0);
    SynthParams p = SynthParams::defaults();
    p.arp.on = true;
    instrument::Instrument rec = instrument::Instrument::of(p);
    instrument::AudioTable audio;
    midi::EvList list(64);
    std::vector<float> l(512), rr(512);
    instrument::Context ctx;
    auto block = [&] { r.state->process(rec, audio, list, std::nullopt, ctx, l.data(), rr.data(), 512, 48000.0f, 120.0); };
    for (int i = 0; i < 8; ++i) block();
    rec.edit<SynthParams>()->arp.on = false;
    EXPECT_FALSE(r.inst->rest_playing(rec, ctx, 512, 48000.0f, 120.0));
    block();
    EXPECT_TRUE(r.inst->rest_playing(rec, ctx, 512, 48000.0f, 120.0));
}

}  // namespace
