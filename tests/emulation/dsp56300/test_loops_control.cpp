// Hardware loops and program control on small programs: DO restoring the
// loop state, ENDDO and BRKcc leaving a loop, REP counting LC down, RTI
// restoring SR, TRAP passing and IFcc with and without the CCR update.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "dsp_test_helpers.h"

using namespace dsptest;

namespace
{
	// Assembles a program (org p:$40 first) into the machine; false when a56 refused it.
	bool loopProgram(Machine& m, const std::string& body)
	{
		TempDir dir("loops");
		{
			std::ofstream src(dir.path / "p.asm");
			src << "\torg\tp:$40\n" << body;
		}
		if (!assembleFile(dir.path / "p.asm", dir.path / "p.lod"))
			return false;
		dsp56k::OMFLoader loader;
		loader.load(lodToOmf((dir.path / "p.lod").string()), m.mem);
		m.dsp.clearOpcodeCache();
		m.dsp.regs().pc = 0x40;
		return true;
	}

	// "add #>1,a" (two words), which a56 does not know.
	const std::string addOne = "\tdc\t$0140C0\n\tdc\t$000001\n";

	// Runs until PC reaches addr; false when it did not within the budget.
	bool loopRunTo(Machine& m, uint32_t addr, int budget = 10000)
	{
		for (int i = 0; i < budget && m.dsp.regs().pc != addr; ++i)
			m.dsp.exec();
		return m.dsp.regs().pc == addr;
	}
}

TEST(DspLoopsControl, DoRestoresTheLoopState)
{
	Machine m;
	// p:$40 do (2 words), body p:$42-$43 (one two-word instruction), p:$44 end
	ASSERT_TRUE(loopProgram(m, "start\tdo\t#3,done\n" + addOne + "done\tjmp\t*\n"));
	auto& r = m.dsp.regs();
	r.la = 0x1234;
	r.lc = 0x77;
	const uint32_t srBefore = r.sr;
	ASSERT_TRUE(loopRunTo(m, m.symbol("done")));
	EXPECT_EQ(r.a >> 32, 3);
	EXPECT_EQ(r.la, 0x1234u);
	EXPECT_EQ(r.lc, 0x77u);
	EXPECT_EQ(r.sp, 0u);
	EXPECT_EQ(r.sc, 0u);
	EXPECT_EQ(r.sr & (1u << dsp56k::SR_LF), srBefore & (1u << dsp56k::SR_LF));
}

TEST(DspLoopsControl, EnddoAndBreakLeaveTheLoop)
{
	// ENDDO in the second pass: the rest of the body still runs once, the loop ends.
	{
		Machine m;
		ASSERT_TRUE(loopProgram(m, "start\tdo\t#10,last\n" + addOne +
									   "\tcmp\tx1,a\n\tjne\tnext\n\tenddo\nnext\tadd\ty1,b\nlast\tjmp\t*\n"));
		m.dsp.regs().x = uint64_t(2) << 24;
		m.dsp.regs().y = uint64_t(1) << 24;
		ASSERT_TRUE(loopRunTo(m, m.symbol("last"), 1000)) << std::hex << m.dsp.regs().pc;
		m.dsp.exec();
		ASSERT_EQ(m.dsp.regs().pc, m.symbol("last"));
		EXPECT_EQ(m.dsp.regs().a >> 32, 2);
		EXPECT_EQ(m.dsp.regs().b >> 32, 2) << "the instruction after ENDDO ran once more";
		EXPECT_EQ(m.dsp.regs().sp, 0u);
		EXPECT_FALSE(m.dsp.regs().sr & (1u << dsp56k::SR_LF));
	}
	// BRKEQ ($00021A): false in the first two passes, true in the third.
	for (const bool forever : {false, true})
	{
		SCOPED_TRACE(forever);
		Machine m;
		// DO FOREVER is $000203 with the loop end's address less one after it
		const std::string doLine = forever ? "start\tdc\t$000203\n\tdc\tlast-1\n" : "start\tdo\t#10,last\n";
		ASSERT_TRUE(loopProgram(m, doLine + addOne + "\tcmp\tx1,a\n\tdc\t$00021A\nlast\tjmp\t*\n")) << "a56";
		m.dsp.regs().x = uint64_t(3) << 24;
		m.dsp.regs().lc = 0x55;
		ASSERT_TRUE(loopRunTo(m, m.symbol("last"), 1000)) << std::hex << m.dsp.regs().pc;
		m.dsp.exec();
		ASSERT_EQ(m.dsp.regs().pc, m.symbol("last"));
		EXPECT_EQ(m.dsp.regs().lc, 0x55u);
		EXPECT_FALSE(m.dsp.regs().sr & (1u << dsp56k::SR_LF));
		EXPECT_EQ(m.dsp.regs().a >> 32, 3);
		EXPECT_EQ(m.dsp.regs().sp, 0u);
	}
}

TEST(DspLoopsControl, RepCountsLoopCounterDown)
{
	Machine m;
	ASSERT_TRUE(loopProgram(m, "start\trep\t#5\n\tmovec\tlc,x:(r0)+\n\tjmp\t*\n"));
	m.dsp.regs().lc = 0x99;
	ASSERT_TRUE(loopRunTo(m, 0x42));
	for (uint32_t i = 0; i < 5; ++i)
		EXPECT_EQ(m.x(i), 4 - i) << i;
	EXPECT_EQ(m.dsp.regs().r[0], 5u);
	EXPECT_EQ(m.dsp.regs().lc, 0x99u);
}

