// Not under the sanitizers: signal measurements of in-memory kernels only.
#include "instruments/ferrovox/mod.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "synth_rig.hpp"

namespace {

using rig::Synth;
using synth::ENV_ATTACK;
using synth::ENV_DECAY;
using synth::ENV_IDLE;
using synth::ENV_RELEASE;
using Src = modmatrix::Src;
using Dst = modmatrix::Dst;

constexpr std::size_t at(Dst d) { return static_cast<std::size_t>(d); }

// Runs one-frame blocks until `done` holds; returns the voice-rate samples
// taken (frames times the oversampling factor), or 0 when it never held.
template <class F>
std::size_t samples_until(Synth& s, F done, std::size_t limit = 2000000) {
    const std::size_t factor = static_cast<std::size_t>(s.voice_rate() / s.sr);
    for (std::size_t i = 1; i <= limit; ++i) {
        s.frames(1);
        if (done()) return i * factor;
    }
    return 0;
}

// ------------------------------------------------------------- envelopes

struct ModEnvCase {
    float a, d, s, r;
    std::uint8_t quality;
};

TEST(SynthEnvelopes, AttackDecayAndReleaseTakeTheirTimes) {
    for (const ModEnvCase c : {ModEnvCase{0.01f, 0.1f, 0.5f, 0.2f, 0}, ModEnvCase{0.05f, 0.3f, 0.3f, 0.05f, 0},
                            ModEnvCase{0.002f, 0.02f, 0.8f, 0.01f, 1}, ModEnvCase{0.02f, 0.08f, 0.6f, 0.04f, 2}}) {
        Synth s;
        s.p.quality = c.quality;
        s.p.aenv = synth::Adsr{c.a, c.d, c.s, c.r};
        const double R = s.voice_rate();
        const double F = R / s.sr;
        auto& v = s.voice(0);
        s.send(rig::on(60));

        // The attack aims past full level and ends after about 1.2 a.
        const std::size_t attack = samples_until(s, [&] { return v.aenv_stage != ENV_ATTACK; });
        EXPECT_NEAR(attack / (c.a * R), 1.2, 0.02 + F / (c.a * R)) << c.a;
        EXPECT_EQ(v.aenv_level, 1.0);

        // The decay falls to the sustain level with a time constant of d / 4.
        const std::size_t decay =
            samples_until(s, [&] { return v.aenv_level - c.s <= (1.0 - c.s) / std::exp(1.0); });
        EXPECT_NEAR(static_cast<double>(decay), 0.25 * c.d * R, F) << c.d;
        s.frames(static_cast<std::size_t>(3.0 * c.d * s.sr));
        EXPECT_NEAR(v.aenv_level, c.s, 1e-4);
        EXPECT_EQ(v.aenv_stage, ENV_DECAY);

        // The release has a time constant of r / 4 and frees the voice below
        // 1e-5, about 11.5 time constants from the sustain level.
        s.send(rig::off(60));
        const double from = v.aenv_level;
        const std::size_t release = samples_until(s, [&] { return v.aenv_level <= from / std::exp(1.0); });
        EXPECT_NEAR(static_cast<double>(release), 0.25 * c.r * R, F) << c.r;
        const std::size_t rest = samples_until(s, [&] { return !v.sounding(); });
        EXPECT_NEAR(static_cast<double>(release + rest), 0.25 * c.r * R * std::log(from / 1e-5), 2.0 * F) << c.r;
        EXPECT_EQ(v.aenv_level, 0.0);
    }
}

TEST(SynthEnvelopes, AnAttackOfZeroStillTakesAboutEightTenthsOfAMillisecond) {
    Synth s;
    s.p.aenv.a = 0.0f;
    s.p.fenv.a = -1.0f;
    s.send(rig::on(60));
    auto& v = s.voice(0);
    const std::size_t attack = samples_until(s, [&] { return v.aenv_stage != ENV_ATTACK; });
    EXPECT_NEAR(attack / s.sr, 0.0008, 0.00003);
    EXPECT_NE(v.fenv_stage, ENV_ATTACK) << "a negative time takes the same floor";
}

TEST(SynthEnvelopes, TheFilterAndOperatorEnvelopesFollowTheirOwnSettings) {
    Synth s;
    s.p.fenv = synth::Adsr{0.1f, 0.1f, 0.2f, 0.1f};
    s.p.aenv = synth::Adsr{0.01f, 0.1f, 1.0f, 0.1f};
    s.p.fm_op.on = true;
    s.p.fm_op.env = synth::Adsr{0.04f, 0.1f, 0.5f, 0.1f};
    s.send(rig::on(60));
    auto& v = s.voice(0);
    const std::size_t op = samples_until(s, [&] { return v.openv_stage != ENV_ATTACK; });
    const std::size_t filter = op + samples_until(s, [&] { return v.fenv_stage != ENV_ATTACK; });
    EXPECT_NEAR(op / (0.04 * s.sr), 1.2, 0.02);
    EXPECT_NEAR(filter / (0.1 * s.sr), 1.2, 0.02);
    s.frames(48000);
    EXPECT_NEAR(v.fenv_level, 0.2, 1e-6);
    EXPECT_NEAR(v.openv_level, 0.5, 1e-6);
    EXPECT_NEAR(v.aenv_level, 1.0, 1e-6);
}

TEST(SynthEnvelopes, TheOperatorEnvelopeRestsWhileTheOperatorIsOff) {
    Synth s;
    s.p.fm_op.on = false;
    s.send(rig::on(60));
    s.run(4800);
    EXPECT_EQ(s.voice(0).openv_level, 0.0);
    EXPECT_EQ(s.voice(0).openv_stage, ENV_ATTACK);
}

TEST(SynthEnvelopes, VaryGivesEachNoteItsOwnEnvelopeTimes) {
    Synth s;
    s.p.character.vary = 1.0f;
    s.p.aenv.a = 0.02f;
    for (std::uint8_t n = 0; n < 6; ++n) s.send(rig::on(static_cast<std::uint8_t>(60 + n)));
    std::vector<std::size_t> ends(6, 0);
    for (std::size_t i = 1; i < 4000; ++i) {
        s.frames(1);
        for (std::size_t k = 0; k < 6; ++k)
            if (!ends[k] && s.voice(k).aenv_stage != ENV_ATTACK) ends[k] = i;
    }
    std::set<std::size_t> distinct(ends.begin(), ends.end());
    EXPECT_GT(distinct.size(), 3u);
    const double plain = 1.2 * 0.02 * s.sr;
    for (std::size_t k = 0; k < 6; ++k) {
        // k = 1 + vary_time / 4: between three quarters and five quarters.
        EXPECT_GE(ends[k], 0.74 * plain) << k;
        EXPECT_LE(ends[k], 1.26 * plain) << k;
        const double expected = plain * (1.0 + 0.25 * s.voice(k).vary_time);
        EXPECT_NEAR(static_cast<double>(ends[k]), expected, 0.02 * expected + 1.0) << k;
    }
}

// ------------------------------------------------------------- modulation envelope

struct Trace {
    std::vector<double> level;
};

Trace menv_trace(Synth& s, std::size_t frames, std::size_t release_at) {
    Trace t;
    s.send(rig::on(60));
    for (std::size_t i = 0; i < frames; ++i) {
        if (i == release_at) s.send(rig::off(60));
        s.frames(1);
        t.level.push_back(s.voice(0).menv_level);
    }
    return t;
}

TEST(SynthModEnvelope, StraightSegmentsTakeTheirTimes) {
    Synth s;
    s.p.menv = synth::ModEnv{0.01f, 0.02f, 0.01f, 0.05f, 0.5f, 0.1f, 0.0f};
    s.p.aenv.r = 1.0f;
    const double sr = s.sr;
    const auto t = menv_trace(s, static_cast<std::size_t>(0.3 * sr), static_cast<std::size_t>(0.15 * sr));
    auto first_at_least = [&](double x, std::size_t from) {
        for (std::size_t i = from; i < t.level.size(); ++i)
            if (t.level[i] >= x) return i;
        return t.level.size();
    };
    // Silent through the delay, then a straight rise to 1 over the attack.
    const std::size_t rise = first_at_least(1e-9, 0);
    EXPECT_NEAR(static_cast<double>(rise), 0.01 * sr, 2.0);
    const std::size_t top = first_at_least(1.0, rise);
    EXPECT_NEAR(static_cast<double>(top - rise), 0.02 * sr, 2.0);
    const double slope = t.level[rise + 1] - t.level[rise];
    for (std::size_t i = rise + 1; i + 1 < top; ++i) EXPECT_NEAR(t.level[i + 1] - t.level[i], slope, 1e-9) << i;
    // Held at 1, then a straight fall to the sustain level.
    std::size_t fall = top;
    while (t.level[fall] == 1.0) ++fall;
    EXPECT_NEAR(static_cast<double>(fall - top), 0.01 * sr, 2.0);
    std::size_t flat = fall;
    while (t.level[flat] > 0.5) ++flat;
    EXPECT_NEAR(static_cast<double>(flat - fall), 0.05 * sr, 2.0);
    EXPECT_EQ(t.level[static_cast<std::size_t>(0.14 * sr)], 0.5);
    // Released: from the sustain level to 0 over the release time.
    const std::size_t rel = static_cast<std::size_t>(0.15 * sr);
    std::size_t zero = rel;
    while (zero < t.level.size() && t.level[zero] > 0.0) ++zero;
    EXPECT_NEAR(static_cast<double>(zero - rel), 0.1 * sr, 2.0);
    EXPECT_EQ(s.voice(0).menv_stage, synth::MENV_IDLE);
}

TEST(SynthModEnvelope, TheCurveBendsTheSegments) {
    struct Case {
        float curve;
        double lo, hi;  // level half-way through the attack
    };
    for (const Case c : {Case{1.0f, 0.95, 0.99}, Case{0.0f, 0.49, 0.51}, Case{-1.0f, 0.02, 0.05},
                         Case{7.0f, 0.95, 0.99}}) {
        Synth s;
        s.p.menv = synth::ModEnv{0.0f, 0.1f, 0.0f, 0.1f, 0.0f, 0.1f, c.curve};
        const auto t = menv_trace(s, static_cast<std::size_t>(0.06 * s.sr), 1000000);
        const double half = t.level[static_cast<std::size_t>(0.05 * s.sr)];
        EXPECT_GT(half, c.lo) << c.curve;
        EXPECT_LT(half, c.hi) << c.curve;
    }
}

// The bend without the C library's pow against the bend with it, over every
// curve's reach: both ends, the smallest and largest steps a segment takes,
// and whole exponents (1 + 4 curve = 2, 3, 5) as well as fractional ones.
TEST(SynthModEnvelope, TheFastBendKeepsTheExactShapeWithin1e14) {
    std::vector<double> xs = {0.0, 1e-300, 1e-12, 1e-6, 0.5, 1.0 - 1e-6, 1.0 - 1e-12, 1.0 - 0x1p-53};
    for (int k = 0; k <= 4096; ++k) xs.push_back(k / 4096.0 + (k % 2 ? 0.37 / 4096.0 : 0.0));
    for (const double curve : {-1.0, -0.73, -0.5, -0.25, -0.013, 0.0, 0.009, 0.25, 0.5, 0.61, 1.0}) {
        double worst = 0.0;
        for (double x : xs) {
            x = std::min(x, 1.0);
            const double fast = synth::menv_shape_fast(x, curve), exact = synth::menv_shape(x, curve);
            ASSERT_TRUE(std::isfinite(fast)) << x << " " << curve;
            worst = std::max(worst, std::abs(fast - exact));
        }
        EXPECT_LT(worst, 1e-14) << curve;
    }
}

// Notes played through the voice both ways: the envelope's level at every
// frame of its attack, decay and release follows the exact bend.
TEST(SynthModEnvelope, PlayedNotesFollowTheExactBend) {
    for (const float curve : {-0.8f, 0.5f, 1.0f}) {
        Synth fast, exact;
        exact.st.reference = true;
        for (Synth* s : {&fast, &exact}) s->p.menv = synth::ModEnv{0.0f, 0.02f, 0.0f, 0.05f, 0.3f, 0.04f, curve};
        const auto a = menv_trace(fast, static_cast<std::size_t>(0.15 * fast.sr), static_cast<std::size_t>(0.1 * fast.sr));
        const auto b = menv_trace(exact, static_cast<std::size_t>(0.15 * exact.sr), static_cast<std::size_t>(0.1 * exact.sr));
        ASSERT_EQ(a.level.size(), b.level.size());
        double worst = 0.0, bent = 0.0;
        for (std::size_t i = 0; i < a.level.size(); ++i) {
            worst = std::max(worst, std::abs(a.level[i] - b.level[i]));
            bent = std::max(bent, std::abs(b.level[i] - 0.5));
        }
        EXPECT_LT(worst, 1e-13) << curve;
        EXPECT_GT(bent, 0.45) << curve;  // the trace went through the whole envelope
    }
}

// ------------------------------------------------------------- LFOs

// The measured rate of LFO 1 in Hz over `seconds`, from its phase.
double lfo1_rate(Synth& s, double seconds) {
    const std::size_t blocks = static_cast<std::size_t>(seconds * s.sr / 480.0);
    double cycles = 0.0;
    for (std::size_t b = 0; b < blocks; ++b) {
        const double before = s.st.lfo1_phase;
        s.run(480);
        double step = s.st.lfo1_phase - before;
        if (step < 0.0) step += 1.0;
        cycles += step;
    }
    return cycles / (static_cast<double>(blocks) * 480.0 / s.sr);
}

TEST(SynthLfo, SyncedRatesFollowTheTempoDivision) {
    for (double bpm : {120.0, 93.0}) {
        for (std::uint8_t div = 0; div < 15; ++div) {
            Synth s;
            s.bpm = bpm;
            s.p.lfo1.sync = true;
            s.p.lfo1.div = div;
            s.p.quality = 1;
            const double cycle_seconds = synth::LFO_DIVS[div].beats * 60.0 / bpm;
            EXPECT_NEAR(lfo1_rate(s, 2.0) * cycle_seconds, 1.0, 1e-9) << bpm << " " << int(div);
        }
    }
    EXPECT_STREQ(synth::LFO_DIVS[6].label, "1/4");
    EXPECT_STREQ(synth::LFO_DIVS[14].label, "1/32");
}

TEST(SynthLfo, DivisionsPastTheTableActAsTheLast) {
    Synth s;
    s.p.lfo1.sync = true;
    s.p.lfo1.div = 20;
    EXPECT_NEAR(lfo1_rate(s, 1.0), 16.0, 1e-9);  // a 32nd at 120 bpm
}

TEST(SynthLfo, FreeRatesAreLimited) {
    struct Case {
        float rate;
        double hz;
    };
    for (const Case c : {Case{5.0f, 5.0}, Case{0.3f, 0.3}, Case{1000.0f, 200.0}, Case{0.0f, 0.005},
                         Case{std::numeric_limits<float>::quiet_NaN(), 0.005}}) {
        Synth s;
        s.p.lfo1.rate = c.rate;
        s.run(64);
        EXPECT_NEAR(s.st.lfo1_rate, c.hz, 1e-6 * c.hz) << c.rate;
        if (c.hz < 100.0) {
            EXPECT_NEAR(lfo1_rate(s, 0.5), c.hz, 1e-6 * c.hz + 1e-9) << c.rate;
        }
    }
}

TEST(SynthLfo, RateModulationMultipliesTheRate) {
    // The mod wheel through the matrix: +1 is three octaves up.
    Synth s;
    s.p.lfo1.sync = true;
    s.p.lfo1.div = 6;  // a quarter: 2 Hz at 120 bpm
    s.p.matrix[0] = modmatrix::Slot{true, Src::ModWheel, Dst::Lfo1Rate, 1.0f, Src::None};
    s.run(64);
    EXPECT_NEAR(s.st.lfo1_rate, 2.0, 1e-12);
    s.send(rig::cc(1, 127));
    s.run(64);
    EXPECT_NEAR(s.st.lfo1_rate, 16.0, 1e-9);
    EXPECT_EQ(s.st.route_count, 0u) << "a global destination is not a voice route";
}

TEST(SynthLfo, OneLfoCanSetTheOthersRateForTheBlock) {
    Synth s;
    s.p.lfo1.rate = 5.0f;
    s.p.lfo2.shape = synth::LfoShape::Square;  // +1 in the first half of its cycle
    s.p.lfo2.rate = 0.01f;
    s.p.matrix[0] = modmatrix::Slot{true, Src::Lfo2, Dst::Lfo1Rate, 1.0f / 3.0f, Src::None};
    s.run(64);
    EXPECT_NEAR(s.st.lfo1_rate, 10.0, 1e-5);
}

TEST(SynthLfo, SyncedLfosLockToTheBarWhenPlaybackStarts) {
    Synth s;
    s.p.lfo1.sync = true;
    s.p.lfo1.div = 3;  // half a bar: two beats
    s.p.lfo2.sync = false;
    s.run(1000);  // stopped: free running
    const double free2 = s.st.lfo2_phase;
    s.tr.playing = true;
    s.tr.position = static_cast<std::int64_t>(2.5 * 24000);  // beat 2.5 at 120 bpm
    s.run(1);
    // Beat 2.5 is a quarter into a two-beat cycle; then one sample of 1 Hz.
    EXPECT_NEAR(s.st.lfo1_phase, 0.25 + 1.0 / s.sr, 1e-12);
    EXPECT_NE(s.st.lfo2_phase, 0.25 + 1.0 / s.sr);
    EXPECT_GT(s.st.lfo2_phase, free2);
    // While playing it runs on freely, even if the position jumps.
    s.tr.position = 0;
    s.run(1);
    EXPECT_NEAR(s.st.lfo1_phase, 0.25 + 2.0 / s.sr, 1e-12);
    // Stopping and starting again aligns anew.
    s.tr.playing = false;
    s.run(1);
    s.tr.playing = true;
    s.tr.position = 24000;  // beat 1: half-way
    s.run(1);
    EXPECT_NEAR(s.st.lfo1_phase, 0.5 + 1.0 / s.sr, 1e-12);
}

TEST(SynthLfo, TheRandomShapeStepsInThousandthsAtEachCycleEnd) {
    Synth s;
    s.p.lfo1.shape = synth::LfoShape::Random;
    s.p.lfo1.rate = 50.0f;
    std::set<double> values;
    double last = s.st.lfo1_random;
    std::size_t changes = 0;
    for (int b = 0; b < 480; ++b) {
        const double before = s.st.lfo1_phase;
        s.run(100);  // under one cycle per block
        const bool wrapped = s.st.lfo1_phase < before;
        if (s.st.lfo1_random != last) {
            EXPECT_TRUE(wrapped) << b;
            ++changes;
        }
        last = s.st.lfo1_random;
        EXPECT_GE(last, -1.0);
        EXPECT_LE(last, 1.0);
        EXPECT_NEAR(last * 1000.0, std::round(last * 1000.0), 1e-6);
        values.insert(last);
    }
    EXPECT_GT(changes, 40u);
    EXPECT_GT(values.size(), 20u);
}

// ------------------------------------------------------------- side chain

TEST(SynthSideChain, TheFollowerRisesAndFallsWithItsTimes) {
    Synth s;
    s.p.sc.attack = 5.0f;
    s.p.sc.release = 100.0f;
    std::vector<float> loud(48000, 1.0f);
    const synth::Key key{loud, loud};
    // Attack: 1 - 1/e of full level after 5 ms.
    std::size_t rise = 0;
    s.run(2048, {}, key);
    for (std::size_t i = 0; i < 2048; ++i)
        if (s.st.sc_levels[i] >= 1.0 - 1.0 / std::exp(1.0)) {
            rise = i + 1;
            break;
        }
    EXPECT_NEAR(static_cast<double>(rise), 0.005 * s.sr, 1.0);
    s.run(48000, {}, key);
    EXPECT_NEAR(s.st.sc_level, 1.0, 1e-6);
    // Release: down to 1/e after 100 ms without a key.
    s.run(8000);
    std::size_t fall = 0;
    for (std::size_t i = 0; i < 8000; ++i)
        if (s.st.sc_levels[i] <= 1.0 / std::exp(1.0)) {
            fall = i + 1;
            break;
        }
    EXPECT_NEAR(static_cast<double>(fall), 0.1 * s.sr, 1.0);
}

TEST(SynthSideChain, GainScalesTheKeyAndMinus96DecibelsSilencesIt) {
    struct Case {
        float gain;
        float key;
        double level;
    };
    for (const Case c : {Case{0.0f, 0.25f, 0.25}, Case{6.0206f, 0.25f, 0.5}, Case{24.0f, 0.5f, 1.0},
                         Case{-96.0f, 1.0f, 0.0}, Case{-200.0f, 1.0f, 0.0}}) {
        Synth s;
        s.p.sc.gain = c.gain;
        std::vector<float> k(24000, c.key), quiet(24000, 0.0f);
        s.run(24000, {}, synth::Key{quiet, k});  // the louder channel counts
        EXPECT_NEAR(s.st.sc_level, c.level, 1e-4) << c.gain;
    }
}

TEST(SynthSideChain, AShortOrBrokenKeyReadsAsSilence) {
    Synth a, b;
    std::vector<float> short_key(100, 1.0f);
    short_key[50] = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> full_key(4800, 0.0f);
    std::fill_n(full_key.begin(), 100, 1.0f);
    full_key[50] = 0.0f;
    a.run(4800, {}, synth::Key{short_key, short_key});
    b.run(4800, {}, synth::Key{full_key, {}});
    EXPECT_TRUE(std::isfinite(a.st.sc_level));
    EXPECT_GT(a.st.sc_level, 0.0);
    EXPECT_EQ(a.st.sc_level, b.st.sc_level);
}

// ------------------------------------------------------------- matrix and macros

// The modulation values voice 0 gets for the next sample of the block that
// was run last.
synth::VoiceMod voice_mod(Synth& s) {
    synth::VoiceMod m;
    synth::mod_subblock(s.st, s.p);
    synth::mod_sample(s.st, s.p, 0, 0);
    EXPECT_TRUE(synth::mod_voice(s.st, s.voice(0), s.p, m));
    return m;
}

TEST(SynthMatrix, OnlyActiveSlotsOnVoiceDestinationsBecomeRoutes) {
    struct Case {
        modmatrix::Slot slot;
        bool route;
    };
    const Case cases[] = {
        {{true, Src::ModWheel, Dst::Cutoff, 0.5f, Src::None}, true},
        {{true, Src::ModWheel, Dst::Detune, -0.5f, Src::Velocity}, true},
        {{true, Src::ModWheel, Dst::Cutoff, 0.0f, Src::None}, false},
        {{false, Src::ModWheel, Dst::Cutoff, 0.5f, Src::None}, false},
        {{true, Src::None, Dst::Cutoff, 0.5f, Src::None}, false},
        {{true, Src::ModWheel, Dst::None, 0.5f, Src::None}, false},
        {{true, Src::ModWheel, Dst::Reverb, 0.5f, Src::None}, false},
    };
    for (const Case& c : cases) {
        Synth s;
        s.p.matrix[3] = c.slot;
        s.send(rig::cc(1, 127));
        s.send(rig::on(60));
        s.run(16);
        EXPECT_EQ(s.st.route_count, c.route ? 1u : 0u);
        const auto m = voice_mod(s);
        const double moved = m.d[at(c.slot.dst)];
        if (c.route)
            EXPECT_NE(moved, 0.0);
        else
            for (double x : m.d) EXPECT_EQ(x, 0.0);
    }
}

TEST(SynthMatrix, AViaSourceScalesTheAmount) {
    Synth s;
    s.p.matrix[0] = modmatrix::Slot{true, Src::ModWheel, Dst::Cutoff, 0.5f, Src::Velocity};
    s.p.matrix[1] = modmatrix::Slot{true, Src::Key, Dst::Pan, 1.0f, Src::None};
    s.p.matrix[2] = modmatrix::Slot{true, Src::ModWheel, Dst::Pan, 0.25f, Src::None};
    s.send(rig::cc(1, 127));
    s.send(rig::on(72, 127));
    s.run(16);
    auto m = voice_mod(s);
    EXPECT_NEAR(m.d[at(Dst::Cutoff)], 0.5, 1e-12);
    // Two routes on one destination add up.
    EXPECT_NEAR(m.d[at(Dst::Pan)], (72.0 - 60.0) / 60.0 + 0.25, 1e-12);

    Synth q;
    q.p = s.p;
    q.send(rig::cc(1, 127));
    q.send(rig::on(72, 32));
    q.run(16);
    m = voice_mod(q);
    EXPECT_NEAR(m.d[at(Dst::Cutoff)], 0.5 * 32.0 / 127.0, 1e-12);
}

TEST(SynthMatrix, PressureAndSlideFollowTheMpeSwitch) {
    for (bool mpe : {false, true}) {
        Synth s;
        s.p.mpe = mpe;
        s.p.matrix[0] = modmatrix::Slot{true, Src::Pressure, Dst::Reso, 1.0f, Src::None};
        s.p.matrix[1] = modmatrix::Slot{true, Src::Slide, Dst::Drive, 1.0f, Src::None};
        s.send(rig::on(60));
        s.send(rig::ev(midi::CHANNEL_PRESSURE, 127));
        s.send(rig::cc(74, 127));
        s.send(rig::expr(60, 2, 0.25f));  // per-note pressure (MPE only)
        s.send(rig::expr(60, 3, 0.5f));   // slide (MPE only)
        s.run(16);
        const auto m = voice_mod(s);
        EXPECT_NEAR(m.d[at(Dst::Reso)], mpe ? 0.25 : 1.0, 1e-12) << mpe;
        EXPECT_NEAR(m.d[at(Dst::Drive)], mpe ? 0.5 : 1.0, 1e-12) << mpe;
    }
}

TEST(SynthMacros, LinksAddTheirAmountTimesTheKnob) {
    Synth s;
    s.p.macros[0].value = 0.4f;
    s.p.macros[0].links = {{Dst::Cutoff, 0.5f}, {Dst::FxAmount, 1.0f}};
    s.p.macros[2].value = 1.0f;
    s.p.macros[2].links = {{Dst::Cutoff, -0.1f}};
    s.send(rig::on(60));
    s.run(16);
    const auto m = voice_mod(s);
    EXPECT_NEAR(m.d[at(Dst::Cutoff)], 0.2 - 0.1, 1e-7);
    EXPECT_EQ(m.d[at(Dst::FxAmount)], 0.0) << "global destinations are not per voice";
    EXPECT_NEAR(s.st.global_mods[at(Dst::FxAmount)], 0.4, 1e-7);
}

TEST(SynthMacros, ControllerThreeOverridesTheKnobsUntilOneTurns) {
    Synth s;
    s.p.macros[0].links = {{Dst::Cutoff, 1.0f}};
    s.p.macros[1].value = 0.2f;
    s.run(16, {rig::cc(3, 127)});
    ASSERT_TRUE(s.st.macro_override.has_value());
    s.run(16);
    ASSERT_TRUE(s.st.macro_override.has_value()) << "no knob moved";
    s.send(rig::on(60));
    s.run(16);
    EXPECT_NEAR(voice_mod(s).d[at(Dst::Cutoff)], 1.0, 1e-12);
    EXPECT_EQ(s.st.macro_values[1], 1.0);

    s.p.macros[1].value = 0.3f;  // a knob turns
    s.run(16);
    EXPECT_FALSE(s.st.macro_override.has_value());
    EXPECT_NEAR(s.st.macro_values[1], 0.3, 1e-7);

    // Turned in the same block as a later controller message: the message wins.
    s.p.macros[0].value = 0.5f;
    s.run(16, {rig::cc(3, 0, 8)});
    ASSERT_TRUE(s.st.macro_override.has_value());
    EXPECT_EQ(*s.st.macro_override, 0.0);
}

TEST(SynthMacros, MacroSourcesAreLimitedToTheKnobRange) {
    Synth s;
    s.p.macros[0].value = 1.5f;
    s.p.macros[1].value = -0.5f;
    s.p.macros.resize(2);
    s.run(16);
    EXPECT_EQ(s.st.macro_values[0], 1.0);
    EXPECT_EQ(s.st.macro_values[1], 0.0);
    EXPECT_EQ(s.st.macro_values[2], 0.0) << "a missing macro counts 0";
}

// ------------------------------------------------------------- character, cutoff

TEST(SynthCharacter, JitterWandersWithinItsRangeAndChangesEvery40To140Ms) {
    Synth s;
    s.p.character.jitter = 1.0f;
    s.send(rig::on(60));
    auto& v = s.voice(0);
    std::size_t changes = 0;
    double target = v.jitter_target;
    double lo = 0.0, hi = 0.0;
    for (int i = 0; i < 96000; ++i) {
        s.frames(1);
        if (v.jitter_target != target) ++changes;
        target = v.jitter_target;
        lo = std::min(lo, v.jitter);
        hi = std::max(hi, v.jitter);
        ASSERT_LE(std::abs(v.jitter_target), 0.4);
    }
    EXPECT_GE(changes, static_cast<std::size_t>(2.0 / 0.14));
    EXPECT_LE(changes, static_cast<std::size_t>(2.0 / 0.04) + 1);
    EXPECT_LT(lo, -0.05);
    EXPECT_GT(hi, 0.05);
}

TEST(SynthCharacter, DriftAndVaryAreFixedPerNote) {
    Synth s;
    s.p.character = synth::Character{0.0f, 0.0f, 1.0f, 1.0f};
    s.send(rig::on(60));
    s.send(rig::on(64));
    s.run(16);
    const auto m0 = voice_mod(s);
    s.run(4800);
    const auto m1 = voice_mod(s);
    EXPECT_EQ(m0.drift, m1.drift);
    EXPECT_EQ(m0.filter_vary, m1.filter_vary);
    EXPECT_LE(std::abs(m0.drift), 0.12);
    EXPECT_LE(std::abs(m0.filter_vary), 0.3);
    EXPECT_NE(s.voice(0).vary_pitch, s.voice(1).vary_pitch);
}

TEST(SynthCharacter, TheWobbleIsASlowSine) {
    Synth s;
    s.p.quality = 0;
    s.p.character.wobble = 0.5f;  // without wobble its sine is not taken
    std::size_t crossings = 0;
    double last = 0.0;
    const std::size_t seconds = 20;
    for (std::size_t b = 0; b < seconds * 100; ++b) {
        s.run(480);
        const double w = s.st.sample.wobble;
        if ((w >= 0.0) != (last >= 0.0)) ++crossings;
        last = w;
    }
    // Between 0.35 and 0.95 Hz: two crossings per cycle.
    EXPECT_GE(crossings, static_cast<std::size_t>(2 * 0.35 * seconds) - 1);
    EXPECT_LE(crossings, static_cast<std::size_t>(2 * 0.95 * seconds) + 1);
}

TEST(SynthCutoff, TheCutoffGlidesToAnAutomatedValueIn4Ms) {
    Synth s;
    s.p.cutoff = 1000.0f;
    s.run(4800);
    EXPECT_NEAR(s.st.cutoff_log2, std::log2(1000.0), 1e-9);
    s.tr.synth[synth::AUTO_CUTOFF] = 4000.0f;
    const double from = std::log2(1000.0), to = std::log2(4000.0);
    std::size_t n = 0;
    while (s.st.cutoff_log2 < from + (to - from) * (1.0 - 1.0 / std::exp(1.0)) && n < 48000) {
        s.run(1);
        ++n;
    }
    EXPECT_NEAR(static_cast<double>(n), 0.004 * s.sr, 1.0);
}

TEST(SynthCutoff, ABrokenCutoffFallsBackToOneHertz) {
    Synth s;
    s.p.cutoff = std::numeric_limits<float>::quiet_NaN();
    s.run(64);
    EXPECT_TRUE(std::isfinite(s.st.cutoff_log2));
    EXPECT_EQ(s.st.block.cutoff_target, 0.0);
}


// ------------------------------------------------------------- the run form

// A new sub-block and the shared values of one run in the sample form, in
// the run's room.
void shared_run(Synth& s) {
    synth::mod_subblock(s.st, s.p);
    for (std::size_t k = 0; k < synth::RUN; ++k) {
        synth::mod_sample(s.st, s.p, k, k);
        s.st.run.sample[k] = s.st.sample;
    }
}

// The run form of a voice's modulation takes the same steps to the bit as
// the sample form: a voice with jitter, vary, wobble, LFO fades, the
// operator envelope and a short release, through runs that end where the
// voice falls idle.
TEST(SynthModRun, TheRunFormGivesTheBitsOfTheSampleForm) {
    Synth s(48000.0);
    s.p.character = {0.8f, 0.6f, 0.5f, 0.7f};
    s.p.lfo1.fade = 0.01f;
    s.p.lfo1.amp = 0.4f;
    s.p.lfo2.amp = 0.3f;
    s.p.lfo2.fade = 0.003f;
    s.p.fm_op.on = true;
    s.p.aenv = {0.002f, 0.01f, 0.5f, 0.004f};
    s.p.menv.curve = 0.4f;
    s.send(rig::on(60));
    s.frames(3);
    bool released = false;
    std::size_t ended_early = 0;
    for (int round = 0; round < 40 && s.voice(0).sounding(); ++round) {
        if (round == 20) {
            s.send(rig::off(60));
            released = true;
        }
        shared_run(s);
        ASSERT_EQ(s.st.route_count, 0u);
        auto& run = s.st.run;
        synth::Voice a = s.voice(0);
        synth::VoiceMod ma, mb;
        std::vector<double> pitch, jitter, fenv, aenv, openv, lfo1, amp, draw;
        std::size_t n = 0;
        for (; n < synth::RUN && a.sounding(); ++n) {
            s.st.sample = run.sample[n];
            if (!synth::mod_voice(s.st, a, s.p, ma)) break;
            pitch.push_back(a.pitch);
            jitter.push_back(a.jitter);
            fenv.push_back(a.fenv_level);
            aenv.push_back(a.aenv_level);
            openv.push_back(a.openv_level);
            lfo1.push_back(ma.fade1 * run.sample[n].lfo1);
            amp.push_back(ma.lfo_amp);
            draw.push_back(synth::next_unit(a.noise_rng));
        }
        synth::Voice& b = s.voice(0);
        const std::size_t m = synth::mod_voice_run(s.st, b, s.p, mb, synth::RUN);
        ASSERT_EQ(m, n);
        if (n < synth::RUN) ++ended_early;
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(run.m_pitch[i], pitch[i]);
            EXPECT_EQ(run.m_jitter[i], jitter[i]);
            EXPECT_EQ(run.m_fenv[i], fenv[i]);
            EXPECT_EQ(run.m_aenv[i], aenv[i]);
            EXPECT_EQ(run.m_openv[i], openv[i]);
            EXPECT_EQ(run.m_lfo1[i], lfo1[i]);
            EXPECT_EQ(run.m_amp[i], amp[i]);
            EXPECT_EQ(run.draw[i], draw[i]);
        }
        EXPECT_EQ(b.noise_rng, a.noise_rng);
        EXPECT_EQ(b.note_time, a.note_time);
        EXPECT_EQ(b.menv_level, a.menv_level);
        EXPECT_EQ(b.aenv_stage, a.aenv_stage);
        EXPECT_EQ(b.jitter_count, a.jitter_count);
        EXPECT_EQ(mb.drift, ma.drift);
        EXPECT_EQ(mb.filter_vary, ma.filter_vary);
    }
    EXPECT_TRUE(released);
    EXPECT_EQ(ended_early, 1u) << "the voice fell idle inside a run once";
    EXPECT_FALSE(s.voice(0).sounding());
}

