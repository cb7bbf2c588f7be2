// Speed of the DSP56300 core on one host core, in millions of DSP instructions
// (and cycles) per second: the interpreter, and the compiler where it is built
// (AArch64 and x86-64), with the share of instructions run as generated code.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/logging.h"
#ifdef TDL_DSP_JIT
#include "dsp56300/jit/jit.h"
#endif

namespace
{
	struct Program
	{
		uint32_t org;
		std::vector<uint32_t> words;
	};

	// Runs the DSP in batches for the benchmark and reports its speed; with
	// mode 1 through the compiler, where it is built, mode 2 the compiler
	// without its optimizer.
	void measure(benchmark::State& state, dsp56k::DSP& dsp, int64_t mode = 0)
	{
		const bool compiled = mode != 0;
		constexpr uint64_t Batch = 100000;
		uint64_t instr = 0, cycles = 0;
#ifdef TDL_DSP_JIT
		std::unique_ptr<dsp56k::Jit> jit;
		if (compiled)
		{
			dsp56k::JitConfig config;
			config.optimizeBlocks = mode != 2;
			jit = std::make_unique<dsp56k::Jit>(dsp, config);
		}
#endif
		for (auto _ : state)
		{
			const uint64_t i0 = dsp.regs().instructions, c0 = dsp.regs().cycles;
#ifdef TDL_DSP_JIT
			if (jit)
				while (dsp.regs().instructions - i0 < Batch)
					jit->runBatch(16);	// the DSP thread's batch
			else
#endif
				dsp.run(Batch);
			instr += dsp.regs().instructions - i0;
			cycles += dsp.regs().cycles - c0;
		}
		state.counters["Minstr/s"] = benchmark::Counter(double(instr) / 1e6, benchmark::Counter::kIsRate);
		state.counters["Mcycles/s"] = benchmark::Counter(double(cycles) / 1e6, benchmark::Counter::kIsRate);
#ifdef TDL_DSP_JIT
		if (jit && jit->stats().blocksCompiled)
		{
			const auto& st = jit->stats();
			state.counters["compile us/block"] = double(st.compileNanoseconds) / 1e3 / double(st.blocksCompiled);
			state.counters["compile us/KiB"] = double(st.compileNanoseconds) / 1e3 / (double(st.wordsCompiled) * 3 / 1024);
			state.counters["native %"] = 100.0 * double(st.nativeInstructions) / double(st.instructionsCompiled);
			// of the instructions run, those that ran as generated code
			state.counters["generated run %"] = 100.0 * (1.0 - double(st.interpretedInstructions) / double(instr));
			state.counters["host instr/block"] = double(st.hostInstructions) / double(st.blocksCompiled);
			state.counters["optimized/block"] = double(st.optimizerChanges) / double(st.blocksCompiled);
		}
#else
		(void)compiled;
#endif
	}

	// (fill: X memory's words from $100 on, where the program wants its own)
	void runProgram(benchmark::State& state, const Program& prog, void (*fill)(dsp56k::Memory&) = nullptr)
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
		if (fill)
			fill(mem);
		dsp.regs().pc = prog.org;
		measure(state, dsp, state.range(0));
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

	// The busy voice firmware's loop: r0 and r4 walk 16-word modulo buffers,
	// r6 a 100-word one.
	// top: do #100,vend / move x:(r0)+,x0 y:(r4)+,y0 / rep #15 /
	// mac x0,y0,a x:(r0)+,x0 y:(r4)+,y0 / mac x0,y0,a x:(r6),b / asl b /
	// ifcs eor x1,b / move b1,x:(r6)+ / vend: jmp top
	void BM_DspRepMacLoop(benchmark::State& state)
	{
		runProgram(state, {0x40,
						   {0x60F400, 0x000100, 0x050FA0, 0x64F400, 0x000200, 0x050FA4, 0x66F400, 0x000380,
							0x0563A6, 0x45F400, 0xE10000, 0x066480, 0x000053, 0xF09800, 0x060FA0, 0xF098D2,
							0x57E6D2, 0x20003A, 0x20286B, 0x555E00, 0x0AF080, 0x00004B}});
	}

