/*
 * Drives the kit player for one track and exposes its extra outputs by pointer, without copying
 * audio. Construction ties the pad outputs to the state's buffers; each block then takes in the
 * tapped pads, renders, and describes the bus buffers that were filled.
 */
#include "instruments/padmora/inst.hpp"

#include <algorithm>

#include "instruments/common/instrument.hpp"
#include "instruments/padmora/kind.hpp"

namespace sampler {

std::unique_ptr<instrument::InstState> KitInst::make(std::uint32_t) { return std::make_unique<KitInst>(); }

KitInst::KitInst() {
    static_assert(KitState::separate_count == instrument::PadOutputs::max_separate);
    // These pointers lead into this object's own state, so they hold only while it stays in place.
    for (std::size_t k = 0; k < KitState::separate_count; ++k) {
        outputs_.sep_left[k] = state.separate_left[k].data();
        outputs_.sep_right[k] = state.separate_right[k].data();
    }
    outputs_.frames = KitState::separate_frames;
    outputs_.bus_outs = bus_outs_.data();
}

void KitInst::process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                      const midi::EvList& events, std::optional<instrument::Pair>, const instrument::Context&,
                      float* left, float* right, std::size_t n, float sample_rate, double) {
    // Cleared before the early return, so a skipped block does not offer the previous block's
    // sends again.
    outputs_.bus_count = 0;
    const KitParams* kit = record.record<sampler::KitParams>();
    if (!kit || !left || !right) return;
    // The engine names the tapped pads and clears their buffers before the block.
    state.separate_assigned = std::min(outputs_.separate_count, KitState::separate_count);
    std::copy_n(outputs_.separate.begin(), state.separate_assigned, state.separate_pads.begin());
    state.process(*kit, audio, std::span<const midi::Ev>(events.begin(), events.size()), left, right, n,
                  sample_rate);
    const auto& slots = state.bus_slots();
    // The frame count is capped by the slot's buffer: 600 frames against a 512-sample slot would
    // announce 512.
    for (std::size_t k = 0; k < state.bus_count(); ++k)
        bus_outs_[k] = {slots[k].left.data(), slots[k].right.data(), std::min(n, slots[k].left.size()), slots[k].bus};
    outputs_.bus_count = state.bus_count();
}

}  // namespace sampler
