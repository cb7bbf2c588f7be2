// The microcontroller model: interrupt queues, the on-chip modules' address
// windows, and firmware assembled here taking the periodic and serial interrupts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "reference.hpp"
#include "uc_rig.hpp"

using namespace mc68k_test;

namespace {

uint32_t cpuLine(mc68k::Mc68k& uc) { return uc.getCpuState()->int_level; }

TEST(Mc68kMicrocontroller, InterruptQueuesPresentTheHighestLevelOldestFirst) {
  LogCapture quiet;
  RamBoard uc;
  uc.injectInterrupt(0x40, 4);
  uc.injectInterrupt(0x41, 4);
  uc.injectInterrupt(0x60, 6);
  EXPECT_EQ(cpuLine(uc), 6u);
  EXPECT_TRUE(uc.hasPendingInterrupt(0x41, 4));
  EXPECT_FALSE(uc.hasPendingInterrupt(0x41, 6));
  EXPECT_EQ(uc.readIrqUserVector(6), 0x60u);
  EXPECT_EQ(cpuLine(uc), 4u);
  EXPECT_EQ(uc.readIrqUserVector(3), M68K_INT_ACK_AUTOVECTOR) << "an empty level takes its autovector";
  EXPECT_EQ(cpuLine(uc), 4u) << "and leaves the line";
  EXPECT_EQ(uc.readIrqUserVector(4), 0x40u);
  EXPECT_EQ(uc.readIrqUserVector(4), 0x41u);
  EXPECT_EQ(cpuLine(uc), 0u);
  EXPECT_FALSE(uc.hasPendingInterrupt(0x40, 4));
}

// One exec takes a queued interrupt and runs the handler's first
// instruction; a CPU halted by STOP wakes the same way.
TEST(Mc68kMicrocontroller, ExecTakesAnInterruptAndRunsOneInstruction) {
  LogCapture quiet;
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped);
    RamBoard uc;
    uc.put32(0, 0x8000);
    uc.put32(4, 0x100);
    uc.put32(0x50 * 4, 0x2000);  // vector 0x50
    if (stopped) uc.load(0x100, {0x4E, 0x72, 0x20, 0x00});  // stop #$2000
    else uc.load(0x100, {0x4E, 0x71});                      // nop
    uc.load(0x2000, {0x70, 0x05, 0x4E, 0x73});              // moveq #5,d0; rte
    uc.reset();
    uc.exec();  // the first instruction, with the mask at 7 after reset
    const uint32_t after = stopped ? 0x104 : 0x102;
    EXPECT_EQ(uc.getPC(), after);
    if (stopped) EXPECT_EQ(uc.exec(), 1u) << "a stopped CPU uses the budget";
    uc.injectInterrupt(0x50, 7);
    const uint64_t before = uc.getCycles();
    const uint32_t used = uc.exec();
    EXPECT_EQ(uc.getDReg(0), 5u) << "the handler's first instruction ran";
    EXPECT_EQ(uc.getPC(), 0x2002u);
    EXPECT_EQ(uc.getCycles() - before, used);
    EXPECT_FALSE(uc.hasPendingInterrupt(0x50, 7));
    uc.exec();  // rte
    EXPECT_EQ(uc.getPC(), after);
  }
}

TEST(Mc68kMicrocontroller, OnChipModulesAnswerInTheirWindowsAtEveryAlias) {
  LogCapture log;
  RamBoard uc;
  EXPECT_EQ(uc.read16(0x7FFA04), 0x3F08) << "SYNCR through a 1 MB alias, lock bit set";
  EXPECT_EQ(uc.read16(0xFF940), 0) << "just past the timer";
  EXPECT_EQ(uc.read16(0xFF91A), 0xFFFF) << "TOC4, last timer word";
  uc.write16(0xFF940, 0x1234);
  EXPECT_EQ(uc.read16(0xFF940), 0);
  EXPECT_EQ(uc.read16(0x3FFC0C), 0x0180) << "SCSR";

  // A long write by the CPU: high half first
  uc.load(0x100, {0x23, 0xFC, 0x06, 0x40, 0x00, 0x01, 0x00, 0x0F, 0xFA, 0x22});  // move.l #$06400001,$ffa22
  uc.put32(0, 0x8000);
  uc.put32(4, 0x100);
  uc.reset();
  const size_t before = log.text().size();
  uc.exec();
  const std::string t = log.text().substr(before);
  const size_t hi = t.find("write16 addr=000ffa22, val=0640"), lo = t.find("write16 addr=000ffa24, val=0001");
  ASSERT_NE(hi, std::string::npos) << t;
  ASSERT_NE(lo, std::string::npos) << t;
  EXPECT_LT(hi, lo);
  EXPECT_EQ(uc.getSim().getPitPeriod(), 1024u);
}

