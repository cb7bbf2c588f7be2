// The processor's time, exceptions, interrupts, sleep and code cache.
#include "board.hpp"

#include <gtest/gtest.h>

namespace {

using h8300h_test::Board;

// One row of the timing table. A snippet may begin with setup instructions or end with a skipped
// NOP and a label, and the loop below finds the instruction to time by counting newlines, so new
// rows must keep to those shapes.
struct Timed {
  std::string code;
  // Pairs of ER number and value, such as {7, 0x3000} for the stack pointer. Registers that are
  // not listed start at 0.
  std::vector<std::pair<int, uint32_t>> regs;
  uint8_t ccr;
  int64_t states;  // of the first instruction, by the timing rules
};

// Area 0 is a 16-bit bus of 2 states: a word fetch or data word costs 2.
TEST(H8300hCpu, EachInstructionCostsItsFetchInternalAndDataStates) {
  H8_SKIP_WITHOUT_TOOLS();
  // The figures can be rebuilt from the accesses. MOV.L #1,ER0 is six bytes, so three word fetches
  // of 2 make 6. MOV.L @ER1,ER0 has two words of code and two of data, 4 + 4 = 8. MULXU.W adds 20
  // internal states to a single fetch, 22. The byte store to 0xFFFF70 pays 3 for the register
  // access instead of 2.
  const std::vector<Timed> rows = {
      {"nop", {}, 0, 2},
      {"mov.l #1,er0", {}, 0, 6},
      {"mov.w @er1,r0", {{1, 0x2000}}, 0, 4},
      {"mov.l @er1,er0", {{1, 0x2000}}, 0, 8},
      {"mov.w @er1+,r0", {{1, 0x2000}}, 0, 6},
      {"mulxu.w r1,er2", {}, 0, 22},
      {"divxu.b r0l,r1", {}, 0, 14},
      {"bra .", {}, 0, 2},
      {"beq 1f\n1:", {}, 0, 4},
      {"bra 1f\n\tnop\n1:", {}, 0, 4},
      {"beq 1f:16\n\tnop\n1:", {}, 0x04, 8},
      {"jmp @1f:24\n1:", {}, 0, 6},
      {"jsr @er1", {{1, 0x1000}, {7, 0x3000}}, 0, 6},
      {"mov.l #0x1000,er1\n\tmov.l er1,@-er7\n\trts", {{7, 0x3000}}, 0, 8},
      {"trapa #0", {{7, 0x3000}}, 0, 14},
      {"eepmov.b", {{4, 3}, {5, 0x2000}, {6, 0x2100}}, 0, 16},
      {"ldc.w @er7+,ccr", {{7, 0x3000}}, 0, 8},
      {"mov.b r0l,@0xFFFF70:24", {}, 0, 6 + 3},
      // Control transfers: a destination fetch only for BSR d:8 (and Bcc);
      // 2 internal states for BSR d:16, JMP @@aa:8 and RTE, none for JSR @@aa:8.
      {"bsr 1f\n\tnop\n1:", {{7, 0x3000}}, 0, 2 + 4 + 2},
      {"bsr 1f:16\n\tnop\n1:", {{7, 0x3000}}, 0, 4 + 2 + 4},
      {"jmp @@0x20", {}, 0, 2 + 2 + 4},
      {"jsr @@0x20", {{7, 0x3000}}, 0, 2 + 4 + 4},
      {"mov.l #0x1000,er1\n\tmov.l er1,@-er7\n\trte", {{7, 0x3000}}, 0, 2 + 2 + 4},
      // Memory operands: a long push with 2 internal states, a word store of
      // CCR, bit operations that write back or only read, MOVFPE's byte.
      {"mov.l er0,@-er7", {{7, 0x3000}}, 0, 4 + 2 + 4},
      {"stc.w ccr,@-er7", {{7, 0x3000}}, 0, 4 + 2 + 2},
      {"bclr #0,@er1", {{1, 0x2000}}, 0, 4 + 2 + 2},
      {"btst #0,@er1", {{1, 0x2000}}, 0, 4 + 2},
      {"movfpe @0x2000:16,r0l", {}, 0, 4 + 2},
      {"divxs.w r0,er1", {}, 0, 4 + 20},
  };
  std::string src;
  // All rows become a single program, with the labels c0, c1 and so on. The numeric label 1: may
  // repeat from row to row, because 1f means the nearest one that follows.
  for (size_t i = 0; i < rows.size(); ++i) src += "c" + std::to_string(i) + ":\n\t" + rows[i].code + "\n\tnop\n";
  Board b;
  ASSERT_TRUE(b.load(src)) << b.prog.error;
  // Vector 8 serves TRAPA #0 and also the two @@0x20 rows: a vector takes four bytes, so number 8
  // lies at 8 * 4 = 0x20.
  b.set_vector(8, 0x1000);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].code);
    for (uint32_t& r : b.m->cpu.er) r = 0;
    for (auto [r, v] : rows[i].regs) b.m->cpu.er[r] = v;
    b.m->cpu.ccr = uint8_t(0x80 | rows[i].ccr);
    b.m->cpu.pc = b.at("c" + std::to_string(i));
    // Instructions before the measured one (the RTS row sets up its stack).
    const size_t setup = std::count(rows[i].code.begin(), rows[i].code.end(), '\n') -
                         (rows[i].code.find("1:") != std::string::npos ? 1 : 0) -
                         (rows[i].code.find("\tnop\n1:") != std::string::npos ? 1 : 0);
    // With a budget of 0, run_slice still executes one instruction. The RTS row has two newlines
    // and no label, so two setup instructions run here. The 16-bit BEQ row also has two, but one
    // belongs to the label and one to the skipped NOP, which leaves none.
    for (size_t k = 0; k < setup; ++k) b.m->cpu.run_slice(0);
    EXPECT_EQ(b.m->cpu.run_slice(0), rows[i].states);
  }
}

