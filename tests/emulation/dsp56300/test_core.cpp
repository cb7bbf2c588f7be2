// The core's own guarantees: the decode cache agrees with plain decoding,
// wild programs neither crash nor hang the host, loop corner cases behave as
// pinned here, and cycles are counted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <random>
#include <regex>
#include <thread>
#include <unistd.h>

#include "dsp56300/dsp_thread.h"
#include "dsp56300/logging.h"
#include "dsp56300/omf_loader.h"
#include "dsp_test_helpers.h"
#include "log_line.h"

using namespace dsptest;
using dsp56k::DspRegs;

namespace
{
	void expectSameRegs(const DspRegs& a, const DspRegs& b, uint64_t step)
	{
		ASSERT_EQ(a.pc, b.pc) << "step " << step;
		ASSERT_EQ(a.sr, b.sr) << "step " << step;
		ASSERT_EQ(a.a, b.a) << "step " << step;
		ASSERT_EQ(a.b, b.b) << "step " << step;
		ASSERT_EQ(a.x, b.x) << "step " << step;
		ASSERT_EQ(a.y, b.y) << "step " << step;
		ASSERT_EQ(a.la, b.la) << "step " << step;
		ASSERT_EQ(a.lc, b.lc) << "step " << step;
		ASSERT_EQ(a.sp, b.sp) << "step " << step;
		ASSERT_EQ(a.instructions, b.instructions) << "step " << step;
		ASSERT_EQ(a.cycles, b.cycles) << "step " << step;
		for (int i = 0; i < 8; ++i)
		{
			ASSERT_EQ(a.r[i], b.r[i]) << "step " << step;
			ASSERT_EQ(a.n[i], b.n[i]) << "step " << step;
			ASSERT_EQ(a.m[i], b.m[i]) << "step " << step;
		}
	}

	// Random words, weighted towards the instruction groups with two words and
	// towards writes into program memory, so that self-modifying code is common.
	void fillRandom(Machine& m, uint32_t seed)
	{
		std::mt19937 rng(seed);
		const uint32_t size = m.mem.size(dsp56k::MemArea_P);
		for (uint32_t a = 0; a < size; ++a)
		{
			uint32_t w = rng() & 0xFFFFFF;
			switch (rng() % 8)
			{
			case 0: w &= 0x0FFFFF; break;					// non-parallel space
			case 1: w = 0x070000 | (w & 0x00FFFF); break;	// movem / movep to program memory
			default: break;
			}
			m.mem.set(dsp56k::MemArea_P, a, w);
			m.mem.set(dsp56k::MemArea_X, a, rng() & 0xFFFFFF);
			m.mem.set(dsp56k::MemArea_Y, a, rng() & 0xFFFFFF);
		}
	}
}

TEST(DspCore, DecodeCacheAgreesWithPlainDecodingOnRandomPrograms)
{
	for (uint32_t seed = 1; seed <= 6; ++seed)
	{
		SCOPED_TRACE(seed);
		Machine cached(0x1000), plain(0x1000);
		fillRandom(cached, seed);
		fillRandom(plain, seed);
		plain.dsp.setUseDecodeCache(false);
		for (uint64_t step = 0; step < 20000; ++step)
		{
			cached.dsp.exec();
			plain.dsp.exec();
			expectSameRegs(cached.dsp.regs(), plain.dsp.regs(), step);
			if (::testing::Test::HasFatalFailure())
				return;
		}
		for (uint32_t a = 0; a < 0x1000; ++a)
		{
			ASSERT_EQ(cached.p(a), plain.p(a));
			ASSERT_EQ(cached.x(a), plain.x(a));
			ASSERT_EQ(cached.y(a), plain.y(a));
		}
	}
}

