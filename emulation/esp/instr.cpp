/*
 * Splits a program word into the fields of an Instr and packs 24-bit samples into a 16-bit
 * floating form. decode cuts out the bit fields, takes kind and base flags from kOps by opcode,
 * then lets some opcodes add flags, shift or port from the word itself.
 */
#include "esp/instr.h"

namespace esp {

namespace {

struct OpRow {
  uint8_t kind;
  uint8_t flags;
};

// Class and added flags of each 5-bit opcode (opcodes 12 and 13 add theirs
// from the word itself).
constexpr OpRow kOps[32] = {
    {kMac, 0},
    {kMac, kLoad},
    {kStoreAcc, kLoad},
    {kStoreAcc, kLoad | kSrcB},
    {kMac, kAccB},
    {kMac, kAccB | kLoad},
    {kStoreAcc, kAccB | kLoad},
    {kStoreAcc, kAccB | kLoad | kSrcB},
    {kReadGram, kGram},
    {kReadGram, kGram | kLoad},
    {kWriteGram, kGram | kLoad},
    {kWriteGram, kGram | kLoad | kSrcB},
    {kMacRegister, 0},
    {kControl, 0},
    {kStoreAccGram, kGram},
    {kStoreAccGram, kGram | kSrcB},
    {kStoreWrapped, 0},
    {kStoreWrapped, kLoad},
    {kStoreRectified, 0},
    {kStoreRectified, kLoad},
    {kTrigger, kLoad},
    {kPlain, 0},
    {kStoreAcc, 0},
    {kStoreAcc, kAccB | kSrcB},
    {kComplement, 0},
    {kComplement, kLoad},
    {kMagnitudeInverse, 0},
    {kMagnitudeInverse, kLoad},
    {kComplement, 0},
    {kComplement, kLoad},
    {kMagnitude, 0},
    {kMagnitude, kLoad},
};

}  // namespace

void Instr::decode(uint32_t w) {
  const uint8_t kept = flags & kKept;
  word = w;
  coefficient = uint8_t(w & 0xff);
  shiftCode = uint8_t((w >> 8) & 3);
  shift = shiftForCode(shiftCode);
  address = uint8_t((w >> 10) & 0xff);
  subop = uint8_t((w >> 10) & 0xf);
  opcodeX4 = uint8_t((w >> 16) & 0x7c);
  eramOp = uint8_t((w >> 23) & 0x1f);
  port = 0;
  portCores = 0;
  if (address >= 1 && address <= 4) {
    // Addresses 1 to 4 stand for the constants 0x10, 0x400, 0x10000 and 0x400000, which execute
    // uses instead of an IRAM word.
    immediate = 16u << (6 * address - 6);
    flags = uint8_t(kImmediate | kept);
  } else {
    immediate = 0;
    flags = kept;
  }
  if (w == 0) {
    kind = kNop;
    return;
  }
  const uint32_t op = opcodeX4 >> 2;
  kind = kOps[op].kind;
  flags |= kOps[op].flags;
  if (op >= 8 && op <= 11) {
    // Bit 9 picks the accumulator here, so opcodes 8 and 9 keep just bit 8 for the shift: 7 or 6.
    flags |= uint8_t((w >> 9) & 1);
    if (op <= 9) shift = uint8_t(7 ^ ((w >> 8) & 1));
  }
  if (op == 12) flags |= uint8_t(((w >> 1) & 1) | ((~w & 1) << 1));
  if (op == 13) {
    if (address >= 0xc0 || (address & 0xcf) == 0x45)
      flags |= uint8_t(kControlValid | ((w >> 15) & 1) | (((w >> 14) & 1) << 1));
    if (((w >> 14) & 0xf) == 0xa) {
      port = uint8_t((w >> 11) & 7);
      if ((w >> 10) & 1) flags |= kPortB;
      // Bit k stands for core k: ports 0 to 2 belong to core 1, 3 to 5 to core 0, 6 and 7 to both.
      portCores = port <= 2 ? 2 : (port <= 5 ? 1 : 3);
    }
  }
}

int packEram(int v) {
  const int32_t x = sext24(v);
  // Takes the smallest exponent whose shifted value fits 14 signed bits: 0x123456 needs a shift of
  // 8, so e = 2 and the result is 0x9234, which unpacks to 0x123400.
  for (int e = 0; e < 4; ++e) {
    const int32_t s = x >> (4 + 2 * e);
    if (e == 3 || (s >= -8192 && s <= 8191)) return int((uint32_t(s) & 0x3fff) | uint32_t(e << 14));
  }
  return 0;
}

}  // namespace esp
