// A whole little song through the null device: clips, a send into a bus,
// delay compensation, a tempo change and the metronome, checked on what the
// device received.
#include <gtest/gtest.h>

#include <cmath>

#include "audio_fixture.hpp"

using platform::audio::NullHost;

TEST(Song, PlaysThroughTheNullDeviceWithLevelsAlignmentAndClicks) {
    rig::NullScope scope;
    model::Project p = rig::sine_project(48000, 1000.0, 0.25f, 0.5);  // 24000 frames of tone
    p.delay_comp = true;
    p.metronome = true;
    p.click.pan = -1.0f;  // clicks on the left only
    p.tempo_map.push_back(tempo::TempoPoint{4.0, 90.0, false, 0});
    model::Track& tone = p.tracks[0];
    tone.ch.pan = 1.0f;  // the program on the right only
    const std::uint64_t bus = p.add_bus();
    p.bus(bus)->ch.pan = 1.0f;
    model::SendSlot send;
    send.bus = bus;
    send.level_db = 20.0f * std::log10(0.5f);
    p.tracks[0].ch.sends.push_back(send);
    // A silent track with 2.5 ms of look-ahead: everything else is held back 120 frames.
    const std::uint64_t latent = p.add_track();
    p.track(latent)->ch.comp.on = true;
    p.track(latent)->ch.comp.lookahead_ms = 2.5f;
    // An impulse at frame 30000 on a track of its own.
    const std::uint64_t pulse = p.add_track();
    std::vector<float> imp(40000, 0.0f);
    imp[30000] = 0.9f;
    model::Clip c;
    c.id = p.take_id();
    c.source = p.add_source("", std::make_shared<const model::Audio>(model::Audio::make("pulse", {imp})));
    c.len = 40000;
    p.track(pulse)->insert(c, p.next_id);
    p.track(pulse)->ch.pan = 1.0f;
    const auto tmap_points = p.tempo_map;

    rig::Studio st(p);
    auto r = audio::start(rig::info(NullHost::null_device()), std::move(*st.engine));
    ASSERT_TRUE(r) << r.error;
    audio::Output out = std::move(*r.value);
    scope.host->step(900);  // 900 x 256 frames: 4.8 s
    const auto sound = scope.host->take_output();
    ASSERT_EQ(sound.size(), 900u * 256 * 2);
    const std::size_t frames = 900 * 256;
    const std::int64_t L = 120;

    // Right: the tone, direct plus half again through the bus, both 120 frames late.
    EXPECT_NEAR(rig::rms(sound, 1, 2, 2000, 22000), 0.375 / std::sqrt(2.0), 2e-3);
    // Sample for sample: a path one frame off would be out by about 0.016 here.
    for (std::size_t k : {500u, 501u, 777u})
        EXPECT_NEAR(sound[(L + k) * 2 + 1], 0.375 * std::sin(2.0 * rig::kPi * 1000.0 * double(k) / 48000.0), 1e-4)
            << "frame " << k;
    std::size_t peak = 0;
    for (std::size_t i = 25000; i < frames; ++i)
        if (std::fabs(sound[i * 2 + 1]) > std::fabs(sound[peak * 2 + 1])) peak = i;
    EXPECT_EQ(peak, std::size_t(30000 + L));
    EXPECT_FLOAT_EQ(sound[peak * 2 + 1], 0.9f);

    // Left: a click on every beat of the tempo map (120 bpm, 90 from beat 4), 120 frames late.
    tempo::Map m{tmap_points, 48000.0, 120.0};
    std::size_t beat = 0;
    for (std::size_t i = 1; i < frames && beat < 8; ++i) {
        if (sound[i * 2] == 0.0f || sound[(i - 1) * 2] != 0.0f) continue;
        bool quiet = true;
        for (std::size_t k = 2; k <= 100 && k <= i; ++k) quiet = quiet && sound[(i - k) * 2] == 0.0f;
        if (!quiet) continue;
        EXPECT_EQ(std::int64_t(i) - 1, m.frame_at(double(beat)) + L) << "beat " << beat;
        ++beat;
    }
    EXPECT_EQ(beat, 8u);
    // No click leaks into the right, no program into the left.
    EXPECT_EQ(rig::rms(sound, 0, 2, 30000 + L - 5, 30000 + L + 5), 0.0);
}