TEST(DspLoopsControl, RtiRestoresTheWholeStatusAndTrapPasses)
{
	Machine m;
	// p:$40 trap, p:$41 rti
	m.setP(0x40, 0x000006);
	m.setP(0x41, 0x000004);
	m.setP(0x60, 0x000000);
	m.dsp.clearOpcodeCache();
	auto& r = m.dsp.regs();
	r.pc = 0x40;
	r.sr = 0x300;
	r.sp = 1;
	r.sc = 1;
	r.ss[1] = (uint64_t(0x60) << 24) | 0x00820F;  // LF, I0 and CCR bits
	m.dsp.exec();
	EXPECT_EQ(r.pc, 0x41u);
	EXPECT_EQ(r.sr, 0x300u);
	m.dsp.exec();
	EXPECT_EQ(r.pc, 0x60u);
	EXPECT_EQ(r.sr, 0x00820Fu);
	EXPECT_EQ(r.sp, 0u);
}

TEST(DspLoopsControl, IfccRunsTheAluHalfWithOrWithoutTheFlags)
{
	struct Case
	{
		uint32_t word;
		uint32_t ccrIn;
		int64_t aOut;
		uint32_t ccrOut;
	};
	// add x0,a with X0 = 1 onto A = 0: A1 = 1 when it runs
	const int64_t one = int64_t(1) << 32;
	const Case cases[] = {
		{0x202A40, 0x04, one, 0x04},   // ifeq, Z set: runs, CCR kept
		{0x202A40, 0x00, 0, 0x00},     // ifeq, Z clear: skipped
		{0x203A40, 0x04, one, 0x10},   // ifeq.u: runs, CCR from the add (U)
		{0x203A40, 0x00, 0, 0x00},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.word);
		Machine m;
		m.setP(0x40, c.word);
		m.dsp.clearOpcodeCache();
		auto& r = m.dsp.regs();
		r.pc = 0x40;
		r.x = 1;
		r.a = 0;
		r.sr = 0x300 | c.ccrIn;
		m.dsp.exec();
		EXPECT_EQ(r.a, c.aOut);
		EXPECT_EQ(r.sr & 0xFF, c.ccrOut);
	}
}

TEST(DspLoopsControl, CacheLockInstructionsUpdateOnlyWhatTheyAddress)
{
	struct Case
	{
		uint32_t word;
		uint32_t next;	// address of the instruction after it
		uint32_t r0;	// R0 after it, from 0x10
	};
	// (r0)+ as the effective address: PLOCK computes it, PUNLOCK is only reported and skipped.
	const Case cases[] = {
		{0x0BD881, 0x41, 0x11},	// plock (r0)+
		{0x0AD881, 0x41, 0x10},	// punlock (r0)+
		{0x00000E, 0x42, 0x10},	// punlockr (two words)
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << std::hex << c.word);
		Machine m;
		m.setP(0x40, c.word);
		m.setP(0x41, 0x000010);
		m.dsp.clearOpcodeCache();
		auto& r = m.dsp.regs();
		r.pc = 0x40;
		r.r[0] = 0x10;
		r.m[0] = 0xFFFFFF;
		testing::internal::CaptureStderr();
		m.dsp.exec();
		testing::internal::GetCapturedStderr();
		EXPECT_EQ(r.pc, c.next);
		EXPECT_EQ(r.r[0], c.r0);
	}
}

TEST(DspLoopsControl, TheInstructionAfterRtiRunsBeforeAWaitingInterrupt)
{
	const auto words = assembleLines({"move #$12,x0", "move #$34,y0"});
	ASSERT_EQ(words.size(), 2u);
	Machine m;
	for (uint32_t a = 0; a < 0x80; ++a)
		m.setP(a, 0x000000);
	m.setP(0x40, 0x000004);	// rti
	m.setP(0x20, words[0].first);	// the vector sets X0
	m.setP(0x60, words[1].first);	// the program after the return sets Y0
	m.dsp.clearOpcodeCache();
	auto& r = m.dsp.regs();
	r.pc = 0x40;
	r.sr = 0x300;	// masked while the service routine ends
	r.sp = 1;
	r.sc = 1;
	r.ss[1] = uint64_t(0x60) << 24;	// back to p:$60 with every level open
	m.dsp.injectInterrupt(0x20);
	m.dsp.exec();
	ASSERT_EQ(r.pc, 0x60u);
	ASSERT_EQ(r.sr & 0x300, 0u);
	ASSERT_TRUE(m.dsp.hasPendingInterrupt(0x20, 0x20));
	m.dsp.exec();
	EXPECT_EQ(r.y & 0xFFFFFF, 0x340000u) << "the returned-to instruction ran";
	EXPECT_EQ(r.x & 0xFFFFFF, 0u) << "the interrupt waited for it";
	m.dsp.exec();
	EXPECT_EQ(r.x & 0xFFFFFF, 0x120000u) << "then the interrupt was taken";
}
