// What user-mode programs cannot show: reset, exceptions and their stack
// frames, interrupt levels and acknowledge, the stacks, STOP, the hooks, and
// the instructions the reference lacks. Programs are machine words written
// here; the expectations come from the documented exception model.
#include "mc68k/m68k.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Board {
  std::vector<uint8_t> mem = std::vector<uint8_t>(0x10000);
  std::vector<int> acks;      // levels acknowledged
  uint32_t ack_answer = M68K_INT_ACK_AUTOVECTOR;
  std::vector<int> illegals;  // opcodes given to the illegal-instruction hook
  int illegal_answer = 0;
  int resets = 0, bgnds = 0, imm_reads = 0;
  m68k_cpu_core core{};

  static Board& of(m68k_cpu_core* c) { return *static_cast<Board*>(c->owner); }
  static uint32_t r8(m68k_cpu_core* c, uint32_t a) { return of(c).mem[a & 0xFFFF]; }
  static uint32_t r16(m68k_cpu_core* c, uint32_t a) { return r8(c, a) << 8 | r8(c, a + 1); }
  static uint32_t r32(m68k_cpu_core* c, uint32_t a) { return r16(c, a) << 16 | r16(c, a + 2); }
  static void w8(m68k_cpu_core* c, uint32_t a, uint32_t v) { of(c).mem[a & 0xFFFF] = uint8_t(v); }
  static void w16(m68k_cpu_core* c, uint32_t a, uint32_t v) { w8(c, a, v >> 8); w8(c, a + 1, v); }
  static void w32(m68k_cpu_core* c, uint32_t a, uint32_t v) { w16(c, a, v >> 16); w16(c, a + 2, v); }
  static uint32_t i16(m68k_cpu_core* c, uint32_t a) { ++of(c).imm_reads; return r16(c, a); }
  static uint32_t i32(m68k_cpu_core* c, uint32_t a) { ++of(c).imm_reads; return r32(c, a); }
  static constexpr m68k_memory_hooks hooks{r8, r16, r32, w8, w16, w32, i16, i32};

  Board() {
    core.owner = this;
    m68k_set_cpu_type(&core, M68K_CPU_TYPE_68020);
    m68k_init(&core);
    m68k_set_memory_hooks(&core, &hooks);
    m68k_set_int_ack_callback(&core, [](m68k_cpu_core* c, int level) {
      of(c).acks.push_back(level);
      return int(of(c).ack_answer);
    });
    m68k_set_illg_instr_callback(&core, [](m68k_cpu_core* c, int op) {
      of(c).illegals.push_back(op);
      return of(c).illegal_answer;
    });
    m68k_set_reset_instr_callback(&core, [](m68k_cpu_core* c) { ++of(c).resets; });
    m68k_set_bgnd_callback(&core, [](m68k_cpu_core* c) { ++of(c).bgnds; });
    w32(&core, 0, 0x8000);   // supervisor stack
    w32(&core, 4, 0x1000);   // program
    for (uint32_t v = 2; v < 256; ++v) w32(&core, v * 4, 0x4000 + v * 16);  // handler of vector v
    m68k_pulse_reset(&core);
  }
  void code(uint32_t at, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) { w16(&core, at, w); at += 2; }
  }
  uint32_t reg(m68k_register_t r) { return m68k_get_reg(&core, r); }
  void step(int n = 1) { for (int i = 0; i < n; ++i) m68k_execute(&core, 1); }
  uint32_t handler(uint32_t vec) const { return 0x4000 + vec * 16; }
};

TEST(Mc68kSupervisor, ResetFetchesStackAndProgramThroughImmediateHook) {
  Board b;
  EXPECT_EQ(b.reg(M68K_REG_PC), 0x1000u);
  EXPECT_EQ(b.reg(M68K_REG_SP), 0x8000u);
  EXPECT_EQ(b.reg(M68K_REG_ISP), 0x8000u);
  EXPECT_EQ(b.reg(M68K_REG_SR), 0x2700u);
  EXPECT_GE(b.imm_reads, 2);
  EXPECT_EQ(b.reg(M68K_REG_CPU_TYPE), unsigned(M68K_CPU_TYPE_68020));
}

