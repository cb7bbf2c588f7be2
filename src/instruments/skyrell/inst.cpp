/*
 * Adapts the Skyrell engine to the common instrument interface: `make` builds an instance owning
 * one engine state, and each `process` call hands that state the block's record and events.
 */
#include "instruments/skyrell/inst.hpp"

#include "instruments/common/instrument.hpp"
#include "instruments/skyrell/kind.hpp"

namespace skyrell {

std::unique_ptr<instrument::InstState> SkyrellInst::make(std::uint32_t sample_rate) {
    return std::make_unique<SkyrellInst>(sample_rate);
}

SkyrellInst::SkyrellInst(std::uint32_t sample_rate) : state(sample_rate) {}

void SkyrellInst::process(const instrument::Instrument& record, const instrument::AudioTable&,
                          const midi::EvList& events, std::optional<instrument::Pair>, const instrument::Context&,
                          float* left, float* right, std::size_t n, float, double) {
    const SkyrellParams* params = record.record<skyrell::SkyrellParams>();
    // Returning here leaves both buffers as they were and the block's events unapplied.
    if (!params || !left || !right) return;
    // Sound is added to what the buffers already hold, so they must be initialised beforehand;
    // both channels span the same n frames.
    state.process(*params, events.begin(), events.size(), left, n, right, n);
}

}  // namespace skyrell
