// Not under the sanitizers: signal measurements of in-memory kernels only.
// The delay and the modulation effects measured: delay times against the
// tempo, comb and all-pass notches where the settings put them, LFO rates
// and sweep ranges read back from the signal, crusher steps and images by
// spectrum, and the rotary's bands and rotor rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "fx/delay/echo.hpp"
#include "fx/modulation/mod.hpp"
#include "signal.hpp"

using namespace fx_mod;

namespace {

constexpr std::uint32_t FX_MOD_DSP_FS = 48000;
constexpr double PI = std::numbers::pi;

// Runs a state over a stereo signal in 512-frame blocks.
template <class State, class Params, class... Tempo>
sig::Stereo run_blocks(State& st, const Params& p, sig::Stereo s, Tempo... tempo) {
    for (std::size_t i = 0; i < s.l.size(); i += 512) {
        const std::size_t m = std::min<std::size_t>(512, s.l.size() - i);
        st.process(p, s.l.data() + i, s.r.data() + i, m, static_cast<float>(FX_MOD_DSP_FS), tempo...);
    }
    return s;
}

sig::Stereo impulse(std::size_t n, float left = 0.5f, float right = 0.5f) {
    sig::Stereo s(n);
    s.l[0] = left;
    s.r[0] = right;
    return s;
}

std::size_t argmax(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, v.size());
    std::size_t k = from;
    for (std::size_t i = from; i < to; ++i)
        if (std::abs(v[i]) > std::abs(v[k])) k = i;
    return k;
}

// Steady gain in dB of a sine at hz through a fresh state (second half measured).
template <class State, class Params, class... Tempo>
double gain_db(State st, const Params& p, double hz, Tempo... tempo) {
    const std::size_t n = FX_MOD_DSP_FS / 2;
    const auto out = run_blocks(st, p, sig::Stereo(sig::sine(hz, FX_MOD_DSP_FS, n, 0.25), sig::sine(hz, FX_MOD_DSP_FS, n, 0.25)), tempo...);
    return sig::db(sig::amplitude_at(out.l, hz, FX_MOD_DSP_FS, n / 2) / 0.25);
}

// The delay (in samples) by which a sine at hz comes out, window by window:
// its phase against the input's, unwrapped. Windows hold whole cycles.
// `about` picks the whole number of cycles of the first window.
std::vector<double> delay_track(const std::vector<float>& out, double hz, std::size_t win, std::size_t from,
                                double about) {
    std::vector<double> d;
    double last = 0.0;
    bool first = true;
    for (std::size_t s = from; s + win <= out.size(); s += win) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < win; ++i) {
            const double ph = 2.0 * PI * hz * static_cast<double>(s + i) / FX_MOD_DSP_FS;
            re += out[s + i] * std::cos(ph);
            im += out[s + i] * std::sin(ph);
        }
        // The input is sin(wt); out = sin(w(t - D)) gives the phase wD.
        double ph = std::atan2(-re, im);
        const double ref = first ? 2.0 * PI * hz * about / FX_MOD_DSP_FS : last;
        while (ph - ref > PI) ph -= 2.0 * PI;
        while (ph - ref < -PI) ph += 2.0 * PI;
        first = false;
        last = ph;
        d.push_back(ph / (2.0 * PI * hz) * FX_MOD_DSP_FS);
    }
    return d;
}

// Cycles per second of a track sampled every `win` frames: crossings of its mean.
double track_rate(const std::vector<double>& t, std::size_t win) {
    double mean = 0.0;
    for (double x : t) mean += x;
    mean /= static_cast<double>(t.size());
    std::vector<std::size_t> ups;
    for (std::size_t i = 1; i < t.size(); ++i)
        if (t[i - 1] < mean && t[i] >= mean) ups.push_back(i);
    if (ups.size() < 2) return 0.0;
    const double span = static_cast<double>(ups.back() - ups.front()) * static_cast<double>(win) / FX_MOD_DSP_FS;
    return static_cast<double>(ups.size() - 1) / span;
}

// Frames between successive deep minima of a level envelope of windows of `win`.
std::vector<std::size_t> minima(const std::vector<float>& v, std::size_t win, double below) {
    std::vector<double> env;
    for (std::size_t s = 0; s + win <= v.size(); s += win) env.push_back(sig::rms(v.data() + s, win));
    std::vector<std::size_t> at;
    for (std::size_t i = 1; i + 1 < env.size(); ++i)
        if (env[i] < below && env[i] <= env[i - 1] && env[i] < env[i + 1]) at.push_back(i * win);
    return at;
}

}  // namespace