// Each exception from user mode: the vector's handler runs in supervisor
// mode on the interrupt stack with the old SR, the PC and the frame word.
TEST(Mc68kSupervisor, ExceptionsStackTheirFrames) {
  struct Row {
    const char* what;
    std::vector<uint16_t> prog;  // runs from 0x1000 in user mode; the last instruction raises it
    int steps;
    uint32_t vec;
    bool pc_next;  // stacked PC is the next instruction (else the faulting one)
    uint32_t format;
  };
  const Row rows[] = {
    {"trap #3", {0x4E43}, 1, 35, true, 0},
    {"illegal", {0x4AFC}, 1, 4, false, 0},
    {"line A", {0xA123}, 1, 10, false, 0},
    {"line F (no coprocessor 2)", {0xF400, 0x0000}, 1, 11, false, 0},
    {"divu.w #0,d1", {0x82FC, 0x0000}, 1, 5, true, 2},
    {"chk.w #5,d1 with d1 = -1", {0x72FF, 0x43BC, 0x0005}, 2, 6, true, 2},
    {"chk.w #5,d1 with d1 = 6", {0x7206, 0x43BC, 0x0005}, 2, 6, true, 2},
    {"trapv with V set", {0x44FC, 0x0002, 0x4E76}, 2, 7, true, 2},
    {"trapeq with Z set", {0x44FC, 0x0004, 0x57FC}, 2, 7, true, 2},
    {"stop in user mode", {0x4E72, 0x2700}, 1, 8, false, 0},
    {"move to sr in user mode", {0x46FC, 0x2700}, 1, 8, false, 0},
    {"rte in user mode", {0x4E73}, 1, 8, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Board b;
    for (size_t i = 0; i < row.prog.size(); ++i) b.code(0x1000 + 2 * uint32_t(i), {row.prog[i]});
    m68k_set_reg(&b.core, M68K_REG_USP, 0x6000);
    m68k_set_reg(&b.core, M68K_REG_SR, 0x0000);
    b.step(row.steps - 1);
    uint32_t last = b.reg(M68K_REG_PC);  // the instruction that raises it
    b.step();
    EXPECT_EQ(b.reg(M68K_REG_PC), b.handler(row.vec));
    uint32_t sr = b.reg(M68K_REG_SR);
    EXPECT_EQ(sr & 0xF000, 0x2000u) << "supervisor, master bit clear, no trace";
    uint32_t sp = b.reg(M68K_REG_SP);
    EXPECT_EQ(sp, 0x8000u - (row.format == 2 ? 12 : 8));
    EXPECT_EQ(b.reg(M68K_REG_USP), 0x6000u);
    EXPECT_EQ(Board::r16(&b.core, sp) & 0x2000, 0u) << "the stacked SR is the user's";
    uint32_t stacked_pc = Board::r32(&b.core, sp + 2);
    uint32_t fw = Board::r16(&b.core, sp + 6);
    EXPECT_EQ(fw, row.format << 12 | row.vec * 4);
    // a next-PC frame stacks the address after the instruction, and its
    // format-2 frame also records the instruction's own address
    if (row.pc_next) {
      EXPECT_GT(stacked_pc, last);
      if (row.format == 2) {
        EXPECT_EQ(Board::r32(&b.core, sp + 8), last);
      }
    } else {
      EXPECT_EQ(stacked_pc, last);
    }
  }
}

// A jump to an odd address faults on the fetch there: vector 3 with the short
// bus-fault frame; an odd address-error handler halts the CPU until reset.
TEST(Mc68kSupervisor, OddInstructionFetchRaisesAddressError) {
  Board b;
  b.code(0x1000, {0x7005, 0x4EF9, 0x0000, 0x2001});  // moveq #5,d0; jmp $2001
  m68k_set_reg(&b.core, M68K_REG_USP, 0x6000);
  m68k_set_reg(&b.core, M68K_REG_SR, 0x0000);
  b.step(3);
  EXPECT_EQ(b.reg(M68K_REG_PC), b.handler(3));
  uint32_t sp = b.reg(M68K_REG_SP);
  ASSERT_EQ(sp, 0x8000u - 32);
  EXPECT_EQ(Board::r16(&b.core, sp), 0x0000u) << "the user's SR";
  EXPECT_EQ(Board::r32(&b.core, sp + 2), 0x1002u) << "the jump";
  EXPECT_EQ(Board::r16(&b.core, sp + 6), 0xA000u | 3 * 4);
  EXPECT_EQ(Board::r16(&b.core, sp + 10), 0x0062u) << "read, word, user program space";
  EXPECT_EQ(Board::r32(&b.core, sp + 16), 0x2001u);

  Board h;
  Board::w32(&h.core, 3 * 4, 0x3001);
  h.code(0x1000, {0x4EF9, 0x0000, 0x2001});
  h.step(2);
  m68k_set_irq(&h.core, 7);
  h.step(3);
  EXPECT_EQ(h.reg(M68K_REG_PC), 0x3001u) << "halted: nothing runs, not even an interrupt";
  EXPECT_TRUE(h.acks.empty());
  m68k_pulse_reset(&h.core);
  EXPECT_EQ(h.reg(M68K_REG_PC), 0x1000u);
}

TEST(Mc68kSupervisor, TraceFollowsEachInstructionWhileT1IsSet) {
  Board b;
  b.code(0x1000, {0x7003, 0x4AFC});  // moveq #3,d0; illegal
  b.code(b.handler(9), {0x4E73});     // rte
  m68k_set_reg(&b.core, M68K_REG_SR, 0xA700);
  b.step();
  EXPECT_EQ(b.core.dar[0], 3u);
  EXPECT_EQ(b.reg(M68K_REG_PC), b.handler(9));
  uint32_t sp = b.reg(M68K_REG_SP);
  EXPECT_EQ(Board::r16(&b.core, sp + 6), 0x2000u | 9 * 4);
  EXPECT_EQ(Board::r32(&b.core, sp + 2), 0x1002u) << "the next instruction";
  EXPECT_EQ(Board::r32(&b.core, sp + 8), 0x1000u) << "the traced one";
  EXPECT_EQ(b.reg(M68K_REG_SR) & 0x8000, 0u) << "the handler is not traced";
  b.step();  // rte back, tracing again
  EXPECT_EQ(b.reg(M68K_REG_PC), 0x1002u);
  b.step();  // illegal: its own exception, no trace
  EXPECT_EQ(b.reg(M68K_REG_PC), b.handler(4));
}

TEST(Mc68kSupervisor, RteReturnsToUserModeAndItsStack) {
  Board b;
  b.code(0x1000, {0x4E41, 0x7005, 0x60FE});  // trap #1; moveq #5,d0; bra *
  b.code(b.handler(33), {0x7207, 0x4E73});    // moveq #7,d1; rte
  m68k_set_reg(&b.core, M68K_REG_USP, 0x6000);
  m68k_set_reg(&b.core, M68K_REG_SR, 0x0015);
  b.step(5);
  EXPECT_EQ(b.core.dar[1], 7u);
  EXPECT_EQ(b.core.dar[0], 5u);
  EXPECT_EQ(b.reg(M68K_REG_SR) & 0x2000, 0u);
  EXPECT_EQ(b.reg(M68K_REG_SP), 0x6000u);
  EXPECT_EQ(b.reg(M68K_REG_ISP), 0x8000u);
  EXPECT_EQ(b.reg(M68K_REG_PC), 0x1004u);
}

TEST(Mc68kSupervisor, RteWithAnUnknownFrameFormatRaisesFormatError) {
  Board b;
  // move.l #0x1000,-(sp) style frame built by hand: format 9 is not one the core knows
  uint32_t sp = 0x8000 - 8;
  Board::w16(&b.core, sp, 0x2700);
  Board::w32(&b.core, sp + 2, 0x1200);
  Board::w16(&b.core, sp + 6, 0x9000 | 4 * 40);
  m68k_set_reg(&b.core, M68K_REG_SP, sp);
  b.code(0x1000, {0x4E73});
  b.step();
  EXPECT_EQ(b.reg(M68K_REG_PC), b.handler(14));
}

TEST(Mc68kSupervisor, VectorBaseMovesTheTable) {
  Board b;
  for (uint32_t v = 0; v < 256; ++v) Board::w32(&b.core, 0x2000 + v * 4, 0x5000 + v * 2);
  b.code(0x1000, {0x203C, 0x0000, 0x2000, 0x4E7B, 0x0801, 0x4E7A, 0x1801, 0x4E45});  // move.l #$2000,d0; movec d0,vbr; movec vbr,d1; trap #5
  b.step(4);
  EXPECT_EQ(b.core.dar[1], 0x2000u);
  EXPECT_EQ(b.reg(M68K_REG_VBR), 0x2000u);
  EXPECT_EQ(b.reg(M68K_REG_PC), 0x5000u + 37 * 2);
}

TEST(Mc68kSupervisor, InterruptLevelsAgainstTheMask) {
  struct Row { uint32_t mask; unsigned level; uint32_t answer; bool taken; uint32_t vec; };
  const Row rows[] = {
    {2, 3, M68K_INT_ACK_AUTOVECTOR, true, 24 + 3},
    {3, 3, M68K_INT_ACK_AUTOVECTOR, false, 0},
    {0, 1, M68K_INT_ACK_AUTOVECTOR, true, 25},
    {4, 6, 0x40, true, 0x40},
    {4, 5, M68K_INT_ACK_SPURIOUS, true, 24},
    {6, 6, 0x40, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "mask " << row.mask << " level " << row.level);
    Board b;
    b.code(0x1000, {0x4E71, 0x4E71});
    if (row.taken) b.code(b.handler(row.vec), {0x4E71});
    m68k_set_reg(&b.core, M68K_REG_SR, 0x2000 | row.mask << 8);
    b.ack_answer = row.answer;
    m68k_set_irq(&b.core, row.level);
    b.step();
    if (!row.taken) {
      EXPECT_EQ(b.reg(M68K_REG_PC), 0x1002u);
      EXPECT_TRUE(b.acks.empty());
      continue;
    }
    ASSERT_EQ(b.acks.size(), 1u);
    EXPECT_EQ(b.acks[0], int(row.level));
    EXPECT_EQ(b.reg(M68K_REG_PC), b.handler(row.vec) + 2) << "the handler's first instruction runs in the same step";
    EXPECT_EQ((b.reg(M68K_REG_SR) >> 8) & 7, row.level) << "the mask rises to the level";
    uint32_t sp = b.reg(M68K_REG_SP);
    EXPECT_EQ(Board::r32(&b.core, sp + 2), 0x1000u) << "the interrupted instruction runs after RTE";
    EXPECT_EQ(Board::r16(&b.core, sp + 6), row.vec * 4);
  }
}

TEST(Mc68kSupervisor, LevelSevenIsTakenOnItsRisingEdgeOnly) {
  Board b;
  b.code(b.handler(31), {0x4E73});  // rte
  b.code(0x1000, {0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71, 0x4E71});
  m68k_set_reg(&b.core, M68K_REG_SR, 0x2700);
  m68k_set_irq(&b.core, 7);
  b.step();  // taken despite mask 7
  EXPECT_EQ(b.acks.size(), 1u);
  b.step(4);  // rte, then nops: the line stays at 7, no new edge
  EXPECT_EQ(b.acks.size(), 1u);
  m68k_set_irq(&b.core, 0);
  m68k_set_irq(&b.core, 7);
  b.step();
  EXPECT_EQ(b.acks.size(), 2u);
}

// STOP and the microcontroller's low-power LPSTOP: both load SR and wait,
// using every budget, for an interrupt above the new mask.
TEST(Mc68kSupervisor, StopWaitsForAnInterrupt) {
  struct Row {
    std::vector<uint16_t> stop;  // followed by moveq #1,d0
    uint32_t mask;
  };
  const Row rows[] = {{{0x4E72, 0x2200}, 2}, {{0xF800, 0x01C0, 0x2400}, 4}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "mask " << row.mask);
    Board b;
    uint32_t at = 0x1000;
    for (uint16_t w : row.stop) { Board::w16(&b.core, at, w); at += 2; }
    Board::w16(&b.core, at, 0x7001);
    const uint32_t vec = 24 + row.mask + 1;
    b.code(b.handler(vec), {0x4E73});
    b.step();
    EXPECT_EQ(b.reg(M68K_REG_SR), 0x2000u | row.mask << 8);
    EXPECT_EQ(m68k_execute(&b.core, 1), 1) << "a stopped CPU uses the budget";
    EXPECT_EQ(m68k_execute(&b.core, 50), 50);
    EXPECT_EQ(b.reg(M68K_REG_PC), at);
    m68k_set_irq(&b.core, row.mask);
    b.step();
    EXPECT_TRUE(b.acks.empty()) << "the mask's own level does not pass";
    m68k_set_irq(&b.core, row.mask + 1);
    b.step();  // the interrupt wakes the CPU, and its handler's rte runs in the same step
    EXPECT_EQ(b.acks.size(), 1u);
    EXPECT_EQ(b.reg(M68K_REG_PC), at);
    EXPECT_EQ(b.reg(M68K_REG_SR), 0x2000u | row.mask << 8);
    m68k_set_irq(&b.core, 0);
    b.step();  // moveq
    EXPECT_EQ(b.core.dar[0], 1u);
  }
}

