// Dispatch of parallel instructions: the data-ALU part runs first but the
// move part sees the accumulators as they were; when both write the same
// accumulator the ALU's result stays. Opcodes with no ALU part and no move
// run as NOP.
#include <gtest/gtest.h>

#include "dsp_test_helpers.h"

using namespace dsptest;

namespace
{
	struct DispatchCase
	{
		const char* line;
		int64_t a56, x0;       // A (56 bits) and X0 before
		uint32_t memX0;        // X:0 before (r0 = 0)
		int64_t aAfter;        // A (56 bits) after
		uint32_t x0After;
	};

	int64_t a56Of(const dsp56k::DspRegs& r) { return r.a >> 8; }
}

TEST(DspDispatch, ParallelMoveAndAluShareAccumulators)
{
	const DispatchCase cases[] = {
		// the move reads A as it was before the add
		{"add x0,a a,x0", 0x000100000000, 0x000001, 0, 0x000101000000, 0x000100},
		// both write A: the ALU result stays
		{"add x0,a x:(r0),a", 0x000100000000, 0x000001, 0x345678, 0x000101000000, 0x000001},
		// the ALU part leaves A as it was: the move's value stays
		{"cmp x0,a x:(r0),a", 0x000100000000, 0x000001, 0x345678, 0x345678000000, 0x000001},
		// a negative word moved into A is sign-extended into A2
		{"cmp x0,a x:(r0),a", 0x000100000000, 0x000001, 0x800000, int64_t(0xFF800000000000ull) - int64_t(1ull << 56), 0x000001},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.line);
		const auto words = assembleLines({c.line});
		ASSERT_EQ(words.size(), 1u);
		Machine m;
		m.setP(0x40, words[0].first);
		m.mem.set(dsp56k::MemArea_X, 0, c.memX0);
		m.dsp.clearOpcodeCache();
		auto& r = m.dsp.regs();
		// run twice: the first run resolves the entry, the second uses it
		for (int pass = 0; pass < 2; ++pass)
		{
			r.pc = 0x40;
			r.a = c.a56 << 8;
			r.x = c.x0;
			m.dsp.exec();
			EXPECT_EQ(a56Of(r), c.aAfter) << "pass " << pass;
			EXPECT_EQ(uint32_t(r.x & 0xFFFFFF), c.x0After) << "pass " << pass;
			EXPECT_EQ(r.pc, 0x41u);
		}
	}
}

TEST(DspDispatch, OpcodesWithoutWorkAreNops)
{
	// zero, a move with neither ALU part nor transfer, IFcc with no ALU part
	for (uint32_t op : {0x000000u, 0x200000u, 0x202000u})
	{
		SCOPED_TRACE(op);
		Machine m;
		m.setP(0x40, op);
		m.dsp.clearOpcodeCache();
		auto& r = m.dsp.regs();
		r.pc = 0x40;
		r.a = int64_t(0x0012345678ABull) << 8;
		r.b = int64_t(0x00ABCDEF0123ull) << 8;
		r.x = 0x111111222222ull;
		const auto before = r;
		m.dsp.exec();
		EXPECT_EQ(r.pc, 0x41u);
		EXPECT_EQ(r.a, before.a);
		EXPECT_EQ(r.b, before.b);
		EXPECT_EQ(r.x, before.x);
		EXPECT_EQ(r.sr, before.sr);
		EXPECT_EQ(r.instructions, before.instructions + 1);
	}
}
