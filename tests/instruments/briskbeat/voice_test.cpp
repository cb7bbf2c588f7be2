// Briskbeat voices and block rendering, measured on the output: onsets of the
// sequencer against the song grid, a drum model's pitch, level and decay,
// chokes, voice stealing, determinism and finite output on extreme settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "alloc_scope.hpp"
#include "instruments/briskbeat/voice.hpp"
#include "brisk_measure.hpp"
#include "signal.hpp"
#include "sound/sanitizers.hpp"

namespace {

using briskbeat::BriskParams;
using briskbeat::BriskState;
using briskbeat::Model;
using briskbeat::Pad;

using brisk_measure::kRate;

using sig::Stereo;

// Renders `frames` in blocks of 512 from song position 0 while playing.
Stereo play_kit(BriskState& s, const BriskParams& p, std::size_t frames, const midi::EvList& first = {},
            std::size_t block = 512) {
    Stereo o{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t at = 0; at < frames; at += block) {
        const std::size_t n = std::min(block, frames - at);
        s.process(static_cast<std::int64_t>(at), true, p, at == 0 ? first : midi::EvList{}, o.l.data() + at,
                  o.r.data() + at, n, kRate, 120.0);
    }
    return o;
}

using brisk_measure::pitch;

Pad pure_kick() {
    Pad k = Pad::for_model(Model::Kick);
    k.sweep = 0;  // no pitch drop
    k.tone = 0;   // no saturation
    k.snap = 0;   // no click
    return k;
}

TEST(BriskVoice, KickPitchFollowsTune) {
    for (float tune : {0.0f, 12.0f, -7.0f, 5.0f}) {
        Pad k = pure_kick();
        k.decay = 1;
        k.tune = tune;
        const auto x = briskbeat::render_pad(k, kRate, 0.6f);
        const double want = 48.0 * std::pow(2.0, tune / 12.0);
        const double got = pitch(x, 0.05, 0.55);
        EXPECT_NEAR(1200.0 * std::log2(got / want), 0.0, 2.0) << "tune " << tune << " measured " << got;
    }
    // With sweep the pitch starts far above and falls to the pad frequency.
    Pad s = pure_kick();
    s.sweep = 1;
    s.decay = 1;
    const auto x = briskbeat::render_pad(s, kRate, 0.6f);
    EXPECT_GT(pitch(x, 0.0, 0.02), 150.0);
    EXPECT_NEAR(pitch(x, 0.3, 0.55), 48.0, 0.5);
}

TEST(BriskVoice, LevelVelocityAndDecayMeasured) {
    Pad k = pure_kick();
    const auto full = briskbeat::render_pad(k, kRate, 0.3f);
    k.level = -6.0f;
    const auto half = briskbeat::render_pad(k, kRate, 0.3f);
    EXPECT_NEAR(sig::db(sig::peak(half) / sig::peak(full)), -6.0, 0.05);
    k.level = -96.0f;
    EXPECT_EQ(sig::peak(briskbeat::render_pad(k, kRate, 0.3f)), 0.0);

    // Louder with velocity, by the pad's sensitivity.
    BriskParams p = BriskParams::defaults();
    p.pads[0] = pure_kick();
    double last = -1;
    for (int vel : {1, 32, 64, 100, 127}) {
        BriskState s(48000);
        midi::EvList ev(4);
        midi::Ev e;
        e.kind = midi::NOTE_ON;
        e.d1 = 36;
        e.d2 = static_cast<std::uint8_t>(vel);
        ev.push(e);
        p.seq.on = false;
        const double level = sig::peak(play_kit(s, p, 4800, ev).l);
        EXPECT_GT(level, last) << vel;
        last = level;
    }

    // Longer decay setting: a longer tail; the envelope falls exponentially
    // with the time constant the decay sets (measured over whole periods).
    double prev_tail = -1;
    for (float d : {0.0f, 0.3f, 0.6f, 1.0f}) {
        Pad q = pure_kick();
        q.decay = d;
        const auto x = briskbeat::render_pad(q, kRate, 1.0f);
        const double a = sig::rms(x, 2000, 4000), b = sig::rms(x, 4000, 6000);  // two 48 Hz periods each
        const double tau_measured = (2000.0 / kRate) / std::log(a / b);
        const double length = 0.06 * std::pow(1.8 / 0.06, d);
        EXPECT_NEAR(tau_measured / (2 * length / 6.9), 1.0, 0.05) << "decay " << d;
        const double tail = sig::rms(x, 6000, 48000);
        EXPECT_GT(tail, prev_tail) << d;
        prev_tail = tail;
    }
}

TEST(BriskVoice, SequencerOnsetsLandOnTheGrid) {
    BriskParams p = BriskParams::defaults();
    p.seq = briskbeat::Seq::defaults();
    p.seq.on = true;
    p.seq.swing = 0.3f;
    p.pads[9] = Pad::for_model(Model::Rim);
    p.pads[9].decay = 0;
    for (int s : {0, 3, 5, 8, 13}) p.seq.lanes[9].steps[static_cast<std::size_t>(s)].on = true;
    for (std::size_t block : {512u, 100u, 4096u}) {
        BriskState st(48000);
        const auto o = play_kit(st, p, 2 * 96000, {}, block);
        std::vector<std::size_t> onsets;
        for (std::size_t i = 0; i < o.l.size(); ++i)
            if (o.l[i] != 0.0f && (i == 0 || o.l[i - 1] == 0.0f) && (i < 200 || sig::peak(o.l, i - 200, i) == 0.0))
                onsets.push_back(i);
        std::vector<std::size_t> want;
        for (int bar = 0; bar < 2; ++bar)
            for (int s : {0, 3, 5, 8, 13}) {
                const double start = (bar * 16 + s) * 6000.0 + (s % 2 ? 6000 * 0.3 * 0.5 : 0.0);
                want.push_back(static_cast<std::size_t>(std::llround(start)));
            }
        EXPECT_EQ(onsets, want) << "block " << block;
    }
}

TEST(BriskVoice, ChokesAndStealing) {
    BriskParams p = BriskParams::defaults();
    BriskState s(48000);
    p.pads[4].decay = 1;  // a long open hat
    s.hit(p, 4, 1.0f);
    std::vector<float> l(4800), r(4800);
    s.process(0, false, p, {}, l.data(), r.data(), 480, kRate, 120);
    EXPECT_EQ(s.active_voices(), 1u);
    s.hit(p, 3, 1.0f);  // the closed hat of the same group
    EXPECT_EQ(s.active_voices(), 2u);
    s.process(0, false, p, {}, l.data(), r.data(), 193, kRate, 120);  // 4 ms
    EXPECT_EQ(s.active_voices(), 1u);
    EXPECT_EQ(s.voices()[1].pad, 3);

    // A non-poly pad cuts its own voice; a poly pad rings on.
    BriskState q(48000);
    q.hit(p, 0, 1.0f);
    q.hit(p, 0, 1.0f);
    q.process(0, false, p, {}, l.data(), r.data(), 200, kRate, 120);
    EXPECT_EQ(q.active_voices(), 1u);
    p.pads[7].decay = 1;  // the cymbal is poly
    for (int i = 0; i < 64; ++i) q.hit(p, 7, 1.0f);
    EXPECT_EQ(q.active_voices(), 64u);
    std::size_t oldest = 0;
    std::uint64_t newest = 0;
    for (std::size_t i = 0; i < 64; ++i) {
        if (q.voices()[i].stamp < q.voices()[oldest].stamp) oldest = i;
        newest = std::max(newest, q.voices()[i].stamp);
    }
    q.hit(p, 7, 1.0f);  // steals the oldest at once
    EXPECT_EQ(q.voices()[oldest].stamp, newest + 1);
    EXPECT_EQ(q.voices()[oldest].t, 0.0f);
    EXPECT_EQ(q.active_voices(), 64u);

    // All notes off fades every voice within 4 ms; the next note still plays.
    midi::EvList off(4);
    midi::Ev e;
    e.kind = midi::ALL_NOTES_OFF;
    off.push(e);
    std::fill(l.begin(), l.end(), 0.0f);
    q.process(0, false, p, off, l.data(), r.data(), 193, kRate, 120);
    EXPECT_EQ(q.active_voices(), 0u);
    midi::EvList on(4);
    e.kind = midi::NOTE_ON, e.d1 = 36, e.d2 = 100, e.offset = 10;
    on.push(e);
    std::fill(l.begin(), l.end(), 0.0f);
    q.process(0, false, p, on, l.data(), r.data(), 480, kRate, 120);
    EXPECT_LT(sig::peak(l, 0, 10), 0.001);  // at most the returns' tails
    EXPECT_GT(sig::peak(l, 10, 480), 0.1);
}

TEST(BriskVoice, DeterministicAndFiniteOnExtremes) {
    BriskParams p = BriskParams::defaults();
    p.seq.on = true;
    for (auto& lane : p.seq.lanes)
        for (auto& st : lane.steps) st = {true, true, 60, 4};
    const auto a = [&] {
        BriskState s(48000);
        return play_kit(s, p, 48000);
    }();
    const auto b = [&] {
        BriskState s(48000);
        return play_kit(s, p, 48000);
    }();
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    EXPECT_GT(sig::rms(a.l), 0.01);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float extremes[][3] = {{1e30f, -1e30f, 0}, {nan, inf, -inf}, {1, 1, 1}, {0, 0, 0}, {-1, -1, -1}};
    for (const auto& x : extremes) {
        BriskParams e = p;
        for (std::size_t i = 0; i < e.pads.size(); ++i) {
            Pad& q = e.pads[i];
            q.model = static_cast<Model>(i);
            q.level = x[0] == 1 ? 6.0f : x[0];
            q.tune = x[1] == 1 ? 24 : x[1];
            q.decay = q.tone = q.snap = q.color = q.sweep = q.drive = q.crush = q.reso = x[0];
            q.filter = q.transient = x[1];
            q.noise = q.ring = q.ring_hz = q.attack = q.width = x[2];
            q.low = q.high = x[1] * 15;
            q.pan = x[2];
            q.shape = static_cast<std::uint8_t>(i % 5);
            q.vel = x[2];
        }
        e.master.tune_all = x[1];
        e.master.decay_all = x[0];
        BriskState s(48000);
        const auto o = play_kit(s, e, 24000);
        EXPECT_TRUE(sig::all_finite(o.l) && sig::all_finite(o.r)) << x[0] << " " << x[1];
    }
    // Every model sounds at its starting values.
    for (std::size_t m = 0; m < briskbeat::model_count; ++m) {
        const auto x = briskbeat::render_pad(Pad::for_model(static_cast<Model>(m)), 22050, 0.7f);
        EXPECT_EQ(x.size(), 15435u);
        EXPECT_GT(sig::peak(x), 0.01) << briskbeat::model_names[m];
        EXPECT_TRUE(sig::all_finite(x));
    }
}

// The processor's build of the run loops plays what the baseline build
// plays, bit for bit: every model, every part of the common chain, every
// drive curve, ratchets and chokes.
TEST(BriskVoice, RunBuildsPlayTheSameSamples) {
    BriskParams p = BriskParams::defaults();
    p.seq.on = true;
    for (std::size_t j = 0; j < p.seq.lanes.size(); ++j) {
        for (auto& st : p.seq.lanes[j].steps) st = {true, j % 3 == 0, 80, static_cast<std::uint8_t>(1 + j % 4)};
        Pad& q = p.pads[j];
        q.model = static_cast<Model>(j);
        q.verb = q.delay = q.punch_send = q.tape_send = 0.4f;
        q.drive = 0.1f + 0.05f * static_cast<float>(j);
        q.shape = static_cast<std::uint8_t>(j % 4);
        q.crush = j % 3 == 0 ? 0.3f : 0.0f;
        q.width = j % 2 == 0 ? 0.6f : 0.0f;
        q.noise = j % 4 == 1 ? 0.3f : 0.0f;
        q.ring = j % 5 == 2 ? 0.5f : 0.0f;
        q.attack = j % 6 == 3 ? 0.2f : 0.0f;
        q.transient = j % 2 == 0 ? 0.5f : -0.4f;
        q.filter = j % 3 == 1 ? -0.3f : j % 3 == 2 ? 0.2f : 0.0f;
        q.low = j % 2 == 0 ? 4.0f : 0.0f;
        q.high = j % 4 == 0 ? -5.0f : 0.0f;
        q.poly = j % 2 == 1;
        q.choke = j == 3 || j == 4 ? 1 : 0;
    }
    auto render = [&](const briskbeat::RunBuild& b) {
        BriskState s(48000);
        s.use_runs(b);
        EXPECT_EQ(&s.runs(), &b);
#if defined(TDL_SANITIZED)
        return play_kit(s, p, 24000);  // slow under the sanitizers
#else
        return play_kit(s, p, 96000);
#endif
    };
    const Stereo base = render(briskbeat::baseline_run_build());
    const Stereo own = render(briskbeat::run_build());
    EXPECT_GT(sig::rms(base.l), 0.01);
    EXPECT_EQ(base.l, own.l) << briskbeat::run_build().name;
    EXPECT_EQ(base.r, own.r) << briskbeat::run_build().name;
}

}  // namespace