// LPSTOP is privileged, like STOP.
TEST(Mc68kSupervisor, LowPowerStopIsPrivileged) {
  Board u;
  m68k_set_reg(&u.core, M68K_REG_SR, 0x0000);
  u.code(0x1000, {0xF800, 0x01C0, 0x2000});
  u.step();
  EXPECT_EQ(u.reg(M68K_REG_PC), u.handler(8)) << "privileged";
  EXPECT_EQ(Board::r32(&u.core, u.reg(M68K_REG_SP) + 2), 0x1000u);
}

// The table lookups against values worked out from their definition: entry
// n (Dx bits 15-8) plus the fraction f/256 (Dx bits 7-0) of the step to
// entry n+1, rounded to the operand size (TBLS, TBLU) or kept with eight
// fraction bits (TBLSN, TBLUN: a byte table gives a word); signed entries for
// the S forms. C and V clear but on an unrounded long that does not fit.
TEST(Mc68kSupervisor, TableLookupsInterpolateBetweenEntries) {
  enum { B = 0, W = 1, L = 2 };
  struct Row {
    bool is_signed, rounded;
    int sz;
    uint32_t table;     // 0x3000 bytes, 0x3100 words, 0x3200 longs; 0 for the register form
    uint32_t dx, want;  // D1 before and after
    uint32_t ccr;       // N Z V C
  };
  const Row rows[] = {
    {true, true, B, 0x3000, 0xAB000040, 0xAB000018, 0x0},    // 16 + 32 * 1/4
    {true, true, B, 0x3000, 0xAB00003E, 0xAB000018, 0x0},    // 16 + 32 * 62/256 = 23.75 rounds up
    {true, true, B, 0x3000, 0x00000180, 0x00000110, 0x0},    // 48 - 64 / 2
    {true, true, B, 0x3000, 0x00000103, 0x0000012F, 0x0},    // 48 - 0.75 rounds to 47
    {true, true, B, 0x3000, 0x00000101, 0x00000130, 0x0},    // 48 - 0.25 rounds to 48
    {true, true, B, 0x3000, 0x000002C0, 0x0000025B, 0x0},    // -16 + 143 * 3/4 = 91.25
    {false, true, B, 0x3000, 0x00000180, 0x00000190, 0x8},   // 48 + 192 / 2 = 144, N from bit 7
    {false, true, B, 0x3000, 0x00000400, 0x00000400, 0x4},   // entry 4 itself: 0
    {true, false, B, 0x3000, 0x00000180, 0x00001000, 0x0},   // 16.0 with its fraction byte
    {false, false, B, 0x3000, 0x12340140, 0x12346000, 0x0},  // 96.0, upper word kept
    {true, false, B, 0x3000, 0x00000200, 0x0000F000, 0x8},   // -16.0
    {true, true, W, 0x3100, 0x00000080, 0x0000C800, 0x8},    // 4096 - 36864 / 2
    {false, true, W, 0x3100, 0x00000080, 0x00004800, 0x0},   // 4096 + 28672 / 2
    {true, false, W, 0x3100, 0x00000140, 0xFFBFFFC0, 0x8},   // -32768 + 65535 / 4, a long
    {true, true, L, 0x3200, 0x00000040, 0x3FFFFF40, 0x0},    // 0x7fffff00 - 0xffffff00 / 4
    {true, false, L, 0x3200, 0x00000000, 0xFFFF0000, 0xA},   // 0x7fffff00.00 does not fit
    {false, false, L, 0x3200, 0x00000100, 0x00000000, 0x6},  // 0x80000000.00 neither
    {false, false, L, 0x3200, 0x00000280, 0x00000080, 0x0},  // 0.5
    {true, true, W, 0, 0x12340040, 0x12340140, 0x0},         // d5:d6 = 256, 512
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << (row.is_signed ? "tbls" : "tblu") << (row.rounded ? "" : "n") << " size "
                                    << row.sz << " dx " << std::hex << row.dx);
    Board b;
    const uint8_t bytes[] = {0x10, 0x30, 0xF0, 0x7F, 0x00, 0x00};
    for (uint32_t i = 0; i < sizeof bytes; ++i) Board::w8(&b.core, 0x3000 + i, bytes[i]);
    const uint16_t words[] = {0x1000, 0x8000, 0x7FFF};
    for (uint32_t i = 0; i < 3; ++i) Board::w16(&b.core, 0x3100 + 2 * i, words[i]);
    const uint32_t longs[] = {0x7FFFFF00, 0x80000000, 0x00000000, 0x00000001};
    for (uint32_t i = 0; i < 4; ++i) Board::w32(&b.core, 0x3200 + 4 * i, longs[i]);
    const uint16_t ext = uint16_t(1 << 12 | (row.is_signed ? 0x800 : 0) | (row.rounded ? 0 : 0x400) | row.sz << 6 |
                                  (row.table ? 0x100 : 6));
    b.code(0x1000, {uint16_t(row.table ? 0xF810 : 0xF805), ext});  // (a0),d1 or d5:d6,d1
    b.core.dar[8] = row.table;
    b.core.dar[5] = 0x100;
    b.core.dar[6] = 0x200;
    b.core.dar[1] = row.dx;
    m68k_set_reg(&b.core, M68K_REG_SR, 0x2713);  // X and C set
    b.step();
    EXPECT_EQ(b.reg(M68K_REG_PC), 0x1004u);
    EXPECT_EQ(b.core.dar[1], row.want);
    EXPECT_EQ(b.reg(M68K_REG_SR) & 0x1F, 0x10 | row.ccr) << "X kept";
  }
  Board b;
  b.code(0x1000, {0xF818, 0x1900});  // a post-increment table is no table: line F
  b.step();
  EXPECT_EQ(b.reg(M68K_REG_PC), b.handler(11));
}

