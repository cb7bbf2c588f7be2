// Results of single instructions run by the interpreter, against tables whose
// expected registers and condition codes were worked out by hand from the
// documented behaviour of each instruction (not by running the code). The
// encodings follow the family's instruction patterns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp56300/logging.h"
#include "dsp_test_helpers.h"

using namespace dsptest;
using dsp56k::DspRegs;

namespace
{
	// An accumulator from A2:A1:A0, a 48-bit register from its halves.
	constexpr int64_t A(uint32_t a2, uint32_t a1, uint32_t a0)
	{
		return int64_t((uint64_t(a2 & 0xFF) << 56) | (uint64_t(a1 & 0xFFFFFF) << 32) | (uint64_t(a0 & 0xFFFFFF) << 8));
	}
	constexpr uint64_t INSTRUCTION_RESULTS_R(uint32_t hi, uint32_t lo) { return (uint64_t(hi) << 24) | lo; }

	constexpr uint32_t C = 0x01, V = 0x02, Z = 0x04, N = 0x08, U = 0x10, E = 0x20, L = 0x40, S = 0x80;
	constexpr uint32_t RM = 1u << 21, LF = 1u << 15;

	struct State
	{
		int64_t a = 0, b = 0;
		uint64_t x = 0, y = 0;
		uint32_t sr = 0;
	};

	struct Case
	{
		const char* text;
		std::vector<uint32_t> words;	// at p:$40
		State in, out;
		uint32_t pc;					// PC after the instruction
		uint32_t memIn = 0, memOut = 0;	// x:$10 before and after
		uint32_t sp = 0;				// SP after; when above 0 the top entry holds
		uint32_t ssh = 0, ssl = 0;		// the return address and SR
	};

	void run(const Case& c)
	{
		SCOPED_TRACE(c.text);
		Machine m;
		for (size_t i = 0; i < c.words.size(); ++i)
			m.setP(0x40 + uint32_t(i), c.words[i]);
		m.mem.set(dsp56k::MemArea_X, 0x10, c.memIn);
		m.dsp.clearOpcodeCache();
		DspRegs& r = m.dsp.regs();
		r.pc = 0x40;
		r.a = c.in.a;
		r.b = c.in.b;
		r.x = c.in.x;
		r.y = c.in.y;
		r.sr = c.in.sr;
		m.dsp.exec();
		EXPECT_EQ(r.pc, c.pc);
		EXPECT_EQ(r.a, c.out.a) << std::hex << "a " << uint64_t(r.a);
		EXPECT_EQ(r.b, c.out.b) << std::hex << "b " << uint64_t(r.b);
		EXPECT_EQ(r.x, c.out.x) << std::hex << "x " << r.x;
		EXPECT_EQ(r.y, c.out.y) << std::hex << "y " << r.y;
		EXPECT_EQ(r.sr, c.out.sr) << std::hex << "sr " << r.sr;
		EXPECT_EQ(m.x(0x10), c.memOut);
		EXPECT_EQ(r.sp, c.sp);
		if (c.sp > 0)
		{
			EXPECT_EQ(uint32_t(r.ss[c.sp] >> 24) & 0xFFFFFF, c.ssh);
			EXPECT_EQ(uint32_t(r.ss[c.sp]) & 0xFFFFFF, c.ssl);
		}
	}

	// The pieces of a case whose registers are all the same before and after.
	Case same(const char* text, std::vector<uint32_t> words, State s, uint32_t pc, uint32_t mem = 0)
	{
		return {text, std::move(words), s, s, pc, mem, mem};
	}
}

