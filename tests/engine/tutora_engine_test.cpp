// A Tutora track in the engine: clip notes play the program's samples on
// their frames and at their pitch, the offline bounce and the real-time
// engine agree, and automation reaches the typed settings.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/tutora/tutora_rig.hpp"
#include "model/catalogue.hpp"
#include "pitch_measure.hpp"

using namespace engine;

namespace {

// A 440 Hz sample at key 69 across the keyboard, panned to the left.
tutora::TutoraParams program() {
    static const std::filesystem::path sfz = [] {
        const auto d = tutora_rig::scratch("engine");
        tutora_rig::write_wav(d / "a.wav", tutora_rig::tone16(440, 0.5, 2.0));
        tutora_rig::write_text(d / "a.sfz",
                               "<region> sample=a.wav pitch_keycenter=69 amp_veltrack=0 ampeg_release=0.05 pan=-100\n");
        return d / "a.sfz";
    }();
    tutora::TutoraParams s = tutora_rig::settings_for(sfz);
    // Loaded before the engine asks: notes played while a program loads are dropped.
    EXPECT_TRUE(tutora_rig::wait_loaded(tutora::request(s)));
    return s;
}

// Key 69 from 12000 to 30000 and key 81 from 40000 to 60000.
model::Project tutora_engine_song(std::uint64_t* track = nullptr) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(program()));
    projects::notes(p, t, 10000, 100000, {{69, 100, 2000, 18000}, {81, 100, 30000, 20000}});
    if (track) *track = t;
    return p;
}

}  // namespace

TEST(TutoraTrack, ClipNotesPlayTheProgramOnTheirFramesAndPitch) {
    const auto [left, right] = render_song(tutora_engine_song());
    ASSERT_GE(left.size(), 70000u);
    const auto at = rig::onsets(std::vector<float>(left.begin(), left.begin() + 70000));
    ASSERT_EQ(at.size(), 2u);
    EXPECT_NEAR(double(at[0]), 12000.0, 4.0);
    EXPECT_NEAR(double(at[1]), 40000.0, 4.0);
    EXPECT_NEAR(pm::cents(pm::peak_hz(left, 48000, 14000, 28000, 400, 480), 440.0), 0.0, 1.0);
    EXPECT_NEAR(pm::cents(pm::peak_hz(left, 48000, 42000, 58000, 800, 960), 880.0), 0.0, 1.0);
    EXPECT_LT(sig::peak(right), 1e-6) << "the region is panned hard left";
    EXPECT_LT(sig::peak(left, 34000, 40000), 1e-4) << "the first note was released";
}

TEST(TutoraTrack, BounceAndRealTimeEngineAgree) {
    const auto bounced = render_song(tutora_engine_song());
    std::uint64_t track = 0;
    const model::Project p = tutora_engine_song(&track);
    const std::size_t frames = 64000;
    const auto [l, r] = rig::live_instrument(p, track, frames);
    EXPECT_EQ(l, std::vector<float>(bounced.first.begin(), bounced.first.begin() + frames));
    EXPECT_EQ(r, std::vector<float>(bounced.second.begin(), bounced.second.begin() + frames));
    EXPECT_GT(sig::peak(l), 0.1);
}

TEST(TutoraTrack, AutomationReachesTheTypedSettings) {
    auto inst = instrument::Instrument::of(tutora::TutoraParams{});
    int seen = 0;
    for (const auto& info : params::inst_list(inst)) {
        if (info.name == "Level") {
            ++seen;
            EXPECT_EQ(params::inst_get(inst, info.id), 0.0f);
            EXPECT_TRUE(params::inst_set(inst, info.id, -7.5f));
            EXPECT_EQ(inst.record<tutora::TutoraParams>()->gain_db, -7.5f);
        }
        if (info.name == "Fenv · S") {
            ++seen;
            EXPECT_EQ(params::inst_get(inst, info.id), 0.5f);
            const params::InstField f = params::inst_field(inst, info.id);
            ASSERT_TRUE(f);
            EXPECT_TRUE(f.write(inst, 0.25f));
            EXPECT_EQ(inst.record<tutora::TutoraParams>()->fenv.s, 0.25f);
        }
    }
    EXPECT_EQ(seen, 2);
    // Every row names a member.
    for (const auto& info : params::inst_list(inst)) EXPECT_TRUE(params::inst_field(inst, info.id)) << info.name;
    // A record holding no settings of its own stands for the default record and takes no value.
    instrument::Instrument bare;
    bare.data.kind = "Tutora";
    EXPECT_FALSE(params::inst_set(bare, 1, 0.5f));
    EXPECT_FALSE(bare.held<tutora::TutoraParams>());
}
