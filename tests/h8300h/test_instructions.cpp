// The H8/300H core instruction by instruction: each case is assembled by
// binutils-h8300-hms, run from a start state, and its registers, condition
// codes and memory are compared with results worked out from the
// instruction set's documented semantics. Registers a case does not name must
// come out unchanged.
#include "assembler.hpp"
#include "h8300h/machine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using h8300h_test::assemble;

// Expected register values that name addresses of the case itself.
constexpr uint32_t kStart = 0xCCCC0000;  // plus an offset from the case's first byte
constexpr uint32_t kEnd = 0xEEEEEEEE;    // the case's end label

enum : uint8_t { C = 0x01, V = 0x02, Z = 0x04, N = 0x08, H = 0x20, I = 0x80 };

struct Mem {
  uint32_t at;
  std::vector<uint8_t> bytes;
};

struct Case {
  std::string code;
  std::vector<std::pair<int, uint32_t>> in;  // ER index, value
  uint8_t ccr_in;
  std::vector<std::pair<int, uint32_t>> out;
  uint8_t ccr_out;
  std::vector<Mem> mem_in = {};
  std::vector<Mem> mem_out = {};
};

// Scratch memory the cases use: 0x2000-0x3FFF, 0x12000-0x120FF, 0xFFFF00-0xFFFF0F.
void clear_scratch(h8300h::Machine& m) {
  std::fill(m.bus.memory.get() + 0x2000, m.bus.memory.get() + 0x4000, uint8_t(0));
  std::fill(m.bus.memory.get() + 0x12000, m.bus.memory.get() + 0x12100, uint8_t(0));
  std::fill(m.bus.memory.get() + 0xFFFF00, m.bus.memory.get() + 0xFFFF10, uint8_t(0));
}

std::string hex(uint32_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

// Runs every case from its own label to its end label and reports each difference.
void run_cases(const std::vector<Case>& cases) {
  if (auto why = h8300h_test::tools_missing(); !why.empty()) GTEST_SKIP() << why;
  std::string src;
  for (size_t i = 0; i < cases.size(); ++i)
    src += "c" + std::to_string(i) + ":\n" + cases[i].code + "\ne" + std::to_string(i) + ":\n\tnop\n";
  auto prog = assemble(src);
  ASSERT_EQ(prog.error, "");
  h8300h::Machine m(4);
  m.bus.map(0, 0x80000, emu::kMemory, nullptr, 0, 0);
  std::copy(prog.bytes.begin(), prog.bytes.end(), m.bus.memory.get() + prog.base);
  m.reset();
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i) + ": " + c.code);
    clear_scratch(m);
    for (const Mem& w : c.mem_in) std::copy(w.bytes.begin(), w.bytes.end(), m.bus.memory.get() + w.at);
    uint32_t expect[8] = {};
    for (int r = 0; r < 8; ++r) m.cpu.er[r] = 0;
    for (auto [r, v] : c.in) m.cpu.er[r] = v;
    std::copy(std::begin(m.cpu.er), std::end(m.cpu.er), expect);
    const uint32_t start = prog.at("c" + std::to_string(i));
    const uint32_t end = prog.at("e" + std::to_string(i));
    for (auto [r, v] : c.out) expect[r] = v == kEnd ? end : (v & 0xFFFF0000) == kStart ? start + (v & 0xFFFF) : v;
    m.cpu.ccr = c.ccr_in;
    m.cpu.pc = start;
    for (int n = 0; n < 64 && m.cpu.pc != end && !m.cpu.halted; ++n) m.step();
    EXPECT_EQ(m.cpu.pc, end) << "did not reach its end";
    for (int r = 0; r < 8; ++r) EXPECT_EQ(hex(m.cpu.er[r]), hex(expect[r])) << "ER" << r;
    EXPECT_EQ(hex(m.cpu.ccr), hex(c.ccr_out)) << "CCR";
    for (const Mem& w : c.mem_out)
      for (size_t k = 0; k < w.bytes.size(); ++k)
        EXPECT_EQ(hex(m.bus.memory[w.at + k]), hex(w.bytes[k])) << "memory at " << hex(uint32_t(w.at + k));
  }
}

