// A Padmora track in the engine: clip notes play its pads from the project's
// decoded audio on their frames, the bounce and the real-time engine agree,
// pad sends reach their buses, a tapped pad keys another track's compressor
// and automation reaches the typed kit.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"
#include "model/catalogue.hpp"

using namespace engine;

namespace {

// A 0.2 s decaying 300 Hz tone.
std::vector<float> drum(float amp) {
    // The sine starts at zero and first peaks about 40 samples in, a quarter of its 160-sample
    // period, when the decay has already taken it to about 0.98 of amp. A level is therefore
    // better compared with a measured peak than with amp itself, and an onset needs a few frames
    // of slack.
    std::vector<float> s(9600);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<float>(amp * std::exp(-20.0 * i / 48000.0) * std::sin(2.0 * M_PI * 300.0 * i / 48000.0));
    return s;
}

// Pad 36 hard left, pad 38 hard right, played by a clip from frame 10000:
// pad 36 at 12000 and 40000, pad 38 at 20000.
model::Project padmora_engine_song(std::uint64_t* track = nullptr, sampler::KitParams* out = nullptr) {
    model::Project p = model::Project::empty(48000);
    sampler::KitParams k = sampler::KitParams::defaults();
    k.pads[36].source = projects::source(p, {drum(0.5f)});
    k.pads[36].pan = -1.0f;
    k.pads[38].source = projects::source(p, {drum(0.4f)});
    k.pads[38].pan = 1.0f;
    if (out) *out = k;
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(k));
    // Note starts count from the start of the clip, so 2000, 10000 and 30000 become frames 12000,
    // 20000 and 40000 of the song.
    projects::notes(p, t, 10000, 100000, {{36, 127, 2000, 100}, {38, 127, 10000, 100}, {36, 64, 30000, 100}});
    if (track) *track = t;
    return p;
}

}  // namespace

TEST(PadmoraTrack, ClipNotesPlayTheirPadsOnTheirFrames) {
    const auto [left, right] = render_song(padmora_engine_song());
    ASSERT_GE(left.size(), 60000u);
    // The last tone starts at 40000 and lasts 9600 frames, so 60000 frames hold the whole song.
    // With the pads panned hard to opposite sides, the onset counts also show that neither pad
    // leaks into the other's channel.
    const auto l = rig::onsets(std::vector<float>(left.begin(), left.begin() + 60000));
    ASSERT_EQ(l.size(), 2u);
    EXPECT_NEAR(double(l[0]), 12000.0, 8.0);
    EXPECT_NEAR(double(l[1]), 40000.0, 8.0);
    const auto r = rig::onsets(std::vector<float>(right.begin(), right.begin() + 60000));
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(double(r[0]), 20000.0, 8.0);
    // Velocity 64 against 127 with the default sensitivity 0.75.
    EXPECT_NEAR(sig::peak(left, 40000, 45000) / sig::peak(left, 12000, 17000), 0.25 + 0.75 * 64 / 127.0, 0.01);
}

TEST(PadmoraTrack, BounceAndRealTimeEngineAgree) {
    std::uint64_t track = 0;
    const model::Project p = padmora_engine_song(&track);
    const auto both = rig::bounce_and_live(p, track, 50000);
    EXPECT_EQ(both.live, both.bounced);
    // Two silent renders would also be equal, so the level is checked too.
    EXPECT_GT(sig::peak(both.live.first), 0.05);
}

