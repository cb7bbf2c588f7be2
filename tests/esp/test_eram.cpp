// The external memory driven by core 1's programs: a word written through
// the write-data register and read back through the read-data register in
// each storage mode, and the base that makes every address a delay line.
#include "esp_test.hpp"

#include <initializer_list>

namespace {

using namespace esp;
using esp_test::control;
using esp_test::word;
using EramChip = Interpreter<17>;

constexpr uint32_t op(uint32_t eramOp) { return eramOp << 23; }

// Core 1: write data from A at step 0; a write access at step 4 with address
// field `address` and, at step 20, a read of field `address + readShift`; at
// step 30 the read data goes to core 1's memory at offset 0xfc.
void loadProgram(EramChip& chip, uint32_t address, uint32_t readShift) {
  auto put = [&](uint32_t step, uint32_t w) { chip.setWord(0x400 | step, w); };
  put(0, control(0xcb, 0));
  put(4, op(0x10) | word(21, 9, 0, 0));
  put(5, op(address & 0x1f) | word(21, 9, 0, 0));
  put(6, op((address >> 5) & 0x1f) | word(21, 9, 0, 0));
  const uint32_t r = address + readShift;
  put(20, op(0x08) | word(21, 9, 0, 0));
  put(21, op(r & 0x1f) | word(21, 9, 0, 0));
  put(22, op((r >> 5) & 0x1f) | word(21, 9, 0, 0));
  put(30, control(0xcc, 0));
}

struct ModeCase {
  const char* name;
  uint8_t reg3;
  int32_t written;
  int32_t readBack;  // what the read-data register gives
  int32_t stored;    // the data word left in memory
};

TEST(EspEram, WordsRoundTripInEachMode) {
  const ModeCase cases[] = {
      // 0x123450 packs with shift 8: mantissa 0x1234, exponent 2; unpacked 0x123400.
      {"compressed", 0x54, 0x123450, 0x123400, 0x123400},
      {"compressed negative", 0x54, -0x5000, -0x5000, -0x5000},
      {"raw 24-bit words", 0x14, 0x123456, 0x123456, 0x123456},
      {"two 12-bit halves", 0x34, -0x123456, -0x123456, -0x123456},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto chip = esp_test::makeChip<17>();
    chip->hostWrite(0x2003, c.reg3);
    loadProgram(*chip, 37, 0);
    esp_test::presetA(chip->runtime->core[1], c.written);
    chip->runProgram(384);
    const auto& e = chip->runtime->eram;
    EXPECT_EQ(e.writeData, c.written);
    EXPECT_EQ(e.data[37], c.stored);
    EXPECT_EQ(e.readData, c.readBack);
    EXPECT_EQ(chip->runtime->core[1].iram[0xfc], c.readBack);
    if (e.compression) {
      EXPECT_EQ(e.packed[37], packEram(c.written));
    }
  }
}

TEST(EspEram, TheBaseMovesBackOneWordPerFrame) {
  auto chip = esp_test::makeChip<17>();
  loadProgram(*chip, 37, 0);
  esp_test::presetA(chip->runtime->core[1], 0x400);
  chip->runProgram(384);
  chip->sync();
  // Next frame: write something else at 37, and read 38, which is last frame's 37.
  EramChip& c = *chip;
  c.setWord(0x400 | 21, op(6) | word(21, 9, 0, 0));
  c.setWord(0x400 | 22, op(1) | word(21, 9, 0, 0));
  esp_test::presetA(c.runtime->core[1], 0x800);
  c.runProgram(384);
  const auto& e = c.runtime->eram;
  EXPECT_EQ(e.eramBase, 0x7ffffu);
  EXPECT_EQ(e.data[(37 + 0x7ffff) & 0x1ffff], 0x800);
  EXPECT_EQ(e.data[37], 0x400);
  EXPECT_EQ(e.readData, 0x400);
}

TEST(EspEram, NoAccessStartsAtClock755OrLater) {
  auto chip = esp_test::makeChip<17>();
  chip->setWord(0x400 | 755, op(0x10) | word(21, 9, 0, 0));
  chip->runProgram(768);
  EXPECT_FALSE(chip->runtime->eram.addressActive);
  EXPECT_FALSE(chip->runtime->eram.transferActive);
  chip->sync();
  chip->setWord(0x400 | 755, 0);
  chip->setWord(0x400 | 754, op(0x10) | word(21, 9, 0, 0));
  chip->runProgram(756);
  EXPECT_TRUE(chip->runtime->eram.addressActive);
}

TEST(EspEram, ScheduleSignatureFoldsStartsAndChains) {
  uint8_t ops[768] = {};
  const uint64_t empty = eramScheduleSignature(ops, 5);
  EXPECT_EQ(empty, 0x14650fb0739d0383ull);
  ops[10] = 0x08;
  const uint64_t one = eramScheduleSignature(ops, 5);
  uint64_t h = 0x14650fb0739d0383ull;
  for (uint64_t q : {10ull, 8ull}) h = (h ^ q) * 0x100000001b3ull;
  EXPECT_EQ(one, h);
  // With length 4 an op in the fourth field clock is pending and chains at the next clock.
  ops[14] = 0x10;
  const uint64_t chained = eramScheduleSignature(ops, 4);
  for (uint64_t q : {14ull, 16ull, 1ull}) h = (h ^ q) * 0x100000001b3ull;
  EXPECT_EQ(chained, h);
  // An op at 755 starts nothing.
  uint8_t late[768] = {};
  late[755] = 0x08;
  EXPECT_EQ(eramScheduleSignature(late, 5), empty);
}

}  // namespace