TEST(H8300hCpu, SlowAreasAndTheRegisterWindowCostMore) {
  Board b;
  b.m->reset();
  // Area 0 as an 8-bit bus of 3 states and 1 wait state.
  b.m->peripherals.sys_write(0xFFFFEC, 0x01);
  b.m->peripherals.sys_write(0xFFFFED, 0x01);
  b.m->peripherals.sys_write(0xFFFFEE, 0xF1);
  // An 8-bit bus moves one byte per access, so four bytes need four accesses of 3 + 1 states. On
  // the 16-bit bus of 2 states set further down, the same four bytes are two accesses of 2, which
  // gives 4.
  EXPECT_EQ(b.m->cpu.fetch_states(0x1000, 2), 16u) << "a four-byte instruction";
  EXPECT_EQ(b.m->cpu.fetch_states(0x1000, 1) + b.m->cpu.fetch_states(0x1002, 1), 16u) << "a long word";
  EXPECT_EQ(b.m->cpu.access_states(0x1000, 4), 16u);
  b.m->peripherals.sys_write(0xFFFFEC, 0x00);
  b.m->peripherals.sys_write(0xFFFFED, 0x00);
  // The wait state written to 0xFFFFEE is still set, yet the result is 4 and not 6: waits are
  // added only where an area uses 3-state access.
  EXPECT_EQ(b.m->cpu.fetch_states(0x1000, 2), 4u);
  EXPECT_EQ(b.m->cpu.access_states(0x1000, 4), 4u);
  EXPECT_EQ(b.m->cpu.access_states(0xFFFF70, 2), 3u) << "16-bit register, even address";
  // A word at an odd address is split into two byte accesses of 3 states. The word access to the
  // 8-bit register at 0xFFFFB0 costs 6 for the same reason.
  EXPECT_EQ(b.m->cpu.access_states(0xFFFF71, 2), 6u) << "odd address";
  EXPECT_EQ(b.m->cpu.access_states(0xFFFF08, 2), 2u) << "below 0x10";
  EXPECT_EQ(b.m->cpu.access_states(0xFFFFB0, 2), 6u) << "an 8-bit register";
  EXPECT_EQ(b.m->cpu.access_states(0xFFFE00, 2), 2u) << "on-chip RAM";
  // The program is fetched again at the new cost: the cells were emptied.
  b.mem()[0x1000] = 0x00;
  b.mem()[0x1001] = 0x00;
  b.m->cpu.pc = 0x1000;
  EXPECT_EQ(b.m->cpu.run_slice(0), 2);
  // The NOP at 0x1000 already sits in the code cache with a cost of 2. This write has to empty its
  // cell, or the next slice would return the old cost.
  b.m->peripherals.sys_write(0xFFFFED, 0x01);
  b.m->cpu.pc = 0x1000;
  EXPECT_EQ(b.m->cpu.run_slice(0), 4) << "3 states and the 1 wait state still set in WCR";
}

