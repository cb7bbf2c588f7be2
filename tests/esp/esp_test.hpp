// Helpers of the ESP tests: program words from their fields, a chip with a
// running clock, and a comparison of two chips' whole execution state.
// Thread rule: test thread only.
#pragma once

#include "esp/interpreter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace esp_test {

// A program word from its fields: opcode (bits 18-22), address (10-17), shift code (8-9), coefficient (0-7).
constexpr uint32_t word(uint32_t opcode, uint32_t address, uint32_t shiftCode, uint32_t coefficient) {
  return opcode << 18 | (address & 0xff) << 10 | (shiftCode & 3) << 8 | (coefficient & 0xff);
}

// A control word (opcode 13) with its address byte and low ten bits.
constexpr uint32_t control(uint32_t address, uint32_t low10) { return 13u << 18 | (address & 0xff) << 10 | (low10 & 0x3ff); }

template <int N>
std::unique_ptr<esp::Interpreter<N>> makeChip() {
  auto chip = std::make_unique<esp::Interpreter<N>>();
  chip->externalClockPresent = 1;
  return chip;
}

// Sets both the live accumulator and its delayed copies.
inline void presetA(esp::CoreState& c, int32_t v) {
  c.accA = v;
  c.historyA[0] = c.historyA[1] = c.historyA[2] = v;
}
inline void presetB(esp::CoreState& c, int32_t v) {
  c.accB = v;
  c.historyB[0] = c.historyB[1] = c.historyB[2] = v;
}

// The state a frame may start a kernel from, random data in every memory.
template <int N>
void randomData(esp::Interpreter<N>& chip, std::mt19937& rng) {
  auto& r = *chip.runtime;
  std::uniform_int_distribution<int32_t> value(-0x800000, 0x7fffff);
  for (auto& c : r.core) {
    for (auto& x : c.iram) x = value(rng) >> (rng() % 12);
    esp_test::presetA(c, value(rng) << 2 >> 2);
    esp_test::presetB(c, value(rng));
    c.indexA = c.indexB = 0;
    c.pc = 0;
    c.jumpAt = -1;
    c.condition = rng() & 1;
    c.skipMaskPositive = c.skipMaskNegative = 0;
    c.conditionDelay = c.signDelay = c.trigger = 0;
    c.lastWasRegisterMac = rng() & 1;
    c.savedMode = uint8_t((rng() % 4) * 8);
    c.lastOperand = value(rng);
  }
  for (auto& x : r.gram) x = value(rng);
  for (auto& x : r.ports) x = value(rng);
  r.eram.offsetRegister = int32_t(rng()) >> 2;
  r.cycle = 0;
  // The tail's late clocks accumulate from the last word the host wrote.
  for (auto& w : chip.lastWritten) w = rng() % 3 == 0 ? -1 : int32_t(rng() % 1024);
}

// Every field of the execution state that a program can change; accumulators
// only when withAccumulators is set. Returns the first difference found, or "".
template <int N>
std::string stateDifference(const esp::Runtime<N>& a, const esp::Runtime<N>& b, bool withAccumulators = true) {
  for (int k = 0; k < 2; ++k) {
    const esp::CoreState& x = a.core[k];
    const esp::CoreState& y = b.core[k];
    const std::string core = "core " + std::to_string(k) + " ";
    for (int i = 0; i < 512; ++i)
      if (x.iram[i] != y.iram[i]) return core + "iram[" + std::to_string(i) + "]";
    if (x.base != y.base) return core + "base";
    if (x.pc != y.pc) return core + "pc " + std::to_string(x.pc) + " vs " + std::to_string(y.pc);
    if (x.jumpAt != y.jumpAt || (x.jumpAt >= 0 && x.jumpTarget != y.jumpTarget)) return core + "jump";
    if (x.flagDint != y.flagDint || x.flagSync != y.flagSync) return core + "flags";
    if (!withAccumulators) continue;
    if (x.accA != y.accA) return core + "accA";
    if (x.accB != y.accB) return core + "accB";
    for (int i = 0; i < 3; ++i)
      if (x.historyA[(x.indexA + i) % 3] != y.historyA[(y.indexA + i) % 3] ||
          x.historyB[(x.indexB + i) % 3] != y.historyB[(y.indexB + i) % 3])
        return core + "history";
    if (x.lastOperand != y.lastOperand) return core + "lastOperand";
    if (x.lastWasRegisterMac != y.lastWasRegisterMac || x.savedMode != y.savedMode) return core + "register mac";
    if (x.skipMaskPositive != y.skipMaskPositive || x.skipMaskNegative != y.skipMaskNegative) return core + "skip masks";
    if (x.conditionDelay != y.conditionDelay || x.signDelay != y.signDelay || x.trigger != y.trigger ||
        x.condition != y.condition)
      return core + "condition";
  }
  for (int i = 0; i < 512; ++i)
    if (a.gram[i] != b.gram[i]) return "gram[" + std::to_string(i) + "]";
  for (int i = 0; i < 8; ++i)
    if (a.ports[i] != b.ports[i]) return "port " + std::to_string(i);
  if (a.hostReadRegister != b.hostReadRegister) return "host read register";
  if (a.syncFlag != b.syncFlag || a.syncFlagChanged != b.syncFlagChanged) return "sync flag";
  const auto& e = a.eram;
  const auto& f = b.eram;
  if (e.readData != f.readData || e.writeData != f.writeData || e.offsetRegister != f.offsetRegister)
    return "eram registers";
  if (e.eramBase != f.eramBase || e.clock != f.clock) return "eram base or clock";
  if (e.data != f.data) return "eram data";
  if (e.compression && e.packed != f.packed) return "eram packed";
  return "";
}

}  // namespace esp_test
