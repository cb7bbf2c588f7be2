// The Ringmoss synthesizer as a track runs it, block by block at 48 kHz in
// 512-frame blocks: factory sounds with every one of its 24 voices held
// (two supersaws a voice where the sound has them), its effects on. "core%"
// is the share of one core the instrument takes in real time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fx_timing.hpp"
#include "instruments/ringmoss/engine.hpp"
#include "instruments/ringmoss/factory.hpp"

namespace {

using fx_timing::thread_cpu_seconds;

void BM_RingmossBlock(benchmark::State& state) {
    const auto row = ringmoss::presets()[static_cast<std::size_t>(state.range(0))];
    const auto keys = static_cast<std::size_t>(state.range(1));
    constexpr std::size_t frames = 512;
    constexpr double rate = 48000.0;
    ringmoss::RingmossState st(48000);
    std::vector<midi::Ev> on;
    for (std::size_t k = 0; k < keys; ++k) {
        midi::Ev e;
        e.kind = midi::NOTE_ON;
        e.d1 = static_cast<std::uint8_t>(36 + 2 * k);
        e.d2 = 100;
        on.push_back(e);
    }
    std::vector<float> l(frames), r(frames);
    std::int64_t pos = 0;
    auto block = [&](const midi::Ev* evs, std::size_t count) {
        st.process(pos, true, row.params, evs, count, l.data(), frames, r.data(), frames, 128.0);
        pos += frames;
    };
    // Into the sustain before timing.
    block(on.data(), on.size());
    for (int i = 0; i < 100; ++i) block(nullptr, 0);
    std::size_t voices = 0;
    for (const auto& v : st.voice_pool()) voices += v.active;
    const double cpu0 = thread_cpu_seconds();
    for (auto _ : state) {
        block(nullptr, 0);
        benchmark::DoNotOptimize(l.data());
    }
    const double secs = thread_cpu_seconds() - cpu0;
    state.counters["core%"] = 100.0 * secs / (static_cast<double>(state.iterations()) * frames / rate);
    state.counters["voices"] = static_cast<double>(voices);
    state.SetLabel(std::string(row.name));
}
// Hypa Saw and Super Pad: seven-voice unison on both oscillators; Stadium
// Hands: chords of three on eight keys; Hands Up Gate: chords through the
// trance gate; Gabber Screech: one legato voice driven hard.
BENCHMARK(BM_RingmossBlock)
    ->ArgNames({"sound", "keys"})
    ->Args({0, 24})
    ->Args({92, 24})
    ->Args({130, 8})
    ->Args({142, 8})
    ->Args({135, 24})
    ->MinTime(0.5);

}  // namespace