TEST(DspCore, SelfModifyingCodeRunsTheNewWord)
{
	Machine m;
	// p:$40 clr a / p:$41 inc a / p:$42 jmp <$41, then p:$41 is rewritten to "dec a".
	m.setP(0x40, 0x200013);
	m.setP(0x41, 0x000008);
	m.setP(0x42, 0x0C0041);
	m.dsp.regs().pc = 0x40;
	for (int i = 0; i < 5; ++i)
		m.dsp.exec();
	EXPECT_EQ(m.dsp.regs().a, 2 << 8);
	m.dsp.memWriteP(0x41, 0x00000A);
	for (int i = 0; i < 4; ++i)
		m.dsp.exec();
	EXPECT_EQ(m.dsp.regs().a, 0);
}

TEST(DspCore, WildProgramsDoNotCrashTheHost)
{
	// Random words at every address, including the top of memory where
	// extension words and addresses run past the end of each area.
	for (uint32_t seed = 100; seed < 110; ++seed)
	{
		Machine m(0x800);
		fillRandom(m, seed);
		m.dsp.regs().pc = seed * 7 % 0x800;
		m.dsp.run(50000);
		EXPECT_LE(m.dsp.regs().pc, 0xFFFFFFu);
	}
}

namespace
{
	// Counts the services between instructions, which come every 64 of them:
	// another thread sees the DSP's progress without reading its registers.
	struct ServiceCounter : dsp56k::PeripheralsNop
	{
		uint32_t exec() override
		{
			services.fetch_add(1, std::memory_order_relaxed);
			return 64;
		}
		std::atomic<uint64_t> services{0};
	};
}

TEST(DspCore, TerminateStopsARunawayProgram)
{
	dsp56k::Memory mem(0x100);
	ServiceCounter periph;
	dsp56k::PeripheralsNop periphY;
	dsp56k::DSP dsp(mem, &periph, &periphY);
	mem.set(dsp56k::MemArea_P, 0x40, 0x0C0040);	// jmp <$40
	dsp.regs().pc = 0x40;
	std::thread t([&] { dsp.run(~0ull); });
	while (periph.services.load(std::memory_order_relaxed) < 16)
		std::this_thread::yield();
	dsp.terminate();
	t.join();
	EXPECT_TRUE(dsp.isTerminated());
	EXPECT_GE(dsp.regs().instructions, 15u * 64u);
}

TEST(DspCore, LoopCornerCases)
{
	// REP #0 runs the next instruction once; LC is as before afterwards.
	{
		Machine m;
		m.setP(0x40, 0x0600A0);	// rep #0
		m.setP(0x41, 0x000008);	// inc a
		m.dsp.regs().pc = 0x40;
		m.dsp.regs().lc = 0x77;
		m.dsp.exec();
		EXPECT_EQ(m.dsp.regs().a, 1 << 8);
		EXPECT_EQ(m.dsp.regs().lc, 0x77u);
		EXPECT_EQ(m.dsp.regs().pc, 0x42u);
	}
	// DO #0 skips the body without touching the stack; with SC set it runs 65536 times.
	for (const bool sixteenBit : {false, true})
	{
		Machine m;
		m.setP(0x40, 0x060080);	// do #0 over p:$42
		m.setP(0x41, 0x000042);
		m.setP(0x42, 0x000008);	// inc a (the body)
		m.setP(0x43, 0x0C0043);	// jmp <$43
		m.dsp.regs().pc = 0x40;
		if (sixteenBit)
			m.dsp.regs().sr |= 1u << dsp56k::SR_SC;
		for (int i = 0; i < 70000 && m.dsp.regs().pc != 0x43; ++i)
			m.dsp.exec();
		EXPECT_EQ(m.dsp.regs().pc, 0x43u);
		EXPECT_EQ(m.dsp.regs().sp, 0u);
		EXPECT_EQ(m.dsp.regs().a, sixteenBit ? int64_t(65536) << 8 : 0);
	}
	// A branch taken by the last instruction of a loop leaves the loop running
	// at the target; it does not count as an iteration.
	{
		Machine m;
		m.setP(0x40, 0x060580);	// do #5,$42
		m.setP(0x41, 0x000042);
		m.setP(0x42, 0x0C0050);	// jmp <$50 (last word of the body)
		m.setP(0x50, 0x000008);	// inc a
		m.setP(0x51, 0x0C0051);	// jmp <$51
		m.dsp.regs().pc = 0x40;
		for (int i = 0; i < 5; ++i)
			m.dsp.exec();
		EXPECT_EQ(m.dsp.regs().pc, 0x51u);
		EXPECT_EQ(m.dsp.regs().lc, 5u);
		EXPECT_TRUE(m.dsp.regs().sr & (1u << dsp56k::SR_LF));
		EXPECT_EQ(m.dsp.regs().a, 1 << 8);
	}
	// Nested loops of a two-word body ending at one address.
	{
		Machine m;
		m.setP(0x40, 0x060380);	// do #3,$45
		m.setP(0x41, 0x000045);
		m.setP(0x42, 0x060280);	// do #2,$45
		m.setP(0x43, 0x000045);
		m.setP(0x44, 0x0140C0);	// add #>1,a
		m.setP(0x45, 0x000001);
		m.setP(0x46, 0x0C0046);
		m.dsp.regs().pc = 0x40;
		for (int i = 0; i < 100 && m.dsp.regs().pc != 0x46; ++i)
			m.dsp.exec();
		EXPECT_EQ(m.dsp.regs().a >> 32, 6);
		EXPECT_EQ(m.dsp.regs().sp, 0u);
	}
}

