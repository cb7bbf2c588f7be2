// The busy DSP test firmware of the 68k machines (n2x/firmware/busy_dsp.asm)
// built for one machine's DSP (its clock, serial port and voice count), run
// alone on the test thread with that machine's DSP clock: the share of the
// DSP's cycles it spends working rather than waiting, and the slots it sends,
// checked against an integer model of its work.
// Thread rule: test thread only.
#pragma once

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/esai.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"
#include "support/busy_dsp_machines.hpp"
#include "support/m68k_firmware.hpp"

namespace busydsp {

#ifdef TDL_N2X_FIRMWARE
// The firmware's words for `m` (empty when a56 failed).
inline std::vector<uint32_t> program(const std::filesystem::path& dir, const Machine& m) {
  return m68kfw::dspProgram(dir, std::string(TDL_N2X_FIRMWARE) + "/busy_dsp.asm", prefix(m));
}
#endif

inline int32_t signed24(uint32_t w) { return int32_t(w << 8) >> 8; }

// For DSPs of a chain run in turn on the test thread: the interface's
// receivers take the next frame of its input ring, or an empty frame while
// the ring is dry, instead of waiting there for a frame that only the test
// thread could give.
inline void takeEmptyFramesWhenDry(dsp56k::Audio& a) {
  a.setRxHook([&a](dsp56k::RxFrame& f) {
    if (a.rxBacklog() > 0) f = a.popRx();
  });
}

// What the firmware sends for the saw samples `w` (oldest first), from the
// slot that has Taps samples: the sum of the last Taps samples times each
// voice's tap (a fraction of 2^23) over all voices, truncated into a word,
// then a quarter of it (or 2^-shift), truncated.
inline std::vector<int32_t> model(const std::vector<int32_t>& w, int voices, int shift = 2) {
  const int64_t tap = 0x800000 / Taps / voices;
  std::vector<int32_t> out;
  for (size_t n = Taps - 1; n < w.size(); ++n) {
    int64_t s = 0;
    for (int k = 0; k < Taps; ++k) s += w[n - size_t(k)];
    const int64_t x0 = (2 * tap * voices * s) >> 24;
    out.push_back(int32_t(x0 >> shift));
  }
  return out;
}

// True when `got` is the model's output for a saw stepped by `inc` a slot
// from some multiple of its step, within a few slots' lag.
inline bool matchesModel(const std::vector<int32_t>& got, uint32_t inc, int voices, int shift = 2) {
  const size_t period = (1u << 24) / inc;
  for (size_t m = 0; m < period; ++m) {
    std::vector<int32_t> saw;
    for (size_t n = 0; n < got.size() + Taps; ++n) saw.push_back(signed24(uint32_t((m + n) * inc)));
    const auto want = model(saw, voices, shift);
    for (size_t lag = 0; lag < 4; ++lag) {
      bool all = true;
      for (size_t j = 0; j + lag < got.size() && j < want.size() && all; ++j) all = got[j + lag] == want[j];
      if (all) return true;
    }
  }
  return false;
}

struct Result {
  double busy = 0;            // cycles working over all cycles
  std::vector<int32_t> slots;  // TX0's words, in order
};

// Runs the firmware on one DSP of `m` with the host's increment `inc`: 200
// frames to settle, then `frames` frames measured. `batch` runs it as the
// machines do (the compiler where it is built), else on the interpreter.
inline Result run(const Machine& m, const std::vector<uint32_t>& words, uint32_t inc, size_t frames, bool batch) {
  dsp56k::Memory mem(0x10000);
  dsp56k::Peripherals56303 p303;
  dsp56k::Peripherals56362 p362;
  dsp56k::PeripheralsNop py;
  dsp56k::EsxiClock& clock = m.essi ? p303.getEssiClock() : p362.getEsaiClock();
  clock.setExternalClockFrequency(m.extal);
  clock.setSamplerate(m.rate);
  dsp56k::Esxi& audio = m.essi ? static_cast<dsp56k::Esxi&>(p303.getEssi(0)) : p362.getEsai();
  dsp56k::HDI08& host = m.essi ? p303.getHDI08() : p362.getHDI08();
  dsp56k::DSP dsp(mem, m.essi ? static_cast<dsp56k::IPeripherals*>(&p303) : &p362, &py);
  clock.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);  // after the core, which sets instructions
  for (uint32_t a = 0; a < words.size(); ++a) mem.set(dsp56k::MemArea_P, a, words[a]);
  dsp.clearOpcodeCache();
  for (int i = 0; i < 4; ++i) audio.writeRxFrame(dsp56k::RxFrame{});
  host.writeRX(&inc, 1);

  Result r;
  auto frame = [&](size_t count, std::vector<int32_t>* keep) {
    size_t made = 0;
    while (made < count) {
      if (batch) dsp.runBatch(64);
      else dsp.run(200);
      while (host.hasTX()) host.readTX();  // the echo of the increment
      while (audio.hasTxFrame()) {
        const auto f = audio.readTxFrame();
        if (keep)
          for (uint32_t s = 0; s < f.slotCount; ++s) keep->push_back(signed24(f.slots[s][0]));
        ++made;
      }
    }
  };
  frame(200, nullptr);
  const uint64_t c0 = dsp.regs().cycles, w0 = dsp.waitedInstructions();
  frame(frames, &r.slots);
  const uint64_t ran = dsp.regs().cycles - c0, waited = dsp.waitedInstructions() - w0;
  r.busy = ran ? double(ran - waited) / double(ran) : 0.0;
  return r;
}

// The level the machine plays a key at: the RMS of the quarter-scale saw
// stepped by key << 12 a slot, averaged over the delay line, as floating point.
inline double expectedRms(int key) {
  constexpr int Slots = 4096 * 64;
  double sum = 0.0;
  for (int n = 0; n < Slots; ++n) {
    double avg = 0.0;
    for (int k = 0; k < Taps; ++k) {
      const double ph = std::fmod(double(n - k + Slots) * key / 4096.0, 1.0);
      avg += (ph < 0.5 ? ph : ph - 1.0) * 2.0;
    }
    avg = avg / Taps * 0.25;
    sum += avg * avg;
  }
  return std::sqrt(sum / Slots);
}

}  // namespace busydsp
