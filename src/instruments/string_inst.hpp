// The running states of a track's BriskGuitar and BriskBass as the engine
// drives them: each instrument's own state behind the common instrument
// interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "instruments/bass_state.hpp"
#include "instruments/guitar_state.hpp"
#include "instruments/inst_state.hpp"

namespace briskguitar {

class GuitarInst final : public instrument::InstState {
public:
    // The state for a sample rate; off the audio thread (allocates the
    // strings, the amp and the effect lines).
    static std::unique_ptr<instrument::InstState> make(std::uint32_t sample_rate);

    explicit GuitarInst(std::uint32_t sample_rate) : state(sample_rate) {}

    // Runs one block of a BriskGuitar record, added into left and right. Any
    // other kind of record leaves the buffers as they are.
    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;

    Kind kind() const override { return Kind::Other; }

    BriskGuitarState state;
};

}  // namespace briskguitar

namespace briskbass {

class BassInst final : public instrument::InstState {
public:
    // The state for a sample rate; off the audio thread (allocates the
    // strings, the buffers and the amp).
    static std::unique_ptr<instrument::InstState> make(std::uint32_t sample_rate);

    explicit BassInst(std::uint32_t sample_rate) : state(sample_rate) {}

    // Runs one block of a BriskBass record, added into left and right. Any
    // other kind of record leaves the buffers as they are.
    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;

    Kind kind() const override { return Kind::Other; }

    BriskBassState state;
};

}  // namespace briskbass
