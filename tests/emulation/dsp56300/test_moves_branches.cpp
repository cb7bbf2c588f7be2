// Data moves and bit manipulations on hand-worked values: class II moves,
// immediate moves by destination, MOVEC on the stack and SR, LUA, bit
// operations on SR and on a limited accumulator, and Jcc's address update.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dsp_test_helpers.h"
#include "condition_model.h"

using namespace dsptest;
using dsp56k::DspRegs;

namespace
{
	int64_t mvAcc(uint32_t a2, uint32_t a1, uint32_t a0) { return accWords(a2, a1, a0); }

	struct MoveCase
	{
		std::vector<std::string> lines;
		std::function<void(Machine&)> setup;
		std::function<void(Machine&, const DspRegs&)> check;
		// words of an encoding a56 will not give, run before the lines
		std::vector<uint32_t> raw = {};
	};

	void runMove(const MoveCase& c)
	{
		SCOPED_TRACE(joinedLines(c.lines));
		const auto words = assembleLines(c.lines);
		ASSERT_EQ(words.size(), c.lines.size());
		Machine m;
		m.place(words, 0x40, c.raw);
		if (c.setup)
			c.setup(m);
		for (size_t i = 0; i < c.lines.size() + (c.raw.empty() ? 0 : 1); ++i)
			m.dsp.exec();
		c.check(m, m.dsp.regs());
	}
}

// "move x:(r0)+,a y:(r4)+,b" with the Y destination turned from B to A.
static uint32_t xyIntoA()
{
	const auto w = assembleLines({"move x:(r0)+,a y:(r4)+,b"});
	return w.empty() ? 0 : (w[0].first & ~0x10000u);
}

TEST(DspMovesAndBits, HandWorkedCases)
{
	const MoveCase cases[] = {
		{{"move a,x:(r0)+ x0,a"},
		 [](Machine& m) { m.dsp.regs().a = mvAcc(0, 0x400000, 0); m.dsp.regs().x = 0x123456; m.dsp.regs().r[0] = 0x10; },
		 [](Machine& m, const DspRegs& r) {
			 EXPECT_EQ(m.x(0x10), 0x400000u);
			 EXPECT_EQ(r.r[0], 0x11u);
			 EXPECT_EQ(r.a, mvAcc(0, 0x123456, 0));
		 }},
		// both halves into A: the Y word wins
		{{}, [](Machine& m) { m.mem.set(dsp56k::MemArea_X, 0, 0x111111); m.mem.set(dsp56k::MemArea_Y, 0, 0x222222); },
		 [](Machine&, const DspRegs& r) { EXPECT_EQ(r.a, mvAcc(0, 0x222222, 0)); }, {xyIntoA()}},
		{{"move #$80,x0", "move #$80,a", "move #$80,b1"}, nullptr,
		 [](Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.x & 0xFFFFFF, 0x800000u);
			 EXPECT_EQ(r.a, mvAcc(0xFF, 0x800000, 0));
			 EXPECT_EQ(r.b, mvAcc(0, 0x000080, 0));
		 }},
		{{"movec ssh,x:(r0)"},
		 [](Machine& m) { m.dsp.regs().sp = 1; m.dsp.regs().sc = 1; m.dsp.regs().ss[1] = uint64_t(0xABCDEF) << 24; },
		 [](Machine& m, const DspRegs& r) {
			 EXPECT_EQ(m.x(0), 0xABCDEFu);
			 EXPECT_EQ(r.sp, 0u);
			 EXPECT_EQ(r.sc, 0u);
		 }},
		{{"movec x:(r0),ssh"}, [](Machine& m) { m.mem.set(dsp56k::MemArea_X, 0, 0x654321); },
		 [](Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.sp, 1u);
			 EXPECT_EQ(r.sc, 1u);
			 EXPECT_EQ(uint32_t(r.ss[1] >> 24) & 0xFFFFFF, 0x654321u);
		 }},
		{{"movec #5,sr"}, [](Machine& m) { m.dsp.regs().sr = 0xC003FF; },
		 [](Machine&, const DspRegs& r) { EXPECT_EQ(r.sr, 5u); }},
		{{"lua (r0)+n0,r1"}, [](Machine& m) { m.dsp.regs().r[0] = 0x20; m.dsp.regs().n[0] = 0x7; m.dsp.set_m(0, 0x1F); },
		 [](Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.r[0], 0x20u);
			 EXPECT_EQ(r.r[1], 0x27u);
		 }},
		{{"lua (r0)+n0,r1"}, [](Machine& m) { m.dsp.regs().r[0] = 0x3E; m.dsp.regs().n[0] = 0x3; m.dsp.set_m(0, 0x1F); },
		 [](Machine&, const DspRegs& r) { EXPECT_EQ(r.r[1], 0x21u); }},
		{{"bset #0,sr"}, [](Machine& m) { m.dsp.regs().sr = 0x0003F2; },
		 [](Machine&, const DspRegs& r) { EXPECT_EQ(r.sr, 0x0003F3u); }},
		{{"bclr #23,a"}, [](Machine& m) { m.dsp.regs().a = mvAcc(0xFF, 0x800000, 0); m.dsp.regs().sr = 0x300; },
		 [](Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.a, 0);
			 EXPECT_EQ(r.sr & 1, 1u);
		 }},
		{{"bclr #23,a"}, [](Machine& m) { m.dsp.regs().a = mvAcc(0x01, 0, 0); m.dsp.regs().sr = 0x300; },
		 [](Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.a, mvAcc(0, 0x7FFFFF, 0));
			 EXPECT_EQ(r.sr & 1, 0u);
			 EXPECT_EQ((r.sr >> 6) & 1, 1u);
		 }},
		// a false condition: no jump, but (R0)+ still moves R0
		{{"jcs (r0)+"}, [](Machine& m) { m.dsp.regs().r[0] = 0x80; m.dsp.regs().sr = 0x300; },
		 [](Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.pc, 0x41u);
			 EXPECT_EQ(r.r[0], 0x81u);
		 }},
		// BSR with a long displacement of $100
		{{}, nullptr,
		 [](Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.sp, 1u);
			 EXPECT_EQ(uint32_t(r.ss[1] >> 24) & 0xFFFFFF, 0x42u);
			 EXPECT_EQ(r.pc, 0x140u);
		 }, {0x0D1080, 0x000100}},
	};
	for (const auto& c : cases)
		runMove(c);
}