TEST(H8300hInstructions, DataMovesInEveryAddressingMode) {
  run_cases({
      {"mov.b r1l,r0h", {{0, 0x11223344}, {1, 0xF0}}, 0, {{0, 0x1122F044}}, N},
      {"mov.w e1,r2", {{1, 0x80001234}}, V, {{2, 0x8000}}, N},
      {"mov.l er1,er2", {{2, 5}}, N | C, {{2, 0}}, Z | C},
      {"mov.b #0x7f,r3l", {}, Z, {{3, 0x7F}}, 0},
      {"mov.w #0x8000,e3", {}, 0, {{3, 0x80000000}}, N},
      {"mov.l #0x12345678,er4", {}, 0, {{4, 0x12345678}}, 0},
      {"mov.b @er1,r0l", {{1, 0x2000}}, 0, {{0, 0x80}}, N, {{0x2000, {0x80}}}},
      {"mov.w r0,@-er0", {{0, 0x3000}}, 0, {{0, 0x2FFE}}, 0, {}, {{0x2FFE, {0x2F, 0xFE}}}},
      {"mov.b @er1+,r1l", {{1, 0x2000}}, 0, {{1, 0x2056}}, 0, {{0x2000, {0x55}}}},
      {"mov.l @(8:16,er2),er3", {{2, 0x2000}}, 0, {{3, 0x01020304}}, 0, {{0x2008, {1, 2, 3, 4}}}},
      {"mov.w @(-2:16,er2),r3", {{2, 0x2002}}, 0, {{3, 0xABCD}}, N, {{0x2000, {0xAB, 0xCD}}}},
      {"mov.b r3h,@(0x10000:24,er2)", {{2, 0x2000}, {3, 0x4200}}, 0, {}, 0, {}, {{0x12000, {0x42}}}},
      {"mov.w @0x2010:16,r5", {}, 0, {{5, 0x1234}}, 0, {{0x2010, {0x12, 0x34}}}},
      {"mov.l er6,@0x2010:24", {{6, 0xCAFEBABE}}, 0, {}, N, {}, {{0x2010, {0xCA, 0xFE, 0xBA, 0xBE}}}},
      {"mov.b r0l,@0x05:8\n\tmov.b @0x05:8,r1l", {{0, 0x99}}, 0, {{1, 0x99}}, N, {}, {{0xFFFF05, {0x99}}}},
      {"mov.l @er1+,er2", {{1, 0x2000}}, 0, {{1, 0x2004}, {2, 0}}, Z, {}},
      {"mov.l er2,@-er7", {{2, 0x7FFFFFFF}, {7, 0x3000}}, 0, {{7, 0x2FFC}}, 0, {}, {{0x2FFC, {0x7F, 0xFF, 0xFF, 0xFF}}}},
      {"mov.l er1,@(-0x10:24,er2)", {{1, 0x11}, {2, 0x2010}}, 0, {}, 0, {}, {{0x2000, {0, 0, 0, 0x11}}}},
      {"movfpe @0x2000:16,r0l", {}, 0, {{0, 0x81}}, N, {{0x2000, {0x81}}}},
      {"movtpe r0l,@0x2000:16", {{0, 0x7F}}, 0, {}, 0, {}, {{0x2000, {0x7F}}}},
  });
}

