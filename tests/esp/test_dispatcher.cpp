// An ESP chip as the board holds it: the host read value with its
// accumulator views, program-memory byte writes, and the ring-relative
// shared and internal memory windows.
#include "esp/dispatcher.h"

#include <gtest/gtest.h>

#include <memory>

#include "esp_test.hpp"

namespace {

using esp::Dispatcher;

TEST(EspDispatcher, HostReadValue) {
  struct Case {
    const char* name;
    uint8_t reg4;      // host register 4
    uint8_t wordMode;  // host word mode (register 3 bits 0-1)
    int32_t acc0, acc1;
    bool zero1;  // core 1's delayed accumulator forced to zero
    int32_t expected;
  };
  const int32_t hostRegister = 0x0654321;
  const Case cases[] = {
      {"plain register", 0x00, 1, 0x111111, 0x123456, false, hostRegister},
      {"word mode 0 keeps the register", 0x20, 0, 0x111111, 0x123456, false, hostRegister},
      {"core 1 in word mode 1 drops ten bits", 0x20, 1, 0x111111, 0x123456, false, 0x123400},
      {"core 1 saturates", 0x20, 1, 0, 0x900000, false, 0x7FFC00},
      {"core 1 saturates low", 0x20, 2, 0, -0x900000, false, -8388608},
      {"core 0 with bit 4", 0x10, 2, 0x234567, 0x123456, false, 0x234567},
      {"bit 5 wins over bit 4", 0x30, 2, 0x234567, 0x123456, false, 0x123456},
      {"forced zero", 0x20, 2, 0x234567, 0x123456, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dispatcher<0> chip;
    chip.hostWrite(0x2003, c.wordMode);
    chip.hostWrite(0x2004, c.reg4);
    esp::Runtime<0>& r = chip.runtime();
    r.hostReadRegister = hostRegister;
    esp_test::presetA(r.core[0], c.acc0);
    esp_test::presetA(r.core[1], c.acc1);
    r.core[1].historyZeroA = c.zero1;
    EXPECT_EQ(chip.readHostReg(), c.expected);
    for (uint32_t lane = 0; lane < 4; ++lane)
      EXPECT_EQ(chip.hostRead(0x100 + lane), uint8_t(uint32_t(c.expected) >> (8 * lane))) << lane;
  }
}

TEST(EspDispatcher, ProgramMemoryBytes) {
  struct Case {
    uint16_t byteAddress;
    uint8_t value;
    uint32_t word;  // the program word's flat index
    uint32_t expected;
  };
  // Every word starts as 0x0ABCDEF (core 0) or 0x9ABCDEF (core 1).
  const Case cases[] = {
      {0x0000, 0x12, 0, 0x0ABCD12},   {0x0002, 0x34, 0, 0x034CDEF},   {0x0003, 0xFF, 0, 0x0ABCDEF},
      {0x1003, 0xFF, 1024, 0xFABCDEF}, {0x1003, 0x3C, 1024, 0xCABCDEF}, {0x1FFD, 0x77, 2047, 0x9AB77EF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.byteAddress);
    Dispatcher<17> chip;
    chip.writePMem32(uint16_t(c.word), c.word < 1024 ? 0x0ABCDEF : 0x9ABCDEF);
    chip.writePMem(c.byteAddress, c.value);
    const auto& words = chip.interpreter().programWords;
    EXPECT_EQ(words[c.word >> 10][c.word & 1023], c.expected);
    for (uint32_t lane = 0; lane < 4; ++lane)
      EXPECT_EQ(chip.readPRAM((c.byteAddress & ~3u) + lane), uint8_t(c.expected >> (8 * lane)));
  }
  // A structural change raises the generation; the decoded image follows.
  Dispatcher<0> chip;
  const uint64_t before = chip.interpreter().generation;
  chip.writePMem32(5, esp_test::word(4, 0x10, 0, 0x40));
  EXPECT_GT(chip.interpreter().generation, before);
  EXPECT_EQ(chip.interpreter().image[0][5].coefficient, 0x40);
}

TEST(EspDispatcher, RingRelativeWindows) {
  Dispatcher<19> chip;
  esp::Runtime<19>& r = chip.runtime();
  r.core[0].base = 0x30;
  r.core[1].base = 0x50;
  chip.writeGRAM(-5, 0xE8);
  chip.writeIRAM0(7, 0x02);
  chip.writeIRAM1(9, 0xFF);
  EXPECT_EQ(r.gram[0x30 + 0xE8], -5);
  EXPECT_EQ(r.core[0].iram[0x32], 7);
  EXPECT_EQ(r.core[1].iram[0x50 + 0xFF], 9);
  EXPECT_EQ(chip.readGRAM(0xE8), -5);
  EXPECT_EQ(chip.readIRAM0(0x02), 7);
  EXPECT_EQ(chip.readIRAM1(0xFF), 9);
  chip.hostWrite(0x2006, 0x5A);
  EXPECT_EQ(chip.config(6), 0x5A);
  EXPECT_EQ(chip.config(14), 0x5A);
}

}  // namespace