TEST(Mc68kSupervisor, MasterStateLeavesAThrowawayFrameOnTheInterruptStack) {
  Board b;
  m68k_set_reg(&b.core, M68K_REG_MSP, 0x7000);
  m68k_set_reg(&b.core, M68K_REG_SR, 0x3000);  // supervisor, master
  EXPECT_EQ(b.reg(M68K_REG_SP), 0x7000u);
  b.code(0x1000, {0x4E71, 0x7009});
  b.code(b.handler(28), {0x4E71, 0x4E73});  // nop, rte
  m68k_set_irq(&b.core, 4);
  b.step();  // the interrupt and the handler's nop
  EXPECT_EQ(b.reg(M68K_REG_SR) & 0x3000, 0x2000u) << "handler runs on the interrupt stack";
  EXPECT_EQ(b.reg(M68K_REG_SP), 0x8000u - 8);
  EXPECT_EQ(Board::r16(&b.core, 0x8000 - 2), 0x1000u | 28 * 4) << "format 1 frame";
  EXPECT_EQ(b.reg(M68K_REG_MSP), 0x7000u - 8);
  m68k_set_irq(&b.core, 0);
  b.step(3);  // rte, the interrupted nop, moveq
  EXPECT_EQ(b.reg(M68K_REG_SR) & 0x3000, 0x3000u) << "back in master state";
  EXPECT_EQ(b.reg(M68K_REG_SP), 0x7000u);
  EXPECT_EQ(b.core.dar[0], 9u);
}

