// A project with a Glimmerloom insert: the offline engine runs the chain as
// its own state does, and the live engine and the bounce carry its sound.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "fx/glimmerloom/params.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"

using namespace engine;

namespace {

// A short guitar-like tone, then silence; Glimmerloom on the track.
model::Project guitar_song(insert::Insert& ins) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t t = p.add_track();
    rig::clip(p, t, rig::source(p, {rig::sine(9600, 196.0, 0.4f)}), 0);
    glimmerloom::GlimmerloomParams g = glimmerloom::GlimmerloomParams::fresh();
    g.amp = 4;  // Crunch
    g.amp_gain = 0.7f;
    g.cab = 3;
    ins.id = p.take_id();
    ins.fx = g;
    p.tracks[0].ch.inserts.push_back(ins);
    return p;
}

}  // namespace

TEST(GlimmerEngine, OfflineRenderRunsTheChainAsItsStateDoes) {
    insert::Insert ins;
    model::Project dry = guitar_song(ins);
    dry.tracks[0].ch.inserts.clear();
    const auto [diff, change] = rig::insert_against_state(dry, ins, 60);
    EXPECT_LT(diff, 1e-6);
    EXPECT_GT(change, 0.05);
    // After the tone (frame 9600) the delay and reverb ring on.
    model::Project wet = dry;
    wet.master.inserts.push_back(ins);
    const auto out = rig::render_offline(wet, 60);
    EXPECT_GT(sig::peak(out, 2 * 25 * BLOCK), 1e-3);
}

TEST(GlimmerEngine, LiveEngineAndBounceCarryTheSound) {
    insert::Insert ins;
    const model::Project p = guitar_song(ins);
    rig::Studio studio(p);
    studio.tx.send(cmd::Fx{ins.id, insert::build_state(ins.fx, 48000, nullptr)});
    const auto live = studio.run(24000);
    auto [l, r] = render_song(p);
    ASSERT_GE(l.size(), 24000u);
    auto rms = [](auto at) {
        double e = 0;
        for (std::size_t i = 2400; i < 9600; ++i) e += static_cast<double>(at(i)) * at(i);
        return std::sqrt(e / 7200);
    };
    const double song = rms([&l = l](std::size_t i) { return l[i]; });
    const double played = rms([&](std::size_t i) { return live[2 * i]; });
    EXPECT_GT(song, 0.01);
    EXPECT_NEAR(20 * std::log10(played / song), 0.0, 1.0);

    EXPECT_EQ(rig::bounce_differs(p, l, "tdl_glimmer_bounce"), "");
}
