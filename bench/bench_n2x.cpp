// The Nord Lead 2x with the test firmware written here: the 68k board's
// instructions per second (the CPU with its on-chip modules and memory map),
// and the whole machine playing a held note, as the share of one core it
// takes per second of audio at the board's rate (CPU time of all its threads
// over the audio time rendered) and the 68k clock it keeps up with; with the
// test firmware and with the busy firmware (firmware/busy_dsp.asm: both DSPs
// 80-90 % busy between their interrupts, as a real operating system keeps
// them), whose real-time factor is reported in CPU time and in wall time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "n2x/n2x_firmware.hpp"
#include "n2x/n2x_quiet.hpp"
#include "n2xLib/n2xDevice.h"

#include "cpu_clock.hpp"
#include "dsp_share.hpp"

namespace {

using bench_clock::process_cpu_seconds;

void BM_N2xBoardInstructions(benchmark::State& state) {
  n2xtest::QuietLogs quiet;
  if (n2xtest::firmware().empty()) {
    state.SkipWithError("the test firmware did not assemble");
    return;
  }
  const n2x::Rom rom(n2xtest::firmware(), "n2x_test.bin");
  n2x::Microcontroller uc(nullptr, rom);
  while (!uc.getFrontPanel().bootPatternSeen()) uc.exec();
  uint64_t n = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100000; ++i) uc.exec();
    n += 100000;
  }
  state.counters["Minstr/s"] = benchmark::Counter(double(n) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_N2xBoardInstructions)->Unit(benchmark::kMillisecond);

// Argument 0: the test firmware, 1: the busy firmware.
void BM_N2xMachineShareOfACore(benchmark::State& state) {
  n2xtest::QuietLogs quiet;
  const auto& image = state.range(0) ? n2xtest::busyFirmware() : n2xtest::firmware();
  if (image.empty()) {
    state.SkipWithError("the test firmware did not assemble");
    return;
  }
  synthLib::DeviceCreateParams params;
  params.romData = image;
  params.romName = "n2x_test.bin";
  n2x::Device dev(params);
  std::array<std::vector<float>, 4> bufs;
  synthLib::TAudioOutputs outs{};
  for (size_t k = 0; k < 4; ++k) { bufs[k].resize(512); outs[k] = bufs[k].data(); }
  const synthLib::TAudioInputs ins{};
  std::vector<synthLib::SMidiEvent> in{synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 60, 100)}, out;
  dev.process(ins, outs, 512, in, out);
  in.clear();
  double cpu = 0, audio = 0, wall = 0;
  const uint64_t cycles0 = dev.getHardware().getUcCycles();
  const bench_dsp::Share share;
  for (auto _ : state) {
    const double c0 = process_cpu_seconds();
    const auto w0 = std::chrono::steady_clock::now();
    for (int b = 0; b < 192; ++b) dev.process(ins, outs, 512, in, out);  // one second at 98,304 Hz
    cpu += process_cpu_seconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    audio += 192.0 * 512.0 / 98304.0;
  }
  state.counters["core_share"] = cpu / audio;
  state.counters["x_realtime_cpu"] = audio / cpu;
  state.counters["x_realtime_wall"] = audio / wall;
  share.report(state, cpu, wall);
  state.counters["68k_MHz"] = double(dev.getHardware().getUcCycles() - cycles0) / audio / 1e6;
}
BENCHMARK(BM_N2xMachineShareOfACore)->Arg(0)->Arg(1)->ArgName("busy")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
