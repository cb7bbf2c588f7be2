/*
 * Feeds noise, sines and impulses held in memory through a NebuloState and judges the reverb by
 * its output samples alone. The helpers at the top build settings, drive the state block by block
 * and reduce a stereo result to an energy, a low band or a decay time. A state carries its tail
 * from one run to the next, so tests either make a fresh one for a clean comparison or reuse one
 * on purpose to hear what an earlier run left behind. The last test reaches the same engine
 * through the insert built from JSON settings and compares it with a plain state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/space/nebulo_state.hpp"
#include "json/codec.hpp"
#include "signal.hpp"

namespace {

using nebulo::Mode;
using nebulo::Nebulo;
using nebulo::NebuloState;
using sig::Stereo;

// Sample positions below are written for this rate: 4800 samples are 0.1 s and 48000 are one
// second, so changing it would move the measuring windows.
constexpr double NEBULO_FS = 48000.0;

// Fully wet unless told otherwise, so the output is the tail without the dry signal. Fields not
// set here keep the defaults of Nebulo; a test whose measurement depends on predelay, modulation
// or tone must set them itself.
Nebulo settings(Mode mode, float decay = 2.0f, float mix = 1.0f) {
    Nebulo n;
    n.on = true;
    n.mode = mode;
    n.decay = decay;
    n.mix = mix;
    return n;
}

// Works in place on the span from..to, which must lie inside both channels, as nothing here checks
// it. The state is not reset, so a second call continues the tail of the first.
void run_into(NebuloState& st, const Nebulo& n, Stereo& s, std::size_t from, std::size_t to, float wet = 1.0f,
              std::size_t block = 512) {
    for (std::size_t i = from; i < to; i += block) {
        // The last block is cut to what is left: 1000 samples in blocks of 512 run as 512 and 488.
        const std::size_t m = std::min(block, to - i);
        st.process(n, s.l.data() + i, s.r.data() + i, m, wet);
    }
}

// The channels are taken by value, so the caller's input survives the in-place processing and can
// be compared with the result. The length comes from the left channel; the right must not be
// shorter.
Stereo run(NebuloState& st, const Nebulo& n, std::vector<float> l, std::vector<float> r, float wet = 1.0f,
           std::size_t block = 512) {
    Stereo s{std::move(l), std::move(r)};
    run_into(st, n, s, 0, s.l.size(), wet, block);
    return s;
}

Stereo run_mono(NebuloState& st, const Nebulo& n, const std::vector<float>& x, float wet = 1.0f) {
    return run(st, n, x, x, wet);
}

// n must be at least 1, since the first sample is written without a check.
std::vector<float> nebulo_impulse(std::size_t n) {
    std::vector<float> v(n, 0.0f);
    v[0] = 1.0f;
    return v;
}

// Energy of both channels in a span.
double energy(const Stereo& s, std::size_t from, std::size_t to) {
    double e = 0;
    for (std::size_t i = from; i < to && i < s.l.size(); ++i)
        e += static_cast<double>(s.l[i]) * s.l[i] + static_cast<double>(s.r[i]) * s.r[i];
    return e;
}

// The pair through two one-pole low-passes at hz.
Stereo low_band(Stereo s, double hz, double fs) {
    // One-pole coefficient for the cutoff: 1000 Hz at 48000 gives 1 - exp(-0.131), about 0.123.
    // The second stage filters the output of the first, and both start from zero for each channel.
    const double k = 1.0 - std::exp(-2.0 * sig::PI * hz / fs);
    for (auto* v : {&s.l, &s.r}) {
        double a = 0, b = 0;
        for (float& x : *v) {
            a += k * (x - a);
            b += k * (a - b);
            x = static_cast<float>(b);
        }
    }
    return s;
}

// Decay time from the backward-integrated energy curve: the slope between
// -5 and -25 dB extended to 60 dB.
double rt60(const Stereo& s, double fs) {
    const std::size_t n = s.l.size();
    std::vector<double> edc(n + 1, 0.0);
    // Summed from the end, edc[i] is the energy still to come from sample i on. It can never rise
    // with i, so the first crossing of a level is also the only one, which the raw echoes would
    // not give.
    for (std::size_t i = n; i-- > 0;)
        edc[i] = edc[i + 1] + static_cast<double>(s.l[i]) * s.l[i] + static_cast<double>(s.r[i]) * s.r[i];
    const double total = edc[0];
    std::size_t a = 0, b = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double level = 10.0 * std::log10(edc[i] / total);
        // Zero can stand for "not found yet" because the curve is at 0 dB at sample 0 and cannot
        // cross -5 dB there. For a silent signal the level is not a number, both comparisons fail
        // and the result is 0.
        if (a == 0 && level <= -5.0) a = i;
        if (level <= -25.0) {
            b = i;
            break;
        }
    }
    if (a == 0 || b <= a) return 0.0;
    // The span covers 20 dB, so three times its length is the time for 60 dB: 32000 samples at
    // 48000 give 2.0 s.
    return 3.0 * static_cast<double>(b - a) / fs;
}

// ---------------------------------------------------------------- switching

TEST(NebuloState, OffIsBitExactAndZeroMixKeepsTheTankRunning) {
    NebuloState st = NebuloState::make(NEBULO_FS);
    Nebulo off = settings(Mode::Hall);
    off.on = false;
    const auto x = sig::noise(9600, 0.8);
    const auto y = run_mono(st, off, x);
    EXPECT_EQ(y.l, x);
    EXPECT_EQ(y.r, x);

    // Two ways to a wet level of zero: the wet argument at 0 with mix at 1, then the wet argument
    // at 1 with mix at 0. Both must return the input exactly.
    for (float wet_scale : {0.0f, 1.0f}) {
        Nebulo dry = settings(Mode::Hall);
        dry.mix = wet_scale == 0.0f ? 1.0f : 0.0f;
        NebuloState a = NebuloState::make(NEBULO_FS), b = NebuloState::make(NEBULO_FS);
        EXPECT_EQ(run_mono(a, dry, x, wet_scale).l, x);
        run_mono(b, settings(Mode::Hall), x);
        // both tanks hold the same tail afterwards
        const std::vector<float> quiet(9600, 0.0f);
        const auto ta = run_mono(a, settings(Mode::Hall), quiet);
        const auto tb = run_mono(b, settings(Mode::Hall), quiet);
        EXPECT_EQ(ta.l, tb.l);
        // Guards the comparison above, which two silent tanks would also pass.
        EXPECT_GT(sig::rms(ta.l), 1e-3);
    }
}

TEST(NebuloState, ModeChangeOrSwitchingOffSilencesTheTail) {
    for (bool change_mode : {true, false}) {
        NebuloState st = NebuloState::make(NEBULO_FS);
        run_mono(st, settings(Mode::Hall, 5.0f), sig::noise(24000, 0.5));
        if (!change_mode) {
            Nebulo off = settings(Mode::Hall);
            off.on = false;
            std::vector<float> l(1, 0.0f), r(1, 0.0f);
            // A single sample processed with the reverb off is enough to clear the tail. The mode
            // stays Hall in this branch, so a silent tail afterwards can only come from the
            // switching off.
            st.process(off, l.data(), r.data(), 1, 1.0f);
        }
        const auto tail = run_mono(st, settings(change_mode ? Mode::Plate : Mode::Hall, 5.0f), std::vector<float>(9600, 0.0f));
        EXPECT_EQ(sig::peak(tail.l), 0.0);
        EXPECT_EQ(sig::peak(tail.r), 0.0);
    }
    // the same mode again keeps it
    NebuloState st = NebuloState::make(NEBULO_FS);
    run_mono(st, settings(Mode::Hall, 5.0f), sig::noise(24000, 0.5));
    EXPECT_GT(sig::rms(run_mono(st, settings(Mode::Hall, 5.0f), std::vector<float>(9600, 0.0f)).l), 1e-3);
}

// ---------------------------------------------------------------- decay and stereo

TEST(NebuloState, DecayTimeFollowsTheSetting) {
    for (Mode mode : {Mode::Hall, Mode::Room, Mode::Plate}) {
        for (float decay : {0.5f, 1.5f, 4.0f}) {
            Nebulo n = settings(mode, decay);
            n.modulation = 0.0f;
            n.tone = 1.0f;
            n.low_cut = 20.0f;
            n.predelay = 0.0f;
            NebuloState st = NebuloState::make(NEBULO_FS);
            // The run lasts one and a half decay times plus 0.1 s, 40800 samples for a decay of
            // 0.5 s. The tail is then some 90 dB down at the end, so cutting it there hardly bends
            // the curve between -5 and -25 dB.
            const auto y = run_mono(st, n, nebulo_impulse(static_cast<std::size_t>(NEBULO_FS * decay * 1.5) + 4800));
            // the damping filter shortens the top end's decay; the decay
            // setting holds below it
            EXPECT_NEAR(rt60(low_band(y, 1000.0, NEBULO_FS), NEBULO_FS), decay, 0.08 * decay) << static_cast<int>(mode) << " " << decay;
            EXPECT_LT(rt60(y, NEBULO_FS), 1.02 * decay);
        }
    }
}

TEST(NebuloState, DecayAndCutsActAtTheirBounds) {
    struct Case {
        Nebulo a, b;
    };
    Nebulo base = settings(Mode::Hall, 3.0f, 0.7f);
    auto with = [&](auto f) {
        Nebulo n = base;
        f(n);
        return n;
    };
    // In each pair the first sets one field beyond its range and the second sets it at the bound;
    // identical output shows the value was held. One second of input matters for the predelay,
    // since 0.5 s is 24000 samples and a shorter run could end before the tail begins.
    const Case cases[] = {
        {with([](Nebulo& n) { n.predelay = 0.7f; }), with([](Nebulo& n) { n.predelay = 0.5f; })},
        {with([](Nebulo& n) { n.decay = 100.0f; }), with([](Nebulo& n) { n.decay = 60.0f; })},
        {with([](Nebulo& n) { n.low_cut = 5.0f; }), with([](Nebulo& n) { n.low_cut = 20.0f; })},
        {with([](Nebulo& n) { n.tone = 3.0f; }), with([](Nebulo& n) { n.tone = 1.0f; })},
        {with([](Nebulo& n) { n.mix = 4.0f; }), with([](Nebulo& n) { n.mix = 1.0f; })},
    };
    const auto x = sig::noise(48000, 0.5);
    for (const auto& c : cases) {
        NebuloState a = NebuloState::make(NEBULO_FS), b = NebuloState::make(NEBULO_FS);
        EXPECT_EQ(run_mono(a, c.a, x).l, run_mono(b, c.b, x).l);
    }
}

TEST(NebuloState, PredelayShiftsTheOnset) {
    auto onset = [](float predelay) {
        Nebulo n = settings(Mode::Room);
        n.predelay = predelay;
        NebuloState st = NebuloState::make(NEBULO_FS);
        const auto y = run_mono(st, n, nebulo_impulse(24000));
        for (std::size_t i = 0; i < y.l.size(); ++i)
            if (std::fabs(y.l[i]) > 1e-6f || std::fabs(y.r[i]) > 1e-6f) return static_cast<long>(i);
        return -1L;
    };
    const long zero = onset(0.0f);
    // Rejects both -1, when nothing was heard, and 0, which would mean the impulse came straight
    // through although the mix is fully wet.
    ASSERT_GT(zero, 0);
    // 0.1 s at 48000 is 4800 samples, with one sample of room for rounding.
    EXPECT_NEAR(onset(0.1f) - zero, 4800, 1);
    EXPECT_NEAR(onset(0.25f) - zero, 12000, 1);
}

TEST(NebuloState, MonoInputGivesADecorrelatedStereoTail) {
    for (std::size_t m = 0; m < nebulo::mode_count; ++m) {
        NebuloState st = NebuloState::make(NEBULO_FS);
        const auto y = run_mono(st, settings(static_cast<Mode>(m), 2.0f), nebulo_impulse(48000));
        double lr = 0, ll = 0, rr = 0;
        for (std::size_t i = 4800; i < 48000; ++i) {
            lr += static_cast<double>(y.l[i]) * y.r[i];
            ll += static_cast<double>(y.l[i]) * y.l[i];
            rr += static_cast<double>(y.r[i]) * y.r[i];
        }
        // The normalised correlation is 1 for equal channels and -1 for inverted ones, so the
        // absolute value rules out a tail that is merely flipped on one side. The first 0.1 s is
        // left out of the sums.
        EXPECT_LT(std::fabs(lr / std::sqrt(ll * rr)), 0.5) << m;
        EXPECT_GT(ll, 0.0);
        EXPECT_NEAR(10 * std::log10(ll / rr), 0.0, 3.0) << m;
    }
}

// ---------------------------------------------------------------- freeze

TEST(NebuloState, FreezeHoldsTheTailAndTakesNoInput) {
    Nebulo n = settings(Mode::Hall, 2.0f);
    NebuloState a = NebuloState::make(NEBULO_FS), b = NebuloState::make(NEBULO_FS);
    const auto fill = sig::noise(24000, 0.5);
    run_mono(a, n, fill);
    run_mono(b, n, fill);
    Nebulo frozen = n;
    frozen.freeze = true;
    const std::size_t len = 48000 * 5;
    const auto held = run_mono(a, frozen, std::vector<float>(len, 0.0f));
    const auto with_tone = run_mono(b, frozen, sig::sine(3000, NEBULO_FS, len, 0.5));
    // The two one-second windows have their centres 3.5 s apart. At the unfrozen decay of 2 s the
    // level would fall about 105 dB between them, against the 0.5 dB allowed.
    const double first = energy(held, 24000, 72000), last = energy(held, len - 48000, len);
    EXPECT_GT(first, 1.0);
    EXPECT_NEAR(10 * std::log10(last / first), 0.0, 0.5);
    // Fully wet output holds no dry tone, so a difference here would mean the tone had entered the
    // frozen tank. A step of 331 samples spreads the checks over the whole run.
    for (std::size_t i = 0; i < len; i += 331) ASSERT_NEAR(with_tone.l[i], held.l[i], 1e-6) << i;

    // released, it decays again
    const auto after = run_mono(a, n, std::vector<float>(48000 * 2, 0.0f));
    // One second after release a 2 s decay is 30 dB down and still falling, which puts this window
    // near 1.4e-4 of the held energy, well under the limit.
    EXPECT_LT(energy(after, 48000, 96000), 1e-3 * last);
}

// ---------------------------------------------------------------- mode stages

TEST(NebuloState, SwellMutesTheTankAtAnOnsetAndFadesBackIn) {
    // One second of faint noise, then three seconds 250 times louder, about 48 dB: the step at
    // sample 48000 is the onset.
    std::vector<float> x = sig::noise(48000 * 4, 0.002, 3);
    const auto loud = sig::noise(48000 * 3, 0.5, 4);
    std::copy(loud.begin(), loud.end(), x.begin() + 48000);
    auto level = [&](Mode mode, std::size_t from, std::size_t to) {
        Nebulo n = settings(mode, 3.0f);
        n.predelay = 0.0f;
        NebuloState st = NebuloState::make(NEBULO_FS);
        return energy(run_mono(st, n, x), from, to);
    };
    // Hall has the same diffusion and modulation and a close size
    const std::size_t onset = 48000;
    // From 20 to 150 ms after the onset Swell must hold less than a twentieth of Hall's energy, 13
    // dB below it. The later window, 2.5 to 3 s after the onset, ends exactly with the input.
    EXPECT_LT(level(Mode::Swell, onset + 960, onset + 7200), 0.05 * level(Mode::Hall, onset + 960, onset + 7200));
    EXPECT_GT(level(Mode::Swell, onset + 120000, onset + 144000), 0.5 * level(Mode::Hall, onset + 120000, onset + 144000));
}

TEST(NebuloState, ShimmerShiftsTheFeedbackUpAnOctave) {
    auto octave_share = [](float interval) {
        Nebulo n = settings(Mode::Shimmer, 4.0f);
        n.interval = interval;
        n.shimmer = 1.0f;
        n.modulation = 0.0f;
        std::vector<float> x = sig::sine(400, NEBULO_FS, 48000 * 3, 0.5);
        // The tone stops after 0.5 s and the measurement starts at 1 s, so the ratio compares 800
        // Hz with 400 Hz in the tail alone. An interval of 0 gives the baseline for the same ratio
        // without a shift.
        std::fill(x.begin() + 24000, x.end(), 0.0f);
        NebuloState st = NebuloState::make(NEBULO_FS);
        const auto y = run_mono(st, n, x);
        return sig::amplitude_at(y.l, 800, NEBULO_FS, 48000, 144000) / sig::amplitude_at(y.l, 400, NEBULO_FS, 48000, 144000);
    };
    const double up = octave_share(12.0f), none = octave_share(0.0f);
    EXPECT_GT(up, 0.1);
    EXPECT_GT(up, 20.0 * none);
}

TEST(NebuloState, BloomAndCloudLengthenTheBuildUp) {
    // The bloom stage and Cloud's long diffusers spread the first echoes.
    auto centre = [](Mode mode) {
        NebuloState st = NebuloState::make(NEBULO_FS);
        Nebulo n = settings(mode, 3.0f);
        n.predelay = 0.0f;
        const auto y = run_mono(st, n, nebulo_impulse(48000 * 3));
        double t = 0, e = 0;
        for (std::size_t i = 0; i < y.l.size(); ++i) {
            const double p = static_cast<double>(y.l[i]) * y.l[i] + static_cast<double>(y.r[i]) * y.r[i];
            t += p * static_cast<double>(i);
            e += p;
        }
        // Energy-weighted mean time in samples: energy 3 at sample 100 and 1 at sample 300 give
        // 600 / 4 = 150. Decay and predelay are the same for the modes compared.
        return t / e;
    };
    const double room = centre(Mode::Room);
    EXPECT_GT(centre(Mode::Bloom), room);
    EXPECT_GT(centre(Mode::Cloud), room);
}

// ---------------------------------------------------------------- robustness

TEST(NebuloState, ExtremeSettingsStayFiniteAndBounded) {
    std::vector<float> x = sig::noise(48000, 1.0);
    for (std::size_t i = 10000; i < 12000; ++i) x[i] *= 30.0f;
    std::vector<Nebulo> extremes;
    for (std::size_t m = 0; m < nebulo::mode_count; ++m) {
        for (int variant = 0; variant < 4; ++variant) {
            Nebulo n = settings(static_cast<Mode>(m), 60.0f);
            // The variants push fields far above their ranges, far below them, to high but mostly
            // plausible values, and into a freeze that starts with an empty tank.
            switch (variant) {
                case 0: n.size = 1e6f, n.modulation = 50.0f, n.shimmer = 9.0f, n.interval = 200.0f; break;
                case 1: n.size = -1e6f, n.modulation = -5.0f, n.decay = 0.0f, n.interval = -200.0f; break;
                case 2: n.size = 1.0f, n.modulation = 1.0f, n.shimmer = 1.0f, n.tone = 1.0f, n.low_cut = 1e9f; break;
                default: n.size = -0.5f, n.freeze = true, n.predelay = -1.0f, n.mix = -1.0f; break;
            }
            extremes.push_back(n);
        }
    }
    for (const auto& n : extremes) {
        NebuloState st = NebuloState::make(NEBULO_FS);
        auto y = run_mono(st, n, x);
        // Runs on the same state, so the freeze catches a tank already filled by the extreme
        // settings while loud input goes on.
        Nebulo frozen = n;
        frozen.freeze = true;
        const auto z = run_mono(st, frozen, x);
        ASSERT_TRUE(sig::all_finite(y.l) && sig::all_finite(y.r) && sig::all_finite(z.l)) << static_cast<int>(n.mode);
        // Leaves out samples 10000 to 12999, the burst at thirty times the level and the 1000
        // samples after it, where a high peak is expected.
        EXPECT_LT(std::max(sig::peak(y.l, 0, 10000), sig::peak(y.l, 13000)), 50.0) << static_cast<int>(n.mode);
        EXPECT_LT(sig::peak(z.l), 50.0) << static_cast<int>(n.mode);
    }
}

TEST(NebuloState, DeterministicAndIndependentOfBlockSize) {
    const auto x = sig::noise(30000, 0.5);
    for (std::size_t m = 0; m < nebulo::mode_count; ++m) {
        const Nebulo n = settings(static_cast<Mode>(m), 3.0f, 0.6f);
        NebuloState a = NebuloState::make(NEBULO_FS), b = NebuloState::make(NEBULO_FS), c = NebuloState::make(NEBULO_FS);
        const auto ya = run(a, n, x, x, 0.8f, 512);
        const auto yb = run(b, n, x, x, 0.8f, 512);
        // 30000 samples in blocks of 37 make 811 blocks, the last of 30. Exact equality with
        // blocks of 512 fails as soon as something in the engine advances once per block instead
        // of once per sample.
        const auto yc = run(c, n, x, x, 0.8f, 37);
        EXPECT_EQ(ya.l, yb.l) << m;
        EXPECT_EQ(ya.r, yb.r) << m;
        EXPECT_EQ(ya.l, yc.l) << m;
    }
}

TEST(NebuloState, UnmadeStatePassesTheBlock) {
    // Built without make; even with the reverb on and fully wet, the input must come back
    // unchanged.
    NebuloState none;
    const auto x = sig::noise(512, 0.5);
    EXPECT_EQ(run_mono(none, settings(Mode::Shimmer), x).l, x);
}

TEST(NebuloState, OddSampleRatesWork) {
    for (double fs : {8000.0, 44100.0, 192000.0}) {
        // One state serves all modes at a rate, so the changes between modes are exercised as
        // well.
        NebuloState st = NebuloState::make(fs);
        for (std::size_t m = 0; m < nebulo::mode_count; ++m) {
            const auto y = run_mono(st, settings(static_cast<Mode>(m), 1.0f), sig::noise(4000, 0.5));
            EXPECT_TRUE(sig::all_finite(y.l)) << fs;
        }
    }
}

// ---------------------------------------------------------------- insert

insert::Fx fx_of(const std::string& text) {
    insert::Fx fx;
    // A failed read marks the test as failed but does not stop it, because the fatal ASSERT forms
    // cannot be used in a function that returns a value.
    EXPECT_EQ(json::read_document(text, fx), "") << text;
    return fx;
}

TEST(NebuloInsert, RunsSwitchedOnAndFollowsItsSettings) {
    EXPECT_EQ(nebulo::build_insert_state(fx_of(R"({"Glimmerloom":{}})"), 48000), nullptr);
    insert::Fx unread;
    EXPECT_NE(json::read_document(R"({"Nebulo":{"mode":"plate"}})", unread), "");  // names are exact
    const insert::Fx fx = fx_of(R"({"Nebulo":{"mode":"Room","mix":1}})");
    auto st = nebulo::build_insert_state(fx, 48000);
    ASSERT_NE(st, nullptr);
    EXPECT_STREQ(st->kind(), "Nebulo");

    // the record says off; the insert runs it on, like a plain state with on set
    Nebulo same;
    same.mode = Mode::Room;
    same.mix = 1.0f;
    same.on = true;
    NebuloState ref = NebuloState::make(48000);
    const auto x = sig::noise(4800, 0.5);
    auto l = x, r = x;
    st->process(fx, l.data(), r.data(), l.size(), 48000.0f, 120.0);
    // The insert took the 4800 samples in one call and the reference takes them in blocks of 512,
    // so this equality also relies on the output not depending on block size.
    EXPECT_EQ(l, run_mono(ref, same, x).l);

    // new settings are followed from the next block on
    auto dry = fx_of(R"({"Nebulo":{"mode":"Room","mix":0}})");
    // The buffers are refilled before each call, since processing overwrites them. The state is
    // kept, not rebuilt, so the new mix has to arrive with the settings passed to process.
    l = x, r = x;
    st->process(dry, l.data(), r.data(), l.size(), 48000.0f, 120.0);
    EXPECT_EQ(l, x);
    // another kind's settings leave the block alone
    l = x, r = x;
    st->process(fx_of(R"({"Glimmerloom":{}})"), l.data(), r.data(), l.size(), 48000.0f, 120.0);
    EXPECT_EQ(l, x);
}

}  // namespace