// ------------------------------------------------------------------ delay

TEST(Echo, SyncedTimesAreSampleExactAgainstTheTempo) {
    struct Case {
        echo::Note note;
        echo::Feel feel;
        double tempo;
        std::size_t frames;
    };
    using N = echo::Note;
    using F = echo::Feel;
    for (const Case& c : {Case{N::Eighth, F::Dotted, 120.0, 18000}, Case{N::Quarter, F::Triplet, 100.0, 19200},
                          Case{N::Sixteenth, F::Straight, 150.0, 4800}, Case{N::ThirtySecond, F::Dotted, 90.0, 6000},
                          Case{N::Whole, F::Straight, 10.0, 192000}, Case{N::Half, F::Straight, 0.0, 192000}}) {
        echo::Echo e;
        e.mode = echo::EchoMode::Digital;
        e.note = c.note;
        e.feel = c.feel;
        e.mix = 1.0f;
        e.feedback = 0.0f;
        e.low_cut_hz = 10.0f;
        e.high_cut_hz = 20000.0f;
        auto st = echo::EchoState::make(FX_MOD_DSP_FS);
        const auto out = run_blocks(st, e, impulse(c.frames + 2000), c.tempo);
        EXPECT_EQ(argmax(out.l), c.frames) << c.tempo;
        EXPECT_NEAR(out.l[c.frames], 0.5f, 1e-6f);
        EXPECT_EQ(out.l[c.frames - 1], 0.0f);
    }
    echo::Echo free;
    free.sync = false;
    free.time_ms = 0.5f;
    EXPECT_DOUBLE_EQ(echo::delay_seconds(free, 120.0), 0.001);
}

TEST(Echo, MixZeroPassesTheInputExactly) {
    echo::Echo e;
    e.mix = 0.0f;
    auto st = echo::EchoState::make(FX_MOD_DSP_FS);
    const sig::Stereo in(sig::noise(8000, 0.5, 1), sig::noise(8000, 0.5, 2));
    const auto out = run_blocks(st, e, in, 120.0);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
}

TEST(Echo, PingPongAlternatesAndOffsetDelaysTheRight) {
    echo::Echo e;
    e.mode = echo::EchoMode::Digital;
    e.sync = false;
    e.time_ms = 100.0f;  // 4800 frames
    e.mix = 1.0f;
    e.feedback = 0.5f;
    e.ping_pong = true;
    e.low_cut_hz = 10.0f;
    e.high_cut_hz = 20000.0f;
    auto st = echo::EchoState::make(FX_MOD_DSP_FS);
    const auto out = run_blocks(st, e, impulse(4 * 4800 + 100, 0.8f, 0.0f), 120.0);
    // The left-only input enters as its mono half on the left.
    for (std::size_t k = 1; k <= 3; ++k) {
        const bool left = k % 2 == 1;
        const auto& on = left ? out.l : out.r;
        const auto& off = left ? out.r : out.l;
        EXPECT_NEAR(on[k * 4800], 0.4 * std::pow(0.5, k - 1), 1e-6) << k;
        EXPECT_NEAR(off[k * 4800], 0.0, 1e-9) << k;
    }

    echo::Echo o = e;
    o.ping_pong = false;
    o.feedback = 0.0f;
    o.offset_ms = 20.0f;
    auto st2 = echo::EchoState::make(FX_MOD_DSP_FS);
    const auto out2 = run_blocks(st2, o, impulse(6000), 120.0);
    EXPECT_EQ(argmax(out2.l), 4800u - 480u);
    EXPECT_EQ(argmax(out2.r), 4800u + 480u);
}

