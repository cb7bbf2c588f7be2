// The KD-7521 boards with the test firmware written here, every ESP chip
// running a full program, interpreted (second argument 0) or compiled (1):
// output samples per second against the real rate of 88,200, and the share
// of one core that one second of audio takes (CPU time over audio time), for
// the JP-8000's four chips and the JP-8080's five. The third argument is the
// board's chip workers (-1: the product's default); CPU time counts them. The
// rendering thread takes the board thread's priority class, as the workers do.
// BM_KdBoardBusyFirmware boots the busy test firmware instead (every core of
// every chip running a voice its H8 wrote, the H8 polling its serial ports)
// with a note sounding, compiled, on the chip workers of the second
// argument (-1: the product's default).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include "cpu_clock.hpp"
#include "esp_program.hpp"
#include "kd7521/kd_firmware.hpp"
#include "platform/threads/thread_policy.hpp"

namespace {

using bench_clock::process_cpu_seconds;

template <typename Chips>
void loadChips(Chips& chips) {
  chips.forEach([](auto& chip, size_t i) {
    bench_esp::loadProgram([&chip](uint32_t a, uint32_t w) { chip.writePMem32(uint16_t(a), w); }, uint32_t(i + 1));
  });
}

void BM_KdBoardShareOfACore(benchmark::State& state) {
  const bool rack = state.range(0) == 5;
  std::string error;
  const auto rom = kd_test::firmwareImage(rack, error);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  platform::threads::set_current_thread_priority(2);
  kdLib::Kd7521 board(rom, {});
  kd_test::fastForward(board, kdLib::Kd7521::kBootHoldCycles + 1);
  if (auto* chips = board.keyboardChips()) loadChips(*chips);
  if (auto* chips = board.rackChips()) loadChips(*chips);
  const bool compiled = state.range(1) != 0;
  board.setEspEngine(compiled ? esp::Engine::Compiled : esp::Engine::Interpreter);
  const int workers = state.range(2) < 0 ? kdLib::Kd7521::defaultChipWorkers(rack) : int(state.range(2));
  board.setChipWorkers(workers);
  state.counters["workers"] = workers;
  constexpr int kBlock = 882;  // 10 ms
  // Compiled chips first settle for 64 frames and wait for their kernels.
  if (compiled)
    for (int i = 0; i < 50 * kBlock; ++i) benchmark::DoNotOptimize(board.renderSample());
  int64_t samples = 0;
  const double cpu0 = process_cpu_seconds();
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(board.renderSample());
    samples += kBlock;
  }
  const double audio = double(samples) / 88200.0;
  state.counters["realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
  state.counters["core_share"] = (process_cpu_seconds() - cpu0) / audio;
}
BENCHMARK(BM_KdBoardShareOfACore)
    ->Args({4, 0, 0})
    ->Args({4, 1, 0})
    ->Args({4, 1, 1})
    ->Args({4, 1, 2})
    ->Args({4, 1, 3})
    ->Args({4, 1, -1})
    ->Args({5, 0, 0})
    ->Args({5, 1, 0})
    ->Args({5, 1, 1})
    ->Args({5, 1, 2})
    ->Args({5, 1, 3})
    ->Args({5, 1, 4})
    ->Args({5, 1, -1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_KdBoardBusyFirmware(benchmark::State& state) {
  const bool rack = state.range(0) == 5;
  std::string error;
  const auto rom = kd_test::firmwareImage(rack, error, true);
  if (!error.empty()) {
    state.SkipWithError(error.c_str());
    return;
  }
  platform::threads::set_current_thread_priority(2);
  kdLib::Kd7521 board(rom, {});
  kd_test::fastForward(board, kdLib::Kd7521::kBootHoldCycles + 1);
  const int workers = state.range(1) < 0 ? kdLib::Kd7521::defaultChipWorkers(rack) : int(state.range(1));
  board.setChipWorkers(workers);
  state.counters["workers"] = workers;
  board.addMidiEvent(synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 69, 100));
  constexpr int kBlock = 882;  // 10 ms
  // The note arrives, and the chips settle for 64 frames and wait for their kernels.
  for (int i = 0; i < 50 * kBlock; ++i) benchmark::DoNotOptimize(board.renderSample());
  // Chip frames run compiled and interpreted, over every chip.
  auto frames = [&board] {
    std::pair<uint64_t, uint64_t> n{0, 0};
    auto count = [&n](auto& chip, size_t) {
      n.first += chip.statistics().compiledFrames;
      n.second += chip.statistics().interpretedFrames;
    };
    if (auto* c = board.keyboardChips()) c->forEach(count);
    if (auto* c = board.rackChips()) c->forEach(count);
    return n;
  };
  const auto frames0 = frames();
  int64_t samples = 0;
  const double cpu0 = process_cpu_seconds();
  const auto w0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) benchmark::DoNotOptimize(board.renderSample());
    samples += kBlock;
  }
  const double audio = double(samples) / 88200.0;
  state.counters["realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
  state.counters["core_share"] = (process_cpu_seconds() - cpu0) / audio;
  const auto frames1 = frames();
  const double compiled = double(frames1.first - frames0.first);
  const double interpreted = double(frames1.second - frames0.second);
  state.counters["compiled_share"] = compiled / std::max(1.0, compiled + interpreted);
  state.counters["cores"] = (process_cpu_seconds() - cpu0) /
                            std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
}
BENCHMARK(BM_KdBoardBusyFirmware)
    ->Args({4, -1})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Args({4, 2})
    ->Args({5, -1})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({5, 2})
    ->Args({5, 3})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