TEST(H8300hCpu, TrapaStacksTheReturnAndCcrAndTakesItsVector) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load("\tmov.l #0x3000,er7\n\tandc #0x7f,ccr\n\ttrapa #2\nback:\n\tnop\nhandler:\n\tmov.b #1,r0l\n\trte\n"));
  // TRAPA #n goes through vector 8 + n, so #2 uses vector 10.
  b.set_vector(10, b.at("handler"));
  b.m->cpu.run_slice(0);
  b.m->cpu.run_slice(0);
  // Z and C are set by hand after ANDC has cleared I. The handler's MOV.B #1 clears Z, so finding
  // 0x05 again after RTE shows that the value came from the stack.
  b.m->cpu.ccr = 0x05;
  b.m->cpu.run_slice(0);
  EXPECT_EQ(b.m->cpu.pc, b.at("handler"));
  EXPECT_EQ(b.m->cpu.er[7], 0x2FFCu);
  // One long word holds both values, CCR in the top byte and the 24-bit return address below it.
  // That is why SP drops by only 4.
  EXPECT_EQ(b.mem32(0x2FFC), 0x05000000u | b.at("back"));
  EXPECT_EQ(b.m->cpu.ccr, 0x85) << "I set; UI stays clear while SYSCR.UE is 1";
  b.m->cpu.run_slice(0);
  b.m->cpu.run_slice(0);
  EXPECT_EQ(b.m->cpu.pc, b.at("back"));
  EXPECT_EQ(b.m->cpu.ccr, 0x05) << "RTE restores CCR";
  EXPECT_EQ(b.m->cpu.er[7], 0x3000u);
}

TEST(H8300hCpu, PollTakesAPendingInterruptBetweenSlices) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load("main:\n\tbra main\nhandler:\n\tbra handler\n"));
  b.set_vector(12, b.at("handler"));
  b.m->cpu.er[7] = 0x3000;
  b.m->cpu.ccr = 0x00;
  b.m->peripherals.sys_write(0xFFFFF5, 0x01);
  b.m->peripherals.request(12);
  EXPECT_TRUE(b.m->cpu.attention & h8300h::irq_pending);
  EXPECT_EQ(b.m->cpu.poll(), 12u) << "stacking 4, vector 4, and 4";
  EXPECT_EQ(b.m->cpu.pc, b.at("handler"));
  EXPECT_EQ(b.m->cpu.ccr, 0x80);
  EXPECT_EQ(b.m->cpu.poll(), 0u) << "nothing left";
  // With UE = 0 the interrupt sets UI as well.
  b.m->peripherals.sys_write(0xFFFFF2, 0x03);
  b.m->cpu.ccr = 0x00;
  b.m->peripherals.request(12);
  b.m->cpu.poll();
  EXPECT_EQ(b.m->cpu.ccr, 0xC0);
}

TEST(H8300hCpu, LdcLetsOneMoreInstructionRunBeforeAnInterrupt) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load("\tandc #0x7f,ccr\none:\n\tnop\ntwo:\n\tnop\n\tnop\nhandler:\n\tbra handler\n"));
  b.set_vector(12, b.at("handler"));
  b.m->cpu.er[7] = 0x3000;
  b.m->peripherals.sys_write(0xFFFFF5, 0x01);
  b.m->peripherals.request(12);
  // A budget of 1000 would cover many NOPs, so stopping after a single instruction shows that ANDC
  // itself ends the slice. The next slice is cut to one instruction as well, and the handler is
  // entered only in the third.
  b.m->cpu.run_slice(1000);
  EXPECT_EQ(b.m->cpu.pc, b.at("one")) << "the slice ends right after ANDC";
  b.m->cpu.run_slice(1000);
  EXPECT_EQ(b.m->cpu.pc, b.at("two")) << "exactly one more instruction";
  b.m->cpu.run_slice(4);
  // The mask drops the stacked CCR from the top byte and leaves the return address.
  EXPECT_EQ(b.mem32(0x2FFC) & 0xFFFFFF, b.at("two")) << "then the interrupt, returning to the next instruction";
  EXPECT_TRUE(b.m->cpu.took_irq || b.m->cpu.pc == b.at("handler"));
}

