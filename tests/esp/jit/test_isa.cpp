// Not under the sanitizers: generated code on records of the test's own; no outside data.
// The code generator's arithmetic primitives, run on the machine's own back
// end, against the interpreter's documented semantics.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "esp/interpreter.h"
#include "jit/jit_test.hpp"

namespace {

using esp::Cond;
using esp::Shift;
using esp_test::Probe;
using esp_test::TestIsa;

struct Rec {
  int32_t in[8] = {};
  int32_t out[8] = {};
  int32_t sources[8] = {};
  int32_t ports[8] = {};
  uint8_t savedMode = 0;
  int16_t scaled[1024] = {};
  uint8_t shifts[1024] = {};
};

constexpr int32_t kIn = offsetof(Rec, in), kOut = offsetof(Rec, out), kSources = offsetof(Rec, sources),
                  kPorts = offsetof(Rec, ports), kSavedMode = offsetof(Rec, savedMode),
                  kTable = offsetof(Rec, scaled);
// Generated code gets one base register for both tables, set to kTable by pointers(), so the shift
// bytes must start exactly 1024 * 2 bytes after the first scaled coefficient. A field put between
// the two arrays, or padding, would break that distance.
static_assert(offsetof(Rec, shifts) - offsetof(Rec, scaled) == 2048);

// x20, x23 and x24 point into the record as the runtime, coefficient table and core block would.
void pointers(TestIsa& a) {
  // All three pointers derive from the frame register, which holds the record's address, so this
  // has to run before any emitted code that reads the tables, ports or sources through them.
  a.mov(esp::reg::runtime, esp::reg::frame, true);
  a.mov(esp::reg::core, esp::reg::frame, true);
  a.add(esp::reg::coefficients, esp::reg::frame, kTable, true);
}

int32_t in32(int i) { return kIn + 4 * i; }
int32_t out32(int i) { return kOut + 4 * i; }

// The registers a value may sit in: scratch, history, accumulator and lastOperand.
constexpr int kRegisters[] = {0, 3, 9, 12, 16, 26, 27, 29};

TEST(EspIsa, SaturationClampsTo24BitsInEveryRegister) {
  struct Case {
    int32_t in, out;
  };
  // Both 24-bit limits and the first value beyond each, then the extremes of a 30-bit accumulator,
  // 0x1fffffff and -0x20000000. Values already in range, such as 0x12345 and -1, must come through
  // unchanged.
  const Case cases[] = {{0x7fffff, 0x7fffff},    {-0x800000, -0x800000}, {0x800000, 0x7fffff},
                        {-0x800001, -0x800000}, {0x1fffffff, 0x7fffff}, {0, 0},
                        {-1, -1},               {-0x20000000, -0x800000}, {0x12345, 0x12345}};
  for (int r : kRegisters) {
    // The register number is fixed when the code is emitted, so every register needs its own
    // kernel; the cases then run as data through that one kernel.
    Probe<Rec> p([&](TestIsa& a) {
      a.ldr(r, esp::reg::frame, in32(0), 4);
      a.saturate(r);
      a.str(r, esp::reg::frame, out32(0), 4);
    });
    ASSERT_TRUE(p);
    for (const Case& c : cases) {
      Rec rec;
      rec.in[0] = c.in;
      p(rec);
      EXPECT_EQ(rec.out[0], c.out) << "register " << r << " value " << c.in;
    }
  }
}

// One product configuration against the interpreter's accumulate:
// wrap30((load ? 0 : acc) + ((sext24(v) * c) >> shift)).
struct ProductShape {
  // load drops the old accumulator instead of adding to it. clean promises that the value is
  // already sign-extended from 24 bits, a promise the test has to keep when it draws inputs.
  bool load, clean;
  esp::CoefficientFrom from;
  // -1 means nothing is known about the value. Otherwise the value is exactly 1 << exponent, known
  // while the code is emitted.
  int exponent;
  // d receives the result, a holds the old accumulator and b holds the value to be multiplied.
  int d, a, b;
};

TEST(EspIsa, ProductsMatchTheInterpretersAccumulate) {
  std::vector<ProductShape> shapes;
  for (bool load : {false, true})
    for (bool clean : {false, true})
      for (auto from : {esp::CoefficientFrom::table, esp::CoefficientFrom::register1}) {
        // Here the result goes to a register of its own, while the next shape has d equal to a, so
        // it accumulates in place. An emitter that wrote d before its last read of a would fail
        // there.
        shapes.push_back({load, clean, from, -1, 13, 26, 29});
        shapes.push_back({load, clean, from, -1, 26, 26, 0});
      }
  for (bool load : {false, true})
    for (int e : {4, 10, 16, 22}) shapes.push_back({load, true, esp::CoefficientFrom::table, e, 17, 27, 0});
  std::mt19937 rng(7);
  constexpr uint32_t step = 37;
  for (const ProductShape& s : shapes) {
    Probe<Rec> p([&](TestIsa& a) {
      pointers(a);
      a.ldr(s.a, esp::reg::frame, in32(0), 4);
      a.ldr(s.b, esp::reg::frame, in32(1), 4);
      // Register 1 is used by none of the shapes for d, a or b, so loading the coefficient here
      // overwrites no operand.
      if (s.from == esp::CoefficientFrom::register1) a.ldr(1, esp::reg::frame, in32(2), 4);
      a.emitProduct(s.d, s.a, s.b, s.load, s.clean, step, s.from, s.exponent);
      // The comparison is made modulo 2^30: whatever emitProduct leaves in bits 30 and 31 is
      // replaced by copies of bit 29, as wrap30 does on the expected side.
      a.sbfx(s.d, s.d, 0, 30);
      a.str(s.d, esp::reg::frame, out32(0), 4);
    });
    ASSERT_TRUE(p);
    for (int i = 0; i < 300; ++i) {
      Rec rec;
      const int32_t acc = esp::wrap30(int32_t(rng()));
      const int32_t c = int8_t(rng());
      const uint32_t shift = esp::shiftForCode(rng());
      int32_t v = s.exponent >= 0 ? (1 << s.exponent) : int32_t(rng());
      if (s.clean) v = esp::sext24(v);
      // The first round forces the most negative 24-bit value, which random draws would hardly
      // ever produce.
      if (i == 0 && s.exponent < 0) v = s.clean ? -0x800000 : int32_t(0xff800000u);
      rec.in[0] = acc;
      rec.in[1] = v;
      rec.in[2] = c;
      if (s.from == esp::CoefficientFrom::register1) {
        rec.scaled[step] = int16_t(int8_t(rng()) * 4);  // must not be read
      } else {
        // The table holds the coefficient scaled up so that a fixed shift of 7 gives the same
        // result as the real shift. With c = 17 and shift 5 the entry is 17 * 4 = 68, and (v * 68)
        // >> 7 equals (v * 17) >> 5. The largest magnitude, 128 * 128 = 16384, still fits in 16
        // bits.
        rec.scaled[step] = int16_t(c * (1 << (7 - shift)));
      }
      // The shift is stored for both coefficient sources, because the one in register 1 is
      // unscaled and still needs it.
      rec.shifts[step] = uint8_t(shift);
      p(rec);
      // This stays within int32_t: the product is at most 2^23 * 2^7 = 2^30 in magnitude, and the
      // accumulator adds at most 2^29.
      const int32_t expected = esp::wrap30((s.load ? 0 : acc) + ((esp::sext24(v) * c) >> shift));
      ASSERT_EQ(rec.out[0], expected) << "load " << s.load << " clean " << s.clean << " register coefficient "
                                      << (s.from == esp::CoefficientFrom::register1) << " exponent " << s.exponent
                                      << " v " << v << " c " << c << " shift " << shift << " acc " << acc;
    }
  }
}

TEST(EspIsa, BlockEndWrapsDirtyValuesAndRestoresTheCanonicalRegisters) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    esp::AccumulatorPlan plan;
    int perm[4] = {0, 1, 2, 3};
    std::shuffle(perm, perm + 4, rng);
    // Value i of the accumulator starts in the canonical register numbered perm[i] and must end in
    // number i. With perm = {2, 0, 1, 3}, value 0 is loaded from in[2] and must come out in
    // out[0]. Such permutations contain cycles, so a move that overwrites a register before it has
    // been read shows up as a wrong value.
    for (int i = 0; i < 4; ++i) plan.regs[i] = esp::reg::canonicalA[perm[i]];
    plan.liveMask = uint8_t(rng() & 15);
    // Dirty bits are indexed by machine register as it stands before the moves, while liveMask is
    // indexed by value number. Mixing up the two would wrap the wrong value.
    const uint32_t dirty = rng() & ((1u << 12) | (1u << 13) | (1u << 14) | (1u << 26));
    Probe<Rec> p([&](TestIsa& a) {
      for (int i = 0; i < 4; ++i) a.ldr(esp::reg::canonicalA[i], esp::reg::frame, in32(i), 4);
      a.normalizeAccumulator(plan, esp::reg::canonicalA, dirty);
      for (int i = 0; i < 4; ++i) a.str(esp::reg::canonicalA[i], esp::reg::frame, out32(i), 4);
    });
    ASSERT_TRUE(p);
    Rec rec;
    for (int i = 0; i < 4; ++i) rec.in[i] = int32_t(rng());
    p(rec);
    for (int i = 0; i < 4; ++i) {
      // A value that is not live has no defined content after the block, so its register is not
      // compared.
      if (!(plan.liveMask >> i & 1)) continue;
      const int r = plan.regs[i];
      const int32_t held = rec.in[perm[i]];
      // The inputs are full 32-bit numbers, so a wrap done on a register not marked dirty would be
      // caught as well as one left out.
      const int32_t expected = (dirty >> r & 1) ? esp::wrap30(held) : held;
      EXPECT_EQ(rec.out[i], expected) << "round " << round << " value " << i << " from w" << r;
    }
  }
}

