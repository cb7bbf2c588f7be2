// Whole programs assembled from the sources in asm/: results are read back
// from memory where each program stored them.
#include <gtest/gtest.h>

#include "dsp_test_helpers.h"

using namespace dsptest;

namespace
{
	void expectTable(const Machine& m, uint32_t base, const std::vector<uint32_t>& expected, const char* what)
	{
		for (size_t i = 0; i < expected.size(); ++i)
			EXPECT_EQ(m.x(base + uint32_t(i)), expected[i]) << what << " #" << i << " at x:$" << std::hex << base + i;
	}
}

TEST(DspPrograms, DataAluResultsAndConditionCodes)
{
	Machine m;
	ASSERT_TRUE(m.load("alu"));
	ASSERT_TRUE(m.runTo("done"));
	expectTable(m, 0x100,
				{
					0x800000, 0xFFFFF0, 0x000000, 0x100000,				// add, sub, mpy (A2), macr
					0xF000F0, 0xF000FF, 0x0F0000, 0xF0FFFF,				// and, or, eor, not
					0x000002, 0x000001, 0x000002, 0x000001,				// lsl, lsr, rol, ror
					0x800000, 0xE00000,									// asl, asr twice
					0x000007, 0xFFFFF9, 0x000007,						// tfr, neg, abs
					0x400000,											// 24 division steps
					0xFFFFF5, 0x400000,									// norm count and mantissa
					0x123456, 0x123458,									// rounding ties to even
					0x000002,											// adc with carry in
				},
				"result");
	expectTable(m, 0x200,
				{
					0xC00320,	// add: E
					0xC00319,	// sub: C, N, U
					0xC00321,	// mpy -1*-1: E (C kept)
					0xC00311,	// macr: U (C kept)
					0xC00311,	// lsl: C from bit 23, U kept
					0xC00309,	// asl: C from bit 55, N
					0xC00310,	// cmp: U
					0xC00310,	// tst
				},
				"status");
}

TEST(DspPrograms, MovesAndAddressing)
{
	Machine m;
	ASSERT_TRUE(m.load("moves"));
	ASSERT_TRUE(m.runTo("done"));
	expectTable(m, 0x100,
				{
					0x000010,				// modulo 4 buffer wrapped back
					0x0000A0, 0x000000,		// two multiply-accumulates fed by XY moves
					0x000100, 0x000200,		// move reads A as it was before the ALU part
					0x000003, 0x00000F,		// (r2+n2) and (r2)-
					0x111111, 0x222222,		// long moves through l:
					0x800000, 0x800000, 0xFFFFFF,	// short immediates to x0 and b
					0x123456,				// program memory
					0x000012,				// movec
					0x000040,				// reverse carry
					0x000015, 0x000010,		// lua
					0xFFFFFF, 0xFFFFFF, 0xFFFFFF,	// m0, m3, m5 linear again
					0x010000,				// (r0)+ past $00FFFF
				},
				"move");
}

TEST(DspPrograms, BranchesLoopsAndBitTests)
{
	Machine m;
	ASSERT_TRUE(m.load("flow"));
	ASSERT_TRUE(m.runTo("done"));
	expectTable(m, 0x100,
				{
					0x000030, 0x000000, 0x000000, 0x000000,	// do: result, la, lc, sp restored
					0x000014,	// nested loops sharing their end: 4 x 5
					0x000007,	// rep
					0x000042, 0x000000,	// jsr and rts
					0x00600D,	// jgt taken
					0x000001, 0xC00311,	// bset and bclr, btst sets C
					0x00C1C1,	// jclr taken
					0x000003, 0x000000,	// enddo leaves the loop, stack restored
				},
				"flow");
}

TEST(DspPrograms, FastLongInterruptsAndWait)
{
	Machine m;
	ASSERT_TRUE(m.load("irq"));
	auto& dsp = m.dsp;
	for (int i = 0; i < 50; ++i)
		dsp.exec();
	dsp.injectInterrupt(0x20);	// fast: two words, back to the loop
	const uint32_t spBefore = dsp.regs().sp;
	for (int i = 0; i < 3; ++i)
		dsp.exec();
	EXPECT_EQ(dsp.regs().r[7], 1u);
	EXPECT_EQ(dsp.regs().sp, spBefore) << "a fast interrupt pushes nothing";
	dsp.injectInterrupt(0x22);	// long: jsr in the vector, runs until rti
	dsp.exec();
	EXPECT_EQ(dsp.getProcessingMode(), dsp56k::ProcessingMode::LongInterrupt);
	EXPECT_EQ(dsp.regs().sp, spBefore + 1);
	for (int i = 0; i < 5; ++i)
		dsp.exec();
	EXPECT_EQ(dsp.regs().r[6], 1u);
	EXPECT_EQ(dsp.regs().sp, spBefore);

	// The loop runs to its end and the program waits.
	for (int i = 0; i < 2000 && !dsp.isWaiting(); ++i)
		dsp.exec();
	ASSERT_TRUE(dsp.isWaiting());
	const uint64_t before = dsp.regs().instructions;
	dsp.exec();
	EXPECT_GE(dsp.regs().instructions - before, 32u) << "waiting skips time ahead";
	dsp.injectInterrupt(0x20);
	ASSERT_TRUE(m.runTo("done", 100));
	EXPECT_EQ(m.x(0x100), 2u);
	EXPECT_EQ(m.x(0x101), 1u);
}

