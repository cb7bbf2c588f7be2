/*
 * Adapts the engine's generic block call to BriskAirState, picking the BriskAir record out of the
 * instrument and ignoring the audio table, key, context, rate and tempo.
 */
#include "instruments/brisk_air/inst.hpp"

#include "instruments/common/instrument.hpp"
#include "instruments/brisk_air/kind.hpp"

namespace briskair {

std::unique_ptr<instrument::InstState> AirInst::make(std::uint32_t sample_rate) {
    return std::make_unique<AirInst>(sample_rate);
}

AirInst::AirInst(std::uint32_t sample_rate) : state(sample_rate) {}

void AirInst::process(const instrument::Instrument& record, const instrument::AudioTable&,
                      const midi::EvList& events, std::optional<instrument::Pair>, const instrument::Context&,
                      float* left, float* right, std::size_t n, float, double) {
    const BriskAirParams* params = record.record<briskair::BriskAirParams>();
    // This test must precede the dereference of params below.
    if (!params || !left || !right) return;
    // Each buffer is passed with its own length, here n for both.
    state.process(*params, events.begin(), events.size(), left, n, right, n);
}

}  // namespace briskair