TEST(Echo, RepeatsStayBoundedAndFreezeShutsTheInputOut) {
    echo::Echo e;
    e.mode = echo::EchoMode::Digital;
    e.sync = false;
    e.time_ms = 50.0f;
    e.feedback = 1.2f;
    e.mix = 1.0f;
    auto st = echo::EchoState::make(FX_MOD_DSP_FS);
    auto out = run_blocks(st, e, sig::Stereo(sig::sine(300, FX_MOD_DSP_FS, FX_MOD_DSP_FS * 2, 0.5), sig::sine(300, FX_MOD_DSP_FS, FX_MOD_DSP_FS * 2, 0.5)), 120.0);
    EXPECT_TRUE(sig::all_finite(out.l));
    EXPECT_LT(sig::peak(out.l, FX_MOD_DSP_FS), 1.0);
    EXPECT_GT(sig::peak(out.l, FX_MOD_DSP_FS), 0.7);  // the repeats did grow into the clipper

    // Freeze: the loop holds what it had; a new tone no longer enters.
    echo::Echo f;
    f.mode = echo::EchoMode::Digital;
    f.sync = false;
    f.time_ms = 100.0f;
    f.feedback = 0.3f;
    f.mix = 1.0f;
    f.low_cut_hz = 10.0f;
    f.high_cut_hz = 20000.0f;
    auto fs = echo::EchoState::make(FX_MOD_DSP_FS);
    run_blocks(fs, f, sig::Stereo(sig::sine(500, FX_MOD_DSP_FS, FX_MOD_DSP_FS, 0.3), sig::sine(500, FX_MOD_DSP_FS, FX_MOD_DSP_FS, 0.3)), 120.0);
    f.freeze = true;
    run_blocks(fs, f, sig::Stereo(FX_MOD_DSP_FS / 4), 120.0);  // the freeze glides in over a few tens of ms
    const auto held = run_blocks(fs, f, sig::Stereo(sig::sine(2000, FX_MOD_DSP_FS, FX_MOD_DSP_FS, 0.3), sig::sine(2000, FX_MOD_DSP_FS, FX_MOD_DSP_FS, 0.3)), 120.0);
    const double kept = sig::amplitude_at(held.l, 500, FX_MOD_DSP_FS, FX_MOD_DSP_FS / 2);
    const double entered = sig::amplitude_at(held.l, 2000, FX_MOD_DSP_FS, FX_MOD_DSP_FS / 2);
    EXPECT_GT(kept, 0.1);
    EXPECT_LT(entered, 0.01 * kept);
}

TEST(Echo, DuckingLowersTheRepeatsUnderLoudInput) {
    auto wet_level = [](float duck) {
        echo::Echo e;
        e.mode = echo::EchoMode::Digital;
        e.mix = 1.0f;
        e.duck = duck;
        auto st = echo::EchoState::make(FX_MOD_DSP_FS);
        const auto out = run_blocks(st, e, sig::Stereo(sig::sine(440, FX_MOD_DSP_FS, FX_MOD_DSP_FS, 0.5), sig::sine(440, FX_MOD_DSP_FS, FX_MOD_DSP_FS, 0.5)), 120.0);
        return sig::rms(out.l, FX_MOD_DSP_FS / 2);
    };
    // Full ducking at a level above -15 dBFS takes 36 dB off the repeats.
    EXPECT_NEAR(sig::db(wet_level(1.0f) / wet_level(0.0f)), -36.0, 1.0);
}

// ------------------------------------------------------------------ shared

TEST(ModShared, TempoSyncRatesAndClamps) {
    EXPECT_DOUBLE_EQ(synced_rate(120.0, Division::Quarter), 2.0);
    EXPECT_DOUBLE_EQ(synced_rate(120.0, Division::Bars4), 0.125);
    EXPECT_DOUBLE_EQ(synced_rate(0.0, Division::Quarter), 1.0 / 60.0);
    EXPECT_DOUBLE_EQ(synced_rate(2000.0, Division::Quarter), 999.0 / 60.0);
    EXPECT_EQ(rate_text(true, Division::SixteenthT, 5.0f), "1/16T");
    EXPECT_EQ(rate_text(false, Division::Bar1, 0.35f), "0.35 Hz");
    EXPECT_EQ(rate_text(false, Division::Bar1, 2.5f), "2.5 Hz");
    EXPECT_EQ(slower(Division::Bars4), Division::Bars4);
    EXPECT_EQ(faster(Division::ThirtySecond), Division::ThirtySecond);
    EXPECT_EQ(soft_clip(0.5), 0.5);
    EXPECT_LT(soft_clip(1.5), 1.0);
    EXPECT_GT(soft_clip(1.5), 0.98);
    EXPECT_LE(soft_clip(-100.0), -0.999);
    EXPECT_TRUE(std::isnan(soft_clip(std::nan(""))));

    DelayLine d = DelayLine::make(FX_MOD_DSP_FS, 0.03);
    EXPECT_EQ(d.size(), 2048u);
    for (int i = 0; i < 100; ++i) d.write(i);
    EXPECT_DOUBLE_EQ(d.read_cubic(0.2, d.w), 98.0);   // below one sample reads at one
    EXPECT_DOUBLE_EQ(d.read_cubic(3.5, d.w), 95.5);   // a ramp is read exactly between samples
    d.write(1e-26);
    EXPECT_EQ(d.buf[d.w], 0.0f);
}

