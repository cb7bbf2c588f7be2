// ESP program words: the decoded instruction every part of the ESP core
// reads, and the 16-bit compressed sample form of the external memory.
// Thread rule: plain values; decode on whichever thread owns the program.
#pragma once

#include <cstdint>

namespace esp {

// Operation classes held in Instr::kind.
enum Kind : uint8_t {
  kNop = 0,
  kMac = 1,
  kStoreAcc = 2,
  kReadGram = 3,
  kWriteGram = 4,
  kMacRegister = 5,
  kControl = 6,
  kStoreAccGram = 7,
  kStoreWrapped = 8,
  kStoreRectified = 9,
  kTrigger = 10,
  kPlain = 11,
  kComplement = 12,
  kMagnitudeInverse = 13,
  kMagnitude = 14,
};

// Bits of Instr::flags.
enum Flag : uint8_t {
  kAccB = 0x01,
  kLoad = 0x02,
  kSrcB = 0x04,
  kGram = 0x08,
  kControlValid = 0x10,
  kImmediate = 0x20,
  kPortB = 0x40,
  kKept = 0x80,
};

struct Instr {
  uint32_t word = 0;
  uint32_t immediate = 0;
  uint8_t kind = kNop;
  uint8_t opcodeX4 = 0;
  uint8_t address = 0;
  uint8_t shiftCode = 0;
  uint8_t shift = 7;
  uint8_t coefficient = 0;
  uint8_t eramOp = 0;
  uint8_t subop = 0;
  uint8_t port = 0;
  uint8_t portCores = 0;
  uint8_t flags = 0;

  // Fills every field from w; only bit 0x80 of the old flags survives.
  void decode(uint32_t w);
  bool has(uint8_t f) const { return (flags & f) != 0; }
};

// Right shift selected by a 2-bit shift code: 7, 6, 5 or 3.
inline uint8_t shiftForCode(uint32_t code) { return uint8_t((0x3567u >> (4 * (code & 3))) & 7); }

inline int32_t sext24(int32_t x) { return int32_t(uint32_t(x) << 8) >> 8; }
inline int32_t sat24(int32_t x) { return x > 0x7fffff ? 0x7fffff : (x < -0x800000 ? -0x800000 : x); }
inline int32_t wrap30(int32_t x) { return int32_t(uint32_t(x) << 2) >> 2; }

// The compressed form (0-65535) of the 24-bit signed value in the low bits of v.
int packEram(int v);
// The value a compressed word stands for (low bits lost in packing stay lost).
inline int32_t unpackEram(uint32_t p) {
  int32_t m = int32_t(p & 0x1fff) - int32_t(p & 0x2000);
  return int32_t(uint32_t(m) << (4 + 2 * ((p >> 14) & 3)));
}

}  // namespace esp