TEST(DspInstructionResults, AdditionsAndSubtractionsWithShifts)
{
	const Case cases[] = {
		// ADDL: D = 2D + S; V also when the doubling changes bit 55.
		{"addl b,a", {0x200012}, {A(0, 0x100000, 0), A(0, 0x000001, 0)}, {A(0, 0x200001, 0), A(0, 0x000001, 0), 0, 0, U}, 0x41},
		{"addl b,a doubling into bit 55", {0x200012}, {A(0x40, 0, 0), 0}, {A(0x80, 0, 0), 0, 0, 0, L | E | U | N | V}, 0x41},
		// ADDR: D = D/2 + S, carry out of bit 55; V cleared.
		{"addr b,a with carry", {0x200002}, {A(0xFF, 0xFFFFFF, 0), A(0, 1, 0), 0, 0, V},
		 {A(0, 0, 0x800000), A(0, 1, 0), 0, 0, U | C}, 0x41},
		// SUBL: D = 2D - S; C and V both when bit 55 changed, L untouched.
		{"subl b,a borrowing", {0x200016}, {A(0, 0x100, 0), A(0, 0x300, 0)}, {A(0xFF, 0xFFFF00, 0), A(0, 0x300, 0), 0, 0, U | N | V | C}, 0x41},
		{"subl b,a doubling into bit 55", {0x200016}, {A(0x40, 0, 0), 0}, {A(0x80, 0, 0), 0, 0, 0, E | U | N | V | C}, 0x41},
		// SUBR: D = D/2 - S; C when bit 55 changed, V and L untouched.
		{"subr b,a to zero", {0x200006}, {A(0, 0x200, 0), A(0, 0x100, 0), 0, 0, V}, {0, A(0, 0x100, 0), 0, 0, U | Z | V}, 0x41},
		// SBC: D = D - S - C with S = X1:X0 or Y1:Y0.
		{"sbc x,a", {0x200025}, {A(0, 1, 0), 0, INSTRUCTION_RESULTS_R(0, 1), 0, C}, {A(0, 0, 0xFFFFFE), 0, INSTRUCTION_RESULTS_R(0, 1), 0, U}, 0x41},
		{"sbc y,b borrowing the carry", {0x20003D}, {0, 0, 0, 0, C}, {0, A(0xFF, 0xFFFFFF, 0xFFFFFF), 0, 0, U | N | C}, 0x41},
	};
	for (const Case& c : cases)
		run(c);
}

TEST(DspInstructionResults, MagnitudeCompareAndMaximum)
{
	const Case cases[] = {
		// CMPM S1,S2: flags of |S2| - |S1|, nothing stored.
		{"cmpm b,a", {0x200007}, {A(0xFF, 0xFFFFF0, 0), A(0, 8, 0), 0, 0, V},
		 {A(0xFF, 0xFFFFF0, 0), A(0, 8, 0), 0, 0, U}, 0x41},
		{"cmpm x0,b equal", {0x20004F}, {0, A(0, 5, 0), INSTRUCTION_RESULTS_R(0, 0xFFFFFB)}, {0, A(0, 5, 0), INSTRUCTION_RESULTS_R(0, 0xFFFFFB), 0, U | Z}, 0x41},
		{"cmpm b,a below", {0x200007}, {A(0, 1, 0), A(0xFF, 0xFFFFFE, 0)}, {A(0, 1, 0), A(0xFF, 0xFFFFFE, 0), 0, 0, U | N | C},
		 0x41},
		// MAXM A,B: B = A when |A| >= |B|, C cleared; else C set.
		{"maxm a,b taken", {0x200015}, {A(0xFF, 0xFFFFF0, 0), A(0, 8, 0), 0, 0, C},
		 {A(0xFF, 0xFFFFF0, 0), A(0xFF, 0xFFFFF0, 0), 0, 0, 0}, 0x41},
		{"maxm a,b not taken", {0x200015}, {A(0, 2, 0), A(0xFF, 0xFFFFFD, 0)}, {A(0, 2, 0), A(0xFF, 0xFFFFFD, 0), 0, 0, C}, 0x41},
		{"maxm a,b equal magnitudes", {0x200015}, {A(0, 4, 0), A(0xFF, 0xFFFFFC, 0), 0, 0, C}, {A(0, 4, 0), A(0, 4, 0), 0, 0, 0}, 0x41},
	};
	for (const Case& c : cases)
		run(c);
}

