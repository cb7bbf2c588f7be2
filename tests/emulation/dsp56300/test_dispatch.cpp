// The dispatch table of specialised handlers, and dispatch of parallel
// instructions: the data-ALU part runs first but the
// move part sees the accumulators as they were; when both write the same
// accumulator the ALU's result stays. Opcodes with no ALU part and no move
// run as NOP.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dsp56300/dsp_special.h"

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

namespace
{
	using dsp56k::DSP;
	using dsp56k::Instruction;
	using dsp56k::g_jumptable;

	// The word of the instruction's row with the given field values put in.
	uint32_t wordWith(Instruction inst, uint32_t base, const std::vector<dsp56k::FieldValue>& fields)
	{
		for (const auto& f : fields)
		{
			const auto& fi = dsp56k::getFieldInfo(inst, f.field);
			base = (base & ~(fi.mask << fi.shift)) | ((f.value & fi.mask) << fi.shift);
		}
		return base;
	}

	bool decodesTo(const dsp56k::Opcodes& opcodes, uint32_t word, Instruction inst)
	{
		Instruction a, b;
		opcodes.getInstructionTypes(word, a, b);
		return a == inst || b == inst;
	}
}

TEST(DspDispatch, JumptableHoldsTheGenericHandlersThenTheSpecialisedOnes)
{
	EXPECT_EQ(g_jumptable.size(), 348u);
	EXPECT_TRUE(g_jumptable.handler(dsp56k::ResolveCache) == &DSP::op_ResolveCache);
	EXPECT_TRUE(g_jumptable.handler(dsp56k::Parallel) == &DSP::op_Parallel);
	EXPECT_TRUE(g_jumptable.handler(dsp56k::Neg) == &DSP::op_Neg);
	EXPECT_TRUE(g_jumptable.resolvePermutation(dsp56k::Neg, 0x200036) == &DSP::op_Neg);

	// Each instruction's specialised handlers follow the previous one's, in
	// this order; every word of the single X and Y moves has one of them.
	struct Group
	{
		Instruction inst;
		uint32_t first, count;
		bool genericKept;
	};
	const Group groups[] = {
		{dsp56k::Abs, 238, 2, true},       {dsp56k::And_SD, 240, 8, true},    {dsp56k::Movexy, 248, 64, true},
		{dsp56k::Movex_ea, 312, 16, false}, {dsp56k::Movex_aa, 328, 2, false}, {dsp56k::Movey_ea, 330, 16, false},
		{dsp56k::Movey_aa, 346, 2, false},
	};
	for (const auto& g : groups)
	{
		SCOPED_TRACE(dsp56k::mnemonic(g.inst));
		EXPECT_EQ(g_jumptable.handler(g.inst) != nullptr, g.genericKept);
		const auto& list = g_jumptable.permutations(g.inst);
		ASSERT_EQ(list.size(), g.count);
		const auto& row = dsp56k::Opcodes::getOpcodeInfoAt(g.inst);
		for (uint32_t k = 0; k < g.count; ++k)
		{
			EXPECT_EQ(list[k].index, g.first + k);
			// a word with the record's field values resolves to the record's handler
			const uint32_t word = wordWith(g.inst, row.mask1, list[k].conditions);
			EXPECT_TRUE(g_jumptable.resolvePermutation(g.inst, word) == g_jumptable.handler(list[k].index)) << k;
		}
	}

	// The first listed field is the fastest digit of the index.
	const uint32_t movexy = 0x800000 | (2u << 18) | (1u << 15);  // W 1, w 0, ee 2, ff 0
	EXPECT_TRUE(g_jumptable.resolvePermutation(dsp56k::Movexy, movexy) == g_jumptable.handler(257));
	EXPECT_TRUE(g_jumptable.handler(257) == (&DSP::opCE_Movexy<1, 0, 2, 0>));
	EXPECT_TRUE(g_jumptable.resolvePermutation(dsp56k::Abs, 0x200026 | 8) == g_jumptable.handler(239));
	EXPECT_TRUE(g_jumptable.handler(239) == &DSP::opCE_Abs<1>);
	EXPECT_TRUE(g_jumptable.handler(240 + 1 + 2 * 3) == (&DSP::opCE_And_SD<1, 3>));
	EXPECT_TRUE(g_jumptable.handler(312 + 1 + 2 * 6) == (&DSP::opCE_Movex_ea<1, 6>));
}