TEST(H8300hInstructions, ArithmeticAndLogicSetTheirFlags) {
  run_cases({
      {"add.b #0x01,r0l", {{0, 0x7F}}, 0, {{0, 0x80}}, H | N | V},
      {"add.b r1h,r1l", {{1, 0xFF01}}, 0, {{1, 0xFF00}}, H | Z | C},
      {"add.w r1,e1", {{1, 0x80008000}}, 0, {{1, 0x00008000}}, Z | V | C},
      {"add.l #0x0FFFFFFF,er2", {{2, 1}}, 0, {{2, 0x10000000}}, H},
      {"sub.w #1,r3", {}, 0, {{3, 0xFFFF}}, H | N | C},
      {"sub.l er1,er2", {{1, 1}, {2, 0x80000000}}, 0, {{2, 0x7FFFFFFF}}, H | V},
      {"cmp.b #0x10,r0l", {{0, 0x10}}, N, {}, Z},
      {"cmp.w r1,r2", {{1, 2}, {2, 1}}, 0, {}, H | N | C},
      {"cmp.l #0x80000000,er3", {{3, 0x7FFFFFFF}}, 0, {}, N | V | C},
      {"and.b #0x0f,r0l", {{0, 0xF0}}, C, {{0, 0}}, Z | C},
      {"or.w #0x8000,r1", {{1, 1}}, V, {{1, 0x8001}}, N},
      {"xor.l er1,er1", {{1, 0x1234}}, 0, {{1, 0}}, Z},
      {"and.l #0xff00ff00,er2", {{2, 0x12345678}}, 0, {{2, 0x12005600}}, 0},
      {"or.b r1h,r1l", {{1, 0x0F30}}, 0, {{1, 0x0F3F}}, 0},
      {"xor.w #0xffff,r0", {{0, 0x00FF}}, 0, {{0, 0xFF00}}, N},
      {"addx #0x00,r0l", {{0, 0xFF}}, Z | C, {{0, 0}}, H | Z | C},
      {"addx r1l,r0l", {{0, 1}, {1, 1}}, Z | C, {{0, 3}}, 0},
      {"subx #0x01,r0l", {{0, 2}}, C, {{0, 0}}, 0},
      {"subx r1l,r0l", {{0, 0}, {1, 0}}, Z | C, {{0, 0xFF}}, H | N | C},
      {"inc.b r0l", {{0, 0x7F}}, C, {{0, 0x80}}, N | V | C},
      {"dec.w #2,r1", {{1, 1}}, 0, {{1, 0xFFFF}}, N},
      {"inc.l #1,er2", {{2, 0xFFFFFFFF}}, 0, {{2, 0}}, Z},
      {"dec.b r0h", {{0, 0x8000}}, 0, {{0, 0x7F00}}, V},
      {"adds #4,er7", {{7, 0xFFFFFFFE}}, 0x0F, {{7, 2}}, 0x0F},
      {"subs #2,er0", {{0, 1}}, 0, {{0, 0xFFFFFFFF}}, 0},
      {"adds #1,er1", {{1, 0xFFFF}}, 0, {{1, 0x10000}}, 0},
      {"neg.b r0l", {{0, 0x80}}, 0, {{0, 0x80}}, N | V | C},
      {"neg.w r1", {}, 0, {{1, 0}}, Z},
      {"neg.l er2", {{2, 1}}, 0, {{2, 0xFFFFFFFF}}, H | N | C},
      {"not.l er2", {}, 0, {{2, 0xFFFFFFFF}}, N},
      {"not.b r0l", {{0, 0xFF}}, 0, {{0, 0}}, Z},
      {"extu.w r3", {{3, 0xFF80}}, N, {{3, 0x0080}}, 0},
      {"exts.l er3", {{3, 0x8000}}, 0, {{3, 0xFFFF8000}}, N},
      {"exts.w r3", {{3, 0x0080}}, 0, {{3, 0xFF80}}, N},
      {"extu.l er4", {{4, 0xFFFF0000}}, 0, {{4, 0}}, Z},
  });
}