// One run of a voice's modulation both ways from the same state: the sample
// form on a copy of the voice, the run form on the voice itself. Returns
// whether the voice's settings and generator end the same to the bit.
bool run_matches_samples(Synth& s, bool compare_draws) {
    shared_run(s);
    auto& run = s.st.run;
    synth::Voice a = s.voice(0);
    synth::VoiceMod ma, mb;
    std::vector<double> fenv, aenv, lfo1, amp, wobble, draw;
    for (std::size_t n = 0; n < synth::RUN; ++n) {
        s.st.sample = run.sample[n];
        if (!synth::mod_voice(s.st, a, s.p, ma)) return false;
        fenv.push_back(a.fenv_level);
        aenv.push_back(a.aenv_level);
        lfo1.push_back(ma.fade1 * run.sample[n].lfo1);
        amp.push_back(ma.lfo_amp);
        wobble.push_back(ma.wobble);
        draw.push_back(synth::next_unit(a.noise_rng));
    }
    synth::Voice& b = s.voice(0);
    if (synth::mod_voice_run(s.st, b, s.p, mb, synth::RUN) != synth::RUN) return false;
    bool same = b.noise_rng == a.noise_rng && b.note_time == a.note_time && b.menv_time == a.menv_time &&
                b.menv_level == a.menv_level && b.fenv_level == a.fenv_level && b.aenv_level == a.aenv_level &&
                mb.lfo_amp == ma.lfo_amp && mb.fade1 == ma.fade1 && mb.wobble == ma.wobble;
    for (std::size_t i = 0; i < synth::RUN; ++i) {
        same = same && run.m_fenv[i] == fenv[i] && run.m_aenv[i] == aenv[i] && run.m_lfo1[i] == lfo1[i] &&
               run.m_amp[i] == amp[i] && run.m_wobble[i] == wobble[i];
        if (compare_draws) same = same && run.draw[i] == draw[i];
    }
    return same;
}

