// The Briskbeat drum machine as a track runs it, block by block at 48 kHz in
// 512-frame blocks: one kick hit again and again, and a busy pattern (every
// lane on every sixteenth, accents, ratchets) with the reverb and delay on.
// "core%" is the share of one core the instrument takes in real time.
#include <benchmark/benchmark.h>

#include <vector>

#include "fx_timing.hpp"
#include "instruments/brisk_voice.hpp"

namespace {

using fx_timing::thread_cpu_seconds;

void BM_BriskBlock(benchmark::State& state) {
    const bool busy = state.range(0) != 0;
    constexpr std::size_t frames = 512;
    constexpr float rate = 48000.0f;
    briskbeat::BriskParams p = briskbeat::BriskParams::defaults();
    p.seq.on = true;
    if (busy) {
        for (std::size_t j = 0; j < p.seq.lanes.size(); ++j) {
            for (auto& s : p.seq.lanes[j].steps) s = {true, j % 3 == 0, 100, static_cast<std::uint8_t>(1 + j % 2)};
            p.pads[j].verb = 0.3f;
            p.pads[j].delay = 0.2f;
            p.pads[j].drive = 0.3f;
            p.pads[j].width = 0.5f;
        }
    } else {
        p.seq = briskbeat::Seq::defaults();
        p.seq.on = true;
        for (std::size_t s = 0; s < 32; s += 4) p.seq.lanes[0].steps[s].on = true;
    }
    briskbeat::BriskState st(48000);
    std::vector<float> l(frames), r(frames);
    std::int64_t pos = 0;
    const double cpu0 = thread_cpu_seconds();
    for (auto _ : state) {
        st.process(pos, true, p, {}, l.data(), r.data(), frames, rate, 120.0);
        pos += frames;
        benchmark::DoNotOptimize(l.data());
    }
    const double secs = thread_cpu_seconds() - cpu0;
    state.counters["core%"] = 100.0 * secs / (static_cast<double>(state.iterations()) * frames / rate);
    state.SetLabel(busy ? "busy pattern, all sixteen pads" : "one kick");
}
BENCHMARK(BM_BriskBlock)->ArgNames({"busy"})->Arg(0)->Arg(1)->MinTime(1.0);

}  // namespace