namespace {

using esp::EramRuntime;

// Clocks of the unit alone: one op per clock, every clock allowed to start, strobe on.
template <int N>
void run(EramRuntime<N>& e, std::initializer_list<uint8_t> ops, bool strobe = true) {
  for (uint8_t op : ops) e.clockStep(op, true, strobe);
}

TEST(EspEramUnit, HighBankPersistsUntilTheNextIndexedRead) {
  auto e = std::make_unique<EramRuntime<19>>();
  e->setMode(0x00, false);  // whole 24-bit words, accesses of 4 clocks
  ASSERT_EQ(e->accessLength, 4u);
  e->data[0x40000] = 77;
  run(*e, {0x18, 0, 8, 0, 0, 0});  // indexed read, bit 8 of the fields set
  EXPECT_EQ(e->readData, 77);
  EXPECT_EQ(e->highBank, 0x100u);
  e->writeData = 55;
  run(*e, {0x10, 3, 0, 0, 0, 0, 0});  // a plain write to 3 lands in the high bank
  EXPECT_EQ(e->data[0x40003], 55);
  EXPECT_EQ(e->data[3], 0);
  run(*e, {0x18, 0, 0, 0, 0, 0});  // an indexed read without bit 8 clears it
  EXPECT_EQ(e->highBank, 0u);
  e->writeData = 66;
  run(*e, {0x10, 4, 0, 0, 0, 0, 0});
  EXPECT_EQ(e->data[4], 66);
}

TEST(EspEramUnit, NoWordMovesWithoutTheStrobe) {
  auto e = std::make_unique<EramRuntime<17>>();
  e->setMode(0x00, false);
  e->writeData = 99;
  run(*e, {0x10, 3, 0, 0, 0});
  run(*e, {0}, false);  // the end of the address phase falls on a clock without strobe
  EXPECT_EQ(e->data[3], 0);
  run(*e, {0, 0});
  EXPECT_EQ(e->data[3], 0);
}

TEST(EspEramUnit, AnOpInTheFourthFieldClockChainsTheNextAccess) {
  auto e = std::make_unique<EramRuntime<17>>();
  e->setMode(0x00, false);
  e->writeData = 1234;
  // Write: fields 6, 0, 0 and then 8, which also starts a read whose first field is the next op (6).
  run(*e, {0x10, 6, 0, 0, 0x08, 6, 0, 0, 0, 0, 0});
  EXPECT_EQ(e->data[6], 1234);
  EXPECT_EQ(e->readData, 1234) << "the chained read of address 6 ran";
  EXPECT_EQ(e->transferChained, 1);
}

TEST(EspEramUnit, AnEarlyCompressedReadKeepsTheOldLowByte) {
  auto e = std::make_unique<EramRuntime<17>>();
  ASSERT_TRUE(e->compression);
  e->packed[1] = 0x1234;
  e->data[1] = unpackEram(0x1234);
  e->readPacked = 0x00ab;
  // A write starts at 0; the read at 6, not chained, less than 13 clocks after it.
  e->writeData = 0;
  run(*e, {0x10, 9, 0, 0, 0, 0});
  run(*e, {0x08, 1, 0, 0, 0});
  const uint16_t before = e->readPacked & 0xff;
  ASSERT_NE(before, 0x34);
  run(*e, {0});  // its address phase ends at clock 11
  EXPECT_EQ(e->readPacked & 0xff, before);
  run(*e, {0, 0});
  EXPECT_EQ(e->readPacked, 0x1234) << "the second half still brings the whole word";
  EXPECT_EQ(e->readData, unpackEram(0x1234));
}

}  // namespace

