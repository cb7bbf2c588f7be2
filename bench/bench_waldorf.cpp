// The Microwave II/XT and the microQ with the test firmware written here,
// each playing a held note at its real rate: the share of one core the
// machine takes per second of audio (the CPU time of all its threads over
// the audio time rendered), each DSP's share, and the 68k clock it keeps up
// with; also with the voice expansion's three DSPs, and with the busy DSP
// firmware (n2x/firmware/busy_dsp.asm: each DSP 80-90 % busy between its
// interrupts, as a real operating system keeps it; with the voice
// expansion, microq/firmware/mq_vx_busy_dsp.asm and
// microwave/firmware/xt_vx_busy_dsp.asm), whose real-time factor
// is reported in CPU time and in wall time. Also the voice expansion's
// busiest place alone, DSP C (both sides served at every frame sync), on
// the bench's thread: the CPU time it takes per second of audio, free of
// the other DSPs' waits, its frames read on the same thread or on another. Built twice, on the DSP core's interpreter and
// on its compiler (TDL_DSP_CORE).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "cpu_clock.hpp"
#include "dsp56300/dsp.h"
#include "dsp56300/esai.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"
#include "dsp56300/ring_buffer.h"
#include "dsp_share.hpp"
#include "microq/mqDevice.h"
#include "microq/mq_firmware.hpp"
#include "microwave/xtDevice.h"
#include "microwave/xt_firmware.hpp"
#include "support/emu_quiet.hpp"

