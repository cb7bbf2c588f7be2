// The ESP interpreter: frames per second of a full program (every step an
// instruction, core 1 driving the external memory) on the four chips of a
// JP-8000 and the five of a JP-8080, against the real rate of 88,200 frames
// per second; "realtime" above 1 means the chip set keeps up on one core.
#include "esp/interpreter.h"

#include <benchmark/benchmark.h>

#include "esp_program.hpp"

#include <memory>
#include <vector>

namespace {

constexpr double kFrameRate = 88200.0;

template <bool Sequential>
void runChips(benchmark::State& state) {
  const int chips = int(state.range(0));
  std::vector<std::unique_ptr<esp::Interpreter<18>>> set;
  for (int i = 0; i < chips; ++i) {
    set.push_back(std::make_unique<esp::Interpreter<18>>());
    set.back()->externalClockPresent = 1;
    set.back()->dintFrameCycles = 384;
    auto* chip = set.back().get();
    bench_esp::loadProgram([chip](uint32_t a, uint32_t w) { chip->setWord(a, w); }, uint32_t(i + 1));
  }
  int64_t frames = 0;
  for (auto _ : state) {
    for (auto& chip : set) {
      if (Sequential)
        chip->runSequential(384);
      else
        chip->runProgram(384);
      chip->sync();
    }
    ++frames;
  }
  benchmark::DoNotOptimize(set.front()->runtime->core[0].accA);
  state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["realtime"] = benchmark::Counter(double(frames) / kFrameRate, benchmark::Counter::kIsRate);
}

void BM_EspInterpreterChips(benchmark::State& state) { runChips<false>(state); }
BENCHMARK(BM_EspInterpreterChips)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond);

// The same frames run core by core, the order compiled code reproduces.
void BM_EspSequentialChips(benchmark::State& state) { runChips<true>(state); }
BENCHMARK(BM_EspSequentialChips)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond);

}  // namespace
