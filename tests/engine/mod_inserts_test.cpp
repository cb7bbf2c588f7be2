// The delay and the modulation inserts in a project: the engine runs each
// as its own state does, whole-song renders carry them, and a synced delay
// follows the project's tempo map to the sample.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "fx/delay/echo.hpp"
#include "fx/modulation/mod.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"

using namespace engine;

namespace {

using rig::insert_of;

std::vector<insert::Fx> mod_effects() {
    echo::Echo e;
    e.mix = 0.5f;
    fx_mod::PhaserParams ph;
    ph.mix = 0.7f;
    fx_mod::FlangerParams fl;
    fl.sync = true;
    fx_mod::ChorusParams ch;
    ch.voices = 3;
    fx_mod::RotaryParams ro;
    ro.speed = fx_mod::RotorSpeed::Fast;
    ro.drive = 0.5f;
    fx_mod::CrusherParams cr;
    cr.bits = 5.0f;
    cr.rate_hz = 9000.0f;
    return {e, ph, fl, ch, fx_mod::EnsembleParams{}, ro, cr};
}

}  // namespace

TEST(ModInserts, EachRunsInTheEngineAsItsStateDoes) {
    model::Project dry = model::Project::empty(48000);
    dry.bpm = 96.0;
    const std::uint64_t t = dry.add_track();
    std::vector<float> tone = rig::sine(96000, 330.0, 0.3f);
    const auto noise = sig::noise(96000, 0.05, 3);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] += noise[i];
    rig::clip(dry, t, rig::source(dry, {tone}), 0);
    constexpr std::size_t BLOCKS = 60;
    const auto reference = rig::render_offline(dry, BLOCKS);

    for (const insert::Fx& fx : mod_effects()) {
        SCOPED_TRACE(fx.kind());
        model::Project p = dry;
        const insert::Insert ins = insert_of(p, fx);
        p.master.inserts.push_back(ins);
        EXPECT_EQ(insert::latency(fx, 48000), 0u);
        const auto wet = rig::render_offline(p, BLOCKS);
        auto st = insert::build_state(fx, 48000, nullptr);
        ASSERT_NE(st, nullptr);
        EXPECT_EQ(st->kind(), fx.kind());
        std::vector<float> want = reference;
        for (std::size_t b = 0; b < BLOCKS; ++b)
            st->process(fx, want.data() + 2 * b * BLOCK, want.data() + (2 * b + 1) * BLOCK, BLOCK, 48000.0f, 96.0);
        double diff = 0.0, change = 0.0;
        for (std::size_t i = 0; i < wet.size(); ++i) {
            diff = std::max(diff, static_cast<double>(std::abs(wet[i] - want[i])));
            change = std::max(change, static_cast<double>(std::abs(wet[i] - reference[i])));
        }
        EXPECT_LT(diff, 1e-6);
        EXPECT_GT(change, 0.01);  // and it did change the sound

        // The whole-song render carries it too, finite and changed.
        const auto [left, right] = render_song(p);
        ASSERT_GE(left.size(), 96000u);
        double song_change = 0.0;
        for (std::size_t i = 0; i < BLOCK * BLOCKS && i < left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]));
            song_change = std::max(song_change, static_cast<double>(std::abs(left[i] - reference[(i / BLOCK) * 2 * BLOCK + i % BLOCK])));
        }
        EXPECT_GT(song_change, 0.01);
    }
}

TEST(ModInserts, SyncedDelayFollowsTheTempoMap) {
    // Clicks under a synced quarter-note delay. The song starts at 100 BPM
    // (a repeat 0.6 s, 28800 frames, later) and turns to 150 BPM at beat 4
    // (frame 115200; from then on 0.4 s, 19200 frames). The delay glides to
    // its new time; a click two seconds after the change repeats exactly.
    model::Project p = model::Project::empty(48000);
    p.bpm = 100.0;
    p.tempo_map = {tempo::TempoPoint{4.0, 150.0}};
    const std::size_t second = 115200 + 96000;
    std::vector<float> click(second + 2000, 0.0f);
    click[1000] = 0.5f;
    click[second] = 0.5f;
    const std::uint64_t t = p.add_track();
    rig::clip(p, t, rig::source(p, {click}), 0);
    echo::Echo e;
    e.mode = echo::EchoMode::Digital;
    e.note = echo::Note::Quarter;
    e.feel = echo::Feel::Straight;
    e.mix = 1.0f;
    e.feedback = 0.0f;
    e.low_cut_hz = 10.0f;
    e.high_cut_hz = 20000.0f;
    p.tracks[0].ch.inserts.push_back(insert_of(p, e));
    const auto out = rig::render_offline(p, (second + 19200 + 2000) / BLOCK);
    std::vector<float> first(out.begin(), out.begin() + 2 * BLOCK * (60000 / BLOCK));
    EXPECT_EQ(rig::peak_frame(first, 0), 1000u + 28800u);
    std::vector<float> late(out.begin() + 2 * BLOCK * (200000 / BLOCK), out.end());
    EXPECT_EQ(rig::peak_frame(late, 0) + BLOCK * (200000 / BLOCK), second + 19200u);
}
