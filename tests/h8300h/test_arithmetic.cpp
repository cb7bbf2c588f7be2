// The arithmetic handlers over whole tables of operands: every byte pair (and
// a spread of word and long pairs) through the CPU, each result and condition
// code compared with the instruction set's definition worked out here with
// plain integer arithmetic, and the decimal adjustments with their tables.
#include "h8300h/machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
// Named apart: the test files share one unity batch.
namespace arith {

enum : uint8_t { C = 0x01, V = 0x02, Z = 0x04, N = 0x08, H = 0x20, I = 0x80 };

// One instruction at 0x1000 of a bare machine, run alone from given registers.
struct Rig {
  std::unique_ptr<h8300h::Machine> m = std::make_unique<h8300h::Machine>(4);
  explicit Rig(const std::vector<uint8_t>& code) {
    m->bus.map(0, 0x80000, emu::kMemory, nullptr, 0, 0);
    std::copy(code.begin(), code.end(), m->bus.memory.get() + 0x1000);
    m->bus.memory[0x1000 + code.size()] = 0;  // nop behind it
    m->bus.memory[0x1001 + code.size()] = 0;
    m->reset();
  }
  // Runs the instruction once with ER0, ER1 and CCR; returns CCR after it.
  uint8_t run(uint32_t er0, uint32_t er1, uint8_t ccr) {
    h8300h::Cpu& c = m->cpu;
    c.er[0] = er0;
    c.er[1] = er1;
    c.ccr = ccr;
    c.pc = 0x1000;
    c.run_slice(0);
    return c.ccr;
  }
  uint32_t er0() const { return m->cpu.er[0]; }
  uint32_t er1() const { return m->cpu.er[1]; }
};

bool fits(int64_t v, int bits) { return v >= -(int64_t(1) << (bits - 1)) && v < (int64_t(1) << (bits - 1)); }
int64_t sx(uint32_t v, int bits) { return int64_t(uint64_t(v) << (64 - bits)) >> (64 - bits); }

// Condition codes of an addition a + b + cin or a subtraction a - b - cin in
// `bits` bits, as the instruction set defines them: H the carry or borrow out
// of bit 3, 11 or 27, V the signed overflow, C the carry or borrow.
uint8_t arith_flags(uint32_t a, uint32_t b, uint32_t cin, int bits, bool sub, uint8_t rest) {
  const uint64_t mask = (uint64_t(1) << bits) - 1;
  const uint64_t half = (uint64_t(1) << (bits - 4)) - 1;
  const int64_t wide = sub ? int64_t(a & mask) - int64_t(b & mask) - cin : int64_t(a & mask) + int64_t(b & mask) + cin;
  const int64_t swide = sub ? sx(a, bits) - sx(b, bits) - cin : sx(a, bits) + sx(b, bits) + cin;
  const int64_t hwide = sub ? int64_t(a & half) - int64_t(b & half) - cin : int64_t(a & half) + int64_t(b & half) + cin;
  const uint64_t r = uint64_t(wide) & mask;
  uint8_t f = rest;
  if (hwide < 0 || hwide > int64_t(half)) f |= H;
  if (r >> (bits - 1)) f |= N;
  if (r == 0) f |= Z;
  if (!fits(swide, bits)) f |= V;
  if (wide < 0 || wide > int64_t(mask)) f |= C;
  return f;
}

std::string at(uint32_t a, uint32_t b, uint8_t ccr) {
  char s[64];
  std::snprintf(s, sizeof s, "a=%x b=%x ccr=%02x", a, b, ccr);
  return s;
}

// ADD.B, SUB.B, CMP.B R1L,R0L and ADDX, SUBX R1L,R0L for every byte pair,
// with carry and zero in and out.
TEST(H8300hArithmetic, ByteAdditionsAndSubtractionsOfEveryPair) {
  struct Form {
    const char* name;
    std::vector<uint8_t> code;
    bool sub, with_carry, stores;
  };
  const Form forms[] = {
      {"add.b", {0x08, 0x98}, false, false, true}, {"sub.b", {0x18, 0x98}, true, false, true},
      {"cmp.b", {0x1C, 0x98}, true, false, false}, {"addx", {0x0E, 0x98}, false, true, true},
      {"subx", {0x1E, 0x98}, true, true, true},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    Rig rig(f.code);
    int bad = 0;
    for (uint32_t a = 0; a < 256 && bad < 5; ++a)
      for (uint32_t b = 0; b < 256 && bad < 5; ++b)
        for (uint8_t in : {uint8_t(I), uint8_t(I | C | Z), uint8_t(I | 0x50 | C), uint8_t(I | Z)}) {
          const uint32_t cin = f.with_carry ? (in & C) : 0;
          const uint32_t r = (f.sub ? a - b - cin : a + b + cin) & 0xFF;
          uint8_t want = arith_flags(a, b, cin, 8, f.sub, uint8_t(in & (I | 0x50)));
          // ADDX and SUBX clear Z on a non-zero result and otherwise keep it.
          if (f.with_carry) want = uint8_t((want & ~Z) | (r ? 0 : (in & Z)));
          const uint8_t got = rig.run(0xABCD1200 | a, 0x00005600 | b, in);
          const uint32_t want_r0 = 0xABCD1200 | (f.stores ? r : a);
          if (got != want || rig.er0() != want_r0 || rig.er1() != (0x5600 | b)) {
            ADD_FAILURE() << at(a, b, in) << ": ccr " << std::hex << int(got) << " want " << int(want) << ", er0 "
                          << rig.er0() << " want " << want_r0;
            ++bad;
          }
        }
  }
}

// NEG.B, INC.B and DEC.B R0L for every byte.
TEST(H8300hArithmetic, NegateIncrementAndDecrementOfEveryByte) {
  Rig neg({0x17, 0x88}), inc({0x0A, 0x08}), dec({0x1A, 0x08});
  for (uint32_t a = 0; a < 256; ++a)
    for (uint8_t in : {uint8_t(I), uint8_t(I | H | C | V | Z | N)}) {
      SCOPED_TRACE(at(a, 0, in));
      EXPECT_EQ(int(neg.run(a, 0, in)), int(arith_flags(0, a, 0, 8, true, uint8_t(in & I))));
      EXPECT_EQ(neg.er0(), (0x100 - a) & 0xFF);
      // INC and DEC: N, Z, V as the definition gives; H and C unchanged.
      const uint8_t keep = uint8_t(in & (I | H | C));
      const uint32_t up = (a + 1) & 0xFF, down = (a - 1) & 0xFF;
      EXPECT_EQ(int(inc.run(a, 0, in)), int(keep | (up & 0x80 ? N : 0) | (up ? 0 : Z) | (a == 0x7F ? V : 0)));
      EXPECT_EQ(inc.er0(), up);
      EXPECT_EQ(int(dec.run(a, 0, in)), int(keep | (down & 0x80 ? N : 0) | (down ? 0 : Z) | (a == 0x80 ? V : 0)));
      EXPECT_EQ(dec.er0(), down);
    }
}

// ADD, SUB and CMP of words (R1,R0) and long words (ER1,ER0) over a spread of
// pairs that includes the sign, half-carry and carry boundaries.
TEST(H8300hArithmetic, WordAndLongAdditionsAndSubtractions) {
  std::vector<uint32_t> values = {0, 1, 2, 0x7F, 0x80, 0xFF, 0xFFF, 0x1000, 0x7FFF, 0x8000, 0x8001, 0xFFFF,
                                  0x10000, 0x0FFFFFFF, 0x10000000, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFF};
  uint32_t seed = 99;
  for (int i = 0; i < 40; ++i) values.push_back(seed = seed * 1664525u + 1013904223u);
  struct Form {
    const char* name;
    std::vector<uint8_t> code;
    int bits;
    bool sub, stores;
  };
  const Form forms[] = {
      {"add.w", {0x09, 0x10}, 16, false, true}, {"sub.w", {0x19, 0x10}, 16, true, true},
      {"cmp.w", {0x1D, 0x10}, 16, true, false}, {"add.l", {0x0A, 0x90}, 32, false, true},
      {"sub.l", {0x1A, 0x90}, 32, true, true},  {"cmp.l", {0x1F, 0x90}, 32, true, false},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    Rig rig(f.code);
    const uint32_t mask = f.bits == 16 ? 0xFFFF : 0xFFFFFFFF;
    for (uint32_t a : values)
      for (uint32_t b : values) {
        const uint32_t r = (f.sub ? a - b : a + b) & mask;
        const uint8_t got = rig.run(a, b, I | C);
        ASSERT_EQ(int(got), int(arith_flags(a, b, 0, f.bits, f.sub, I))) << at(a, b, I | C);
        const uint32_t want = f.stores ? (a & ~mask) | r : a;
        ASSERT_EQ(rig.er0(), want) << at(a, b, I | C);
      }
  }
}

// MULXU.B and MULXS.B R1L,R0 for every pair of bytes.
TEST(H8300hArithmetic, ByteMultipliesOfEveryPair) {
  Rig mulxu({0x50, 0x90}), mulxs({0x01, 0xC0, 0x50, 0x90});
  for (uint32_t a = 0; a < 256; ++a)
    for (uint32_t b = 0; b < 256; ++b) {
      const uint8_t in = I | V | C | H;
      ASSERT_EQ(int(mulxu.run(0x12340000 | 0x5500 | a, b, in)), int(in)) << "flags unchanged " << at(a, b, in);
      ASSERT_EQ(mulxu.er0(), 0x12340000 | (a * b)) << at(a, b, in);
      const int32_t p = int32_t(int8_t(a)) * int32_t(int8_t(b));
      const uint8_t want = uint8_t(in | (p < 0 ? N : 0) | (p == 0 ? Z : 0));
      ASSERT_EQ(int(mulxs.run(0x12340000 | 0x5500 | a, b, in | N | Z)), int(want)) << at(a, b, in);
      ASSERT_EQ(mulxs.er0(), 0x12340000 | (uint32_t(p) & 0xFFFF)) << at(a, b, in);
    }
}

// DIVXU.B and DIVXS.B R1L,R0 for every divisor over a spread of dividends:
// quotient in the low byte, remainder in the high byte, the quotient cut to
// eight bits on overflow, and the results the system defines for division by
// zero.
TEST(H8300hArithmetic, ByteDivisionsIncludingOverflowAndZero) {
  Rig divxu({0x51, 0x90}), divxs({0x01, 0xD0, 0x51, 0x90});
  std::vector<uint32_t> dividends = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0x8001, 0xFF00, 0xFFFF};
  for (uint32_t d = 3; d < 0x10000; d += 251) dividends.push_back(d);
  for (uint32_t n : dividends)
    for (uint32_t s = 0; s < 256; ++s) {
      const uint8_t in = I | H | V | C;
      const std::string where = at(n, s, in);
      // Unsigned: N from the divisor's sign bit, Z when it is zero.
      const uint8_t fu = uint8_t(in | (s & 0x80 ? N : 0) | (s == 0 ? Z : 0));
      ASSERT_EQ(int(divxu.run(0xBEEF0000 | n, s, in | N | Z)), int(fu)) << where;
      const uint32_t ru = s == 0 ? (n & 0xFF) << 8 : ((n % s) & 0xFF) << 8 | ((n / s) & 0xFF);
      ASSERT_EQ(divxu.er0(), 0xBEEF0000 | ru) << where;
      // Signed: toward zero, the remainder with the dividend's sign; N when the
      // signs of dividend and divisor differ.
      const int32_t sn = int16_t(n), ss = int8_t(s);
      const uint8_t fs = uint8_t(in | (((n >> 15) & 1) != ((s >> 7) & 1) ? N : 0) | (s == 0 ? Z : 0));
      ASSERT_EQ(int(divxs.run(0xBEEF0000 | n, s, in | N | Z)), int(fs)) << where;
      const uint32_t rs = s == 0 ? (n & 0xFF) << 8 : (uint32_t(sn % ss) & 0xFF) << 8 | (uint32_t(sn / ss) & 0xFF);
      ASSERT_EQ(divxs.er0(), 0xBEEF0000 | rs) << where;
    }
}