TEST(EspIsa, CoefficientModesAndSelectorsMatchTheInterpreter) {
  struct Known {
    int mode;
    int32_t in, out;
  };
  // Worked values for the modes: 16 flips the low 23 bits, so 0x123456 becomes 0x6dcba9 and -1
  // becomes -0x800000; 8 flips all bits, so 0 becomes -1; 0 changes nothing.
  const Known known[] = {{16, 0x123456, 0x6dcba9}, {16, -1, -0x800000}, {8, 0, -1}, {8, 0x7fffff, -0x800000},
                         {0, 0x123456, 0x123456},  {16, 0x7fffff, 0},   {16, -0x800000, -1}};
  for (const Known& k : known) {
    Probe<Rec> p([&](TestIsa& a) {
      a.ldr(1, esp::reg::frame, in32(0), 4);
      a.transformCoefficient(k.mode);
      a.str(1, esp::reg::frame, out32(0), 4);
    });
    ASSERT_TRUE(p);
    Rec rec;
    rec.in[0] = k.in;
    p(rec);
    EXPECT_EQ(rec.out[0], k.out) << "mode " << k.mode << " of " << k.in;
  }

  // The run-time selector, with the mode known or read from savedMode.
  esp::Interpreter<17> chip;
  const int32_t ports[6] = {0x123456, -1, 0x7fffff, -0x800000, 0, 0x5a5a5a};
  for (int i = 0; i < 6; ++i) chip.runtime->ports[i] = ports[i];
  chip.runtime->eram.offsetRegister = 0x3abcdef;
  Rec base;
  for (int i = 0; i < 6; ++i) base.sources[i] = ports[i];
  // Source 6 is the low 12 bits of the offset register moved up by 11: 0xdef << 11 = 0x6f7800. The
  // largest possible result, 0x7ff800, is still a positive 24-bit number.
  base.sources[6] = int32_t(uint32_t(0x3abcdef & 0xfff) << 11);
  base.sources[7] = ports[5];
  // -1 makes the kernel read the mode from savedMode at run time; the others are fixed when the
  // code is emitted.
  for (int mode : {-1, 0, 8, 16, 24}) {
    Probe<Rec> p([&](TestIsa& a) {
      pointers(a);
      a.ldr(1, esp::reg::frame, in32(0), 4);
      // Register 1 carries the selector in and the coefficient out.
      a.coefficient(mode, kSources, kSavedMode);
      a.str(1, esp::reg::frame, out32(0), 4);
    });
    ASSERT_TRUE(p);
    for (uint8_t saved : {0, 8, 16, 24})
      for (uint8_t sel = 0; sel < 8; ++sel) {
        Rec rec = base;
        rec.in[0] = sel;
        rec.savedMode = saved;
        p(rec);
        // With a fixed mode the saved one still runs through all four values, so a kernel that
        // wrongly looked at savedMode would differ from the interpreter.
        const uint8_t m = mode < 0 ? saved : uint8_t(mode);
        EXPECT_EQ(uint32_t(rec.out[0]), chip.coefficientValue(sel, m)) << "selector " << int(sel) << " mode " << int(m);
      }
  }
}