TEST(DspDispatch, SpecialisedHandlersActAsTheGenericOnes)
{
	// Every specialised handler against the generic one (the core without the
	// decode cache), on random operands and random other fields.
	std::mt19937 rng(7);
	int compared = 0;
	const dsp56k::Opcodes opcodes;
	for (const Instruction inst : {dsp56k::Abs, dsp56k::And_SD, dsp56k::Movexy, dsp56k::Movex_ea, dsp56k::Movex_aa,
								   dsp56k::Movey_ea, dsp56k::Movey_aa})
	{
		const auto& row = dsp56k::Opcodes::getOpcodeInfoAt(inst);
		for (const auto& info : g_jumptable.permutations(inst))
		{
			for (int trial = 0; trial < 8; ++trial)
			{
				const uint32_t free = ~(row.mask0 | row.mask1) & 0xFFFFFF;
				const uint32_t word = wordWith(inst, row.mask1 | (rng() & free), info.conditions);
				if (!decodesTo(opcodes, word, inst))
					continue;
				SCOPED_TRACE(::testing::Message() << dsp56k::mnemonic(inst) << " word $" << std::hex << word);
				Machine cached(0x4000), plain(0x4000);
				plain.dsp.setUseDecodeCache(false);
				const uint32_t ext = rng() & 0xFFF;
				const int64_t a = int64_t(uint64_t(rng()) << 40 | uint64_t(rng()) << 8);
				const int64_t b = int64_t(uint64_t(rng()) << 40 | uint64_t(rng() & 0xFF) << 8);
				const uint64_t x = (uint64_t(rng() & 0xFFFFFF) << 24) | (rng() & 0xFFFFFF);
				const uint64_t y = (uint64_t(rng() & 0xFFFFFF) << 24) | (rng() & 0xFFFFFF);
				uint32_t r[8], n[8], mem[16];
				for (int i = 0; i < 8; ++i)
					r[i] = rng() & 0xFF0, n[i] = rng() & 0xF;
				for (auto& v : mem)
					v = rng() & 0xFFFFFF;
				for (Machine* m : {&cached, &plain})
				{
					auto& regs = m->dsp.regs();
					m->setP(0x40, word);
					m->setP(0x41, ext);
					m->dsp.clearOpcodeCache();
					regs.pc = 0x40;
					regs.a = a;
					regs.b = b;
					regs.x = x;
					regs.y = y;
					for (int i = 0; i < 8; ++i)
					{
						regs.r[i] = r[i];
						regs.n[i] = n[i];
					}
					for (uint32_t i = 0; i < 0x1000; ++i)
					{
						m->mem.set(dsp56k::MemArea_X, i, mem[i % 16] ^ i);
						m->mem.set(dsp56k::MemArea_Y, i, mem[(i + 5) % 16] ^ i);
					}
					m->dsp.exec();
				}
				const auto &c = cached.dsp.regs(), &p = plain.dsp.regs();
				EXPECT_EQ(c.pc, p.pc);
				EXPECT_EQ(c.sr, p.sr);
				EXPECT_EQ(c.a, p.a);
				EXPECT_EQ(c.b, p.b);
				EXPECT_EQ(c.x, p.x);
				EXPECT_EQ(c.y, p.y);
				for (int i = 0; i < 8; ++i)
				{
					EXPECT_EQ(c.r[i], p.r[i]) << "r" << i;
					EXPECT_EQ(c.n[i], p.n[i]) << "n" << i;
				}
				for (uint32_t i = 0; i < 0x1000; ++i)
				{
					ASSERT_EQ(cached.x(i), plain.x(i)) << "x:" << i;
					ASSERT_EQ(cached.y(i), plain.y(i)) << "y:" << i;
				}
				++compared;
			}
		}
	}
	// nearly every trial decodes to its instruction
	EXPECT_GT(compared, 110 * 8 / 2);
}
