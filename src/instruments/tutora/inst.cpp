/*
 * Connects the engine's per-track instrument interface to the multisampler's own playing state,
 * which is built once from a settings record and then handed each block's settings, events and two
 * output buffers.
 */
#include "instruments/tutora/inst.hpp"

#include "instruments/common/instrument.hpp"
#include "instruments/tutora/kind.hpp"

namespace tutora {

std::unique_ptr<instrument::InstState> TutoraInst::make(const TutoraParams& settings) {
    return std::make_unique<TutoraInst>(settings);
}

void TutoraInst::process(const instrument::Instrument& record, const instrument::AudioTable&,
                         const midi::EvList& events, std::optional<instrument::Pair>, const instrument::Context&,
                         float* left, float* right, std::size_t n, float sample_rate, double tempo) {
    const TutoraParams* settings = record.record<tutora::TutoraParams>();
    // Tested before any use; a block that ends here also passes none of its events on.
    if (!settings || !left || !right) return;
    state.process_at(*settings, std::span<const midi::Ev>(events.begin(), events.size()), left, right, n, sample_rate,
                     tempo);
}

}  // namespace tutora
