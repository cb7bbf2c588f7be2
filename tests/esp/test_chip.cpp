// The chip as the host sees it: the program window and its word modes, the
// registers and their side effects, the program generation, and the delay
// rings moving back a word per frame (and on the freeze edge).
#include "esp_test.hpp"

namespace {

using namespace esp;
using esp_test::control;
using esp_test::word;
using HostChip = Interpreter<0>;

// Writes one program word through the host window, bytes 0-3.
void hostWord(HostChip& c, uint32_t core, uint32_t step, uint32_t value) {
  // Bit 12 of a window address picks the core, bits 2 to 11 the step and bits 0 and 1 the byte:
  // core 1, step 7 starts at 0x101c.
  const uint32_t a = core << 12 | step << 2;
  // Bytes go out lowest first, because writing byte 3 is what commits the word; any other order
  // would commit stale latch bytes.
  for (uint32_t b = 0; b < 4; ++b) c.hostWrite(a | b, uint8_t(value >> (8 * b)));
}

// -1 stands for no pending jump and for no word written yet. The zeroed program already decodes to
// shift 7, in the image and in the coefficient table alike, and the access length of 5 with
// compression fits the 0x54 in register 3.
TEST(EspHost, ResetState) {
  HostChip chip;
  const uint8_t want[8] = {0xAA, 0x00, 0x90, 0x54, 0xC7, 0x00, 0x00, 0x00};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(chip.config[i], want[i]);
  EXPECT_EQ(chip.runtime->dint, 2);
  EXPECT_EQ(chip.runtime->core[0].jumpAt, -1);
  EXPECT_EQ(chip.lastWritten[0], -1);
  EXPECT_EQ(chip.image[1][5].shift, 7);
  EXPECT_EQ(chip.coefficientTables[1].shifts[5], 7);
  EXPECT_TRUE(chip.runtime->eram.compression);
  EXPECT_EQ(chip.runtime->eram.accessLength, 5u);
}

TEST(EspHost, ProgramWordsCommitOnTheirLastByte) {
  HostChip chip;
  const uint32_t a = 1u << 12 | 7u << 2;
  chip.hostWrite(a, 0x11);
  chip.hostWrite(a + 1, 0x22);
  chip.hostWrite(a + 2, 0x33);
  EXPECT_EQ(chip.programWords[1][7], 0u);
  chip.hostWrite(a + 3, 0x04);
  EXPECT_EQ(chip.programWords[1][7], 0x04332211u);
  EXPECT_EQ(chip.lastWritten[1], 7);
  // Byte 3 alone commits whatever the latch holds; core 0 keeps 24 bits.
  chip.hostWrite(3, 0xff);
  EXPECT_EQ(chip.programWords[0][0], 0x332211u);
  EXPECT_EQ(chip.image[0][0].coefficient, 0x11);
  // Bits 8 and 9 of 0x332211 are 2, which selects shift 5, so the coefficient 0x11 is stored as
  // 0x11 * 4 = 0x44.
  EXPECT_EQ(chip.coefficientTables[0].scaledCoefficients[0], int16_t(0x11 << (7 - 5)));
  // Only the low 14 address bits count.
  chip.hostWrite(0x4000 | (2u << 2) | 3, 0x00);
  // The address falls back to 0x000b, byte 3 of step 2 on core 0. The latch still holds the three
  // bytes sent earlier, since a commit does not clear it.
  EXPECT_EQ(chip.programWords[0][2], 0x332211u);
}

// The low two bits of register 3 select the mode and stay set, so each block starts with a chip of
// its own.
TEST(EspHost, WordModes) {
  {
    SCOPED_TRACE("mode 0 at 767 then 768 of core 1");
    HostChip chip;
    hostWord(chip, 1, 767, 0x111);
    hostWord(chip, 1, 768, 0x222);
    EXPECT_EQ(chip.programWords[1][767], 0x111u);
    EXPECT_EQ(chip.programWords[1][768], 0x222u);
  }
  {
    SCOPED_TRACE("mode 1: coefficient and shift of two steps, clamped at 767");
    HostChip chip;
    chip.setWord(0x400 | 10, word(21, 9, 0, 0));
    chip.setWord(0x400 | 11, word(21, 8, 0, 0));
    chip.hostWrite(0x2003, 0x55);
    // Each 10-bit field is a 2-bit shift code above an 8-bit coefficient. The low field 0x17f
    // gives code 1 and 0x7f to step 10; the next, 0x2a5, gives code 2 and 0xa5 to step 11. The
    // opcode and address set up before must survive.
    hostWord(chip, 1, 10, 0x2a5 << 10 | 0x17f);
    EXPECT_EQ(chip.programWords[1][10], word(21, 9, 1, 0x7f));
    EXPECT_EQ(chip.programWords[1][11], word(21, 8, 2, 0xa5));
    hostWord(chip, 1, 767, 0x001 << 10 | 0x002);
    EXPECT_EQ(chip.programWords[1][767], 0x001u);  // the second field lands on 767 too
  }
  {
    SCOPED_TRACE("mode 2: five eramOp fields");
    HostChip chip;
    chip.setWord(0x400 | 20, word(21, 9, 0, 3));
    chip.hostWrite(0x2003, 0x56);
    uint32_t v = 0;
    // The five fields start at bits 3, 8, 13, 18 and 23. The three bits below them belong to no
    // field and are set to 7 in the write to prove that they are ignored.
    for (uint32_t k = 0; k < 5; ++k) v |= (k + 1) << (3 + 5 * k);
    hostWord(chip, 1, 20, v | 7);
    for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(chip.programWords[1][20 + k] >> 23, k + 1);
    EXPECT_EQ(chip.programWords[1][20] & 0x7fffff, word(21, 9, 0, 3));
    // Steps 20-24 feed the windows of steps 16-23.
    EXPECT_EQ(chip.eramWindows[19], 1u | 2u << 5 | 3u << 10 | 4u << 15);
    EXPECT_EQ(chip.eramWindows[23], 5u);
    // A multi-word commit that would run past the end of core 1 is dropped whole.
    hostWord(chip, 1, 1020, ~0u);
    for (uint32_t s = 1020; s < 1024; ++s) EXPECT_EQ(chip.programWords[1][s], 0u);
  }
  {
    SCOPED_TRACE("mode 3 reads back");
    HostChip chip;
    chip.setWord(5, 0x123456);
    chip.hostWrite(0x2003, 0x57);
    // In this mode the value written does not matter: the commit just triggers a copy of the
    // addressed word into the host read register.
    hostWord(chip, 0, 5, 0xdeadbeef);
    EXPECT_EQ(chip.programWords[0][5], 0x123456u);
    EXPECT_EQ(chip.runtime->hostReadRegister, 0x123456);
  }
  {
    SCOPED_TRACE("register 3 bit 3 writes both cores");
    HostChip chip;
    chip.hostWrite(0x2003, 0x5c);
    hostWord(chip, 1, 3, 0x0abcdef1);
    EXPECT_EQ(chip.programWords[1][3], 0x0abcdef1u);
    // The core 0 copy loses its top byte, as with any word of that core, and the write counts as
    // its last one too.
    EXPECT_EQ(chip.programWords[0][3], 0xbcdef1u);
    EXPECT_EQ(chip.lastWritten[0], 3);
  }
}

// The generation has to move when a word's structure changes and stay put when just its data does.
// g is taken again after each intended change, so every check measures a single edit.
TEST(EspHost, GenerationFollowsStructuralChangesOnly) {
  HostChip chip;
  chip.setWord(4, word(0, 9, 0, 1));
  uint64_t g = chip.generation;
  chip.setWord(4, word(0, 9, 0, 99));
  EXPECT_EQ(chip.generation, g) << "a coefficient is no structural change";
  chip.setWord(4, word(0, 9, 2, 99));
  EXPECT_EQ(chip.generation, g) << "nor is the shift of a mac";
  chip.setWord(4, word(1, 9, 2, 99));
  EXPECT_GT(chip.generation, g) << "the opcode is";
  g = chip.generation;
  chip.setWord(5, word(8, 9, 0, 1));
  g = chip.generation;
  chip.setWord(5, word(8, 9, 1, 1));
  EXPECT_EQ(chip.generation, g) << "bit 8 is only the shift of a GRAM read";
  // Going from shift code 1 to 3 changes bit 9 alone, so the new generation can be due to nothing
  // else.
  chip.setWord(5, word(8, 9, 3, 1));
  EXPECT_GT(chip.generation, g) << "bit 9 picks its accumulator";
  g = chip.generation;
  chip.setWord(6, control(0xc6, 1));
  g = chip.generation;
  chip.setWord(6, control(0xc6, 2));
  EXPECT_EQ(chip.generation, g) << "subop 6 keeps its coefficient out of the key";
  chip.setWord(7, control(0xc3, 1));
  g = chip.generation;
  chip.setWord(7, control(0xc3, 2));
  EXPECT_GT(chip.generation, g) << "a jump target is structural";
  // An eramOp of core 1 marks the schedule dirty; the generation moves only if the signature does.
  chip.setWord(0x400 | 100, word(0, 9, 0, 1));
  g = chip.generation;
  chip.setWord(0x400 | 100, 0x1u << 23 | word(0, 9, 0, 1));
  // The write itself leaves the generation alone; the schedule is marked dirty and compared later,
  // in flushSchedule().
  EXPECT_EQ(chip.generation, g);
  EXPECT_TRUE(chip.scheduleDirty);
  // This first flush may move the generation by itself, so g is taken after it; otherwise the
  // check on op 2 would measure the wrong thing.
  chip.flushSchedule();  // the first signature since reset
  g = chip.generation;
  chip.setWord(0x400 | 100, 0x2u << 23 | word(0, 9, 0, 1));
  chip.flushSchedule();
  EXPECT_EQ(chip.generation, g) << "an op below 8 starts no access";
  chip.setWord(0x400 | 100, 0x8u << 23 | word(0, 9, 0, 1));
  chip.flushSchedule();
  EXPECT_GT(chip.generation, g);
  EXPECT_FALSE(chip.scheduleDirty);
}

// The two kinds of state behave differently. Memory is really cleared and stays 0 after the bit is
// released, while the accumulator is hidden: readA() gives 0 as long as the bit is set, rawA()
// still shows 100, and readA() returns 100 again afterwards.
TEST(EspHost, InhibitingAMemoryZerosItAndItsReads) {
  HostChip chip;
  auto& c = chip.runtime->core[0];
  c.iram[3] = 5;
  esp_test::presetA(c, 100);
  chip.hostWrite(0x2005, 0x20);
  EXPECT_EQ(c.iram[3], 0);
  EXPECT_EQ(c.readA(), 0);
  EXPECT_EQ(c.rawA(), 100);
  EXPECT_EQ(chip.iramMode, 1);
  chip.hostWrite(0x2005, 0x00);
  EXPECT_EQ(c.iram[3], 0);
  EXPECT_EQ(c.readA(), 100);
}

TEST(EspHost, AccessLengthByModeAndTiming) {
  struct Case {
    uint8_t reg3, reg5;
    uint32_t length;
    bool compression, raw00, uncompressed01, longAccess;
  };
  // Bits 5 and 6 of register 3 pick the memory format, and bit 4 of register 5 asks for long
  // accesses. That bit lengthens the two uncompressed formats, 4 to 5 and 5 to 8, but leaves the
  // compressed ones at 5 and 8; 0x74 counts as long either way.
  const Case cases[] = {
      {0x14, 0x00, 4, false, true, false, false}, {0x14, 0x10, 5, false, true, false, true},
      {0x34, 0x00, 5, false, false, true, false}, {0x34, 0x10, 8, false, false, true, true},
      {0x54, 0x00, 5, true, false, false, false}, {0x54, 0x10, 5, true, false, false, true},
      {0x74, 0x00, 8, true, false, false, true},  {0x74, 0x10, 8, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.reg3) * 256 + c.reg5);
    Interpreter<17> chip;
    chip.hostWrite(0x2005, c.reg5);
    chip.hostWrite(0x2003, c.reg3);
    const auto& e = chip.runtime->eram;
    EXPECT_EQ(e.accessLength, c.length);
    EXPECT_EQ(bool(e.compression), c.compression);
    EXPECT_EQ(bool(e.raw00), c.raw00);
    EXPECT_EQ(bool(e.uncompressed01), c.uncompressed01);
    EXPECT_EQ(bool(e.longAccess), c.longAccess);
    EXPECT_EQ(chip.scheduleMode, c.length);
  }
  // Compression coming on packs every word.
  Interpreter<17> chip;
  // A chip comes out of reset with compression on, so it must be switched off first, or the later
  // write of 0x54 would be no change. The word put straight into data then reaches packed through
  // that switch.
  chip.hostWrite(0x2003, 0x14);
  chip.runtime->eram.data[77] = 0x20000;
  chip.hostWrite(0x2003, 0x54);
  EXPECT_EQ(chip.runtime->eram.packed[77], 0x4800);
}

