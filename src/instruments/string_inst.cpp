/*
 * Puts the guitar and bass engines behind the common instrument interface. Each process call takes
 * its own kind of record out of the general one and hands it to the state with the block's events
 * and buffers. The sample rate is fixed when the state is made; the rate, tempo, key, context and
 * audio table passed per block are ignored.
 */
#include "instruments/string_inst.hpp"

#include "instruments/instrument.hpp"

namespace briskguitar {

std::unique_ptr<instrument::InstState> GuitarInst::make(std::uint32_t sample_rate) {
    return std::make_unique<GuitarInst>(sample_rate);
}

void GuitarInst::process(const instrument::Instrument& record, const instrument::AudioTable&,
                         const midi::EvList& events, std::optional<instrument::Pair>, const instrument::Context&,
                         float* left, float* right, std::size_t n, float, double) {
    const BriskGuitarParams* p = record.guitar();
    // On this early return the state does not advance either.
    if (!p || !left || !right) return;
    state.process(*p, events.begin(), events.size(), left, right, n);
}

}  // namespace briskguitar

namespace briskbass {

std::unique_ptr<instrument::InstState> BassInst::make(std::uint32_t sample_rate) {
    return std::make_unique<BassInst>(sample_rate);
}

void BassInst::process(const instrument::Instrument& record, const instrument::AudioTable&,
                       const midi::EvList& events, std::optional<instrument::Pair>, const instrument::Context&,
                       float* left, float* right, std::size_t n, float, double) {
    const BriskBassParams* p = record.bass();
    if (!p || !left || !right) return;
    state.process(*p, events.begin(), events.size(), left, right, n);
}

}  // namespace briskbass
