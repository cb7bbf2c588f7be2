/*
 * Resolves project audio through one process-wide reader and passes a track's record, sample and
 * events to the sampler's voices for each block.
 */
#include "instruments/plyra/inst.hpp"

#include <atomic>

#include "instruments/common/instrument.hpp"
#include "instruments/plyra/kind.hpp"

namespace sampler {

namespace {
std::atomic<AudioReader> READER{nullptr};
}  // namespace

void set_audio_reader(AudioReader reader) { READER.store(reader); }

bool find_sample(const instrument::AudioTable& audio, std::uint64_t id, Sample& out) {
    out = {};
    // The value is a bare function pointer, so no other data has to become visible along with it.
    const AudioReader reader = READER.load(std::memory_order_relaxed);
    if (!reader) return false;
    const auto it = audio.find(id);
    if (it == audio.end() || !it->second) return false;
    out = reader(*it->second);
    // A reader that yields no left channel counts as not found.
    return out.left != nullptr;
}

std::unique_ptr<instrument::InstState> SamplerInst::make(std::uint32_t) { return std::make_unique<SamplerInst>(); }

void SamplerInst::process(const instrument::Instrument& record, const instrument::AudioTable& audio,
                          const midi::EvList& events, std::optional<instrument::Pair>, const instrument::Context&,
                          float* left, float* right, std::size_t n, float sample_rate, double tempo) {
    const SamplerParams* p = record.record<sampler::SamplerParams>();
    if (!p) return;
    Sample sample;
    const bool found = p->source && find_sample(audio, *p->source, sample);
    const std::span<const midi::Ev> evs(events.begin(), events.size());
    // Without both outputs the block shrinks to zero frames, yet `process_at` still receives the
    // events.
    if (!left || !right) n = 0;
    // A missing sample is passed as null, so the state is run even when there is nothing to read.
    state.process_at(*p, found ? &sample : nullptr, evs, left, right, n, sample_rate, tempo);
}

}  // namespace sampler
