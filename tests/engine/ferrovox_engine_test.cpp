// A Ferrovox track with a MIDI clip, rendered by the engine: the notes of
// the clip come out at their frames, at their pitches, and die away after.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "sound/sanitizers.hpp"

using namespace engine;

namespace {

// Power of the signal at frequency f (Goertzel).
double power_at(const std::vector<float>& x, std::size_t from, std::size_t to, double f, double rate) {
    const double w = 2.0 * rig::kPi * f / rate, c = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double s0 = x[i] + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// The frequency near `hz` (within half a semitone) where the power peaks.
double peak_near(const std::vector<float>& x, std::size_t from, std::size_t to, double hz, double rate) {
    double best = hz, best_p = -1;
    for (int cents = -50; cents <= 50; ++cents) {
        const double f = hz * std::pow(2.0, cents / 1200.0);
        const double p = power_at(x, from, to, f, rate);
        if (p > best_p) {
            best_p = p;
            best = f;
        }
    }
    return best;
}

// One chord from the first frame: what every built-in patch is tried with.
model::Project chord(const synth::SynthParams& patch) {
    model::Project p = model::Project::empty(48000);
    std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(patch));
    projects::notes(p, t, 0, 48000, {{48, 100, 0, 6000}, {60, 90, 0, 6000}, {67, 80, 0, 6000}});
    return p;
}

model::Project song(const synth::SynthParams& patch) {
    model::Project p = model::Project::empty(48000);
    std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(patch));
    // Content positions: A3 from 12000 for 24000 frames, E4 from 48000 for 24000.
    projects::notes(p, t, 12000, 96000, {{57, 100, 12000, 24000}, {64, 100, 48000, 24000}});
    return p;
}

std::vector<float> left_of(model::Project p) { return render_song(std::move(p)).first; }

}  // namespace

TEST(FerrovoxTrack, ClipNotesSoundAtTheirFramesAndPitches) {
    const auto out = left_of(song(synth::SynthParams{}));
    ASSERT_EQ(out.size(), 108000u + 96000u);
    // Nothing before the first note (clip start 12000 + 12000).
    double before = 0;
    for (std::size_t i = 0; i < 24000; ++i) before = std::max(before, double(std::fabs(out[i])));
    EXPECT_EQ(before, 0.0);
    std::size_t onset = 24000;
    while (onset < out.size() && std::fabs(out[onset]) < 1e-5f) ++onset;
    EXPECT_LT(onset, 24000u + 64u) << "the first note starts at its frame";
    // Pitches: A3 = 220 Hz, then E4 = 329.63 Hz, within a few cents.
    const double a3 = peak_near(out, 30000, 46000, 220.0, 48000.0);
    const double e4 = peak_near(out, 66000, 82000, 329.6276, 48000.0);
    EXPECT_NEAR(1200.0 * std::log2(a3 / 220.0), 0.0, 5.0);
    EXPECT_NEAR(1200.0 * std::log2(e4 / 329.6276), 0.0, 5.0);
    // Sounding while held, fading after the last note ends (frame 96000).
    auto rms = [&](std::size_t a, std::size_t b) { return sig::rms(out, a, b); };
    EXPECT_GT(rms(30000, 46000), 0.01);
    EXPECT_LT(rms(out.size() - 4800, out.size()), 0.05 * rms(66000, 82000));
    // The same song renders to the same bits.
    EXPECT_EQ(out, left_of(song(synth::SynthParams{})));
}

TEST(FerrovoxTrack, EveryBuiltInPatchRendersFiniteAudio) {
    const auto& patches = fvx_patches::factory();
    ASSERT_EQ(patches.size(), 607u);
#if defined(TDL_SANITIZED)
    const std::size_t stride = 8;  // every patch in the optimised build; a spread under the sanitizers
#else
    const std::size_t stride = 1;
#endif
    for (std::size_t k = 0; k < patches.size(); k += stride) {
        const auto& patch = patches[k];
        auto off = offline_engine(chord(*patch.params));
        bool finite = true;
        double energy = 0;
        for (int b = 0; b < 20; ++b) {  // 0.21 s: the chord and its release
            off.engine->render(BLOCK);
            for (std::size_t i = 0; i < BLOCK; ++i) {
                const float l = off.engine->master_left()[i], r = off.engine->master_right()[i];
                finite = finite && std::isfinite(l) && std::isfinite(r);
                energy += double(l) * l + double(r) * r;
            }
        }
        EXPECT_TRUE(finite) << patch.key;
        EXPECT_GT(energy, 0.0) << patch.key << " makes no sound";
    }
}

// The observed track's instrument output goes into the scope ring as the
// mean of its two sides, the same samples its bounce has; a track nobody
// observes writes nothing.
TEST(FerrovoxTrack, ObservedTrackFillsTheScopeRing) {
    const model::Project p = chord(synth::SynthParams{});
    const std::uint64_t t = p.tracks[0].id;
    constexpr std::size_t FRAMES = 6144, SIZE = ScopeRing::SIZE;
    for (const bool observed : {true, false}) {
        SCOPED_TRACE(observed);
        rig::Studio studio(p);
        studio.shared->observed_track.store(observed ? t : t + 100);
        studio.tx.send(cmd::Inst{t, instrument::InstState::make(*p.track(t)->instrument, 48000)});
        studio.run(FRAMES);
        if (!observed) {
            EXPECT_EQ(studio.shared->scope.written.load(), 0u);
            continue;
        }
        ASSERT_EQ(studio.shared->scope.written.load(), FRAMES);
        const auto caps = bounce_tracks(p, {t}, 0, FRAMES, false);
        ASSERT_EQ(caps.at(0).left.size(), FRAMES);
        const std::vector<float> ring = studio.shared->scope.copy();
        double worst = 0, level = 0;
        for (std::size_t i = 0; i < SIZE; ++i) {
            const std::size_t f = FRAMES - SIZE + i;
            const double mean = 0.5 * (double(caps[0].left[f]) + caps[0].right[f]);
            worst = std::max(worst, std::fabs(ring[i] - mean));
            level = std::max(level, std::fabs(mean));
        }
        EXPECT_GT(level, 0.01) << "the chord sounds";
        EXPECT_LT(worst, 1e-6);
    }
}
