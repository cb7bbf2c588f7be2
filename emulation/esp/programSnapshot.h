// The compile input of one ESP chip: both cores' program words and the
// external-memory settings a kernel is made for, copied by value so that a
// compile never touches the running chip.
// Thread rule: plain values; the board thread fills one, a compile thread
// reads its own copy.
#pragma once

#include "esp/instr.h"

#include <cstdint>
#include <vector>

namespace esp {

struct ProgramSnapshot {
  uint32_t programWords[2][1024] = {};
  uint8_t mode = 0x40;       // host register 3 & 0x60
  uint8_t compression = 1;   // external memory in compressed form
  uint8_t timingBit = 0;     // host register 5 bit 4
  uint8_t jumpWide = 1;      // 10-bit jump targets and conditional jumps
  uint32_t accessLength = 5;  // 4, 5 or 8
  // Decoded words (0-1023 core 0, 1024-2047 core 1); left empty by the
  // dispatcher, filled by the code generator before it builds.
  std::vector<Instr> instructions;

  bool raw00() const { return !compression && mode == 0; }
  bool longAccess() const { return timingBit || mode == 0x60; }
};

}  // namespace esp
