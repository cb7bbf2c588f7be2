// Timers: counting in batches, reload, prescaler, flags, and their interrupts
// reaching a program.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "dsp56300/disassembler.h"
#include "dsp56300/logging.h"
#include "dsp_test_helpers.h"

using dsp56k::Timers;

namespace
{
	// A DSP with one peripheral block and a silent log. The DSP is declared last because it is
	// built from the memory and both peripherals, and so it is also destroyed before them.
	struct TimerMachine
	{
		TimerMachine() : mem(0x1000), dsp(mem, &periph, &periphY)
		{
			dsp56k::setLogFunction([](const std::string&) {});
			// Clears both interrupt mask bits, so that timer interrupts of any priority level are
			// let through.
			dsp.regs().sr &= ~(3u << dsp56k::SR_I0);
		}
		~TimerMachine() { dsp56k::setLogFunction({}); }
		// Moves the instruction counter without executing a program, then lets the timers catch
		// up. Two instructions make one timer clock, and nothing is counted before 2048
		// instructions are due, so 2048 is the smallest useful step from a fresh machine and gives
		// 1024 clocks.
		void advance(uint64_t instructions)
		{
			dsp.regs().instructions += instructions;
			timers().exec();
		}
		Timers& timers() { return periph.getTimers(); }
		dsp56k::Memory mem;
		dsp56k::Peripherals56362 periph;
		dsp56k::PeripheralsNop periphY;
		dsp56k::DSP dsp;
	};

	// The names in Timers are bit numbers; these are the masks made from them.
	constexpr uint32_t TE = 1u << Timers::TE, TCIE = 1u << Timers::TCIE, TRM = 1u << Timers::TRM,
					   PCE = 1u << Timers::PCE, TOF = 1u << Timers::TOF, TCF = 1u << Timers::TCF;
}

TEST(DspTimers, CountingReloadPrescalerAndFlags)
{
	{
		SCOPED_TRACE("reload at the compare value");
		TimerMachine m;
		m.timers().writeTCPR(0, 100);
		m.timers().writeTCSR(0, TE | TRM | TCIE);
		m.advance(2048);
		// The count passes through 0 to 100, and the reload takes a clock of its own, so a period
		// is 101 clocks: 1024 = 10 * 101 + 14 leaves 14.
		EXPECT_EQ(m.timers().timer(0).tcr, 1024u % 101u);
		EXPECT_TRUE(m.timers().timer(0).tcsr & TCF);
		EXPECT_TRUE(m.dsp.hasPendingInterrupts());
	}
	{
		SCOPED_TRACE("free running");
		TimerMachine m;
		m.timers().writeTCPR(0, 100);
		m.timers().writeTCSR(0, TE);
		m.advance(2048);
		EXPECT_EQ(m.timers().timer(0).tcr, 1024u);
		EXPECT_TRUE(m.timers().timer(0).tcsr & TCF);
		EXPECT_FALSE(m.dsp.hasPendingInterrupts()) << "compare interrupt not enabled";
	}
	{
		SCOPED_TRACE("overflow");
		TimerMachine m;
		m.timers().writeTCSR(1, TE);
		// Written after enabling, because enabling loads the count from TLR and would overwrite
		// it. 16 clocks later it wraps, and the remaining 1008 leave 0x3F0.
		m.timers().writeTCR(1, 0xFFFFF0);
		m.advance(2048);
		EXPECT_EQ(m.timers().timer(1).tcr, (0xFFFFF0u + 1024u) & 0xFFFFFF);
		EXPECT_TRUE(m.timers().timer(1).tcsr & TOF);
	}
	{
		SCOPED_TRACE("prescaler");
		TimerMachine m;
		m.timers().writeTPLR(9);
		m.timers().writeTCSR(2, TE | PCE);
		m.advance(2048);
		// A prescaler load of 9 divides by 10: 1024 clocks give 102 counts and 4 clocks over,
		// which have taken the prescaler's own counter from 9 down to 5.
		EXPECT_EQ(m.timers().timer(2).tcr, 102u);
		EXPECT_EQ(m.timers().tpcr(), 5u);
	}
	{
		SCOPED_TRACE("flags and loading");
		TimerMachine m;
		m.timers().writeTLR(0, 0x50);
		m.timers().writeTCSR(0, TE);
		EXPECT_EQ(m.timers().timer(0).tcr, 0x50u) << "enabling loads the count";
		m.timers().writeTCPR(0, 0x60);
		m.advance(2048);
		ASSERT_TRUE(m.timers().timer(0).tcsr & TCF);
		// Status flags are cleared by writing a one to them. This write has a one for TOF and a
		// zero for TCF, so TCF must survive it.
		m.timers().writeTCSR(0, TE | TOF);
		EXPECT_TRUE(m.timers().timer(0).tcsr & TCF) << "a zero leaves a flag";
		EXPECT_FALSE(m.timers().timer(0).tcsr & TOF);
		m.timers().writeTCSR(0, TE | TCF);
		EXPECT_FALSE(m.timers().timer(0).tcsr & TCF) << "a one clears it";
	}
}

