// An ESP chip as the board holds it: the host read value with its
// accumulator views, program-memory byte writes, the ring-relative shared
// and internal memory windows, and compression of the external memory
// switched by the board.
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
  // A frame end moves every word one offset on, as the host sees it.
  chip.setExternalClockPresent(true);
  chip.sync();
  EXPECT_EQ(chip.readGRAM(0xE9), -5);
  EXPECT_EQ(chip.readIRAM0(0x03), 7);
  EXPECT_EQ(chip.readIRAM1(0x00), 9);
  chip.hostWrite(0x2006, 0x5A);
  EXPECT_EQ(chip.config(6), 0x5A);
  EXPECT_EQ(chip.config(14), 0x5A);
}

TEST(EspDispatcher, CompressionSwitchedByTheBoard) {
  struct Case {
    const char* name;
    uint8_t reg3, reg5;  // external-memory mode (register 3 & 0x60) and timing bit (register 5 bit 4)
    bool on;
    uint32_t length;
    bool raw00, uncompressed01, longAccess;
  };
  const Case cases[] = {
      {"raw words", 0x00, 0x00, false, 4, true, false, false},
      {"raw mode compressed", 0x00, 0x00, true, 5, false, false, false},
      {"raw words with timing", 0x00, 0x10, false, 5, true, false, true},
      {"uncompressed 01 with timing", 0x20, 0x10, false, 8, false, true, true},
      {"mode 01 compressed with timing", 0x20, 0x10, true, 5, false, false, true},
      {"mode 10 uncompressed", 0x40, 0x00, false, 5, false, false, false},
      {"long words", 0x60, 0x00, true, 8, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dispatcher<17> chip;
    chip.hostWrite(0x2005, c.reg5);
    chip.hostWrite(0x2003, c.reg3);
    chip.setEramCompression(c.on);
    const auto& e = chip.runtime().eram;
    EXPECT_EQ(chip.isEramCompression(), c.on);
    EXPECT_EQ(e.accessLength, c.length);
    EXPECT_EQ(bool(e.raw00), c.raw00);
    EXPECT_EQ(bool(e.uncompressed01), c.uncompressed01);
    EXPECT_EQ(bool(e.longAccess), c.longAccess);
    EXPECT_EQ(chip.compilationConfiguration() >> 16, c.length);
  }
  // Switching on packs every word once; switching on again keeps what the packed words hold.
  Dispatcher<17> chip;
  auto& e = chip.runtime().eram;
  chip.setEramCompression(false);
  e.data[0] = 0x20000;
  e.data[(1 << 17) - 1] = -0x20000;
  chip.setEramCompression(true);
  EXPECT_EQ(e.packed[0], uint16_t(esp::packEram(0x20000)));
  EXPECT_EQ(e.packed[(1 << 17) - 1], uint16_t(esp::packEram(-0x20000)));
  EXPECT_NE(e.packed[0], 0x1234);
  e.packed[0] = 0x1234;
  chip.setEramCompression(true);
  EXPECT_EQ(e.packed[0], 0x1234);
  // Without external memory the one entry is packed.
  Dispatcher<0> small;
  small.setEramCompression(false);
  small.runtime().eram.data[0] = 0x20000;
  small.setEramCompression(true);
  EXPECT_EQ(small.runtime().eram.packed[0], uint16_t(esp::packEram(0x20000)));
}

}  // namespace
