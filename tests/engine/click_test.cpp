/*
 * Starts metronome clicks on engine::Click and measures what comes out: pitch, length, level, pan
 * and noise. A test builds a ClickTrack with settings(), starts a voice for one beat and has it
 * render into a stereo pair, mostly by way of play(); tests that need two starts, several ranges
 * or the voice's state drive Click themselves. start() has to come before render(), and the voice
 * keeps its place from one render() to the next, so the order of these calls decides what each
 * buffer holds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/engine.hpp"
#include "signal.hpp"

namespace {

using engine::Click;
using model::ClickSound;
using model::ClickTrack;
using Pair = sig::Stereo;
using sig::rms;

constexpr float RATE = 48000.0f;

// With the defaults the accent switch is on, so an unaccented click plays at 0.75 of full level;
// level comparisons have to take both sides from the same case or allow for that factor.
ClickTrack settings(ClickSound sound, bool accent_switch = true, float volume_db = 0.0f, float pan = 0.0f) {
    ClickTrack c;
    c.sound = sound;
    c.accent = accent_switch;
    c.volume_db = volume_db;
    c.pan = pan;
    return c;
}

// Starts a click and renders it into a fresh pair of n frames.
Pair play(const ClickTrack& c, bool accented, std::int64_t beat = 0, std::size_t n = 8000, float rate = RATE) {
    Click k;
    k.start(c, Click::Entry{0, accented, beat}, rate);
    Pair p(n);
    k.render(c, p.l.data(), p.r.data(), 0, n, rate);
    return p;
}

// Frequency (1 Hz steps) with the strongest component between lo and hi.
double peak_frequency(const std::vector<float>& x, double lo, double hi) {
    // Correlates the samples with a complex sine at each whole frequency and keeps the largest
    // magnitude. For silence no sum exceeds 0, so the result is lo.
    double best = 0.0, best_f = lo;
    for (double f = lo; f <= hi; f += 1.0) {
        std::complex<double> acc{0.0, 0.0};
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double ph = -2.0 * std::numbers::pi * f * static_cast<double>(i) / RATE;
            acc += double(x[i]) * std::complex<double>(std::cos(ph), std::sin(ph));
        }
        if (std::abs(acc) > best) {
            best = std::abs(acc);
            best_f = f;
        }
    }
    return best_f;
}

// Strongest normalised autocorrelation over lags of 2 frames up to 20 ms:
// near 1 for a pitched sound, near 0 for noise.
double periodicity(const std::vector<float>& x) {
    double energy = 0.0;
    for (float v : x) energy += double(v) * v;
    double best = 0.0;
    // The sum runs over the overlap only while the energy is that of the whole signal, so a
    // decaying tone stays below 1, hence limits such as 0.8. A 1320 Hz beep peaks near lag 36, as
    // 48000 / 1320 = 36.4. For silence s / energy is NaN, which std::max drops in favour of best,
    // and the result is 0.
    for (std::size_t lag = 2; lag < 960; ++lag) {
        double s = 0.0;
        for (std::size_t i = 0; i + lag < x.size(); ++i) s += double(x[i]) * x[i + lag];
        best = std::max(best, s / energy);
    }
    return best;
}

// One past the last frame that is not exactly zero, or 0 for silence. Zeros inside the sound count
// as part of it.
std::size_t sounding_frames(const std::vector<float>& x) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f) last = i + 1;
    return last;
}

TEST(Click, PitchOfEachSound) {
    struct Case {
        ClickSound sound;
        bool accented;
        double hz;
    };
    const Case cases[] = {
        {ClickSound::Beep, false, 1320}, {ClickSound::Beep, true, 1760},   {ClickSound::Wood, false, 900},
        {ClickSound::Wood, true, 1250},  {ClickSound::Rim, false, 1500},   {ClickSound::Rim, true, 1900},
        {ClickSound::Cowbell, false, 800}, {ClickSound::Cowbell, true, 845},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.sound) << (c.accented ? " accented" : " normal"));
        const Pair p = play(settings(c.sound), c.accented);
        const std::vector<float> body(p.l.begin(), p.l.begin() + sounding_frames(p.l));
        EXPECT_NEAR(peak_frequency(body, 0.6 * c.hz, 1.3 * c.hz), c.hz, 0.01 * c.hz);
    }
}

TEST(Click, BeepZeroCrossingsGiveItsPitch) {
    for (bool accented : {false, true}) {
        const Pair p = play(settings(ClickSound::Beep), accented);
        const std::vector<float> body(p.l.begin(), p.l.begin() + sounding_frames(p.l));
        // Upward zero crossings, placed between frames by interpolation.
        std::vector<double> ups;
        // The line between two samples a and b crosses zero at a / (a - b) of a frame: -0.1 and
        // 0.3 give -0.1 / -0.4 = 0.25, a quarter of a frame after i - 1.
        for (std::size_t i = 1; i < body.size(); ++i)
            if (body[i - 1] < 0.0f && body[i] >= 0.0f) ups.push_back(i - 1 + body[i - 1] / (body[i - 1] - body[i]));
        ASSERT_GT(ups.size(), 10u);
        const double hz = (ups.size() - 1) * RATE / (ups.back() - ups.front());
        EXPECT_NEAR(hz, accented ? 1760.0 : 1320.0, 2.0);
    }
}

TEST(Click, HatHasNoPitch) {
    const auto hat = play(settings(ClickSound::Hat), false).l;
    const auto hat_accent = play(settings(ClickSound::Hat), true).l;
    const auto beep = play(settings(ClickSound::Beep), false).l;
    const auto cowbell = play(settings(ClickSound::Cowbell), false).l;
    EXPECT_LT(periodicity(hat), 0.2);
    EXPECT_LT(periodicity(hat_accent), 0.2);
    EXPECT_GT(periodicity(beep), 0.8);
    EXPECT_GT(periodicity(cowbell), 0.8);
    // Differentiated noise: most of its energy lies high up.
    double low = 0.0, total = 0.0, prev = 0.0;
    // White noise would give a ratio of 0.5, since (v + prev)^2 averages twice the power of v
    // against 4 times in total. A constant signal gives about 1 and one that changes sign each
    // frame about 0, so less than 0.5 means that the highs prevail.
    for (float v : hat) {
        low += (v + prev) * (v + prev);  // a two-point average passes lows only
        total += 4.0 * v * v;
        prev = v;
    }
    EXPECT_LT(low / total, 0.5);
}

TEST(Click, LengthOfEachSoundAndTheVoiceEndsAfterIt) {
    struct Case {
        ClickSound sound;
        bool accented;
        double seconds;
    };
    const Case cases[] = {
        {ClickSound::Beep, false, 0.04},    {ClickSound::Beep, true, 0.04},    {ClickSound::Wood, false, 0.05},
        {ClickSound::Rim, true, 0.03},      {ClickSound::Hat, false, 0.035},   {ClickSound::Hat, true, 0.06},
        {ClickSound::Cowbell, false, 0.12}, {ClickSound::Cowbell, true, 0.12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.sound) << (c.accented ? " accented" : " normal"));
        const auto expected = static_cast<std::size_t>(std::llround(c.seconds * RATE));
        Click k;
        const ClickTrack s = settings(c.sound);
        k.start(s, Click::Entry{0, c.accented, 3}, RATE);
        Pair p(8000);
        k.render(s, p.l.data(), p.r.data(), 0, p.l.size(), RATE);
        EXPECT_FALSE(k.sounding());
        const std::size_t frames = sounding_frames(p.l);
        // For the 0.04 s beep expected is 1920 frames, so the count has to lie between 1920 - 38 =
        // 1882 and 1920.
        EXPECT_LE(frames, expected);
        // Sound reaches into the last 2% (single frames may be exact zeros
        // where partials cancel).
        EXPECT_GE(frames, expected - expected / 50);
        // The click starts loud at once.
        float head = 0.0f;
        for (std::size_t i = 0; i < 60; ++i) head = std::max(head, std::fabs(p.l[i]));
        EXPECT_GT(head, 0.2f);
        // A finished voice adds nothing more.
        Pair more(100);
        k.render(s, more.l.data(), more.r.data(), 0, 100, RATE);
        EXPECT_EQ(sounding_frames(more.l), 0u);
    }
}

TEST(Click, VoiceRunsOnAcrossBlocks) {
    for (ClickSound sound : {ClickSound::Beep, ClickSound::Wood, ClickSound::Rim, ClickSound::Hat, ClickSound::Cowbell}) {
        SCOPED_TRACE(int(sound));
        const ClickTrack s = settings(sound, true, -3.0f, 0.3f);
        const Pair whole = play(s, true, 42);
        Click k;
        k.start(s, Click::Entry{0, true, 42}, RATE);
        Pair split(whole.l.size());
        // render() takes the first frame and the one past the last, not a count. 8000 frames make
        // 26 blocks of 300 and one of 200, and the samples must match exactly, so whatever state
        // the sound has must carry over between calls.
        for (std::size_t p = 0; p < split.l.size(); p += 300)
            k.render(s, split.l.data(), split.r.data(), p, std::min(p + 300, split.l.size()), RATE);
        EXPECT_EQ(split.l, whole.l);
        EXPECT_EQ(split.r, whole.r);
    }
}

TEST(Click, RenderAddsIntoItsRangeOnly) {
    const ClickTrack s = settings(ClickSound::Beep);
    const Pair alone = play(s, false, 0, 2000);
    Click k;
    k.start(s, Click::Entry{0, false, 0}, RATE);
    Pair p(2500, 0.25f);
    k.render(s, p.l.data(), p.r.data(), 300, 300, RATE);  // empty range: nothing happens
    // A range that ends before it begins must not advance the voice either: below, the click still
    // starts from its first frame at 300 and is found there in full.
    k.render(s, p.l.data(), p.r.data(), 400, 300, RATE);
    EXPECT_TRUE(k.sounding());
    k.render(s, p.l.data(), p.r.data(), 300, 2300, RATE);
    for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(p.l[i], 0.25f) << i;
    for (std::size_t i = 0; i < 2000; ++i) ASSERT_FLOAT_EQ(p.l[300 + i], 0.25f + alone.l[i]) << i;
    for (std::size_t i = 2300; i < 2500; ++i) ASSERT_EQ(p.l[i], 0.25f) << i;
}

TEST(Click, AccentLevels) {
    struct Case {
        bool accent_switch;
        bool accented;
        double level;  // relative to an accented click
    };
    const Case cases[] = {{true, true, 1.0}, {true, false, 0.75}, {false, false, 1.0}};
    for (ClickSound sound : {ClickSound::Beep, ClickSound::Hat, ClickSound::Cowbell}) {
        // Same waveform each time: an unaccented click, with or without the accent switch.
        const double full = rms(play(settings(sound, false), false).l);
        const double quiet = rms(play(settings(sound, true), false).l);
        EXPECT_NEAR(quiet / full, 0.75, 1e-6) << int(sound);
    }
    // An accented Beep at full level is as loud as an unaccented one with the switch off.
    for (const auto& c : cases) {
        const double r = rms(play(settings(ClickSound::Beep, c.accent_switch), c.accented).l);
        const double ref = rms(play(settings(ClickSound::Beep, false), false).l);
        EXPECT_NEAR(r / ref, c.level, 0.01) << c.accent_switch << c.accented;
    }
}

TEST(Click, VolumeInDecibels) {
    const double ref = rms(play(settings(ClickSound::Wood, true, 0.0f), false).l);
    // Both sides are unaccented with the switch on, so the factor 0.75 cancels out. -47.9 dB lies
    // just above -48 dB, where the click falls silent, and must still have its exact level.
    for (float db : {-6.0f, -20.0f, -47.9f, 6.0f}) {
        const double r = rms(play(settings(ClickSound::Wood, true, db), false).l);
        EXPECT_NEAR(20.0 * std::log10(r / ref), db, 0.001) << db;
    }
}

TEST(Click, QuietestVolumesAreSilentWhileTheVoiceRunsOut) {
    for (float db : {-48.0f, -60.0f, -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(db);
        const ClickTrack s = settings(ClickSound::Beep, true, db);
        Click k;
        k.start(s, Click::Entry{0, true, 0}, RATE);
        Pair p(1000);
        k.render(s, p.l.data(), p.r.data(), 0, 1000, RATE);
        EXPECT_EQ(sounding_frames(p.l), 0u);
        EXPECT_EQ(sounding_frames(p.r), 0u);
        // The beep lasts 1920 frames and 1000 have gone by, so the voice is still running though
        // nothing is heard; the next 2000 frames have to end it.
        EXPECT_TRUE(k.sounding());
        Pair rest(2000);
        k.render(s, rest.l.data(), rest.r.data(), 0, 2000, RATE);
        EXPECT_FALSE(k.sounding());
    }
}

TEST(Click, PanBalance) {
    struct Case {
        float pan;
        double left, right;
    };
    // Pan turns down the side it moves away from by its own amount and leaves the other at full
    // level: 0.25 gives 1 - 0.25 = 0.75 on the left and 1 on the right. Values past -1 and 1 count
    // as the ends, and NaN counts as the centre.
    const Case cases[] = {{0.0f, 1, 1},   {-1.0f, 1, 0},   {1.0f, 0, 1},   {-0.5f, 1, 0.5},
                          {0.25f, 0.75, 1}, {3.0f, 0, 1}, {-7.0f, 1, 0}, {std::numeric_limits<float>::quiet_NaN(), 1, 1}};
    const Pair centre = play(settings(ClickSound::Rim, true, 0.0f, 0.0f), true);
    const double ref = rms(centre.l);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pan);
        const Pair p = play(settings(ClickSound::Rim, true, 0.0f, c.pan), true);
        EXPECT_NEAR(rms(p.l) / ref, c.left, 1e-6);
        EXPECT_NEAR(rms(p.r) / ref, c.right, 1e-6);
    }
}

TEST(Click, NoiseFollowsTheBeat) {
    for (ClickSound sound : {ClickSound::Hat, ClickSound::Rim}) {
        SCOPED_TRACE(int(sound));
        const ClickTrack s = settings(sound);
        const Pair a = play(s, false, 17);
        // The same beat sounds the same, whatever the voice did before.
        Click k;
        // The voice first plays part of an accented click on beat 99, so noise state left over
        // from it would show in the exact comparison with a.
        k.start(s, Click::Entry{0, true, 99}, RATE);
        Pair junk(500);
        k.render(s, junk.l.data(), junk.r.data(), 0, 500, RATE);
        k.start(s, Click::Entry{0, false, 17}, RATE);
        Pair b(a.l.size());
        k.render(s, b.l.data(), b.r.data(), 0, b.l.size(), RATE);
        EXPECT_EQ(a.l, b.l);
        // Other beats, also far away and negative, sound different.
        for (std::int64_t beat : {std::int64_t{18}, std::int64_t{-17}, std::int64_t{17} + (std::int64_t{1} << 32)}) {
            // 17 + 2^32 has the same low 32 bits as 17 and so gives the same noise; 18 and -17
            // differ in those bits.
            const Pair c = play(s, false, beat);
            if (beat == std::int64_t{17} + (std::int64_t{1} << 32))
                EXPECT_EQ(c.l, a.l) << "only the low 32 bits of the beat count";
            else
                EXPECT_NE(c.l, a.l) << beat;
        }
    }
}

// The beat whose bits would leave the noise generator at zero still makes noise.
TEST(Click, NoiseNeverSticks) {
    const Pair p = play(settings(ClickSound::Hat), false, 0x12345678);
    // periodicity() is 0 for silence as well, so the level is needed to tell noise from a
    // generator that gives nothing.
    EXPECT_GT(rms(p.l), 0.01);
    EXPECT_LT(periodicity(p.l), 0.2);
}

TEST(Click, StartReplacesTheSoundingClick) {
    const ClickTrack s = settings(ClickSound::Cowbell);
    const Pair fresh = play(s, true, 5, 6000);
    Click k;
    k.start(s, Click::Entry{0, false, 4}, RATE);
    Pair p(6000);
    k.render(s, p.l.data(), p.r.data(), 0, 1000, RATE);
    k.start(s, Click::Entry{0, true, 5}, RATE);
    Pair q(6000);
    // 6000 frames outlast the 5760 of the cowbell. An exact match with a fresh voice means that
    // the remaining 4760 frames of the first click are dropped, not mixed in or faded out.
    k.render(s, q.l.data(), q.r.data(), 0, 6000, RATE);
    EXPECT_EQ(q.l, fresh.l);
}

TEST(Click, UnusableSampleRateGivesNoClick) {
    for (float rate : {0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(rate);
        const ClickTrack s = settings(ClickSound::Beep);
        Click k;
        k.start(s, Click::Entry{0, true, 0}, rate);
        Pair p(100);
        k.render(s, p.l.data(), p.r.data(), 0, 100, rate);
        for (float v : p.l) ASSERT_TRUE(std::isfinite(v));
        EXPECT_FALSE(k.sounding());
    }
    // A voice started at a good rate and rendered at a bad one stays finite.
    const ClickTrack s = settings(ClickSound::Wood);
    Click k;
    k.start(s, Click::Entry{0, true, 0}, RATE);
    Pair p(100);
    // Only the samples are checked here; whether the voice goes on after a bad rate is left open.
    k.render(s, p.l.data(), p.r.data(), 0, 100, 0.0f);
    for (float v : p.l) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