TEST(DspInstructionResults, RoundedAndImmediateMultiplies)
{
	const Case cases[] = {
		// $400000 x $400001 = $00:200000:800000: a tie, rounded to even.
		{"mpyr +y0,x0,a", {0x2000D1}, {0, 0, INSTRUCTION_RESULTS_R(0, 0x400000), INSTRUCTION_RESULTS_R(0, 0x400001), C},
		 {A(0, 0x200000, 0), 0, INSTRUCTION_RESULTS_R(0, 0x400000), INSTRUCTION_RESULTS_R(0, 0x400001), U | C}, 0x41},
		{"mpyr +y0,x0,a rounding up (RM)", {0x2000D1}, {0, 0, INSTRUCTION_RESULTS_R(0, 0x400000), INSTRUCTION_RESULTS_R(0, 0x400001), RM},
		 {A(0, 0x200001, 0), 0, INSTRUCTION_RESULTS_R(0, 0x400000), INSTRUCTION_RESULTS_R(0, 0x400001), RM | U}, 0x41},
		{"mpyr -y0,x0,b", {0x2000DD}, {0, 0, INSTRUCTION_RESULTS_R(0, 0x400000), INSTRUCTION_RESULTS_R(0, 0x400001), 0},
		 {0, A(0xFF, 0xE00000, 0), INSTRUCTION_RESULTS_R(0, 0x400000), INSTRUCTION_RESULTS_R(0, 0x400001), U | N}, 0x41},
		{"mpyri +#$400001,x0,a", {0x0141C1, 0x400001}, {0, 0, INSTRUCTION_RESULTS_R(0, 0x400000)}, {A(0, 0x200000, 0), 0, INSTRUCTION_RESULTS_R(0, 0x400000), 0, U}, 0x42},
		{"maci +#$400000,x0,a", {0x0141C2, 0x400000}, {A(0, 0x100000, 0), 0, INSTRUCTION_RESULTS_R(0, 0x400000)},
		 {A(0, 0x300000, 0), 0, INSTRUCTION_RESULTS_R(0, 0x400000), 0, U}, 0x42},
		{"macri -#$400001,x0,b", {0x0141CF, 0x400001}, {0, A(0, 0x300000, 0), INSTRUCTION_RESULTS_R(0, 0x400000)},
		 {0, A(0, 0x100000, 0), INSTRUCTION_RESULTS_R(0, 0x400000), 0, U}, 0x42},
	};
	for (const Case& c : cases)
		run(c);
}

TEST(DspInstructionResults, BitChangeAndBitTestBranches)
{
	const Case cases[] = {
		// BCHG: C = the bit's old value, the bit inverted.
		{"bchg #3,x:$10", {0x0B1003}, {}, {0, 0, 0, 0, C}, 0x41, 0x00000F, 0x000007},
		{"bchg #0,x0", {0x0BC440}, {0, 0, 0, 0, C}, {0, 0, INSTRUCTION_RESULTS_R(0, 1), 0, 0}, 0x41},
		// An accumulator is read limited and written back as A1 with A2 sign-extended.
		{"bchg #23,a", {0x0BCE57}, {A(0xFF, 0x800000, 0)}, {0, 0, 0, 0, C}, 0x41},
		{"bchg #0,a limited", {0x0BCE40}, {A(0x01, 0, 0)}, {A(0, 0x7FFFFE, 0), 0, 0, 0, L | C}, 0x41},
		{"bchg #0,a showing growth", {0x0BCE40}, {A(0, 0x200000, 0)}, {A(0, 0x200001, 0), 0, 0, 0, S}, 0x41},
		// The bit-test branches leave the condition codes alone.
		same("brset #3,x:$10,$50 taken", {0x0C90A3, 0x000010}, {0, 0, 0, 0, C}, 0x50, 0x000008),
		same("brset #3,x:$10,$50 not taken", {0x0C90A3, 0x000010}, {0, 0, 0, 0, C}, 0x42, 0x000000),
		{"bsset #3,x:$10,$50 calls", {0x0D90A3, 0x000010}, {0, 0, 0, 0, C}, {0, 0, 0, 0, C}, 0x50, 8, 8, 1, 0x42, C},
		same("bsclr #3,x:$10,$50 does not call", {0x0D9083, 0x000010}, {}, 0x42, 0x000008),
		{"bsclr #3,x:$10,$50 calls", {0x0D9083, 0x000010}, {0, 0, 0, 0, Z}, {0, 0, 0, 0, Z}, 0x50, 0, 0, 1, 0x42, Z},
		same("jset #3,x:$10,$123", {0x0A10A3, 0x000123}, {}, 0x123, 0x000008),
		same("jset #3,x0,$123", {0x0AC423, 0x000123}, {0, 0, INSTRUCTION_RESULTS_R(0, 8)}, 0x123),
		same("jset #3,x0,$123 not taken", {0x0AC423, 0x000123}, {0, 0, INSTRUCTION_RESULTS_R(8, 0)}, 0x42),
		{"jsset #3,x:$10,$123", {0x0B10A3, 0x000123}, {}, {}, 0x123, 8, 8, 1, 0x42, 0},
		{"jsclr #3,x:$10,$123", {0x0B1083, 0x000123}, {0, 0, 0, 0, N}, {0, 0, 0, 0, N}, 0x123, 0, 0, 1, 0x42, N},
		same("jsclr #3,x:$10,$123 not taken", {0x0B1083, 0x000123}, {}, 0x42, 0x000008),
	};
	for (const Case& c : cases)
		run(c);
}