TEST(Mc68kMicrocontroller, DumpAssemblyWritesOneLinePerInstruction) {
  LogCapture quiet;
  RamBoard uc;
  const auto dir = std::filesystem::temp_directory_path() / ("tdl-uc-dump-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto empty = dir / "empty.txt", prog = dir / "prog.txt";
  EXPECT_TRUE(uc.dumpAssembly(empty.string(), 0x100, 0));
  EXPECT_TRUE(std::filesystem::exists(empty));
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);
  EXPECT_FALSE(uc.dumpAssembly((dir / "no" / "such" / "file").string(), 0, 4));

  // nop; rts; moveq #5,d0; bra.s; jmp (a0); bne.s; dbf d0
  uc.load(0x200, {0x4E, 0x71, 0x4E, 0x75, 0x70, 0x05, 0x60, 0x02, 0x4E, 0xD0, 0x66, 0x00, 0x00, 0x04, 0x51, 0xC8, 0xFF, 0xFE});
  EXPECT_TRUE(uc.dumpAssembly(prog.string(), 0x200, 18));
  std::ifstream in(prog);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // each instruction's address and whether a blank line follows it (a
  // routine's end: return, jump, branch always taken)
  const std::vector<std::pair<std::string, bool>> expected{
      {"000200: ", false}, {"000202: rts", true}, {"000204: ", false}, {"000206: bra", true},
      {"000208: jmp", true}, {"00020a: bne", false}, {"00020e: db", false}};
  size_t i = 0;
  for (const auto& [start, blank] : expected) {
    SCOPED_TRACE(start);
    ASSERT_LT(i, lines.size());
    EXPECT_EQ(lines[i].substr(0, start.size()), start);
    ++i;
    if (blank) {
      ASSERT_LT(i, lines.size());
      EXPECT_EQ(lines[i++], "") << "a blank line after a routine's end";
    }
  }
  EXPECT_EQ(i, lines.size());
  std::filesystem::remove_all(dir);
}

// Firmware written here: installs a handler for vector $40, programs the
// periodic timer to level 6 every 1,024 cycles, opens the mask and counts
// ticks in D7 while the main loop counts in D6.
TEST(Mc68kMicrocontroller, FirmwareTakesThePeriodicInterrupt) {
  Tools tools = find_tools();
  if (!tools.missing.empty()) GTEST_SKIP() << tools.missing;
  const std::string src = R"(
start:
	moveq #0,%d7
	moveq #0,%d6
	move.l #tick,0x100
	move.w #0x0640,0xfffa22
	move.w #0x0001,0xfffa24
	move.w #0x2000,%sr
loop:
	addq.l #1,%d6
	bra.s loop
tick:
	addq.l #1,%d7
	rte
)";
  std::vector<uint8_t> bytes;
  std::string listing;
  ASSERT_EQ(assemble(tools, src, 0x400, bytes, listing), "");
  LogCapture quiet;
  RamBoard uc;
  uc.put32(0, 0x8000);
  uc.put32(4, 0x400);
  uc.load(0x400, bytes);
  uc.reset();
  while (uc.getCycles() < 200000) uc.exec();
  const uint64_t ticks = uc.getDReg(7);
  // the first tick comes with the first instruction after the set-up, then one per period
  EXPECT_GE(ticks + 1, uc.getCycles() / 1024);
  EXPECT_LE(ticks, uc.getCycles() / 1024 + 1);
  EXPECT_GT(uc.getDReg(6), 1000u) << "the main loop runs between ticks";
  EXPECT_EQ(uc.getCpuState()->int_mask, 0u);
}

TEST(Mc68kMicrocontroller, FirmwareEchoesSerialWordsFromItsInterrupt) {
  Tools tools = find_tools();
  if (!tools.missing.empty()) GTEST_SKIP() << tools.missing;
  // SCI at level 5, vector $40; the handler answers each received word plus one
  const std::string src = R"(
start:
	moveq #0,%d7
	moveq #0,%d6
	move.l #sci,0x100
	move.w #0x0540,0xfffc04
	move.w #0x002c,0xfffc0a
	move.w #0x2000,%sr
loop:
	bra.s loop
sci:
	addq.l #1,%d6
	move.w 0xfffc0c,%d0
	btst #6,%d0
	beq.s done
	addq.l #1,%d7
	move.b 0xfffc0f,%d1
	addq.b #1,%d1
	move.b %d1,0xfffc0f
done:
	rte
)";
  std::vector<uint8_t> bytes;
  std::string listing;
  ASSERT_EQ(assemble(tools, src, 0x400, bytes, listing), "");
  LogCapture quiet;
  RamBoard uc;
  uc.put32(0, 0x8000);
  uc.put32(4, 0x400);
  uc.load(0x400, bytes);
  uc.reset();
  const std::vector<uint16_t> in = {0x10, 0x7F, 0xFE};
  for (uint16_t w : in) uc.getQSM().writeSciRX(w);
  std::deque<uint16_t> out, part;
  for (int i = 0; i < 100000 && out.size() < in.size(); ++i) {
    uc.exec();
    uc.getQSM().readSciTX(part);
    out.insert(out.end(), part.begin(), part.end());
  }
  EXPECT_EQ(out, (std::deque<uint16_t>{0x11, 0x80, 0xFF}));
  EXPECT_EQ(uc.getDReg(7), in.size()) << "one word per handler run";
  for (int i = 0; i < 1000; ++i) uc.exec();
  EXPECT_EQ(uc.getDReg(6), in.size()) << "one interrupt per received word";
}

}  // namespace