TEST(H8300hCpu, SleepWaitsForAnInterruptAndStandbyForItsSettlingTime) {
  H8_SKIP_WITHOUT_TOOLS();
  // Standby timer select (SYSCR bits 6-4) against the settling time; -1 is plain sleep.
  const std::pair<int, int> rows[] = {{0x00, 8192},   {0x10, 16384}, {0x20, 32768}, {0x30, 65536}, {0x40, 131072},
                                      {0x50, 131072}, {0x60, 0},     {0x70, 0},     {-1, 0}};
  for (const auto& [ssby_bits, settle] : rows) {
    SCOPED_TRACE(ssby_bits);
    Board b;
    ASSERT_TRUE(b.load("\tmov.l #0x3000,er7\n\tandc #0x7f,ccr\n\tnop\n\tsleep\nafter:\n\tbra after\nhandler:\n\tnop\n"));
    b.set_vector(12, b.at("handler"));
    b.m->peripherals.sys_write(0xFFFFF5, 0x01);
    // 0x80 makes SLEEP enter standby, and 0x08 keeps UE at 1. The -1 row skips the write, so its
    // SLEEP is the plain kind with no settling time.
    if (ssby_bits >= 0) b.m->peripherals.sys_write(0xFFFFF2, uint8_t(0x80 | ssby_bits | 0x08));
    // Four instructions run here: the stack setup, ANDC, the NOP and SLEEP.
    for (int i = 0; i < 4; ++i) b.m->cpu.run_slice(0);
    EXPECT_TRUE(ssby_bits >= 0 ? b.m->cpu.standby : b.m->cpu.sleeping);
    EXPECT_EQ(b.m->cpu.run_slice(1000), 1000) << "asleep, a slice passes whole";
    b.m->peripherals.request(12);
    // Waking: the settling time, the exception entry (12) and the handler's first instruction (2).
    EXPECT_EQ(b.m->cpu.run_slice(1), settle + 14);
    EXPECT_EQ(b.mem32(0x2FFC) & 0xFFFFFF, b.at("after"));
  }
}

TEST(H8300hCpu, WithoutAnInterruptControllerSleepNeverEnds) {
  auto bus = std::make_unique<emu::Bus24>();
  bus->map(0, 0x10000, emu::kMemory, nullptr, 0, 0);
  const uint8_t code[] = {0x00, 0x00, 0x01, 0x80, 0x00, 0x00};  // nop; sleep; nop
  std::copy(std::begin(code), std::end(code), bus->memory.get() + 0x100);
  // The reset vector is the big-endian long word at address 0. These lines make it 00 00 01 00, so
  // reset() starts at 0x100, where the code was copied.
  bus->memory[0] = bus->memory[1] = 0;
  bus->memory[2] = 0x01;
  bus->memory[3] = 0x00;
  h8300h::Cpu cpu(*bus, false);
  cpu.reset();
  EXPECT_EQ(cpu.pc, 0x100u);
  cpu.run(100);
  EXPECT_TRUE(cpu.sleeping);
  // SLEEP lies at 0x102, and PC already points behind it. It stays there however long the CPU
  // sleeps.
  EXPECT_EQ(cpu.pc, 0x104u);
  EXPECT_EQ(cpu.run(5000), 5000u);
  EXPECT_EQ(cpu.pc, 0x104u);
  EXPECT_EQ(cpu.step(), 1u);
}

TEST(H8300hCpu, AnInvalidInstructionHaltsUntilReset) {
  Board b;
  b.mem()[0x1000] = 0x00;
  b.mem()[0x1001] = 0x00;
  b.mem()[0x1002] = 0x00;
  b.mem()[0x1003] = 0x01;
  b.set_vector(0, 0x1000);
  b.m->reset();
  // The whole budget is returned although only one NOP runs, because time passes for a halted CPU
  // too. PC stays on the invalid word 0x0001 at 0x1002 instead of moving past it.
  EXPECT_EQ(b.m->cpu.run(1000), 1000u);
  EXPECT_TRUE(b.m->cpu.halted);
  EXPECT_EQ(b.m->cpu.halt_pc, 0x1002u);
  EXPECT_EQ(b.m->cpu.pc, 0x1002u);
  EXPECT_EQ(b.m->cpu.run(1000), 1000u);
  EXPECT_EQ(b.m->cpu.pc, 0x1002u);
  b.m->cpu.reset();
  EXPECT_FALSE(b.m->cpu.halted);
  EXPECT_EQ(b.m->cpu.pc, 0x1000u);
}