// MULXU.W, MULXS.W, DIVXU.W and DIVXS.W R1,ER0 over a spread of operands,
// with the results the system defines for overflow and division by zero.
TEST(H8300hArithmetic, WordMultipliesAndDivisions) {
  Rig mulxu({0x52, 0x10}), mulxs({0x01, 0xC0, 0x52, 0x10}), divxu({0x53, 0x10}), divxs({0x01, 0xD0, 0x53, 0x10});
  std::vector<uint32_t> wide = {0, 1, 7, 0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x12345678, 0x7FFFFFFF, 0x80000000,
                                0x80000001, 0xFFFF0000, 0xFFFFFF9C, 0xFFFFFFFF};
  std::vector<uint32_t> narrow = {0, 1, 2, 3, 7, 0x7F, 0x80, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF};
  uint32_t seed = 5;
  for (int i = 0; i < 30; ++i) {
    wide.push_back(seed = seed * 1664525u + 1013904223u);
    narrow.push_back((seed = seed * 1664525u + 1013904223u) >> 16);
  }
  for (uint32_t n : wide)
    for (uint32_t d : narrow) {
      const uint8_t in = I | H | V | C;
      const std::string where = at(n, d, in);
      // Products: unsigned leaves every flag; signed sets N from the sign and Z.
      ASSERT_EQ(int(mulxu.run(n, 0xABCD0000 | d, in | N)), int(in | N)) << where;
      ASSERT_EQ(mulxu.er0(), (n & 0xFFFF) * d) << where;
      const int64_t p = int64_t(int16_t(n & 0xFFFF)) * int16_t(d);
      ASSERT_EQ(int(mulxs.run(n, 0xABCD0000 | d, in | N | Z)), int(in | (p < 0 ? N : 0) | (p == 0 ? Z : 0))) << where;
      ASSERT_EQ(mulxs.er0(), uint32_t(p)) << where;
      // Unsigned quotient in R0, remainder in E0; by zero: quotient 0 and the
      // dividend's low word as remainder.
      ASSERT_EQ(int(divxu.run(n, d, in)), int(in | (d & 0x8000 ? N : 0) | (d == 0 ? Z : 0))) << where;
      const uint32_t uq = d ? (n / d) & 0xFFFF : 0, ur = d ? (n % d) & 0xFFFF : n & 0xFFFF;
      ASSERT_EQ(divxu.er0(), ur << 16 | uq) << where;
      // Signed toward zero, the remainder with the dividend's sign; by zero
      // only Z changes, except that a zero dividend gives quotient 1.
      const int64_t sn = int32_t(n), sd = int16_t(d);
      uint8_t f = uint8_t(in | (d == 0 ? Z : 0));
      uint32_t want = n;
      if (d != 0) {
        if (((n >> 31) & 1) != ((d >> 15) & 1)) f |= N;
        want = (uint32_t(sn % sd) & 0xFFFF) << 16 | (uint32_t(sn / sd) & 0xFFFF);
      } else if (n == 0) {
        want = 1;
      }
      ASSERT_EQ(int(divxs.run(n, d, in)), int(f)) << where;
      ASSERT_EQ(divxs.er0(), want) << where;
      if (d == 0 && n != 0) {
        ASSERT_EQ(int(divxs.run(n, d, in | N)), int(in | N | Z)) << "N kept " << where;
      }
    }
}

