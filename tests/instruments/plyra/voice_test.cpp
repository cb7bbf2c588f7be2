// Not under the sanitizers: signal measurements of in-memory kernels only.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "instruments/plyra/voice.hpp"
#include "midi_events.hpp"

namespace {

constexpr float PLYRA_RATE = 48000.0f;

struct Audio {
    std::vector<float> x;
    // Both channels point at the same buffer. The view owns nothing, so the Audio must outlive it
    // and x must not be resized meanwhile.
    sampler::Sample view() const { return {x.data(), x.data(), x.size()}; }
};

Audio audio_sine(double hz, std::size_t n) {
    Audio a;
    a.x.resize(n);
    for (std::size_t i = 0; i < n; ++i) a.x[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * hz * i / PLYRA_RATE));
    return a;
}

using events::cc;
using events::off;
using events::on;

// Renders `frames` frames in blocks of 256, the events in the first block.
std::vector<float> render_plyra(sampler::SamplerState& st, const sampler::SamplerParams& p, const Audio& a,
                          std::vector<midi::Ev> events, std::size_t frames) {
    std::vector<float> l(frames, 0.0f), r(frames, 0.0f);
    const auto view = a.view();
    // The state belongs to the caller, so a second call carries on with the voices the first one
    // left. The last block may be short: 24000 frames end with one of 192.
    for (std::size_t at = 0; at < frames; at += 256) {
        const std::size_t n = std::min<std::size_t>(256, frames - at);
        st.process_at(p, &view, at == 0 ? std::span<const midi::Ev>(events) : std::span<const midi::Ev>(), l.data() + at,
                      r.data() + at, n, PLYRA_RATE, 120.0);
    }
    return l;
}

// Frequency by interpolated rising zero crossings over the whole signal.
double frequency(const std::vector<float>& y, std::size_t from) {
    double first = -1.0, last = -1.0;
    int count = 0;
    for (std::size_t i = from + 1; i < y.size(); ++i)
        if (y[i - 1] < 0.0f && y[i] >= 0.0f) {
            // A straight line between the two samples places the crossing: -0.1 followed by 0.3
            // gives a quarter of a frame after i - 1.
            const double t = (i - 1) + y[i - 1] / (y[i - 1] - y[i]);
            // The first crossing only marks the start, so count holds whole periods: three
            // crossings make two.
            if (first < 0.0) first = t;
            else ++count;
            last = t;
        }
    // With fewer than two crossings the result is 0, whose log2 is minus infinity, so the checks
    // in cents fail on silence.
    return count > 0 ? count * PLYRA_RATE / (last - first) : 0.0;
}

// The loop spans the whole sample with no crossfade, and root 69 makes note 69 play the sample at
// its own pitch.
sampler::SamplerParams looped() {
    sampler::SamplerParams p;
    p.source = 1;
    p.root = 69;
    p.loop_on = true;
    p.loop_start = 0.0f;
    p.loop_end = 1.0f;
    p.xfade = 0.0f;
    return p;
}

}  // namespace

// A 440 Hz sine sampled at A (a whole number of cycles in the loop) played
// across the keyboard stays in tune within 5 cents with both readers.
TEST(PlyraVoice, SampledSinePlaysInTuneAtOtherNotes) {
    const Audio a = audio_sine(440.0, 48000);  // 440 whole cycles: the loop is seamless
    for (std::uint8_t q : {0, 1})
        for (std::uint8_t note : {45, 57, 62, 69, 76, 81, 93}) {
            auto p = looped();
            p.quality = q;
            sampler::SamplerState st;
            const auto y = render_plyra(st, p, a, {on(note)}, 24000);
            const double want = 440.0 * std::exp2((note - 69) / 12.0);
            // Measuring starts at frame 2000 to leave the note's onset out. One semitone is 100
            // cents.
            const double cents = 1200.0 * std::log2(frequency(y, 2000) / want);
            EXPECT_LT(std::abs(cents), 5.0) << "note " << int(note) << " quality " << int(q);
        }
}

// Fine tuning and pitch bend move the pitch by the cents they say.
TEST(PlyraVoice, TuneAndBendShiftPitch) {
    const Audio a = audio_sine(440.0, 48000);
    auto p = looped();
    p.tune = -0.5f;
    sampler::SamplerState st;
    const midi::Ev bend{midi::PITCH_BEND, 0, 0, 0, 2.0f, 0};
    const auto y = render_plyra(st, p, a, {bend, on(69)}, 24000);
    // Tune takes off 50 cents and the bend of two semitones adds 200, which leaves 150.
    EXPECT_NEAR(1200.0 * std::log2(frequency(y, 2000) / 440.0), 150.0, 5.0);
}