// Records the CPU's time at every write it receives.
struct Clocked : emu::Device {
  // Must be set before the first write arrives, since write8 uses it without a check.
  const emu::Clock* clock = nullptr;
  std::vector<uint64_t> at;
  uint8_t read8(uint32_t) override { return 0; }
  void write8(uint32_t, uint8_t) override { at.push_back(clock->now()); }
};

TEST(H8300hCpu, NowInsideASliceCountsTheStatesSpentSoFar) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  Clocked dev;
  dev.clock = &b.m->cpu;
  b.m->bus.map_device(0x400000, 0x400080, &dev);
  ASSERT_TRUE(b.load("\tnop\n\tnop\n\tmov.b r0l,@0x400000:24\n\tldc #0x80,ccr\n\tmov.b r0l,@0x400000:24\n"));
  const uint64_t t0 = b.m->cpu.elapsed;
  b.m->cpu.run_slice(100);
  // Area 2 (0x400000) keeps the reset timing: 8-bit... each write reached the device.
  ASSERT_EQ(dev.at.size(), 1u) << "the slice ends after LDC";
  // Two NOPs of 2 states come before the store. Its own fetch is not yet counted when the device
  // sees the write.
  EXPECT_EQ(dev.at[0], t0 + 4);
  b.m->cpu.run_slice(100);
  ASSERT_EQ(dev.at.size(), 2u);
  EXPECT_GT(dev.at[1], dev.at[0]);
}

// The H8S additions a CPU built in h8s_mode runs: LDM/STM, TAS, shifts by two
// and the EXR forms.
TEST(H8300hCpu, TheH8sAdditionsInH8sMode) {
  H8_SKIP_WITHOUT_TOOLS();
  const auto prog = h8300h_test::assemble_h8s(R"(
	stm.l er0-er2,@-sp
	ldm.l @sp+,er4-er6
	tas @er3
	mov.b #0x31,r0l
	shal.b #2,r0l
	stc ccr,r3h
	shlr.l #2,er1
	ldc #0x05,exr
	stc exr,r2h
	orc #0x02,exr
done:
	bra done
)");
  ASSERT_EQ(prog.error, "");
  auto bus = std::make_unique<emu::Bus24>();
  bus->map(0, 0x10000, emu::kMemory, nullptr, 0, 0);
  std::copy(prog.bytes.begin(), prog.bytes.end(), bus->memory.get() + prog.base);
  bus->memory[0] = bus->memory[1] = bus->memory[3] = 0;
  bus->memory[2] = 0x10;
  bus->memory[0x2000] = 0x05;
  h8300h::Cpu cpu(*bus, true);
  cpu.reset();
  cpu.er[0] = 0x11111111;
  cpu.er[1] = 0x22222222;
  cpu.er[2] = 0x33333333;
  cpu.er[3] = 0x2000;
  cpu.er[7] = 0x3000;
  // One slice for each of the ten instructions before done. Their order matters: STC writes R3H,
  // which changes ER3, so TAS must have used ER3 as its address before that.
  for (int i = 0; i < 10; ++i) cpu.run_slice(0);
  EXPECT_EQ(cpu.pc, prog.at("done"));
  EXPECT_EQ(cpu.er[4], 0x11111111u);
  EXPECT_EQ(cpu.er[5], 0x22222222u);
  EXPECT_EQ(cpu.er[6], 0x33333333u) << "the highest register from the lowest address";
  EXPECT_EQ(cpu.er[7], 0x3000u);
  EXPECT_EQ(bus->memory[0x2000], 0x85) << "TAS sets bit 7";
  // 0x31 is 0011 0001, and two steps left give 1100 0100, or 0xC4. Bits 7 to 5 were 001, so the
  // sign changed on the way and V is set. I, N and V make 0x80 + 0x08 + 0x02 = 0x8A.
  EXPECT_EQ((cpu.er[3] >> 8) & 0xFF, 0x8Au) << "SHAL by two: I kept, N, and V as the top three bits differ";
  EXPECT_EQ(cpu.er[0] & 0xFF, 0xC4u);
  EXPECT_EQ(cpu.er[1], 0x08888888u);
  EXPECT_EQ(cpu.ccr & 0x0F, 0x01) << "C from the second step";
  EXPECT_EQ((cpu.er[2] >> 8) & 0xFF, 0x7Du) << "EXR bits 6-3 read as 1";
  EXPECT_EQ(cpu.exr, 0x7F);
}

