// Instrument and effect kinds whose sound engines come with their own
// subsystems: until then an instrument renders silence and an insert passes
// its signal unchanged, so projects holding them still play.
#include <gtest/gtest.h>

#include "engine/offline.hpp"
#include "engine_fixture.hpp"

using namespace engine;

namespace {

std::vector<float> render(model::Project p, std::size_t blocks) {
    Offline off = offline_engine(std::move(p));
    std::vector<float> out;
    for (std::size_t b = 0; b < blocks; ++b) {
        off.engine->render(BLOCK);
        out.insert(out.end(), off.engine->master_left(), off.engine->master_left() + BLOCK);
        out.insert(out.end(), off.engine->master_right(), off.engine->master_right() + BLOCK);
    }
    return out;
}

}  // namespace

TEST(UnbuiltKinds, EveryInstrumentKindButFerrovoxIsSilentForNow) {
    for (const char* kind : instrument::kind_names) {
        if (std::string_view(kind) == "Ferrovox") continue;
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

TEST(UnbuiltKinds, EveryEffectKindPassesTheSignalUnchangedForNow) {
    model::Project dry = model::Project::empty(48000);
    std::uint64_t t = dry.add_track();
    rig::clip(dry, t, rig::source(dry, {rig::sine(48000, 700.0, 0.4f)}), 0);
    const auto reference = render(dry, 20);
    for (const char* kind : insert::kind_names) {
        insert::Fx fx;
        fx.data.kind = kind;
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