TEST(Mc68kSupervisor, HooksSeeTheirInstructions) {
  Board b;
  b.code(0x1000, {0x4E70, 0x4AFA, 0x4848, 0x4848});  // reset; bgnd; bkpt #0 twice
  b.step(2);
  EXPECT_EQ(b.resets, 1);
  EXPECT_EQ(b.bgnds, 1);
  b.illegal_answer = 1;
  b.step();
  ASSERT_EQ(b.illegals.size(), 1u);
  EXPECT_EQ(b.illegals[0], 0x4848);
  EXPECT_EQ(b.reg(M68K_REG_PC), 0x1006u) << "a handled instruction just continues";
  b.illegal_answer = 0;
  b.step();
  EXPECT_EQ(b.reg(M68K_REG_PC), b.handler(4)) << "an unhandled one raises illegal instruction";
}

TEST(Mc68kSupervisor, TwoCoresRunApart) {
  Board a, b;
  a.code(0x1000, {0x7011});
  b.code(0x1000, {0x7022});
  a.step();
  b.step();
  EXPECT_EQ(a.core.dar[0], 0x11u);
  EXPECT_EQ(b.core.dar[0], 0x22u);
}

// Instructions qemu-m68k lacks: checked by their defining properties.
TEST(Mc68kSupervisor, PackAndUnpackRoundTripEveryDigitPair) {
  Board b;
  // unpk d0,d1,#$3030 ; pack d1,d2,#$cfd0
  b.code(0x1000, {0x8380, 0x3030, 0x8541, 0xCFD0});
  for (uint32_t v = 0; v < 256; ++v) {
    m68k_set_reg(&b.core, M68K_REG_PC, 0x1000);
    b.core.dar[0] = 0xABCD0000 | v;
    b.core.dar[1] = 0x12340000;
    b.core.dar[2] = 0x55667700;
    b.step(2);
    char digits[3] = {char(b.core.dar[1] >> 8), char(b.core.dar[1] & 0xFF), 0};
    EXPECT_EQ(digits[0], char('0' + (v >> 4)));
    EXPECT_EQ(digits[1], char('0' + (v & 15)));
    EXPECT_EQ(b.core.dar[1] >> 16, 0x1234u) << "upper word kept";
    EXPECT_EQ(b.core.dar[2], 0x55667700u | v) << "packed back";
  }
}