// Every bit operation on R0L for every bit number, byte and carry in, with
// the bit number in the instruction and (for BSET, BNOT, BCLR, BTST) in R1L.
TEST(H8300hArithmetic, BitOperationsOfEveryBitAndByte) {
  enum Kind { set, inv, clr, tst, st, ist, bor, bior, bxor, bixor, band, biand, ld, ild };
  struct Form {
    const char* name;
    uint8_t b0, b1;  // b1 without the bit number (bits 6-4)
    Kind kind;
  };
  const Form forms[] = {
      {"bset", 0x70, 0x08, set},   {"bnot", 0x71, 0x08, inv},   {"bclr", 0x72, 0x08, clr},  {"btst", 0x73, 0x08, tst},
      {"bst", 0x67, 0x08, st},     {"bist", 0x67, 0x88, ist},   {"bor", 0x74, 0x08, bor},   {"bior", 0x74, 0x88, bior},
      {"bxor", 0x75, 0x08, bxor},  {"bixor", 0x75, 0x88, bixor}, {"band", 0x76, 0x08, band}, {"biand", 0x76, 0x88, biand},
      {"bld", 0x77, 0x08, ld},     {"bild", 0x77, 0x88, ild},
  };
  for (const Form& f : forms)
    for (int by_reg = 0; by_reg < 2; ++by_reg) {
      if (by_reg && f.kind > tst) continue;
      for (unsigned n = 0; n < 8; ++n) {
        // By register: 60-63 with R1L (9) naming the bit, R0L (8) the operand.
        Rig rig(by_reg ? std::vector<uint8_t>{uint8_t(0x60 + f.kind), 0x98}
                       : std::vector<uint8_t>{f.b0, uint8_t(f.b1 | n << 4)});
        SCOPED_TRACE(std::string(f.name) + (by_reg ? " by R1L" : "") + " #" + std::to_string(n));
        for (uint32_t v = 0; v < 256; v += 3)
          for (uint8_t in : {uint8_t(I), uint8_t(I | C), uint8_t(I | Z | N | V), uint8_t(I | C | Z | H)}) {
            const bool bit = (v >> n) & 1, c = in & C;
            uint32_t r = v;
            uint8_t want = in;
            switch (f.kind) {
              case set: r |= 1u << n; break;
              case inv: r ^= 1u << n; break;
              case clr: r &= ~(1u << n); break;
              case tst: want = uint8_t(bit ? (in & ~Z) : (in | Z)); break;
              case st: r = c ? (v | 1u << n) : (v & ~(1u << n)); break;
              case ist: r = c ? (v & ~(1u << n)) : (v | 1u << n); break;
              default: {
                const bool out = f.kind == bor ? (c || bit) : f.kind == bior ? (c || !bit)
                               : f.kind == bxor ? (c != bit) : f.kind == bixor ? (c == bit)
                               : f.kind == band ? (c && bit) : f.kind == biand ? (c && !bit)
                               : f.kind == ld ? bit : !bit;
                want = uint8_t(out ? (in | C) : (in & ~C));
              }
            }
            // R1L holds the bit number in its low three bits; its other bits do not count.
            const uint32_t er1 = by_reg ? (0xF8 | n) : 0x1234;
            ASSERT_EQ(int(rig.run(0x5500 | v, er1, in)), int(want)) << at(v, n, in);
            ASSERT_EQ(rig.er0(), 0x5500 | (r & 0xFF)) << at(v, n, in);
          }
      }
    }
}

