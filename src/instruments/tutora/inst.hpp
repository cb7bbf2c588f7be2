// The running state of a track's Tutora multisampler as the engine drives it.
//
// `make` runs off the audio thread (on the thread that builds the engine's
// states) and allocates; `process` and `kind` run on the audio thread and
// allocate, lock and block on nothing. The program comes from the shared
// cache, which loads it on a "tutora-load" worker.
#pragma once

#include <memory>

#include "instruments/common/inst_state.hpp"
#include "instruments/tutora/voice.hpp"

namespace tutora {

class TutoraInst final : public instrument::InstState {
public:
    // Off the audio thread: asks the shared cache for the settings' program.
    static std::unique_ptr<instrument::InstState> make(const TutoraParams& settings);

    explicit TutoraInst(const TutoraParams& settings) : state(settings) {}

    // Plays a Tutora record; any other kind of record leaves the buffers as they are.
    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;

    Kind kind() const override { return Kind::Other; }

    TutoraState state;
};

}  // namespace tutora
