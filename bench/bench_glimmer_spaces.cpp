// The Glimmerloom's looper and Odd Spaces per 512-frame block at 48 kHz,
// handed over in the chain's pieces of 256 frames, with "core%" the share of
// one core each takes in real time; and the off-line build of the longest
// space's response and kernel.
#include <benchmark/benchmark.h>

#include <vector>

#include "fx/glimmerloom/looper.hpp"
#include "fx/glimmerloom/spaces.hpp"
#include "fx_timing.hpp"
#include "signal.hpp"

namespace {

using fx_timing::BLOCK;
constexpr std::size_t PIECE = 256;

template <class F>
void pieces(float* l, float* r, F&& f) {
    for (std::size_t at = 0; at < BLOCK; at += PIECE) f(l + at, r + at, PIECE);
}

// Gong, the longest space (7 s), on and mixed in.
void BM_OddSpacesLongestRoom(benchmark::State& state) {
    const double fs = 48000;
    auto s = glimmerloom_odd::OddSpace::with_space(glimmerloom_odd::OddSpace::Request{5, 1.0f}, fs);
    glimmerloom_odd::OddControls c;
    c.space = 5;
    c.on = true;
    c.predelay_ms = 20;
    fx_timing::timed(state, fs, sig::noise(48000, 0.5), [&](float* l, float* r) {
        pieces(l, r, [&](float* pl, float* pr, std::size_t n) { s->process(c, pl, pr, n); });
    });
    state.SetLabel("Gong, 7 s");
}
BENCHMARK(BM_OddSpacesLongestRoom)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

// A four-second loop playing while a layer is overdubbed, with drift.
void BM_LooperOverdub(benchmark::State& state) {
    const double fs = 48000;
    glimmerloom::Looper lp(fs);
    glimmerloom::LoopSettings s;
    s.loop_drift = state.range(0) ? 0.5f : 0.0f;
    s.loop_fade = 0.3f;
    std::vector<float> l = sig::noise(BLOCK, 0.3), r = sig::noise(BLOCK, 0.3, 5);
    s.loop_state = 1;
    for (int i = 0; i < 375; ++i) lp.process(s, fs, l.data(), r.data(), BLOCK);  // 4 s
    s.loop_state = 3;
    fx_timing::timed(state, fs, sig::noise(48000, 0.5), [&](float* bl, float* br) {
        pieces(bl, br, [&](float* pl, float* pr, std::size_t n) { lp.process(s, fs, pl, pr, n); });
    });
    state.SetLabel(state.range(0) ? "playing and overdubbing, drift" : "playing and overdubbing");
}
BENCHMARK(BM_LooperOverdub)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The builder thread's work for the longest space: response and kernel.
void BM_OddSpacesBuild(benchmark::State& state) {
    for (auto _ : state) {
        const auto ir = glimmerloom_odd::odd_ir(static_cast<unsigned>(state.range(0)), 48000, 1.0);
        benchmark::DoNotOptimize(convolve::Kernel::make({ir.left, ir.right}));
    }
    state.SetLabel(glimmerloom_odd::SPACE_NAMES[state.range(0)]);
}
BENCHMARK(BM_OddSpacesBuild)->Arg(5)->Arg(12)->Unit(benchmark::kMillisecond);

}  // namespace
