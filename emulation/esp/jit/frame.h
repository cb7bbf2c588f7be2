// The argument record of a compiled ESP frame: what the kernel reads of the
// chip (its runtime, rings, coefficient tables, program words, external
// memory) and the words it keeps while it runs (coefficient sources, GRAM
// clock marks), filled by makeJitFrame just before each call.
// Thread rule: a local of the board thread's frame call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "esp/chip.h"

namespace esp {

struct JitFrame {
  void* runtime = nullptr;
  int32_t* ring[2] = {};
  int32_t* externalData = nullptr;
  uint16_t* externalPacked = nullptr;
  const void* coefficients[2] = {};
  const uint32_t* externalWindows = nullptr;
  const uint32_t* words[2] = {};
  int32_t lastWritten[2] = {};
  uint32_t freezeClear = 0;
  // The coefficient sources of the register selectors 0-7: ports 0-5, the
  // scaled offset field and port 5 again.
  int32_t portsAtEntry[6] = {};
  uint32_t offsetField = 0;
  int32_t port5AtEntry = 0;
  uint8_t gramClocks[768];
};

// Offsets of the record's fields in the emitted loads and stores.
struct JitFrameLayout {
  static constexpr int32_t runtime = offsetof(JitFrame, runtime);
  static constexpr int32_t ring(uint32_t core) { return int32_t(offsetof(JitFrame, ring) + 8 * core); }
  static constexpr int32_t externalData = offsetof(JitFrame, externalData);
  static constexpr int32_t externalPacked = offsetof(JitFrame, externalPacked);
  static constexpr int32_t coefficients(uint32_t core) { return int32_t(offsetof(JitFrame, coefficients) + 8 * core); }
  static constexpr int32_t externalWindows = offsetof(JitFrame, externalWindows);
  static constexpr int32_t words(uint32_t core) { return int32_t(offsetof(JitFrame, words) + 8 * core); }
  static constexpr int32_t lastWritten(uint32_t core) { return int32_t(offsetof(JitFrame, lastWritten) + 4 * core); }
  static constexpr int32_t freezeClear = offsetof(JitFrame, freezeClear);
  static constexpr int32_t sources = offsetof(JitFrame, portsAtEntry);
  static constexpr int32_t gramClocks = offsetof(JitFrame, gramClocks);
  static_assert(offsetof(JitFrame, port5AtEntry) == offsetof(JitFrame, portsAtEntry) + 28);
};

template <int N>
JitFrame makeJitFrame(Base<N>& chip) {
  JitFrame f;
  Runtime<N>& r = *chip.runtime;
  f.runtime = &r;
  for (uint32_t k = 0; k < 2; ++k) {
    f.ring[k] = &r.core[k].iram[r.core[k].base];
    f.coefficients[k] = &chip.coefficientTables[k];
    f.words[k] = chip.programWords[k];
    f.lastWritten[k] = chip.lastWritten[k];
  }
  if constexpr (N > 0) {
    f.externalData = r.eram.data.data();
    f.externalPacked = r.eram.packed.data();
  }
  f.externalWindows = chip.eramWindows;
  f.freezeClear = chip.freezeSet() ? 0 : 1;
  for (int i = 0; i < 6; ++i) f.portsAtEntry[i] = r.ports[i];
  f.offsetField = uint32_t(r.eram.offsetRegister & 0xfff) << 11;
  f.port5AtEntry = r.ports[5];
  return f;
}

}  // namespace esp
