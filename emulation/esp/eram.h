// The external memory (ERAM) of an ESP chip: 2^N words driven by core 1's
// eramOp fields one op per clock, in plain 24-bit or compressed 16-bit form,
// with its address phase, two-half transfers and long serial accesses.
// Thread rule: part of one chip's runtime; only the board thread touches it.
#pragma once

#include "esp/instr.h"

#include <cstdint>
#include <vector>

namespace esp {

// Clocks from the start of an address phase to the second transfer half.
inline constexpr uint32_t ERAM_COMMIT_STAGE = 7;
inline constexpr uint32_t ERAM_COMMIT_STAGE_RAW_SINGLE = 6;

// Access length from host register 3 (mode bits 5-6) and register 5 bit 4.
uint32_t eramAccessLength(uint8_t mode, bool timingBit);

template <int N>
struct EramRuntime {
  static constexpr uint32_t kSize = N == 0 ? 1u : (1u << N);
  static constexpr uint32_t kMask = kSize - 1;

  std::vector<int32_t> data = std::vector<int32_t>(kSize, 0);
  std::vector<uint16_t> packed = std::vector<uint16_t>(kSize, 0);
  int32_t readData = 0;
  int32_t writeData = 0;
  int32_t offsetRegister = 0;
  uint16_t readPacked = 0;
  uint16_t fetchLatch = 0;
  uint16_t writePacked = 0;
  uint32_t eramBase = 0;
  uint32_t address = 0;
  uint32_t addressOffset = 0;
  uint32_t highBank = 0;
  uint32_t offsetBits = 0;
  int32_t writeLatch = 0;
  uint64_t clock = 0;
  uint64_t dataClock = 0;
  uint64_t startClock = 0;
  uint64_t transferStart = 0;
  uint64_t busyUntil = 0;
  uint8_t transferOp = 0;
  uint8_t addressOp = 0;
  uint8_t transferActive = 0;
  uint8_t addressActive = 0;
  uint8_t transferChained = 0;
  uint8_t addressChained = 0;
  uint32_t lowAddress = 0;
  uint32_t wordLatch = 0;
  uint8_t pendingOp = 0;
  uint8_t mode = 0;
  uint8_t compression = 1;
  uint8_t timingBit = 0;
  uint8_t uncompressed01 = 0;
  uint8_t raw00 = 0;
  uint8_t longAccess = 0;
  uint32_t accessLength = 5;

  // Clears both arrays and every latch (the mode bits are set afterwards).
  void reset();
  // Sets the mode (register 3 & 0x60) and timing bit; turning compression
  // on packs every data word.
  void setMode(uint8_t newMode, bool timing);
  bool idle() const { return !transferActive && !addressActive && !pendingOp; }

  // One chip clock (see the interpreter for its inputs).
  void clockStep(uint8_t op, bool mayStart, bool strobe);
  void writePhase(uint32_t addr, bool high, int32_t value);
  uint16_t readPackedAt(uint32_t addr) const;
  void tickExtendedTransfer(uint64_t t, bool strobe);
  // The base moves back by one word at the frame end.
  void frameStep() { eramBase = (eramBase - 1) & 0x7ffff; }
  // The freeze edge: each 4-bit group steps back unless the group below has its top bit set.
  void freezeStep();
};

// Walks core 1's ops (756 used, the rest 0) as the unit would start them, and
// folds every access into a 64-bit signature.
uint64_t eramScheduleSignature(const uint8_t* ops768, uint32_t accessLength);

}  // namespace esp