TEST(DspCore, CyclesAreCountedForEveryInstructionIncludingRepeats)
{
	Machine m;
	m.setP(0x40, 0x44F400);	// move #>$1,x0 (two words: absolute immediate, 3 cycles)
	m.setP(0x41, 0x000001);
	m.setP(0x42, 0x0605A0);	// rep #5 (5 cycles)
	m.setP(0x43, 0x200040);	// add x0,a (1 cycle, five times)
	m.setP(0x44, 0x0AF080);	// jmp >$40 (4 cycles)
	m.setP(0x45, 0x000040);
	m.dsp.regs().pc = 0x40;
	m.dsp.exec();
	m.dsp.exec();
	m.dsp.exec();
	EXPECT_EQ(m.dsp.regs().cycles, 3u + 5u + 5u + 4u);
	EXPECT_EQ(m.dsp.regs().instructions, 1u + 1u + 5u + 1u);
	EXPECT_EQ(m.dsp.getOpcodeCycles(0x40), 3u);
	EXPECT_EQ(dsp56k::calcCycles(dsp56k::Movex_ea, 0x44D800), 1u);	// (r0)+
	EXPECT_EQ(dsp56k::calcCycles(dsp56k::Movex_ea, 0x44C800), 2u);	// (r0)+n0
}

TEST(DspCore, OpcodeTableEdgeCases)
{
	dsp56k::Opcodes op;
	dsp56k::Instruction a, b;
	EXPECT_EQ(op.getInstructionTypes(0, a, b), 1u);
	EXPECT_EQ(a, dsp56k::Nop);
	EXPECT_EQ(op.findNonParallelOpcodeInfo(0x000007)->instruction, dsp56k::Illegal);
	op.getInstructionTypes(0x20001D, a, b);
	EXPECT_EQ(a, dsp56k::Max);
	// A low byte that names no data ALU operation leaves the move alone.
	EXPECT_EQ(op.getInstructionTypes(0x200008, a, b), 1u);
	// A bit number above 23 is no instruction.
	EXPECT_EQ(op.findNonParallelOpcodeInfo(0x0A7038)->instruction, dsp56k::Illegal);
	// X:ea with an immediate is a load only.
	op.getInstructionTypes(0x44F400, a, b);
	EXPECT_EQ(a, dsp56k::Movex_ea);
	EXPECT_EQ(op.getOpcodeLength(0x44F400), 2u);
	EXPECT_EQ(op.findParallelMoveOpcodeInfo(0x447400), nullptr);
	EXPECT_TRUE(op.writesToPMemory(0x077084));	// movem x0,p:>abs
	EXPECT_FALSE(op.writesToPMemory(0x07F084));	// movem p:>abs,x0
}