	// Divisions of 24 passes, written out, and of 48, looped: r0 walks a
	// 256-word buffer of dividends and divisors (with fill, of its own).
	// move #$100,r0 / movec #$ff,m0 / top: move x:(r0)+,a /
	// move x:(r0)+,x1 / rep #n / div x1,a / jmp top
	void BM_DspRepDivLoop(benchmark::State& state, uint32_t passes, void (*fill)(dsp56k::Memory&) = nullptr)
	{
		runProgram(state,
				   {0x40,
					{0x60F400, 0x000100, 0x05FFA0, 0x56D800, 0x45D800, 0x0600A0 | (passes << 8), 0x018060, 0x0C0043}},
				   fill);
	}
	void BM_DspRepDiv24Loop(benchmark::State& state) { BM_DspRepDivLoop(state, 24); }
	void BM_DspRepDiv48Loop(benchmark::State& state) { BM_DspRepDivLoop(state, 48); }
	// By powers of two 2^1 .. 2^22 (every fourth of either sign), each from
	// a dividend below it, as a scaled fraction has them.
	void BM_DspRepDiv24ByPowerOfTwoLoop(benchmark::State& state)
	{
		BM_DspRepDivLoop(state, 24, [](dsp56k::Memory& mem) {
			for (uint32_t i = 0; i < 0x100; i += 2)
			{
				const uint32_t t = 1 + (i / 2) % 22;
				const uint32_t divisor = (i / 2) % 4 == 3 ? (0x1000000u - (1u << t)) : (1u << t);
				mem.set(dsp56k::MemArea_X, 0x100 + i, (i * 0x1234 + 0x5678) & ((1u << t) - 1));
				mem.set(dsp56k::MemArea_X, 0x101 + i, divisor & 0xFFFFFF);
			}
		});
	}

	void BM_DspMoveLoop(benchmark::State& state)
	{
		// top: move x:(r0)+,x0 / move x0,y:(r1)+ / move x0,a / move a,x:(r1)+ / move x:(r0)+,x1 / jmp top
		runProgram(state, {0x40,
						   {0x60F400, 0x000100, 0x61F400, 0x000200, 0x05FFA0, 0x05FFA1, 0x44D800, 0x4C5900, 0x208E00,
							0x565900, 0x45D800, 0x0AF080, 0x000046}});
	}

	void BM_DspRolLoop(benchmark::State& state)
	{
		// top: do #$ff,lend / 8 x "rol a" / lend: jmp top
		runProgram(state, {0x40,
						   {0x06FF80, 0x000049, 0x200037, 0x200037, 0x200037, 0x200037, 0x200037, 0x200037, 0x200037,
							0x200037, 0x0AF080, 0x000040}});
	}

	void BM_DspIfccLoop(benchmark::State& state)
	{
		// top: do #$ff,lend / 8 x "add x0,a ifne" / lend: jmp top
		runProgram(state, {0x40,
						   {0x06FF80, 0x000049, 0x202240, 0x202240, 0x202240, 0x202240, 0x202240, 0x202240, 0x202240,
							0x202240, 0x0AF080, 0x000040}});
	}

	void BM_DspBranchy(benchmark::State& state)
	{
		// top: add x0,a / cmp y0,a / jlt top / clr a / jmp top
		runProgram(state, {0x40,
						   {0x200013, 0x44F400, 0x000001, 0x46F400, 0x000003, 0x200040, 0x200055, 0x0AF0A9, 0x000045,
							0x200013, 0x0AF080, 0x000045}});
	}
}

namespace
{
	// The synthetic firmware of the tests (asm/firmware.asm, assembled with
	// a56): PLL at 120 MHz, a ramp out of the ESAI from a fast transmit
	// interrupt at 44.1 kHz, host words echoed from a long receive interrupt.
	const std::vector<std::pair<uint32_t, uint32_t>> g_firmware = {
		{0x0000, 0x0AF080}, {0x0001, 0x000100}, {0x0038, 0x04CEC0}, {0x0039, 0x200040}, {0x0060, 0x0BF080},
		{0x0061, 0x000116}, {0x0100, 0x46F400}, {0x0101, 0x000009}, {0x0102, 0x08C63D}, {0x0103, 0x46F400},
		{0x0104, 0x000040}, {0x0105, 0x08C604}, {0x0106, 0x46F400}, {0x0107, 0x000001}, {0x0108, 0x08C602},
		{0x0109, 0x46F400}, {0x010A, 0x000200}, {0x010B, 0x04C6D6}, {0x010C, 0x46F400}, {0x010D, 0x400001},
		{0x010E, 0x04C6D5}, {0x010F, 0x44F400}, {0x0110, 0x000100}, {0x0111, 0x200013}, {0x0112, 0x00FCB8},
		{0x0113, 0x205D00}, {0x0114, 0x0AF080}, {0x0115, 0x000113}, {0x0116, 0x084F06}, {0x0117, 0x47F400},
		{0x0118, 0x000001}, {0x0119, 0x200078}, {0x011A, 0x0A8381}, {0x011B, 0x00011A}, {0x011C, 0x08CF07},
		{0x011D, 0x000004},
	};

