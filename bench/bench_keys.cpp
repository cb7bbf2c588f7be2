// The BriskKeys keyboard as a track runs it, block by block at 48 kHz in
// 512-frame blocks, playing its busiest factory sound: one voice, and sixteen
// voices (a two-handed chord struck again every half second). "core%" is the
// share of one core the instrument takes in real time.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "fx_timing.hpp"
#include "instruments/brisk_keys/kernels.hpp"
#include "instruments/brisk_keys/voice.hpp"

namespace {

using fx_timing::thread_cpu_seconds;

// The sound with the most to compute, measured over the factory table: the
// hardest-hit grand (up to 184 partials a voice, the most of them loud
// enough to keep) with its sympathetic strings and room.
briskkeys::BriskKeysParams busiest() {
    for (const auto& r : briskkeys::presets())
        if (std::string(r.name) == "Rock Grand") return r.params;
    return briskkeys::first();
}

void BM_KeysBlock(benchmark::State& state) {
    const std::size_t voices = static_cast<std::size_t>(state.range(0));
    constexpr std::size_t frames = 512;
    constexpr double rate = 48000.0;
    const briskkeys::BriskKeysParams p = busiest();
    auto st = std::make_unique<briskkeys::BriskKeysState>(48000);
    std::vector<float> l(frames), r(frames);
    std::vector<midi::Ev> evs;
    // A chord of `voices` keys from the bass up, in the middle of the keyboard.
    auto strike = [&](std::uint8_t vel) {
        evs.clear();
        for (std::size_t k = 0; k < voices; ++k) {
            midi::Ev e;
            e.kind = midi::NOTE_ON;
            e.d1 = static_cast<std::uint8_t>(36 + 3 * k);
            e.d2 = vel;
            evs.push_back(e);
        }
    };
    std::size_t block = 0;
    const double cpu0 = thread_cpu_seconds();
    for (auto _ : state) {
        // Struck anew every 47 blocks (half a second); the keys stay held.
        if (block % 47 == 0) strike(static_cast<std::uint8_t>(90 + block % 30));
        else evs.clear();
        st->process(p, evs.data(), evs.size(), l.data(), frames, r.data(), frames);
        ++block;
        benchmark::DoNotOptimize(l.data());
    }
    const double secs = thread_cpu_seconds() - cpu0;
    state.counters["core%"] = 100.0 * secs / (static_cast<double>(state.iterations()) * frames / rate);
    state.SetLabel(std::string("Rock Grand, ") + briskkeys::kern::kernels().name);
}
BENCHMARK(BM_KeysBlock)->ArgNames({"voices"})->Arg(1)->Arg(16)->MinTime(1.0);

}  // namespace