TEST(EspRings, AStoredWordMovesOneOffsetPerFrame) {
  auto chip = esp_test::makeChip<0>();
  auto& r = *chip->runtime;
  r.core[0].iram[10] = 4242;  // offset 10 with base 0
  r.gram[20] = 99;
  for (int n = 1; n <= 256; ++n) {
    chip->runProgram(384);
    chip->sync();
    const uint32_t b = r.core[0].base;
    // The word keeps its cell while the base steps back, so its offset grows by one per frame.
    // After one frame the base is 255 and the offset 11: index 266, which is cell 10 again modulo
    // 256. After 256 frames both are back where they began.
    const uint32_t at = (10 + n) % 256;
    ASSERT_EQ(r.core[0].iram[b + at], 4242) << n;
    ASSERT_EQ(r.gram[b + (20 + n) % 256], 99) << n;
    ASSERT_EQ(r.core[0].pc, 0u);
  }
  EXPECT_EQ(r.core[0].base, 0u);
  EXPECT_EQ(r.core[0].iram[10], 4242);
  // With the freeze bit the same offset keeps the same cell.
  chip->hostWrite(0x2001, 0x40);
  // The base is read after the write, not before, because setting the freeze bit can itself move
  // it.
  const uint32_t b = r.core[0].base;
  chip->runProgram(384);
  chip->sync();
  EXPECT_EQ(r.core[0].base, b);
}