// The adjustment of DAA by the table of C, H and the two digits.
unsigned daa_adjust(bool c, bool h, unsigned hi, unsigned lo) {
  struct Row {
    bool c, h;
    unsigned hi_lo, hi_hi, lo_lo, lo_hi, adj;
  };
  static const Row rows[] = {
      {0, 0, 0, 9, 0, 9, 0x00},     {0, 0, 0xA, 15, 0, 9, 0x60},  {0, 0, 0, 8, 0xA, 15, 0x06},
      {0, 0, 9, 15, 0xA, 15, 0x66}, {0, 1, 0, 9, 0, 3, 0x06},     {0, 1, 0xA, 15, 0, 3, 0x66},
      {0, 1, 0, 15, 4, 15, 0x00},   {1, 0, 0, 2, 0, 9, 0x60},     {1, 0, 0, 2, 0xA, 15, 0x66},
      {1, 0, 3, 15, 0, 15, 0x00},   {1, 1, 0, 3, 0, 3, 0x66},
  };
  for (const Row& r : rows)
    if (r.c == c && r.h == h && hi >= r.hi_lo && hi <= r.hi_hi && lo >= r.lo_lo && lo <= r.lo_hi) return r.adj;
  return 0;
}

TEST(H8300hArithmetic, DecimalAdjustmentsOfEveryByteByTheirTables) {
  Rig daa({0x0F, 0x08}), das({0x1F, 0x08});
  for (uint32_t v = 0; v < 256; ++v)
    for (uint8_t ch : {uint8_t(0), uint8_t(C), uint8_t(H), uint8_t(C | H)}) {
      const bool c = ch & C, h = ch & H;
      const unsigned hi = v >> 4, lo = v & 15;
      for (uint8_t rest : {uint8_t(I), uint8_t(I | V | N | Z)}) {
        const uint8_t in = uint8_t(rest | ch);
        SCOPED_TRACE(at(v, 0, in));
        // DAA: C set when 0x60 or 0x66 is added, else kept; H kept; V cleared.
        const unsigned adj = daa_adjust(c, h, hi, lo);
        const uint32_t r = (v + adj) & 0xFF;
        const uint8_t want = uint8_t((in & (I | H)) | ((adj & 0x60) || c ? C : 0) | (r & 0x80 ? N : 0) | (r ? 0 : Z));
        EXPECT_EQ(int(daa.run(v, 0, in)), int(want));
        EXPECT_EQ(daa.er0(), r);
        // DAS: C kept; N, Z of the result; V and H of the addition of the adjustment.
        unsigned sadj = 0;
        if (!c && h && lo >= 6 && hi <= 8) sadj = 0xFA;
        else if (c && !h && lo <= 9 && hi >= 7) sadj = 0xA0;
        else if (c && h && lo >= 6 && hi >= 6) sadj = 0x9A;
        const uint8_t add = arith_flags(v, sadj, 0, 8, false, uint8_t(in & I));
        EXPECT_EQ(int(das.run(v, 0, in)), int((add & ~C) | (in & C)));
        EXPECT_EQ(das.er0(), (v + sadj) & 0xFF);
      }
    }
}

