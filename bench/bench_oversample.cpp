// Throughput of the 2x converter: one channel going up and straight back
// down, in blocks of the engine's largest size.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "sound/oversample.hpp"

namespace {

constexpr std::size_t BLOCK = 512;

void BM_OversampleUpDown(benchmark::State& state) {
    oversample::Oversampler os = oversample::Oversampler::make();
    std::array<float, BLOCK> in{};
    std::array<double, 2 * BLOCK> wide{};
    std::array<float, BLOCK> out{};
    for (std::size_t i = 0; i < BLOCK; ++i) in[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    for (auto _ : state) {
        os.up(in, wide);
        os.down(wide, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(BLOCK));
    state.SetLabel("items = samples at the base rate");
}
BENCHMARK(BM_OversampleUpDown);

}  // namespace