TEST(Mc68kSupervisor, BoundsCheckAgainstSignedAndUnsignedPairs) {
  struct Row { int lo, hi; bool sign; };
  const Row pairs[] = {{0x10, 0x80, false}, {-16, 16, true}, {-100, -50, true}, {0, 0xFFFF, false}};
  for (const Row& p : pairs)
    for (int v : {-200, -100, -60, -50, -16, -1, 0, 5, 16, 0x10, 0x11, 0x7F, 0x80, 0x81, 0x8000, 0xFFFF}) {
      SCOPED_TRACE(testing::Message() << "bounds " << p.lo << ".." << p.hi << " value " << v);
      Board b;
      Board::w16(&b.core, 0x3000, uint32_t(p.lo));
      Board::w16(&b.core, 0x3002, uint32_t(p.hi));
      b.code(0x1000, {0x02D0, 0x0800 | 0x1000});  // chk2.w (a0),d1
      b.core.dar[8] = 0x3000;
      b.core.dar[1] = 0x77770000 | (uint32_t(v) & 0xFFFF);
      b.step();
      int16_t w = int16_t(v);
      long val = p.sign ? long(w) : long(uint16_t(w));
      long lo = p.sign ? long(int16_t(p.lo)) : long(uint16_t(p.lo));
      long hi = p.sign ? long(int16_t(p.hi)) : long(uint16_t(p.hi));
      bool out = val < lo || val > hi;
      uint32_t sr = b.reg(M68K_REG_SR);
      EXPECT_EQ(sr & 1, out ? 1u : 0u);
      EXPECT_EQ((sr >> 2) & 1, (val == lo || val == hi) ? 1u : 0u);
      EXPECT_EQ(b.reg(M68K_REG_PC), out ? b.handler(6) : 0x1004u);
    }
}