TEST(DspTimers, CompareInterruptsReachTheProgram)
{
	TimerMachine m;
	// Timer 0 compare vector of the 56362: p:$54, a fast interrupt counting in r3.
	m.mem.set(dsp56k::MemArea_P, 0x54, 0x205B00);	// move (r3)+
	// The main program jumps to itself, so r3 changes only through the interrupt.
	m.mem.set(dsp56k::MemArea_P, 0x40, 0x0C0040);	// jmp <$40
	m.dsp.regs().pc = 0x40;
	m.timers().writeTCPR(0, 999);
	m.timers().writeTCSR(0, TE | TRM | TCIE);
	// 1000 timer clocks a period, two instructions a clock.
	for (int i = 0; i < 20000; ++i)
		m.dsp.exec();
	// The timers count in batches, so the last periods may not have been delivered when the loop
	// ends; hence the tolerance around 10.
	EXPECT_NEAR(double(m.dsp.regs().r[3]), 20000.0 / 2000.0, 2.0);
	EXPECT_GE(m.dsp.regs().r[3], 8u);
}

TEST(DspTimers, EachBlockRaisesItsOwnVectors)
{
	// Timer 1 runs over once; every timer vector but the one expected counts
	// in r4, the expected one in r3.
	struct Case
	{
		const char* block;
		uint32_t vectorBase;
	};
	for (const Case c : {Case{"56303", 0x24}, Case{"56362", 0x54}})
	{
		SCOPED_TRACE(c.block);
		dsp56k::setLogFunction([](const std::string&) {});
		dsp56k::Memory mem(0x1000);
		dsp56k::Peripherals56303 p303;
		dsp56k::Peripherals56362 p362;
		dsp56k::PeripheralsNop periphY;
		// The rest of the test reaches the block through the common interface, and so by register
		// address.
		dsp56k::IPeripherals& block = c.vectorBase == 0x24 ? static_cast<dsp56k::IPeripherals&>(p303) : p362;
		dsp56k::DSP dsp(mem, &block, &periphY);
		dsp.regs().sr &= ~(3u << dsp56k::SR_I0);
		// Six vectors of two words each, compare then overflow for timers 0, 1 and 2. The one
		// expected is overwritten below: 0x24 + 4 + 2 = 0x2A for the first block, 0x5A for the
		// second.
		for (uint32_t v = 0; v < 12; v += 2)
			mem.set(dsp56k::MemArea_P, c.vectorBase + v, 0x205C00);	// move (r4)+
		const uint32_t overflow1 = c.vectorBase + 4 * 1 + 2;
		mem.set(dsp56k::MemArea_P, overflow1, 0x205B00);	// move (r3)+
		mem.set(dsp56k::MemArea_P, 0x100, 0x0C0100);	// jmp <$100
		dsp.regs().pc = 0x100;

		// The control register goes first, since enabling loads the count and would undo the write
		// to TCR1.
		block.write(0xFFFF8B, TE | (1u << Timers::TOIE));	// TCSR1
		block.write(0xFFFF88, 0xFFFFF0);					// TCR1: 16 clocks before it runs over
		// Stops at the first interrupt; the bound only keeps a missing one from looping forever.
		for (int i = 0; i < 20000 && dsp.regs().r[3] == 0; ++i)
			dsp.exec();
		EXPECT_EQ(dsp.regs().r[3], 1u) << "overflow of timer 1 at $" << std::hex << overflow1;
		EXPECT_EQ(dsp.regs().r[4], 0u);
		EXPECT_EQ(block.read(0xFFFF8B, dsp56k::Nop) & TOF, 0u) << "taken as an interrupt, not a flag";
		dsp56k::setLogFunction({});
	}
}

