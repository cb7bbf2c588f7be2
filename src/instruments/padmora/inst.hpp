// The running state of a track's Padmora drum sampler as the engine drives
// it: the kit player behind the common instrument interface, with its pad
// outputs (sends to mixer buses, pads on outputs of their own).
//
// `make` runs off the audio thread (on the thread that builds the engine's
// states) and allocates; `process` and `kind` run on the audio thread and
// allocate, lock and block on nothing.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "instruments/common/inst_state.hpp"
#include "instruments/padmora/voice.hpp"

namespace sampler {

class KitInst final : public instrument::InstState {
public:
    // Off the audio thread: allocates every buffer.
    static std::unique_ptr<instrument::InstState> make(std::uint32_t sample_rate);

    KitInst();

    // Plays a Padmora record: its notes into left and right, its bus sends
    // and tapped pads into the pad outputs. Any other kind of record leaves
    // everything as it is.
    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;

    Kind kind() const override { return Kind::Kit; }
    // No pad sounding: a block without notes adds nothing and moves nothing.
    bool at_rest() const override { return state.active() == 0; }
    instrument::PadOutputs* pads() override { return &outputs_; }

    KitState state;

private:
    instrument::PadOutputs outputs_;
    std::array<instrument::PadOutputs::BusOut, KitState::bus_slot_count> bus_outs_{};
};

}  // namespace sampler