// ------------------------------------------------------------------ phaser

TEST(Phaser, StaticNotchesSitWhereTheStagesPutThem) {
    // Two stages turn half a cycle at the centre: a notch there with mix 0.5.
    PhaserParams p;
    p.depth = 0.0f;
    p.feedback = 0.0f;
    p.stages = 2;
    p.centre_hz = 1000.0f;
    EXPECT_LT(gain_db(PhaserState{}, p, 1000.0, 120.0), -40.0);
    EXPECT_GT(gain_db(PhaserState{}, p, 150.0, 120.0), -1.5);
    // Four stages: notches where each stage turns by 45 and by 135 degrees.
    p.stages = 4;
    const double t = std::tan(PI * 1000.0 / FX_MOD_DSP_FS);
    for (double k : {std::tan(PI / 8.0), std::tan(3.0 * PI / 8.0)}) {
        const double notch = std::atan(k * t) * FX_MOD_DSP_FS / PI;
        EXPECT_LT(gain_db(PhaserState{}, p, notch, 120.0), -40.0) << notch;
    }
    EXPECT_GT(gain_db(PhaserState{}, p, 1000.0, 120.0), -1.0);
    // Mix 0 is the input exactly.
    p.mix = 0.0f;
    PhaserState st;
    const sig::Stereo in(sig::noise(4096, 0.5, 3), sig::noise(4096, 0.5, 4));
    const auto out = run_blocks(st, p, in, 120.0);
    EXPECT_EQ(out.l, in.l);
}

TEST(Phaser, SweepRunsAtTheSyncedAndFreeRates) {
    // A tone an octave over the centre is notched once per LFO cycle, at the
    // sweep's top: the notches come one LFO period apart.
    struct Case {
        bool sync;
        float rate;
        double tempo;
        double period_s;
    };
    for (const Case& c : {Case{true, 9.0f, 120.0, 0.5}, Case{true, 9.0f, 90.0, 2.0 / 3.0}, Case{false, 1.25f, 0, 0.8}}) {
        PhaserParams p;
        p.stages = 2;
        p.feedback = 0.0f;
        p.centre_hz = 1000.0f;
        p.depth = 0.4f;  // one octave either side
        p.sync = c.sync;
        p.division = Division::Quarter;
        p.rate_hz = c.rate;
        PhaserState st;
        const std::size_t n = 4 * FX_MOD_DSP_FS;
        const auto out = run_blocks(st, p, sig::Stereo(sig::sine(2000, FX_MOD_DSP_FS, n, 0.5), sig::sine(2000, FX_MOD_DSP_FS, n, 0.5)), c.tempo);
        const auto at = minima(out.l, 48, 0.05);
        ASSERT_GE(at.size(), 3u) << c.period_s;
        for (std::size_t i = 1; i < at.size(); ++i)
            EXPECT_NEAR(static_cast<double>(at[i] - at[i - 1]) / FX_MOD_DSP_FS, c.period_s, 0.004) << c.period_s;
    }
}

TEST(Phaser, FeedbackStaysBoundedAndStagesReturnFromSilence) {
    PhaserParams p;
    p.feedback = 0.95f;
    p.stages = 12;
    p.mix = 1.0f;
    PhaserState st;
    const auto out = run_blocks(st, p, sig::Stereo(sig::noise(FX_MOD_DSP_FS, 4.0, 5), sig::noise(FX_MOD_DSP_FS, 4.0, 6)), 120.0);
    EXPECT_TRUE(sig::all_finite(out.l));
    EXPECT_LE(std::abs(st.fb_l), 1.0);
    p.stages = 4;
    run_blocks(st, p, sig::Stereo(512), 120.0);
    for (std::size_t k = 4; k < 12; ++k) EXPECT_EQ(st.mem_l[k], 0.0);
}

// ------------------------------------------------------------------ flanger

