// The running state of a track's Plyra sampler as the engine drives it, and
// how the sample players see the project's decoded audio.
//
// `make` runs off the audio thread (on the thread that builds the engine's
// states) and allocates; `process` and `kind` run on the audio thread and
// allocate, lock and block on nothing. `set_audio_reader` is called once at
// start-up; `find_sample` allocates nothing and runs on the audio thread.
#pragma once

#include <cstdint>
#include <memory>

#include "instruments/common/inst_state.hpp"
#include "instruments/plyra/read.hpp"
#include "instruments/plyra/voice.hpp"

namespace sampler {

// Turns decoded audio into the frames a player reads. The project model,
// which owns the audio's layout, installs it once at start.
using AudioReader = Sample (*)(const model::Audio& audio);
void set_audio_reader(AudioReader reader);

// The sample of source `id` in the table; false (and `out` empty) when the
// table has no such source or no reader is installed. Allocates nothing.
bool find_sample(const instrument::AudioTable& audio, std::uint64_t id, Sample& out);

class SamplerInst final : public instrument::InstState {
public:
    // Off the audio thread: allocates the voices' filter lines.
    static std::unique_ptr<instrument::InstState> make(std::uint32_t sample_rate);

    // Plays a Plyra record; any other kind of record leaves the buffers as they are.
    void process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                 const midi::EvList& events, std::optional<instrument::Pair> key, const instrument::Context& ctx,
                 float* left, float* right, std::size_t n, float sample_rate, double tempo) override;

    Kind kind() const override { return Kind::Other; }

    SamplerState state;
};

}  // namespace sampler
