// The running state of a track's Ferrovox synthesizer as the engine drives
// it: the synthesizer's own state behind the common instrument interface.
//
// `make` runs off the audio thread (on the thread that builds the engine's
// states) and allocates; `process` and `kind` run on the audio thread and
// allocate, lock and block on nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "instruments/common/inst_state.hpp"
#include "instruments/ferrovox/voice.hpp"

namespace synth {

class SynthInst final : public instrument::InstState {
public:
    // The state for a sample rate; off the audio thread (allocates every
    // buffer and builds the shared tables on first use). A rate the
    // synthesizer cannot run at gives a silent state instead.
    static std::unique_ptr<instrument::InstState> make(std::uint32_t sample_rate);

    explicit SynthInst(double sample_rate);

    // Runs one block of a Ferrovox record: its events through the step
    // arpeggiator and the voices, added into left and right. Any other kind
    // of record leaves the buffers as they are and drops the events.
    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;

    Kind kind() const override { return Kind::Synth; }
    // No voice sounding and the output stage silent after the last block.
    bool at_rest() const override { return quiet_; }
    // The LFOs, drift and smoothing step on through a block left out.
    void rest(const instrument::Instrument& record, std::size_t n, float sample_rate, double tempo) override;
    // As `rest`, the transport's position and the automated values taken
    // from the block; not with the step arpeggiator on (its steps follow
    // the play position).
    bool rest_playing(const instrument::Instrument& record, const instrument::Context& ctx, std::size_t n,
                      float sample_rate, double tempo) override;

    SynthState state;

private:
    bool quiet_ = false;
};

}  // namespace synth
