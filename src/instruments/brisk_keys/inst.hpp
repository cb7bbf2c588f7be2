// The running state of a track's BriskKeys keyboard as the engine drives it.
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
#include "instruments/brisk_keys/voice.hpp"

namespace briskkeys {

class KeysInst final : public instrument::InstState {
public:
    // The state for a sample rate; off the audio thread (allocates every
    // voice, line and buffer).
    static std::unique_ptr<instrument::InstState> make(std::uint32_t sample_rate);

    explicit KeysInst(std::uint32_t sample_rate) : state(sample_rate) {}

    // Plays the block's events on a BriskKeys record, adding into left and
    // right; any other kind of record leaves everything as it is.
    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;

    Kind kind() const override { return Kind::Other; }

    BriskKeysState state;
};

}  // namespace briskkeys
