// A Plyra track in the engine: its sample comes from the project's decoded
// audio, notes of a clip play it at their pitch, a missing sample is silent,
// renders repeat exactly and the record survives the project file.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "instruments/common/instrument.hpp"
#include "json/codec.hpp"
#include "model/catalogue.hpp"

using namespace engine;

namespace {

double frequency(const std::vector<float>& y, std::size_t from, std::size_t to) {
    double first = -1.0, last = -1.0;
    int count = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if (y[i - 1] < 0.0f && y[i] >= 0.0f) {
            const double t = (i - 1) + y[i - 1] / (y[i - 1] - y[i]);
            if (first < 0.0) first = t;
            else ++count;
            last = t;
        }
    return count > 0 ? count * 48000.0 / (last - first) : 0.0;
}

double plyra_engine_rms(const std::vector<float>& y, std::size_t from, std::size_t to) {
    double e = 0.0;
    for (std::size_t i = from; i < to; ++i) e += double(y[i]) * y[i];
    return std::sqrt(e / double(to - from));
}

// A Plyra looping a one-second 440 Hz sine (root A3, note 69); notes at A3
// from frame 0 and E4 from frame 48000, each half a second.
model::Project plyra_engine_song(bool with_sample = true) {
    model::Project p = model::Project::empty(48000);
    std::vector<float> s(48000);
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 440.0 * i / 48000.0));
    const std::uint64_t src = projects::source(p, {s});
    sampler::SamplerParams sp;
    sp.source = with_sample ? src : src + 1000;
    sp.root = 69;
    sp.loop_on = true;
    sp.loop_start = 0.0f;
    sp.loop_end = 1.0f;
    sp.xfade = 0.0f;
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(sp));
    projects::notes(p, t, 0, 120000, {{69, 127, 0, 24000}, {76, 127, 48000, 24000}});
    return p;
}

}  // namespace

TEST(PlyraTrack, NotesPlayTheSampleAtTheirPitch) {
    const auto [left, right] = render_song(plyra_engine_song());
    ASSERT_GE(left.size(), 96000u);
    EXPECT_GT(plyra_engine_rms(left, 2000, 20000), 0.05);
    EXPECT_NEAR(1200.0 * std::log2(frequency(left, 2000, 20000) / 440.0), 0.0, 5.0);
    EXPECT_NEAR(1200.0 * std::log2(frequency(left, 50000, 68000) / 440.0), 700.0, 5.0);
    // Mono sample: both sides alike.
    EXPECT_NEAR(plyra_engine_rms(right, 2000, 20000), plyra_engine_rms(left, 2000, 20000), 1e-6);
    // Released notes fade away between the two.
    EXPECT_LT(plyra_engine_rms(left, 44000, 47000), 1e-3);
}

TEST(PlyraTrack, MissingSampleIsSilent) {
    const auto [left, right] = render_song(plyra_engine_song(false));
    EXPECT_EQ(plyra_engine_rms(left, 0, left.size()), 0.0);
}

TEST(PlyraTrack, RendersRepeatExactly) {
    const auto a = render_song(plyra_engine_song());
    const auto b = render_song(plyra_engine_song());
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
}

TEST(PlyraTrack, RecordRoundTripsThroughTheInstrumentRecord) {
    sampler::SamplerParams sp;
    sp.source = 42;
    sp.cutoff = 1234.5f;
    sp.lfo.shape = synth::LfoShape::Square;
    const auto inst = instrument::Instrument::of(sp);
    for (bool pretty : {false, true}) {
        std::string text;
        ASSERT_TRUE(json::write_document(text, inst, pretty));
        instrument::Instrument back;
        ASSERT_EQ(json::read_document(text, back), "");
        ASSERT_TRUE(back.is<sampler::SamplerParams>());
        EXPECT_EQ(*back.record<sampler::SamplerParams>(), sp);
        std::string again;
        json::write_document(again, back, pretty);
        EXPECT_EQ(again, text);
    }
    instrument::Instrument broken;
    const std::string err = json::read_document(R"({"Plyra":{"tune":0}})", broken);
    EXPECT_NE(err.find("missing field `root`"), std::string::npos) << err;

    // The empty record earlier builds saved for a Plyra track still opens, as
    // a new sampler without a sample, and the rest of the record reads on.
    instrument::Instrument old;
    for (const char* text : {R"({"Plyra":{}})", R"({"Plyra":{ }})"}) {
        ASSERT_EQ(json::read_document(text, old), "") << text;
        ASSERT_TRUE(old.is<sampler::SamplerParams>());
        EXPECT_EQ(*old.record<sampler::SamplerParams>(), sampler::SamplerParams{});
        EXPECT_FALSE(old.record<sampler::SamplerParams>()->source.has_value());
    }
}

TEST(PlyraTrack, AutomationReachesTheTypedSettings) {
    auto inst = instrument::Instrument::of(sampler::SamplerParams{});
    bool found = false;
    for (const auto& info : params::inst_list(inst)) {
        if (info.name != "Cutoff") continue;
        found = true;
        EXPECT_EQ(params::inst_get(inst, info.id), 20000.0f);
        EXPECT_TRUE(params::inst_set(inst, info.id, 800.0f));
        EXPECT_EQ(inst.record<sampler::SamplerParams>()->cutoff, 800.0f);
        EXPECT_EQ(params::inst_get(inst, info.id), 800.0f);
    }
    EXPECT_TRUE(found);
}
