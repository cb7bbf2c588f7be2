// The running state of a track's BriskAir wind instrument as the engine
// drives it: the instrument's own state behind the common interface.
//
// `make` runs off the audio thread (on the thread that builds the engine's
// states) and allocates; `process` and `kind` run on the audio thread and
// allocate, lock and block on nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "instruments/brisk_air/voice.hpp"
#include "instruments/common/inst_state.hpp"

namespace briskair {

class AirInst final : public instrument::InstState {
public:
    // The state for a sample rate; off the audio thread (allocates every
    // bore line, the mixing buffers and the room).
    static std::unique_ptr<instrument::InstState> make(std::uint32_t sample_rate);

    explicit AirInst(std::uint32_t sample_rate);

    // Runs one block of a BriskAir record: its events through the voices,
    // the sound added into left and right. Any other kind of record leaves
    // the buffers as they are and drops the events.
    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;

    Kind kind() const override { return Kind::Other; }

    BriskAirState state;
};

}  // namespace briskair