// Each write must give exactly the line listed, or none. The patterns accept any number after the
// @, so only the function name and the text are fixed.
TEST(DspTimers, RegisterWritesAreLogged)
{
	std::vector<std::string> lines;
	dsp56k::setLogFunction([&](const std::string& s) { lines.push_back(s); });
	dsp56k::Peripherals56362 periph;
	struct Case
	{
		uint32_t address, value;
		const char* line;	// empty: the write is not logged
	};
	const Case cases[] = {
		{0xFFFF8A, 0x000123, "^writeTLR@[0-9]+: Write Timer 1 TLR: 000123$"},
		{0xFFFF84, 0xABCDEF, "^writeTCR@[0-9]+: Write Timer 2 TCR: abcdef$"},
		{0xFFFF8D, 0x000064, ""},
		{0xFFFF83, 0x000009, "^writeTPLR@[0-9]+: Write Timer TPLR : 000009$"},
		{0xFFFF82, 0x000005, "^writeTPCR@[0-9]+: Write Timer TPCR : 000005, ignored, the register is read only$"},
	};
	for (const auto& c : cases)
	{
		lines.clear();
		periph.write(c.address, c.value);
		if (!*c.line)
		{
			EXPECT_TRUE(lines.empty()) << std::hex << c.address;
			continue;
		}
		ASSERT_EQ(lines.size(), 1u) << std::hex << c.address;
		EXPECT_TRUE(std::regex_match(lines[0], std::regex(c.line))) << lines[0];
	}
	dsp56k::setLogFunction({});
	// The ignored write left no trace in TPCR, while the compare value that was not logged was
	// still stored.
	EXPECT_EQ(periph.read(0xFFFF82, dsp56k::Nop), 0u) << "TPCR is read only";
	EXPECT_EQ(periph.read(0xFFFF8D, dsp56k::Nop), 0x64u);
}

TEST(DspTimers, TheDisassemblerNamesTheirRegistersAndVectors)
{
	dsp56k::Peripherals56303 p303;
	dsp56k::Peripherals56362 p362;
	struct Case
	{
		const dsp56k::IPeripherals* block;
		uint32_t vectorBase;
	};
	for (const Case c : {Case{&p303, 0x24}, Case{&p362, 0x54}})
	{
		SCOPED_TRACE(c.vectorBase);
		dsp56k::Opcodes opcodes;
		dsp56k::Disassembler dis(opcodes);
		// The register and vector names come from the block, so they must be handed to the
		// disassembler before it is asked for any text.
		c.block->setSymbols(dis);
		const std::pair<uint32_t, const char*> regs[] = {
			{0xFFFF8F, "M_TCSR0"}, {0xFFFF8E, "M_TLR0"}, {0xFFFF8D, "M_TCPR0"}, {0xFFFF8C, "M_TCR0"},
			{0xFFFF87, "M_TCSR2"}, {0xFFFF84, "M_TCR2"}, {0xFFFF83, "M_TPLR"},  {0xFFFF82, "M_TPCR"},
		};
		for (const auto& [addr, name] : regs)
		{
			std::string text;
			dis.disassemble(text, 0x44F000, addr, 0x40);	// move x:<<addr,x0
			EXPECT_EQ(text, std::string("move    x:<<") + name + ",x0");
		}
		const char* const vectors[] = {"int_timer0_compare", "int_timer0_overflow", "int_timer1_compare",
									   "int_timer1_overflow", "int_timer2_compare", "int_timer2_overflow"};
		// Vectors are two words apart, so index 5 is 0x24 + 10 = 0x2E in the first block and 0x5E
		// in the second.
		for (uint32_t i = 0; i < 6; ++i)
		{
			std::string name;
			EXPECT_TRUE(dis.functionName(name, c.vectorBase + 2 * i));
			EXPECT_EQ(name, vectors[i]);
		}
	}
}

