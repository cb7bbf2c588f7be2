// The Briskbeat drum machine as a track runs it, block by block at 48 kHz in
// 512-frame blocks: one kick hit again and again, a busy pattern (every
// lane on every sixteenth, accents, ratchets) with the reverb and delay on,
// and the busiest factory kit playing its own groove. "core%" is the share
// of one core the instrument takes in real time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fx_timing.hpp"
#include "instruments/briskbeat/presets.hpp"
#include "instruments/briskbeat/voice.hpp"

namespace {

using fx_timing::thread_cpu_seconds;

constexpr std::size_t frames = 512;
constexpr float rate = 48000.0f;

// Plays the kit from the song's start, block after block, for as long as the
// benchmark runs; "core%" is its share of one core.
void play(benchmark::State& state, const briskbeat::BriskParams& p) {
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
}

void BM_BriskBlock(benchmark::State& state) {
    const bool busy = state.range(0) != 0;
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
    play(state, p);
    state.SetLabel(busy ? "busy pattern, all sixteen pads" : "one kick");
}
BENCHMARK(BM_BriskBlock)->ArgNames({"busy"})->Arg(0)->Arg(1)->MinTime(1.0);

// The factory kit that takes the most time of all 512 (measured over its
// whole groove), its sequencer on at 120 BPM.
void BM_BriskBusiestKit(benchmark::State& state) {
    const std::string key = "909/Hard Jack";
    const briskbeat_presets::Preset* kit = briskbeat_presets::find(key);
    if (!kit) {
        state.SkipWithError("no such kit");
        return;
    }
    briskbeat::BriskParams p = kit->params;
    p.seq.on = true;
    play(state, p);
    state.SetLabel(key);
}
BENCHMARK(BM_BriskBusiestKit)->MinTime(2.0);

}  // namespace