// Loop points are met to the frame: with Hermite at whole positions, after
// the attack the output is the sample itself, wrapping from the loop end to
// the loop start.
TEST(PlyraVoice, LoopWrapsAtExactFrames) {
    Audio ramp;
    // Every frame has its own value, so the output level tells which frame was read.
    for (int i = 0; i < 1000; ++i) ramp.x.push_back(static_cast<float>(i) / 1000.0f);
    auto p = looped();
    // Root and note agree, so the voice moves on one sample frame per output frame.
    p.root = 60;
    p.quality = 0;
    p.loop_start = 0.25f;  // frame 250
    p.loop_end = 0.5f;     // frame 500
    p.vel_amp = 0.0f;
    p.aenv = {0.0f, 1.0f, 1.0f, 1.0f};
    sampler::SamplerState st;
    const auto y = render_plyra(st, p, ramp, {on(60)}, 1600);
    for (std::size_t f = 200; f < y.size(); ++f) {
        // Frame 499 is the last before the wrap: output 500 reads 250 again, 749 reads 499 and 750
        // is back at 250.
        const std::size_t pos = f < 500 ? f : 250 + (f - 500) % 250;
        ASSERT_NEAR(y[f], ramp.x[pos], 1e-6) << "frame " << f;
    }
    const auto b = sampler::SamplerState::bounds(p, 1000);
    EXPECT_EQ(b.loop_start, 250.0);
    EXPECT_EQ(b.loop_end, 500.0);
}

TEST(PlyraVoice, BoundsStayInsideTheSampleForCrossedMarkers) {
    sampler::SamplerParams p;
    for (float s : {0.0f, 0.5f, 1.0f, NAN})
        for (float e : {0.0f, 0.5f, 1.0f, -3.0f})
            for (float ls : {0.0f, 0.9f, 2.0f})
                for (float le : {0.0f, 0.1f, 1.0f}) {
                    p.start = s, p.end = e, p.loop_start = ls, p.loop_end = le;
                    const auto b = sampler::SamplerState::bounds(p, 100);
                    EXPECT_GE(b.start, 0.0);
                    EXPECT_LE(b.end, 100.0);
                    // Crossed markers such as loop_start 0.9 with loop_end 0.1 must still give a
                    // loop at least one frame long.
                    EXPECT_GE(b.loop_end - b.loop_start, 1.0);
                    EXPECT_GE(b.loop_start, b.start);
                    EXPECT_LE(b.loop_end, b.end);
                    // Playing such a record neither hangs nor reads outside.
                    p.loop_on = true;
                    p.source = 1;
                    sampler::SamplerState st;
                    // The sample is shorter than one block of 256, so its end or the loop point is
                    // reached inside a block.
                    Audio a = audio_sine(440.0, 100);
                    render_plyra(st, p, a, {on(60), on(72)}, 512);
                }
}

TEST(PlyraVoice, ThirtyThirdNoteStealsTheOldest) {
    const Audio a = audio_sine(440.0, 48000);
    auto p = looped();
    sampler::SamplerState st;
    std::vector<midi::Ev> evs;
    // Notes 30 to 62 start one frame apart, so note 30 is clearly the oldest when the last one
    // arrives.
    for (int i = 0; i < 33; ++i) evs.push_back(on(static_cast<std::uint8_t>(30 + i), 100, i));
    render_plyra(st, p, a, evs, 256);
    EXPECT_EQ(st.active(), 32u);
    bool first_gone = true, last_there = false;
    for (const auto& v : st.voices()) {
        if (v.note == 30) first_gone = false;
        if (v.note == 62) last_there = true;
    }
    EXPECT_TRUE(first_gone);
    EXPECT_TRUE(last_there);
}

TEST(PlyraVoice, MonoLegatoGlidesWithoutRestart) {
    const Audio a = audio_sine(440.0, 48000);
    auto p = looped();
    p.mono = true;
    p.glide = 0.1f;
    sampler::SamplerState st;
    render_plyra(st, p, a, {on(60)}, 4800);
    // Level and position are copied, because the next render changes this voice in place.
    const double level = st.voices()[0].amp_level;
    const double pos = st.voices()[0].position;
    render_plyra(st, p, a, {on(64)}, 256);
    const auto& v = st.voices()[0];
    EXPECT_GT(v.glide_pitch, 60.0);
    EXPECT_LT(v.glide_pitch, 61.0);  // still on its way after 5 ms
    // A restarted envelope would begin again from a low level; one percent is left for drift.
    EXPECT_GE(v.amp_level, level * 0.99);
    // About 5000 frames at less than the sample's own speed stay far from the loop end at 48000,
    // so a smaller position could only mean a restart.
    EXPECT_GT(v.position, pos);
    EXPECT_EQ(st.active(), 1u);
    // Releasing the newest key releases the voice though C is still held.
    render_plyra(st, p, a, {off(64)}, 256);
    EXPECT_EQ(st.voices()[0].amp_stage, sampler::STAGE_RELEASE);
}

