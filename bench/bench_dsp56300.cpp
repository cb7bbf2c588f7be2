// Interpreter speed of the DSP56300 core on one host core, in millions of DSP
// instructions (and cycles) per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "dsp56300/dsp.h"

namespace
{
	struct Program
	{
		uint32_t org;
		std::vector<uint32_t> words;
	};

	void runProgram(benchmark::State& state, const Program& prog)
	{
		dsp56k::Memory mem(0x4000);
		dsp56k::PeripheralsNop px, py;
		dsp56k::DSP dsp(mem, &px, &py);
		for (size_t i = 0; i < prog.words.size(); ++i)
			mem.set(dsp56k::MemArea_P, prog.org + uint32_t(i), prog.words[i]);
		for (uint32_t i = 0; i < 0x1000; ++i)
		{
			mem.set(dsp56k::MemArea_X, i, (i * 0x1234) & 0xFFFFFF);
			mem.set(dsp56k::MemArea_Y, i, (i * 0x4321) & 0xFFFFFF);
		}
		dsp.regs().pc = prog.org;
		constexpr uint64_t Batch = 100000;
		uint64_t instr = 0, cycles = 0;
		for (auto _ : state)
		{
			const uint64_t i0 = dsp.regs().instructions, c0 = dsp.regs().cycles;
			dsp.run(Batch);
			instr += dsp.regs().instructions - i0;
			cycles += dsp.regs().cycles - c0;
		}
		state.counters["Minstr/s"] = benchmark::Counter(double(instr) / 1e6, benchmark::Counter::kIsRate);
		state.counters["Mcycles/s"] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
	}

	// Words assembled with a56 from the loops quoted beside them.
	void BM_DspMacLoop(benchmark::State& state)
	{
		// top: do #$ff,lend / 8 x "mac x0,y0,a x:(r0)+,x0 y:(r4)+,y0" / lend: jmp top
		runProgram(state, {0x40,
						   {0x60F400, 0x000100, 0x64F400, 0x000200, 0x0502A0, 0x05FFA4, 0x200013, 0x06FF80, 0x000050,
							0xF098D2, 0xF098D2, 0xF098D2, 0xF098D2, 0xF098D2, 0xF098D2, 0xF098D2, 0xF098D2, 0x0AF080,
							0x000047}});
	}

	void BM_DspMoveLoop(benchmark::State& state)
	{
		// top: move x:(r0)+,x0 / move x0,y:(r1)+ / move x0,a / move a,x:(r1)+ / move x:(r0)+,x1 / jmp top
		runProgram(state, {0x40,
						   {0x60F400, 0x000100, 0x61F400, 0x000200, 0x05FFA0, 0x05FFA1, 0x44D800, 0x4C5900, 0x208E00,
							0x565900, 0x45D800, 0x0AF080, 0x000046}});
	}

	void BM_DspBranchy(benchmark::State& state)
	{
		// top: add x0,a / cmp y0,a / jlt top / clr a / jmp top
		runProgram(state, {0x40,
						   {0x200013, 0x44F400, 0x000001, 0x46F400, 0x000003, 0x200040, 0x200055, 0x0AF0A9, 0x000045,
							0x200013, 0x0AF080, 0x000045}});
	}
}

BENCHMARK(BM_DspMacLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DspMoveLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DspBranchy)->Unit(benchmark::kMillisecond);
