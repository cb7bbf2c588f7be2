// Rounding, the division step, normalising and bit-field instructions on
// hand-worked values: convergent rounding and its scaling modes, DIV's first
// step, NORM standing still, CLB counts and EXTRACT of empty and signed fields.
#include <gtest/gtest.h>

#include <vector>

#include "dsp_test_helpers.h"

using namespace dsptest;

namespace
{
	constexpr uint32_t MbC = 0x01, MbV = 0x02, MbZ = 0x04, MbN = 0x08, MbU = 0x10, MbE = 0x20;
	constexpr uint32_t MbS0 = 1u << 10, MbS1 = 1u << 11, MbRM = 1u << 21;

	// Puts A2 in bits 63-56, A1 in 55-32 and A0 in 31-8, the layout of the core's accumulators:
	// bit 55 of the accumulator is the sign of the int64_t.
	constexpr int64_t mbAcc(uint32_t a2, uint32_t a1, uint32_t a0)
	{
		return int64_t((uint64_t(a2 & 0xFF) << 56) | (uint64_t(a1 & 0xFFFFFF) << 32) | (uint64_t(a0 & 0xFFFFFF) << 8));
	}

	struct MbCase
	{
		const char* what;
		std::vector<uint32_t> words;
		int64_t a;
		uint64_t x;
		uint32_t srIn;		// mode and condition bits before
		int64_t aOut, bOut;
		uint32_t ccrMask;	// the CCR bits checked
		uint32_t ccrOut;
		// Equals the value runMb loads into R0, so a case that leaves this out checks that R0 did
		// not move.
		uint32_t r0Out = 0x10;
	};

	void runMb(const MbCase& c)
	{
		SCOPED_TRACE(c.what);
		Machine m;
		for (size_t i = 0; i < c.words.size(); ++i)
			m.setP(0x40 + uint32_t(i), c.words[i]);
		// The words at 0x40 have just been replaced, so no earlier decoding of them may be used.
		m.dsp.clearOpcodeCache();
		auto& r = m.dsp.regs();
		r.pc = 0x40;
		r.a = c.a;
		r.b = 0;
		r.x = c.x;
		r.r[0] = 0x10;
		r.sr = 0x300 | c.srIn;
		m.dsp.exec();
		// One exec must consume every word of the case, extension word included.
		EXPECT_EQ(r.pc, 0x40u + uint32_t(c.words.size()));
		EXPECT_EQ(r.a, c.aOut) << std::hex << uint64_t(r.a);
		EXPECT_EQ(r.b, c.bOut) << std::hex << uint64_t(r.b);
		// A mask of 0 leaves the flags unchecked; any bit set in ccrOut must also be in ccrMask.
		EXPECT_EQ(r.sr & c.ccrMask, c.ccrOut) << std::hex << (r.sr & 0xFF);
		EXPECT_EQ(r.r[0], c.r0Out);
	}
}

TEST(DspMultiplyBitField, RoundDivideNormaliseAndFields)
{
	constexpr uint32_t rndA = 0x200011, divX0A = 0x018040, normR0A = 0x01D815, clbAB = 0x0C1E01, extractAB = 0x0C1801;
	// Two results worked out. With S1 set the rounding constant is 0x400000 in A0: 0x500000 +
	// 0x400000 = 0x900000, and clearing the low 23 bits leaves 0x800000. CLB of 1 finds 55 equal
	// leading bits, and 9 - 55 = -46 is 0xFFFFD2 in B1 with B2 filled by the sign.
	const MbCase cases[] = {
		{"rnd a tie rounds to even (down)", {rndA}, mbAcc(0, 0x123456, 0x800000), 0, 0, mbAcc(0, 0x123456, 0), 0, 0, 0},
		{"rnd a tie rounds to even (up)", {rndA}, mbAcc(0, 0x123457, 0x800000), 0, 0, mbAcc(0, 0x123458, 0), 0, 0, 0},
		{"rnd a with RM rounds a tie up", {rndA}, mbAcc(0, 0x123456, 0x800000), 0, MbRM, mbAcc(0, 0x123457, 0), 0, 0, 0},
		{"rnd a with RM rounds a tie up (odd)", {rndA}, mbAcc(0, 0x123457, 0x800000), 0, MbRM, mbAcc(0, 0x123458, 0), 0, 0, 0},
		{"rnd a with S1 and S0 rounds as scale up", {rndA}, mbAcc(0, 0x123456, 0x500000), 0, MbS0 | MbS1,
		 mbAcc(0, 0x123456, 0x800000), 0, 0, 0},
		{"div x0,a first step subtracts", {divX0A}, 0, 0x400000, 0, mbAcc(0xFF, 0xC00000, 0), 0, MbC | MbV, 0},
		{"norm r0,a with E and U clear stands still", {normR0A}, mbAcc(0, 0x000001, 0), 0, 0, mbAcc(0, 0x000001, 0), 0, 0, 0},
		{"norm r0,a with Z set stands still", {normR0A}, 0, 0, MbZ | MbU, 0, 0, 0, 0},
		{"clb of zero", {clbAB}, 0, 0, 0, 0, 0, MbZ | MbN, MbZ},
		{"clb of a normalised value", {clbAB}, mbAcc(0, 0x400000, 0), 0, 0, mbAcc(0, 0x400000, 0), 0, MbN, 0},
		{"clb of the lowest bit", {clbAB}, mbAcc(0, 0, 1), 0, 0, mbAcc(0, 0, 1), mbAcc(0xFF, 0xFFFFD2, 0), MbN | MbZ, MbN},
		{"extract of width 0", {extractAB, 0x000000}, mbAcc(0, 0x123456, 0x789ABC), 0, 0, mbAcc(0, 0x123456, 0x789ABC), 0,
		 MbZ, MbZ},
		{"extract of a signed byte", {extractAB, 0x008000}, mbAcc(0, 0, 0x80), 0, 0, mbAcc(0, 0, 0x80),
		 mbAcc(0xFF, 0xFFFFFF, 0xFFFF80), MbN | MbZ, MbN},
	};
	for (const auto& c : cases)
		runMb(c);
}
