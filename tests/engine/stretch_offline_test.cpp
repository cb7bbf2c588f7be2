// An offline render plays tempo-following clips from their stretched renders.
#include <gtest/gtest.h>

#include "zero_cross.hpp"

#include <cmath>
#include <numbers>

#include "arrange/stretch.hpp"
#include "engine/offline.hpp"
#include "engine_fixture.hpp"

using namespace engine;

TEST(OfflineStretch, TempoFollowingClipPlaysItsStretchedRender) {
    // Two seconds of material recorded at 60 BPM: one second at 400 Hz, then
    // one at 800 Hz. The song runs at 120, so the clip follows at twice the
    // speed: 400 Hz for half a second, then 800 Hz for half a second.
    const std::size_t n = 96000;
    std::vector<float> src(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double hz = i < n / 2 ? 400.0 : 800.0;
        src[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * double(i) / 48000.0));
    }
    model::Project p = model::Project::empty(48000);
    p.bpm = 120;
    const std::uint64_t t = p.add_track();
    const std::uint64_t s = rig::source(p, {src});
    model::Clip& c = rig::clip(p, t, s, 0);
    c.stretch = 60.0;
    c.len = 48000;

    auto [l, r] = render_song(p);
    ASSERT_GE(l.size(), 48000u);
    EXPECT_NEAR(testsig::zero_cross_pitch(l, 4000, 20000), 400.0, 2.0);
    EXPECT_NEAR(testsig::zero_cross_pitch(l, 28000, 44000), 800.0, 4.0);

    // Played plain, the same clip would hold only the first tone.
    model::Project plain = p;
    plain.tracks[0].clips[0].stretch.reset();
    auto [pl, pr] = render_song(plain);
    EXPECT_NEAR(testsig::zero_cross_pitch(pl, 28000, 44000), 400.0, 2.0);
}