namespace {

// A kit whose master only passes the main mix: no punch, tape, delay, reverb.
BriskParams dry_kit() {
    BriskParams p = BriskParams::defaults();
    p.master.punch_on = p.master.tape_on = p.master.verb_on = p.master.delay_on = false;
    return p;
}

Stereo hit_once(BriskParams& p, std::size_t pad, std::size_t frames) {
    BriskState s(48000);
    s.hit(p, pad, 1.0f);
    return play_kit(s, p, frames);
}

TEST(BriskMaster, DelayEchoesOnTheTempo) {
    BriskParams p = dry_kit();
    p.pads[9] = Pad::for_model(Model::Rim);
    p.pads[9].decay = 0;
    p.pads[9].delay = 1;
    p.pads[9].pan = -1;  // the dry hit on the left only
    p.master.delay_on = true;
    p.master.delay_fb = 0;
    const auto o = hit_once(p, 9, 40000);  // 120 BPM, a dotted eighth
    EXPECT_GT(sig::peak(o.l, 0, 600), 0.1);
    EXPECT_LT(sig::peak(o.l, 1000, 18000), 1e-4);
    EXPECT_GT(sig::peak(o.l, 18000, 18600), 0.05);
    EXPECT_LT(sig::peak(o.r, 0, 36000), 1e-4);  // ping-pong: no feedback, no right echo
    p.master.delay_fb = 0.5f;
    const auto f = hit_once(p, 9, 40000);
    EXPECT_GT(sig::peak(f.r, 36000, 36600), 0.01);
}

// The pad's crush holds quarter steps for 21 samples at full amount, starting
// from silence; its width delays and blends only the right channel, by
// 15 ms at full width but never more than 767 samples.
TEST(BriskVoice, CrushHoldsAndWidthDelaysTheRightChannel) {
    BriskParams p = dry_kit();
    p.pads[0] = pure_kick();
    p.pads[0].level = -6;
    p.pads[0].crush = 1;
    const auto c = hit_once(p, 0, 4800);
    for (std::size_t i = 0; i < 20; ++i) ASSERT_EQ(c.l[i], 0.0f) << i;
    std::vector<float> levels;
    for (std::size_t i = 1; i < c.l.size(); ++i) {
        if (c.l[i] != c.l[i - 1]) {
            EXPECT_EQ((i - 20) % 21, 0u) << "the held value changed at " << i;
        }
        if (c.l[i] != 0) levels.push_back(std::fabs(c.l[i]));
    }
    ASSERT_FALSE(levels.empty());
    const float step = *std::min_element(levels.begin(), levels.end());
    float most = 0;
    for (float v : levels) {
        EXPECT_NEAR(v / step, std::round(v / step), 1e-3) << v;
        most = std::max(most, v / step);
    }
    EXPECT_GE(most, 2.0f);  // more than one quarter step
    EXPECT_LE(most, 4.0f);  // the kick peaks at full scale: four quarters

    for (float rate : {48000.0f, 96000.0f}) {
        const auto render = [&](float width) {
            BriskParams q = dry_kit();
            q.pads[0] = pure_kick();
            q.pads[0].level = -6;
            q.pads[0].width = width;
            BriskState s(static_cast<std::uint32_t>(rate));
            s.hit(q, 0, 1.0f);
            Stereo o{std::vector<float>(4800), std::vector<float>(4800)};
            for (std::size_t at = 0; at < o.l.size(); at += 512) {
                const std::size_t n = std::min<std::size_t>(512, o.l.size() - at);
                s.process(static_cast<std::int64_t>(at), true, q, {}, o.l.data() + at, o.r.data() + at, n, rate, 120.0);
            }
            return o;
        };
        const auto dry = render(0), wide = render(1);
        const std::size_t d = rate == 48000.0f ? 720 : 767;
        ASSERT_EQ(dry.l, dry.r);
        EXPECT_EQ(wide.l, dry.l) << "the left channel stays dry";
        double worst = 0;
        for (std::size_t i = 0; i < wide.r.size(); ++i) {
            const float late = i >= d ? dry.l[i - d] : 0.0f;
            worst = std::max(worst, static_cast<double>(std::fabs(wide.r[i] - (0.5f * dry.l[i] + 0.5f * late))));
        }
        EXPECT_LT(worst, 1e-6) << rate;
        EXPECT_GT(sig::peak(wide.r, d, d + 200), 0.0);
    }
}

TEST(BriskMaster, VolumeWidthAndLimiter) {
    BriskParams p = dry_kit();
    p.pads[0].pan = -1;
    p.pads[0].level = 24;  // far over full scale
    const auto loud = hit_once(p, 0, 12000);
    EXPECT_LE(sig::peak(loud.l), 1.0);
    EXPECT_GT(sig::peak(loud.l), 0.95);
    EXPECT_LT(sig::peak(loud.r), 1e-6);
    p.master.width = 0;  // mono
    const auto mono = hit_once(p, 0, 12000);
    EXPECT_EQ(mono.l, mono.r);
    p.master.volume_db = -96;
    EXPECT_EQ(sig::peak(hit_once(p, 0, 12000).l), 0.0);
    // Punch and tape on the master change the sound but stay finite and bounded.
    BriskParams q = BriskParams::defaults();
    q.pads[0].punch_send = q.pads[0].tape_send = 1;
    q.pads[0].verb = 1;
    const auto full = hit_once(q, 0, 48000);
    EXPECT_TRUE(sig::all_finite(full.l));
    EXPECT_LE(sig::peak(full.l), 1.0);
    EXPECT_GT(sig::rms(full.l, 24000, 48000), 0.0);  // the reverb tail
}

}  // namespace

