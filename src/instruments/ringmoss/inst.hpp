// The running state of a track's Ringmoss synthesizer as the engine drives
// it: the engine behind the common instrument interface, following the
// song's position, transport and tempo.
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
#include "instruments/ringmoss/engine.hpp"

namespace ringmoss {

class RingmossInst final : public instrument::InstState {
public:
    // Off the audio thread: allocates every line and buffer.
    static std::unique_ptr<instrument::InstState> make(std::uint32_t sample_rate);

    explicit RingmossInst(std::uint32_t sample_rate);

    // Plays one block of a Ringmoss record into left and right. Any other
    // kind of record leaves the buffers as they are and drops the events.
    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;

    Kind kind() const override { return Kind::Other; }

    RingmossState state;
};

}  // namespace ringmoss