	void BM_DspFirmwareWithInterrupts(benchmark::State& state)
	{
		dsp56k::setLogFunction([](const std::string&) {});
		dsp56k::Memory mem(0x4000);
		dsp56k::Peripherals56362 periph;
		dsp56k::PeripheralsNop periphY;
		dsp56k::DSP dsp(mem, &periph, &periphY);
		periph.getEsaiClock().setSamplerate(44100);
		periph.getHDI08().setRxMinInterval(0);
		for (const auto& [addr, word] : g_firmware)
			mem.set(dsp56k::MemArea_P, addr, word);
		dsp.regs().pc = 0;

		// The audio side takes every frame and keeps a few silent input
		// frames ahead of the receivers; the host side sends a word now and then.
		std::atomic<bool> done{false};
		std::thread consumer([&] {
			uint32_t n = 0;
			while (!done)
			{
				while (periph.getEsai().rxBacklog() < 4)
					periph.getEsai().tryWriteRxFrame(dsp56k::RxFrame{});
				periph.getEsai().readTxFrame();
				if ((++n & 63) == 0 && !periph.getHDI08().dataRXFull())
					periph.getHDI08().writeRX(&n, 1);
				while (periph.getHDI08().hasTX())
					periph.getHDI08().readTX();
			}
		});

		measure(state, dsp, state.range(0));
		done = true;
		dsp.terminate();
		consumer.join();
		dsp56k::setLogFunction({});
	}
}

// Interrupt dispatch: a fast interrupt (add x0,a / nop at $20) taken after
// every two blocks of a program that jumps between two one-instruction
// blocks ($100: add x0,a / jmp $200, $200: add x0,a / jmp $100), as a serial
// interface's frame syncs ask for one many times a sample.
void BM_DspFastInterrupts(benchmark::State& state)
{
	dsp56k::Memory mem(0x4000);
	dsp56k::PeripheralsNop px, py;
	dsp56k::DSP dsp(mem, &px, &py);
	const std::vector<std::pair<uint32_t, uint32_t>> words = {{0x20, 0x200040}, {0x21, 0x000000},
		{0x100, 0x200040}, {0x101, 0x0AF080}, {0x102, 0x000200}, {0x200, 0x200040}, {0x201, 0x0AF080}, {0x202, 0x000100}};
	for (const auto& [addr, word] : words)
		mem.set(dsp56k::MemArea_P, addr, word);
	dsp.regs().pc = 0x100;
	dsp.regs().sr &= ~(3u << dsp56k::SR_I0);
	const bool compiled = state.range(0) != 0;
#ifdef TDL_DSP_JIT
	std::unique_ptr<dsp56k::Jit> jit;
	if (compiled)
		jit = std::make_unique<dsp56k::Jit>(dsp);
#endif
	uint64_t interrupts = 0;
	for (auto _ : state)
	{
		for (int i = 0; i < 10000; ++i)
		{
			dsp.injectInterrupt(0x20);
#ifdef TDL_DSP_JIT
			if (jit)
				jit->run(2);
			else
#endif
				dsp.run(3);
		}
		interrupts += 10000;
	}
	(void)compiled;
	state.counters["Minterrupts/s"] = benchmark::Counter(double(interrupts) / 1e6, benchmark::Counter::kIsRate);
}

