// Address register updates in each modifier mode, accumulators read onto
// the data bus with limiting, the system stack popped by reads of SSH and
// pushed by writes (BSET and the like on SSH doing both),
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

namespace
{
	// The system stack as the programmer sees it: sixteen places of SSH and
	// SSL, SP counting entries (the place in use is its low four bits) and
	// the 5-bit SC beside it. A push moves SP up and writes only the SSH of
	// the place it reaches; a pop moves SP down and leaves the place as it is.
	struct StackModel
	{
		uint32_t ssh[16] = {}, ssl[16] = {};
		uint32_t sp = 0, sc = 0, sr = 0, pc = 0;

		uint32_t& topH() { return ssh[sp & 15]; }
		uint32_t& topL() { return ssl[sp & 15]; }
		void up() { ++sp; sc = (sc + 1) & 0x1F; }
		void down() { --sp; sc = (sc - 1) & 0x1F; }
		void pushH(uint32_t v) { up(); topH() = v & 0xFFFFFF; }
		uint32_t popH() { const uint32_t v = topH(); down(); return v; }
	};

	struct StackStep
	{
		const char* line;
		// what the step does to the model, given X0
		void (*apply)(StackModel&, uint32_t x0);
	};

	template <int N, int Kind>	// Kind: 0 BSET, 1 BCLR, 2 BCHG
	void bitOnSsh(StackModel& s, uint32_t)
	{
		uint32_t v = s.popH();
		s.sr = (s.sr & ~1u) | ((v >> N) & 1);
		v = Kind == 0 ? v | (1u << N) : Kind == 1 ? v & ~(1u << N) : v ^ (1u << N);
		s.pushH(v);
	}
}

TEST(DspAddressing, TheSystemStackKeepsEachPlacesSslThroughPushesPopsAndBitChanges)
{
	// A long fixed sequence of pushes and pops through SSH, SSL writes and
	// reads, BSET, BCLR and BCHG on SSH and RTI, each step compared with the
	// model above: SP, SC, the top place's SSH and SSL and SR.
	const StackStep steps[] = {
		{"movec x0,ssh", [](StackModel& s, uint32_t x0) { s.pushH(x0); }},
		{"movec x0,ssl", [](StackModel& s, uint32_t x0) { s.topL() = x0; }},
		{"movec ssh,x1", [](StackModel& s, uint32_t) { s.popH(); }},
		{"movec ssl,x1", [](StackModel&, uint32_t) {}},
		{"bset #0,ssh", bitOnSsh<0, 0>},
		{"bset #13,ssh", bitOnSsh<13, 0>},
		{"bclr #0,ssh", bitOnSsh<0, 1>},
		{"bclr #23,ssh", bitOnSsh<23, 1>},
		{"bchg #5,ssh", bitOnSsh<5, 2>},
		{"bchg #23,ssh", bitOnSsh<23, 2>},
		{"rti", [](StackModel& s, uint32_t) { s.sr = s.topL(); s.pc = s.popH(); }},
	};
	std::vector<std::string> lines;
	for (const auto& st : steps)
		lines.emplace_back(st.line);
	const auto words = assembleLines(lines);
	ASSERT_EQ(words.size(), lines.size());

	Machine m;
	auto& r = m.dsp.regs();
	StackModel s;
	// SSL values keep to the condition codes and the interrupt mask, so an
	// RTI never enters a scaling or sixteen-bit mode
	for (uint32_t i = 0; i < 16; ++i)
	{
		s.ssh[i] = 0x010203 * (i + 1);
		s.ssl[i] = (0x2B * (i + 1)) & 0x3FF;
		r.ss[i] = uint64_t(s.ssh[i]) << 24 | s.ssl[i];
	}
	s.sp = r.sp = 3;
	s.sc = r.sc = 3;
	s.sr = r.sr = 0x000300;

	uint32_t seed = 12345;
	auto rnd = [&](uint32_t n) { seed = seed * 1103515245u + 12345u; return (seed >> 16) % n; };
	std::string trail;
	for (int i = 0; i < 600; ++i)
	{
		// pushes a little more often than pops, so the stack runs round
		// its sixteen places and SP leaves the first sixteen counts
		const size_t k = rnd(3) == 0 ? 0 : rnd(std::size(steps));
		const uint32_t x0 = k == 0 ? rnd(0x1000) << 12 | rnd(0x1000) : rnd(0x400);
		trail += std::string(steps[k].line) + "; ";
		SCOPED_TRACE(trail);
		m.place({words[k]});
		r.x = (r.x & ~int64_t(0xFFFFFF)) | x0;
		s.pc = 0x41;
		steps[k].apply(s, x0);
		m.dsp.exec();
		ASSERT_EQ(r.sp, s.sp);
		ASSERT_EQ(uint32_t(r.sc), s.sc);
		ASSERT_EQ(uint32_t(r.ss[r.sp & 15] >> 24) & 0xFFFFFF, s.topH());
		ASSERT_EQ(uint32_t(r.ss[r.sp & 15]) & 0xFFFFFF, s.topL());
		ASSERT_EQ(r.sr & 0xFFFFFF, s.sr);
		ASSERT_EQ(r.pc, s.pc);
		if (trail.size() > 400)
			trail.erase(0, trail.find("; ", trail.size() - 400) + 2);
	}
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