TEST(DspCore, MalformedObjectFilesAreHarmless)
{
	dsp56k::Memory mem(0x100);
	dsp56k::OMFLoader loader;
	EXPECT_FALSE(loader.load(std::string("/nonexistent/dir/program.lod"), mem));
	const std::vector<std::string> lines = {
		"_DATA P",			// header too short
		"_DATA P 00zz10",	// address that is not hexadecimal
		"12",
		"_DATA X 0000FE",
		"123456 654321 ABCDEF",	// runs past the end of X
		"_DATA Q 000000",
		"777777",
		"_SYMBOL P",
		"lonely",
		"PI F 3.14159",
		"MAIN I 000040",
		"PART I 00xx",	// the digits before the first other character
		"HEX I 0x7f",
		"NONE I zz",		// no digit at all
		"_DATA P 000010",
		"0C0100 000000",
		"_DATA L 000010",
		"123456 ABCDEF",
		"_START 000000",
		"0C0100 000042",	// no data record: a symbol line
		"_DATA P 000020",
		"_SYMBOL P",		// ends the record
		"111111 000043",
	};
	EXPECT_TRUE(loader.load(lines, mem));
	EXPECT_EQ(mem.get(dsp56k::MemArea_X, 0xFE), 0x123456u);
	EXPECT_EQ(mem.get(dsp56k::MemArea_X, 0xFF), 0x654321u);
	EXPECT_EQ(mem.get(dsp56k::MemArea_P, 0x10), 0x0C0100u);
	EXPECT_EQ(mem.get(dsp56k::MemArea_P, 0x11), 0u);
	EXPECT_EQ(mem.getSymbol(dsp56k::MemArea_P, 0x40), "MAIN");
	EXPECT_EQ(mem.getSymbol(dsp56k::MemArea_P, 0x0), "PART");
	EXPECT_EQ(mem.getSymbol(dsp56k::MemArea_P, 0x7F), "HEX");
	EXPECT_EQ(mem.get(dsp56k::MemArea_X, 0x10), 0x123456u);
	EXPECT_EQ(mem.get(dsp56k::MemArea_Y, 0x10), 0xABCDEFu);
	EXPECT_EQ(mem.getSymbol(dsp56k::MemArea_P, 0x42), "0C0100");
	EXPECT_EQ(mem.getSymbol(dsp56k::MemArea_P, 0x43), "111111");
	EXPECT_EQ(mem.get(dsp56k::MemArea_P, 0x20), 0u);
	EXPECT_EQ(mem.getSymbols().at('P').size(), 5u);
}

TEST(DspCore, ObjectFilesLoadThroughTheMemory)
{
	// A file written with DOS line ends, as the development tools may leave it.
	const std::string path = testing::TempDir() + "omf_" + std::to_string(::getpid()) + ".lod";
	{
		std::ofstream f(path, std::ios::binary);
		f << "_START PROG 0000 0000 0000\r\n"
			 "_DATA P 000100\r\n"
			 "0C0100 000000\r\n"
			 "_DATA Y 000020\r\n"
			 "ABCDEF\r\n"
			 "_SYMBOL P\r\n"
			 "MAIN I 000100\r\n"
			 "_END 000100\r\n";
	}
	dsp56k::Memory mem(0x200);
	EXPECT_TRUE(mem.loadOMF(path));
	std::remove(path.c_str());
	EXPECT_EQ(mem.get(dsp56k::MemArea_P, 0x100), 0x0C0100u);
	EXPECT_EQ(mem.get(dsp56k::MemArea_P, 0x101), 0u);
	EXPECT_EQ(mem.get(dsp56k::MemArea_Y, 0x20), 0xABCDEFu);
	EXPECT_EQ(mem.getSymbol(dsp56k::MemArea_P, 0x100), "MAIN");
	EXPECT_FALSE(mem.loadOMF(path)) << "the file is gone";
}

