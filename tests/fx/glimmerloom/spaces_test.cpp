// The Odd Spaces section as heard: its wet path nulls against a direct
// convolution with the same response at any block length; changes of space
// are built in the background and crossed over in 80 ms; the section passes
// its input untouched while it has nothing to play; the builder thread ends
// when the section goes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "alloc_scope.hpp"
#include "fx/amp/amp.hpp"
#include "fx/glimmerloom/params.hpp"
#include "fx/glimmerloom/spaces.hpp"
#include "signal.hpp"
#include "sound/sanitizers.hpp"

namespace {

using glimmerloom_odd::OddControls;
using glimmerloom_odd::OddSpace;

// Runs the section over both channels in blocks of `block` frames.
void play(OddSpace& s, const OddControls& c, sig::Stereo& x, std::size_t block, std::size_t from = 0,
          std::size_t to = SIZE_MAX) {
    to = std::min(to, x.l.size());
    for (std::size_t at = from; at < to; at += block) {
        const std::size_t n = std::min(block, to - at);
        s.process(c, x.l.data() + at, x.r.data() + at, n);
    }
}

// Direct convolution in 64-bit of a short input with a long response.
std::vector<double> direct(const std::vector<float>& x, const std::vector<float>& h, std::size_t len) {
    std::vector<double> y(len, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] == 0.0f) continue;
        const double v = x[i];
        const std::size_t top = std::min(h.size(), len - std::min(len, i));
        for (std::size_t k = 0; k < top; ++k) y[i + k] += v * h[k];
    }
    return y;
}

double null_db(const std::vector<float>& got, const std::vector<double>& want, std::size_t from) {
    double err = 0, ref = 0;
    for (std::size_t i = from; i < want.size(); ++i) {
        const double d = got[i] - want[i];
        err += d * d;
        ref += want[i] * want[i];
    }
    return 10.0 * std::log10(std::max(err, 1e-300) / ref);
}

// Wet only (mix settled at 1, width 1, tone 0.5 so the shelf is flat, low
// cut 20 Hz), the section is: pre-delay, convolution, a 4053 Hz low-pass and
// a 20 Hz high-pass, times 0.8. The reference runs the same chain with the
// convolution done directly.
TEST(GlimmerSpaces, WetPathNullsAgainstDirectConvolutionAtAnyBlockLength) {
    const double fs = 48000;
    struct Case {
        unsigned space;
        std::vector<std::size_t> blocks;
    };
#ifdef TDL_SANITIZED
    const std::vector<Case> cases = {{0, {37, 256}}};
#else
    const std::vector<Case> cases = {{0, {1, 37, 128, 256, 3000}}, {9, {64, 256}}, {5, {100, 256}}};
#endif
    const std::size_t delay_ms = 7, delay = delay_ms * 48, settle = 96000;
    const sig::Stereo burst(sig::noise(600, 0.5, 11), sig::noise(600, 0.5, 12));
    for (const Case& c : cases) {
        const glimmerloom_odd::Ir ir = glimmerloom_odd::odd_ir(c.space, fs, 1.0);
        const std::size_t len = settle + delay + burst.l.size() + ir.left.size();
        std::vector<std::vector<double>> want(2);
        for (int ch = 0; ch < 2; ++ch) {
            const auto& x = ch == 0 ? burst.l : burst.r;
            std::vector<float> shifted(settle + delay, 0.0f);
            shifted.insert(shifted.end(), x.begin(), x.end());
            want[ch] = direct(shifted, ch == 0 ? ir.left : ir.right, len);
            fx_amp::Bq lp, hp;
            lp.set({0, std::pow(12.0, 0.4) * 1500.0, 0.6, 0.0}, fs);
            hp.set({1, 20.0, 0.7, 0.0}, fs);
            for (double& v : want[ch]) v = 0.8 * hp.process(lp.process(v));
        }
        for (std::size_t block : c.blocks) {
            SCOPED_TRACE(testing::Message() << glimmerloom_odd::SPACE_NAMES[c.space] << ", blocks of " << block);
            auto s = OddSpace::with_space(OddSpace::Request{c.space, 1.0f}, fs);
            OddControls ctl{c.space, 1.0f, 1.0f, static_cast<float>(delay_ms), 0.5f, 1.0f, 20.0f, true};
            sig::Stereo x(len);
            std::copy(burst.l.begin(), burst.l.end(), x.l.begin() + settle);
            std::copy(burst.r.begin(), burst.r.end(), x.r.begin() + settle);
            play(*s, ctl, x, block);
            // The dry signal is 160 dB down once the mix has settled.
            EXPECT_LT(null_db(x.l, want[0], settle), -100.0);
            EXPECT_LT(null_db(x.r, want[1], settle), -100.0);
            EXPECT_GT(sig::rms(x.l, settle, len), 1e-3);
        }
    }
}

