// Timers: counting in batches, reload, prescaler, flags, and their interrupts
// reaching a program.
#include <gtest/gtest.h>

#include "dsp56300/logging.h"
#include "dsp_test_helpers.h"

using dsp56k::Timers;

namespace
{
	struct TimerMachine
	{
		TimerMachine() : mem(0x1000), dsp(mem, &periph, &periphY)
		{
			dsp56k::setLogFunction([](const std::string&) {});
			dsp.regs().sr &= ~(3u << dsp56k::SR_I0);
		}
		~TimerMachine() { dsp56k::setLogFunction({}); }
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
	m.mem.set(dsp56k::MemArea_P, 0x40, 0x0C0040);	// jmp <$40
	m.dsp.regs().pc = 0x40;
	m.timers().writeTCPR(0, 999);
	m.timers().writeTCSR(0, TE | TRM | TCIE);
	// 1000 timer clocks a period, two instructions a clock.
	for (int i = 0; i < 20000; ++i)
		m.dsp.exec();
	EXPECT_NEAR(double(m.dsp.regs().r[3]), 20000.0 / 2000.0, 2.0);
	EXPECT_GE(m.dsp.regs().r[3], 8u);
}
