// The Zorerodov II with the test firmware written here, at its real clocks
// (H8 at 16 MHz, the master DSP at 87.5 MHz, the voices at 120 MHz, the bus
// at its live rate): the share of one core it takes per second of audio,
// with every DSP on the machine's own thread, with the pool of three
// workers and with the pool's default workers on this computer (CPU time of
// all threads over the audio time rendered), and the
// speed against real time; with the voices' test firmware and with their
// busy firmware (zor_voice_busy.asm: each voice DSP 80-90 % busy between its
// interrupts, as a real operating system keeps it); also the share of the
// DSPs' instructions run as generated code, the cores the machine kept busy
// and the workers the pool settled on.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "zorerodov/board.h"
#include "zorerodov/live.h"
#include "zorerodov/state.h"
#include "zorerodov/zor_firmware.hpp"

#include "cpu_clock.hpp"
#include "dsp_share.hpp"

namespace {

using bench_clock::process_cpu_seconds;

// Arguments: the pool's workers (0: every DSP on the machine's thread; -1:
// the default for this computer's hardware threads), and 0 the test
// firmware or 1 the busy firmware.
void BM_ZorMachineShareOfACore(benchmark::State& state) {
  const auto& image = state.range(1) ? zortest::busy_rom() : zortest::rom();
  if (!zortest::have_tools() || image.empty()) {
    state.SkipWithError("the test firmware did not assemble");
    return;
  }
  setenv("SN_LIVE", "1", 1);
  zorerodov::Board::live_defaults();
  zorerodov::Board b(image);
  const int workers =
      state.range(0) < 0 ? zorerodov::default_workers(std::thread::hardware_concurrency()) : int(state.range(0));
  b.start_pool(workers);
  uint64_t t = 0;
  auto run = [&](uint64_t states) {
    for (const uint64_t end = t + states; t < end; t += b.slice_len) {
      live::g_ring.read.store(live::g_ring.write.load());
      b.slice(t);
    }
  };
  run(4'000'000);  // boot, then a held note
  const uint8_t on[3] = {0x90, 60, 100};
  live::pushMidi(on, 3);
  double cpu = 0, audio = 0, wall = 0;
  const bench_dsp::Share share;
  for (auto _ : state) {
    const double c0 = process_cpu_seconds();
    const auto w0 = std::chrono::steady_clock::now();
    run(zorerodov::kStatesPerSecond / 4);
    cpu += process_cpu_seconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    audio += 0.25;
  }
  share.report(state, cpu, wall);
  if (b.pool) {
    state.counters["workers"] = workers;
    state.counters["workers_kept"] = b.pool->settled_workers();
  }
  state.counters["core_share"] = cpu / audio;
  state.counters["x_realtime_cpu"] = audio / cpu;
  state.counters["x_realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZorMachineShareOfACore)
    ->Args({0, 0})
    ->Args({3, 0})
    ->Args({0, 1})
    ->Args({3, 1})
    ->Args({-1, 0})
    ->Args({-1, 1})
    ->ArgNames({"workers", "busy"})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

}  // namespace