TEST(Mc68kSupervisor, SignedDivideOverflowKeepsTheDividend) {
  Board b;
  b.code(0x1000, {0x81C1});  // divs.w d1,d0
  b.core.dar[0] = 0x80000000u;
  b.core.dar[1] = 0xFFFF;
  b.step();
  EXPECT_EQ(b.core.dar[0], 0x80000000u);
  EXPECT_EQ(b.reg(M68K_REG_SR) & 3, 2u) << "V set, C clear";
}

TEST(Mc68kSupervisor, FloatToSmallIntegerGivesTheLargestOfItsSign) {
  struct Row { int32_t value; uint16_t op; uint32_t mask; int32_t lo, hi; };
  const Row rows[] = {
    {1000, 0x7800, 0xFF, -128, 127},       // fmove.b fp0,d1
    {-1000, 0x7800, 0xFF, -128, 127},
    {100000, 0x7000, 0xFFFF, -32768, 32767},  // fmove.w fp0,d1
    {-100000, 0x7000, 0xFFFF, -32768, 32767},
    {77, 0x7800, 0xFF, -128, 127},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    Board b;
    b.code(0x1000, {0xF200, 0x4000, 0xF201, row.op});  // fmove.l d0,fp0; fmove.<size> fp0,d1
    b.core.dar[0] = uint32_t(row.value);
    b.core.dar[1] = 0xAAAAAAAA;
    b.step(2);
    int32_t want = row.value < row.lo ? row.lo : row.value > row.hi ? row.hi : row.value;
    EXPECT_EQ(b.core.dar[1] & row.mask, uint32_t(want) & row.mask);
    EXPECT_EQ(b.core.dar[1] & ~row.mask, 0xAAAAAAAAu & ~row.mask);
  }
}

// The FPSR exception byte of one operation and what it adds to the accrued
// byte, from the documented conditions (qemu-m68k 7.2 sets neither byte).
TEST(Mc68kSupervisor, FloatingPointExceptionBits) {
  struct Row { const char* what; long double a, b; uint16_t cmd; uint32_t exc, acc; };
  const Row rows[] = {
    {"1 / 0", 1.0L, 0.0L, 0x0420, 0x0400, 0x10},
    {"0 / 0", 0.0L, 0.0L, 0x0420, 0x2000, 0x80},
    {"1 / 3", 1.0L, 3.0L, 0x0420, 0x0200, 0x08},
    {"6 / 3", 6.0L, 3.0L, 0x0420, 0x0000, 0x00},
    {"overflow", 1e4000L, 1e4000L, 0x0423, 0x1200, 0x48},
    {"underflow", 1e-4000L, 1e-4000L, 0x0423, 0x0A00, 0x28},
    {"sqrt(-1)", 0.0L, -1.0L, 0x0404, 0x2000, 0x80},
    {"32767 - 1e300", 32767.0L, 1e300L, 0x0428, 0x0200, 0x08},
    {"3 scaled by -364.5", 3.0L, -364.5L, 0x0426, 0x0000, 0x00},  // the scale's fraction is no inexact result
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Board b;
    b.code(0x1000, {0xF200, row.cmd, 0xF200, 0x0420});  // <op>.x fp1,fp0; fdiv.x fp1,fp0
    b.core.fp[0] = row.a;
    b.core.fp[1] = row.b;
    b.step();
    EXPECT_EQ(b.core.fpsr & 0xFF00, row.exc);
    EXPECT_EQ(b.core.fpsr & 0xF8, row.acc);
    // an exact operation clears the exception byte and keeps what accrued
    b.core.fp[0] = 8.0L;
    b.core.fp[1] = 2.0L;
    b.step();
    EXPECT_EQ(b.core.fpsr & 0xFF00, 0u);
    EXPECT_EQ(b.core.fpsr & 0xF8, row.acc);
  }
}