TEST(EspIsa, PortStoresSaturateIntoThePortAndItsCoefficientSource) {
  // 0x3fffffff shows why the order matters: wrapping to 30 bits first gives -1, which is stored as
  // -1, while saturating first would store 0x7fffff.
  const int32_t values[] = {0x1fffffff, -0x20000000, 0x123456, -5, 0x3fffffff};
  for (int port = 0; port < 8; ++port) {
    Probe<Rec> p([&](TestIsa& a) {
      pointers(a);
      a.ldr(13, esp::reg::frame, in32(0), 4);
      a.portStore(13, port, kPorts, kSources);
    });
    ASSERT_TRUE(p);
    for (int32_t v : values) {
      Rec rec;
      // Every word gets a known filler that differs by index, so a store to a wrong port or source
      // is noticed, not just a missing one.
      for (int i = 0; i < 8; ++i) rec.sources[i] = rec.ports[i] = 0x111 * (i + 1);
      rec.in[0] = v;
      p(rec);
      const int32_t stored = esp::sat24(esp::wrap30(v));
      for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(rec.ports[i], i == port ? stored : 0x111 * (i + 1)) << "port " << port << " word " << i;
        // Ports 0 to 5 are copied to the source of the same number, and port 5 also to source 7.
        // Ports 6 and 7 have no copy, so all sources must then keep their filler.
        const bool source = (i == port && port <= 5) || (i == 7 && port == 5);
        EXPECT_EQ(rec.sources[i], source ? stored : 0x111 * (i + 1)) << "port " << port << " source " << i;
      }
    }
  }
}

