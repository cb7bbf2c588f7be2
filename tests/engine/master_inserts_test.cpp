// The Plushen, Doriv, multiband, passive EQ and tape inserts in a project:
// the offline engine runs each one as its own state does, and Plushen's
// frame delay is lined up by delay compensation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"
#include "fx/insert.hpp"
#include "fx/insert_state.hpp"
#include "fx/dynamics/multiband.hpp"
#include "fx/dynamics/opto.hpp"
#include "fx/eq/passive.hpp"
#include "fx/eq/plushen.hpp"
#include "fx/delay/tape.hpp"
#include "json/codec.hpp"

using namespace engine;

namespace {

using rig::render_offline;

using rig::click_peaks;

template <class T>
insert::Insert insert_of(model::Project& p, const char* kind, const T& rec) {
    std::string text, err;
    EXPECT_TRUE(json::write_document(text, rec, false, &err)) << err;
    insert::Insert ins;
    ins.id = p.take_id();
    EXPECT_EQ(json::read_document(std::string("{\"") + kind + "\":" + text + "}", ins.fx), "");
    return ins;
}

}  // namespace

TEST(MasterInserts, EachRunsInTheEngineAsItsStateDoes) {
    model::Project dry = model::Project::empty(48000);
    const std::uint64_t t = dry.add_track();
    std::vector<float> tone = rig::sine(96000, 440.0, 0.3f);
    const auto noise = sig::noise(96000, 0.05, 3);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] += noise[i];
    rig::clip(dry, t, rig::source(dry, {tone}), 0);
    constexpr std::size_t BLOCKS = 60;

    opto::OptoParams op;
    op.peak = 75.0f;
    fx_master::MultibandParams mb;
    for (auto& b : mb.bands) {
        b.ratio = 4.0f;
        b.threshold_db = -30.0f;
    }
    fx_master::PassiveEqParams pe;
    pe.low_boost = 5.0f;
    pe.high_boost = 4.0f;
    fx_master::TapeParams tp;
    tp.drive_db = 12.0f;
    plushen::PlushenParams pl;
    pl.depth = 12.0f;
    std::vector<insert::Insert> inserts{insert_of(dry, "Opto", op), insert_of(dry, "Multiband", mb),
                                        insert_of(dry, "Passive", pe), insert_of(dry, "Tape", tp),
                                        insert_of(dry, "Plushen", pl)};
    for (const insert::Insert& ins : inserts) {
        SCOPED_TRACE(ins.fx.kind());
        // The same master mix through a state of our own, block by block.
        const auto [diff, level] = rig::insert_against_state(dry, ins, BLOCKS);
        EXPECT_LT(diff, 1e-6);
        EXPECT_GT(level, 0.01);  // and it did change the sound
    }
}

TEST(MasterInserts, PlushenDelayIsLinedUpByCompensation) {
    // With delay compensation both clicks arrive together, as late as the frame.
    for (auto res : {plushen::PlushenResolution::Fast, plushen::PlushenResolution::Normal}) {
        model::Project p = model::Project::empty(48000);
        plushen::PlushenParams pl;
        pl.resolution = res;
        const insert::Insert ins = insert_of(p, "Plushen", pl);
        const std::size_t n = plushen::frame_length(res, 48000);
        EXPECT_EQ(insert::latency(ins.fx, 48000), n);
        const auto [left, right] = click_peaks(p, ins, 12);
        EXPECT_EQ(left, 1000 + n);
        EXPECT_EQ(right, 1000 + n);
    }
}

TEST(MasterInserts, TapeDelayIsLinedUpByCompensation) {
    // Wet and dry are both 4 ms late on tape: the engine lines the other
    // tracks up with it.
    for (float mix : {0.0f, 1.0f}) {
        model::Project p = model::Project::empty(48000);
        fx_master::TapeParams tp;
        tp.wow = tp.flutter = 0.0f;
        tp.mix = mix;
        const insert::Insert ins = insert_of(p, "Tape", tp);
        EXPECT_EQ(insert::latency(ins.fx, 48000), 192u);
        EXPECT_EQ(insert::latency(ins.fx, 44100), 176u);
        const auto [left, right] = click_peaks(p, ins, 8);
        // The wet path's low-passes add about a sample of their own.
        EXPECT_NEAR(static_cast<double>(left), 1192.0, mix > 0.0f ? 1.0 : 0.0) << mix;
        EXPECT_EQ(right, 1192u) << mix;
    }
}

TEST(MasterInserts, SlotsPublishReductionsAndPlushenItsView) {
    model::Project p = model::Project::empty(48000);
    opto::OptoParams op;
    op.peak = 90.0f;
    fx_master::MultibandParams mb;
    mb.bands[1].ratio = 8.0f;
    mb.bands[1].threshold_db = -40.0f;
    plushen::PlushenParams pl;
    const std::vector<insert::Insert> inserts{insert_of(p, "Opto", op), insert_of(p, "Multiband", mb),
                                              insert_of(p, "Plushen", pl)};
    auto scratch = insert::FxScratch::make(512);
    for (const auto& ins : inserts) {
        SCOPED_TRACE(ins.fx.kind());
        insert::FxSlot slot;
        slot.current = insert::build_state(ins.fx, 48000, nullptr);
        ASSERT_NE(slot.current, nullptr);
        auto l = rig::sine(512 * 94, 700.0, 0.5f), r = l;
        for (std::size_t at = 0; at < l.size(); at += 512)
            slot.process_fx(ins.id, true, ins.fx, l.data() + at, r.data() + at, 512, scratch, nullptr, nullptr,
                            48000.0f, 120.0);
        EXPECT_LT(insert::insert_gr(ins.id), -1.0f);
    }
    const auto v = plushen::view(inserts[2].id);
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->points, 490u);
}
