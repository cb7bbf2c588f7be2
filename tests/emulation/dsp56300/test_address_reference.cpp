// Address register updates of (Rn)+, (Rn)-, (Rn)+Nn and (Rn)-Nn under every
// modifier kind (linear, reverse carry, multiple wrap-around, modulo), run by
// the interpreter against a reference written here from the modifier rules,
// over tables of M, R and N values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "dsp_test_helpers.h"

using namespace dsptest;

namespace address_reference
{
	uint32_t bitReverse24(uint32_t v)
	{
		uint32_t r = 0;
		for (int i = 0; i < 24; ++i)
			if ((v >> i) & 1)
				r |= 1u << (23 - i);
		return r;
	}

	int32_t sx24(uint32_t v) { return int32_t((v & 0xFFFFFF) << 8) >> 8; }

	// R after adding the offset: +1 or -1 (unit), or +N or -N.
	uint32_t updated(uint32_t r, uint32_t m, uint32_t n, bool byN, bool negative)
	{
		const uint32_t low = m & 0xFFFF;
		const int32_t o = byN ? (negative ? -sx24(n) : sx24(n)) : (negative ? -1 : 1);
		if (low == 0xFFFF)
			return uint32_t(int32_t(r) + o) & 0xFFFFFF;
		const bool wrapAround = low & 0x8000;
		const uint32_t wrapMask = m & 0x3FFF;
		if (low == 0 || (wrapAround && wrapMask == 0))
		{
			// reverse carry: N as its raw bits, a unit as 1
			const uint32_t rr = bitReverse24(r), oo = bitReverse24(byN ? n & 0xFFFFFF : 1);
			return bitReverse24((negative ? rr - oo : rr + oo) & 0xFFFFFF);
		}
		if (wrapAround)
			return ((r & ~wrapMask) | (uint32_t(int32_t(r & wrapMask) + o) & wrapMask)) & 0xFFFFFF;
		uint32_t mask = 0;
		while (mask < m)
			mask = (mask << 1) | 1;
		const int32_t modulus = int32_t(m) + 1;
		const int32_t base = int32_t(r & ~mask);
		int32_t next = int32_t(r) + o;
		const uint32_t magnitude = uint32_t(o < 0 ? -o : o);
		if (magnitude & mask)
		{
			if (next < base)
				next += modulus;
			if (next > base + int32_t(m))
				next -= modulus;
		}
		return uint32_t(next) & 0xFFFFFF;
	}

	void checkAll()
	{
		// (r3)+, (r3)-, (r3)+n3, (r3)-n3: the MOVE ea form without a move, an
		// X memory move and an XY move (its X half), whose reads stay in memory
		// for R below $4000
		const auto words = assembleLines({"move (r3)+", "move (r3)-", "move (r3)+n3", "move (r3)-n3",
										  "move x:(r3)+,x0", "move x:(r3)-,x0", "move x:(r3)+n3,x0", "move x:(r3)-n3,x0",
										  "move x:(r3)+,x0 y:(r4)+,y0", "move x:(r3)-,x0 y:(r4)+,y0",
										  "move x:(r3)+n3,x0 y:(r4)+,y0", "move x:(r3)-,x0 y:(r4)-,y0"});
		ASSERT_EQ(words.size(), 12u);
		Machine m;
		for (size_t i = 0; i < words.size(); ++i)
			m.setP(0x100 + uint32_t(i), words[i].first);
		m.dsp.clearOpcodeCache();
		const uint32_t ms[] = {0xFFFFFF, 0x00FFFF, 0, 0x8000, 0x8001, 0x8007, 0x80FF, 0xBFFF, 9, 1, 2, 0x0F, 0x1F, 0x10,
							   0x3FF, 0x100, 0x7FFF, 0x4000, 0x64};
		const uint32_t rs[] = {0, 1, 7, 8, 9, 0x0A, 0x0F, 0x10, 0x1F, 0x20, 0x64, 0x123, 0x1007, 0xFFFF, 0x7FFFFF, 0x800000,
							   0xFFFFFF, 0xFFFFF0, 0x123456};
		const uint32_t ns[] = {0, 1, 2, 5, 10, 16, 0x20, 0x65, 0x100, 0x400, 0xFFFFFF, 0xFFFFF0, 0x800000, 0x12345, 0x7FFFFF};
		size_t failures = 0;
		for (uint32_t mv : ms)
			for (uint32_t rv : rs)
				for (uint32_t nv : ns)
					for (uint32_t form = 0; form < 12 && failures < 20; ++form)
					{
						const uint32_t kind = form < 8 ? form & 3 : (form == 8 ? 0 : form == 9 ? 1 : form == 10 ? 2 : 1);
						const bool byN = kind >= 2, negative = kind & 1;
						if ((!byN && nv != 0) || (form >= 4 && rv >= 0x4000))
							continue;
						m.dsp.set_m(3, mv);
						auto& r = m.dsp.regs();
						r.r[3] = rv;
						r.n[3] = nv;
						r.r[4] = 0x20;
						r.pc = 0x100 + form;
						m.dsp.exec();
						const uint32_t expected = updated(rv, mv, nv, byN, negative);
						if (r.r[3] != expected)
						{
							++failures;
							ADD_FAILURE() << std::hex << "M=" << mv << " R=" << rv << " N=" << nv << " form " << form << ": R "
										  << r.r[3] << " (expected " << expected << ")";
						}
					}
	}
}

TEST(DspAddressReference, UpdatesUnderEveryModifierKindAgainstTheRules)
{
	address_reference::checkAll();
}