TEST(Flanger, StaticCombAndThroughZeroTap) {
    FlangerParams p;
    p.depth = 0.0f;
    p.manual_ms = 1.0f;  // notches at 500, 1500, ... Hz
    p.feedback = 0.0f;
    EXPECT_LT(gain_db(FlangerState::make(FX_MOD_DSP_FS), p, 500.0, 120.0), -40.0);
    EXPECT_LT(gain_db(FlangerState::make(FX_MOD_DSP_FS), p, 1500.0, 120.0), -40.0);
    EXPECT_NEAR(gain_db(FlangerState::make(FX_MOD_DSP_FS), p, 1000.0, 120.0), 0.0, 0.1);
    p.manual_ms = 0.01f;  // held to 0.05 ms: the first notch at 10 kHz
    EXPECT_LT(gain_db(FlangerState::make(FX_MOD_DSP_FS), p, 10000.0, 120.0), -30.0);

    // Through zero with no depth: a plain 3.2 ms delay (153.6 frames).
    FlangerParams tz = p;
    tz.through_zero = true;
    tz.mix = 1.0f;
    auto st = FlangerState::make(FX_MOD_DSP_FS);
    const auto d = delay_track(run_blocks(st, tz, sig::Stereo(sig::sine(100, FX_MOD_DSP_FS, FX_MOD_DSP_FS, 0.5), sig::sine(100, FX_MOD_DSP_FS, FX_MOD_DSP_FS, 0.5)), 120.0).l,
                               100.0, 480, 4800, 153.6);
    for (double x : d) EXPECT_NEAR(x, 153.6, 0.05);
}

TEST(Flanger, SweepRangeAndRateFollowTheSettings) {
    for (bool sync : {false, true}) {
        FlangerParams p;
        p.feedback = 0.0f;
        p.mix = 1.0f;
        p.manual_ms = 2.0f;
        p.depth = 0.5f;  // 2 to 5 ms
        p.shape = LfoShape::Sine;
        p.rate_hz = 1.5f;
        p.sync = sync;
        p.division = Division::EighthT;  // 3 beats a second at 60 BPM
        auto st = FlangerState::make(FX_MOD_DSP_FS);
        const std::size_t n = 4 * FX_MOD_DSP_FS;
        const auto out = run_blocks(st, p, sig::Stereo(sig::sine(100, FX_MOD_DSP_FS, n, 0.5), sig::sine(100, FX_MOD_DSP_FS, n, 0.5)), 60.0);
        const auto d = delay_track(out.l, 100.0, 480, 4800, 168.0);
        const auto [lo, hi] = std::minmax_element(d.begin(), d.end());
        EXPECT_NEAR(*lo, 96.0, 3.0);
        EXPECT_NEAR(*hi, 240.0, 3.0);
        EXPECT_NEAR(track_rate(d, 480), sync ? 3.0 : 1.5, 0.05);
    }
}

TEST(Flanger, DcInTheFeedbackPathDoesNotBuildUp) {
    FlangerParams p;
    p.feedback = 0.95f;
    p.mix = 1.0f;
    auto st = FlangerState::make(FX_MOD_DSP_FS);
    const auto out = run_blocks(st, p, sig::Stereo(std::vector<float>(2 * FX_MOD_DSP_FS, 0.5f), std::vector<float>(2 * FX_MOD_DSP_FS, 0.5f)), 120.0);
    EXPECT_NEAR(sig::rms(out.l, FX_MOD_DSP_FS), 0.5, 0.02);
}

// ------------------------------------------------------------------ chorus

TEST(Chorus, VoicesSwingAroundTheCentreAtTheirRate) {
    ChorusParams p;
    p.voices = 1;
    p.depth = 0.5f;
    p.delay_ms = 9.0f;  // swing min(0.85 x 9, 4) x 0.5 = 2 ms
    p.rate_hz = 2.0f;
    p.mix = 1.0f;
    p.darken = 0.0f;
    p.warmth = 0.0f;
    auto st = ChorusState::make(FX_MOD_DSP_FS);
    const std::size_t n = 4 * FX_MOD_DSP_FS;
    const auto out = run_blocks(st, p, sig::Stereo(sig::sine(100, FX_MOD_DSP_FS, n, 0.5), sig::sine(100, FX_MOD_DSP_FS, n, 0.5)), 120.0);
    const auto d = delay_track(out.l, 100.0, 480, 4800, 432.0);
    const auto [lo, hi] = std::minmax_element(d.begin(), d.end());
    EXPECT_NEAR((*lo + *hi) / 2.0, 432.0, 3.0);
    EXPECT_NEAR((*hi - *lo) / 2.0, 96.0, 3.0);
    EXPECT_NEAR(track_rate(d, 480), 2.0, 0.05);

    // Synced: a half note at 120 BPM is 1 Hz.
    p.sync = true;
    p.division = Division::Half;
    auto st2 = ChorusState::make(FX_MOD_DSP_FS);
    const auto out2 = run_blocks(st2, p, sig::Stereo(sig::sine(100, FX_MOD_DSP_FS, n, 0.5), sig::sine(100, FX_MOD_DSP_FS, n, 0.5)), 120.0);
    EXPECT_NEAR(track_rate(delay_track(out2.l, 100.0, 480, 4800, 432.0), 480), 1.0, 0.05);
}

