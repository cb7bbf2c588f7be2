// A bare H8/300H machine for tests: RAM over the low 512 KB with a fast
// 16-bit bus (2 states, no waits), a program assembled at 0x1000 and the
// reset vector pointing at it.
// Thread rule: one Board per test.
#pragma once

#include "assembler.hpp"
#include "h8300h/machine.h"

#include <gtest/gtest.h>

#include <memory>

namespace h8300h_test {

struct Board {
  std::unique_ptr<h8300h::Machine> m = std::make_unique<h8300h::Machine>(4);
  Assembled prog;

  Board() {
    m->bus.map(0, 0x80000, emu::kMemory, nullptr, 0, 0);
    m->peripherals.mode = 4;
  }
  void set_vector(unsigned n, uint32_t target) {
    for (int k = 0; k < 4; ++k) m->bus.memory[4 * n + k] = uint8_t(target >> (24 - 8 * k));
  }
  // Assembles and loads the program, resets, and makes area 0 a 2-state 16-bit bus.
  bool load(const std::string& source) {
    prog = assemble(source);
    if (!prog.error.empty()) return false;
    std::copy(prog.bytes.begin(), prog.bytes.end(), m->bus.memory.get() + prog.base);
    set_vector(0, prog.base);
    m->reset();
    m->peripherals.sys_write(0xFFFFED, 0x00);
    return true;
  }
  uint32_t at(const std::string& s) const { return prog.at(s); }
  uint8_t* mem() { return m->bus.memory.get(); }
  uint32_t mem32(uint32_t a) { return uint32_t(mem()[a]) << 24 | mem()[a + 1] << 16 | mem()[a + 2] << 8 | mem()[a + 3]; }
  uint16_t mem16(uint32_t a) { return uint16_t(mem()[a] << 8 | mem()[a + 1]); }
};

#define H8_SKIP_WITHOUT_TOOLS()                                              \
  do {                                                                       \
    if (auto why = h8300h_test::tools_missing(); !why.empty()) GTEST_SKIP() << why; \
  } while (0)

}  // namespace h8300h_test
