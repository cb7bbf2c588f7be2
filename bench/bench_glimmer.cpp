// Cost of the Glimmerloom guitar multi-effect per 512-frame block at 48 kHz
// (and the presets, the amplifier and the lo-fi unit at 96 kHz as well): a
// new insert's settings and the heaviest factory preset (drive pedal,
// amplifier and cabinet and the time-based sections, Odd Spaces among them).
// The "core%" counter is the share of one core it takes in real time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fx/glimmerloom/amp.hpp"
#include "fx/glimmerloom/chain.hpp"
#include "fx/glimmerloom/lofi.hpp"
#include "fx/glimmerloom/presets.hpp"
#include "fx_timing.hpp"
#include "signal.hpp"

namespace {

using fx_timing::BLOCK;

void run(benchmark::State& state, const glimmerloom::GlimmerloomParams& p, std::uint32_t rate = 48000) {
    const double fs = rate;
    auto st = glimmerloom::GlimmerloomState::for_params(rate, nullptr, p);
    fx_timing::timed(state, fs, sig::noise(rate, 0.3), [&](float* l, float* r) {
        for (std::size_t i = 0; i < BLOCK; i += 256) st->chunk(p, l + i, r + i, 256, 120.0);
    });
}

glimmerloom::GlimmerloomParams preset(const std::string& name) {
    for (auto& row : glimmerloom_presets::factory_presets())
        if (row.name == name) return row.settings;
    return glimmerloom::GlimmerloomParams::fresh();
}

void BM_GlimmerFresh(benchmark::State& state) { run(state, glimmerloom::GlimmerloomParams::fresh()); }
BENCHMARK(BM_GlimmerFresh);

// The heaviest of the factory presets at 96 kHz, found by running
// BM_GlimmerPreset over all of them and the closest again five times (Fuzzy
// Halo Gully comes within 1 % of it, Cassette Diary Far within 4 % and Ice
// Choir Canyon within 5 %; at 48 kHz the first three lie within 2 %).
constexpr const char* HEAVIEST = "Canyon Choir Tape";
void BM_GlimmerHeaviestPreset(benchmark::State& state) {
    run(state, preset(HEAVIEST), static_cast<std::uint32_t>(state.range(0)));
    state.SetLabel(HEAVIEST);
}
BENCHMARK(BM_GlimmerHeaviestPreset)->ArgNames({"rate"})->Arg(48000)->Arg(96000);

// The amplifier alone (Clean, 1x12 open), its share of the chain.
void BM_GlimmerAmp(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    glimmerloom_amp::GuitarAmp amp(rate);
    const glimmerloom_amp::AmpSettings s{0.35f, 0.5f, 0.5f, 0.55f, 0.5f, 0.4f, 0.0f, 0.35f};
    fx_timing::timed(state, rate, sig::noise(rate, 0.3), [&](float* l, float* r) {
        for (std::size_t i = 0; i < BLOCK; i += 256) amp.process(1, 1, s, l + i, l + i, r + i, 256);
    });
}
BENCHMARK(BM_GlimmerAmp)->ArgNames({"rate"})->Arg(48000)->Arg(96000);

// The lo-fi unit alone (Cassette, as the heaviest preset with lo-fi sets it), its share of the chain.
void BM_GlimmerLofi(benchmark::State& state) {
    const auto rate = static_cast<std::uint32_t>(state.range(0));
    glimmerloom_odd::Lofi lofi(rate);
    const glimmerloom::GlimmerloomParams p = preset("Cassette Diary Far");
    const glimmerloom_odd::LofiControls c{glimmerloom::choice(p.lofi_type, 7), p.lofi_amount, p.lofi_noise,
                                          p.lofi_wobble, p.lofi_tone, p.lofi_mix};
    fx_timing::timed(state, rate, sig::noise(rate, 0.3), [&](float* l, float* r) {
        for (std::size_t i = 0; i < BLOCK; i += 256) lofi.process(c, l + i, r + i, 256);
    });
}
BENCHMARK(BM_GlimmerLofi)->ArgNames({"rate"})->Arg(48000)->Arg(96000);

// Every factory preset by its place in the list, at 48 and 96 kHz (run with
// a filter to find the heaviest).
void BM_GlimmerPreset(benchmark::State& state) {
    const auto rows = glimmerloom_presets::factory_presets();
    const auto& row = rows[static_cast<std::size_t>(state.range(0))];
    run(state, row.settings, static_cast<std::uint32_t>(state.range(1)));
    state.SetLabel(row.name);
}
BENCHMARK(BM_GlimmerPreset)->ArgNames({"", "rate"})->ArgsProduct({benchmark::CreateDenseRange(0, 255, 1), {48000, 96000}});

}  // namespace
