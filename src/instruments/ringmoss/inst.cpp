/*
 * Adapts the sound generator held in state to the common instrument interface, handing it each
 * block with the parameters found in the record.
 */
#include "instruments/ringmoss/inst.hpp"

#include "instruments/common/instrument.hpp"
#include "instruments/ringmoss/kind.hpp"

namespace ringmoss {

std::unique_ptr<instrument::InstState> RingmossInst::make(std::uint32_t sample_rate) {
    return std::make_unique<RingmossInst>(sample_rate);
}

RingmossInst::RingmossInst(std::uint32_t sample_rate) : state(sample_rate) {}

void RingmossInst::process(const instrument::Instrument& record, const instrument::AudioTable&,
                           const midi::EvList& events, std::optional<instrument::Pair>,
                           const instrument::Context& ctx, float* left, float* right, std::size_t n, float,
                           double tempo) {
    const RingmossParams* params = record.record<ringmoss::RingmossParams>();
    // With no Ringmoss parameters or a null channel, state does not advance, the block's events go
    // unplayed and the buffers are left as they were.
    if (!params || !left || !right) return;
    state.process(ctx.position, ctx.playing, *params, events.begin(), events.size(), left, n, right, n, tempo);
}

}  // namespace ringmoss