// FPCR's precision rounds the significand of a result to 24 or 53 bits
// (its mode deciding the direction) and keeps the extended exponent range:
// 1940206610 - 3e10 = -28059793390 is -13701070.99 units of 2^11 in single
// precision.
TEST(Mc68kSupervisor, FloatingPointPrecisionRoundsTheSignificand) {
  struct Row { uint32_t fpcr; long double want; };
  const Row rows[] = {
    {0x00, -28059793390.0L},
    {0x40, -13701071.0L * 2048},           // single, nearest
    {0x50, -13701070.0L * 2048},           // single, toward zero
    {0x70, -13701070.0L * 2048},           // single, toward plus infinity
    {0x60, -13701071.0L * 2048},           // single, toward minus infinity
    {0x80, -28059793390.0L},               // double holds it exactly
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "fpcr " << std::hex << row.fpcr);
    Board b;
    b.code(0x1000, {0xF200, 0x0428, 0xF200, 0x0428});  // fsub.x fp1,fp0 twice
    b.core.fpcr = row.fpcr;
    b.core.fp[0] = 1940206610.0L;
    b.core.fp[1] = 3e10L;
    b.step();
    EXPECT_EQ(b.core.fp[0], row.want);
    b.core.fp[0] = 0x1.8p-16000L;  // far below single's exponent range
    b.core.fp[1] = 0.0L;
    b.step();
    EXPECT_EQ(b.core.fp[0], 0x1.8p-16000L) << "the exponent stays extended";
  }
}

// The cycles an instruction uses: at least the 68020's documented
// cache-case time for the slow units (the timer counter and the board's
// lock-step count these), a few cycles for a register move.
TEST(Mc68kSupervisor, SlowUnitsTakeAtLeastTheirDocumentedTimes) {
  struct Row {
    const char* what;
    std::vector<uint16_t> code;
    int least, most;
  };
  const Row rows[] = {
    {"moveq", {0x7001}, 1, 4},
    {"add.l d1,d0", {0xD081}, 1, 4},
    {"bra.s, taken", {0x6002}, 6, 10},  // the 68020's cache case: 6
    {"beq.s, not taken (Z clear)", {0x6702}, 2, 4},
    {"mulu.w d1,d0", {0xC0C1}, 25, 32},
    {"muls.l d1,d0", {0x4C01, 0x0800}, 41, 48},
    {"divu.w d1,d0", {0x80C1}, 42, 48},
    {"divs.w d1,d0", {0x81C1}, 54, 60},
    {"divu.l d1,d0", {0x4C41, 0x0000}, 76, 84},
    {"divs.l d1,d0", {0x4C41, 0x0800}, 88, 96},
    {"bfextu d1{#4:#8},d0", {0xE9C1, 0x0108}, 8, 14},
    {"fadd.x fp1,fp0", {0xF200, 0x0422}, 50, 60},
    {"fmul.x fp1,fp0", {0xF200, 0x0423}, 70, 80},
    {"fdiv.x fp1,fp0", {0xF200, 0x0420}, 100, 110},
    {"fsqrt.x fp1,fp0", {0xF200, 0x0404}, 105, 115},
  };
  for (const Row& row : rows) {
    Board b;
    for (size_t i = 0; i < row.code.size(); ++i) Board::w16(&b.core, 0x1000 + 2 * uint32_t(i), row.code[i]);
    b.core.dar[0] = 1000;
    b.core.dar[1] = 7;
    b.core.fp[1] = 2.0L;
    const int used = m68k_execute(&b.core, 1);
    EXPECT_GE(used, row.least) << row.what;
    EXPECT_LE(used, row.most) << row.what;
  }
}

TEST(Mc68kSupervisor, ArithmeticShiftOfMemorySetsOverflow) {
  Board b;
  b.code(0x1000, {0xE1D0, 0xE1D0});  // asl.w (a0) twice
  b.core.dar[8] = 0x3000;
  Board::w16(&b.core, 0x3000, 0x4001);
  b.step();
  EXPECT_EQ(Board::r16(&b.core, 0x3000), 0x8002u);
  EXPECT_EQ(b.reg(M68K_REG_SR) & 0x1F, 0x0Au) << "N and V: the sign changed";
  b.step();
  EXPECT_EQ(Board::r16(&b.core, 0x3000), 0x0004u);
  EXPECT_EQ(b.reg(M68K_REG_SR) & 0x1F, 0x13u) << "X, V and C: the sign changed again and a bit fell out";
}

}  // namespace