TEST(H8300hInstructions, MultiplyAndDivideIncludingTheEdges) {
  run_cases({
      {"mulxu.b r0l,r1", {{0, 0x10}, {1, 0x1234}}, 0x0F, {{1, 0x0340}}, 0x0F},
      {"mulxu.w r1,er2", {{1, 0x0100}, {2, 0xABCD0100}}, 0, {{2, 0x00010000}}, 0},
      {"mulxs.b r0l,r1", {{0, 0x02}, {1, 0x00FF}}, 0, {{1, 0xFFFE}}, N},
      {"mulxs.w r1,er2", {{1, 0x8000}, {2, 0x8000}}, N, {{2, 0x40000000}}, 0},
      {"mulxs.b r0l,r1", {{0, 0x00}, {1, 0x00FF}}, 0, {{1, 0}}, Z},
      {"divxu.b r0l,e1", {{0, 2}, {1, 0x01070000}}, 0, {{1, 0x01830000}}, 0},
      {"divxu.w r0,er1", {{0, 0}, {1, 0x12345678}}, 0, {{1, 0x56780000}}, Z},
      {"divxu.w r0,er1", {{0, 3}, {1, 0x10}}, 0, {{1, 0x00010005}}, 0},
      {"divxu.b r0l,r1", {{0, 0x80}, {1, 0x0100}}, 0, {{1, 0x0002}}, N},
      {"divxu.b r0l,r1", {{0, 0}, {1, 0x1234}}, 0, {{1, 0x3400}}, Z},
      {"divxs.b r0l,r1", {{0, 0xFF}, {1, 0x0080}}, 0, {{1, 0x0080}}, N},
      {"divxs.b r0l,r1", {{0, 0x04}, {1, 0xFF00}}, 0, {{1, 0x00C0}}, N},
      {"divxs.b r0l,r1", {{0, 0xFD}, {1, 0xFFF9}}, 0, {{1, 0xFF02}}, 0},
      {"divxs.w r0,er1", {{0, 0}, {1, 0x1234}}, N, {{1, 0x1234}}, N | Z},
      {"divxs.w r0,er1", {{0, 0}, {1, 0}}, 0, {{1, 1}}, Z},
      {"divxs.w r0,er1", {{0, 0xFFFF}, {1, 0x80000000}}, 0, {{1, 0}}, 0},
      {"divxs.w r0,er1", {{0, 7}, {1, 0xFFFFFF9C}}, 0, {{1, 0xFFFEFFF2}}, N},
  });
}

TEST(H8300hInstructions, ShiftsAndRotates) {
  run_cases({
      {"shal.b r0l", {{0, 0x40}}, 0, {{0, 0x80}}, N | V},
      {"shal.w r0", {{0, 0xC000}}, 0, {{0, 0x8000}}, N | C},
      {"shar.w r1", {{1, 0x8001}}, 0, {{1, 0xC000}}, N | C},
      {"shll.l er2", {{2, 0x80000000}}, 0, {{2, 0}}, Z | C},
      {"shll.b r0l", {{0, 0x40}}, 0, {{0, 0x80}}, N},
      {"shlr.b r0h", {{0, 0x0100}}, 0, {{0, 0}}, Z | C},
      {"shlr.l er3", {{3, 0x80000000}}, 0, {{3, 0x40000000}}, 0},
      {"rotl.w r1", {{1, 0x8000}}, 0, {{1, 0x0001}}, C},
      {"rotr.b r0l", {{0, 0x01}}, 0, {{0, 0x80}}, N | C},
      {"rotxl.b r0l", {{0, 0x00}}, C, {{0, 0x01}}, 0},
      {"rotxr.l er3", {{3, 0x2}}, C, {{3, 0x80000001}}, N},
      {"rotxl.w r2", {{2, 0x8000}}, 0, {{2, 0}}, Z | C},
  });
}

