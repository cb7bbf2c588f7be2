/*
 * Drives the synthesizer's state through the common instrument interface. process hands a block's
 * events, key signals, transport and automated values to the state and notes in quiet_ whether it
 * ended silent; rest and rest_playing go by that note to step the state over a block without
 * rendering it.
 */
#include "instruments/ferrovox/inst.hpp"

#include <span>
#include <stdexcept>

#include "instruments/common/instrument.hpp"
#include "instruments/ferrovox/kind.hpp"
#include "instruments/ferrovox/params.hpp"

namespace synth {

std::unique_ptr<instrument::InstState> SynthInst::make(std::uint32_t sample_rate) {
    try {
        return std::make_unique<SynthInst>(static_cast<double>(sample_rate));
    } catch (const std::invalid_argument&) {
        // Only a refused rate is turned into silence; another exception, such as a failed
        // allocation, passes on to the caller.
        return std::make_unique<instrument::SilentState>();
    }
}

Transport transport_of(const instrument::Context& ctx) {
    Transport tr;
    for (std::size_t k = 0; k < AUTO_COUNT; ++k) tr.synth[k] = ctx.automated_value(AUTO_PARAMS[k]);
    tr.position = ctx.position;
    tr.playing = ctx.playing;
    return tr;
}

SynthInst::SynthInst(double sample_rate) : state(SynthState::make(sample_rate)) {}

void SynthInst::process(const instrument::Instrument& record, const instrument::AudioTable&,
                        const midi::EvList& events, std::optional<instrument::Pair> key,
                        const instrument::Context& ctx, float* left, float* right, std::size_t n, float sample_rate,
                        double tempo) {
    const SynthParams* patch = record.record<synth::SynthParams>();
    // Cleared before the early return, so a block that could not be rendered does not report
    // itself at rest.
    quiet_ = false;
    if (!patch || !left || !right) return;
    std::optional<Key> k;
    if (key) {
        Key kk;
        // Each side is taken only when its pointer is set, and must then hold n samples.
        if (key->left) kk.left = std::span<const float>(key->left, n);
        if (key->right) kk.right = std::span<const float>(key->right, n);
        k = kk;
    }
    state.process_auto(*patch, std::span<const midi::Ev>(events.begin(), events.size()), k, transport_of(ctx), left,
                       right, n, sample_rate, tempo);
    quiet_ = state.quiet(*patch);
}

void SynthInst::rest(const instrument::Instrument& record, std::size_t n, float sample_rate, double tempo) {
    if (const SynthParams* patch = record.record<synth::SynthParams>(); patch && quiet_)
        state.rest(*patch, n, sample_rate, tempo);
}

bool SynthInst::rest_playing(const instrument::Instrument& record, const instrument::Context& ctx, std::size_t n,
                             float sample_rate, double tempo) {
    const SynthParams* patch = record.record<synth::SynthParams>();
    // An arpeggiator just turned off still owes its notes-off and its step's
    // return to the start: that block is processed.
    if (!patch || !quiet_ || patch->arp.on || state.arp_was_on) return false;
    // state.rest is not handed the transport, so it is stored first; the refusals come before this
    // line and leave the state untouched.
    state.transport = transport_of(ctx);
    state.rest(*patch, n, sample_rate, tempo);
    return true;
}

}  // namespace synth