TEST(EspIsa, ConditionsSignSamplesAndBitFields) {
  struct CondCase {
    Cond c;
    int32_t a, b;
    int32_t taken;
  };
  // lo and ls compare unsigned: -1 against 12 is 0xffffffff against 12, so lo is not taken, though
  // a signed comparison would take it. lt and ge are the signed ones.
  const CondCase conds[] = {{Cond::eq, 0, 0, 1},  {Cond::eq, 1, 0, 0},  {Cond::ne, 1, 0, 1},   {Cond::lt, -1, 0, 1},
                            {Cond::lt, 0, 0, 0},  {Cond::ge, 0, 0, 1},  {Cond::ge, -1, 0, 0},  {Cond::lo, 5, 12, 1},
                            {Cond::lo, -1, 12, 0}, {Cond::ls, 12, 12, 1}, {Cond::ls, 13, 12, 0}};
  for (const CondCase& k : conds) {
    Probe<Rec> p([&](TestIsa& a) {
      a.ldr(2, esp::reg::frame, in32(0), 4);
      a.cmpImm(2, k.b);
      a.setCondition(4, k.c);
      a.str(4, esp::reg::frame, out32(0), 4);
    });
    ASSERT_TRUE(p);
    Rec rec;
    rec.in[0] = k.a;
    p(rec);
    EXPECT_EQ(rec.out[0], k.taken) << "condition " << int(k.c) << " of " << k.a << " against " << k.b;
  }

  // Sign samples land in the kernel's stack frame; lastOperand shifts arithmetically.
  Probe<Rec> p(
      [&](TestIsa& a) {
        a.ldr(26, esp::reg::frame, in32(0), 4);
        a.ldr(27, esp::reg::frame, in32(1), 4);
        a.predicateSample(26, 3);
        a.predicateSample(27, 17);
        a.ldr(5, esp::kSp, 3, 1);
        a.str(5, esp::reg::frame, out32(0), 4);
        a.ldr(5, esp::kSp, 17, 1);
        a.str(5, esp::reg::frame, out32(1), 4);
        a.ldr(esp::reg::lastOperand, esp::reg::frame, in32(2), 4);
        a.shiftLastInput(7);
        a.str(esp::reg::lastOperand, esp::reg::frame, out32(2), 4);
        a.ldr(6, esp::reg::frame, in32(3), 4);
        a.signedBits(7, 6, 16, 8);
        a.str(7, esp::reg::frame, out32(3), 4);
        a.bits(7, 6, 8, 2);
        a.str(7, esp::reg::frame, out32(4), 4);
        a.signedByte(7, 6, 0);
        a.str(7, esp::reg::frame, out32(5), 4);
      },
      32);
  ASSERT_TRUE(p);
  Rec rec;
  rec.in[0] = 0x20000000;  // bit 29 set: negative in 30 bits
  rec.in[1] = 0x1fffffff;
  rec.in[2] = -0x12345;
  // Three fields are cut from this word: bits 16 to 23 are 0xc3, read as -61; bits 8 and 9 of 0xf2
  // are 2, unsigned; the low byte 0xfe is -2.
  rec.in[3] = 0x00c3f2fe;
  p(rec);
  EXPECT_EQ(rec.out[0], 1);
  EXPECT_EQ(rec.out[1], 0);
  // The arithmetic shift rounds down: -74565 / 128 is about -582.5 and gives -583.
  EXPECT_EQ(rec.out[2], -0x12345 >> 7);
  EXPECT_EQ(rec.out[3], int8_t(0xc3));
  EXPECT_EQ(rec.out[4], 2);
  EXPECT_EQ(rec.out[5], -2);
}

