// BriskGuitar and BriskBass as a track runs them, block by block at 48 kHz in
// 512-frame blocks: one note, and a full chord (six strings of the guitar,
// every string of the bass), re-struck every second, with the busiest
// factory sound. "core%" is the share of one core the instrument takes in
// real time.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fx_timing.hpp"
#include "instruments/brisk_strings/bass_state.hpp"
#include "instruments/brisk_strings/guitar_state.hpp"

namespace {

using fx_timing::thread_cpu_seconds;

constexpr std::size_t frames = 512;
constexpr double rate = 48000.0;

midi::Ev note_on(std::uint8_t n) {
    midi::Ev e;
    e.kind = midi::NOTE_ON;
    e.d1 = n;
    e.d2 = 100;
    return e;
}

template <class State, class Params>
void run(benchmark::State& state, State& st, const Params& p, const std::vector<std::uint8_t>& notes) {
    std::vector<float> l(frames), r(frames);
    std::vector<midi::Ev> evs;
    for (std::uint8_t n : notes) evs.push_back(note_on(n));
    std::size_t block = 0;
    const std::size_t every = static_cast<std::size_t>(rate) / frames;  // about a second
    const double cpu0 = thread_cpu_seconds();
    for (auto _ : state) {
        const bool strike = block++ % every == 0;
        st.process(p, strike ? evs.data() : nullptr, strike ? evs.size() : 0, l.data(), r.data(), frames);
        benchmark::DoNotOptimize(l.data());
    }
    const double secs = thread_cpu_seconds() - cpu0;
    state.counters["core%"] = 100.0 * secs / (static_cast<double>(state.iterations()) * frames / rate);
}

// "Chorus Dream": strummed, compressor, amp, doubler, chorus, echo and spring.
void BM_Guitar(benchmark::State& state) {
    const bool chord = state.range(0) != 0;
    const auto rows = briskguitar::presets();
    const briskguitar::BriskGuitarParams p = rows[27].params;
    briskguitar::BriskGuitarState st(48000);
    run(state, st, p, chord ? std::vector<std::uint8_t>{40, 47, 52, 55, 59, 64} : std::vector<std::uint8_t>{52});
    state.SetLabel(std::string(rows[27].name) + (chord ? ", six strings" : ", one string"));
}
BENCHMARK(BM_Guitar)->ArgNames({"chord"})->Arg(0)->Arg(1)->MinTime(1.0);

// "Grind" on a five-string bass: pick, compressor, the lead amp blended in.
void BM_Bass(benchmark::State& state) {
    const bool chord = state.range(0) != 0;
    const auto rows = briskbass::presets();
    briskbass::BriskBassParams p = rows[6].params;
    p.five = true;
    briskbass::BriskBassState st(48000);
    run(state, st, p, chord ? std::vector<std::uint8_t>{23, 28, 33, 38, 43} : std::vector<std::uint8_t>{33});
    state.SetLabel(std::string(rows[6].name) + (chord ? ", five strings" : ", one string"));
}
BENCHMARK(BM_Bass)->ArgNames({"chord"})->Arg(0)->Arg(1)->MinTime(1.0);

}  // namespace
