// The scaling bit S of SR, written down from the family's documented rules:
// S is sticky and set when an accumulator is read onto the data bus (through
// the limiter) and the data shows growth: bits 46 and 45 of the accumulator
// differ with no scaling, 47 and 46 when scaling down (S1:S0 = 01), 45 and
// 44 when scaling up (S1:S0 = 10). L is set when the scaled value does not fit
// 48 bits. Shared by the interpreter's tests and the compiler's (under qemu);
// test code, single-threaded.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dsp_test_helpers.h"

namespace dsptest::scaling
{
	// An accumulator from its three parts A2:A1:A0.
	constexpr int64_t acc(uint32_t a2, uint32_t a1, uint32_t a0)
	{
		return int64_t((uint64_t(a2 & 0xFF) << 56) | (uint64_t(a1 & 0xFFFFFF) << 32) | (uint64_t(a0 & 0xFFFFFF) << 8));
	}

	constexpr uint32_t SBit = 1u << 7, LBit = 1u << 6;
	constexpr uint32_t modes[3] = {0u, 1u << 10, 1u << 11};	// none, S0 (down), S1 (up)
	constexpr const char* modeNames[3] = {"no scaling", "scaling down", "scaling up"};

	struct Value
	{
		int64_t a;
		const char* text;
		bool s[3];	// S after the read: no scaling, down, up
		bool l[3];	// L after the read
	};

	// Bits 47 to 44 of each value, read by hand against the rule above.
	inline const Value values[] = {
		{acc(0x00, 0x200000, 0), "$00:200000:000000 (bit 45)", {true, false, true}, {false, false, false}},
		{acc(0x00, 0x400000, 0), "$00:400000:000000 (bit 46)", {true, true, false}, {false, false, true}},
		{acc(0x00, 0x100000, 0), "$00:100000:000000 (bit 44)", {false, false, true}, {false, false, false}},
		{acc(0x00, 0x800000, 0), "$00:800000:000000 (bit 47)", {false, true, false}, {true, false, true}},
		{acc(0x00, 0x300000, 0), "$00:300000:000000 (bits 45, 44)", {true, false, false}, {false, false, false}},
		{acc(0xFF, 0xC00000, 0), "$FF:C00000:000000 (bits 47, 46)", {true, false, false}, {false, false, false}},
		{acc(0xFF, 0xF00000, 0), "$FF:F00000:000000 (bits 47 to 44)", {false, false, false}, {false, false, false}},
		{acc(0x00, 0x000001, 0x800000), "$00:000001:800000", {false, false, false}, {false, false, false}},
		{acc(0x01, 0x000000, 0), "$01:000000:000000 (limited)", {false, false, false}, {true, true, true}},
		{acc(0xFE, 0x600000, 0), "$FE:600000:000000 (bits 46, 45; limited)", {false, true, true}, {true, true, true}},
	};

	struct Move
	{
		std::vector<uint32_t> words;
		const char* text;
		bool bus;		// the accumulator goes through the limiter onto a bus
		bool fromB;		// the value is read from B (A otherwise)
	};

	// Encodings from a56.
	inline const std::vector<Move> moves = {
		{{0x21C400}, "move a,x0", true, false},
		{{0x566000}, "move a,x:(r0)", true, false},
		{{0x576000}, "move b,x:(r0)", true, true},
		{{0x486000}, "move a,l:(r0)", true, false},
		{{0xB21800}, "move x0,x:(r0)+ a,y:(r4)+", true, false},
		{{0x200009}, "tfr a,b", false, false},
		{{0x218400}, "move a1,x0", false, false},
	};

	// Runs every move of every value in every scaling mode, with S clear and
	// set before; step runs the machine until its PC reaches the given stop.
	inline void checkAll(const std::function<void(Machine&, uint32_t stop)>& step,
						 const std::function<std::unique_ptr<Machine>()>& make)
	{
		for (const Move& mv : moves)
			for (const Value& v : values)
				for (int mode = 0; mode < 3; ++mode)
					for (const bool sticky : {false, true})
					{
						auto m = make();
						const uint32_t base = 0x100;
						for (size_t i = 0; i < mv.words.size(); ++i)
							m->setP(base + uint32_t(i), mv.words[i]);
						const uint32_t stop = base + uint32_t(mv.words.size());
						m->setP(stop, 0x0C0000 | stop);	// jmp to itself
						m->dsp.clearOpcodeCache();
						auto& r = m->dsp.regs();
						r.pc = base;
						r.sr = modes[mode] | (sticky ? SBit : 0);
						r.a = mv.fromB ? 0 : v.a;
						r.b = mv.fromB ? v.a : 0;
						r.r[0] = 0x20;
						r.r[4] = 0x30;
						step(*m, stop);
						const uint32_t expected = modes[mode] | ((sticky || (mv.bus && v.s[mode])) ? SBit : 0) |
												  (mv.bus && v.l[mode] ? LBit : 0);
						EXPECT_EQ(m->dsp.regs().pc, stop) << mv.text;
						EXPECT_EQ(m->dsp.regs().sr & 0xFFFF, expected)
							<< mv.text << ", " << v.text << ", " << modeNames[mode] << (sticky ? ", S set before" : "");
					}
	}
}