TEST(Chorus, NoDepthIsAStaticDelayAndNoWidthIsMono) {
    ChorusParams p;
    p.voices = 3;
    p.depth = 0.0f;
    p.mix = 1.0f;
    p.darken = 0.0f;
    p.warmth = 0.0f;
    p.delay_ms = 1.0f;  // held to 1.5 ms: 72 frames
    auto st = ChorusState::make(FX_MOD_DSP_FS);
    const auto out = run_blocks(st, p, impulse(200), 120.0);
    EXPECT_EQ(argmax(out.l), 72u);
    EXPECT_NEAR(out.l[72], 0.5 * std::sqrt(3.0), 1e-5);

    ChorusParams w;
    w.width = 0.0f;
    auto a = ChorusState::make(FX_MOD_DSP_FS);
    const auto mono = run_blocks(a, w, sig::Stereo(sig::noise(FX_MOD_DSP_FS, 0.5, 7), sig::noise(FX_MOD_DSP_FS, 0.5, 7)), 120.0);
    EXPECT_EQ(mono.l, mono.r);
}

// ------------------------------------------------------------------ ensemble

TEST(Ensemble, StaticVoicesMonoFoldAndStereoSpread) {
    EnsembleParams p;
    p.depth = 0.0f;
    p.mix = 1.0f;
    p.tone = 0.0f;
    p.mono_input = false;
    auto st = EnsembleState::make(FX_MOD_DSP_FS);
    const auto out = run_blocks(st, p, impulse(400));
    EXPECT_EQ(argmax(out.l), 288u);  // 6 ms
    EXPECT_NEAR(out.l[288], 0.5 * std::sqrt(3.0), 1e-5);

    // Opposite inputs fold to silence; only the dry part is left.
    EnsembleParams m;
    m.mix = 1.0f;
    auto st2 = EnsembleState::make(FX_MOD_DSP_FS);
    auto in = sig::noise(FX_MOD_DSP_FS / 2, 0.5, 8);
    std::vector<float> neg(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) neg[i] = -in[i];
    const auto folded = run_blocks(st2, m, sig::Stereo(in, neg));
    EXPECT_LT(sig::peak(folded.l), 1e-6);

    // A mono source comes out wide: the channels differ, at about the input level.
    EnsembleParams wide;
    auto st3 = EnsembleState::make(FX_MOD_DSP_FS);
    const auto s = sig::sine(440, FX_MOD_DSP_FS, 2 * FX_MOD_DSP_FS, 0.3);
    const auto w = run_blocks(st3, wide, sig::Stereo(s, s));
    std::vector<float> diff(w.l.size());
    for (std::size_t i = 0; i < diff.size(); ++i) diff[i] = w.l[i] - w.r[i];
    EXPECT_GT(sig::rms(diff, FX_MOD_DSP_FS), 0.05);
    EXPECT_NEAR(sig::db(sig::rms(w.l, FX_MOD_DSP_FS) / sig::rms(s, FX_MOD_DSP_FS)), 0.0, 3.0);
    EXPECT_NEAR(std::hypot(st3.chorus_re, st3.chorus_im), 1.0, 1e-12);

    // No width: both wet channels are their mid.
    EnsembleParams narrow;
    narrow.width = 0.0f;
    narrow.mix = 1.0f;
    auto st4 = EnsembleState::make(FX_MOD_DSP_FS);
    const auto n = run_blocks(st4, narrow, sig::Stereo(sig::noise(FX_MOD_DSP_FS / 4, 0.5, 11), sig::noise(FX_MOD_DSP_FS / 4, 0.5, 12)));
    EXPECT_EQ(n.l, n.r);
}

// ------------------------------------------------------------------ rotary

