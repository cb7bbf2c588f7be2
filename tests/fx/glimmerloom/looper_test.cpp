// The Glimmerloom looper: loop points on the exact frames of the song's
// beats at two tempos, whatever the block length; the first take closing
// itself at a minute; undo that puts back exactly what a layer covered, at
// any speed; stop, clear and drift as heard at the output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

#include "alloc_scope.hpp"
#include "base/tempo.hpp"
#include "fx/glimmerloom/looper.hpp"
#include "fx/glimmerloom/params.hpp"
#include "signal.hpp"

namespace {

using glimmerloom::LoopMode;
using glimmerloom::Looper;
using glimmerloom::LoopSettings;

constexpr float OFF = 0, RECORD = 1, PLAY = 2, OVERDUB = 3, STOP = 4;

// Runs a looper over an input, in blocks of `block` frames cut further at
// every frame where the settings change (as automation cuts them).
struct Take {
    std::vector<float> l, r;
    std::vector<LoopMode> modes;  // the looper's mode after each frame's piece
};

Take run(Looper& lp, double fs, const std::vector<float>& input, std::size_t block,
        const std::map<std::size_t, LoopSettings>& changes) {
    Take out{input, input, std::vector<LoopMode>(input.size())};
    LoopSettings s;
    std::size_t at = 0;
    while (at < input.size()) {
        if (auto c = changes.find(at); c != changes.end()) s = c->second;
        std::size_t end = std::min(input.size(), (at / block + 1) * block);
        if (auto next = changes.upper_bound(at); next != changes.end()) end = std::min(end, next->first);
        lp.process(s, fs, out.l.data() + at, out.r.data() + at, end - at);
        std::fill(out.modes.begin() + static_cast<std::ptrdiff_t>(at), out.modes.begin() + static_cast<std::ptrdiff_t>(end),
                  lp.mode());
        at = end;
    }
    return out;
}

LoopSettings state(float st) {
    LoopSettings s;
    s.loop_state = st;
    return s;
}

std::vector<std::size_t> nonzero(const std::vector<float>& v, std::size_t from, std::size_t to) {
    std::vector<std::size_t> at;
    for (std::size_t i = from; i < to; ++i)
        if (v[i] != 0.0f) at.push_back(i);
    return at;
}

// Record two bars from the second beat, play three passes, overdub a click
// on beat 3 of the second pass, play on. Every click of the loop must come
// back on its exact frame, for any block length and either tempo.
TEST(GlimmerLooper, LoopPointsFallOnTheBeatsAtTwoTemposAndAnyBlockLength) {
    const double fs = 48000;
    for (double bpm : {120.0, 97.3}) {
        const tempo::Map song{{}, fs, bpm};
        const auto beat = [&](double b) { return static_cast<std::size_t>(song.frame_at(b)); };
        const std::size_t rec = beat(1), play = beat(9), len = beat(9) - beat(1);
        // The overdub spans the loop's second pass.
        const std::size_t dub = play + len, dub_end = play + 2 * len, total = beat(40);
        for (std::size_t block : {256u, 100u, 512u, 1u << 12}) {
            SCOPED_TRACE(testing::Message() << bpm << " bpm, blocks of " << block);
            std::vector<float> in(total, 0.0f);
            // Clicks on the recorded beats 1, 2 and 4 (beats of the loop).
            for (double b : {1.0, 2.0, 4.0}) in[beat(b)] = 0.5f;
            // One click overdubbed on beat 3 of the loop's second pass...
            const std::size_t dub_click = dub + (beat(3) - beat(1));
            in[dub_click] = 0.25f;
            Looper lp(fs);
            const Take got = run(lp, fs, in, block,
                                {{rec, state(RECORD)}, {play, state(PLAY)}, {dub, state(OVERDUB)},
                                 {dub_end, state(PLAY)}});
            EXPECT_EQ(lp.loop_length(), len);
            EXPECT_EQ(lp.layers(), 2u);
            // ...so every pass after it holds four clicks, before it three.
            std::vector<std::size_t> want;
            for (std::size_t pass = play; pass < total; pass += len) {
                std::vector<double> beats = {1, 2, 4};
                if (pass > dub) beats.push_back(3);
                for (double b : beats) {
                    const std::size_t f = pass + (beat(b) - beat(1));
                    if (f < total) want.push_back(f);
                }
            }
            want.push_back(dub_click);  // the live click passes through
            std::sort(want.begin(), want.end());
            want.erase(std::unique(want.begin(), want.end()), want.end());
            EXPECT_EQ(nonzero(got.l, play, total), want);
            EXPECT_EQ(nonzero(got.r, play, total), want);
            // The clicks play at their recorded level once the gate is open.
            EXPECT_FLOAT_EQ(got.l[play + 2 * len], 0.5f);
            EXPECT_FLOAT_EQ(got.l[play + 3 * len + (beat(3) - beat(1))], 0.25f);
        }
    }
}

// At a minute the first take closes itself and plays, though the settings
// still ask for Record; the next change of state starts from Play.
TEST(GlimmerLooper, FirstTakeClosesAtCapacityAndPlays) {
    const double fs = 500;  // a minute is 30000 frames
    Looper lp(fs);
    ASSERT_EQ(lp.capacity(), 30000u);
    std::vector<float> in(100000, 0.0f);
    in[10] = 1.0f;
    const Take got = run(lp, fs, in, 256, {{10, state(RECORD)}, {90000, state(STOP)}, {95000, state(PLAY)}});
    EXPECT_EQ(got.modes[29000], LoopMode::Record);
    EXPECT_EQ(got.modes[30010 + 200], LoopMode::Play);
    EXPECT_EQ(lp.loop_length(), 30000u);
    EXPECT_EQ(lp.layers(), 1u);
    // Playback starts at the take's first frame, right after the last recorded one.
    EXPECT_EQ(nonzero(got.l, 11, 90000), (std::vector<std::size_t>{30010, 60010}));
    EXPECT_GT(got.l[60010], 0.99f);
    // Play after Stop restarts from the beginning.
    EXPECT_EQ(nonzero(got.l, 95000, 100000), std::vector<std::size_t>{95000});
    EXPECT_EQ(lp.status(fs).mode, LoopMode::Play);
    EXPECT_FLOAT_EQ(lp.status(fs).seconds, 60.0f);
}

// A loop of noise with one layer overdubbed at each speed: undo gives back
// the loop before the layer, bit for bit, and only that layer.
TEST(GlimmerLooper, UndoRestoresExactlyWhatTheLayerCoveredAtEverySpeed) {
    const double fs = 8000;
    const std::size_t len = 4000;
    for (float speed : {0.0f, 1.0f, 2.0f, 3.0f}) {
        SCOPED_TRACE(testing::Message() << "speed choice " << speed);
        Looper lp(fs);
        std::vector<float> in = sig::noise(20000, 0.3);
        std::fill(in.begin() + len, in.end(), 0.0f);
        LoopSettings dub = state(OVERDUB);
        dub.loop_speed = speed;
        dub.loop_fade = 1.0f;
        LoopSettings play = state(PLAY);
        play.loop_speed = speed;
        run(lp, fs, in, 128, {{0, state(RECORD)}, {len, play}});
        const std::vector<float> before(lp.loop_left().begin(), lp.loop_left().begin() + len);
        // Overdub a second noise for half a loop of frames.
        std::vector<float> layer = sig::noise(len / 2, 0.2, 777);
        run(lp, fs, layer, 128, {{0, dub}});
        EXPECT_EQ(lp.layers(), 2u);
        const std::vector<float> after(lp.loop_left().begin(), lp.loop_left().begin() + len);
        const auto changed = static_cast<std::size_t>(
            std::inner_product(before.begin(), before.end(), after.begin(), std::size_t{0}, std::plus<>(),
                               [](float a, float b) { return a != b ? 1 : 0; }));
        // Half speed covers a quarter of the loop in half a loop of frames.
        EXPECT_NEAR(static_cast<double>(changed), std::fabs(speed == 1.0f || speed == 3.0f ? 0.25 : 0.5) * len, 2.0);
        // Undo, then Play: the loop before the layer, bit for bit.
        LoopSettings undo = play;
        undo.loop_undo = 1;
        std::vector<float> quiet(64, 0.0f);
        run(lp, fs, quiet, 64, {{0, undo}});
        EXPECT_EQ(lp.layers(), 1u);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), lp.loop_left().begin()));
        // A second flip has no undo copy left: nothing changes.
        undo.loop_undo = 0;
        run(lp, fs, quiet, 64, {{0, undo}});
        EXPECT_TRUE(std::equal(before.begin(), before.end(), lp.loop_left().begin()));
        EXPECT_EQ(lp.layers(), 1u);
    }
}