TEST(H8300hInstructions, BitOperationsOnRegistersAndMemory) {
  run_cases({
      {"bset #7,r0l", {}, Z, {{0, 0x80}}, Z},
      {"bclr r1l,r0l", {{0, 0xFF}, {1, 0x0B}}, 0, {{0, 0xF7}}, 0},
      {"bnot #0,@er2", {{2, 0x2000}}, 0, {}, 0, {{0x2000, {0x01}}}, {{0x2000, {0x00}}}},
      {"btst #3,r0l", {{0, 0x08}}, Z, {}, 0},
      {"btst #3,r0l", {{0, 0x00}}, 0, {}, Z},
      {"btst r1h,@er2", {{1, 0x0100}, {2, 0x2000}}, 0, {}, Z, {{0x2000, {0xFD}}}},
      {"bld #7,r0l", {{0, 0x80}}, 0, {}, C},
      {"bild #7,r0l", {{0, 0x80}}, C, {}, 0},
      {"bst #2,r0l", {}, C, {{0, 0x04}}, C},
      {"bist #2,r0l", {{0, 0xFF}}, C, {{0, 0xFB}}, C},
      {"bor #1,r0l", {{0, 2}}, 0, {}, C},
      {"bior #1,r0l", {{0, 2}}, 0, {}, 0},
      {"bxor #0,r0l", {{0, 1}}, C, {}, 0},
      {"bixor #0,r0l", {{0, 1}}, C, {}, C},
      {"band #0,r0l", {}, C, {}, 0},
      {"biand #0,r0l", {}, C, {}, C},
      {"bset #0,@0x05:8", {}, 0, {}, 0, {{0xFFFF05, {0x10}}}, {{0xFFFF05, {0x11}}}},
      {"bclr r0l,@0x05:8", {{0, 4}}, 0, {}, 0, {{0xFFFF05, {0xFF}}}, {{0xFFFF05, {0xEF}}}},
      {"bld #6,@0x05:8", {}, 0, {}, C, {{0xFFFF05, {0x40}}}},
  });
}

// Every branch condition taken or not under five condition-code values; the
// outcome of each is worked out from the condition's definition.
TEST(H8300hInstructions, EveryBranchConditionInBothForms) {
  static const char* const names[16] = {"bra", "brn", "bhi", "bls", "bcc", "bcs", "bne", "beq",
                                        "bvc", "bvs", "bpl", "bmi", "bge", "blt", "bgt", "ble"};
  struct Row {
    uint8_t ccr;
    const char* taken;  // one letter per condition, T taken
  };
  const Row rows[] = {
      {0x00, "TFTFTFTFTFTFTFTF"}, {C, "TFFTFTTFTFTFTFTF"},    {Z, "TFFTTFFTTFTFTFFT"},
      {N, "TFTFTFTFTFFTFTFT"},    {V, "TFTFTFTFFTTFFTFT"},    {N | V, "TFTFTFTFFTFTTFTF"},
  };
  std::vector<Case> cases;
  for (const Row& r : rows)
    for (int cc = 0; cc < 16; ++cc)
      for (const char* width : {"", ":16"}) {
        const bool taken = r.taken[cc] == 'T';
        cases.push_back({std::string("\t") + names[cc] + " 1f" + width + "\n\tadds #1,er0\n1:", {}, r.ccr,
                         {{0, taken ? 0u : 1u}}, r.ccr});
      }
  run_cases(cases);
}

// DAS leaves H and V as the addition of its adjustment gives them.
TEST(H8300hInstructions, DecimalAdjustAfterAdditionAndSubtraction) {
  run_cases({
      {"add.b r1l,r0l\n\tdaa r0l", {{0, 0x15}, {1, 0x27}}, 0, {{0, 0x42}}, 0},
      {"add.b r1l,r0l\n\tdaa r0l", {{0, 0x99}, {1, 0x01}}, 0, {{0, 0x00}}, Z | C},
      {"add.b r1l,r0l\n\tdaa r0l", {{0, 0x38}, {1, 0x29}}, 0, {{0, 0x67}}, H},
      {"add.b r1l,r0l\n\tdaa r0l", {{0, 0x91}, {1, 0x92}}, 0, {{0, 0x83}}, N | C},
      {"sub.b r1l,r0l\n\tdas r0l", {{0, 0x42}, {1, 0x15}}, 0, {{0, 0x27}}, H},
      {"sub.b r1l,r0l\n\tdas r0l", {{0, 0x15}, {1, 0x27}}, 0, {{0, 0x88}}, H | N | C},
  });
}

