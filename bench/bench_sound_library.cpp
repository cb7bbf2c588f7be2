// What an instrument editor asks of its sound library on every frame it
// draws: the library entries and the edited mark of the sound it plays (a
// factory sound, the common case), for each of the four instruments.
#include <benchmark/benchmark.h>

#include <string>

#include "instruments/brisk_air/presets.hpp"
#include "instruments/brisk_air/sounds.hpp"
#include "instruments/brisk_keys/sounds.hpp"
#include "instruments/brisk_strings/sounds.hpp"

namespace {

template <class Sounds, class Table>
void frame(benchmark::State& state, Sounds sounds, const Table& table) {
    const auto playing = sounds.find(std::string("Factory/") + table.back().name);
    if (!playing) {
        state.SkipWithError("no factory sound");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(sounds.library());
        benchmark::DoNotOptimize(sounds.edited(*playing));
    }
}

// A folder that does not exist: only the factory sounds.
constexpr const char* none = "/nonexistent/tundrel-bench-sounds";

void BM_GuitarFrame(benchmark::State& s) {
    frame(s, briskguitar_presets::Sounds(briskguitar_presets::kind(), none), briskguitar::presets());
}
void BM_BassFrame(benchmark::State& s) {
    frame(s, briskbass_presets::Sounds(briskbass_presets::kind(), none), briskbass::presets());
}
void BM_KeysFrame(benchmark::State& s) {
    frame(s, briskkeys_presets::Sounds(briskkeys_presets::kind(), none), briskkeys::presets());
}
void BM_AirFrame(benchmark::State& s) {
    frame(s, briskair_presets::Sounds(briskair_presets::kind(), none), briskair::presets());
}

}  // namespace

BENCHMARK(BM_GuitarFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BassFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeysFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AirFrame)->Unit(benchmark::kMicrosecond);