TEST(H8300hCpu, AJumpToItselfKeepsConsumingStates) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load("\tmov.l #self,er1\nself:\n\tjmp @er1\n"));
  b.m->cpu.run_slice(0);
  EXPECT_EQ(b.m->cpu.run_slice(0), 2) << "its own fetch";
  // At 2 states per jump, the budget holds exactly 500 jumps, so run() ends without overshoot.
  EXPECT_EQ(b.m->run(1000), 1000u);
  EXPECT_EQ(b.m->cpu.pc, b.at("self"));
}

TEST(H8300hCodeCache, ACodeWriteRunsTheNewInstruction) {
  H8_SKIP_WITHOUT_TOOLS();
  Board b;
  ASSERT_TRUE(b.load(
      "\tmov.b #2,r2l\nloop:\npatch:\n\tnop\n\tmov.w #0x0A08,r1\n\tmov.w r1,@patch:24\n\tdec.b r2l\n\tbne loop\nend:\n\tbra end\n"));
  b.m->cpu.run(400);
  EXPECT_EQ(b.m->cpu.pc, b.at("end"));
  // The first pass runs the NOP and then overwrites it with 0x0A08. A stale cell would run the NOP
  // again and leave R0L at 0.
  EXPECT_EQ(b.m->cpu.er[0] & 0xFF, 1u) << "the second pass ran INC.B R0L";
}

TEST(H8300hCodeCache, WritesEmptyTheBusPageAndFourCellsBefore) {
  Board b;
  for (uint32_t a = 0xFF0; a < 0x1010; a += 2) b.mem()[a] = b.mem()[a + 1] = 0;  // NOPs
  b.m->reset();
  b.m->cpu.pc = 0xFF0;
  for (int i = 0; i < 12; ++i) b.m->cpu.run_slice(0);
  auto filled = [&](uint32_t a) {
    const h8300h::Cell* page = b.m->cpu.pages.page(a);
    return page && page[(a >> 1) & 0x7FF].handler != h8300h::detail::cell_fill;
  };
  ASSERT_TRUE(filled(0xFF6) && filled(0xFFE) && filled(0x1004));
  const uint32_t p = emu::Bus24::page_of(0x1000);
  EXPECT_EQ(b.m->bus.attrs[p] & (emu::kWatched | emu::kSlowWrite), emu::kWatched | emu::kSlowWrite);
  b.m->bus.write8(0x1050, 0x12);
  EXPECT_TRUE(filled(0xFF6));
  // An instruction can be ten bytes long, so one that starts at 0xFF8 still reaches into the page
  // at 0x1000 and has to go. One at 0xFF6 ends at 0xFFF at the latest and may stay. The write to
  // 0x1050 touches no executed code, yet the whole bus page is emptied.
  for (uint32_t a : {0xFF8u, 0xFFAu, 0xFFCu, 0xFFEu, 0x1000u, 0x1004u}) EXPECT_FALSE(filled(a)) << a;
  EXPECT_EQ(b.m->bus.attrs[p] & (emu::kWatched | emu::kSlowWrite), 0) << "the next write takes the fast path";
}

TEST(H8300hCodeCache, InstructionsRunAcrossAPageEndThroughGuardCells) {
  Board b;
  b.mem()[0x1FFE] = 0x00;  // nop
  b.mem()[0x1FFF] = 0x00;
  b.mem()[0x2000] = 0x0A;  // inc.b r0l
  b.mem()[0x2001] = 0x08;
  b.m->reset();
  b.m->cpu.pc = 0x1FFE;
  b.m->cpu.run_slice(0);
  EXPECT_EQ(b.m->cpu.pc, 0x2000u);
  b.m->cpu.run_slice(0);
  EXPECT_EQ(b.m->cpu.er[0] & 0xFF, 1u);
  // mov.l @(0:24,er1),er2 (ten bytes) from the last word of a page.
  const uint8_t ten[] = {0x01, 0x00, 0x78, 0x10, 0x6B, 0x22, 0x00, 0x00, 0x00, 0x00, 0x0A, 0x08};
  // The ten bytes fill 0x2FFE to 0x3007, so all but the first word lie in the next cell page.
  // INC.B follows at 0x3008.
  std::copy(std::begin(ten), std::end(ten), b.mem() + 0x2FFE);
  b.m->cpu.er[1] = 0x4000;
  b.mem()[0x4003] = 0x42;
  b.m->cpu.pc = 0x2FFE;
  // Long words are big-endian, so these three bytes must be 0 for the load to give 0x00000042.
  std::fill(b.mem() + 0x4000, b.mem() + 0x4003, uint8_t(0));
  b.m->cpu.run_slice(50);
  EXPECT_EQ(b.m->cpu.er[2], 0x42u);
  EXPECT_EQ(b.m->cpu.er[0] & 0xFF, 2u) << "the instruction behind it at 0x3008 ran";
}