// The byte shifts and rotates by one of R0L for every byte and carry in.
TEST(H8300hArithmetic, ByteShiftsAndRotatesOfEveryByte) {
  struct Form {
    const char* name;
    uint8_t b0, b1;
  };
  const Form forms[] = {{"shll", 0x10, 0x08}, {"shal", 0x10, 0x88}, {"shlr", 0x11, 0x08}, {"shar", 0x11, 0x88},
                        {"rotxl", 0x12, 0x08}, {"rotl", 0x12, 0x88}, {"rotxr", 0x13, 0x08}, {"rotr", 0x13, 0x88}};
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    Rig rig({f.b0, f.b1});
    const std::string n = f.name;
    for (uint32_t v = 0; v < 256; ++v)
      for (uint32_t cin : {0u, 1u}) {
        uint32_t r = 0, cout = 0;
        if (n == "shll" || n == "shal") r = v << 1, cout = v >> 7;
        else if (n == "shlr") r = v >> 1, cout = v & 1;
        else if (n == "shar") r = (v >> 1) | (v & 0x80), cout = v & 1;
        else if (n == "rotxl") r = (v << 1) | cin, cout = v >> 7;
        else if (n == "rotl") r = (v << 1) | (v >> 7), cout = v >> 7;
        else if (n == "rotxr") r = (v >> 1) | (cin << 7), cout = v & 1;
        else r = (v >> 1) | ((v & 1) << 7), cout = v & 1;
        r &= 0xFF;
        // V only for SHAL: the sign changed.
        const bool ov = n == "shal" && ((v ^ r) & 0x80);
        const uint8_t in = uint8_t(I | H | V | (cin ? C : 0));
        const uint8_t want = uint8_t(I | H | (r & 0x80 ? N : 0) | (r ? 0 : Z) | (ov ? V : 0) | (cout ? C : 0));
        ASSERT_EQ(int(rig.run(v, 0, in)), int(want)) << at(v, cin, in);
        ASSERT_EQ(rig.er0(), r) << at(v, cin, in);
      }
  }
}