// Long interrupts: a service routine of four peripheral moves between data
// ALU work (JSR $300 at vector $12, ending with RTI) taken again and again
// between short runs of a program (ADD, JMP), as a serial interface's
// receive and transmit services are, each frame sync, on a DSP that moves
// its slots itself. After RTI the core still holds interrupts off for one
// step, so each service is followed by three steps of the program: three
// blocks of it compiled (14 instructions per service in all), three of its
// instructions interpreted (11 per service).
void BM_DspLongInterruptServices(benchmark::State& state)
{
	dsp56k::Memory mem(0x4000);
	dsp56k::PeripheralsNop px, py;
	dsp56k::DSP dsp(mem, &px, &py);
	const std::vector<std::pair<uint32_t, uint32_t>> words = {{0x12, 0x0D0300}, {0x13, 0x000000},
		{0x100, 0x200040}, {0x101, 0x0AF080}, {0x102, 0x000200}, {0x200, 0x200040}, {0x201, 0x0AF080}, {0x202, 0x000100},
		{0x300, 0x044EC8}, {0x301, 0x200040}, {0x302, 0x04CEC0}, {0x303, 0x044FC9}, {0x304, 0x200018}, {0x305, 0x04CFC1},
		{0x306, 0x000004}};
	for (const auto& [addr, word] : words)
		mem.set(dsp56k::MemArea_P, addr, word);
	dsp.regs().pc = 0x100;
	dsp.regs().sr &= ~(3u << dsp56k::SR_I0);
	const bool compiled = state.range(0) != 0;
#ifdef TDL_DSP_JIT
	std::unique_ptr<dsp56k::Jit> jit;
	if (compiled)
		jit = std::make_unique<dsp56k::Jit>(dsp);
#endif
	auto step = [&] {
#ifdef TDL_DSP_JIT
		if (jit)
		{
			jit->run(1);
			return;
		}
#endif
		dsp.run(1);
	};
	uint64_t interrupts = 0;
	for (auto _ : state)
	{
		for (int i = 0; i < 10000; ++i)
		{
			dsp.injectInterrupt(0x12);
			// the service to its RTI and the step after it that RTI
			// keeps free of interrupts, then two more steps of the program
			do
				step();
			while (dsp.getProcessingMode() != dsp56k::ProcessingMode::Default || dsp.hasPendingInterrupts());
			step();
			step();
		}
		interrupts += 10000;
	}
	(void)compiled;
	state.counters["Minterrupts/s"] = benchmark::Counter(double(interrupts) / 1e6, benchmark::Counter::kIsRate);
}

// Reads and writes of external memory through X and Y: shared by the host
// mapping (0) or folded onto P on every access (1, forced by a mirror the
// mapping cannot take).
void BM_DspExternalMemoryAccess(benchmark::State& state)
{
	dsp56k::setLogFunction([](const std::string&) {});
	const bool fold = state.range(0) != 0;
	dsp56k::Memory mem(0x40000, 0x40000, 0x20000,
					   fold ? std::vector<dsp56k::MemoryMirror>{{0x400, 0, 0x30000}} : std::vector<dsp56k::MemoryMirror>{});
	dsp56k::setLogFunction({});
	if (mem.hasMemoryBuffer() == fold)
	{
		state.SkipWithError("the host mapping is not available");
		return;
	}
	uint64_t words = 0;
	for (auto _ : state)
	{
		uint32_t sum = 0;
		for (uint32_t a = 0x20000; a < 0x30000; ++a)
		{
			sum += mem.get(dsp56k::MemArea_X, a);
			mem.set(dsp56k::MemArea_Y, a, sum);
		}
		benchmark::DoNotOptimize(sum);
		words += 2 * 0x10000;
	}
	state.counters["Mwords/s"] = benchmark::Counter(double(words) / 1e6, benchmark::Counter::kIsRate);
}

// Argument 1: through the compiler; 2: without its optimizer (AArch64 only).
#if defined(TDL_DSP_JIT) && defined(__x86_64__)
#define TDL_DSP_VARIANTS ->Arg(0)->Arg(1)
#elif defined(TDL_DSP_JIT)
#define TDL_DSP_VARIANTS ->Arg(0)->Arg(1)->Arg(2)
#else
#define TDL_DSP_VARIANTS ->Arg(0)
#endif
BENCHMARK(BM_DspMacLoop) TDL_DSP_VARIANTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DspRepMacLoop) TDL_DSP_VARIANTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DspRepDiv24Loop) TDL_DSP_VARIANTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DspRepDiv48Loop) TDL_DSP_VARIANTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DspRepDiv24ByPowerOfTwoLoop) TDL_DSP_VARIANTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DspMoveLoop) TDL_DSP_VARIANTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DspRolLoop) TDL_DSP_VARIANTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DspIfccLoop) TDL_DSP_VARIANTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DspBranchy) TDL_DSP_VARIANTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DspFirmwareWithInterrupts) TDL_DSP_VARIANTS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DspFastInterrupts) TDL_DSP_VARIANTS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DspLongInterruptServices) TDL_DSP_VARIANTS->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DspExternalMemoryAccess)->Arg(0)->Arg(1);
