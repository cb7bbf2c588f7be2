// What a compiled ESP frame function (a kernel) is given: the frame record
// that points it at one chip's state, filled just before each call, the
// function's type, and the code generator's entry as the dispatcher calls it.
// Thread rule: a frame record is a local of the board thread that runs the
// chip; compileKernel runs on a compile worker's thread and reads only its
// own snapshot; releaseKernel may run on any thread.
#pragma once

#include "esp/chip.h"
#include "esp/programSnapshot.h"

#include <cstdint>

namespace esp {

struct JitFrame {
  void* runtime;               // the chip's Runtime<N>
  int32_t* core0Ring;          // core 0's iram at its ring base
  int32_t* core1Ring;          // core 1's iram at its ring base
  int32_t* externalData;       // external-memory data words; null without external memory
  uint16_t* externalPacked;    // external-memory packed words; null without external memory
  const void* core0Coefficients;  // scaled coefficients, then shifts
  const void* core1Coefficients;
  const uint32_t* externalWindows;
  const uint32_t* core0Words;
  const uint32_t* core1Words;
  int32_t lastWritten[2];
  uint32_t freezeClear;        // 1 while host register 1 bit 6 is clear
  int32_t portsAtEntry[6];
  uint32_t offsetField;        // the offset register's low 12 bits, shifted left by 11
  int32_t port5AtEntry;
  uint8_t gramClocks[768];     // the kernel's own: not filled here
};

// A kernel: runs one frame of both cores of the chip the record points at.
using KernelFunction = void (*)(JitFrame* frame, uint32_t clocks);

// Fills every field but gramClocks from the chip's current state.
template <int N>
JitFrame makeJitFrame(Base<N>& chip) {
  JitFrame f;
  Runtime<N>& r = *chip.runtime;
  f.runtime = &r;
  f.core0Ring = &r.core[0].iram[r.core[0].base];
  f.core1Ring = &r.core[1].iram[r.core[1].base];
  f.externalData = N > 0 ? r.eram.data.data() : nullptr;
  f.externalPacked = N > 0 ? r.eram.packed.data() : nullptr;
  f.core0Coefficients = &chip.coefficientTables[0];
  f.core1Coefficients = &chip.coefficientTables[1];
  f.externalWindows = chip.eramWindows;
  f.core0Words = chip.programWords[0];
  f.core1Words = chip.programWords[1];
  f.lastWritten[0] = chip.lastWritten[0];
  f.lastWritten[1] = chip.lastWritten[1];
  f.freezeClear = chip.freezeSet() ? 0 : 1;
  for (int i = 0; i < 6; ++i) f.portsAtEntry[i] = r.ports[i];
  f.offsetField = uint32_t(r.eram.offsetRegister & 0xfff) << 11;
  f.port5AtEntry = r.ports[5];
  return f;
}

// The code generator of this build: the kernel of a snapshot for a clock
// count, or null when it makes none; releaseKernel frees what compileKernel
// made. A code generator defines compileKernel (for N = 0, 17, 18 and 19)
// with its kernels in jitRuntime() and sets TDL_ESP_KERNELS; a build without
// one makes no kernels.
template <int N>
KernelFunction compileKernel(const ProgramSnapshot& snapshot, uint32_t clocks);
template <int N>
void releaseKernel(KernelFunction code);

}  // namespace esp
