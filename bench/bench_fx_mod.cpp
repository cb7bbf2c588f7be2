// Cost of the delay and the modulation inserts per 512-frame block at 48
// and 96 kHz, each in its heaviest everyday setting. The "core%" counter is
// the share of one core the processor takes in real time.
#include <benchmark/benchmark.h>

#include <vector>

#include "fx/delay/echo.hpp"
#include "fx/modulation/mod.hpp"
#include "fx_timing.hpp"
#include "signal.hpp"

namespace {

using fx_timing::BLOCK;

// Runs `process(left, right, n, rate)` over noise block after block.
template <class F>
void timed(benchmark::State& state, F&& process) {
    // The rate is read from the first argument, so each benchmark that calls this has to register
    // the rate first; any further choice, such as the echo's mode, comes after it.
    const double fs = static_cast<double>(state.range(0));
    fx_timing::timed(state, fs, sig::noise(static_cast<std::size_t>(fs), 0.5),
                     [&](float* l, float* r) { process(l, r, BLOCK, static_cast<float>(fs)); });
}

// Reads the same argument as `timed`, so a state made with it matches the rate its blocks are
// processed at.
std::uint32_t rate(const benchmark::State& state) { return static_cast<std::uint32_t>(state.range(0)); }

void BM_Echo(benchmark::State& state) {
    echo::Echo e;
    e.mode = static_cast<echo::EchoMode>(state.range(1));
    e.diffusion = 0.5f;  // the all-passes on
    e.duck = 0.5f;
    e.freeze = false;
    auto st = echo::EchoState::make(rate(state));
    timed(state, [&](float* l, float* r, std::size_t n, float fs) { st.process(e, l, r, n, fs, 120.0); });
    // Indexed by the number that is cast to `EchoMode` above, so the names must keep the enum's
    // order, and a mode beyond 2 needs a name here before it is registered.
    static constexpr const char* MODES[] = {"Tape", "Analog", "Digital"};
    state.SetLabel(MODES[state.range(1)]);
}
// Two rates by three modes give six runs. No unit is set in these registrations, so times are
// shown in the library's default, nanoseconds.
BENCHMARK(BM_Echo)->ArgsProduct({{48000, 96000}, {0, 1, 2}});

void BM_Phaser(benchmark::State& state) {
    fx_mod::PhaserParams p;
    p.stages = 12;
    // Made without a rate, as the crusher's state is; the rate arrives with each `process` call.
    fx_mod::PhaserState st;
    timed(state, [&](float* l, float* r, std::size_t n, float fs) { st.process(p, l, r, n, fs, 120.0); });
    state.SetLabel("12 stages");
}
BENCHMARK(BM_Phaser)->Arg(48000)->Arg(96000);

void BM_Flanger(benchmark::State& state) {
    fx_mod::FlangerParams p;
    p.through_zero = true;
    auto st = fx_mod::FlangerState::make(rate(state));
    timed(state, [&](float* l, float* r, std::size_t n, float fs) { st.process(p, l, r, n, fs, 120.0); });
    state.SetLabel("through zero");
}
BENCHMARK(BM_Flanger)->Arg(48000)->Arg(96000);

void BM_Chorus(benchmark::State& state) {
    fx_mod::ChorusParams p;
    // Only the voices are set; the warmth in the label comes from the defaults of `ChorusParams`.
    p.voices = 4;
    auto st = fx_mod::ChorusState::make(rate(state));
    timed(state, [&](float* l, float* r, std::size_t n, float fs) { st.process(p, l, r, n, fs, 120.0); });
    state.SetLabel("four voices, warmth on");
}
BENCHMARK(BM_Chorus)->Arg(48000)->Arg(96000);

void BM_Ensemble(benchmark::State& state) {
    // Runs on the defaults throughout, hence no label.
    fx_mod::EnsembleParams p;
    auto st = fx_mod::EnsembleState::make(rate(state));
    timed(state, [&](float* l, float* r, std::size_t n, float fs) { st.process(p, l, r, n, fs); });
}
BENCHMARK(BM_Ensemble)->Arg(48000)->Arg(96000);

void BM_Rotary(benchmark::State& state) {
    fx_mod::RotaryParams p;
    p.speed = fx_mod::RotorSpeed::Fast;
    p.drive = 0.5f;
    auto st = fx_mod::RotaryState::make(rate(state));
    timed(state, [&](float* l, float* r, std::size_t n, float fs) { st.process(p, l, r, n, fs); });
    state.SetLabel("fast, driven");
}
BENCHMARK(BM_Rotary)->Arg(48000)->Arg(96000);

void BM_Crusher(benchmark::State& state) {
    fx_mod::CrusherParams p;
    // The anti-aliasing named in the label isn't set here but left to the defaults of
    // `CrusherParams`; the other four stages are switched on or raised by hand.
    p.dither = true;
    p.jitter = 0.3f;
    p.drive = 0.5f;
    p.tone = 0.5f;
    fx_mod::CrusherState st;
    timed(state, [&](float* l, float* r, std::size_t n, float fs) { st.process(p, l, r, n, fs); });
    state.SetLabel("anti-alias, dither, jitter, drive, tone");
}
BENCHMARK(BM_Crusher)->Arg(48000)->Arg(96000);

}  // namespace
