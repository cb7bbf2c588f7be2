// The Skyrell pad as a track runs it, block by block at 48 kHz in 512-frame
// blocks: one held note of the first sound, and every factory sound with 24
// held notes (every voice), its stars, wind and effects included. "core%"
// is the share of one core the instrument takes in real time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fx_timing.hpp"
#include "instruments/skyrell/engine.hpp"
#include "instruments/skyrell/params.hpp"

namespace {

using fx_timing::thread_cpu_seconds;

void BM_SkyrellBlock(benchmark::State& state) {
    const auto row = skyrell::presets()[static_cast<std::size_t>(state.range(0))];
    const auto notes = static_cast<std::size_t>(state.range(1));
    constexpr std::size_t frames = 512;
    constexpr double rate = 48000.0;
    skyrell::SkyrellState st(48000);
    std::vector<midi::Ev> on;
    for (std::size_t k = 0; k < notes; ++k) {
        midi::Ev e;
        e.kind = midi::NOTE_ON;
        e.d1 = static_cast<std::uint8_t>(36 + (k * 5) % 48);
        e.d2 = 100;
        on.push_back(e);
    }
    std::vector<float> l(frames), r(frames);
    // Past the attack before timing.
    st.process(row.params, on.data(), on.size(), l.data(), frames, r.data(), frames);
    for (int i = 0; i < 200; ++i) st.process(row.params, nullptr, 0, l.data(), frames, r.data(), frames);
    const double cpu0 = thread_cpu_seconds();
    for (auto _ : state) {
        st.process(row.params, nullptr, 0, l.data(), frames, r.data(), frames);
        benchmark::DoNotOptimize(l.data());
    }
    const double secs = thread_cpu_seconds() - cpu0;
    state.counters["core%"] = 100.0 * secs / (static_cast<double>(state.iterations()) * frames / rate);
    state.SetLabel(std::string(row.name) + ", " + std::to_string(notes) + (notes == 1 ? " note" : " notes"));
}
BENCHMARK(BM_SkyrellBlock)->ArgNames({"sound", "notes"})->Args({0, 1})->ArgsProduct({benchmark::CreateDenseRange(0, 24, 1), {24}})->MinTime(0.3);

}  // namespace
