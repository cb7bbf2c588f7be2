// Drum pads that play straight into a bus: their sound waits for the bus's
// input latency like every other feed of that bus.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/engine.hpp"
#include "engine_fixture.hpp"
#include "json/codec.hpp"

using namespace engine;

namespace {

// A kit state whose one pad plays an impulse into a bus on its first block.
struct PadImpulse final : instrument::InstState {
    std::uint64_t bus = 0;
    std::vector<float> l = std::vector<float>(BLOCK), r = std::vector<float>(BLOCK);
    instrument::PadOutputs::BusOut out;
    instrument::PadOutputs outputs;
    int blocks = 0;
    explicit PadImpulse(std::uint64_t b) : bus(b) {}
    void process(const instrument::Instrument&, const instrument::AudioTable&, const midi::EvList&,
                 std::optional<instrument::Pair>, const instrument::Context&, float*, float*, std::size_t n, float,
                 double) override {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        if (blocks++ == 0) l[100] = r[100] = 0.5f;
        out = {l.data(), r.data(), n, bus};
        outputs.bus_outs = &out;
        outputs.bus_count = 1;
    }
    instrument::PadOutputs* pads() override { return &outputs; }
    Kind kind() const override { return Kind::Kit; }
};

// Where the impulse comes out of the master: its frame.
std::size_t impulse_at(bool latent_feed) {
    model::Project p = model::Project::empty(48000);
    p.delay_comp = true;
    const std::uint64_t bus = p.add_bus();
    // Another feed of the bus holds 2.5 ms (120 frames) of look-ahead.
    const std::uint64_t feed = p.add_track();
    p.track(feed)->ch.output = model::DestBus{bus};
    p.track(feed)->ch.comp.on = latent_feed;
    p.track(feed)->ch.comp.lookahead_ms = 2.5f;
    sampler::KitParams kit = sampler::KitParams::defaults();
    kit.pads[0].sends.push_back({bus, 0.0f, true});
    const std::uint64_t t = p.add_instrument_track(instrument::Instrument::of(kit));
    rig::Studio st(p);
    st.tx.send(cmd::Inst{t, std::make_unique<PadImpulse>(bus)});
    const auto out = st.run(1024);
    std::size_t best = 0;
    for (std::size_t i = 0; i < 1024; ++i)
        if (std::fabs(out[i * 2]) > std::fabs(out[best * 2])) best = i;
    EXPECT_FLOAT_EQ(out[best * 2], 0.5f);
    return best;
}

}  // namespace

TEST(EnginePads, PadOutputsIntoABusWaitForItsInputLatency) {
    EXPECT_EQ(impulse_at(false), 100u);
    EXPECT_EQ(impulse_at(true), 220u);
}
