// The BriskAir wind instrument as a track runs it, block by block at 48 kHz
// in 512-frame blocks: one held note, and eight held notes (every voice) of
// a factory sound, its section players and room included. "core%" is the
// share of one core the instrument takes in real time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fx_timing.hpp"
#include "instruments/brisk_air/presets.hpp"
#include "instruments/brisk_air/voice.hpp"

namespace {

using fx_timing::thread_cpu_seconds;

void BM_AirBlock(benchmark::State& state) {
    const auto row = briskair::presets()[static_cast<std::size_t>(state.range(0))];
    const auto notes = static_cast<std::size_t>(state.range(1));
    constexpr std::size_t frames = 512;
    constexpr double rate = 48000.0;
    briskair::BriskAirState st(48000);
    const briskair::Range r = briskair::range(row.params.model);
    std::vector<midi::Ev> on;
    for (std::size_t k = 0; k < notes; ++k) {
        midi::Ev e;
        e.kind = midi::NOTE_ON;
        e.d1 = static_cast<std::uint8_t>(r.lo + (k * 5) % (r.hi - r.lo));
        e.d2 = 100;
        on.push_back(e);
    }
    std::vector<float> l(frames), r2(frames);
    // Into the sustain before timing.
    st.process(row.params, on.data(), on.size(), l.data(), frames, r2.data(), frames);
    for (int i = 0; i < 100; ++i) st.process(row.params, nullptr, 0, l.data(), frames, r2.data(), frames);
    const double cpu0 = thread_cpu_seconds();
    for (auto _ : state) {
        st.process(row.params, nullptr, 0, l.data(), frames, r2.data(), frames);
        benchmark::DoNotOptimize(l.data());
    }
    const double secs = thread_cpu_seconds() - cpu0;
    state.counters["core%"] = 100.0 * secs / (static_cast<double>(state.iterations()) * frames / rate);
    state.SetLabel(std::string(row.name) + ", " + std::to_string(notes) + (notes == 1 ? " note" : " notes"));
}
// Concert Flute, Trumpet; Horn Section and Breath Pad: four players a note.
BENCHMARK(BM_AirBlock)
    ->ArgNames({"sound", "notes"})
    ->Args({0, 1})
    ->Args({13, 1})
    ->Args({30, 1})
    ->Args({28, 8})
    ->Args({30, 8})
    ->MinTime(0.5);

}  // namespace