// A held note whose envelopes have settled takes a shorter run form: the
// same bits as the sample form, and the voice's generator moved on by the
// same number of draws whether or not the noise sounds them (the noise heard
// after a later change of the patch stays the reference's).
TEST(SynthModRun, SettledNotesGiveTheBitsOfTheSampleForm) {
    for (const float noise : {0.0f, 0.2f}) {
        SCOPED_TRACE(noise);
        Synth s(48000.0);
        s.p.character = {0.0f, 0.6f, 0.5f, 0.7f};
        s.p.noise = noise;
        s.p.lfo1.fade = 0.01f;
        s.p.lfo1.amp = 0.4f;
        s.p.lfo2.amp = 0.3f;
        s.p.fenv = {0.002f, 0.01f, 0.4f, 0.1f};
        s.p.aenv = {0.002f, 0.01f, 0.7f, 0.1f};
        s.send(rig::on(60));
        s.run(512);
        EXPECT_TRUE(run_matches_samples(s, noise > 0.0f)) << "on the way to the sustain levels";
        for (int i = 0; i < 40; ++i) s.run(512);
        // Settled: a further block leaves the envelope levels where they are.
        const double fenv = s.voice(0).fenv_level, aenv = s.voice(0).aenv_level;
        s.run(512);
        ASSERT_EQ(s.voice(0).fenv_level, fenv);
        ASSERT_EQ(s.voice(0).aenv_level, aenv);
        for (int round = 0; round < 4; ++round) EXPECT_TRUE(run_matches_samples(s, noise > 0.0f)) << round;
    }
}

