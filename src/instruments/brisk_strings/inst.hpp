// The running states of a track's BriskGuitar and BriskBass as the engine
// drives them: each instrument's own state behind the common instrument
// interface.
//
// `make` runs off the audio thread (on the thread that builds the engine's
// states) and allocates; `process` and `kind` run on the audio thread and
// allocate, lock and block on nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "instruments/brisk_strings/bass_state.hpp"
#include "instruments/brisk_strings/guitar_state.hpp"
#include "instruments/common/inst_state.hpp"
#include "instruments/common/instrument.hpp"

namespace string_inst {

// `State` run with the instrument record's `Params` (none for other kinds,
// whose blocks it leaves as they are).
template <class State, class Params>
class StringInst final : public instrument::InstState {
public:
    // The state for a sample rate; off the audio thread (allocates the
    // strings, the buffers, the amp and the effect lines).
    static std::unique_ptr<instrument::InstState> make(std::uint32_t sample_rate) {
        return std::make_unique<StringInst>(sample_rate);
    }

    explicit StringInst(std::uint32_t sample_rate) : state(sample_rate) {}

    // Runs one block of the record, added into left and right.
    void process(const instrument::Instrument& record, const instrument::AudioTable&, const midi::EvList& events,
                 std::optional<instrument::Pair>, const instrument::Context&, float* left, float* right,
                 std::size_t n, float, double) override {
        const Params* p = record.record<Params>();
        if (!p || !left || !right) return;
        state.process(*p, events.begin(), events.size(), left, right, n);
    }

    Kind kind() const override { return Kind::Other; }

    State state;
};

}  // namespace string_inst

namespace briskguitar {
using GuitarInst = string_inst::StringInst<BriskGuitarState, BriskGuitarParams>;
}  // namespace briskguitar

namespace briskbass {
using BassInst = string_inst::StringInst<BriskBassState, BriskBassParams>;
}  // namespace briskbass
