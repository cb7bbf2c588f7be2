// A project with a Glimmerloom insert: the offline engine runs the chain as
// its own state does, and the live engine and the bounce carry its sound.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "fx/glimmer_params.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "sound/import.hpp"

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
    model::Project song = guitar_song(ins);
    model::Project dry_song = song;
    dry_song.tracks[0].ch.inserts.clear();
    constexpr std::size_t BLOCKS = 60;
    const auto dry = rig::render_offline(dry_song, BLOCKS);
    const auto wet = rig::render_offline(song, BLOCKS);
    auto st = insert::build_state(ins.fx, 48000, nullptr);
    ASSERT_NE(st, nullptr);
    std::vector<float> want = dry;
    for (std::size_t b = 0; b < BLOCKS; ++b)
        st->process(ins.fx, want.data() + 2 * b * BLOCK, want.data() + (2 * b + 1) * BLOCK, BLOCK, 48000.0f, 120.0);
    double diff = 0, tail = 0, change = 0;
    for (std::size_t i = 0; i < wet.size(); ++i) {
        diff = std::max(diff, static_cast<double>(std::fabs(wet[i] - want[i])));
        change = std::max(change, static_cast<double>(std::fabs(wet[i] - dry[i])));
    }
    // After the tone (frame 9600) the delay and reverb ring on.
    for (std::size_t i = 2 * 25 * BLOCK; i < wet.size(); ++i) tail = std::max(tail, static_cast<double>(std::fabs(wet[i])));
    EXPECT_LT(diff, 1e-6);
    EXPECT_GT(change, 0.05);
    EXPECT_GT(tail, 1e-3);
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
    const double song = rms([&](std::size_t i) { return l[i]; });
    const double played = rms([&](std::size_t i) { return live[2 * i]; });
    EXPECT_GT(song, 0.01);
    EXPECT_NEAR(20 * std::log10(played / song), 0.0, 1.0);

    const auto dir = std::filesystem::temp_directory_path() / "tdl_glimmer_bounce";
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "song.wav").string();
    ASSERT_TRUE(bounce(p, path).ok());
    const auto file = import::decode(path, 0, std::uintmax_t{1} << 30);
    ASSERT_TRUE(file.ok()) << file.error;
    ASSERT_EQ(file.channels.size(), 2u);
    ASSERT_EQ(file.channels[0].size(), l.size());
    for (std::size_t i = 0; i < l.size(); i += 101) ASSERT_EQ(file.channels[0][i], l[i]) << i;
    std::filesystem::remove_all(dir);
}
