// The convolution reverb: the longest built-in room (the cathedral) run per
// 512-frame block at 48 and 96 kHz, with "core%" the share of one core it
// takes in real time; and the off-line work behind it, synthesising the room
// and building its kernel (neutral, and with the decay reshaped). And the
// Nebulo algorithmic reverb per block, in its Hall and Shimmer modes.
#include <benchmark/benchmark.h>

#include <vector>

#include "fx/common/convolve.hpp"
#include "fx/space/nebulo_state.hpp"
#include "fx/space/space.hpp"
#include "fx/space/state.hpp"
#include "fx_timing.hpp"
#include "signal.hpp"

namespace {

using fx_timing::BLOCK;

const space::Channels& cathedral(std::uint32_t rate) {
    static space::Channels at48 = space::generate(space::Builtin::Cathedral, 48000);
    static space::Channels at96 = space::generate(space::Builtin::Cathedral, 96000);
    return rate == 48000 ? at48 : at96;
}

void BM_SpaceLongestRoom(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    const bool busy = state.range(1) != 0;
    space::Space s;
    s.ir = space::IrSource::builtin(space::Builtin::Cathedral);
    if (busy) {  // the chorus and the ducking working beside the convolution
        s.modulation = 0.3f;
        s.duck = 0.2f;
    }
    space::SpaceState st(space::build_kernel(cathedral(rate), s, rate), rate);
    fx_timing::timed(state, rate, sig::noise(rate, 0.5), [&](float* l, float* r) {
        st.process(s, l, BLOCK, r, BLOCK, static_cast<float>(rate));
    });
    state.SetLabel(busy ? "cathedral, 13.3 s, chorus and ducking" : "cathedral, 13.3 s");
}
BENCHMARK(BM_SpaceLongestRoom)->Args({48000, 0})->Args({96000, 0})->Args({48000, 1})->Args({96000, 1})->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_SpaceKernelBuild(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    const bool reshaped = state.range(1) != 0;
    space::Space s;
    if (reshaped) {
        s.decay = 1.5f;
        s.damping = 0.3f;
    }
    const auto& ir = cathedral(rate);
    for (auto _ : state) benchmark::DoNotOptimize(space::build_kernel(ir, s, rate));
    state.SetLabel(reshaped ? "cathedral, decay reshaped" : "cathedral, neutral");
}
BENCHMARK(BM_SpaceKernelBuild)->Args({48000, 0})->Args({48000, 1})->Args({96000, 0})->Args({96000, 1})->Unit(benchmark::kMillisecond);

void BM_SpaceGenerate(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(space::generate(space::Builtin::Cathedral, rate));
    state.SetLabel("cathedral");
}
BENCHMARK(BM_SpaceGenerate)->Arg(48000)->Arg(96000)->Unit(benchmark::kMillisecond);

// The Nebulo reverb (its default settings, fully wet) in a mode, per block.
void BM_Nebulo(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    nebulo::Nebulo s;
    s.on = true;
    s.mode = static_cast<nebulo::Mode>(state.range(1));
    s.mix = 1.0f;
    auto st = nebulo::NebuloState::make(rate);
    fx_timing::timed(state, rate, sig::noise(rate, 0.3), [&](float* l, float* r) { st.process(s, l, r, BLOCK, 1.0f); });
    state.SetLabel(nebulo::mode_names[static_cast<std::size_t>(s.mode)]);
}
BENCHMARK(BM_Nebulo)->ArgNames({"rate", "mode"})->ArgsProduct({{48000, 96000}, {1, 6}});

}  // namespace