TEST(EspRings, FreezeEdgeMovesTheBasesBackBySixteenUnlessBitThreeIsSet) {
  struct Case {
    uint32_t base, after;
  };
  // The three bases cover the cases: 0x38 has bit 3 set and stays, 0x35 goes back to 0x25, and
  // 0x05 wraps below zero to 0xf5.
  for (const Case& c : {Case{0x38, 0x38}, Case{0x35, 0x25}, Case{0x05, 0xf5}}) {
    SCOPED_TRACE(c.base);
    HostChip chip;
    auto& r = *chip.runtime;
    // Fill every cell of core 1's ring with its number, laid out on the base.
    for (auto& core : r.core) core.base = c.base;
    for (uint32_t cell = 0; cell < 256; ++cell) {
      // The live ring occupies 256 consecutive words from the base, so a cell numbered below the
      // base lies 256 higher. With base 0x35, cell 0x25 is at index 0x125.
      r.core[1].iram[cell >= c.base ? cell : cell + 256] = int32_t(cell);
      r.gram[cell >= c.base ? cell : cell + 256] = int32_t(cell) + 1000;
    }
    chip.hostWrite(0x2001, 0x40);
    EXPECT_EQ(r.core[1].base, c.after);
    EXPECT_EQ(r.core[0].base, c.after);
    for (uint32_t off = 0; off < 256; ++off) {
      const uint32_t cell = (c.after + off) & 0xff;
      // Moving the base also means moving words. From 0x35 to 0x25, cells 0x25 to 0x34 must come
      // down from indexes 0x125 to 0x134, or the new ring would begin with stale words.
      ASSERT_EQ(r.core[1].iram[c.after + off], int32_t(cell));
      ASSERT_EQ(r.gram[c.after + off], int32_t(cell) + 1000);
    }
    // A second write with bit 6 still set is no edge.
    chip.hostWrite(0x2001, 0x40);
    EXPECT_EQ(r.core[1].base, c.after);
  }
}

TEST(EspRings, FreezeEdgeStepsTheExternalMemoryBase) {
  struct Case {
    uint32_t base, after;
  };
  // Every group steps back by one unless the top bit of the group below is set.
  for (const Case& c : {Case{0x00000, 0x7fff0}, Case{0x00008, 0x7ff08}, Case{0x12345, 0x01235},
                        Case{0x7ffff, 0x7ffff}}) {
    SCOPED_TRACE(c.base);
    Interpreter<17> chip;
    chip.runtime->eram.eramBase = c.base;
    chip.hostWrite(0x2001, 0x40);
    EXPECT_EQ(chip.runtime->eram.eramBase, c.after);
  }
}

}  // namespace
