// Instrument and effect kinds whose sound engines come with their own
// subsystems: until then an instrument renders silence and an insert passes
// its signal unchanged, so projects holding them still play.
#include <gtest/gtest.h>

#include "engine/offline.hpp"
#include "fx/eq/eq.hpp"
#include "json/codec.hpp"
#include "engine_fixture.hpp"

using namespace engine;

namespace {

std::vector<float> render(model::Project p, std::size_t blocks) { return rig::render_offline(std::move(p), blocks); }

}  // namespace

TEST(UnbuiltKinds, EveryInstrumentKindStillUnbuiltIsSilentForNow) {
    for (const char* kind : instrument::kind_names) {
        if (std::string_view(kind) == "Ferrovox" || std::string_view(kind) == "Briskbeat") continue;  // built
        if (std::string_view(kind) == "BriskKeys") continue;  // built
        if (std::string_view(kind) == "BriskAir") continue;                                          // built
        if (std::string_view(kind) == "BriskGuitar" || std::string_view(kind) == "BriskBass") continue;  // built
        if (std::string_view(kind) == "Ferrovox" || std::string_view(kind) == "Briskbeat" ||
            std::string_view(kind) == "Plyra") continue;  // built
        if (std::string_view(kind) == "Padmora") continue;  // built
        if (std::string_view(kind) == "Ringmoss") continue;  // built
        if (std::string_view(kind) == "Skyrell") continue;  // built
        if (std::string_view(kind) == "Tutora") continue;   // built
        if (std::string_view(kind) == "Gear") continue;     // built: plays through an emulator library
        instrument::Instrument inst;
        inst.data.kind = kind;
        auto st = instrument::InstState::make(inst, 48000);
        ASSERT_NE(st, nullptr) << kind;
        EXPECT_EQ(st->kind(), instrument::InstState::Kind::Silent) << kind;

        model::Project p = model::Project::empty(48000);
        std::uint64_t t = p.add_instrument_track(inst);
        projects::notes(p, t, 0, 48000, {{60, 100, 0, 24000}});
        for (float x : render(p, 20)) ASSERT_EQ(x, 0.0f) << kind;
    }
}

TEST(UnbuiltKinds, EveryUnbuiltEffectKindPassesTheSignalUnchangedForNow) {
    model::Project dry = model::Project::empty(48000);
    std::uint64_t t = dry.add_track();
    rig::clip(dry, t, rig::source(dry, {rig::sine(48000, 700.0, 0.4f)}), 0);
    const auto reference = render(dry, 20);
    for (const char* kind : insert::kind_names) {
        const std::string_view k(kind);
        if (insert::is_typed_kind(k)) continue;  // built, or being built
        const insert::Fx fx = *insert::Fx::kept(k);
        EXPECT_EQ(insert::build_state(fx, 48000, nullptr), nullptr) << kind;
        EXPECT_EQ(insert::latency(fx, 48000), 0u) << kind;
        model::Project p = dry;
        insert::Insert ins;
        ins.id = p.take_id();
        ins.fx = fx;
        p.tracks[0].ch.inserts.push_back(ins);
        p.master.inserts.push_back(ins);
        EXPECT_EQ(render(p, 20), reference) << kind;
    }
}

TEST(BuiltKinds, CompressorInsertLatencyIsWhatTheEngineLinesUp) {
    // A click on two tracks; the first has a compressor insert looking 3 ms
    // ahead. With delay compensation both clicks arrive together, as late as
    // the latency the insert reports.
    model::Project p = model::Project::empty(48000);
    insert::Insert ins;
    ins.id = p.take_id();
    std::string err = json::read_document(
        R"({"Comp":{"on":true,"threshold_db":0,"ratio":2,"attack_ms":5,"release_ms":50,"makeup_db":0,"lookahead_ms":3}})",
        ins.fx);
    ASSERT_EQ(err, "");
    EXPECT_EQ(insert::latency(ins.fx, 48000), 144u);
    ASSERT_NE(insert::build_state(ins.fx, 48000, nullptr), nullptr);
    const auto [left, right] = rig::click_peaks(p, ins, 8);
    EXPECT_EQ(left, 1144u);
    EXPECT_EQ(right, 1144u);
}

TEST(BuiltKinds, EqInsertShapesTheSignal) {
    model::Project p = model::Project::empty(48000);
    const std::uint64_t t = p.add_track();
    rig::clip(p, t, rig::source(p, {rig::sine(48000, 1000.0, 0.25f)}), 0);
    const auto dry = render(p, 40);
    eq::Eq e = eq::Eq::defaults();
    e.bands[4].hz = 1000.0f;
    e.bands[4].db = -12.0f;
    std::string text;
    std::string err;
    ASSERT_TRUE(json::write_document(text, e, false, &err)) << err;
    insert::Insert ins;
    ins.id = p.take_id();
    ASSERT_EQ(json::read_document("{\"Eq\":" + text + "}", ins.fx), "");
    p.tracks[0].ch.inserts.push_back(ins);
    const auto wet = render(p, 40);
    // The last block's left channel: 12 dB down at the bell's centre.
    auto last_rms = [](const std::vector<float>& v) {
        double s = 0;
        for (std::size_t i = v.size() - 2 * BLOCK; i < v.size() - BLOCK; ++i) s += double(v[i]) * v[i];
        return std::sqrt(s / BLOCK);
    };
    EXPECT_NEAR(20 * std::log10(last_rms(wet) / last_rms(dry)), -12.0, 0.1);
}