TEST(PlyraVoice, SustainPedalHoldsUntilLifted) {
    const Audio a = audio_sine(440.0, 48000);
    auto p = looped();
    sampler::SamplerState st;
    render_plyra(st, p, a, {cc(64, 127), on(60), off(60, 10)}, 2048);
    // The key went up at frame 10, so without the pedal the voice would already be in its release.
    EXPECT_EQ(st.voices()[0].amp_stage, sampler::STAGE_DECAY);
    render_plyra(st, p, a, {cc(64, 0)}, 256);
    EXPECT_EQ(st.voices()[0].amp_stage, sampler::STAGE_RELEASE);
    render_plyra(st, p, a, {}, 48000);
    EXPECT_EQ(st.active(), 0u);
}

TEST(PlyraVoice, ReverseWithLoopPlaysOnceBackwards) {
    Audio ramp;
    for (int i = 0; i < 2000; ++i) ramp.x.push_back(static_cast<float>(i) / 2000.0f);
    auto p = looped();
    p.root = 60;
    p.reverse = true;
    p.quality = 0;
    p.vel_amp = 0.0f;
    sampler::SamplerState st;
    // Twice the sample's length at one frame per frame, so the second half shows whether the voice
    // really stopped.
    const auto y = render_plyra(st, p, ramp, {on(60)}, 4000);
    EXPECT_GT(y[500], y[1000]);  // falling: played from the end
    // No note-off was sent: the voice ends by itself at the sample's start, although loop_on is
    // set.
    EXPECT_EQ(st.active(), 0u);
    for (std::size_t f = 2000; f < y.size(); ++f) ASSERT_EQ(y[f], 0.0f);
}

TEST(PlyraVoice, MissingSampleIsSilentAndAllNotesOffIdles) {
    const Audio a = audio_sine(440.0, 48000);
    auto p = looped();
    sampler::SamplerState st;
    // A voice has to be sounding first, or the call without a sample would have nothing to stop.
    render_plyra(st, p, a, {on(60)}, 256);
    ASSERT_EQ(st.active(), 1u);
    std::vector<float> l(256, 0.0f), r(256, 0.0f);
    const midi::Ev evs[] = {on(62), {midi::ALL_NOTES_OFF, 0, 0, 0, 0.0f, 5}};
    st.process_at(p, nullptr, evs, l.data(), r.data(), 256, PLYRA_RATE, 120.0);
    EXPECT_EQ(st.active(), 0u);
    for (float v : l) EXPECT_EQ(v, 0.0f);
    // Too short a sample: nothing at all.
    Audio tiny;
    tiny.x = {0.1f, 0.2f, 0.3f};
    render_plyra(st, p, tiny, {on(60)}, 256);
    EXPECT_EQ(st.active(), 0u);
}

TEST(PlyraVoice, RendersAreDeterministic) {
    const Audio a = audio_sine(330.0, 20000);
    auto p = looped();
    p.lfo.shape = synth::LfoShape::Random;
    p.lfo.pitch = 0.3f;
    p.lfo.cutoff = 1.0f;
    p.cutoff = 3000.0f;
    p.reso = 0.4f;
    p.mode = synth::FilterMode::Lp24;
    p.xfade = 0.3f;
    p.loop_start = 0.2f;
    p.loop_end = 0.7f;
    // Two fresh states must give the same output even with the random LFO shape, so its values may
    // not depend on anything outside the state and the input.
    sampler::SamplerState s1, s2;
    const auto y1 = render_plyra(s1, p, a, {on(60), on(64, 80, 100), off(60, 3000)}, 12000);
    const auto y2 = render_plyra(s2, p, a, {on(60), on(64, 80, 100), off(60, 3000)}, 12000);
    EXPECT_EQ(y1, y2);
    double e = 0.0;
    for (float v : y1) e += v * v;
    // Two silent renders would be equal as well. A sum of squares above 1 over 12000 frames means
    // an RMS above about 0.009.
    EXPECT_GT(e, 1.0);
}