TEST(H8300hCodeCache, BanksKeepTheirDecodedCells) {
  Board b;
  b.mem()[0x10000] = 0x0A;  // inc.b r0l
  b.mem()[0x10001] = 0x08;
  b.m->reset();
  EXPECT_FALSE(b.m->cpu.select_code_bank(0x10000, 0x1000, 0)) << "registering changes nothing";
  b.m->cpu.pc = 0x10000;
  b.m->cpu.run_slice(0);
  const h8300h::Cell* bank0 = b.m->cpu.pages.page(0x10000);
  ASSERT_NE(bank0, nullptr);
  EXPECT_TRUE(b.m->cpu.select_code_bank(0x10000, 0x1000, 1));
  EXPECT_EQ(b.m->cpu.pages.page(0x10000), nullptr) << "a new bank starts empty";
  EXPECT_FALSE(b.m->cpu.select_code_bank(0x10000, 0x1000, 1));
  EXPECT_TRUE(b.m->cpu.select_code_bank(0x10000, 0x1000, 0));
  EXPECT_EQ(b.m->cpu.pages.page(0x10000), bank0);
  EXPECT_NE(bank0[0].handler, h8300h::detail::cell_fill) << "bank 0's cells came back decoded";
  // 0x1800 is not a multiple of the 0x1000-byte cell page, and banks can only swap whole pages.
  EXPECT_DEATH(b.m->cpu.select_code_bank(0x1800, 0x1000, 0), "kPageSize");
  EXPECT_DEATH(b.m->cpu.select_code_bank(0x10000, 0, 0), "size != 0");
}

TEST(H8300hCodeCache, TimingChangesEmptyThePagesThatTouchTheClass) {
  Board b;
  b.mem()[0x1000] = b.mem()[0x1001] = 0;
  b.mem()[0x5000] = b.mem()[0x5001] = 0;
  b.m->reset();
  for (uint32_t pc : {0x1000u, 0x5000u}) {
    b.m->cpu.pc = pc;
    b.m->cpu.run_slice(0);
  }
  // The bus page after the 0x1000 cell page gets class 3.
  b.m->bus.attrs[emu::Bus24::page_of(0x2000)] = uint8_t((b.m->bus.attrs[emu::Bus24::page_of(0x2000)] & 0xF0) | 3);
  // Class 19 is past the sixteen classes: it names none (not class 3).
  b.m->cpu.code_class_timing_changed(19);
  EXPECT_TRUE(b.m->cpu.attention & h8300h::code_dirty);
  // The dirty mark is only acted on when the CPU next runs. Running from 0x5000 lets that happen
  // without filling the cell at 0x1000 again, which would hide the result.
  b.m->cpu.pc = 0x5000;
  b.m->cpu.run_slice(0);
  EXPECT_NE(b.m->cpu.pages.page(0x1000)[0].handler, h8300h::detail::cell_fill);
  b.m->cpu.code_class_timing_changed(3);
  EXPECT_TRUE(b.m->cpu.attention & h8300h::code_dirty);
  b.m->cpu.pc = 0x5000;
  b.m->cpu.run_slice(0);
  // No code ran in the class 3 page itself. The cell page before it is emptied too, because an
  // instruction near its end can fetch words from that page and so depend on its timing.
  EXPECT_EQ(b.m->cpu.pages.page(0x1000)[0].handler, h8300h::detail::cell_fill);
  EXPECT_NE(b.m->cpu.pages.page(0x5000)[0].handler, h8300h::detail::cell_fill);
}

}  // namespace