namespace {

// A busy pattern with every bus working, MIDI notes and all-notes-off, in
// blocks up to the prepared length: nothing allocates, frees or waits.
TEST(BriskRealTime, BlocksAllocateNothing) {
    BriskParams p = BriskParams::defaults();
    p.seq.on = true;
    for (std::size_t j = 0; j < p.seq.lanes.size(); ++j) {
        for (auto& st : p.seq.lanes[j].steps) st = {true, j % 2 == 0, 70, 4};
        p.pads[j].verb = p.pads[j].delay = p.pads[j].punch_send = p.pads[j].tape_send = 0.5f;
        p.pads[j].drive = p.pads[j].crush = p.pads[j].width = p.pads[j].noise = p.pads[j].ring = 0.5f;
        p.pads[j].filter = 0.3f;
        p.pads[j].low = 3;
        p.pads[j].poly = true;
    }
    BriskState s(48000);
    midi::EvList ev(64);
    std::vector<float> l(BriskState::max_block), r(BriskState::max_block);
    std::size_t most = 0;
    alloc_counter::Scope scope;
    std::int64_t pos = 0;
    for (int b = 0; b < 120; ++b) {
        ev.clear();
        for (int i = 0; i < 8; ++i) {
            midi::Ev e;
            e.kind = (b % 17 == 16 && i == 7) ? midi::ALL_NOTES_OFF : midi::NOTE_ON;
            e.d1 = static_cast<std::uint8_t>(36 + i * 2);
            e.d2 = 90;
            e.offset = static_cast<std::uint64_t>(i * 50);
            ev.push(e);
        }
        const std::size_t n = b % 10 == 9 ? BriskState::max_block : 512;
        s.process(pos, true, p, ev, l.data(), r.data(), n, 48000.0f, 120.0);
        pos += static_cast<std::int64_t>(n);
        most = std::max(most, s.active_voices());
    }
    EXPECT_EQ(scope.allocs(), 0u);
    EXPECT_EQ(scope.freed(), 0u);
    EXPECT_EQ(scope.blocking_locks(), 0u);
    EXPECT_EQ(most, BriskState::voice_count);  // voices were stolen too
}

}  // namespace

