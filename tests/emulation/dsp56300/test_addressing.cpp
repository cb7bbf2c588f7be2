// Address register updates in each modifier mode, accumulators read onto
// the data bus with limiting, the system stack popped by reads of SSH and
// the sixteen-bit mode's peripheral page, on hand-worked values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp_test_helpers.h"

using namespace dsptest;

namespace
{
	// Runs the assembled lines one after the other from p:$40.
	void runAddrLines(Machine& m, const std::vector<std::string>& lines)
	{
		const auto words = assembleLines(lines);
		ASSERT_EQ(words.size(), lines.size());
		const uint32_t at = m.place(words);
		while (m.dsp.regs().pc < at)
			m.dsp.exec();
	}
}

TEST(DspAddressing, ModifierModes)
{
	struct Case
	{
		const char* line;
		uint32_t m, r, n;
		std::vector<uint32_t> after;  // R after each of successive runs of the line
	};
	const Case cases[] = {
		{"move (r3)+", 0xFFFFFF, 0xFFFFFF, 0, {0x000000}},
		{"move (r3)+", 9, 0x000009, 0, {0x000000, 0x000001}},
		{"move (r3)-", 9, 0x000000, 0, {0x000009, 0x000008}},
		{"move (r3)+n3", 9, 0x000003, 16, {0x000013, 0x000023}},
		{"move (r3)+", 0, 0x000004, 0, {0x000005}},
		{"move (r3)+", 0, 0x000005, 0, {0x000004}},
		{"move (r3)+n3", 0, 0x000000, 0x80, {0x000080, 0x000040, 0x0000C0, 0x000020}},
		{"move (r3)+", 0x8007, 0x001007, 0, {0x001000}},
		{"move (r3)-", 0x8007, 0x001000, 0, {0x001007}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.line) + " m=" + std::to_string(c.m) + " r=" + std::to_string(c.r));
		Machine m;
		m.dsp.set_m(3, c.m);
		m.dsp.regs().r[3] = c.r;
		m.dsp.regs().n[3] = c.n;
		for (uint32_t expected : c.after)
		{
			runAddrLines(m, {c.line});
			EXPECT_EQ(m.dsp.regs().r[3], expected);
		}
	}
}

TEST(DspAddressing, AccumulatorsAreLimitedOnTheBus)
{
	struct Case
	{
		int64_t a;
		uint32_t x0;
		bool limited;
	};
	const Case cases[] = {
		{int64_t(0x00123456000000ull) << 8, 0x123456, false},
		{int64_t(0x01000000000000ull) << 8, 0x7FFFFF, true},
		{int64_t(0xFE000000000000ull << 8), 0x800000, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.x0);
		Machine m;
		m.dsp.regs().a = c.a;
		runAddrLines(m, {"move a,x0"});
		EXPECT_EQ(m.dsp.regs().x & 0xFFFFFF, c.x0);
		EXPECT_EQ((m.dsp.regs().sr >> 6) & 1, c.limited ? 1u : 0u);
		EXPECT_EQ(m.dsp.regs().a, c.a);
	}
}

TEST(DspAddressing, ReadingSshPopsTheStack)
{
	Machine m;
	auto& r = m.dsp.regs();
	r.sp = 2;
	r.sc = 2;
	r.ss[1] = uint64_t(0x111111) << 24;
	r.ss[2] = uint64_t(0x222222) << 24;
	runAddrLines(m, {"movec ssh,x0", "movec ssh,x1"});
	EXPECT_EQ(r.x & 0xFFFFFF, 0x222222u);
	EXPECT_EQ((r.x >> 24) & 0xFFFFFF, 0x111111u);
	EXPECT_EQ(r.sp, 0u);
	EXPECT_EQ(r.sc, 0u);
}

TEST(DspAddressing, SixteenBitModeMovesThePeripheralPage)
{
	for (const bool sixteen : {false, true})
	{
		SCOPED_TRACE(sixteen);
		Machine m(0x10000);
		m.mem.set(dsp56k::MemArea_X, 0xFF80, 0x111111);
		m.periphX.write(0xFFFF80, 0x222222);
		if (sixteen)
			m.dsp.regs().sr |= 1u << dsp56k::SR_SC;
		runAddrLines(m, {"move x:$ff80,x0"});
		EXPECT_EQ(m.dsp.regs().x & 0xFFFFFF, sixteen ? 0x222222u : 0x111111u);
	}
}