// The shared values of a run in one go are those of the sample form to the
// bit: wobble and LFO phases, the random LFO's held values, the side-chain
// level and ducking, the smoothed cutoff and the generator.
TEST(SynthModRun, SharedValuesOfARunGiveTheBitsOfTheSampleForm) {
    Synth s(48000.0);
    s.p.lfo1.shape = synth::LfoShape::Random;
    s.p.lfo1.rate = 200.0f;  // a new held value every 240 samples
    s.p.lfo2.shape = synth::LfoShape::Sine;
    s.p.lfo2.rate = 37.0f;
    s.p.sc.duck = 0.6f;
    s.send(rig::on(60));
    s.run(64);
    for (std::size_t f = 0; f < 64; ++f) s.st.sc_levels[f] = 0.01 * static_cast<double>(f);
    s.st.transport.synth[synth::AUTO_CUTOFF] = 800.0f;  // a cutoff on its way to a new value
    synth::mod_subblock(s.st, s.p);
    const double held = s.st.lfo1_random;
    for (int round = 0; round < 6; ++round) {
        synth::SynthState copy = s.st;
        const std::size_t first = static_cast<std::size_t>(round) * synth::RUN;
        std::vector<synth::SampleMod> samples;
        std::vector<double> cutoff, wobble_phase, lfo2_phase;
        for (std::size_t k = 0; k < synth::RUN; ++k) {
            synth::mod_sample(copy, s.p, first + k, first + k, false);
            samples.push_back(copy.sample);
            cutoff.push_back(copy.cutoff_log2);
            wobble_phase.push_back(copy.drift_phase);
            lfo2_phase.push_back(copy.lfo2_phase);
        }
        synth::mod_sample_run(s.st, s.p, first, first, synth::RUN);
        const auto& run = s.st.run;
        for (std::size_t k = 0; k < synth::RUN; ++k) {
            EXPECT_EQ(run.sample[k].lfo1, samples[k].lfo1);
            EXPECT_EQ(run.sample[k].lfo2, samples[k].lfo2);
            EXPECT_EQ(run.sample[k].sc, samples[k].sc);
            EXPECT_EQ(run.sample[k].duck, samples[k].duck);
            EXPECT_EQ(run.cutoff_log2[k], cutoff[k]);
            EXPECT_EQ(run.wobble_phase[k], wobble_phase[k]);
            EXPECT_EQ(run.lfo2_phase[k], lfo2_phase[k]);
        }
        EXPECT_EQ(s.st.rand_state, copy.rand_state);
        EXPECT_EQ(s.st.lfo1_random, copy.lfo1_random);
        EXPECT_EQ(s.st.drift_speed, copy.drift_speed);
        EXPECT_NE(s.st.cutoff_log2, s.st.block.cutoff_target) << "still moving";
    }
    EXPECT_NE(s.st.lfo1_random, held) << "the random LFO drew";
}

}  // namespace
