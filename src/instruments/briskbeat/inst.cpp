/*
 * Adapts the drum machine's state to the common instrument interface. The constructor publishes
 * pointers to the state's tap buffers once; each block then passes the requested pads in, runs the
 * kit and publishes its bus sends.
 */
#include "instruments/briskbeat/inst.hpp"

#include <algorithm>

#include "instruments/common/instrument.hpp"
#include "instruments/briskbeat/kind.hpp"

namespace briskbeat {

std::unique_ptr<instrument::InstState> BriskInst::make(std::uint32_t sample_rate) {
    return std::make_unique<BriskInst>(sample_rate);
}

BriskInst::BriskInst(std::uint32_t sample_rate) : state(sample_rate) {
    static_assert(Taps::max == instrument::PadOutputs::max_separate);
    Taps& taps = state.taps();
    // These pointers are never refreshed, so the tap buffers must keep their storage for the life
    // of the state.
    for (std::size_t k = 0; k < Taps::max; ++k) {
        outputs_.sep_left[k] = taps.left[k].data();
        outputs_.sep_right[k] = taps.right[k].data();
    }
    outputs_.frames = taps.left[0].size();
    outputs_.bus_outs = bus_outs_.data();
}

void BriskInst::process(const instrument::Instrument& record, const instrument::AudioTable&,
                        const midi::EvList& events, std::optional<instrument::Pair>, const instrument::Context& ctx,
                        float* left, float* right, std::size_t n, float sample_rate, double tempo) {
    // Reset before the early return, so a block without a Briskbeat record doesn't offer the
    // previous block's sends.
    outputs_.bus_count = 0;
    const BriskParams* kit = record.record<briskbeat::BriskParams>();
    if (!kit || !left || !right) return;
    // The engine names the tapped pads and clears their buffers before the block.
    Taps& taps = state.taps();
    // Keeps the copy within the tap list if more pads are requested than it holds.
    taps.count = std::min(outputs_.separate_count, Taps::max);
    std::copy_n(outputs_.separate.begin(), taps.count, taps.pads.begin());
    state.process(ctx.position, ctx.playing, *kit, events, left, right, n, sample_rate, tempo);
    const auto& slots = state.bus_slots();
    for (std::size_t k = 0; k < state.bus_count(); ++k)
        bus_outs_[k] = {slots[k].left.data(), slots[k].right.data(), std::min(n, slots[k].left.size()), slots[k].bus};
    outputs_.bus_count = state.bus_count();
}

}  // namespace briskbeat