TEST(PadmoraTrack, PadSendsReachTheirBusAtTheirLevel) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t bus = p.add_bus();
    sampler::KitParams k = sampler::KitParams::defaults();
    k.pads[36].source = projects::source(p, {drum(0.5f)});
    k.pads[36].to_main = false;
    k.pads[36].sends = {{bus, -6.0f, true}};
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(k));
    projects::notes(p, t, 0, 20000, {{36, 127, 1000, 100}});
    const auto caps = bounce_tracks(p, {t, bus}, 0, 20000, false);
    ASSERT_EQ(caps.size(), 2u);
    // The captures are picked by id, so the test does not depend on the order in which they are
    // returned.
    const Capture& track = caps[0].id == t ? caps[0] : caps[1];
    const Capture& to_bus = caps[0].id == bus ? caps[0] : caps[1];
    EXPECT_EQ(sig::peak(track.left), 0.0) << "a pad kept off the main mix";
    const double want = 0.5 * std::pow(10.0, -6.0 / 20.0);
    // The pad's -6 dB is a factor of about 0.501. It is measured against the peak of the dry tone,
    // which lies a little below 0.5.
    EXPECT_NEAR(sig::peak(to_bus.left) / sig::peak(drum(0.5f)), want / 0.5, 0.01);
    const auto at = rig::onsets(to_bus.left);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_NEAR(double(at[0]), 1000.0, 8.0);
}

TEST(PadmoraTrack, TappedPadKeysAnotherTracksCompressor) {
    model::Project p = model::Project::empty(48000);
    sampler::KitParams k = sampler::KitParams::defaults();
    k.pads[36].source = projects::source(p, {drum(0.5f)});
    k.pads[38].source = projects::source(p, {drum(0.5f)});
    const std::uint64_t drums = p.add_instrument_track(instrument::Instrument::of(k));
    // Pad 36 sounds at frame 0 as a decoy: if the whole kit track fed the key, an onset would show
    // up there as well as at 24000.
    projects::notes(p, drums, 0, 40000, {{36, 127, 0, 100}, {38, 127, 24000, 100}});
    const auto at = rig::keyed_onsets(p, drums, 38, 40000);
    ASSERT_EQ(at.size(), 1u) << "only pad 38 reaches the key";
    EXPECT_NEAR(static_cast<double>(at[0]), 24000.0, 64.0);
}

TEST(PadmoraTrack, AutomationReachesTheTypedKit) {
    sampler::KitParams k = sampler::KitParams::defaults();
    // Source 5 and bus 9 need not exist, because this test reads and writes the record without
    // rendering it.
    k.pads[38].source = 5;
    k.pads[38].sends = {{9, -3.0f, true}};
    auto inst = instrument::Instrument::of(k);
    int seen = 0;
    for (const auto& info : params::inst_list(inst)) {
        if (info.name == "D1 · Level") {
            ++seen;
            EXPECT_EQ(params::inst_get(inst, info.id), 0.0f);
            EXPECT_TRUE(params::inst_set(inst, info.id, -7.5f));
            EXPECT_EQ(inst.record<sampler::KitParams>()->pads[38].gain_db, -7.5f);
        }
        if (info.name == "D1 · Send 1") {
            ++seen;
            EXPECT_EQ(params::inst_get(inst, info.id), -3.0f);
            // The same parameter can be looked up once as a field and then written through it. The
            // lookup may come back empty, so it is tested before use.
            const params::InstField f = params::inst_field(inst, info.id);
            ASSERT_TRUE(f);
            EXPECT_TRUE(f.write(inst, -20.0f));
            EXPECT_EQ(inst.record<sampler::KitParams>()->pads[38].sends[0].level_db, -20.0f);
        }
        if (info.name == "Kit level") {
            ++seen;
            EXPECT_TRUE(params::inst_set(inst, info.id, -4.0f));
            EXPECT_EQ(inst.record<sampler::KitParams>()->volume_db, -4.0f);
        }
    }
    // Without this count a renamed parameter would match none of the branches and the loop would
    // pass having checked nothing.
    EXPECT_EQ(seen, 3);
    // A record holding no kit of its own stands for the empty kit and takes no value.
    instrument::Instrument bare;
    bare.data.kind = "Padmora";
    // Number 10 is the kit level. The refused write must also leave the record without a kit,
    // which the next line checks.
    EXPECT_FALSE(params::inst_set(bare, 10, -4.0f));
    EXPECT_FALSE(bare.held<sampler::KitParams>());
}

TEST(PadmoraTrack, RendersRepeatExactly) {
    EXPECT_EQ(render_song(padmora_engine_song()), render_song(padmora_engine_song()));
}
