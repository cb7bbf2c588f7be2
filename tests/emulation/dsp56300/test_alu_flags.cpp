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

TEST(DspAluFlags, ExtensionAndUnnormalisedFollowTheScalingMode)
{
	// TST A of values whose bits 48 to 45 differ, under each scaling mode
	// (S1:S0 in SR bits 11 and 10; 11 counts as no scaling). E is clear when
	// bits 55 to 47 (none), 55 to 48 (down) or 55 to 46 (up) are all equal;
	// U is set when bits 47 and 46 (none), 48 and 47 (down) or 46 and 45 (up)
	// are equal. Worked out by hand from those rules.
	struct Case
	{
		int64_t a;
		uint32_t mode;	// S1:S0
		uint32_t ccr;	// N, Z, U and E after the test
	};
	const int64_t bit47 = accWords(0, 0x800000, 0), bit46 = accWords(0, 0x400000, 0), bit45 = accWords(0, 0x200000, 0),
				  bit48 = accWords(0x01, 0, 0), top10 = accWords(0xFF, 0xC00000, 0);
	const Case cases[] = {
		{bit47, 0, FE}, {bit47, 1, 0}, {bit47, 2, FE | FU}, {bit47, 3, FE},
		{bit46, 0, 0}, {bit46, 1, FU}, {bit46, 2, FE},
		{bit48, 0, FE | FU}, {bit48, 1, FE}, {bit48, 2, FE | FU},
		{top10, 0, FN | FU}, {top10, 1, FN | FU}, {top10, 2, FN},
		{bit45, 0, FU}, {bit45, 1, FU}, {bit45, 2, 0},
		{0, 0, FZ | FU}, {0, 1, FZ | FU}, {0, 2, FZ | FU},
	};
	const auto words = assembleLines({"tst a"});
	ASSERT_EQ(words.size(), 1u);
	for (const Case& c : cases)
	{
		Machine m;
		const uint32_t at = m.place(words);
		auto& r = m.dsp.regs();
		r.a = c.a;
		r.sr = 0x300 | (c.mode << 10);
		while (r.pc < at)
			m.dsp.exec();
		EXPECT_EQ(r.sr & (FN | FZ | FU | FE), c.ccr) << std::hex << uint64_t(c.a) << " mode " << c.mode;
	}
}

TEST(DspAluFlags, UnreadUnnormalisedAndExtensionFollowAScalingChangeUntilRead)
{
	// B = $00:400000:000000 (bit 46): E and U clear without scaling, U set
	// scaling down, E set scaling up. ADD B,A with A = 0 leaves that value;
	// what comes between it and the change of the mode by ORI on MR decides
	// whether its U and E are worked out again under the new mode.
	const int64_t bit46 = accWords(0, 0x400000, 0);
	const FlagsCase cases[] = {
		// a logic result sets N and Z itself and leaves U and E of the sum unread
		{{"add b,a", "not a", "ori #$04,mr"}, 0, bit46, 0, accWords(0, 0xBFFFFF, 0), FN | FU, 0x07},
		{{"add b,a", "lsl a", "ori #$08,mr"}, 0, bit46, 0, accWords(0, 0x800000, 0), FN | FE, 0x0B},
		// ROL reads the whole CCR first: U and E stay those of no scaling
		{{"add b,a", "rol a", "ori #$04,mr"}, 0, bit46, 0, accWords(0, 0x800000, 0), FN, 0x07},
		// TST reads the CCR, then leaves its own result's flags unread
		{{"add b,a", "tst b", "ori #$08,mr"}, 0, bit46, 0, bit46, FE, 0x0B},
		// a move to SR fixes the flags it writes
		{{"add b,a", "movec #$000300,sr", "ori #$04,mr"}, 0, bit46, 0, bit46, 0, 0x07},
		// two changes: the flags come out under the last mode
		{{"add b,a", "ori #$04,mr", "andi #$fb,mr", "ori #$08,mr"}, 0, bit46, 0, bit46, FE, 0x0B},
	};
	for (const auto& c : cases)
		runFlags(c);
}