// A bare CPU built with the H8S additions (for the shifts by two), one
// instruction at 0x1000 run alone from given registers.
struct BareRig {
  std::unique_ptr<emu::Bus24> bus = std::make_unique<emu::Bus24>();
  std::unique_ptr<h8300h::Cpu> cpu;
  explicit BareRig(const std::vector<uint8_t>& code) {
    bus->map(0, 0x10000, emu::kMemory, nullptr, 0, 0);
    bus->memory[2] = 0x10;  // reset vector 0x1000
    std::copy(code.begin(), code.end(), bus->memory.get() + 0x1000);
    cpu = std::make_unique<h8300h::Cpu>(*bus, true);
    cpu->reset();
  }
  uint8_t run(uint32_t er0, uint32_t er1, uint8_t ccr) {
    cpu->er[0] = er0;
    cpu->er[1] = er1;
    cpu->ccr = ccr;
    cpu->pc = 0x1000;
    cpu->run_slice(0);
    return cpu->ccr;
  }
};

// Operands at the edges of every size: signs, half-carry digits, carries.
std::vector<uint32_t> edge_values() {
  std::vector<uint32_t> v = {0,          1,          2,          3,          0x0F,       0x3F,       0x40,
                             0x7E,       0x7F,       0x80,       0x81,       0xBF,       0xC0,       0xFE,
                             0xFF,       0x100,      0xFFF,      0x3FFF,     0x4000,     0x7FFE,     0x7FFF,
                             0x8000,     0x8001,     0xBFFF,     0xC000,     0xFFFE,     0xFFFF,     0x10000,
                             0x0FFFFFFF, 0x3FFFFFFF, 0x40000000, 0x7FFFFFFE, 0x7FFFFFFF, 0x80000000, 0x80000001,
                             0xBFFFFFFF, 0xC0000000, 0xFFFFFFFE, 0xFFFFFFFF};
  uint32_t seed = 7;
  for (int i = 0; i < 24; ++i) v.push_back(seed = seed * 1664525u + 1013904223u);
  return v;
}

