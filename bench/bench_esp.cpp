// The ESP interpreter and compiled kernels: frames per second of a full
// program (every step an instruction, core 1 driving the external memory) on
// the four chips of a JP-8000 and the five of a JP-8080, against the real
// rate of 88,200 frames per second; "realtime" above 1 means the chip set
// keeps up on one core. "compiled" counts the chips that run a kernel (the
// others run the interpreter's sequential frame).
#include "esp/interpreter.h"
#if TDL_ESP_JIT
#include "esp/jit/emitter.h"
#endif

#include <benchmark/benchmark.h>

#include "esp_program.hpp"

#include <algorithm>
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

#if TDL_ESP_JIT
template <int N>
struct CompiledChip {
  esp::Interpreter<N> chip;
  esp::Kernel kernel = nullptr;
  int64_t compiledFrames = 0;
  void frame() {
    const auto& e = chip.runtime->eram;
    if (kernel && chip.batchedFrameReady() && (N == 0 || (e.idle() && e.busyUntil <= e.clock))) {
      esp::JitFrame f = esp::makeJitFrame(chip);
      kernel(&f, 384);
      chip.finishBatchedFrame(384);
      ++compiledFrames;
    } else {
      chip.runSequential(384);
    }
    chip.sync();
  }
};

asmjit::JitRuntime& benchRuntime() {
  static asmjit::JitRuntime runtime;
  return runtime;
}

template <int N>
std::unique_ptr<CompiledChip<N>> compiledChip(uint32_t seed) {
  auto c = std::make_unique<CompiledChip<N>>();
  c->chip.externalClockPresent = 1;
  c->chip.dintFrameCycles = 384;
  bench_esp::loadProgram([&](uint32_t a, uint32_t w) { c->chip.setWord(a, w); }, seed);
  c->chip.flushSchedule();
  esp::ProgramSnapshot s;
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 1024; ++i) s.programWords[k][i] = c->chip.programWords[k][i];
  const auto& e = c->chip.runtime->eram;
  s.mode = e.mode;
  s.compression = e.compression;
  s.timingBit = e.timingBit;
  s.jumpWide = c->chip.jumpWide;
  s.accessLength = e.accessLength;
  c->kernel = esp::JitEmitter<esp::HostIsa<N>>::compile(benchRuntime(), s, 384);
  return c;
}

// The JP-8000's chips (external memory of 17, none, none, 19 address bits) or
// the JP-8080's five (19 bits each).
void BM_EspCompiledChips(benchmark::State& state) {
  const int chips = int(state.range(0));
  std::vector<std::unique_ptr<CompiledChip<0>>> plain;
  std::vector<std::unique_ptr<CompiledChip<17>>> small;
  std::vector<std::unique_ptr<CompiledChip<19>>> large;
  for (int i = 0; i < chips; ++i) {
    const uint32_t seed = uint32_t(i + 1);
    if (chips == 4 && i == 0)
      small.push_back(compiledChip<17>(seed));
    else if (chips == 4 && i < 3)
      plain.push_back(compiledChip<0>(seed));
    else
      large.push_back(compiledChip<19>(seed));
  }
  int compiled = 0;
  for (auto& c : plain) compiled += c->kernel != nullptr;
  for (auto& c : small) compiled += c->kernel != nullptr;
  for (auto& c : large) compiled += c->kernel != nullptr;
  int64_t frames = 0;
  for (auto _ : state) {
    for (auto& c : small) c->frame();
    for (auto& c : plain) c->frame();
    for (auto& c : large) c->frame();
    ++frames;
  }
  int64_t compiledFrames = 0;
  for (auto& c : plain) compiledFrames += c->compiledFrames;
  for (auto& c : small) compiledFrames += c->compiledFrames;
  for (auto& c : large) compiledFrames += c->compiledFrames;
  state.counters["compiled"] = double(compiled);
  state.counters["compiled_frames"] = double(compiledFrames) / double(std::max<int64_t>(frames * chips, 1));
  state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
  state.counters["realtime"] = benchmark::Counter(double(frames) / kFrameRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_EspCompiledChips)->Arg(4)->Arg(5)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
