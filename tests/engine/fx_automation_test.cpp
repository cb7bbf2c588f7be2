// Automation lanes reach the fields of typed effect records, and through
// them the sound of the insert.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/engine.hpp"
#include "engine_fixture.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "model/catalogue.hpp"
#include "projects.hpp"

namespace {

using engine::cmd::Fx;

// A quiet tone, so that 12 dB of boost stays clear of the output's clip.
constexpr float amp = 0.1f;
const double src = amp / std::sqrt(2.0);  // the tone's level on each side

// A tone through one insert whose parameter `id` follows a lane.
struct Rig {
    model::Project p = projects::tone(48000, 1000.0, amp, 48000);
    insert::Insert ins;

    Rig(insert::Fx fx, std::uint32_t id, std::vector<automation::Point> points) {
        ins.id = p.take_id();
        ins.fx = std::move(fx);
        p.tracks[0].ch.inserts.push_back(ins);
        automation::Lane lane;
        lane.id = p.take_id();
        lane.target = automation::Fx{{ins.id, id}};
        // The lane carries the catalogue entry that maps its values to the
        // parameter's range, as lanes made in the editor do.
        for (const auto& info : params::fx_list(ins.fx))
            if (info.id == id) lane.info = info;
        EXPECT_TRUE(lane.info.has_value());
        lane.points = std::move(points);
        p.tracks[0].auto_.push_back(lane);
    }
    std::vector<float> render(std::size_t frames) {
        rig::Studio st(p);
        st.tx.send(Fx{ins.id, insert::build_state(ins.fx, 48000, nullptr)});
        return st.run(frames);
    }
};

TEST(EffectAutomation, AGainLaneSetsTheInsertsLevel) {
    // The gain row spans -48..24 dB: 2/3 of it is 0 dB, half of it -12 dB.
    const std::uint32_t gain_db = 0x8400;
    ASSERT_TRUE(params::fx_field(gain::GainParams{}, gain_db));
    Rig r(gain::GainParams{}, gain_db, {{0, 2.0f / 3.0f, 0.0f}, {16383, 2.0f / 3.0f, 0.0f}, {16384, 0.5f, 0.0f}});
    const auto out = r.render(32768);
    EXPECT_NEAR(sig::db(rig::rms(out, 0, 2, 2048, 16384) / src), 0.0, 0.05);
    EXPECT_NEAR(sig::db(rig::rms(out, 0, 2, 18432, 32768) / src), -12.0, 0.05);
    EXPECT_NEAR(sig::db(rig::rms(out, 1, 2, 18432, 32768) / src), -12.0, 0.05);
}

TEST(EffectAutomation, AnEqBandGainLaneShapesTheTone) {
    // One bell at the tone's frequency; its gain row spans -24..24 dB, so
    // the lane at 3/4 raises it by 12 dB.
    eq::Eq e;
    e.bands.assign(1, eq::Band{});
    e.bands[0].kind = eq::Kind::Bell;
    e.bands[0].hz = 1000.0f;
    e.bands[0].q = 1.0f;
    e.bands[0].db = 0.0f;
    const std::uint32_t band0_db = params::make_id(0x8202, 0);
    ASSERT_TRUE(params::fx_field(e, band0_db));
    EXPECT_FALSE(params::fx_field(e, params::make_id(0x8202, 1)).write(*std::make_unique<insert::Fx>(e), 1.0f))
        << "a band the EQ does not have takes no value";
    Rig r(e, band0_db, {{0, 0.75f, 0.0f}});
    const auto out = r.render(24000);
    EXPECT_NEAR(sig::db(rig::rms(out, 0, 2, 4800, 24000) / src), 12.0, 0.2);
    // Without the lane the flat band leaves the level alone.
    r.p.tracks[0].auto_.clear();
    const auto flat = r.render(24000);
    EXPECT_NEAR(sig::db(rig::rms(flat, 0, 2, 4800, 24000) / src), 0.0, 0.05);
}

TEST(EffectAutomation, ACompressorThresholdLaneDeepensTheReduction) {
    comp::Comp c;
    c.on = true;
    c.ratio = 20.0f;
    c.knee_db = 0.0f;
    c.attack_ms = 1.0f;
    c.release_ms = 50.0f;
    c.threshold_db = 0.0f;  // above the tone: no reduction without the lane
    const std::uint32_t threshold = 0x8100;
    // -60..0 dB: the lane at 0.5 puts the threshold at -30 dB, some 10 dB
    // below the tone, which a 20:1 ratio brings down by nearly as much.
    Rig r(c, threshold, {{0, 0.5f, 0.0f}});
    const auto out = r.render(24000);
    EXPECT_LT(sig::db(rig::rms(out, 0, 2, 12000, 24000) / src), -8.0);
    r.p.tracks[0].auto_.clear();
    const auto free = r.render(24000);
    EXPECT_NEAR(sig::db(rig::rms(free, 0, 2, 12000, 24000) / src), 0.0, 0.1);
}

}  // namespace

namespace {

// A hosted plug-in's effect state that counts the parameter values it is given.
struct ParamCount final : insert::FxState {
    std::shared_ptr<std::vector<float>> got;
    explicit ParamCount(std::shared_ptr<std::vector<float>> g) : got(std::move(g)) {}
    const char* kind() const override { return "AudioUnit"; }
    void process(const insert::Fx&, float*, float*, std::size_t, float, double) override {}
    void set_plugin_param(std::uint32_t, float value) override { got->push_back(value); }
};

}  // namespace

// A plug-in parameter under a lane is given to the plug-in in the first block
// of a plan and whenever its value changes, never again while it holds still
// (the plug-in's own editor may move it in between).
TEST(EffectAutomation, APlugInParameterIsSentOnlyWhenItChanges) {
    struct Case {
        const char* what;
        std::vector<automation::Point> points;
        std::size_t sends;  // over 8 blocks of 512 frames
    };
    const Case cases[] = {
        {"a constant lane", {{0, 0.25f, 0.0f}}, 1},
        {"a step after four blocks", {{0, 0.25f, 0.0f}, {2047, 0.25f, 0.0f}, {2048, 0.75f, 0.0f}}, 2},
        {"a ramp over the whole render", {{0, 0.0f, 0.0f}, {4096, 1.0f, 0.0f}}, 8},
    };
    for (const Case& c : cases) {
        model::Project p = projects::tone(48000, 1000.0, amp, 48000);
        insert::Insert ins;
        ins.id = p.take_id();
        ins.fx = gain::GainParams{};
        p.tracks[0].ch.inserts.push_back(ins);
        automation::Lane lane;
        lane.id = p.take_id();
        lane.target = automation::Fx{{ins.id, params::au_id(7)}};
        lane.points = c.points;
        p.tracks[0].auto_.push_back(lane);
        rig::Studio st(p);
        auto got = std::make_shared<std::vector<float>>();
        st.tx.send(Fx{ins.id, std::make_unique<ParamCount>(got)});
        for (int b = 0; b < 8; ++b) st.run(512);
        EXPECT_EQ(got->size(), c.sends) << c.what;
        for (std::size_t i = 1; i < got->size(); ++i) EXPECT_NE((*got)[i], (*got)[i - 1]) << c.what << ", send " << i;
    }
}