// Layers, Stop, Clear and Record-from-Overdub as the transport sees them.
TEST(GlimmerLooper, TransportStates) {
    const double fs = 1000;
    Looper lp(fs);
    std::vector<float> in(12000, 0.0f);
    in[0] = 1.0f;
    LoopSettings clear_on = state(PLAY);
    clear_on.loop_clear = 1;
    const Take got = run(lp, fs, in, 64,
                        {{0, state(RECORD)},
                         {1000, state(OVERDUB)},  // closes the take and starts layer 2
                         {1500, state(PLAY)},     // continues where it is
                         {2250, state(STOP)},
                         {3000, state(PLAY)},
                         {3500, state(OVERDUB)},
                         {3600, state(RECORD)},  // from Overdub: keeps the loop, stops playback
                         {4000, state(PLAY)},
                         {5000, clear_on}});
    EXPECT_EQ(got.modes[1001], LoopMode::Overdub);
    EXPECT_EQ(nonzero(got.l, 1, 2250), (std::vector<std::size_t>{1000, 2000}));  // Play continued the pass
    // Stop: a few milliseconds of fade repeating the held sample (silence here), then nothing.
    EXPECT_EQ(nonzero(got.l, 2250, 3000), std::vector<std::size_t>{});
    EXPECT_EQ(nonzero(got.l, 3000, 3600), std::vector<std::size_t>{3000});  // restarted at its beginning
    EXPECT_EQ(got.modes[3700], LoopMode::Record);
    EXPECT_EQ(nonzero(got.l, 3600, 4000), std::vector<std::size_t>{});
    EXPECT_EQ(nonzero(got.l, 4000, 5000), std::vector<std::size_t>{4000});
    // Clear while playing silences the looper until the next Record.
    EXPECT_EQ(nonzero(got.l, 5000, 12000), std::vector<std::size_t>{});
    EXPECT_EQ(lp.loop_length(), 0u);
    EXPECT_EQ(lp.layers(), 0u);

    // Every flip of Clear clears: on and off again are two clears; Clear while
    // recording starts a new take at once.
    Looper lp2(fs);
    LoopSettings rec_clear = state(RECORD);
    rec_clear.loop_clear = 1;
    std::vector<float> ramp(3000, 0.25f);
    LoopSettings play_clear = rec_clear;
    play_clear.loop_state = PLAY;
    run(lp2, fs, ramp, 64, {{0, state(RECORD)}, {700, rec_clear}, {1000, play_clear}});
    EXPECT_EQ(lp2.loop_length(), 300u);
    const auto st = lp2.status(fs);
    EXPECT_EQ(st.layers, 1u);
    EXPECT_FLOAT_EQ(st.seconds, 0.3f);
    run(lp2, fs, ramp, 64, {{0, state(PLAY)}});  // Clear back off: a second clear
    EXPECT_EQ(lp2.loop_length(), 0u);
}