// Which value a move sees when its register is also its address register or
// its accumulator is also written by the other half, the other bank of the Y
// half, the sixteen-bit view of class II, and LRA below address 0.
TEST(DspMovesAndBits, OrderOfReadsAndWrites)
{
	const MoveCase cases[] = {
		// a store sends the address register before its update, a load lands after it
		{{"move r0,x:(r0)+"}, [](Machine& m) { m.dsp.regs().r[0] = 0x10; },
		 [](Machine& m, const DspRegs& r) {
			 EXPECT_EQ(m.x(0x10), 0x10u);
			 EXPECT_EQ(r.r[0], 0x11u);
		 }},
		{{"move x:(r0)+,r0"}, [](Machine& m) { m.dsp.regs().r[0] = 0x10; m.mem.set(dsp56k::MemArea_X, 0x10, 0x000123); },
		 [](Machine&, const DspRegs& r) { EXPECT_EQ(r.r[0], 0x123u); }},
		// MOVEM updates the address first, then reads the register
		{{"movem r0,p:(r0)+"}, [](Machine& m) { m.dsp.regs().r[0] = 0x100; },
		 [](Machine& m, const DspRegs& r) {
			 EXPECT_EQ(m.p(0x100), 0x101u);
			 EXPECT_EQ(r.r[0], 0x101u);
		 }},
		// the ALU half writes A, the move half stores A from before it, limited
		{{"add x0,a a,x:(r0)"},
		 [](Machine& m) { m.dsp.regs().a = mvAcc(0x01, 0, 0); m.dsp.regs().x = 0x000001; m.dsp.regs().r[0] = 0x20; },
		 [](Machine& m, const DspRegs& r) {
			 EXPECT_EQ(m.x(0x20), 0x7FFFFFu);
			 EXPECT_EQ(r.a, mvAcc(0x01, 0x000001, 0));
		 }},
		// the X half on R2: the Y half's register comes from R4-R7
		{{"move x:(r2)+,x0 y:(r5)+,y0"},
		 [](Machine& m) {
			 auto& r = m.dsp.regs();
			 r.r[2] = 0x30;
			 r.r[5] = 0x31;
			 r.r[1] = 0x35;
			 m.mem.set(dsp56k::MemArea_X, 0x30, 0x0000AA);
			 m.mem.set(dsp56k::MemArea_Y, 0x31, 0x0000BB);
		 },
		 [](Machine&, const DspRegs& r) {
			 EXPECT_EQ(r.x & 0xFFFFFF, 0x0000AAu);
			 EXPECT_EQ(r.y & 0xFFFFFF, 0x0000BBu);
			 EXPECT_EQ(r.r[2], 0x31u);
			 EXPECT_EQ(r.r[5], 0x32u);
			 EXPECT_EQ(r.r[1], 0x35u);
		 }},
		// sixteen-bit arithmetic: X0's sixteen bits reach A1 bits 23-8
		{{"move a,x:(r0)+ x0,a"},
		 [](Machine& m) {
			 auto& r = m.dsp.regs();
			 r.sr |= 1u << 17;
			 r.a = 0;
			 r.x = 0x123456;
			 r.r[0] = 0x10;
		 },
		 [](Machine&, const DspRegs& r) { EXPECT_EQ((uint32_t(r.a >> 32) & 0xFFFF00), 0x123400u); }},
		// LRA with a displacement below address 0: modulo 2^24
		{{}, nullptr, [](Machine&, const DspRegs& r) { EXPECT_EQ(r.r[0], 0xFFFF40u); }, {0x044050, 0xFFFF00}},
	};
	for (const auto& c : cases)
		runMove(c);
}

