/*
 * Builds the keyboard's state behind the common instrument interface and passes each block's
 * events and output buffers to its voices once the record proves to be of the matching kind.
 */
#include "instruments/brisk_keys/inst.hpp"

#include "instruments/common/instrument.hpp"
#include "instruments/brisk_keys/kind.hpp"

namespace briskkeys {

std::unique_ptr<instrument::InstState> KeysInst::make(std::uint32_t sample_rate) {
    return std::make_unique<KeysInst>(sample_rate);
}

void KeysInst::process(const instrument::Instrument& record, const instrument::AudioTable&,
                       const midi::EvList& events, std::optional<instrument::Pair>, const instrument::Context&,
                       float* left, float* right, std::size_t n, float, double) {
    const BriskKeysParams* p = record.record<briskkeys::BriskKeysParams>();
    // One null channel skips the whole block, so its events never reach the voices either.
    if (!p || !left || !right) return;
    state.process(*p, events.begin(), events.size(), left, n, right, n);
}

}  // namespace briskkeys