// Every shift and rotate of R0L, R0 and ER0 by one and by two places, the
// result and the condition codes worked out from the definition over the
// operand taken as a whole (rotations through C as a bits + 1 wide ring).
TEST(H8300hArithmetic, ShiftsAndRotatesOfEverySizeByOneAndTwo) {
  const char* const names[8] = {"shll", "shal", "shlr", "shar", "rotxl", "rotl", "rotxr", "rotr"};
  struct Size {
    int bits;
    uint8_t field, reg;
  };
  const Size sizes[] = {{8, 0x00, 8}, {16, 0x10, 0}, {32, 0x30, 0}};
  for (int k = 0; k < 8; ++k)
    for (const Size& sz : sizes)
      for (unsigned count : {1u, 2u}) {
        const std::string n = names[k];
        SCOPED_TRACE(n + " bits " + std::to_string(sz.bits) + " by " + std::to_string(count));
        BareRig rig({uint8_t(0x10 + k / 2), uint8_t((k & 1) << 7 | (count == 2 ? 0x40 : 0) | sz.field | sz.reg)});
        const int bits = sz.bits;
        const uint64_t mask = (uint64_t(1) << bits) - 1;
        const uint32_t keep = bits == 8 ? 0xFFFFFF00u : bits == 16 ? 0xFFFF0000u : 0;
        int bad = 0;
        for (uint32_t a : edge_values())
          for (uint32_t cin : {0u, 1u}) {
            const uint64_t v = a & mask;
            uint64_t r = 0, cout = 0;
            if (n == "shll" || n == "shal") r = v << count, cout = (v >> (bits - count)) & 1;
            else if (n == "shlr") r = v >> count, cout = (v >> (count - 1)) & 1;
            else if (n == "shar") r = uint64_t(sx(uint32_t(v), bits) >> count), cout = (v >> (count - 1)) & 1;
            else if (n == "rotl") r = (v << count) | (v >> (bits - count)), cout = (v >> (bits - count)) & 1;
            else if (n == "rotr") r = (v >> count) | (v << (bits - count)), cout = (v >> (count - 1)) & 1;
            else {
              // C above the operand's top bit: a ring of bits + 1.
              const uint64_t ring = uint64_t(cin) << bits | v, rmask = (mask << 1) | 1;
              const uint64_t turned = n == "rotxl" ? ((ring << count) | (ring >> (bits + 1 - count))) & rmask
                                                   : ((ring >> count) | (ring << (bits + 1 - count))) & rmask;
              r = turned, cout = turned >> bits;
            }
            r &= mask;
            // SHAL: V when the sign changes in either step.
            bool ov = false;
            if (n == "shal") {
              const uint64_t msb = uint64_t(1) << (bits - 1);
              uint64_t x = v;
              for (unsigned i = 0; i < count; ++i) {
                const uint64_t y = (x << 1) & mask;
                if ((x ^ y) & msb) ov = true;
                x = y;
              }
            }
            const uint8_t in = uint8_t(I | H | V | Z | (cin ? C : 0));
            const uint8_t want = uint8_t(I | H | ((r >> (bits - 1)) & 1 ? N : 0) | (r ? 0 : Z) | (ov ? V : 0) |
                                         (cout ? C : 0));
            const uint8_t got = rig.run(a, 0, in);
            const uint32_t want_r0 = (a & keep) | uint32_t(r);
            if ((got != want || rig.cpu->er[0] != want_r0) && bad++ < 5)
              ADD_FAILURE() << at(a, cin, in) << ": ccr " << std::hex << int(got) << " want " << int(want)
                            << ", er0 " << rig.cpu->er[0] << " want " << want_r0;
          }
      }
}