namespace {

using bench_clock::process_cpu_seconds;
using bench_clock::thread_cpu_seconds;

template <typename Dev, typename Cycles>
void shareOfACore(benchmark::State& state, const std::vector<uint8_t>& firmware, double rate, size_t outs,
                  Cycles ucCycles, uint32_t flags = 0, size_t dsps = 1) {
  m68kfw::QuietLogs quiet;
  if (firmware.empty()) {
    state.SkipWithError("the test firmware did not assemble");
    return;
  }
  synthLib::DeviceCreateParams params;
  params.romData = firmware;
  params.romName = "bench.bin";
  params.customFlags = flags;
  Dev dev(params);
  std::vector<std::vector<float>> bufs(outs, std::vector<float>(512));
  synthLib::TAudioOutputs o{};
  for (size_t k = 0; k < outs; ++k) o[k] = bufs[k].data();
  const synthLib::TAudioInputs in{};
  std::vector<synthLib::SMidiEvent> midi{synthLib::SMidiEvent(synthLib::MidiEventSource::Host, synthLib::M_NOTEON, 60, 100)}, out;
  for (int b = 0; b < 20; ++b) {
    dev.process(in, o, 512, midi, out);
    midi.clear();
  }
  const int blocks = int(rate / 512.0);  // about a second
  double cpu = 0, audio = 0, wall = 0;
  std::vector<double> dspCpu(dsps, 0.0);
  auto dspName = [](size_t i) { return std::string("DSP ") + char('A' + i); };
  const uint64_t cycles0 = ucCycles(dev);
  const bench_dsp::Share share;
  for (auto _ : state) {
    const double c0 = process_cpu_seconds();
    const auto w0 = std::chrono::steady_clock::now();
    std::vector<double> d0(dsps);
    for (size_t i = 0; i < dsps; ++i) d0[i] = thread_cpu_seconds(dspName(i));
    for (int b = 0; b < blocks; ++b) dev.process(in, o, 512, midi, out);
    cpu += process_cpu_seconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    for (size_t i = 0; i < dsps; ++i) dspCpu[i] += thread_cpu_seconds(dspName(i)) - d0[i];
    audio += blocks * 512.0 / rate;
  }
  state.counters["core_share"] = cpu / audio;
  state.counters["x_realtime_cpu"] = audio / cpu;
  state.counters["x_realtime_wall"] = audio / wall;
  for (size_t i = 0; i < dsps; ++i) state.counters["dsp_" + std::string(1, char('A' + i))] = dspCpu[i] / audio;
  share.report(state, cpu, wall);
  state.counters["68k_MHz"] = double(ucCycles(dev) - cycles0) / audio / 1e6;
  state.SetLabel(TDL_DSP_CORE);
}

void BM_MicrowaveShareOfACore(benchmark::State& state) {
  shareOfACore<xt::Device>(state, xttest::firmware(), 40000.0, 4,
                           [](xt::Device& d) { return d.getXt().getHardware().getUcCycles(); });
}
BENCHMARK(BM_MicrowaveShareOfACore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MicroQShareOfACore(benchmark::State& state) {
  shareOfACore<mqLib::Device>(state, mqtest::firmware(), 44100.0, 6,
                              [](mqLib::Device& d) { return d.getMicroQ().getHardware().getUcCycles(); });
}
BENCHMARK(BM_MicroQShareOfACore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MicrowaveVoiceExpansionShareOfACore(benchmark::State& state) {
  shareOfACore<xt::Device>(
      state, xttest::expansionFirmware(), 40000.0, 4,
      [](xt::Device& d) { return d.getXt().getHardware().getUcCycles(); }, 1, 3);
}
BENCHMARK(BM_MicrowaveVoiceExpansionShareOfACore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MicroQVoiceExpansionShareOfACore(benchmark::State& state) {
  shareOfACore<mqLib::Device>(
      state, mqtest::expansionFirmware(), 44100.0, 6,
      [](mqLib::Device& d) { return d.getMicroQ().getHardware().getUcCycles(); }, 1, 3);
}
BENCHMARK(BM_MicroQVoiceExpansionShareOfACore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MicrowaveVoiceExpansionBusyFirmware(benchmark::State& state) {
  shareOfACore<xt::Device>(
      state, xttest::expansionBusyFirmware(), 40000.0, 4,
      [](xt::Device& d) { return d.getXt().getHardware().getUcCycles(); }, 1, 3);
}
BENCHMARK(BM_MicrowaveVoiceExpansionBusyFirmware)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MicroQVoiceExpansionBusyFirmware(benchmark::State& state) {
  shareOfACore<mqLib::Device>(
      state, mqtest::expansionBusyFirmware(), 44100.0, 6,
      [](mqLib::Device& d) { return d.getMicroQ().getHardware().getUcCycles(); }, 1, 3);
}
BENCHMARK(BM_MicroQVoiceExpansionBusyFirmware)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MicrowaveBusyFirmware(benchmark::State& state) {
  shareOfACore<xt::Device>(state, xttest::busyFirmware(), 40000.0, 4,
                           [](xt::Device& d) { return d.getXt().getHardware().getUcCycles(); });
}
BENCHMARK(BM_MicrowaveBusyFirmware)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MicroQBusyFirmware(benchmark::State& state) {
  shareOfACore<mqLib::Device>(state, mqtest::busyFirmware(), 44100.0, 6,
                              [](mqLib::Device& d) { return d.getMicroQ().getHardware().getUcCycles(); });
}
BENCHMARK(BM_MicroQBusyFirmware)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The CPU time of the calling thread.
double ownCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// DSP C of the voice expansion's chain with its busy program, clocked as the
// board clocks it (frame syncs at 16 times 44,100 Hz, both sides served at
// each), given an empty frame whenever it has none waiting; each frame it
// sends copied as the board's link copies it, on its own thread (0) or into
// a ring that another thread reads as DSP A reads C's frames, spinning a
// little while it waits (1), which shows what handing the frames to
// another core costs C. One second of audio a repetition, in the batches
// its thread runs; the CPU time of C's thread only.
void BM_MicroQVoiceExpansionDspCAlone(benchmark::State& state) {
  m68kfw::QuietLogs quiet;
  mqtest::Scratch dir("bench_vx_c");
  const auto words = m68kfw::dspProgram(dir.path, std::string(TDL_MQ_FIRMWARE) + "/mq_vx_busy_dsp.asm");
  if (words.empty()) {
    state.SkipWithError("the busy firmware did not assemble");
    return;
  }
  dsp56k::Memory mem(0x10000);
  dsp56k::Peripherals56362 periph;
  dsp56k::PeripheralsNop py;
  dsp56k::DSP dsp(mem, &periph, &py);
  dsp.setServiceInCycles(true);
  periph.setTimersDisabled(true);
  auto& clock = periph.getEsaiClock();
  clock.setExternalClockFrequency(33868800);
  clock.setSamplerate(705600);
  clock.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
  clock.setEsaiDivider(&periph.getEsai(), 0, 0);
  for (uint32_t a = 0; a < words.size(); ++a) mem.set(dsp56k::MemArea_P, a, words[a]);
  dsp.clearOpcodeCache();
  auto& esai = periph.getEsai();
  const bool apart = state.range(0) != 0;
  dsp56k::RingBuffer<dsp56k::RxFrame, dsp56k::Audio::RingSize> link;
  link.setConsumerSpins(true);
  link.setResumeSize(dsp56k::Audio::RingSize / 2);
  dsp56k::RxFrame local;
  size_t frames = 0;
  esai.setTxHook([&](const dsp56k::TxFrame& f) {
    if (apart)
      link.pushWith([&](dsp56k::RxFrame& rx) { dsp56k::copySlots(rx, f); });
    else
      dsp56k::copySlots(local, f);
    ++frames;
  });
  std::thread reader;
  if (apart)
    reader = std::thread([&] {
      while (link.popWith([](const dsp56k::RxFrame&) {})) {
      }
    });
  auto runFrames = [&](size_t n) {
    for (const size_t end = frames + n; frames < end;) {
      while (esai.rxBacklog() < 4) esai.tryWriteRxFrame(dsp56k::RxFrame{});
      dsp.runBatch(16);
    }
  };
  runFrames(705600 / 10);  // compiled and settled
  double cpu = 0, audio = 0;
  for (auto _ : state) {
    const double c0 = ownCpuSeconds();
    runFrames(705600);
    cpu += ownCpuSeconds() - c0;
    audio += 1.0;
  }
  link.release();
  if (reader.joinable()) reader.join();
  state.counters["core_share"] = cpu / audio;
  state.counters["x_realtime_cpu"] = audio / cpu;
  state.SetLabel(TDL_DSP_CORE);
}
BENCHMARK(BM_MicroQVoiceExpansionDspCAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
