// The core against qemu-m68k: the same program, assembled by binutils, runs
// in both and every register, the condition codes and a memory window are
// compared after each case.
#include "reference.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace mc68k_test;

namespace {

// Start state shared by every case of a seed: random data registers with
// edge values mixed in, address registers inside the window.
Case start_state(std::mt19937& rng, std::string code, uint32_t ccr_mask = 0x1F) {
  static const uint32_t edges[] = {0, 1, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  Case c;
  c.code = std::move(code);
  c.ccr_mask = ccr_mask;
  for (int i = 0; i < 7; ++i) {
    uint32_t r = rng();
    c.regs[i] = (r & 3) == 0 ? edges[rng() % 11] : (r & 3) == 1 ? rng() % 200 : rng();
  }
  c.regs[7] = rng() % 16;  // the index register of memory cases stays small
  for (int i = 8; i < 15; ++i) c.regs[i] = 160 + 16 * (i - 8) + (rng() % 4) * 2;
  c.regs[15] = 480;  // stack near the window's end
  c.ccr = rng() & 0x1F;
  c.window.resize(kWindow);
  for (auto& b : c.window) b = uint8_t(rng());
  return c;
}

void check(const std::vector<Case>& cases) {
  Tools tools = find_tools();
  if (!tools.missing.empty()) GTEST_SKIP() << tools.missing;
  Outcome o = run_both(tools, cases);
  ASSERT_TRUE(o.error.empty()) << o.error;
  ASSERT_EQ(o.reference.size(), cases.size() * kCaseOut) << "qemu-m68k gave no complete output";
  ASSERT_EQ(o.ours.size(), o.reference.size());
  int shown = 0;
  for (size_t k = 0; k < cases.size(); ++k) {
    std::string diff = compare_case(cases[k], k, o.ours.data() + k * kCaseOut, o.reference.data() + k * kCaseOut);
    if (!diff.empty() && shown++ < 20) ADD_FAILURE() << diff;
  }
}

const char* const kSizes[] = {"b", "w", "l"};

std::string dreg(std::mt19937& rng) { return "%d" + std::to_string(rng() % 7); }

// Register-only instructions: destinations are D0-D6 and A4-A6.
std::string reg_instr(std::mt19937& rng) {
  std::string s = kSizes[rng() % 3];
  std::string a = dreg(rng), b = dreg(rng);
  std::string an = "%a" + std::to_string(4 + rng() % 3);
  auto imm = [&](unsigned bits) { return "#" + std::to_string(rng() % (1u << bits)); };
  static const char* arith[] = {"add", "sub", "and", "or", "cmp", "addx", "subx"};
  static const char* unary[] = {"neg", "negx", "not", "clr", "tst"};
  static const char* shifts[] = {"asl", "asr", "lsl", "lsr", "rol", "ror", "roxl", "roxr"};
  static const char* bits[] = {"btst", "bchg", "bclr", "bset"};
  static const char* conds[] = {"t", "f", "hi", "ls", "cc", "cs", "ne", "eq", "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};
  switch (rng() % 27) {
    case 22: {  // divides by a non-zero register
      std::string d = "move.l #" + std::to_string(1 + rng() % 100000) + ",%d6\n\t";
      switch (rng() % 4) {
        case 0: return d + (rng() % 2 ? "divu.w %d6," : "divs.w %d6,") + a;
        case 1: return d + (rng() % 2 ? "divu.l %d6," : "divs.l %d6,") + a;
        case 2: return d + (rng() % 2 ? "divul.l %d6,%d5:" : "divsl.l %d6,%d5:") + a;
        default: return d + (rng() % 2 ? "divu.l %d6,%d5:" : "divs.l %d6,%d5:") + a;
      }
    }
    case 23: {  // BCD on decimal operands
      auto bcd = [&] { unsigned v = rng() % 100; return "#" + std::to_string((v / 10) << 4 | (v % 10)); };
      std::string set = "move.b " + bcd() + ",%d5\n\tmove.b " + bcd() + ",%d6\n\t";
      return set + (rng() % 3 == 0 ? "abcd %d5,%d6" : rng() % 2 ? "sbcd %d5,%d6" : "nbcd %d6");
    }
    case 24: return "move.w %d" + std::to_string(rng() % 7) + ",%ccr";
    case 25: return std::string(rng() % 2 ? "roxl." : "roxr.") + s + " " + a + "," + b;
    case 26: return rng() % 2 ? "negx." + s + " " + a : "subx." + s + " " + a + "," + b;
    case 0: case 1: return std::string(arith[rng() % 7]) + "." + s + " " + a + "," + b;
    case 2: return std::string(unary[rng() % 5]) + "." + s + " " + a;
    case 3: return "eor." + s + " " + a + "," + b;
    case 4: return std::string(shifts[rng() % 8]) + "." + s + " #" + std::to_string(1 + rng() % 8) + "," + a;
    case 5: return std::string(shifts[rng() % 8]) + "." + s + " " + a + "," + b;
    case 6: return std::string(bits[rng() % 4]) + " " + a + "," + b;
    case 7: return std::string(bits[rng() % 4]) + " " + imm(5) + "," + a;
    case 8: return std::string(rng() % 2 ? "addq." : "subq.") + s + " #" + std::to_string(1 + rng() % 8) + "," + a;
    case 9: return "moveq #" + std::to_string(int(rng() % 256) - 128) + "," + a;
    case 10: return std::string(rng() % 2 ? "mulu.w " : "muls.w ") + a + "," + b;
    case 11: {
      std::string op = rng() % 2 ? "mulu.l " : "muls.l ";
      return rng() % 2 ? op + a + "," + b : op + a + ",%d5:%d6";
    }
    case 12: return std::string(rng() % 2 ? "ext.w " : rng() % 2 ? "ext.l " : "extb.l ") + a;
    case 13: return "swap " + a;
    case 14: return std::string("s") + conds[rng() % 16] + " " + a;
    case 15: return std::string(rng() % 2 ? "adda." : "suba.") + (rng() % 2 ? "w " : "l ") + a + "," + an;
    case 16: return std::string("cmpa.") + (rng() % 2 ? "w " : "l ") + a + "," + an;
    case 17: return "move." + s + " " + a + "," + b;
    case 18: return std::string("movea.") + (rng() % 2 ? "w " : "l ") + a + "," + an;
    case 19: return "exg " + a + "," + (rng() % 2 ? b : an);
    case 20: return std::string(rng() % 2 ? "add." : rng() % 2 ? "sub." : "cmp.") + s + " #" + std::to_string(rng() & (s == "b" ? 0xFFu : s == "w" ? 0xFFFFu : 0xFFFFFFFFu)) + "," + a;
    default: {
      static const char* bf[] = {"bfextu", "bfexts", "bfffo"};
      std::string spec = "{#" + std::to_string(rng() % 32) + ":#" + std::to_string(1 + rng() % 32) + "}";
      if (rng() % 3 == 0) spec = "{" + dreg(rng) + ":" + dreg(rng) + "}";
      switch (rng() % 4) {
        case 0: return std::string(bf[rng() % 3]) + " " + a + spec + "," + b;
        case 1: return "bfins " + a + "," + b + spec;
        default: {
          static const char* mod[] = {"bfset", "bfclr", "bfchg", "bftst"};
          return std::string(mod[rng() % 4]) + " " + a + spec;
        }
      }
    }
  }
}

// Memory instructions through A0-A3 (never written by register-only ones)
// with the small index register D7.
std::string mem_operand(std::mt19937& rng, int sz, unsigned kinds = 6) {
  std::string an = "%a" + std::to_string(rng() % 4);
  int d = int(rng() % 64) - 32;
  if (sz) d &= ~1;
  switch (rng() % kinds) {
    case 0: return "(" + an + ")";
    case 1: return "(" + an + ")+";
    case 2: return "-(" + an + ")";
    case 3: return "(" + std::to_string(d) + "," + an + ")";
    case 4: return "(" + std::to_string(d) + "," + an + ",%d7.w*" + std::to_string(1 << (rng() % 4)) + ")";
    default: return "(" + std::to_string(d * 2) + "," + an + ",%d7.l*" + std::to_string(1 << (rng() % 4)) + ")";
  }
}

std::string mem_instr(std::mt19937& rng) {
  int sz = int(rng() % 3);
  std::string s = kSizes[sz];
  std::string m = mem_operand(rng, sz), a = dreg(rng);
  static const char* two[] = {"add", "sub", "and", "or", "cmp"};
  static const char* mshift[] = {"asl", "asr", "lsl", "lsr", "rol", "ror", "roxl", "roxr"};
  switch (rng() % 17) {
    case 0: return std::string(two[rng() % 5]) + "." + s + " " + m + "," + a;
    case 1: return std::string(two[rng() % 4]) + "." + s + " " + a + "," + m;
    case 2: return "eor." + s + " " + a + "," + m;
    case 3: return std::string(rng() % 2 ? "neg." : rng() % 2 ? "not." : "negx.") + s + " " + m;
    case 4: return "move." + s + " " + m + "," + (rng() % 2 ? a : mem_operand(rng, sz));
    case 5: return "move." + s + " " + a + "," + m;
    case 6: {
      // qemu-m68k 7.2 takes the arithmetic/logical choice of a memory shift
      // from bit 3 of the opcode (part of the addressing mode), so the
      // reference is only right for arithmetic shifts through (An) and -(An)
      // and logical shifts through (An)+ and (d16,An); rotates agree in every mode.
      int k = int(rng() % 8);
      std::string an = "%a" + std::to_string(rng() % 4);
      std::string ea = k < 2 ? (rng() % 2 ? "(" + an + ")" : "-(" + an + ")")
                     : k < 4 ? (rng() % 2 ? "(" + an + ")+" : "(" + std::to_string(2 * int(rng() % 16)) + "," + an + ")")
                             : mem_operand(rng, 1);
      return std::string(mshift[k]) + ".w " + ea;
    }
    case 7: return std::string(rng() % 2 ? "bchg " : rng() % 2 ? "bset " : "btst ") + a + "," + mem_operand(rng, 0);
    case 8: return std::string(rng() % 2 ? "addq." : "subq.") + s + " #" + std::to_string(1 + rng() % 8) + "," + m;
    case 9: return "tst." + s + " " + m;
    case 10: {
      std::string an = "%a" + std::to_string(rng() % 4);
      static const char* bf[] = {"bfextu", "bfexts", "bfffo", "bfset", "bfclr", "bfchg", "bfins"};
      int k = int(rng() % 7);
      std::string off = rng() % 2 ? "#" + std::to_string(rng() % 32) : "%d7";
      std::string spec = "{" + off + ":#" + std::to_string(1 + rng() % 32) + "}";
      std::string ea = "(" + std::to_string(int(rng() % 16) - 8) + "," + an + ")";
      if (k < 3) return std::string(bf[k]) + " " + ea + spec + "," + a;
      if (k == 6) return "bfins " + a + "," + ea + spec;
      return std::string(bf[k]) + " " + ea + spec;
    }
    case 11: return "scs " + m;
    case 12: {  // memory indirect through a pointer stored first
      std::string an = "%a" + std::to_string(rng() % 4), ap = "%a" + std::to_string(rng() % 4);
      int bd = 4 * int(rng() % 8), od = 2 * (int(rng() % 16) - 8);
      std::string set = "move.l " + ap + ",(" + std::to_string(bd) + "," + an + ")\n\t";
      std::string x = "%d7.l*" + std::to_string(1 << (rng() % 3));
      std::string e = rng() % 2 ? "([" + std::to_string(bd) + "," + an + "]," + x + "," + std::to_string(od) + ")"
                                : "([" + std::to_string(bd) + "," + an + "]," + std::to_string(od) + ")";
      return set + (rng() % 2 ? "add." + s + " " + e + "," + a : "move." + s + " " + a + "," + e);
    }
    case 13: {
      std::string ax = std::to_string(rng() % 4), ay = std::to_string(rng() % 4);
      // (BCD through memory would read random bytes, which are no decimal digits)
      static const char* pre[] = {"addx", "subx"};
      int k = int(rng() % 3);
      if (k == 2) return "cmpm." + s + " (%a" + ax + ")+,(%a" + ay + ")+";
      return std::string(pre[k]) + "." + s + " -(%a" + ax + "),-(%a" + ay + ")";
    }
    case 14: {
      if (sz == 0 || rng() % 2) return "cas." + s + " " + a + "," + dreg(rng) + "," + mem_operand(rng, sz, 4);
      // CAS2 with both, one or neither compare operand loaded from its address first
      std::string c1 = dreg(rng), c2 = dreg(rng);
      std::string r1 = "%a" + std::to_string(rng() % 4), r2 = rng() % 3 ? "%a" + std::to_string(rng() % 4) : "%d7";
      std::string pre;
      unsigned k = rng() % 4;
      if (k & 1) pre += "move." + s + " (" + r1 + ")," + c1 + "\n\t";
      if ((k & 2) && r2 != "%d7") pre += "move." + s + " (" + r2 + ")," + c2 + "\n\t";
      if (r2 == "%d7") pre += "move.l %a3,%d7\n\t";
      // (the update registers drawn one after the other: every compiler makes the same cases)
      const std::string u1 = dreg(rng), u2 = dreg(rng);
      return pre + "cas2." + s + " " + c1 + ":" + c2 + "," + u1 + ":" + u2 + ",(" + r1 + "):(" + r2 + ")";
    }
    case 15: {
      std::string an = "%a" + std::to_string(rng() % 4);
      std::string list = "%d" + std::to_string(rng() % 3) + "-%d" + std::to_string(3 + rng() % 4);
      if (rng() % 2) list += "/%a" + std::to_string(4 + rng() % 3);
      std::string z = rng() % 2 ? "w " : "l ";
      switch (rng() % 3) {
        case 0: return "movem." + z + list + ",-(" + an + ")";
        case 1: return "movem." + z + "(" + an + ")+," + list;
        default: return "movem." + z + list + ",(" + std::to_string(2 * (int(rng() % 16) - 8)) + "," + an + ")";
      }
    }
    default: {
      std::string an = "%a" + std::to_string(rng() % 4);
      return "move.l #" + std::to_string(int(rng() % 64) - 32) + ",%d6\n\t" +
             (rng() % 2 ? "bfextu (" + an + "){%d6:#" + std::to_string(1 + rng() % 32) + "}," + a
                        : "bfchg (" + an + "){%d6:#" + std::to_string(1 + rng() % 32) + "}");
    }
  }
}

std::vector<Case> random_cases(uint32_t seed, int count, bool memory) {
  std::mt19937 rng(seed);
  std::vector<Case> cases;
  for (int i = 0; i < count; ++i) {
    std::string code;
    int n = 1 + int(rng() % 5);
    for (int k = 0; k < n; ++k) code += "\t" + std::string(memory && rng() % 2 ? mem_instr(rng) : reg_instr(rng)) + "\n";
    // qemu-m68k 7.2 leaves V clear after a memory ASL; BCD leaves N and V
    // undefined, a divide overflow N and Z
    uint32_t mask = 0x1F;
    if (code.find("asl.w -(") != std::string::npos || code.find("asl.w (") != std::string::npos) mask &= ~0x02u;
    if (code.find("bcd") != std::string::npos) mask &= ~0x0Au;
    if (code.find("div") != std::string::npos) mask &= ~0x0Cu;
    // and gets the codes wrong when a bit test follows a CAS2 (read at once,
    // CAS2's own codes are right: see the hand-written cases)
    if (const size_t at = code.find("cas2"); at != std::string::npos) {
      const std::string after = code.substr(at);
      if (after.find("\tb") != std::string::npos) mask &= 0x10u;
    }
    cases.push_back(start_state(rng, code, mask));
  }
  return cases;
}

// Floating-point sequences: integer registers and immediates into FP0-FP3,
// arithmetic, conversions back to every integer and real format in memory
// and registers, and the condition codes through FScc and FBcc. FPSR is
// compared through its condition-code byte: qemu-m68k 7.2 leaves exception
// bits out (an inexact quotient, an underflowing FSCALE), so our own tests
// check the exception byte.
std::string fp_instr(std::mt19937& rng) {
  auto fp = [&] { return "%fp" + std::to_string(rng() % 4); };
  std::string a = dreg(rng);
  // byte and word results out of range wrap in qemu-m68k 7.2 where the FPU
  // gives the largest integer of the sign: only long conversions here
  static const char* fmts[] = {"l", "s", "d", "x"};
  static const char* dyadic[] = {"fadd", "fsub", "fmul", "fdiv", "fcmp", "fmod", "frem", "fscale"};
  static const char* monadic[] = {"fabs", "fneg", "fint", "fintrz", "fmove", "ftst", "fgetexp", "fgetman", "fsqrt"};
  static const char* fconds[] = {"eq", "ne", "gt", "ngt", "ge", "nge", "lt", "nlt", "le", "nle", "gl", "ngl", "gle", "ngle",
                                 "ogt", "ule", "oge", "ult", "olt", "uge", "ole", "ugt", "ogl", "ueq", "or", "un"};
  auto value = [&](bool single = false) {
    static const char* v[] = {"0r1.5", "0r-2.25", "0r3.0e10", "0r-7.0e-5", "0r0.1", "0r100.0", "0r-0.5", "0r0.0", "0r1.0e300"};
    return std::string("#") + v[rng() % (single ? 8 : 9)];
  };
  switch (rng() % 12) {
    case 0: return "fmove.l " + a + "," + fp();
    case 1: return "fmove.d " + value() + "," + fp();
    case 2: case 3: return std::string(dyadic[rng() % 8]) + ".x " + fp() + "," + fp();
    case 4: {
      std::string m = monadic[rng() % 9];
      if (m == "fsqrt") return "fabs.x " + fp() + "\n\tfsqrt.x %fp0," + fp();
      if (m == "ftst") return "ftst.x " + fp();
      return m + ".x " + fp() + "," + fp();
    }
    // qemu-m68k 7.2 sets the condition codes on a store, which leaves them
    // alone: a test follows each store
    case 5: return std::string("fmove.") + fmts[rng() % 4] + " " + fp() + "," + mem_operand(rng, 1, 4) + "\n\tftst.x " + fp();
    case 6: return "fmove.l " + fp() + "," + a + "\n\tftst.x " + fp();
    case 7: return std::string("fadd.") + (rng() % 2 ? "w " : "b ") + a + "," + fp();
    case 8: return std::string("fs") + fconds[rng() % 26] + " " + a;
    case 9: return std::string("fb") + fconds[rng() % 26] + " 1f\n\tmoveq #1," + a + "\n1:";
    case 10: return rng() % 2 ? "fmul.s " + value(true) + "," + fp() : "fsub.d " + value() + "," + fp();
    default: return "fmove.x " + fp() + ",-(%a1)\n\tfmove.x (%a1)+," + fp();
  }
}

TEST(Mc68kReference, RandomFloatingPointSequences) {
  std::mt19937 rng(4);
  std::vector<Case> cases;
  for (int i = 0; i < 150; ++i) {
    // every rounding mode of FPCR, nearest most often (qemu-m68k 7.2 rounds
    // some results wrongly at single and double precision: hand-written
    // cases and our own tests for those)
    static const char* fpcr[] = {"0", "0", "0x10", "0x20", "0x30"};
    std::string code = std::string("\tfmove.l #") + fpcr[rng() % 5] +
                       ",%fpcr\n\tfmove.l %d0,%fp0\n\tfmove.l %d1,%fp1\n\tfmove.w %d2,%fp2\n\tfmove.b %d3,%fp3\n";
    int n = 1 + int(rng() % 6);
    for (int k = 0; k < n; ++k) code += "\t" + fp_instr(rng) + "\n";
    code += "\tfmovem.x %fp0-%fp3,(%a3)\n\tfmove.l %fpsr,%d6\n\tand.l #0x0f000000,%d6\n";
    cases.push_back(start_state(rng, code));
  }
  check(cases);
}

TEST(Mc68kReference, RandomRegisterSequences) { check(random_cases(1, 400, false)); }

TEST(Mc68kReference, RandomMemorySequences) { check(random_cases(2, 300, true)); }

// Hand-written cases: forms the random sequences do not reach, each with the
// condition codes the instruction defines.
TEST(Mc68kReference, HandWrittenCases) {
  struct Row { const char* code; uint32_t mask; };
  const Row rows[] = {
    // BCD on valid decimal operands (N and V are undefined); qemu-m68k 7.2
    // has no PACK and UNPK, which the core's own tests cover
    {"move.b #0x45,%d0\n move.b #0x38,%d1\n abcd %d1,%d0", 0x15},
    {"move.b #0x99,%d0\n move.b #0x01,%d1\n abcd %d1,%d0", 0x15},
    {"move.b #0x10,%d0\n move.b #0x01,%d1\n sbcd %d1,%d0", 0x15},
    {"move.b #0x00,%d0\n move.b #0x01,%d1\n sbcd %d1,%d0", 0x15},
    {"move.b #0x42,%d2\n nbcd %d2", 0x15},
    {"move.w #0x0304,(%a0)\n move.w #0x0506,(%a1)\n lea (2,%a0),%a0\n lea (2,%a1),%a1\n abcd -(%a0),-(%a1)\n abcd -(%a0),-(%a1)", 0x15},
    // divide, with overflow (N and Z undefined then); the quotient of
    // 0x80000000 by -1 stops qemu-m68k 7.2 itself, the core's own tests cover it
    {"move.l #100000,%d0\n move.w #7,%d1\n divu.w %d1,%d0", 0x1F},
    {"move.l #-100000,%d0\n move.w #7,%d1\n divs.w %d1,%d0", 0x1F},
    {"move.l #0x7fffffff,%d0\n move.w #1,%d1\n divu.w %d1,%d0", 0x03},
    {"move.l #1000000007,%d0\n move.l #13,%d1\n divu.l %d1,%d0", 0x1F},
    {"move.l #-1000000007,%d0\n move.l #13,%d1\n divsl.l %d1,%d2:%d0", 0x1F},
    {"move.l #5,%d3\n move.l #0x12345678,%d0\n move.l #77,%d1\n divu.l %d1,%d3:%d0", 0x1F},
    {"move.l #-5,%d3\n move.l #0x12345678,%d0\n move.l #-77,%d1\n divs.l %d1,%d3:%d0", 0x1F},
    {"move.l #500,%d3\n moveq #0,%d0\n move.l #77,%d1\n divu.l %d1,%d3:%d0", 0x03},
    {"move.l #0x89abcdef,%d0\n move.l #0x12345678,%d1\n mulu.l %d1,%d2:%d0", 0x1F},
    {"move.l #-3,%d0\n move.l #0x12345678,%d1\n muls.l %d1,%d2:%d0", 0x1F},
    {"move.l #0x10000,%d0\n muls.l %d0,%d0", 0x1F},
    // CAS2: both compares equal, the first unequal, the second unequal, and
    // one data register as both compare operands
    {"move.l (%a0),%d0\n move.l (%a1),%d1\n cas2.l %d0:%d1,%d2:%d3,(%a0):(%a1)", 0x1F},
    {"move.w (%a0),%d0\n not.w %d0\n move.w (%a1),%d1\n cas2.w %d0:%d1,%d2:%d3,(%a0):(%a1)", 0x1F},
    {"move.w (%a0),%d0\n move.w (%a1),%d1\n addq.w #1,%d1\n cas2.w %d0:%d1,%d2:%d3,(%a0):(%a1)", 0x1F},
    {"move.l (%a2),%d4\n cas2.l %d4:%d4,%d5:%d6,(%a2):(%a3)", 0x1F},
    {"move.l (%a2),%d4\n move.l %a3,%d7\n cas2.l %d4:%d4,%d5:%d3,(%a2):(%d7)", 0x1F},
    // shifts by register counts beyond the operand size
    {"moveq #33,%d1\n move.l #0x80000001,%d0\n lsl.l %d1,%d0", 0x1F},
    {"moveq #32,%d1\n move.l #0x80000001,%d0\n lsr.l %d1,%d0", 0x1F},
    {"moveq #40,%d1\n move.l #0x80000001,%d0\n asr.l %d1,%d0", 0x1F},
    {"moveq #9,%d1\n move.b #0x81,%d0\n roxl.b %d1,%d0", 0x1F},
    {"moveq #0,%d1\n roxr.w %d1,%d0", 0x1F},
    {"moveq #63,%d1\n asl.w %d1,%d0", 0x1F},
    {"moveq #17,%d1\n ror.w %d1,%d0", 0x1F},
    // bit fields across byte boundaries and with negative offsets
    {"moveq #-12,%d1\n bfextu (8,%a0){%d1:#20},%d2", 0x1F},
    {"moveq #-3,%d1\n bfins %d0,(%a1){%d1:#32}", 0x1F},
    {"moveq #37,%d1\n bfffo (%a2){%d1:#9},%d3", 0x1F},
    {"bfexts %d0{#28:#8},%d1", 0x1F},
    {"bfchg %d0{#30:#4}", 0x1F},
    // 68020 addressing: scaled index, base displacement, memory indirect
    {"moveq #3,%d7\n move.l (-4,%a0,%d7.w*4),%d0", 0x1F},
    {"move.l %a1,(16,%a0)\n move.l ([16,%a0],8),%d1", 0x1F},
    {"move.l %a1,(16,%a0)\n moveq #2,%d7\n move.l ([16,%a0],%d7.l*4,4),%d1", 0x1F},
    {"moveq #2,%d7\n move.l %a2,(24,%a0)\n move.l ([16,%a0,%d7.l*4],-4),%d1", 0x1F},
    {"lea (-0x1000,%a0),%a4\n move.l (0x1000,%a4),%d1", 0x1F},
    {"lea (1f,%pc),%a4\n move.l (%a4),%d1\n bra 2f\n1: .long 0x11223344\n2:", 0x1F},
    {"moveq #1,%d7\n move.w (3f,%pc,%d7.w*2),%d1\n bra 4f\n3: .word 0x1111,0x2222\n4:", 0x1F},
    // check against a bound (qemu-m68k 7.2 has no CMP2 and CHK2 on the 68020:
    // the core's own tests cover them), compare and swap
    {"move.w #5,%d1\n move.w #10,%d2\n chk.w %d2,%d1", 0x08},
    {"move.l (%a0),%d0\n move.l #0x55,%d1\n cas.l %d0,%d1,(%a0)", 0x1F},
    {"moveq #1,%d0\n cas.w %d0,%d1,(%a0)", 0x1F},
    // MOVEM, MOVEP, stack frames and flow
    {"movem.l %d0-%d3/%a4,-(%a1)\n movem.w (%a1)+,%d4-%d6", 0x1F},
    {"movem.l %d0-%d7,(8,%a0)\n movem.l (8,%a0),%a4-%a6", 0x1F},
    {"movem.l %d0/%a1/%a4,-(%a1)\n movem.w %d1/%a2,-(%a2)", 0x1F},
    {"movem.l (%a0)+,%d0/%a0", 0x1F},
    {"movep.l %d0,(1,%a0)\n movep.w (1,%a0),%d1", 0x1F},
    {"link.w %a6,#-16\n move.l %d0,(-4,%a6)\n unlk %a6", 0x1F},
    {"link.l %a5,#-100000\n move.l %sp,%d3\n unlk %a5", 0x1F},
    {"pea (12,%a0)\n move.l (%sp)+,%d1", 0x1F},
    {"bsr 1f\n bra 2f\n1: moveq #7,%d0\n rts\n2:", 0x1F},
    {"lea (1f,%pc),%a4\n jsr (%a4)\n bra 2f\n1: addq.l #1,%d0\n rts\n2:", 0x1F},
    {"moveq #5,%d1\n moveq #0,%d0\n1: addq.l #3,%d0\n dbra %d1,1b", 0x1F},
    {"moveq #5,%d1\n1: subq.l #1,%d0\n dbeq %d1,1b", 0x1F},
    {"move.w #0x1f,-(%sp)\n bsr 1f\n bra 2f\n1: pea (2f,%pc)\n move.w #0x0a,-(%sp)\n rtr\n2:", 0x1F},
    {"cmp.l %d0,%d1\n bhi.l 1f\n moveq #1,%d2\n1: nop", 0x1F},
    {"move.w #4,%ccr\n trapne.w #1\n move.w #0,%ccr\n trapeq.l #2\n trapvs", 0x1F},
    {"move.w #0x1f,%ccr\n ori.b #0,%ccr\n andi.b #0x0a,%ccr\n eori.b #0x11,%ccr\n move.w %ccr,%d1", 0x1F},
    {"tas (%a0)\n tas (1,%a0)", 0x1F},
    {"cmpm.w (%a0)+,(%a1)+\n cmpm.l (%a0)+,(%a1)+", 0x1F},
    {"addx.l -(%a0),-(%a1)\n subx.b -(%a2),-(%a3)", 0x1F},
    {"cmpi.w #0x1234,(4,%pc)\n cmpi.l #7,(%a0)", 0x1F},
    {"btst #3,(2,%pc)\n btst %d0,#0x55", 0x1F},
    {"rtd #4", 0x00},
    // floating-point register lists in both directions
    {"fmove.l %d0,%fp0\n fmove.l %d1,%fp1\n fmove.w %d2,%fp2\n fmovem.x %fp0-%fp2,-(%a1)\n fmovem.x (%a1)+,%fp3-%fp5\n fmovem.x %fp3-%fp5,(%a2)", 0x1F},
    {"fmove.l %d0,%fp1\n fmove.l %d1,%fp6\n fmovem.x %fp1/%fp6,-(%a1)\n fmovem.x (%a1),%fp0/%fp7\n fmovem.x %fp0/%fp7,(%a3)", 0x1F},
    {"fmove.l %d0,%fp1\n moveq #0x42,%d7\n fmovem.x %d7,-(%a1)\n fmovem.x %fp1,(%a2)", 0x1F},
    {"fmove.l #3,%fpcr\n fmove.l %fpcr,%d1\n fmove.l #0,%fpcr\n fmove.l %fpcr,%d2", 0x1F},
    // the rounding modes and precisions of FPCR on arithmetic
    {"fmove.l #0x10,%fpcr\n fmove.l #1,%fp0\n fmove.l #3,%fp1\n fdiv.x %fp1,%fp0\n fmove.x %fp0,(%a2)\n fmove.l #0,%fpcr", 0x1F},
    {"fmove.l #0x20,%fpcr\n fmove.l #-1,%fp0\n fmove.l #3,%fp1\n fdiv.x %fp1,%fp0\n fmove.x %fp0,(%a2)\n fmove.l #0,%fpcr", 0x1F},
    {"fmove.l #0x30,%fpcr\n fmove.l #2,%fp0\n fsqrt.x %fp0,%fp0\n fmove.x %fp0,(%a2)\n fmove.l #0,%fpcr", 0x1F},
    {"fmove.l #0x40,%fpcr\n fmove.l #1,%fp0\n fmove.l #3,%fp1\n fdiv.x %fp1,%fp0\n fmove.x %fp0,(%a2)\n fmove.l #0,%fpcr", 0x1F},
    {"fmove.l #0x80,%fpcr\n fmove.l #1,%fp0\n fmove.l #7,%fp1\n fdiv.x %fp1,%fp0\n fmove.x %fp0,(%a2)\n fmove.l #0,%fpcr", 0x1F},
    {"fmove.l #0x50,%fpcr\n fmove.l %d0,%fp0\n fmul.x %fp0,%fp0\n fmove.x %fp0,(%a2)\n fmove.l #0,%fpcr", 0x1F},
    {"fmovecr.x #0x32,%fp0\n fmovecr.x #0x34,%fp1\n fmovecr.x #0x0f,%fp2\n fmovem.x %fp0-%fp2,(%a2)", 0x1F},
    {"fmove.d #0r2.5,%fp0\n fmove.l %fp0,%d1\n fmove.d #0r3.5,%fp0\n fmove.l %fp0,%d2\n fmove.d #0r-2.5,%fp0\n fintrz.x %fp0,%fp1\n fint.x %fp0,%fp2\n fmovem.x %fp1-%fp2,(%a2)", 0x1F},
  };
  std::mt19937 rng(3);
  std::vector<Case> cases;
  for (const Row& row : rows) {
    std::string code = row.code;
    if (code == "rtd #4") code = "pea (1f,%pc)\n rtd #0\n1: move.l #0,-(%sp)\n pea (2f,%pc)\n rtd #4\n2:";
    cases.push_back(start_state(rng, "\t" + code + "\n", row.mask));
  }
  check(cases);
}

// Exceptions user mode shows: the program gets the signal Linux raises for
// the vector, with the registers, status word and program counter of the
// exception's frame (the next instruction for traps and a divide by zero,
// the instruction itself for illegal and privileged ones). Condition codes
// left undefined by the exception are masked.
TEST(Mc68kReference, ExceptionsReachTheProgramAsSignals) {
  struct Row {
    const char* code;
    uint32_t mask;
  };
  static const Row rows[] = {
    // divide by zero: C cleared, N Z V undefined
    {"moveq #0,%d1\n divu.w %d1,%d0\n moveq #1,%d2", 0x11},
    {"clr.w (6,%a0)\n divs.w (6,%a0),%d2", 0x11},
    {"moveq #0,%d3\n divu.l %d3,%d4", 0x11},
    {"moveq #0,%d3\n divsl.l %d3,%d5:%d4", 0x11},
    {"divu.w #0,%d6", 0x11},
    // CHK: N from the side of the bound, Z V C undefined (qemu-m68k 7.2
    // hands over the address of an immediate bound instead of the next
    // instruction: bounds in registers and memory here)
    {"move.w #-3,%d1\n move.w #10,%d2\n chk.w %d2,%d1", 0x18},
    {"move.w #20,%d1\n moveq #10,%d3\n chk.w %d3,%d1", 0x18},
    {"move.l #0x10000,%d1\n move.l #0xffff,%d3\n chk.l %d3,%d1", 0x18},
    {"move.l #-1,%d1\n chk.l (%a0),%d1", 0x18},
    {"moveq #5,%d1\n chk.w #10,%d1\n moveq #2,%d2", 0x18},
    // TRAPV and TRAPcc
    {"move.w #2,%ccr\n trapv", 0x1F},
    {"move.w #0,%ccr\n trapv\n moveq #3,%d2", 0x1F},
    {"move.w #4,%ccr\n trapeq", 0x1F},
    {"move.w #0,%ccr\n trapne.w #1", 0x1F},
    {"move.w #1,%ccr\n trapcs.l #0x12345678", 0x1F},
    {"trapf.l #5\n trapt.w #7", 0x1F},
    // TRAP #n
    {"trap #1", 0x1F},
    {"trap #7", 0x1F},
    {"trap #14", 0x1F},
    {"trap #15", 0x1F},
    // illegal and unimplemented patterns (line A, line F of coprocessor 0)
    {"illegal", 0x1F},
    {".word 0xa123", 0x1F},
    {".word 0xf000", 0x1F},
    // privileged in user mode (qemu-m68k 7.2 aborts on the status register's
    // moves and immediates: our own tests stand for those)
    {"move %usp,%a4", 0x1F},
    {"movec %vbr,%d1", 0x1F},
    {"stop #0x2000", 0x1F},
    {"reset", 0x1F},
    {"rte", 0x1F},
  };
  std::mt19937 rng(5);
  std::vector<Case> cases;
  for (const Row& row : rows) cases.push_back(start_state(rng, "\t" + std::string(row.code) + "\n", row.mask));
  check(cases);
}

}  // namespace
