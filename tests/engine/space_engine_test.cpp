// A project with the convolution reverb: the offline engine runs the reverb
// as its own state does, the live engine plays its tail once the state
// arrives, and the bounce writes the tail to the file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/space/insert.hpp"
#include "sound/import.hpp"

using namespace engine;

namespace {

// A short tone, then silence; a Room reverb on the master.
model::Project reverb_song(insert::Insert& ins) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t t = p.add_track();
    rig::clip(p, t, rig::source(p, {rig::sine(9600, 440.0, 0.4f)}), 0);
    space::Space s;
    s.ir = space::IrSource::builtin(space::Builtin::Room);
    s.mix = 0.5f;
    ins.id = p.take_id();
    ins.fx = s;
    p.master.inserts.push_back(ins);
    return p;
}

}  // namespace

TEST(SpaceEngine, OfflineRenderRunsTheReverbAsItsStateDoes) {
    insert::Insert ins;
    model::Project wet_song = reverb_song(ins);
    model::Project dry_song = wet_song;
    dry_song.master.inserts.clear();
    constexpr std::size_t BLOCKS = 60;
    const auto dry = rig::render_offline(dry_song, BLOCKS);
    const auto wet = rig::render_offline(wet_song, BLOCKS);
    auto st = insert::build_state(ins.fx, 48000, [](const insert::ImpulseSource& s) { return space::load_impulse(s, 48000); });
    ASSERT_NE(st, nullptr);
    std::vector<float> want = dry;
    for (std::size_t b = 0; b < BLOCKS; ++b)
        st->process(ins.fx, want.data() + 2 * b * BLOCK, want.data() + (2 * b + 1) * BLOCK, BLOCK, 48000.0f, 120.0);
    double diff = 0, tail = 0;
    for (std::size_t i = 0; i < wet.size(); ++i) diff = std::max(diff, static_cast<double>(std::fabs(wet[i] - want[i])));
    // Blocks 25 on hold only the reverb's tail (the tone ends at frame 9600).
    for (std::size_t i = 2 * 25 * BLOCK; i < wet.size(); ++i) tail = std::max(tail, static_cast<double>(std::fabs(wet[i])));
    EXPECT_LT(diff, 1e-6);
    EXPECT_GT(tail, 1e-3);
}

TEST(SpaceEngine, LiveEngineAndBounceCarryTheTail) {
    insert::Insert ins;
    const model::Project p = reverb_song(ins);
    rig::Studio studio(p);
    studio.tx.send(cmd::Fx{ins.id, insert::build_state(ins.fx, 48000, [](const insert::ImpulseSource& s) {
                               return space::load_impulse(s, 48000);
                           })});
    const auto live = studio.run(36000);
    auto [l, r] = render_song(p);
    ASSERT_GE(l.size(), 36000u);
    auto tail_rms = [](auto at) {
        double e = 0;
        for (std::size_t i = 14400; i < 28800; ++i) e += static_cast<double>(at(i)) * at(i);
        return std::sqrt(e / 14400);
    };
    const double song_tail = tail_rms([&l = l](std::size_t i) { return l[i]; });
    const double live_tail = tail_rms([&](std::size_t i) { return live[2 * i]; });
    EXPECT_GT(song_tail, 1e-3);
    EXPECT_NEAR(sig::db(live_tail / song_tail), 0.0, 0.5);

    EXPECT_EQ(rig::bounce_differs(p, l, "tdl_space_bounce"), "");
}