TEST(DspTimers, CaptureModeAnswersTheInputPinsActiveEdge)
{
	// The mode field starts at bit 4 of TCSR; 6 is the capture mode used here.
	constexpr uint32_t Capture = 6u << 4, INV = 1u << Timers::INV, DI = 1u << Timers::DI;
	struct Case
	{
		const char* what;
		uint32_t tcsr;
		std::vector<bool> levels;	// the pin's levels in turn, from low
		bool flagged, interrupt;
	};
	const Case cases[] = {
		{"rising edge", TE | Capture | TCIE, {true}, true, true},
		{"rising edge, no interrupt enabled", TE | Capture, {true}, true, false},
		{"falling edge", TE | Capture | TCIE, {true, false}, false, false},
		{"inverted: falling edge", TE | Capture | TCIE | INV, {true, false}, true, true},
		{"inverted: rising edge", TE | Capture | TCIE | INV, {true}, false, false},
		{"the same level again", TE | Capture | TCIE, {false, false}, false, false},
		{"not capturing", TE | TCIE, {true}, false, false},
		{"disabled", Capture | TCIE, {true}, false, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		TimerMachine m;
		// The interrupt stays disabled while the pin is brought to its starting level, so an
		// active edge on the way there leaves no request pending.
		m.timers().writeTCSR(1, c.tcsr & ~TCIE);
		for (size_t i = 0; i + 1 < c.levels.size(); ++i)
			m.timers().setInputPin(1, c.levels[i]);
		// The last change alone decides, with the interrupt enabled only now.
		m.timers().writeTCSR(1, c.tcsr | TCF);
		ASSERT_FALSE(m.timers().timer(1).tcsr & TCF);
		ASSERT_FALSE(m.dsp.hasPendingInterrupts());
		m.timers().setInputPin(1, c.levels.back());
		EXPECT_EQ((m.timers().timer(1).tcsr & TCF) != 0, c.flagged);
		EXPECT_EQ(m.dsp.hasPendingInterrupts(), c.interrupt);
		// DI shows the level itself: INV chooses the active edge but does not invert what is read.
		EXPECT_EQ((m.timers().timer(1).tcsr & DI) != 0, bool(c.levels.back())) << "the pin's level reads back";
		m.timers().writeTCSR(1, c.tcsr & ~DI);
		EXPECT_EQ((m.timers().timer(1).tcsr & DI) != 0, bool(c.levels.back())) << "a write keeps the level";
	}
}

namespace
{
	// One timer advanced clock by clock, as the hardware counts: the count
	// that reaches the compare value (reload mode) or, in pulse-width mode,
	// runs over to 0 starts again at the load value on the next clock.
	struct StepTimer
	{
		uint32_t tlr, tcpr, tcr;
		bool reload, pwm;
		bool overflow = false, compare = false;

		void run(uint32_t clocks)
		{
			for (uint32_t i = 0; i < clocks; ++i)
			{
				// A restart uses up a clock instead of adding to one. With TLR 5 and TCPR 7 the
				// count goes 5, 6, 7, 5, a period of three clocks; in pulse-width mode TLR
				// 0xFFFFFE gives 0xFFFFFE, 0xFFFFFF, 0, 0xFFFFFE.
				const bool restart = reload && (pwm ? tcr == 0 : tcr == tcpr);
				if (restart)
					tcr = tlr;
				else
				{
					tcr = (tcr + 1) & 0xFFFFFF;
					// Only counting up to 0 is an overflow; reloading a TLR of 0 is not.
					overflow = overflow || tcr == 0;
				}
				// Checked after a restart as well, so a load value equal to TCPR sets the flag. A
				// compare value of 0 never does.
				compare = compare || (tcpr != 0 && tcr == tcpr);
			}
		}
	};
}

TEST(DspTimers, ABatchCountsAsClockByClockCounting)
{
	// Values near the ends of the count's range and the ends themselves, so
	// that runs wrap, start outside the reload range and pass several periods.
	std::mt19937 rng(1234);
	// Half of the values lie in 0 to 2999, with 0 itself made frequent, and the other half mirror
	// them below the top: 0 becomes 0xFFFFFF and 2999 becomes 0xFFF448. The fixed seed repeats the
	// same cases on every run.
	auto value = [&] {
		const uint32_t v = rng() % 8 == 0 ? 0 : rng() % 3000;
		return rng() & 1 ? v : (0x1000000 - 1 - v);
	};
	for (int i = 0; i < 1200; ++i)
	{
		const uint32_t kind = i % 3;	// free running, reload, pulse-width
		// The braces evaluate from left to right, so the draws always go to TLR, TCPR and TCR in
		// this order.
		StepTimer ref{value(), value(), value(), kind != 0, kind == 2};
		// A load value of 0 would restart at 0 on every clock in pulse-width mode, so that case is
		// kept out of the comparison.
		if (ref.pwm && ref.tlr == 0)
			ref.tlr = 1;
		// At least 1024 clocks, or 2048 instructions, because a shorter advance would count
		// nothing.
		const uint32_t clocks = 1024 + rng() % 8000;
		SCOPED_TRACE(testing::Message() << "kind " << kind << " TLR " << std::hex << ref.tlr << " TCPR " << ref.tcpr
										<< " TCR " << ref.tcr << std::dec << " clocks " << clocks);
		TimerMachine m;
		m.timers().writeTLR(0, ref.tlr);
		m.timers().writeTCPR(0, ref.tcpr);
		m.timers().writeTCSR(0, TE | (ref.reload ? TRM : 0) | (ref.pwm ? 7u << 4 : 0));
		// Last, so that it replaces the count which enabling loaded from TLR.
		m.timers().writeTCR(0, ref.tcr);
		m.advance(2ull * clocks);
		ref.run(clocks);
		const auto& t = m.timers().timer(0);
		EXPECT_EQ(t.tcr, ref.tcr);
		EXPECT_EQ((t.tcsr & TOF) != 0, ref.overflow);
		EXPECT_EQ((t.tcsr & TCF) != 0, ref.compare);
	}
}

TEST(DspTimers, EnablingLoadsByTheModeBeforeAndDisablingClearsTheFlags)
{
	// Enabling loads TCR from TLR when the mode that stood before the write
	// is a timer or pulse mode (0-3, 9, 10), whatever mode the write sets.
	for (uint32_t before = 0; before < 16; ++before)
	{
		SCOPED_TRACE(before);
		const bool loads = before <= 3 || before == 9 || before == 10;
		TimerMachine m;
		m.timers().writeTLR(2, 0x123);
		m.timers().writeTCSR(2, before << 4);
		m.timers().writeTCR(2, 0x456);
		// The new mode differs from the old by 4, which tells the two rules apart: before = 0
		// writes mode 4 and still loads, before = 13 writes mode 1 and does not.
		m.timers().writeTCSR(2, TE | (((before + 4) & 15) << 4));
		EXPECT_EQ(m.timers().timer(2).tcr, loads ? 0x123u : 0x456u);
	}
	// Both flags set: a compare and an overflow in one run.
	TimerMachine m;
	m.timers().writeTCPR(1, 0x10);
	m.timers().writeTCSR(1, TE);
	// From here the count wraps after 16 clocks and meets the compare value 0x10 after 32, both
	// well within the 1024 of the run.
	m.timers().writeTCR(1, 0xFFFFF0);
	m.advance(2048);
	ASSERT_EQ(m.timers().timer(1).tcsr & (TOF | TCF), TOF | TCF);
	m.timers().writeTCSR(1, TE);
	EXPECT_EQ(m.timers().timer(1).tcsr & (TOF | TCF), TOF | TCF) << "zeros keep the flags";
	m.timers().writeTCSR(1, 0);
	EXPECT_EQ(m.timers().timer(1).tcsr & (TOF | TCF), 0u) << "disabling clears them";
}

// Runs fall due at multiples of 2048 instructions, and exec() returns how many are left until the
// next one. After 2049 instructions 1024 clocks are counted and one instruction is carried; 3000
// more make 3001, so 1500 clocks and one carried again. The total is then 5049, and 6144 - 5049 =
// 1095 remain.
TEST(DspTimers, CatchUpRunsCarryAnOddInstructionAndAskForTheNextRun)
{
	TimerMachine m;
	m.timers().writeTCSR(0, TE);
	struct Step
	{
		uint64_t instructions;
		uint32_t nextRun, tcr;
	};
	const Step steps[] = {
		{100, 2048 - 100, 0},		  // too early: nothing counted
		{2049 - 100, 4096 - 2049, 1024},  // the odd instruction waits for the next run
		{3000, 4096 - 3001, 1024 + 1500}, // with the carried one
		{5000, 0, 2524 + 2500},
	};
	for (const auto& s : steps)
	{
		// Done by hand and not with advance(), which drops the result of exec().
		m.dsp.regs().instructions += s.instructions;
		EXPECT_EQ(m.timers().exec(), s.nextRun) << s.instructions;
		EXPECT_EQ(m.timers().timer(0).tcr, s.tcr) << s.instructions;
	}
}
