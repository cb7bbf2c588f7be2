// Whether a condition code (0-15, the order of the instruction set's cc
// field) holds for condition-code flags given as C 1, V 2, Z 4, N 8, U 16,
// E 32, L 64: decided here from the names of the conditions, as a reference
// for the core and the compiler.
// Any thread: a plain function of its arguments.
#pragma once
#include <cstdint>

namespace dsptest
{
	inline bool conditionHolds(uint32_t cc, uint32_t flags)
	{
		const bool c = flags & 1, v = flags & 2, z = flags & 4, n = flags & 8, u = flags & 16, e = flags & 32,
				   l = flags & 64;
		switch (cc & 15)
		{
		case 0: return !c;
		case 1: return n == v;
		case 2: return !z;
		case 3: return !n;
		case 4: return !z && (u || e);
		case 5: return !e;
		case 6: return !l;
		case 7: return !z && n == v;
		case 8: return c;
		case 9: return n != v;
		case 10: return z;
		case 11: return n;
		case 12: return z || (!u && !e);
		case 13: return e;
		case 14: return l;
		default: return z || n != v;
		}
	}
}