TEST(Rotary, StillRotorsRecombineTheBandsFlat) {
    RotaryParams p;
    p.horn_am = p.drum_am = p.horn_doppler = p.drum_doppler = 0.0f;
    p.distance = 0.0f;
    for (double hz : {100.0, 800.0, 3000.0}) EXPECT_NEAR(gain_db(RotaryState::make(FX_MOD_DSP_FS), p, hz), 0.0, 0.3) << hz;
    // Balance: +1 keeps the horn only, -1 the drum only.
    p.balance = 1.0f;
    EXPECT_LT(gain_db(RotaryState::make(FX_MOD_DSP_FS), p, 100.0), -25.0);
    EXPECT_NEAR(gain_db(RotaryState::make(FX_MOD_DSP_FS), p, 5000.0), 0.0, 0.5);
    p.balance = -1.0f;
    EXPECT_NEAR(gain_db(RotaryState::make(FX_MOD_DSP_FS), p, 100.0), 0.0, 0.5);
    EXPECT_LT(gain_db(RotaryState::make(FX_MOD_DSP_FS), p, 5000.0), -25.0);
}

TEST(Rotary, HornModulatesAtItsRotationRate) {
    for (float hz : {0.8f, 6.7f}) {
        RotaryParams p;
        p.speed = hz < 1.0f ? RotorSpeed::Slow : RotorSpeed::Fast;
        p.balance = 1.0f;  // the horn alone
        p.horn_doppler = 0.0f;
        p.horn_am = 1.0f;
        p.distance = 0.0f;
        auto st = RotaryState::make(FX_MOD_DSP_FS);
        const std::size_t n = 6 * FX_MOD_DSP_FS;
        const auto out = run_blocks(st, p, sig::Stereo(sig::sine(3000, FX_MOD_DSP_FS, n, 0.3), sig::sine(3000, FX_MOD_DSP_FS, n, 0.3)));
        std::vector<double> env;
        for (std::size_t s = FX_MOD_DSP_FS / 10; s + 480 <= n; s += 480) env.push_back(sig::rms(out.l.data() + s, 480));
        EXPECT_NEAR(track_rate(env, 480), hz, hz * 0.02);
    }
}

TEST(Rotary, StopCoastsDownAndHoldsTheAngle) {
    RotaryParams p;
    p.speed = RotorSpeed::Fast;
    auto st = RotaryState::make(FX_MOD_DSP_FS);
    run_blocks(st, p, sig::Stereo(FX_MOD_DSP_FS / 10));
    EXPECT_NEAR(st.horn_speed, 6.7, 1e-6);
    p.speed = RotorSpeed::Stop;
    run_blocks(st, p, sig::Stereo(FX_MOD_DSP_FS));
    EXPECT_GT(st.horn_speed, 0.3);  // a second later, still turning
    EXPECT_LT(st.horn_speed, 6.7 * 0.5);
    run_blocks(st, p, sig::Stereo(20 * FX_MOD_DSP_FS));
    const double angle = st.horn_angle;
    run_blocks(st, p, sig::Stereo(FX_MOD_DSP_FS));
    EXPECT_NEAR(st.horn_angle, angle, 1e-3);
    EXPECT_LT(st.horn_speed, 1e-3);
}

// ------------------------------------------------------------------ crusher

TEST(Crusher, QuantiserNoiseFollowsTheBitDepth) {
    for (float bits : {4.0f, 6.5f, 8.0f, 12.0f}) {
        CrusherParams p;
        p.bits = bits;
        p.rate_hz = 96000.0f;  // no rate reduction at 48 kHz
        CrusherState st;
        const auto in = sig::sine(997, FX_MOD_DSP_FS, FX_MOD_DSP_FS / 2, 0.8);
        const auto out = run_blocks(st, p, sig::Stereo(in, in));
        std::vector<float> err(in.size());
        for (std::size_t i = 0; i < in.size(); ++i) err[i] = out.l[i] - in[i];
        const double q = std::exp2(1.0 - bits);
        EXPECT_NEAR(sig::rms(err) / (q / std::sqrt(12.0)), 1.0, 0.15) << bits;
        // Every sample sits on the grid.
        for (std::size_t i = 0; i < out.l.size(); i += 37)
            EXPECT_NEAR(out.l[i] / q, std::round(out.l[i] / q), 1e-3) << bits;
    }
}

