// The amp, pitch shifter and pitch correction inserts in a project: the
// offline engine runs each as its own state does, the bounced song carries
// the shifted and corrected pitch, and the pitch effects' delay is lined up
// by delay compensation.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "fx/amp/amp.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/pitch/pitch.hpp"
#include "pitch_measure.hpp"

using namespace engine;

namespace {

using rig::insert_of;

}  // namespace

TEST(PitchAmpInserts, EachRunsInTheEngineAsItsStateDoes) {
    model::Project dry = model::Project::empty(48000);
    const std::uint64_t t = dry.add_track();
    rig::clip(dry, t, rig::source(dry, {rig::sine(96000, 220.0, 0.3f)}), 0);
    constexpr std::size_t BLOCKS = 120;
    fx_amp::AmpParams amp;
    amp.stereo = fx_amp::AmpStereo::Double;
    fx_pitch::PitchParams pitch{7.0f, 0.0f, false, fx_pitch::PitchQuality::Vocal, 1.0f};
    fx_pitch::TuneParams tune;
    for (insert::Fx fx : {insert::Fx(amp), insert::Fx(pitch), insert::Fx(tune)}) {
        SCOPED_TRACE(fx.kind());
        const auto [diff, level] = rig::insert_against_state(dry, insert_of(dry, fx), BLOCKS);
        // The difference shows that the engine matches the effect run on its own, and the level
        // below rules out that both were merely silent.
        EXPECT_LT(diff, 1e-6);
        EXPECT_GT(level, 0.01);
    }
}

TEST(PitchAmpInserts, TheBouncedSongCarriesTheShiftedAndCorrectedPitch) {
    struct {
        double hz;
        insert::Fx fx;
        double want;
    } cases[] = {
        {220.0, fx_pitch::PitchParams{7.0f, 0.0f, false, fx_pitch::PitchQuality::High, 1.0f},
         220.0 * std::pow(2.0, 7.0 / 12.0)},
        {220.0, fx_pitch::PitchParams{-5.0f, 0.0f, false, fx_pitch::PitchQuality::Fast, 1.0f},
         220.0 * std::pow(2.0, -5.0 / 12.0)},
        {430.0, fx_pitch::TuneParams{0, fx_pitch::Scale::Chromatic, 0.0f, 0.0f, true, 1.0f, fx_pitch::VoiceRange::Low,
                                     440.0f, -50.0f},
         440.0},
    };
    // The targets are about 329.6 Hz for seven semitones up and 164.8 Hz for five down. The third
    // tone, 430 Hz, lies about 40 cents under 440 Hz, so it would miss the 5 cent tolerance if it
    // came out uncorrected.
    for (auto& c : cases) {
        SCOPED_TRACE(c.fx.kind());
        model::Project p = model::Project::empty(48000);
        const std::uint64_t t = p.add_track();
        rig::clip(p, t, rig::source(p, {rig::sine(72000, c.hz, 0.3f)}), 0);
        p.track(t)->ch.inserts.push_back(insert_of(p, c.fx));
        p.delay_comp = true;
        const auto [l, r] = render_song(p);
        ASSERT_GE(l.size(), 72000u);
        // The window leaves out the first half second and the end of the tone, where the effect is
        // still filling or running out. The search band of 5 percent either side still holds 430
        // Hz in the third case, so a correction that did nothing would be measured as such.
        const double got = pm::peak_hz(l, 48000.0, 24000, 60000, c.want * 0.95, c.want * 1.05);
        EXPECT_NEAR(pm::cents(got, c.want), 0.0, 5.0) << got;
        // The clip has one channel of samples, so both sides have to come out identical, not just
        // close.
        EXPECT_EQ(l, r);
    }
}

TEST(PitchAmpInserts, TheAmpAndItsCabinetShapeTheBouncedSong) {
    // Through a clean amp at low gain, a closed 4x12 cabinet leaves 1 kHz
    // and takes 9 kHz well down, far more than the amp alone does.
    const auto level_at = [](fx_amp::Cab cab, double hz) {
        model::Project p = model::Project::empty(48000);
        const std::uint64_t t = p.add_track();
        rig::clip(p, t, rig::source(p, {rig::sine(48000, hz, 0.05f)}), 0);
        fx_amp::AmpParams a;
        a.model = fx_amp::AmpModel::Clean;
        a.gain = 0.0f;
        a.cab = cab;
        p.track(t)->ch.inserts.push_back(insert_of(p, a));
        const auto [l, r] = render_song(p);
        // Measuring from 0.25 s to 0.75 s of the one-second tone keeps its start and end out of
        // the level.
        return sig::amplitude_at(l, hz, 48000.0, 12000, 36000);
    };
    const double cab_hi = level_at(fx_amp::Cab::Closed4x12, 9000.0), cab_mid = level_at(fx_amp::Cab::Closed4x12, 1000.0);
    const double off_hi = level_at(fx_amp::Cab::Off, 9000.0), off_mid = level_at(fx_amp::Cab::Off, 1000.0);
    // This makes sure there is a signal at all, since the ratios below would mean nothing over a
    // silent 1 kHz render.
    EXPECT_GT(cab_mid, 0.001);
    EXPECT_LT(sig::db(cab_hi / cab_mid), -12.0);
    // Comparing with the same amp without a cabinet takes out the amp's own tone: the cabinet
    // alone has to account for a further 12 dB between 1 kHz and 9 kHz.
    EXPECT_LT(sig::db(cab_hi / cab_mid), sig::db(off_hi / off_mid) - 12.0);
}

TEST(PitchAmpInserts, PitchDelayIsLinedUpByCompensation) {
    struct {
        insert::Fx fx;
        std::size_t latency;
    } cases[] = {
        {fx_pitch::PitchParams{5.0f, 0.0f, false, fx_pitch::PitchQuality::Fast, 0.0f}, 944},
        {fx_pitch::PitchParams{5.0f, 0.0f, false, fx_pitch::PitchQuality::High, 0.0f}, 2048},
        {fx_pitch::TuneParams{0, fx_pitch::Scale::Major, 20.0f, 0.25f, true, 0.0f, fx_pitch::VoiceRange::High, 440.0f,
                              -50.0f},
         683},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.fx.kind());
        model::Project p = model::Project::empty(48000);
        const insert::Insert ins = insert_of(p, c.fx);
        // The reported latency is checked apart from the measured one, so a failure tells a wrong
        // report from a wrong alignment.
        EXPECT_EQ(insert::latency(ins.fx, 48000), c.latency);
        const auto [left, right] = rig::click_peaks(p, ins, 12);
        // Both channels must peak at the same frame, for example 1944 in the first case: the
        // effect's delay stays in the output, and what matters is that the two sides share it.
        EXPECT_EQ(left, 1000 + c.latency);
        EXPECT_EQ(right, 1000 + c.latency);
    }
}