// Stopping fades the loop out within a few milliseconds at the held
// position; drift 1 darkens the loop and drift 0 plays it exactly.
TEST(GlimmerLooper, StopFadeAndDrift) {
    const double fs = 48000;
    const std::size_t len = 4800;
    const auto loop_out = [&](float drift, std::vector<float> tone) {
        Looper lp(fs);
        tone.resize(len + 48000, 0.0f);
        LoopSettings play = state(PLAY);
        play.loop_drift = drift;
        return run(lp, fs, tone, 256, {{0, state(RECORD)}, {len, play}, {len + 24000, state(STOP)}});
    };
    const Take dc = loop_out(0.0f, std::vector<float>(len, 0.5f));
    // Stopped: the held sample fades, down by 60 dB within 50 ms.
    const std::size_t stop = len + 24000;
    EXPECT_GT(dc.l[stop + 24], 0.3f);
    EXPECT_LT(dc.l[stop + 2400], 0.5f * 0.01f);
    EXPECT_EQ(dc.l[stop + 4800], 0.0f);
    const auto high = sig::sine(9000, fs, len, 0.5);
    const Take dry = loop_out(0.0f, high), drifted = loop_out(1.0f, high);
    const double plain = sig::rms(dry.l, len + 9600, len + 19200), dark = sig::rms(drifted.l, len + 9600, len + 19200);
    EXPECT_NEAR(plain, 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_LT(dark, plain * 0.45);  // about -9 dB at 9 kHz through the 3 kHz low-pass
}

// Recording, overdubbing, undoing and clearing on the audio thread
// allocate and free nothing.
TEST(GlimmerLooper, ProcessingAllocatesNothing) {
    const double fs = 2000;
    Looper lp(fs);
    std::vector<float> l = sig::noise(256, 0.3), r = sig::noise(256, 0.3, 9);
    LoopSettings s;
    std::size_t touched = 0;
    {
        alloc_counter::Scope scope;
        for (float st : {RECORD, RECORD, OVERDUB, OVERDUB, PLAY, STOP, PLAY, OVERDUB}) {
            s.loop_state = st;
            lp.process(s, fs, l.data(), r.data(), l.size());
        }
        s.loop_undo = 1;
        s.loop_speed = 3;
        lp.process(s, fs, l.data(), r.data(), l.size());
        touched = lp.layers();
        s.loop_clear = 1;
        lp.process(s, fs, l.data(), r.data(), l.size());
        EXPECT_EQ(scope.allocs() + scope.freed(), 0u);
    }
    EXPECT_EQ(touched, 2u);  // take, one overdub kept (the second one undone)
}

// The settings record drives the looper through its own fields.
TEST(GlimmerLooper, TakesItsFieldsFromTheSettingsRecord) {
    glimmerloom::GlimmerloomParams p;
    p.loop_state = 3;
    p.loop_level = 1.25f;
    p.loop_place = 1;
    p.loop_speed = 2;
    p.loop_fade = 0.5f;
    p.loop_drift = 0.25f;
    p.loop_undo = 1;
    p.loop_clear = 0;
    const LoopSettings s = glimmerloom::loop_settings(p);
    EXPECT_EQ(s.loop_state, 3.0f);
    EXPECT_EQ(s.loop_level, 1.25f);
    EXPECT_EQ(s.loop_place, 1.0f);
    EXPECT_EQ(s.loop_speed, 2.0f);
    EXPECT_EQ(s.loop_fade, 0.5f);
    EXPECT_EQ(s.loop_drift, 0.25f);
    EXPECT_EQ(s.loop_undo, 1.0f);
    EXPECT_EQ(s.loop_clear, 0.0f);
}

}  // namespace
