// The flash chip's command sequences: program, sector and chip erase,
// autoselect, unlock bypass and the sequences that break off, on the chip
// kinds the boards use, with the buffer checked byte by byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardwareLib/am29f.h"

namespace {

struct Chip {
  std::vector<uint8_t> mem;
  hwLib::Am29f flash;
  explicit Chip(size_t size, bool doubleAddr = true, bool eightBit = false, uint8_t fill = 0x00)
      : mem(size, fill), flash(mem.data(), size, false, doubleAddr, eightBit) {}
  uint16_t a() const { return 0xAAA; }
  uint16_t b() const { return 0x554; }
  void unlock() {
    flash.write(a(), 0xAA);
    flash.write(b(), 0x55);
  }
  void program(uint32_t addr, uint16_t v) {
    unlock();
    flash.write(a(), 0xA0);
    flash.write(addr, v);
  }
  void eraseSetup() {
    unlock();
    flash.write(a(), 0x80);
    unlock();
  }
  size_t count(uint8_t v, size_t from, size_t to) const {
    size_t n = 0;
    for (size_t i = from; i < to; ++i) n += mem[i] == v;
    return n;
  }
};

TEST(Am29f, ProgramOnlyClearsBitsHighByteFirst) {
  Chip c(0x80000);
  c.mem[0x100] = 0x12;
  c.mem[0x101] = 0x34;
  c.program(0x100, 0x00FF);
  EXPECT_EQ(c.mem[0x100], 0x00);
  EXPECT_EQ(c.mem[0x101], 0x34);
  // a 0 bit never becomes 1 again
  c.program(0x100, 0xFFFF);
  EXPECT_EQ(c.mem[0x100], 0x00);
  EXPECT_EQ(c.mem[0x101], 0x34);
}

TEST(Am29f, ProgramOfF0IsDataNotReset) {
  Chip c(0x80000, true, false, 0xFF);
  c.program(0x10, 0x00F0);
  EXPECT_EQ(c.mem[0x10], 0x00);
  EXPECT_EQ(c.mem[0x11], 0xF0);
}

TEST(Am29f, EightBitChipProgramsOneByte) {
  std::vector<uint8_t> mem(0x20000, 0xFF);
  hwLib::Am29f f(mem.data(), mem.size(), false, false, true);
  f.write(0x555, 0xAA);
  f.write(0x2AA, 0x55);
  f.write(0x555, 0xA0);
  f.write(0x1234, 0x5A);
  EXPECT_EQ(mem[0x1234], 0x5A);
  EXPECT_EQ(mem[0x1235], 0xFF);
}

TEST(Am29f, SectorEraseTakesTheSectorOfTheFinalWriteWhateverItsData) {
  struct Case {
    uint32_t addr;
    uint16_t data;
    size_t start, size;
  };
  // default map: 4 Mbit top boot
  const Case cases[] = {
      {0x12345, 0x30, 0x10000, 0x10000}, {0x12345, 0x77, 0x10000, 0x10000}, {0x71000, 0x30, 0x70000, 0x8000},
      {0x79000, 0x30, 0x78000, 0x2000},  {0x7B000, 0x30, 0x7A000, 0x2000},  {0x7FFFF, 0x30, 0x7C000, 0x4000},
  };
  for (const Case& k : cases) {
    Chip c(0x80000);
    c.eraseSetup();
    c.flash.write(k.addr, k.data);
    EXPECT_EQ(c.count(0xFF, 0, c.mem.size()), k.size) << std::hex << k.addr;
    EXPECT_EQ(c.count(0xFF, k.start, k.start + k.size), k.size) << std::hex << k.addr;
  }
}

TEST(Am29f, SixthCycleAtTheCommandAddressErasesTheChip) {
  Chip c(0x80000);
  c.eraseSetup();
  c.flash.write(0xAAA, 0x10);
  EXPECT_EQ(c.count(0xFF, 0, c.mem.size()), c.mem.size());
}

TEST(Am29f, SectorOutsideTheMapErasesNothing) {
  // a larger buffer than the map knows: the address lies beyond the 4 Mbit map
  Chip c(0x100000);
  c.eraseSetup();
  testing::internal::CaptureStderr();
  c.flash.write(0x80000, 0x30);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(c.count(0xFF, 0, c.mem.size()), 0u);
  EXPECT_NE(log.find("execCommand@"), std::string::npos) << log;
  EXPECT_NE(log.find(": Unable to erase sector at 00080000, unable to determine sector size!\n"), std::string::npos)
      << log;

  // an erase that succeeds names its sector, both numbers as eight hex digits
  c.eraseSetup();
  testing::internal::CaptureStderr();
  c.flash.write(0x7B000, 0x30);
  const std::string done = testing::internal::GetCapturedStderr();
  EXPECT_EQ(c.count(0xFF, 0x7A000, 0x7C000), 0x2000u);
  EXPECT_NE(done.find(": Erasing Sector at 0007a000, size 00002000\n"), std::string::npos) << done;
}

TEST(Am29f, SectorMaps) {
  struct Case {
    bool (hwLib::Am29f::*map)(uint32_t) const;
    size_t chip;
    uint32_t addr;
    size_t start, size;
  };
  const Case cases[] = {
      {&hwLib::Am29f::eraseSector1Mbit, 0x20000, 0x1FFFF, 0x1C000, 0x4000},
      {&hwLib::Am29f::eraseSector1Mbit, 0x20000, 0x20000, 0, 0},
      {&hwLib::Am29f::eraseSector2MbitTopBoot, 0x40000, 0x25000, 0x20000, 0x10000},
      {&hwLib::Am29f::eraseSector2MbitTopBoot, 0x40000, 0x39000, 0x38000, 0x2000},
      {&hwLib::Am29f::eraseSector2MbitTopBoot, 0x40000, 0x3D000, 0x3C000, 0x4000},
      {&hwLib::Am29f::eraseSector8MbitBottomBoot, 0x100000, 0x0100, 0x0000, 0x4000},
      {&hwLib::Am29f::eraseSector8MbitBottomBoot, 0x100000, 0x5000, 0x4000, 0x2000},
      {&hwLib::Am29f::eraseSector8MbitBottomBoot, 0x100000, 0x9000, 0x8000, 0x8000},
      {&hwLib::Am29f::eraseSector8MbitBottomBoot, 0x100000, 0xF1234, 0xF0000, 0x10000},
  };
  for (const Case& k : cases) {
    Chip c(k.chip);
    EXPECT_EQ((c.flash.*k.map)(k.addr), k.size != 0) << std::hex << k.addr;
    EXPECT_EQ(c.count(0xFF, 0, c.mem.size()), k.size) << std::hex << k.addr;
    EXPECT_EQ(c.count(0xFF, k.start, k.start + k.size), k.size) << std::hex << k.addr;
  }
}

TEST(Am29f, CommandAddressMaskDependsOnTheLayout) {
  // the bits above the mask do not count
  Chip wide(0x80000, true);
  wide.flash.write(0x1AAA, 0xAA);
  wide.flash.write(0x1554, 0x55);
  wide.flash.write(0x1AAA, 0xA0);
  wide.flash.write(0x20, 0x0000);
  EXPECT_EQ(wide.mem[0x20], 0x00);
  std::vector<uint8_t> mem(0x80000, 0xFF);
  hwLib::Am29f narrow(mem.data(), mem.size(), false, false, false);
  narrow.write(0x1555, 0xAA);
  narrow.write(0x12AA, 0x55);
  narrow.write(0x1555, 0xA0);
  narrow.write(0x20, 0x0000);
  EXPECT_EQ(mem[0x20], 0x00);
}

TEST(Am29f, BrokenSequenceStartsOver) {
  Chip c(0x80000, true, false, 0xFF);
  c.flash.write(0xAAA, 0xAA);
  c.flash.write(0x554, 0x56);  // wrong data
  c.flash.write(0xAAA, 0xA0);  // not a program: the sequence restarted
  c.flash.write(0x40, 0x0000);
  EXPECT_EQ(c.mem[0x40], 0xFF);
  c.program(0x40, 0x0000);
  EXPECT_EQ(c.mem[0x40], 0x00);
}

TEST(Am29f, WriteEnableGatesEveryWrite) {
  std::vector<uint8_t> mem(0x80000, 0xFF);
  hwLib::Am29f f(mem.data(), mem.size(), true, true, false);
  auto program = [&] {
    f.write(0xAAA, 0xAA);
    f.write(0x554, 0x55);
    f.write(0xAAA, 0xA0);
    f.write(0x0, 0x0000);
  };
  program();
  EXPECT_EQ(mem[0], 0xFF);
  f.setWriteEnable(true);
  program();
  EXPECT_EQ(mem[0], 0x00);
}

TEST(Am29f, AutoselectUntilReset) {
  Chip c(0x80000);
  uint8_t id = 0xEE;
  EXPECT_FALSE(c.flash.readAutoselect(1, id));
  c.unlock();
  c.flash.write(0xAAA, 0x90);
  ASSERT_TRUE(c.flash.isAutoselect());
  EXPECT_TRUE(c.flash.readAutoselect(1, id));
  EXPECT_EQ(id, 0x01);  // manufacturer, low byte of word 0
  EXPECT_TRUE(c.flash.readAutoselect(3, id));
  EXPECT_EQ(id, 0x00);  // device
  EXPECT_TRUE(c.flash.readAutoselect(0, id));
  EXPECT_EQ(id, 0x00);  // even addresses give 0
  c.flash.write(0x0, 0xF0);
  EXPECT_FALSE(c.flash.isAutoselect());
}

TEST(Am29f, UnlockBypass) {
  Chip c(0x80000, true, false, 0xFF);
  c.unlock();
  c.flash.write(0xAAA, 0x20);
  ASSERT_TRUE(c.flash.isUnlockBypass());
  c.flash.write(0x1234, 0xA0);  // any address
  c.flash.write(0x200, 0x1234);
  EXPECT_EQ(c.mem[0x200], 0x12);
  EXPECT_EQ(c.mem[0x201], 0x34);
  c.flash.write(0, 0x90);
  c.flash.write(0, 0x01);  // not the exit pair
  EXPECT_TRUE(c.flash.isUnlockBypass());
  c.flash.write(0, 0x90);
  c.flash.write(0, 0x00);
  EXPECT_FALSE(c.flash.isUnlockBypass());
}

TEST(Am29f, ProgramPastTheEndChangesNothing) {
  Chip c(0x100, true, false, 0xFF);
  c.program(0xFF, 0x0000);  // the word's second byte lies outside
  c.program(0x100, 0x0000);
  EXPECT_EQ(c.count(0xFF, 0, c.mem.size()), c.mem.size());
}

}  // namespace