TEST(DspInstructionResults, ConditionalBranchesJumpsAndCalls)
{
	const Case cases[] = {
		same("bne $50 (Z clear)", {0x0D1042, 0x000010}, {}, 0x50),
		same("bne $50 (Z set)", {0x0D1042, 0x000010}, {0, 0, 0, 0, Z}, 0x42),
		same("beq $50 (Z set)", {0x0D104A, 0x000010}, {0, 0, 0, 0, Z}, 0x50),
		same("bgt $45 (N = V)", {0x057405}, {0, 0, 0, 0, N | V}, 0x45),
		same("bgt $45 (N, not V)", {0x057405}, {0, 0, 0, 0, N}, 0x41),
		same("bcc $3f backwards", {0x0507DF}, {}, 0x3F),
		same("bcc $3f (C set)", {0x0507DF}, {0, 0, 0, 0, C}, 0x41),
		{"bscs $50 calls", {0x0D1008, 0x000010}, {0, 0, 0, 0, C}, {0, 0, 0, 0, C}, 0x50, 0, 0, 1, 0x42, C},
		same("bscs $50 (C clear)", {0x0D1008, 0x000010}, {}, 0x42),
		same("jeq $123 (Z set)", {0x0EA123}, {0, 0, 0, 0, Z}, 0x123),
		same("jeq $123 (Z clear)", {0x0EA123}, {}, 0x41),
		same("jmi $123 (N set)", {0x0EB123}, {0, 0, 0, 0, N}, 0x123),
		{"jsne $123 calls", {0x0F2123}, {}, {}, 0x123, 0, 0, 1, 0x41, 0},
		same("jsne $123 (Z set)", {0x0F2123}, {0, 0, 0, 0, Z}, 0x41),
		{"jsle $123 (N, not V) calls", {0x0FF123}, {0, 0, 0, 0, N}, {0, 0, 0, 0, N}, 0x123, 0, 0, 1, 0x41, N},
	};
	for (const Case& c : cases)
		run(c);
}

TEST(DspInstructionResults, ProgramControlThatChangesNothingButPc)
{
	std::vector<std::string> log;
	dsp56k::setLogFunction([&](const std::string& l) { log.push_back(l); });
	const State s{A(0, 0x123456, 0), A(0xFF, 0x800000, 0x000001), INSTRUCTION_RESULTS_R(1, 2), INSTRUCTION_RESULTS_R(3, 4), Z | C};
	const Case cases[] = {
		// TRAP raises no exception here: execution goes on.
		same("trap", {0x000006}, s, 0x41),
		same("trapeq", {0x00001A}, s, 0x41),
		// STOP stays on itself.
		same("stop", {0x000087}, s, 0x40),
		same("debug", {0x000200}, s, 0x41),
		same("debugeq", {0x00030A}, s, 0x41),
		same("debugne", {0x000302}, s, 0x41),
	};
	for (const Case& c : cases)
		run(c);
	dsp56k::setLogFunction({});
	auto count = [&](const char* text) {
		size_t n = 0;
		for (const auto& l : log)
			n += l.find(text) != std::string::npos;
		return n;
	};
	EXPECT_EQ(count("STOP instruction at PC 000040"), 1u);
	EXPECT_EQ(count("Entering DEBUG mode"), 3u) << "debug, debugeq and the condition line of debugeq";
	EXPECT_EQ(count("because condition is met"), 1u);
}

TEST(DspInstructionResults, ConditionalDataAluOperations)
{
	const Case cases[] = {
		// IFcc runs the ALU half when the condition holds and keeps the CCR;
		// IFcc.U lets the ALU half set it.
		{"add x0,a ifeq (Z set)", {0x202A40}, {A(0, 1, 0), 0, INSTRUCTION_RESULTS_R(0, 2), 0, Z}, {A(0, 3, 0), 0, INSTRUCTION_RESULTS_R(0, 2), 0, Z}, 0x41},
		same("add x0,a ifeq (Z clear)", {0x202A40}, {A(0, 1, 0), 0, INSTRUCTION_RESULTS_R(0, 2), 0, 0}, 0x41),
		{"add x0,a ifeq.u (Z set)", {0x203A40}, {A(0, 1, 0), 0, INSTRUCTION_RESULTS_R(0, 2), 0, Z}, {A(0, 3, 0), 0, INSTRUCTION_RESULTS_R(0, 2), 0, U}, 0x41},
		same("add x0,a ifne.u (Z set)", {0x203240}, {A(0, 1, 0), 0, INSTRUCTION_RESULTS_R(0, 2), 0, Z}, 0x41),
	};
	for (const Case& c : cases)
		run(c);
}