TEST(DspMovesAndBits, ProgramWordsWrittenByMovemRunAtTheNextExecution)
{
	// p:$60 starts as "move #$11,x0"; the program rewrites it, then runs it.
	const auto words = assembleLines({"move #$11,x0", "move #$22,x0", "movem x0,p:$60", "jsr $60", "jmp *"});
	ASSERT_EQ(words.size(), 5u);
	Machine m;
	m.setP(0x60, words[0].first);
	m.setP(0x61, 0x00000C);  // rts
	m.dsp.clearOpcodeCache();
	// run p:$60 once so that it is decoded
	m.dsp.regs().pc = 0x60;
	m.dsp.exec();
	EXPECT_EQ(m.dsp.regs().x & 0xFFFFFF, 0x110000u);
	// now x0 holds the word of "move #$22,x0"; write it over p:$60
	m.dsp.regs().x = words[1].first;
	m.setP(0x40, words[2].first);
	m.setP(0x41, words[2].second);
	m.dsp.clearOpcodeCache(0x40);
	m.dsp.clearOpcodeCache(0x41);
	m.dsp.regs().pc = 0x40;
	m.dsp.exec();
	EXPECT_EQ(m.p(0x60), words[1].first);
	m.dsp.regs().pc = 0x60;
	m.dsp.exec();
	EXPECT_EQ(m.dsp.regs().x & 0xFFFFFF, 0x220000u);
}

// Every condition against every combination of the seven condition flags,
// decided here from the flags by the table of condition names.
TEST(DspMovesAndBits, ConditionsOverEveryFlagCombination)
{
	const auto holds = dsptest::conditionHolds;
	Machine m;
	for (uint32_t cccc = 0; cccc < 16; ++cccc)
	{
		// b<cc> *+5
		m.setP(0x40, 0x050405 | (cccc << 12));
		m.dsp.clearOpcodeCache();
		for (uint32_t flags = 0; flags < 128; ++flags)
		{
			m.dsp.regs().pc = 0x40;
			m.dsp.regs().sr = 0x300 | flags;
			m.dsp.exec();
			EXPECT_EQ(m.dsp.regs().pc, holds(cccc, flags) ? 0x45u : 0x41u) << "cccc " << cccc << " flags " << flags;
			EXPECT_EQ(m.dsp.regs().sr, 0x300 | flags);
		}
	}
}

// Branch targets relative to the instruction's own address, a subroutine's
// return address past its extension word, and a bit-test branch leaving C alone.
TEST(DspMovesAndBits, RelativeTargetsAndReturnAddresses)
{
	struct Case
	{
		const char* what;
		uint32_t at;
		std::vector<uint32_t> words;
		uint32_t sr, x10;
		uint32_t pc;
	};
	const Case cases[] = {
		{"bra -1 from $10", 0x10, {0x0D10C0, 0xFFFFFF}, 0x300, 0, 0x0F},
		{"bra with a 9-bit displacement of $100", 0x140, {0x050E00}, 0x300, 0, 0x40},
		{"brclr #5 on $000020", 0x40, {0x0C9085, 0x20}, 0x301, 0x20, 0x42},
		{"brclr #5 on $000000", 0x40, {0x0C9085, 0x20}, 0x301, 0, 0x60},
		{"brclr #5 on $000000, C clear", 0x40, {0x0C9085, 0x20}, 0x300, 0, 0x60},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		Machine m;
		for (size_t i = 0; i < c.words.size(); ++i)
			m.setP(c.at + uint32_t(i), c.words[i]);
		m.mem.set(dsp56k::MemArea_X, 0x10, c.x10);
		m.dsp.clearOpcodeCache();
		m.dsp.regs().pc = c.at;
		m.dsp.regs().sr = c.sr;
		m.dsp.exec();
		EXPECT_EQ(m.dsp.regs().pc, c.pc);
		EXPECT_EQ(m.dsp.regs().sr, c.sr);
	}

	// bsr at $100 to $110, where an rts returns past the two words
	Machine m;
	m.setP(0x100, 0x0D1080);
	m.setP(0x101, 0x000010);
	m.setP(0x110, 0x00000C);
	m.dsp.clearOpcodeCache();
	m.dsp.regs().pc = 0x100;
	m.dsp.regs().sr = 0x305;
	m.dsp.exec();
	EXPECT_EQ(m.dsp.regs().pc, 0x110u);
	EXPECT_EQ(m.dsp.regs().ss[1], (uint64_t(0x102) << 24) | 0x305);
	m.dsp.exec();
	EXPECT_EQ(m.dsp.regs().pc, 0x102u);
	EXPECT_EQ(m.dsp.regs().sp, 0u);
}
