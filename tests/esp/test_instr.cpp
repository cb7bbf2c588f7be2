// Program words decoded field by field, and the compressed sample form.
#include "esp_test.hpp"

#include <random>

namespace {

using namespace esp;
using esp_test::control;
using esp_test::word;

// One row of the decode table: the program word and the value each decoded field must have. Here
// portCores is a bit mask, with bit 0 for core 0 and bit 1 for core 1, so 3 lets either core
// store.
struct DecodeCase {
  const char* name;
  uint32_t word;
  uint8_t kind;
  uint8_t flags;
  uint8_t shift;
  uint32_t immediate;
  uint8_t port;
  uint8_t portCores;
};

// Rows cover the places where the opcode alone does not settle the result: addresses 1 to 4
// replace the memory operand with a constant for some opcodes, and the shift code 0, 1, 2, 3 means
// a shift of 7, 6, 5, 3. Control words reuse the address byte, so control(0xc3, 0) has 3 in bits
// 16-17 and subop 3 in the low four bits.
TEST(EspDecode, WordsGiveTheirClassFlagsShiftAndOperand) {
  const DecodeCase cases[] = {
      {"word 0 is a no-operation", 0, kNop, 0, 7, 0, 0, 0},
      {"nonzero word of opcode 0 is a mac", word(0, 5, 0, 1), kMac, 0, 7, 0, 0, 0},
      {"shift code 1 gives 6", word(1, 5, 1, 1), kMac, kLoad, 6, 0, 0, 0},
      {"shift code 2 gives 5", word(4, 5, 2, 1), kMac, kAccB, 5, 0, 0, 0},
      {"shift code 3 gives 3", word(5, 5, 3, 1), kMac, kAccB | kLoad, 3, 0, 0, 0},
      {"address 1 is the constant 0x10", word(0, 1, 0, 1), kMac, kImmediate, 7, 0x10, 0, 0},
      {"address 2 is 0x400", word(2, 2, 0, 1), kStoreAcc, kLoad | kImmediate, 7, 0x400, 0, 0},
      {"address 3 is 0x10000", word(3, 3, 0, 1), kStoreAcc, kLoad | kSrcB | kImmediate, 7, 0x10000, 0, 0},
      {"address 4 is 0x400000", word(21, 4, 0, 1), kPlain, kImmediate, 7, 0x400000, 0, 0},
      {"address 5 reads memory", word(21, 5, 0, 1), kPlain, 0, 7, 0, 0, 0},
      {"opcode 7", word(7, 9, 0, 1), kStoreAcc, kAccB | kLoad | kSrcB, 7, 0, 0, 0},
      {"readGram, bit 9 picks B, bit 8 gives shift 6", word(8, 9, 3, 1), kReadGram, kGram | kAccB, 6, 0, 0, 0},
      {"readGram with bit 8 clear keeps shift 7", word(9, 9, 2, 1), kReadGram, kGram | kLoad | kAccB, 7, 0, 0, 0},
      {"writeGram keeps the code's shift", word(10, 9, 1, 1), kWriteGram, kGram | kLoad, 6, 0, 0, 0},
      {"writeGram from B", word(11, 9, 2, 1), kWriteGram, kGram | kLoad | kSrcB | kAccB, 5, 0, 0, 0},
      {"macRegister byte 0b10: B, load", word(12, 9, 0, 2), kMacRegister, kAccB | kLoad, 7, 0, 0, 0},
      {"macRegister byte 0b01: A, accumulate", word(12, 9, 0, 1), kMacRegister, 0, 7, 0, 0, 0},
      {"control with bits 16-17 = 3", control(0xc3, 0), kControl, kControlValid, 7, 0, 0, 0},
      {"control load and B", control(0xf0, 0), kControl, kControlValid | kAccB | kLoad, 7, 0, 0, 0},
      {"subop 5 is valid with bits 16-17 = 1", control(0x45, 0), kControl, kControlValid, 7, 0, 0, 0},
      {"subop 4 is not valid with bits 16-17 = 1", control(0x44, 0), kControl, 0, 7, 0, 0, 0},
      {"port store without control effect, port 4 from A", control(0xa8, 0), kControl, 0, 7, 0, 4, 1},
      {"port 1 from B: core 1 only", control(0xa3, 0), kControl, kPortB, 7, 0, 1, 2},
      {"port 7: either core", control(0xae, 0), kControl, 0, 7, 0, 7, 3},
      {"storeAccGram", word(14, 9, 0, 1), kStoreAccGram, kGram, 7, 0, 0, 0},
      {"storeAccGram from B", word(15, 9, 0, 1), kStoreAccGram, kGram | kSrcB, 7, 0, 0, 0},
      {"storeWrapped", word(17, 9, 0, 1), kStoreWrapped, kLoad, 7, 0, 0, 0},
      {"storeRectified", word(18, 9, 0, 1), kStoreRectified, 0, 7, 0, 0, 0},
      {"trigger", word(20, 9, 0, 1), kTrigger, kLoad, 7, 0, 0, 0},
      {"opcode 22 stores A without load", word(22, 9, 0, 1), kStoreAcc, 0, 7, 0, 0, 0},
      {"opcode 23", word(23, 9, 0, 1), kStoreAcc, kAccB | kSrcB, 7, 0, 0, 0},
      {"complement 24", word(24, 9, 0, 1), kComplement, 0, 7, 0, 0, 0},
      {"complement 29", word(29, 9, 0, 1), kComplement, kLoad, 7, 0, 0, 0},
      {"magnitudeInverse 27", word(27, 9, 0, 1), kMagnitudeInverse, kLoad, 7, 0, 0, 0},
      {"magnitude 30", word(30, 9, 0, 1), kMagnitude, 0, 7, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own Instr, because decode carries the kKept flag over from the previous
    // word and the flags are compared exactly.
    Instr ins;
    ins.decode(c.word);
    EXPECT_EQ(ins.word, c.word);
    EXPECT_EQ(ins.kind, c.kind);
    EXPECT_EQ(ins.flags, c.flags);
    EXPECT_EQ(ins.shift, c.shift);
    EXPECT_EQ(ins.immediate, c.immediate);
    EXPECT_EQ(ins.port, c.port);
    EXPECT_EQ(ins.portCores, c.portCores);
    // These three fields are plain bit slices, so they are computed from the word instead of being
    // listed in the table.
    EXPECT_EQ(ins.address, (c.word >> 10) & 0xff);
    EXPECT_EQ(ins.coefficient, c.word & 0xff);
    // The opcode sits in bits 18-22 and is kept multiplied by four: opcode 21 gives 84, and opcode
    // 31 gives 124, the whole mask 0x7c.
    EXPECT_EQ(ins.opcodeX4, (c.word >> 16) & 0x7c);
  }
}

TEST(EspDecode, FieldsOfTheHighBitsAndTheKeptFlag) {
  Instr ins;
  // 0x0f800000 fills bits 23-27, which lie above the opcode, so eramOp reads 0x1f while the kind
  // is still that of opcode 0.
  ins.decode(0x0f800000u | word(0, 5, 0, 1));
  EXPECT_EQ(ins.eramOp, 0x1f);
  EXPECT_EQ(ins.kind, kMac);
  // kKept belongs to the caller: decoding another word replaces every other flag but must leave
  // this one set.
  ins.flags |= kKept;
  ins.decode(word(3, 2, 0, 1));
  EXPECT_EQ(ins.flags, kKept | kLoad | kSrcB | kImmediate);
  // Even the no-operation word, which clears the flags of the word before it, may not drop kKept.
  ins.decode(0);
  EXPECT_EQ(ins.flags, kKept);
  EXPECT_EQ(ins.subop, 0);
  ins.decode(control(0xcb, 0));
  EXPECT_EQ(ins.subop, 11);
}

// The packed form is a signed 14-bit mantissa under a 2-bit exponent e, and the sample is shifted
// right by 4 + 2e. Exponent 3 shifts by 10 and leaves 14 of 24 bits, so some exponent fits for any
// sample.
TEST(EspPack, CompressedFormChoosesTheFirstExponentThatFits) {
  struct Case {
    int value;
    int packed;
  };
  const Case cases[] = {
      {0x1fff0, 0x1fff},            // mantissa 0x1fff, exponent 0
      {0x20000, 0x4000 | 0x0800},   // 0x2000 does not fit in 14 bits: shift 6
      {0x800000, 0xc000 | 0x2000},  // most negative: shift 10, mantissa -8192
      {0x7fffff, 0xc000 | 0x1fff},
      {-16, 0x3fff},                // -1 at exponent 0
      {0x7f0001f0, 0x1f},           // bits 24-31 are ignored
      {0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(packEram(c.value), c.packed);
  }
  // Exponent 3 with mantissa 0x2000, which is -8192, shifted left by 10.
  EXPECT_EQ(unpackEram(0xe000), -0x800000);
  EXPECT_EQ(unpackEram(0x4800), 0x20000);
  // Unpacking loses at most the bits below the chosen exponent, never the sign.
  std::mt19937 rng(7);
  // The seed is fixed, so a failure comes back with the same values on the next run.
  for (int i = 0; i < 2000; ++i) {
    const int v = sext24(int32_t(rng()));
    const int p = packEram(v);
    const int e = p >> 14;
    const int back = unpackEram(uint32_t(p));
    // Dropping low bits rounds towards minus infinity for both signs: -17 becomes mantissa -2 and
    // comes back as -32, never as -16.
    EXPECT_LE(back, v);
    EXPECT_LT(v - back, 1 << (4 + 2 * e)) << v;
  }
}

}  // namespace