TEST(DspCore, WildProgramsWithPeripheralsStopOnJoin)
{
	// Random words may fill the host port and the audio rings with nobody
	// reading; joining the DSP thread must still end it.
	dsp56k::setLogFunction([](const std::string&) {});
	for (uint32_t seed = 200; seed < 204; ++seed)
	{
		dsp56k::Memory mem(0x800);
		dsp56k::Peripherals56362 periph;
		dsp56k::PeripheralsNop periphY;
		dsp56k::DSP dsp(mem, &periph, &periphY);
		std::mt19937 rng(seed);
		for (uint32_t a = 0; a < 0x800; ++a)
		{
			mem.set(dsp56k::MemArea_P, a, rng() & 0xFFFFFF);
			mem.set(dsp56k::MemArea_X, a, rng() & 0xFFFFFF);
		}
		// Let the program reach the peripherals often.
		for (uint32_t a = 0; a < 0x800; a += 16)
			mem.set(dsp56k::MemArea_P, a, 0x08C600 | (rng() & 0x3F));	// movep y0,x:<<$ffffc0+pp
		// The DSP thread counts its instructions after every batch.
		std::atomic<uint64_t> executed{0};
		dsp56k::DSPThread thread(dsp, nullptr, dsp56k::ThreadPriority::Normal,
								 [&](uint32_t n) { executed.fetch_add(n, std::memory_order_relaxed); });
		// It may also have blocked on a full ring by then: join must end it either way.
		const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
		while (executed.load(std::memory_order_relaxed) < 100000 && std::chrono::steady_clock::now() < until)
			std::this_thread::yield();
		thread.join();
		EXPECT_TRUE(dsp.isTerminated());
	}
	dsp56k::setLogFunction({});
}

TEST(DspCore, TheThreadReportsItsSpeedToTheLogOrNot)
{
	// A program that runs forever: the thread's report comes every 262,144
	// batches, stored as text and written to the log unless told not to.
	for (const bool toLog : {true, false})
	{
		std::mutex logMutex;
		std::vector<std::string> lines;
		dsp56k::setLogFunction([&](const std::string& s) {
			std::lock_guard g(logMutex);
			lines.push_back(s);
		});
		dsp56k::Memory mem(0x100);
		dsp56k::Peripherals56362 periph;
		dsp56k::PeripheralsNop periphY;
		dsp56k::DSP dsp(mem, &periph, &periphY);
		// two blocks that jump to each other, so that a batch stays short
		mem.set(dsp56k::MemArea_P, 0, 0x0C0010);	// jmp $10
		mem.set(dsp56k::MemArea_P, 0x10, 0x0C0000);	// jmp $0
		std::string report;
		{
			dsp56k::DSPThread thread(dsp, toLog ? "speed" : nullptr, dsp56k::ThreadPriority::Normal);
			thread.setLogReport(toLog);
			const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
			while ((report = thread.getReport()).empty() && std::chrono::steady_clock::now() < until)
				std::this_thread::sleep_for(std::chrono::milliseconds(5));
			EXPECT_GT(thread.getMips(), 0.0);
			EXPECT_GE(thread.getMhz(), thread.getMips());
			EXPECT_GT(thread.getAverageMhz(), 0.0);
			thread.join();
		}
		dsp56k::setLogFunction({});
		const std::regex form(toLog ? R"(\[speed\] MIPS: [0-9]+\.[0-9]{4} \([0-9]+\.[0-9]{4} avg\), MHz: [0-9]+\.[0-9]{4} \([0-9]+\.[0-9]{4} avg\))"
									: R"(MIPS: [0-9]+\.[0-9]{4} \([0-9]+\.[0-9]{4} avg\), MHz: [0-9]+\.[0-9]{4} \([0-9]+\.[0-9]{4} avg\))");
		EXPECT_TRUE(std::regex_match(report, form)) << report;
		const bool logged = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
								return dsptest::logFunctionAndMessage(l) == "threadLoop: " + report;
							}) != lines.end();
		EXPECT_EQ(logged, toLog) << report;
	}
}
