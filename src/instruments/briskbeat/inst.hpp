// The running state of a track's Briskbeat drum machine as the engine drives
// it: the drum machine's own state behind the common instrument interface,
// with its pad outputs (sends to mixer buses, pads on outputs of their own).
//
// `make` runs off the audio thread (on the thread that builds the engine's
// states) and allocates; `process` and `kind` run on the audio thread and
// allocate, lock and block on nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "instruments/briskbeat/voice.hpp"
#include "instruments/common/inst_state.hpp"

namespace briskbeat {

class BriskInst final : public instrument::InstState {
public:
    // The state for a sample rate; off the audio thread (allocates every
    // buffer, the reverb and the delay lines).
    static std::unique_ptr<instrument::InstState> make(std::uint32_t sample_rate);

    explicit BriskInst(std::uint32_t sample_rate);

    // Runs one block of a Briskbeat record: its notes and, while the song
    // plays, its sequencer from the block's song position; the kit's sound
    // is added into left and right, its bus sends and tapped pads are left
    // in the pad outputs. Any other kind of record leaves everything as it is.
    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;

    Kind kind() const override { return Kind::Drums; }
    instrument::PadOutputs* pads() override { return &outputs_; }

    BriskState state;

private:
    instrument::PadOutputs outputs_;
    std::array<instrument::PadOutputs::BusOut, BriskState::bus_slot_count> bus_outs_{};
};

}  // namespace briskbeat