TEST(DspPrograms, LoaderReadsSymbolsAndData)
{
	Machine m;
	ASSERT_TRUE(m.load("moves"));
	EXPECT_EQ(m.symbol("start"), 0x40u);
	EXPECT_EQ(m.x(0x10), 1u);
	EXPECT_EQ(m.x(0x13), 4u);
	EXPECT_EQ(m.y(0x20), 0x10u);
	EXPECT_EQ(m.mem.getSymbol(dsp56k::MemArea_P, 0x40), "start");
}

// The test assembler's wrapper refuses a source whose line names no
// instruction it knows (a56 would take a word alone for a label), and lets
// labels, directives and data through.
TEST(DspPrograms, TheAssemblerRefusesAWordItKnowsNoInstructionFor)
{
	struct Case
	{
		const char* what;
		std::string source;
		bool accepted;
	};
	const std::string head = "\torg\tp:$100\n";
	const Case cases[] = {
		{"instructions, labels, directives and data", head + "start\tnop\nalone\n\tds\t2\n\tdc\t$123456\n\tmove\t#>$1234,x0\n", true},
		{"an unknown word alone", head + "\tnop\n\tfrobnicate\n\tnop\n", false},
		{"a known word misspelt", head + "\tnopp\n", false},
		{"an unknown word with operands", head + "\tfrob\tx0,a\n", false},
	};
	for (const Case& c : cases)
	{
		TempDir dir("wrap");
		{
			std::ofstream src(dir.path / "t.asm");
			src << c.source;
		}
		EXPECT_EQ(assembleFile(dir.path / "t.asm", dir.path / "t.lod"), c.accepted) << c.what;
	}
}

// a56 knows only the short peripheral forms of $ffffc0-$ffffff and writes
// an address of $ffff80-$ffffbf into them by its low six bits, 64 words
// away: the wrapper refuses such a word (MOVEP, JCLR and the like, and the
// bit instructions given << ), saying where it would have gone, and lets
// the short forms of the upper range and the absolute forms through.
TEST(DspPrograms, TheAssemblerRefusesAPeripheralAddressItWouldWriteAsAnother)
{
	struct Case
	{
		const char* what;
		std::string body;
		const char* said;	// in the refusal, or null when accepted
	};
	const Case cases[] = {
		{"MOVEP of the upper range, long, short and named",
		 "\tmovep\tx:$ffffc5,a\n\tmovep\ta,y:<<$ffffc9\n\tmovep\tx:$ffc7,x:(r0)\n\tmovep\t#$123456,x:HTX\n", nullptr},
		{"JCLR and BSET of the upper range", "\tjclr\t#1,x:$ffffc2,*\n\tbset\t#3,x:<<$ffffc4\n", nullptr},
		{"bit instructions of the lower range written absolute", "\tbset\t#3,x:$ffff9b\n\tbtst\t#1,y:TCSR\n", nullptr},
		{"jumps on bits of low memory", "\tjclr\t#1,x:$15,*\n", nullptr},
		{"MOVEP from a register of the lower range", "\tmovep\tx:$ffff90,a\n", "reaches $ffffd0"},
		{"MOVEP to one", "\tmovep\ta,y:<<$ffff85\n", "reaches $ffffc5"},
		{"MOVEP between memory and one", "\tmovep\tx:(r0)+,x:$ffffbf\n", "reaches $ffffff"},
		{"MOVEP of an immediate to one", "\tmovep\t#$123456,x:$ffff80\n", "reaches $ffffc0"},
		{"MOVEP of program memory to one", "\tmovep\tp:(r0),x:$ffff90\n", "reaches $ffffd0"},
		{"MOVEP to one by name", "\tmovep\ta,x:TCSR\n", "$ffff8f"},
		{"JCLR on one", "\tjclr\t#3,x:$ffff90,*\n", "reaches $ffffd0"},
		{"JSSET on one", "\tjsset\t#3,y:TCSR,*\n", "reaches $ffffcf"},
		{"BSET on one given <<", "\tbset\t#3,x:<<$ffff90\n", "reaches $ffffd0"},
		{"MOVEP to no peripheral", "\tmovep\ta,x:$90\n", "none of its addresses"},
	};
	for (const Case& c : cases)
	{
		TempDir dir("wrap_peripheral");
		{
			std::ofstream src(dir.path / "t.asm");
			src << "TCSR\tequ\t$ffff8f\nHTX\tequ\t$ffffc7\n\torg\tp:$100\n" << c.body << "\tnop\n";
		}
		const auto said = dir.path / "said.txt";
		const std::string cmd = std::string("sh ") + TDL_A56_WRAP + " " + TDL_A56 + " " + (dir.path / "t.asm").string() +
								" " + (dir.path / "t.lod").string() + " > /dev/null 2> " + said.string();
		const bool accepted = std::system(cmd.c_str()) == 0;
		std::ifstream in(said);
		const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		EXPECT_EQ(accepted, c.said == nullptr) << c.what << ": " << text;
		if (c.said)
		{
			EXPECT_NE(text.find(c.said), std::string::npos) << c.what << ": " << text;
		}
		else
		{
			EXPECT_FALSE(lodWords((dir.path / "t.lod").string()).empty()) << c.what;
		}
	}
}