// Waits, feeding silence, until the section has taken over `key`.
bool wait_for(OddSpace& s, const OddControls& c, std::uint64_t key, sig::Stereo& quiet) {
    for (int i = 0; i < 2000 && s.current_key() != key; ++i) {
        s.process(c, quiet.l.data(), quiet.r.data(), 256);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return s.current_key() == key;
}

TEST(GlimmerSpaces, BuildsInTheBackgroundAndCrossesOverIn80Ms) {
    const double fs = 48000;
    auto s = OddSpace::with_space(std::nullopt, fs);
    OddControls c;
    c.mix = 1.0f;
    c.space = 8;  // Bottle
    c.on = false;
    // Nothing to play yet: the input passes untouched, bit for bit.
    sig::Stereo x(sig::noise(4096, 0.5, 3), sig::noise(4096, 0.5, 4));
    const sig::Stereo before = x;
    play(*s, c, x, 256);
    EXPECT_EQ(x.l, before.l);
    EXPECT_EQ(x.r, before.r);
    EXPECT_EQ(s->current_key(), 0u);

    // Taking over, crossing over and retiring convolvers allocate and free
    // nothing on the audio thread.
    sig::Stereo quiet(256);
    sig::Stereo tone(sig::sine(440, fs, 3584, 0.3), sig::sine(440, fs, 3584, 0.3));
    auto scope = std::make_unique<alloc_counter::Scope>();

    // Switched on: the first response arrives without a crossfade.
    c.on = true;
    const auto bottle = glimmerloom_odd::space_key(8, 1.0f);
    ASSERT_TRUE(wait_for(*s, c, bottle, quiet));
    EXPECT_FALSE(s->crossfading());

    // A new space crosses over for 80 ms (3840 frames, the first 256 in the
    // block that took it over) and then plays alone.
    c.space = 0;
    ASSERT_TRUE(wait_for(*s, c, glimmerloom_odd::space_key(0, 1.0f), quiet));
    EXPECT_TRUE(s->crossfading());
    play(*s, c, tone, 128, 0, 3456);
    EXPECT_TRUE(s->crossfading());
    play(*s, c, tone, 128, 3456, 3584);
    EXPECT_FALSE(s->crossfading());
    EXPECT_EQ(scope->allocs() + scope->freed(), 0u);
    scope.reset();
    for (float v : tone.l) ASSERT_TRUE(std::isfinite(v));

    // Switched off, the wet signal fades and the input then passes bit for
    // bit; the response stays, so switching on again plays at once.
    c.on = false;
    sig::Stereo noise(sig::noise(48000, 0.3, 21), sig::noise(48000, 0.3, 22));
    const sig::Stereo dry = noise;
    play(*s, c, noise, 256);
    EXPECT_NE(noise.l[100], dry.l[100]);
    EXPECT_TRUE(std::equal(noise.l.begin() + 24000, noise.l.end(), dry.l.begin() + 24000));
    c.on = true;
    sig::Stereo again(sig::noise(256, 0.3, 23), sig::noise(256, 0.3, 24));
    const sig::Stereo again_dry = again;
    play(*s, c, again, 256);
    EXPECT_EQ(s->current_key(), glimmerloom_odd::space_key(0, 1.0f));
    EXPECT_NE(again.l, again_dry.l);

    // A third response arriving during a crossfade cuts it short: the fade
    // starts again from full, from the second response to the third. Small
    // blocks with pauses stretch the 80 ms fade over the builder's time.
    c.space = 8;
    ASSERT_TRUE(wait_for(*s, c, bottle, quiet));
    ASSERT_TRUE(s->crossfading());
    c.length = 0.5f;
    const auto half_bottle = glimmerloom_odd::space_key(8, 0.5f);
    sig::Stereo bit(8);
    while (s->current_key() != half_bottle && s->crossfading()) {
        s->process(c, bit.l.data(), bit.r.data(), 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(s->current_key(), half_bottle);
    EXPECT_TRUE(s->crossfading());
    EXPECT_EQ(s->fade_left(), 3840u - 8u);

    // Lengths that round to the same step share a response: no rebuild.
    EXPECT_EQ(glimmerloom_odd::space_key(3, 0.501f), glimmerloom_odd::space_key(3, 0.502f));
    EXPECT_NE(glimmerloom_odd::space_key(3, 0.5f), glimmerloom_odd::space_key(3, 0.51f));
    EXPECT_EQ(glimmerloom_odd::key_space(glimmerloom_odd::space_key(25, 0.3f)), 19u);
    EXPECT_DOUBLE_EQ(glimmerloom_odd::key_length(glimmerloom_odd::space_key(4, 0.1f)), 0.25);

    // Dropped, the section's builder ends by itself within a few tens of ms.
    std::weak_ptr<glimmerloom_odd::Shared> shared = s->shared();
    s.reset();
    for (int i = 0; i < 100 && !shared.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(shared.expired());
}

// Mix 0, a non-finite sample and the longest pre-delay.
TEST(GlimmerSpaces, SilentMixBadSamplesAndLongestPredelay) {
    const double fs = 96000;
    auto s = OddSpace::with_space(OddSpace::Request{0, 1.0f}, fs);
    OddControls c{0, 0.0f, 1.0f, 500.0f, 0.5f, 0.9f, 80.0f, true};
    // With mix 0 no convolution runs once the smoothed mix has died: the
    // input passes bit for bit.
    sig::Stereo x(sig::noise(9600, 0.5, 5), sig::noise(9600, 0.5, 6));
    const sig::Stereo before = x;
    play(*s, c, x, 256);
    EXPECT_EQ(x.l, before.l);
    EXPECT_DOUBLE_EQ(s->mix(), 0.0);

    // Fully wet and settled: an impulse comes back no sooner than the
    // longest pre-delay, 32767 samples (341 ms at 96 kHz), not 500 ms.
    c.mix = 1.0f;
    sig::Stereo quiet(4 * 96000);
    play(*s, c, quiet, 256);
    sig::Stereo imp(60000);
    imp.l[100] = imp.r[100] = 1.0f;
    play(*s, c, imp, 256);
    std::size_t first = 0;
    for (std::size_t i = 101; i < imp.l.size() && !first; ++i)
        if (std::fabs(imp.l[i]) > 1e-6f) first = i;
    EXPECT_EQ(first, 100u + 32767u);

    // A sample that is not a number gives 0 there, and the space goes on.
    sig::Stereo bad(sig::noise(40000, 0.5, 7), sig::noise(40000, 0.5, 8));
    bad.l[1000] = std::numeric_limits<float>::quiet_NaN();
    bad.r[1000] = std::numeric_limits<float>::infinity();
    play(*s, c, bad, 256);
    EXPECT_EQ(bad.l[1000], 0.0f);
    EXPECT_EQ(bad.r[1000], 0.0f);
    EXPECT_GT(sig::rms(bad.l, 34000, 40000), 1e-3);

    // Switched off without a response the section passes even a NaN.
    auto empty = OddSpace::with_space(std::nullopt, fs);
    sig::Stereo nan(8);
    nan.l[3] = std::numeric_limits<float>::quiet_NaN();
    play(*empty, c, nan, 8);
    EXPECT_TRUE(std::isnan(nan.l[3]));
}

}  // namespace

namespace {

TEST(GlimmerSpaces, ControlsReadTheRecordsChoiceAsTheChainDoes) {
    struct Case {
        float stored;
        unsigned space;
    };
    for (const Case& c : std::vector<Case>{{2.5f, 3}, {2.49f, 2}, {-1.0f, 0}, {std::nanf(""), 0}, {25.0f, 19}}) {
        glimmerloom::GlimmerloomParams f;
        f.odd_ir = c.stored;
        EXPECT_EQ(glimmerloom_odd::odd_controls(f).space, c.space) << c.stored;
    }
    glimmerloom::GlimmerloomParams f;
    f.odd_on = 0.49f;
    f.odd_predelay = 12;
    const OddControls c = glimmerloom_odd::odd_controls(f);
    EXPECT_FALSE(c.on);
    EXPECT_EQ(c.predelay_ms, 12.0f);
    EXPECT_EQ(c.low_cut_hz, 80.0f);
}

}  // namespace