TEST(Crusher, RateReductionMakesImagesAroundTheHoldRate) {
    CrusherParams p;
    p.bits = 24.0f;
    p.rate_hz = 8000.0f;
    p.anti_alias = false;
    CrusherState st;
    const auto in = sig::sine(1000, FX_MOD_DSP_FS, FX_MOD_DSP_FS / 2, 0.5);
    const auto out = run_blocks(st, p, sig::Stereo(in, in));
    // Holds of six samples: images at 8000 +- 1000 Hz with the hold's sinc weight.
    const double f0 = sig::amplitude_at(out.l, 1000, FX_MOD_DSP_FS, FX_MOD_DSP_FS / 4);
    const double img = sig::amplitude_at(out.l, 7000, FX_MOD_DSP_FS, FX_MOD_DSP_FS / 4);
    const double sinc = [](double x) { return std::sin(PI * x) / (PI * x); }(7000.0 / 8000.0) /
                        [](double x) { return std::sin(PI * x) / (PI * x); }(1000.0 / 8000.0);
    EXPECT_NEAR(img / f0, sinc, 0.02);
    EXPECT_LT(sig::amplitude_at(out.l, 5000, FX_MOD_DSP_FS, FX_MOD_DSP_FS / 4), 1e-3);
    // A 7 kHz tone folds down to 1 kHz; the anti-alias filter keeps it out.
    auto alias = [&](bool on) {
        p.anti_alias = on;
        CrusherState s;
        const auto hi = sig::sine(7000, FX_MOD_DSP_FS, FX_MOD_DSP_FS / 2, 0.5);
        return sig::amplitude_at(run_blocks(s, p, sig::Stereo(hi, hi)).l, 1000, FX_MOD_DSP_FS, FX_MOD_DSP_FS / 4);
    };
    EXPECT_GT(alias(false), 0.05);
    EXPECT_LT(alias(true), 0.1 * alias(false));
}

TEST(Crusher, JitterDitherToneAndMix) {
    // Jitter 0: holds exactly periodic; a rising ramp shows equal steps.
    CrusherParams p;
    p.bits = 24.0f;
    p.rate_hz = 6000.0f;  // eight frames a hold
    p.anti_alias = false;
    CrusherState st;
    std::vector<float> ramp(4000);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) * 1e-4f;
    const auto held = run_blocks(st, p, sig::Stereo(ramp, ramp));
    std::vector<std::size_t> changes;
    for (std::size_t i = 1; i < held.l.size(); ++i)
        if (held.l[i] != held.l[i - 1]) changes.push_back(i);
    for (std::size_t i = 1; i < changes.size(); ++i) EXPECT_EQ(changes[i] - changes[i - 1], 8u);
    // Jitter 1: each hold lasts between two thirds of and twice the period.
    p.jitter = 1.0f;
    CrusherState js;
    const auto jit = run_blocks(js, p, sig::Stereo(ramp, ramp));
    changes.clear();
    for (std::size_t i = 1; i < jit.l.size(); ++i)
        if (jit.l[i] != jit.l[i - 1]) changes.push_back(i);
    std::size_t shortest = 100, longest = 0;
    for (std::size_t i = 1; i < changes.size(); ++i) {
        shortest = std::min(shortest, changes[i] - changes[i - 1]);
        longest = std::max(longest, changes[i] - changes[i - 1]);
    }
    EXPECT_GE(shortest, 5u);
    EXPECT_LE(longest, 17u);
    EXPECT_NE(shortest, longest);

    // Dither on silence: noise of about one step.
    CrusherParams d;
    d.dither = true;
    d.rate_hz = 96000.0f;
    CrusherState ds;
    const auto noise = run_blocks(ds, d, sig::Stereo(FX_MOD_DSP_FS / 4));
    const double q = std::exp2(1.0 - 8.0);
    EXPECT_GT(sig::rms(noise.l), 0.3 * q);
    EXPECT_LT(sig::peak(noise.l), 2.5 * q);

    // Tone 0 low-passes at 400 Hz; mix 0 is the input exactly.
    CrusherParams t;
    t.bits = 24.0f;
    t.rate_hz = 96000.0f;
    t.tone = 0.0f;
    EXPECT_NEAR(gain_db(CrusherState{}, t, 400.0), -3.0, 0.3);
    EXPECT_LT(gain_db(CrusherState{}, t, 4000.0), -35.0);
    t.mix = 0.0f;
    CrusherState ms;
    const sig::Stereo in(sig::noise(2048, 0.5, 9), sig::noise(2048, 0.5, 10));
    EXPECT_EQ(run_blocks(ms, t, in).l, in.l);
}
