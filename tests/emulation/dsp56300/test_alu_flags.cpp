// Condition codes of data-ALU instructions at the edges of the accumulator
// range, worked out by hand from the instruction definitions: overflow and
// the sticky limit flag, carries of INC and DEC, and CLR keeping C and L.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp_test_helpers.h"

using namespace dsptest;

namespace
{
	constexpr uint32_t FC = 0x01, FV = 0x02, FZ = 0x04, FN = 0x08, FU = 0x10, FE = 0x20, FL = 0x40;

	struct FlagsCase
	{
		std::vector<std::string> lines;	// run one after the other
		int64_t a, b;
		uint32_t ccrIn;
		int64_t aOut;
		uint32_t ccrOut;				// CCR after the last line
		uint32_t mrOut = 0x03;			// SR bits 15-8 after the last line
	};

	void runFlags(const FlagsCase& c)
	{
		SCOPED_TRACE(joinedLines(c.lines));
		const auto words = assembleLines(c.lines);
		ASSERT_EQ(words.size(), c.lines.size());
		Machine m;
		const uint32_t at = m.place(words);
		auto& r = m.dsp.regs();
		r.a = c.a;
		r.b = c.b;
		r.sr = 0x300 | c.ccrIn;
		while (r.pc < at)
			m.dsp.exec();
		EXPECT_EQ(r.a, c.aOut) << std::hex << uint64_t(r.a);
		EXPECT_EQ(r.sr & 0xFF, c.ccrOut) << std::hex << (r.sr & 0xFF);
		EXPECT_EQ((r.sr >> 8) & 0xFF, c.mrOut);
	}
}

TEST(DspAluFlags, EdgesOfTheAccumulatorRange)
{
	const int64_t maxPos = accWords(0x7F, 0xFFFFFF, 0xFFFFFF), minNeg = accWords(0x80, 0, 0), ones = accWords(0xFF, 0xFFFFFF, 0xFFFFFF);
	const FlagsCase cases[] = {
		// INC A ($000008): one unit of A0 onto the largest value gives V and L, no carry
		{{"dc $000008"}, maxPos, 0, 0, minNeg, FV | FL | FN | FE | FU},
		// a later instruction that clears V leaves L
		{{"dc $000008", "tst a"}, maxPos, 0, 0, minNeg, FL | FN | FE | FU},
		{{"abs a"}, minNeg, 0, 0, minNeg, FV | FL | FN | FE | FU},
		{{"neg a"}, minNeg, 0, 0, minNeg, FV | FL | FN | FE | FU},
		{{"dc $000008"}, ones, 0, 0, 0, FC | FZ | FU},
		// DEC A ($00000A)
		{{"dc $00000A"}, 0, 0, 0, ones, FC | FN | FU},
		{{"asl a"}, accWords(0x40, 0, 0), 0, 0, accWords(0x80, 0, 0), FV | FL | FN | FE | FU},
		// CLR keeps C and L and leaves U set, the rest clear
		{{"clr a"}, maxPos, 0, FC | FL | FV | FN | FE, 0, FC | FL | FZ | FU},
	};
	for (const auto& c : cases)
		runFlags(c);
}
