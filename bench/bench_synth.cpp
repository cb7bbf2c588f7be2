// Synthesizer building blocks: the once-per-process wavetable build, and
// the per-sample cost of one oscillator copy and one filter stage (items =
// samples, so items per second is samples per second of one copy).
#include <benchmark/benchmark.h>


#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <memory>
#include <vector>

#include "fx/synthfx/state.hpp"
#include "fx_timing.hpp"
#include "instruments/ferrovox/patches.hpp"
#include "instruments/common/instrument.hpp"
#include "instruments/ferrovox/kind.hpp"
#include "instruments/ferrovox/filter.hpp"
#include "instruments/ferrovox/inst.hpp"
#include "instruments/ferrovox/kernels.hpp"
#include "instruments/ferrovox/osc.hpp"
#include "instruments/ferrovox/wavetable.hpp"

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

// The voice render's run loops over one run of 64 samples, in the baseline
// build (0) and in the build this processor runs (1): drive saturation of
// one channel, the 24 dB filter's coefficients, the cutoff exponentials
// (items = samples).
void BM_SynthKernels(benchmark::State& state) {
    const synth::kern::Kernels& k = state.range(0) == 0 ? synth::kern::baseline() : synth::kern::kernels();
    constexpr std::size_t N = 64;
    std::array<double, N> x{}, gain{}, norm{}, cut{}, res{}, out{}, kd{}, a1{}, a2{}, a3{}, b1{}, b2{}, b3{};
    for (std::size_t i = 0; i < N; ++i) {
        x[i] = 0.02 * static_cast<double>(i) - 0.6;
        gain[i] = 2.0;
        norm[i] = 1.04;
        cut[i] = 200.0 + 150.0 * static_cast<double>(i);
        res[i] = 0.3;
    }
    for (auto _ : state) {
        k.tanh_mul(x.data(), gain.data(), norm.data(), out.data(), N);
        k.svf_coefs(cut.data(), res.data(), N, 96000.0, true, kd.data(), a1.data(), a2.data(), a3.data(), b1.data(),
                    b2.data(), b3.data());
        k.exp2_lim(x.data(), cut.data(), N, 20.0, 43200.0);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(b3.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(N));
    state.SetLabel(k.name);
}
BENCHMARK(BM_SynthKernels)->DenseRange(0, 1);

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

using fx_timing::thread_cpu_seconds;

// The whole instrument as a track runs it: a Ferrovox state holding a chord
// of `voices` notes from 40 up in minor thirds, rendered block by block as a
// track would. The "core%" counter is the share of one core the instrument
// takes in real time. With `reference` the voices render with the C
// library's functions (the reference the fast render nulls against).
struct Player {
    double rate;
    std::size_t block_len;
    std::unique_ptr<instrument::InstState> inst;
    instrument::Instrument record;
    instrument::AudioTable audio;
    instrument::Context ctx;
    std::vector<float> left, right;
    midi::EvList none{1};

    Player(const synth::SynthParams& patch, std::size_t voices, double sample_rate = 48000.0,
           std::size_t frames = BLOCK, bool reference = false)
        : rate(sample_rate),
          block_len(frames),
          inst(synth::SynthInst::make(static_cast<std::uint32_t>(sample_rate))),
          record(instrument::Instrument::of(patch)),
          left(frames),
          right(frames) {
        static_cast<synth::SynthInst&>(*inst).state.reference = reference;
        midi::EvList notes(64);
        for (std::size_t i = 0; i < voices; ++i) {
            midi::Ev e;
            e.kind = midi::NOTE_ON;
            e.d1 = static_cast<std::uint8_t>(40 + 3 * i);
            e.d2 = 100;
            notes.push(e);
        }
        inst->process(record, audio, notes, std::nullopt, ctx, left.data(), right.data(), block_len,
                      static_cast<float>(rate), 120.0);
    }
    // One block with these events (none by default).
    void block(midi::EvList& events) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        inst->process(record, audio, events, std::nullopt, ctx, left.data(), right.data(), block_len,
                      static_cast<float>(rate), 120.0);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    void block() { block(none); }
    // Share of one core over `blocks` blocks, in percent.
    double core(double cpu_seconds, std::size_t blocks) const {
        return 100.0 * cpu_seconds / (static_cast<double>(blocks) * static_cast<double>(block_len) / rate);
    }
};

const char* path_name(bool reference) { return reference ? " (reference)" : ""; }

// The Init patch: voices, sample rate, block length, reference (0 or 1).
void BM_SynthBlock(benchmark::State& state) {
    const auto voices = static_cast<std::size_t>(state.range(0));
    const auto rate = static_cast<double>(state.range(1));
    const auto frames = static_cast<std::size_t>(state.range(2));
    const bool reference = state.range(3) != 0;
    Player player(synth::SynthParams{}, voices, rate, frames, reference);
    const double cpu0 = thread_cpu_seconds();
    for (auto _ : state) player.block();
    state.counters["core%"] = player.core(thread_cpu_seconds() - cpu0, state.iterations());
    state.SetLabel(std::string(voices == 1 ? "one voice" : "sixteen voices") + path_name(reference));
}
BENCHMARK(BM_SynthBlock)
    ->ArgNames({"voices", "rate", "block", "ref"})
    ->Args({1, 48000, 512, 0})
    ->Args({16, 48000, 512, 0})
    ->Args({1, 96000, 512, 0})
    ->Args({16, 96000, 512, 0})
    ->Args({1, 48000, 64, 0})
    ->Args({16, 48000, 64, 0})
    ->Args({16, 48000, 512, 1})
    ->Unit(benchmark::kMicrosecond);

// An idle track: the Init patch, with its reverb (a hall) on or off, after
// its last note has rung out, its blocks rendered or left out with the rest
// the engine runs in their place. Reverb (0 or 1), rested (0 or 1), and the
// arpeggiator on with a fuzz, a phaser and a tremolo (0 or 1).
void BM_SynthIdle(benchmark::State& state) {
    const bool reverb = state.range(0) != 0;
    const bool rested = state.range(1) != 0;
    const bool arp = state.range(2) != 0;
    synth::SynthParams patch;
    patch.nebulo.on = reverb;
    if (arp) {
        patch.arp.on = true;
        patch.pedals = {synthfx::Pedal::make(synthfx::PedalKind::Fuzz, 0.5f, 0.5f, 0.5f, 0.6f, true),
                        synthfx::Pedal::make(synthfx::PedalKind::Phaser, 0.4f, 0.7f, 0.6f, 1.0f, true),
                        synthfx::Pedal::make(synthfx::PedalKind::Tremolo, 0.5f, 0.8f, 0.5f, 1.0f, true)};
    }
    Player player(patch, 0);
    for (int i = 0; i < 100000 && !player.inst->at_rest(); ++i) player.block();
    if (!player.inst->at_rest()) {
        state.SkipWithError("the patch never came to rest");
        return;
    }
    const double cpu0 = thread_cpu_seconds();
    for (auto _ : state) {
        if (rested)
            player.inst->rest(player.record, player.block_len, static_cast<float>(player.rate), 120.0);
        else
            player.block();
        benchmark::ClobberMemory();
    }
    state.counters["core%"] = player.core(thread_cpu_seconds() - cpu0, state.iterations());
    state.SetLabel(std::string(reverb ? "with its reverb" : "without reverb") +
                   (arp ? ", arpeggiator and pedals" : "") + (rested ? ", rested" : ", rendered"));
}
BENCHMARK(BM_SynthIdle)
    ->ArgNames({"reverb", "rested", "arp"})
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// The Init patch played rather than held: a note starts every other block
// and is released 16 blocks later (about 170 ms at 48 kHz, 512 frames), so
// that eight notes are held and as many again ring out in their release at
// any time, and the modulation envelope is always in its curved attack, decay
// or release. Sample rate, block length.
void BM_SynthPlayed(benchmark::State& state) {
    const auto rate = static_cast<double>(state.range(0));
    const auto frames = static_cast<std::size_t>(state.range(1));
    Player player(synth::SynthParams{}, 0, rate, frames);
    midi::EvList events(8);
    const auto key = [](std::uint64_t n) { return static_cast<std::uint8_t>(40 + (n * 7) % 36); };
    std::uint64_t block = 0;
    const auto play = [&] {
        events.clear();
        if (block % 2 == 0) {
            midi::Ev on;
            on.kind = midi::NOTE_ON;
            on.d1 = key(block / 2);
            on.d2 = 100;
            events.push(on);
        }
        if (block >= 16 && block % 2 == 0) {
            midi::Ev off;
            off.kind = midi::NOTE_OFF;
            off.d1 = key((block - 16) / 2);
            off.offset = static_cast<std::uint32_t>(frames / 2);
            events.push(off);
        }
        player.block(events);
        ++block;
    };
    for (int i = 0; i < 64; ++i) play();  // into the steady state
    const double cpu0 = thread_cpu_seconds();
    for (auto _ : state) play();
    state.counters["core%"] = player.core(thread_cpu_seconds() - cpu0, state.iterations());
    state.SetLabel("played notes, about sixteen sounding");
}
BENCHMARK(BM_SynthPlayed)
    ->ArgNames({"rate", "block"})
    ->Args({48000, 512})
    ->Args({96000, 512})
    ->Args({48000, 64})
    ->Unit(benchmark::kMicrosecond);

// One synthesizer track of the song the peer comparison bounces: the Init
// patch playing a triad every second (two beats at 120 BPM), held for 0.75 s,
// its root moving by fifths, so that the notes are mostly in their attack,
// decay or release. Sample rate, block length.
void BM_SynthChords(benchmark::State& state) {
    const auto rate = static_cast<double>(state.range(0));
    const auto frames = static_cast<std::size_t>(state.range(1));
    Player player(synth::SynthParams::defaults(), 0, rate, frames);
    const auto second = static_cast<std::uint64_t>(rate);
    const auto held = static_cast<std::uint64_t>(0.75 * rate);
    const auto root = [](std::uint64_t k) { return static_cast<std::uint8_t>(40 + (k * 7) % 24); };
    midi::EvList events(8);
    std::uint64_t at = 0;  // the block's first frame
    const auto play = [&] {
        events.clear();
        // Chord k starts at k seconds and ends `held` later; a block holds
        // at most one start and one end.
        const auto within = [&](std::uint64_t t) { return t >= at && t < at + frames; };
        const std::uint64_t k = at / second;
        for (const std::uint64_t c : {k, k + 1}) {
            for (const bool on : {false, true}) {
                const std::uint64_t t = c * second + (on ? 0 : held);
                if (!within(t)) continue;
                for (const int step : {0, 4, 7}) {
                    midi::Ev e;
                    e.kind = on ? midi::NOTE_ON : midi::NOTE_OFF;
                    e.d1 = static_cast<std::uint8_t>(root(c) + step);
                    e.d2 = 100;
                    e.offset = static_cast<std::uint32_t>(t - at);
                    events.push(e);
                }
            }
        }
        player.block(events);
        at += frames;
    };
    for (std::uint64_t i = 0; i < 2 * second / frames; ++i) play();  // into the steady state
    const double cpu0 = thread_cpu_seconds();
    for (auto _ : state) play();
    state.counters["core%"] = player.core(thread_cpu_seconds() - cpu0, state.iterations());
    state.SetLabel("a triad a second, as one track of the peers' synth song");
}
BENCHMARK(BM_SynthChords)->ArgNames({"rate", "block"})->Args({48000, 512})->Args({48000, 64})->Unit(benchmark::kMicrosecond);

// The heaviest built-in patches, chosen once by timing every factory
// (classic and showcase) and generated patch over 200 blocks of a 16-note
// chord at 48 kHz (`BM_RankPatches`), and kept fixed so figures compare
// from run to run. At the choice the next heaviest were Dual Filter Choir
// (factory, 8 % lighter) and Supersaw Chords (generated, 4 % lighter).
constexpr const char* HEAVIEST_FACTORY = "Showcase/Wavetable Choir";
constexpr const char* HEAVIEST_GENERATED = "Pad/Evolving FM Pad";

const fvx_patches::Patch& patch_by_key(std::string_view key) {
    for (const auto& p : fvx_patches::factory())
        if (p.key == key) return p;
    std::abort();  // the names above are built-in patches
}

double chord_cost(const synth::SynthParams& patch, int blocks, double rate, std::size_t frames, bool reference) {
    Player player(patch, 16, rate, frames, reference);
    const double cpu0 = thread_cpu_seconds();
    for (int b = 0; b < blocks; ++b) player.block();
    return player.core(thread_cpu_seconds() - cpu0, static_cast<std::size_t>(blocks));
}

// Generated (1) or factory (0), sample rate, block length, reference.
void BM_HeaviestPatch(benchmark::State& state) {
    const bool generated = state.range(0) == 1;
    const auto rate = static_cast<double>(state.range(1));
    const auto frames = static_cast<std::size_t>(state.range(2));
    const bool reference = state.range(3) != 0;
    const fvx_patches::Patch& patch = patch_by_key(generated ? HEAVIEST_GENERATED : HEAVIEST_FACTORY);
    const int blocks = static_cast<int>(rate / static_cast<double>(frames));  // one second
    double core = 0;
    for (auto _ : state) core = chord_cost(*patch.params, blocks, rate, frames, reference);
    state.counters["core%"] = core;
    state.SetLabel(patch.key + ", sixteen voices" + path_name(reference));
}
BENCHMARK(BM_HeaviestPatch)
    ->ArgNames({"generated", "rate", "block", "ref"})
    ->Args({0, 48000, 512, 0})
    ->Args({1, 48000, 512, 0})
    ->Args({0, 96000, 512, 0})
    ->Args({1, 96000, 512, 0})
    ->Args({0, 48000, 64, 0})
    ->Args({1, 48000, 64, 0})
    ->Args({0, 48000, 512, 1})
    ->Args({1, 48000, 512, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The ranking behind the two names above: every built-in patch over 200
// blocks. Long (minutes); registered only when TDL_BENCH_RANK is set.
void BM_RankPatches(benchmark::State& state) {
    for (auto _ : state) {
        for (int generated = 0; generated < 2; ++generated) {
            std::vector<std::pair<double, std::string>> costs;
            for (const auto& p : fvx_patches::factory()) {
                const bool gen = p.category != "Classics" && p.category != "Showcase";
                if (gen != (generated == 1)) continue;
                costs.emplace_back(chord_cost(*p.params, 200, 48000.0, BLOCK, false), p.key);
            }
            std::sort(costs.rbegin(), costs.rend());
            for (std::size_t i = 0; i < std::min<std::size_t>(5, costs.size()); ++i)
                std::printf("%s %6.1f core%%  %s\n", generated ? "generated" : "factory  ", costs[i].first,
                            costs[i].second.c_str());
        }
    }
}
const bool rank_registered = std::getenv("TDL_BENCH_RANK") != nullptr &&
                             benchmark::RegisterBenchmark("BM_RankPatches", BM_RankPatches)->Iterations(1);

}  // namespace
