// Every difference between two DSP56300 cores' registers, counters, mode and
// waiting interrupts, one per line: for tests that run the same program two
// ways (interpreter and compiler, or two compilers) and want them alike to
// the bit.
// Thread rule: test thread only, with both cores stopped.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "dsp56300/dsp.h"

namespace dsptest
{
	// nameA and nameB say which way each core ran, in the lines returned.
	// Whether interrupts wait is left out where the two may take one at
	// different instructions (the interpreter at any, compiled code between
	// blocks).
	enum class Waiting
	{
		Compared,
		Ignored
	};
	inline std::string coreDifferences(const dsp56k::DSP& a, const dsp56k::DSP& b, const char* nameA = "interpreter",
									   const char* nameB = "compiled", Waiting waiting = Waiting::Compared)
	{
		std::ostringstream out;
		const dsp56k::DspRegs& x = a.regs();
		const dsp56k::DspRegs& y = b.regs();
		auto cmp = [&](const std::string& name, uint64_t u, uint64_t v) {
			if (u != v)
				out << name << ": " << nameA << " " << std::hex << u << ", " << nameB << " " << v << std::dec << "\n";
		};
		cmp("x", x.x, y.x);
		cmp("y", x.y, y.y);
		cmp("a", uint64_t(x.a), uint64_t(y.a));
		cmp("b", uint64_t(x.b), uint64_t(y.b));
		for (int i = 0; i < 8; ++i)
		{
			const std::string n = std::to_string(i);
			cmp("r" + n, x.r[i], y.r[i]);
			cmp("n" + n, x.n[i], y.n[i]);
			cmp("m" + n, x.m[i], y.m[i]);
		}
		cmp("sr", x.sr, y.sr);
		cmp("omr", x.omr, y.omr);
		cmp("pc", x.pc, y.pc);
		cmp("la", x.la, y.la);
		cmp("lc", x.lc, y.lc);
		cmp("sp", x.sp, y.sp);
		cmp("sc", x.sc, y.sc);
		for (int i = 0; i < 16; ++i)
			cmp("ss" + std::to_string(i), x.ss[i], y.ss[i]);
		cmp("sz", x.sz, y.sz);
		cmp("vba", x.vba, y.vba);
		cmp("ep", x.ep, y.ep);
		cmp("instructions", x.instructions, y.instructions);
		cmp("cycles", x.cycles, y.cycles);
		cmp("processing mode", uint64_t(a.getProcessingMode()), uint64_t(b.getProcessingMode()));
		if (waiting == Waiting::Compared)
			cmp("interrupts waiting", a.hasPendingInterrupts(), b.hasPendingInterrupts());
		return out.str();
	}
}
