// Synthesizer building blocks: the once-per-process wavetable build, and
// the per-sample cost of one oscillator copy and one filter stage (items =
// samples, so items per second is samples per second of one copy).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "fx/synthfx_state.hpp"
#include "instruments/fvx_patches.hpp"
#include "instruments/instrument.hpp"
#include "instruments/synth_filter.hpp"
#include "instruments/synth_inst.hpp"
#include "instruments/synth_osc.hpp"
#include "instruments/wavetable.hpp"

namespace {

constexpr std::size_t BLOCK = 512;

void BM_WavetableBuild(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<float> store = wavetable::build();
        benchmark::DoNotOptimize(store.data());
    }
    state.SetLabel("eight tables, 32 frames, 10 levels");
}
BENCHMARK(BM_WavetableBuild)->Unit(benchmark::kMillisecond);

void BM_OscTick(benchmark::State& state) {
    const auto wave = static_cast<synth::Wave>(state.range(0));
    wavetable::tables();  // built before, as a synthesizer state does
    synth::OscState osc;
    for (std::size_t k = 0; k < osc.phase.size(); ++k) osc.phase[k] = 0.1 * static_cast<double>(k);
    std::array<double, BLOCK> out{};
    const double inc = 440.0 / 96000.0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < BLOCK; ++i) out[i] = osc.tick(wave, 2, inc, 0.3, 0.5, 0.0, 0.37).sample;
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(BLOCK));
    static constexpr const char* NAMES[] = {"Saw", "Pulse", "Triangle", "Sine", "Hypersaw", "Table"};
    state.SetLabel(NAMES[state.range(0)]);
}
BENCHMARK(BM_OscTick)->DenseRange(0, 5);

void BM_FilterRun(benchmark::State& state) {
    const auto mode = static_cast<synth::FilterMode>(state.range(0));
    const double rate = 96000.0;
    synth::Fst f = synth::Fst::make(synth::Fst::line_for_rate(rate));
    std::array<double, BLOCK> buf{};
    std::uint64_t x = 0x9e3779b97f4a7c15ull;
    for (auto& s : buf) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s = static_cast<double>(x >> 11) * 0x1.0p-53 - 0.5;
    }
    for (auto _ : state) {
        double acc = 0.0;
        for (std::size_t i = 0; i < BLOCK; ++i) acc += f.run(mode, buf[i], 1200.0, 0.6, rate);
        if (!f.ok()) f.reset();
        benchmark::DoNotOptimize(acc);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(BLOCK));
    static constexpr const char* NAMES[] = {"Lp24", "Lp12", "Bp", "Hp", "Notch", "Ladder", "Acid", "Formant", "Comb"};
    state.SetLabel(NAMES[state.range(0)]);
}
BENCHMARK(BM_FilterRun)->DenseRange(0, 8);

// One pedal slot of each kind on a stereo block of noise at 48 kHz (items =
// frames, so items per second is frames per second of one pedal).
void BM_Pedal(benchmark::State& state) {
    const auto kind = static_cast<synthfx::PedalKind>(state.range(0));
    synthfx::PedalState pedal = synthfx::PedalState::make(48000.0);
    const synthfx::Pedal p = synthfx::Pedal::make(kind, 0.6f, 0.5f, 0.4f, 0.8f, true);
    std::vector<float> left(BLOCK), right(BLOCK);
    std::uint32_t seed = 1;
    for (std::size_t i = 0; i < BLOCK; ++i) {
        seed = seed * 1664525u + 1013904223u;
        left[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        right[i] = -left[i];
    }
    std::vector<float> l(BLOCK), r(BLOCK);
    for (auto _ : state) {
        std::copy(left.begin(), left.end(), l.begin());
        std::copy(right.begin(), right.end(), r.begin());
        pedal.process(p, l.data(), r.data(), BLOCK, 1.0f, 120.0);
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(BLOCK));
    state.SetLabel(synthfx::pedal_kind_names[static_cast<std::size_t>(state.range(0))]);
}
BENCHMARK(BM_Pedal)->DenseRange(0, static_cast<int>(synthfx::pedal_kind_count) - 1);

// CPU time of the calling thread.
double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// The whole instrument as a track runs it: the Init patch at 48 kHz in
// blocks of 512 frames, with one held note or a held chord of sixteen. The
// "core%" counter is the share of one core the instrument takes in real time.
// A Ferrovox state holding a chord of `voices` notes from 40 up in minor
// thirds, rendered block by block as a track would.
struct Player {
    static constexpr double RATE = 48000.0;
    std::unique_ptr<instrument::InstState> inst = synth::SynthInst::make(static_cast<std::uint32_t>(RATE));
    instrument::Instrument record;
    instrument::AudioTable audio;
    instrument::Context ctx;
    std::vector<float> left = std::vector<float>(BLOCK), right = std::vector<float>(BLOCK);
    midi::EvList none{1};

    Player(const synth::SynthParams& patch, std::size_t voices) : record(instrument::Instrument::ferrovox(patch)) {
        midi::EvList notes(64);
        for (std::size_t i = 0; i < voices; ++i) {
            midi::Ev e;
            e.kind = midi::NOTE_ON;
            e.d1 = static_cast<std::uint8_t>(40 + 3 * i);
            e.d2 = 100;
            notes.push(e);
        }
        inst->process(record, audio, notes, std::nullopt, ctx, left.data(), right.data(), BLOCK, RATE, 120.0);
    }
    void block() {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        inst->process(record, audio, none, std::nullopt, ctx, left.data(), right.data(), BLOCK, RATE, 120.0);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    // Share of one core over `blocks` blocks, in percent.
    static double core(double cpu_seconds, std::size_t blocks) {
        return 100.0 * cpu_seconds / (static_cast<double>(blocks) * static_cast<double>(BLOCK) / RATE);
    }
};

void BM_SynthBlock(benchmark::State& state) {
    const std::size_t voices = static_cast<std::size_t>(state.range(0));
    Player player(synth::SynthParams{}, voices);
    const double cpu0 = thread_cpu_seconds();
    for (auto _ : state) player.block();
    state.counters["core%"] = Player::core(thread_cpu_seconds() - cpu0, state.iterations());
    state.SetLabel(voices == 1 ? "one voice" : "sixteen voices");
}
BENCHMARK(BM_SynthBlock)->Arg(1)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace

// The heaviest built-in patches: every factory patch (classic and showcase)
// and every generated patch is timed over a few blocks of a 16-note chord,
// then the heaviest of each set is run as above. "core%" as above.
double chord_cost(const synth::SynthParams& patch, int blocks) {
    Player player(patch, 16);
    const double cpu0 = thread_cpu_seconds();
    for (int b = 0; b < blocks; ++b) player.block();
    return Player::core(thread_cpu_seconds() - cpu0, static_cast<std::size_t>(blocks));
}

void BM_HeaviestPatch(benchmark::State& state) {
    const bool generated = state.range(0) == 1;
    static const fvx_patches::Patch* heaviest[2] = {nullptr, nullptr};
    if (!heaviest[generated]) {
        double worst = -1;
        for (const auto& p : fvx_patches::factory()) {
            const bool gen = p.category != "Classics" && p.category != "Showcase";
            if (gen != generated) continue;
            const double c = chord_cost(*p.params, 8);
            if (c > worst) {
                worst = c;
                heaviest[generated] = &p;
            }
        }
    }
    double core = 0;
    for (auto _ : state) core = chord_cost(*heaviest[generated]->params, 100);
    state.counters["core%"] = core;
    state.SetLabel(heaviest[generated]->key + ", sixteen voices");
}
BENCHMARK(BM_HeaviestPatch)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);