TEST(DspInstructionResults, ForeverLoopsEndWithABreak)
{
	// Body: dec b; brkeq (the loop's last word, $43); after it jmp $44. B
	// counts 3 down to 0, where the break leaves the loop: the outer LA and
	// LC come back, LF from the SR at the DO, the flags of the last DEC stay.
	struct Form
	{
		const char* text;
		uint32_t word, ext;
	};
	for (const Form& f : {Form{"do forever,$43", 0x000203, 0x000043}, Form{"dor forever,$43", 0x000202, 0x000003}})
	{
		SCOPED_TRACE(f.text);
		Machine m;
		m.setP(0x40, f.word);
		m.setP(0x41, f.ext);
		m.setP(0x42, 0x00000B);	// dec b
		m.setP(0x43, 0x00021A);	// brkeq
		m.setP(0x44, 0x0C0044);	// jmp $44
		m.dsp.clearOpcodeCache();
		DspRegs& r = m.dsp.regs();
		r.pc = 0x40;
		r.b = 3 << 8;
		r.la = 0x1234;
		r.lc = 0x77;
		r.sr = C;
		for (int i = 0; i < 20 && r.pc != 0x44; ++i)
			m.dsp.exec();
		EXPECT_EQ(r.pc, 0x44u);
		EXPECT_EQ(r.b, 0);
		EXPECT_EQ(r.sp, 0u);
		EXPECT_EQ(r.la, 0x1234u);
		EXPECT_EQ(r.lc, 0x77u);
		EXPECT_EQ(r.sr, U | Z);
		EXPECT_EQ(r.instructions, 1u + 3u * 2u);
	}
}

TEST(DspInstructionResults, OrIntoStatusBytes)
{
	const Case cases[] = {
		{"ori #$04,ccr", {0x0004F9}, {0, 0, 0, 0, C}, {0, 0, 0, 0, C | Z}, 0x41},
		{"ori #$0c,mr", {0x000CF8}, {0, 0, 0, 0, C}, {0, 0, 0, 0, 0x0C00 | C}, 0x41},
	};
	for (const Case& c : cases)
		run(c);
}

TEST(DspInstructionResults, BreakLeavesTheLoopAndRestoresTheOuterOne)
{
	// Inside a DO: the outer LA $AA and LC 5 below, the body start $41 and
	// the SR of the DO (LF clear) on top; LA $60, LC 3.
	for (const bool taken : {true, false})
	{
		SCOPED_TRACE(taken);
		Machine m;
		m.setP(0x40, 0x000212);	// brkne
		m.dsp.clearOpcodeCache();
		DspRegs& r = m.dsp.regs();
		r.pc = 0x40;
		r.sp = 2;
		r.sc = 2;
		r.ss[1] = INSTRUCTION_RESULTS_R(0xAA, 5);
		r.ss[2] = INSTRUCTION_RESULTS_R(0x41, 0);
		r.la = 0x60;
		r.lc = 3;
		r.sr = LF | (taken ? 0 : Z);
		m.dsp.exec();
		EXPECT_EQ(r.pc, taken ? 0x61u : 0x41u);
		EXPECT_EQ(r.sp, taken ? 0u : 2u);
		EXPECT_EQ(r.sc, taken ? 0u : 2u);
		EXPECT_EQ(r.la, taken ? 0xAAu : 0x60u);
		EXPECT_EQ(r.lc, taken ? 5u : 3u);
		EXPECT_EQ(r.sr, taken ? 0u : LF | Z);
	}
}

TEST(DspInstructionResults, ResetResetsThePeripheralsOnly)
{
	Machine m;
	m.setP(0x40, 0x000084);	// reset
	m.periphX.write(0xFFFF85, 0x123456);
	m.dsp.clearOpcodeCache();
	DspRegs& r = m.dsp.regs();
	r.pc = 0x40;
	r.a = A(0, 0x123456, 0);
	r.sr = C | N;
	r.r[3] = 0x77;
	m.dsp.exec();
	EXPECT_EQ(m.periphX.read(0xFFFF85, dsp56k::Nop), 0u);
	EXPECT_EQ(r.pc, 0x41u);
	EXPECT_EQ(r.a, A(0, 0x123456, 0));
	EXPECT_EQ(r.sr, C | N);
	EXPECT_EQ(r.r[3], 0x77u);
}