TEST(EspIsa, ColdCodeIsFlushedBeforeItLeavesTheBranchReach) {
  if (!TestIsa::kArm64) GTEST_SKIP() << "x86-64 branches reach the whole kernel";
  Probe<Rec> p([&](TestIsa& a) {
    a.ldr(12, esp::reg::frame, in32(0), 4);
    a.saturate(12);
    a.str(12, esp::reg::frame, out32(0), 4);
    // Filler that moves the code far past the first test's reach.
    for (int i = 0; i < 786432 / 4; ++i) a.mov(5, 6);
    EXPECT_TRUE(a.coldCodeFar());
    a.ldr(13, esp::reg::frame, in32(1), 4);
    // This call has to emit the waiting clamp of register 12 before queuing its own, which leaves
    // one entry in clamps.
    a.saturate(13);
    EXPECT_EQ(a.clamps.size(), 1u);  // the first clamp went out before the second test
    a.str(13, esp::reg::frame, out32(1), 4);
  });
  ASSERT_TRUE(p);
  Rec rec;
  // Both inputs lie outside 24 bits, in opposite directions, so both out-of-line clamps really run
  // and a wrongly placed branch to either would show.
  rec.in[0] = 0x900000;
  rec.in[1] = -0x900000;
  p(rec);
  EXPECT_EQ(rec.out[0], 0x7fffff);
  EXPECT_EQ(rec.out[1], -0x800000);
}

// The check of placed code: a kernel keeps no call, no indirect branch and
// no branch out of its own words; returns and conditional branches stay.
TEST(EspIsa, PlacedCodeWithCallsOrBranchesOutIsRejected) {
  if (!TestIsa::kArm64) GTEST_SKIP() << "the check reads AArch64 encodings";
  constexpr uint32_t kNopWord = 0xd503201f;
  struct Case {
    const char* name;
    uint32_t word;  // placed at word 1 of four
    bool accepted;
  };
  // The low 26 bits of b and bl are a signed distance in words from the branch itself, which sits
  // at word 1. So 2 reaches word 3, the last; 3 reaches word 4, just outside; 0x3ffffff is -1 and
  // reaches word 0. bl is refused even though its target, word 2, is inside. Both conditional
  // branches aim 128 words ahead and are still accepted.
  const Case cases[] = {
      {"b to the last word", 0x14000002, true},
      {"b to itself", 0x14000000, true},
      {"b back to the first word", 0x17ffffff, true},
      {"b one past the end", 0x14000003, false},
      {"b before the start", 0x17fffffe, false},
      {"bl inside the code", 0x94000001, false},
      {"br x0", 0xd61f0000, false},
      {"blr x1", 0xd63f0020, false},
      {"ret", 0xd65f03c0, true},
      {"b.ne far beyond the code", 0x54001001, true},
      {"cbz w3 far beyond the code", 0x34001003, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t words[4] = {kNopWord, c.word, kNopWord, kNopWord};
    // The length is passed in bytes, 16 here, not as a number of words.
    EXPECT_EQ(TestIsa::codeAcceptable(words, sizeof words), c.accepted);
  }
}

}  // namespace