namespace {

using esp::EramRuntime;

uint64_t foldEram(uint64_t h, uint64_t q) { return (h ^ q) * 0x100000001b3ull; }

// Every latch and counter of the unit, folded after each clock.
template <int N>
uint64_t foldState(uint64_t h, const EramRuntime<N>& e) {
  for (uint64_t q : {uint64_t(uint32_t(e.readData)), uint64_t(uint32_t(e.writeData)), uint64_t(e.readPacked),
                     uint64_t(e.fetchLatch), uint64_t(e.writePacked), uint64_t(e.address), uint64_t(e.addressOffset),
                     uint64_t(e.highBank), uint64_t(e.offsetBits), uint64_t(uint32_t(e.writeLatch)), e.dataClock,
                     e.startClock, e.transferStart, e.busyUntil, uint64_t(e.transferOp), uint64_t(e.addressOp),
                     uint64_t(e.transferActive), uint64_t(e.addressActive), uint64_t(e.transferChained),
                     uint64_t(e.addressChained), uint64_t(e.lowAddress), uint64_t(e.wordLatch),
                     uint64_t(e.pendingOp)})
    h = foldEram(h, q);
  return h;
}

// A long run of random clocks in one mode: ops mostly idle with reads, writes
// and indexed reads among them, the start permission and the strobe now and
// then withheld, new write data and offset register every clock; the result
// folds every clock's state and then the whole memory.
template <int N>
uint64_t eramRunSignature(uint8_t reg3Mode, bool timing, uint32_t seed) {
  auto e = std::make_unique<EramRuntime<N>>();
  e->setMode(reg3Mode, timing);
  std::mt19937 rng(seed);
  for (uint32_t i = 0; i < EramRuntime<N>::kSize; i += 1 + rng() % 7) {
    e->data[i] = esp::sext24(int32_t(rng() & 0xffffff));
    e->packed[i] = uint16_t(rng());
  }
  uint64_t h = 0xcbf29ce484222325ull;
  for (int clock = 0; clock < 60000; ++clock) {
    const uint32_t r = rng();
    uint8_t op = uint8_t(r & 0x1f);
    if ((r >> 5) % 3 == 0) op = 0;
    const bool mayStart = (r >> 8) % 11 != 0;
    const bool strobe = (r >> 12) % 13 != 0;
    e->writeData = esp::sext24(int32_t(rng() & 0xffffff));
    e->offsetRegister = int32_t(rng() & 0xffffff);
    e->clockStep(op, mayStart, strobe);
    h = foldState(h, *e);
    if (clock % 768 == 767) e->frameStep();
    if (clock % 9000 == 8999) e->freezeStep();
  }
  for (uint32_t i = 0; i < EramRuntime<N>::kSize; ++i) {
    h = foldEram(h, uint32_t(e->data[i]));
    h = foldEram(h, e->packed[i]);
  }
  return h;
}

struct EramRunCase {
  const char* name;
  int bits;
  uint8_t mode;
  bool timing;
  uint32_t seed;
  uint64_t signature;
};

// The unit's whole behaviour pinned to its bits in every storage mode and
// access length; a change meant to alter what the memory does updates these.
TEST(EspEramUnit, RandomRunsKeepTheirSignatureInEveryMode) {
  const EramRunCase cases[] = {
      {"raw words, 4 clocks", 17, 0x00, false, 1, 0x3d71cb65b9c357f3ull},
      {"raw words, timing bit", 17, 0x00, true, 2, 0xd53bc5bd7e1263f9ull},
      {"12-bit halves", 18, 0x20, false, 3, 0x904c01d4ce81c53bull},
      {"12-bit halves, timing bit", 18, 0x20, true, 4, 0x767d927a94182a3full},
      {"compressed", 19, 0x40, false, 5, 0xf19e5acf7c5285e5ull},
      {"compressed, timing bit", 17, 0x40, true, 6, 0x9cea882ff2b97567ull},
      {"long serial", 19, 0x60, false, 7, 0x7fe3f51ea32c5869ull},
      {"long serial, timing bit", 18, 0x60, true, 8, 0xb57bb096799fccb7ull},
      {"no memory, compressed", 0, 0x40, false, 9, 0x555cb30e3f306db7ull},
  };
  for (const EramRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t s = 0;
    switch (c.bits) {
      case 0: s = eramRunSignature<0>(c.mode, c.timing, c.seed); break;
      case 17: s = eramRunSignature<17>(c.mode, c.timing, c.seed); break;
      case 18: s = eramRunSignature<18>(c.mode, c.timing, c.seed); break;
      default: s = eramRunSignature<19>(c.mode, c.timing, c.seed); break;
    }
    EXPECT_EQ(s, c.signature) << std::hex << "0x" << s << "ull";
  }
}

}  // namespace