TEST(H8300hInstructions, ControlRegistersAndBlockMoves) {
  run_cases({
      {"ldc.w @er0,ccr", {{0, 0x2000}}, 0, {}, 0x0F, {{0x2000, {0xAA, 0x0F}}}},
      {"stc.w ccr,@-er7", {{7, 0x3000}}, I | C, {{7, 0x2FFE}}, I | C, {{0x2FFE, {0xEE, 0xEE}}}, {{0x2FFE, {0x00, 0x81}}}},
      {"ldc.w @er1+,ccr", {{1, 0x2000}}, 0, {{1, 0x2002}}, N, {{0x2000, {0xFF, N}}}},
      {"stc.w ccr,@(4:16,er1)", {{1, 0x2000}}, Z, {}, Z, {}, {{0x2004, {0x00, Z}}}},
      {"ldc.w @0x2000:24,ccr", {}, 0, {}, I | V, {{0x2000, {0x00, I | V}}}},
      {"ldc #0x8f,ccr", {}, 0, {}, 0x8F},
      {"andc #0x7f,ccr", {}, 0xFF, {}, 0x7F},
      {"orc #0x01,ccr", {}, 0x80, {}, 0x81},
      {"xorc #0x81,ccr", {}, 0x80, {}, 0x01},
      {"stc ccr,r0l", {{0, 0xFFFF}}, 0x8A, {{0, 0xFF8A}}, 0x8A},
      {"ldc r0h,ccr", {{0, 0x0400}}, 0, {}, Z},
      {"mov.l #0x2000,er5\n\tmov.l #0x2100,er6\n\tmov.b #3,r4l\n\teepmov.b", {}, 0,
       {{4, 0}, {5, 0x2003}, {6, 0x2103}}, 0, {{0x2000, {1, 2, 3, 4}}}, {{0x2100, {1, 2, 3, 0}}}},
      {"eepmov.b", {{5, 0x2000}, {6, 0x2100}}, 0, {}, 0, {{0x2000, {9}}}, {{0x2100, {0}}}},
      {"mov.w #2,r4\n\teepmov.w", {{5, 0x2000}, {6, 0x2100}}, 0, {{4, 0}, {5, 0x2002}, {6, 0x2102}}, 0,
       {{0x2000, {7, 8}}}, {{0x2100, {7, 8}}}},
  });
}

TEST(H8300hInstructions, JumpsCallsAndReturnsKeepTheStack) {
  run_cases({
      {"mov.l #1f,er1\n\tjmp @er1\n\tmov.b #1,r0l\n1:", {}, 0, {{1, kEnd}}, 0},
      {"jmp @1f:24\n\tmov.b #1,r0l\n1:", {}, 0, {}, 0},
      {"bsr 2f\n\tbra 1f\n2:\tmov.b #5,r0l\n\trts\n1:", {{7, 0x3000}}, 0, {{0, 5}}, 0},
      {"bsr 2f:16\n\tbra 1f\n2:\tmov.b #5,r0l\n\trts\n1:", {{7, 0x3000}}, 0, {{0, 5}}, 0},
      {"mov.l #2f,er2\n\tjsr @er2\n\tbra 1f\n2:\tinc.b r0l\n\trts\n1:", {{7, 0x3000}}, 0, {{0, 1}, {2, kStart + 10}}, 0},
      {"jsr @2f:24\n\tbra 1f\n2:\tmov.l @er7,er3\n\trts\n1:", {{7, 0x3000}}, 0, {{3, kStart + 4}}, 0},
  });
}

}  // namespace