// The one-operand and immediate forms of words and long words (and the byte
// immediates) over the edge values: INC and DEC by 1 and 2, NEG, NOT, EXTU,
// EXTS, ADD, SUB, CMP, AND, OR and XOR with an immediate and the logic
// operations between registers.
TEST(H8300hArithmetic, OneOperandAndImmediateFormsOfEverySize) {
  enum Kind { inc, dec, neg, inv, extu, exts, add, sub, cmp, andk, ork, xork };
  struct Form {
    const char* name;
    std::vector<uint8_t> code;  // operand b (if any) comes from the code or ER1
    Kind kind;
    int bits;
    uint32_t n = 0;       // INC/DEC amount
    bool imm = false;     // b is the immediate below, not ER1
    uint32_t b = 0;
  };
  const std::vector<Form> forms = {
      {"inc.w #1", {0x0B, 0x50}, inc, 16, 1},          {"inc.w #2", {0x0B, 0xD0}, inc, 16, 2},
      {"inc.l #1", {0x0B, 0x70}, inc, 32, 1},          {"inc.l #2", {0x0B, 0xF0}, inc, 32, 2},
      {"dec.w #1", {0x1B, 0x50}, dec, 16, 1},          {"dec.w #2", {0x1B, 0xD0}, dec, 16, 2},
      {"dec.l #1", {0x1B, 0x70}, dec, 32, 1},          {"dec.l #2", {0x1B, 0xF0}, dec, 32, 2},
      {"neg.w", {0x17, 0x90}, neg, 16},                {"neg.l", {0x17, 0xB0}, neg, 32},
      {"not.b", {0x17, 0x08}, inv, 8},                 {"not.w", {0x17, 0x10}, inv, 16},
      {"not.l", {0x17, 0x30}, inv, 32},                {"extu.w", {0x17, 0x50}, extu, 16},
      {"extu.l", {0x17, 0x70}, extu, 32},              {"exts.w", {0x17, 0xD0}, exts, 16},
      {"exts.l", {0x17, 0xF0}, exts, 32},              {"add.b #0x80", {0x88, 0x80}, add, 8, 0, true, 0x80},
      {"add.b #0x0f", {0x88, 0x0F}, add, 8, 0, true, 0x0F},
      {"cmp.b #0x7f", {0xA8, 0x7F}, cmp, 8, 0, true, 0x7F},
      {"add.w #0x8fff", {0x79, 0x10, 0x8F, 0xFF}, add, 16, 0, true, 0x8FFF},
      {"sub.w #0x0001", {0x79, 0x30, 0x00, 0x01}, sub, 16, 0, true, 0x0001},
      {"cmp.w #0x8000", {0x79, 0x20, 0x80, 0x00}, cmp, 16, 0, true, 0x8000},
      {"add.l #0x0fffffff", {0x7A, 0x10, 0x0F, 0xFF, 0xFF, 0xFF}, add, 32, 0, true, 0x0FFFFFFF},
      {"sub.l #0x80000000", {0x7A, 0x30, 0x80, 0x00, 0x00, 0x00}, sub, 32, 0, true, 0x80000000},
      {"cmp.l #0xffffffff", {0x7A, 0x20, 0xFF, 0xFF, 0xFF, 0xFF}, cmp, 32, 0, true, 0xFFFFFFFF},
      {"and.b #0xc3", {0xE8, 0xC3}, andk, 8, 0, true, 0xC3},
      {"or.w #0x8001", {0x79, 0x40, 0x80, 0x01}, ork, 16, 0, true, 0x8001},
      {"xor.l #0xffff0000", {0x7A, 0x50, 0xFF, 0xFF, 0x00, 0x00}, xork, 32, 0, true, 0xFFFF0000},
      {"and.w r1,r0", {0x66, 0x10}, andk, 16},         {"or.l er1,er0", {0x01, 0xF0, 0x64, 0x10}, ork, 32},
      {"xor.b r1l,r0l", {0x15, 0x98}, xork, 8},        {"and.l er1,er0", {0x01, 0xF0, 0x66, 0x10}, andk, 32},
  };
  const std::vector<uint32_t> values = edge_values();
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    BareRig rig(f.code);
    const int bits = f.bits;
    const uint64_t mask = (uint64_t(1) << bits) - 1;
    const uint32_t keep = bits == 8 ? 0xFFFFFF00u : bits == 16 ? 0xFFFF0000u : 0;
    const uint64_t msb = uint64_t(1) << (bits - 1);
    int bad = 0;
    for (uint32_t a : values)
      for (uint32_t b1 : f.imm ? std::vector<uint32_t>{0} : values)
        for (uint8_t in : {uint8_t(I), uint8_t(I | H | N | Z | V | C)}) {
          // A byte operand from R1L sits in the low byte of ER1; R0L likewise.
          const uint64_t v = a & mask, b = (f.imm ? f.b : b1) & mask;
          uint64_t r = v;
          uint8_t want = 0;
          auto nz = [&](uint64_t x) { return uint8_t((x & msb ? N : 0) | (x ? 0 : Z)); };
          switch (f.kind) {
            case inc:
            case dec: {
              const int64_t s = sx(uint32_t(v), bits) + (f.kind == inc ? int64_t(f.n) : -int64_t(f.n));
              r = uint64_t(s) & mask;
              want = uint8_t((in & (I | H | C)) | nz(r) | (fits(s, bits) ? 0 : V));
              break;
            }
            case neg:
              r = (0 - v) & mask;
              want = arith_flags(0, uint32_t(v), 0, bits, true, uint8_t(in & I));
              break;
            case inv:
              r = ~v & mask;
              want = uint8_t((in & (I | H | C)) | nz(r));
              break;
            case extu:
            case exts: {
              const int half = bits / 2;
              const uint64_t low = v & ((uint64_t(1) << half) - 1);
              r = f.kind == extu ? low : uint64_t(sx(uint32_t(low), half)) & mask;
              want = uint8_t((in & (I | H | C)) | nz(r));
              break;
            }
            case add:
            case sub:
            case cmp:
              r = f.kind == add ? (v + b) & mask : f.kind == sub ? (v - b) & mask : v;
              want = arith_flags(uint32_t(v), uint32_t(b), 0, bits, f.kind != add, uint8_t(in & I));
              break;
            case andk:
            case ork:
            case xork:
              r = f.kind == andk ? (v & b) : f.kind == ork ? (v | b) : (v ^ b);
              want = uint8_t((in & (I | H | C)) | nz(r));
              break;
          }
          const uint8_t got = rig.run(a, b1, in);
          const uint32_t want_r0 = (a & keep) | uint32_t(r);
          if ((got != want || rig.cpu->er[0] != want_r0) && bad++ < 5)
            ADD_FAILURE() << at(a, uint32_t(b), in) << ": ccr " << std::hex << int(got) << " want " << int(want)
                          << ", er0 " << rig.cpu->er[0] << " want " << want_r0;
        }
  }
}

}  // namespace arith
}  // namespace