namespace {

std::size_t subnormals(const std::vector<float>& v) {
    return static_cast<std::size_t>(
        std::count_if(v.begin(), v.end(), [](float x) { return std::fpclassify(x) == FP_SUBNORMAL; }));
}

}  // namespace

// Tails die away into silence, never through numbers too small for a float
// to hold in full (the processor slows down badly on those): every pad hit
// through each of the master's stages on its own, then through all of them.
TEST(BriskMaster, DecayingTailsGiveNoSubnormalSamples) {
    struct Case {
        const char* name;
        bool punch, tape, verb, delay;
    };
    const Case cases[] = {{"dry", false, false, false, false},  {"punch", true, false, false, false},
                          {"tape", false, true, false, false},  {"verb", false, false, true, false},
                          {"delay", false, false, false, true}, {"all", true, true, true, true}};
    for (const Case& c : cases) {
        BriskParams p = dry_kit();
        p.master.punch_on = c.punch;
        p.master.tape_on = c.tape;
        p.master.verb_on = c.verb;
        p.master.delay_on = c.delay;
        p.master.delay_fb = 0.0f;  // the echo ends, and its filters' memories decay
        BriskState s(48000);
        for (std::size_t pad = 0; pad < p.pads.size(); ++pad) {
            p.pads[pad].punch_send = p.pads[pad].tape_send = 1.0f;
            p.pads[pad].verb = p.pads[pad].delay = 1.0f;
            s.hit(p, pad, 0.3f);
        }
        const auto o = play_kit(s, p, 48000 * 6);
        EXPECT_TRUE(sig::all_finite(o.l)) << c.name;
        EXPECT_GT(sig::peak(o.l), 1e-3) << c.name;
        EXPECT_EQ(subnormals(o.l) + subnormals(o.r), 0u) << c.name;
    }
}
