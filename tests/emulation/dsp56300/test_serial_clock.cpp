// Cycles per sample of the serial audio clock from PCTL, EXTAL, a given
// sample rate, an override and the speed, worked out by hand; interfaces
// put on the clock by their dividers; frames passing receivers that are off.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/logging.h"
#include "dsp56300/peripherals.h"
#include "log_line.h"

TEST(DspSerialClock, CyclesPerSample)
{
	struct Case
	{
		uint32_t pctl, samplerate, override_, speed;
		uint32_t cycles;
		bool logs;
	};
	const Case cases[] = {
		{0, 0, 0, 100, 2133, false},
		{0, 0, 1000, 50, 500, false},
		{0x000009, 0, 0, 100, 1280, true},
		{0x000009, 44100, 0, 100, 1360, true},
		{0x000009, 44100, 0, 50, 680, true},
		// pd 2 and df shift 1: 120 MHz / 4 = 30 MHz
		{0x101009, 44100, 0, 100, 340, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.pctl) + "/" + std::to_string(c.samplerate) + "/" + std::to_string(c.speed));
		std::vector<std::string> log;
		dsp56k::setLogFunction([&](const std::string& l) { log.push_back(l); });
		dsp56k::PeripheralsNop owner;
		dsp56k::EsxiClock clock(owner);
		clock.setExternalClockFrequency(12000000);
		ASSERT_TRUE(clock.setSpeedPercent(c.speed));
		clock.setSamplerate(c.samplerate);
		clock.setCyclesPerSample(c.override_);
		log.clear();
		clock.setPCTL(c.pctl);
		dsp56k::setLogFunction({});
		EXPECT_EQ(clock.getCyclesPerSample(), c.cycles);
		EXPECT_EQ(!log.empty(), c.logs);
		if (c.logs)
		{
			ASSERT_EQ(log.size(), 1u);
			EXPECT_EQ(dsptest::logMessage(log[0]).rfind("Clock speed changed to: ", 0), 0u) << log[0];
			EXPECT_NE(log[0].find(" => cycles per sample=" + std::to_string(c.cycles)), std::string::npos) << log[0];
		}
	}
}

namespace serial_clock_test
{
	constexpr uint32_t CRA0 = 0xFFFFB5, CRB0 = 0xFFFFB6, TX00 = 0xFFFFBC;
	constexpr uint32_t CrbTE0 = 1u << dsp56k::Essi::CRB_TE0, CrbRE = 1u << dsp56k::Essi::CRB_RE;

	// A 56303 block on a DSP, its clock counting cycles, 100 to a frame.
	struct ClockedBlock
	{
		ClockedBlock() : dsp(mem, &block, &periphY)
		{
			dsp56k::setLogFunction([](const std::string&) {});
			clock().setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
			clock().setCyclesPerSample(100);
		}
		~ClockedBlock() { dsp56k::setLogFunction({}); }
		dsp56k::EsxiClock& clock() { return block.getEssiClock(); }
		// Unit 0 (one slot a frame) with the given CRB.
		void enable(uint32_t crb)
		{
			block.write(CRA0, 0);
			block.write(CRB0, crb);
		}
		dsp56k::Memory mem{0x1000};
		dsp56k::Peripherals56303 block;
		dsp56k::PeripheralsNop periphY;
		dsp56k::DSP dsp;
	};
}
using namespace serial_clock_test;

// A side with divider d is served on every (d + 1)-th frame sync, counted
// only while it is enabled; each side counts on its own.
TEST(DspSerialClock, DividersServeEveryNthSyncWhileEnabled)
{
	struct Case
	{
		const char* name;
		uint32_t txDivider, rxDivider;
		uint32_t syncsBeforeEnabled;	// run with the unit's receiver alone enabled
		std::vector<uint32_t> txSyncs, rxSyncs;	// served among syncs 1-6 after the transmitter is enabled
	};
	const Case cases[] = {
		{"every sync", 0, 0, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
		{"every second", 1, 1, 0, {2, 4, 6}, {2, 4, 6}},
		{"every third", 2, 2, 0, {3, 6}, {3, 6}},
		{"sides apart", 1, 2, 0, {2, 4, 6}, {3, 6}},
		// The transmit side counted nothing while off; the receive side went on.
		{"transmit enabled late", 1, 2, 2, {2, 4, 6}, {1, 4}},
		{"transmit enabled later", 2, 1, 3, {3, 6}, {1, 3, 5}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		ClockedBlock b;
		dsp56k::Essi& essi = b.block.getEssi(0);
		b.clock().setEsaiDivider(&essi, c.txDivider, c.rxDivider);
		dsp56k::RxFrame input;
		input.slotCount = 1;
		for (int i = 0; i < 16; ++i)
			essi.writeRxFrame(input);
		b.enable(CrbRE);
		for (uint32_t i = 0; i < c.syncsBeforeEnabled; ++i)
		{
			b.dsp.regs().cycles += 100;
			b.clock().exec();
		}
		// Enabling sends one slot at once; the syncs count from here.
		b.enable(CrbRE | CrbTE0);
		std::vector<uint32_t> tx, rx;
		for (uint32_t sync = 1; sync <= 6; ++sync)
		{
			const uint32_t txBefore = essi.transmitFrameCounter(), rxBefore = essi.receiveFrameCounter();
			b.block.write(TX00, sync);
			b.dsp.regs().cycles += 100;
			b.clock().exec();
			if (essi.transmitFrameCounter() != txBefore)
				tx.push_back(sync);
			if (essi.receiveFrameCounter() != rxBefore)
				rx.push_back(sync);
		}
		EXPECT_EQ(tx, c.txSyncs);
		EXPECT_EQ(rx, c.rxSyncs);
	}
}

// A DSP that ran frames ahead gets its frame syncs back to back, unless an
// interrupt of a unit on the clock, raised since the last sync, still waits:
// then the sync waits for the DSP to serve it, for a frame's time at most.
// Another source's interrupt holds nothing back.
TEST(DspSerialClock, AUnitsWaitingInterruptHoldsTheNextSyncBack)
{
	struct Case
	{
		const char* name;
		uint32_t vector;	// queued after the first sync; 0 for none
		bool held;
	};
	const Case cases[] = {
		{"nothing waits", 0, false},
		{"ESSI0 transmit data", dsp56k::Essi::VecTxData, true},
		{"ESSI1 receive data", dsp56k::Essi::VecRxData + 0x10, true},
		{"host command", 0x60, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		ClockedBlock b;
		b.enable(CrbTE0);
		const dsp56k::Essi& essi = b.block.getEssi(0);
		const uint32_t start = essi.transmitFrameCounter();
		b.dsp.regs().cycles += 300;	// three frames ahead
		EXPECT_EQ(b.clock().exec(), 0u);
		ASSERT_EQ(essi.transmitFrameCounter(), start + 1);
		if (c.vector)
			b.dsp.queueInterrupt(c.vector);
		EXPECT_EQ(b.clock().exec(), 0u);
		EXPECT_EQ(essi.transmitFrameCounter(), start + (c.held ? 1 : 2));
		// A frame later the sync goes out though the interrupt still waits.
		b.dsp.regs().cycles += 100;
		b.clock().exec();
		EXPECT_EQ(essi.transmitFrameCounter(), start + (c.held ? 2 : 3));
	}
}

namespace serial_clock_test
{
	// An interface that counts the steps the clock runs on it.
	struct CountingInterface : dsp56k::Esxi
	{
		void execTX() override { ++tx; }
		void execRX() override { ++rx; }
		void execRxOff() override {}
		bool hasEnabledTransmitters() const override { return true; }
		bool hasEnabledReceivers() const override { return true; }
		bool hasPendingInterrupts() const override { return false; }
		uint32_t tx = 0, rx = 0;
	};
}

// Giving an interface its dividers puts it on the clock; giving them again
// changes them and leaves it on once.
TEST(DspSerialClock, DividersRegisterAnInterface)
{
	dsp56k::setLogFunction([](const std::string&) {});
	dsp56k::Memory mem(0x1000);
	dsp56k::PeripheralsNop x, y;
	dsp56k::DSP dsp(mem, &x, &y);
	dsp56k::EsxiClock clock(x);
	clock.setClockSource(&dsp, dsp56k::EsxiClock::ClockSource::Cycles);
	clock.setCyclesPerSample(100);
	CountingInterface a, b;
	EXPECT_FALSE(clock.setEsaiCounter(&a, 0, 0)) << "not on the clock yet";
	clock.setEsaiDivider(&a, 1, 0);
	clock.setEsaiDivider(&b, 0, 2);
	EXPECT_TRUE(clock.setEsaiCounter(&a, 0, 0));
	auto sync = [&] {
		dsp.regs().cycles += 100;
		clock.exec();
	};
	for (int i = 0; i < 6; ++i)
		sync();
	EXPECT_EQ(a.tx, 3u);
	EXPECT_EQ(a.rx, 6u);
	EXPECT_EQ(b.tx, 6u);
	EXPECT_EQ(b.rx, 2u);
	// The cycle counter is the time base: instructions move nothing.
	dsp.regs().instructions += 1000;
	clock.exec();
	EXPECT_EQ(b.tx, 6u);

	clock.setEsaiDivider(&a, 0, 0);
	for (int i = 0; i < 2; ++i)
		sync();
	EXPECT_EQ(a.tx, 5u) << "registered once, served once a sync";
	EXPECT_EQ(a.rx, 8u);
	dsp56k::setLogFunction({});
}

// A clock source other than instructions or cycles is kept but leaves the
// counter the clock follows as it was: cycles after cycles, instructions
// after instructions.
TEST(DspSerialClock, AnotherClockSourceKeepsTheCounterFollowed)
{
	dsp56k::setLogFunction([](const std::string&) {});
	for (const bool cycles : {false, true})
	{
		SCOPED_TRACE(cycles ? "after cycles" : "after instructions");
		dsp56k::Memory mem(0x1000);
		dsp56k::PeripheralsNop x, y;
		dsp56k::DSP dsp(mem, &x, &y);
		dsp56k::EsxiClock clock(x);
		clock.setClockSource(&dsp, cycles ? dsp56k::EsxiClock::ClockSource::Cycles : dsp56k::EsxiClock::ClockSource::Instructions);
		clock.setCyclesPerSample(100);
		CountingInterface a;
		clock.setEsaiDivider(&a, 0, 0);
		for (const uint32_t source : {2u, 7u})
		{
			clock.setClockSource(&dsp, static_cast<dsp56k::EsxiClock::ClockSource>(source));
			const uint32_t before = a.tx;
			// the other counter moves on a frame: no sync
			(cycles ? dsp.regs().instructions : dsp.regs().cycles) += 100;
			clock.exec();
			EXPECT_EQ(a.tx, before) << source;
			// the one followed does: one sync
			(cycles ? dsp.regs().cycles : dsp.regs().instructions) += 100;
			clock.exec();
			EXPECT_EQ(a.tx, before + 1) << source;
		}
	}
	dsp56k::setLogFunction({});
}

// A 56362 block's clock is an ESAI clock, a 56303 block's an ESSI clock
// (EXTAL 4 MHz there, 12 MHz by default).
TEST(DspSerialClock, EachBlockHasItsOwnKindOfClock)
{
	static_assert(std::is_base_of_v<dsp56k::EsxiClock, dsp56k::EsaiClock>);
	static_assert(std::is_base_of_v<dsp56k::EsxiClock, dsp56k::EssiClock>);
	static_assert(std::is_constructible_v<dsp56k::EsaiClock, dsp56k::Peripherals56362&>);
	static_assert(!std::is_constructible_v<dsp56k::EsaiClock, dsp56k::Peripherals56303&>);
	static_assert(std::is_constructible_v<dsp56k::EssiClock, dsp56k::Peripherals56303&>);
	static_assert(!std::is_constructible_v<dsp56k::EssiClock, dsp56k::Peripherals56362&>);
	dsp56k::Peripherals56362 x362;
	dsp56k::Peripherals56303 x303;
	EXPECT_EQ(x362.getEsaiClock().getExternalClockFrequency(), 12000000u);
	EXPECT_EQ(x303.getEssiClock().getExternalClockFrequency(), 4000000u);
	// The block's PLL register reaches its clock.
	dsp56k::setLogFunction([](const std::string&) {});
	x362.write(0xFFFFFD, 0x000009);
	x303.write(0xFFFFFD, 0x000009);
	dsp56k::setLogFunction({});
	EXPECT_EQ(x362.getEsaiClock().getClockFrequency(), 120000000u);
	EXPECT_EQ(x303.getEssiClock().getClockFrequency(), 40000000u);
}

// An interface given input always lets frames pass its receivers while
// they are off, but only once its transmitters were on (the machine's
// frames are the sent ones): before that the input waits and nothing counts
// as missed. Then they pass in step with the transmitters (on their
// divider), each taking its input, or counted missed where none was given.
TEST(DspSerialClock, ReceiversOffPassFramesOnlyOnceTheTransmittersRan)
{
	struct Case
	{
		const char* name;
		uint32_t txDivider, rxDivider;
		uint64_t passedIn12;	// frames that pass in 12 syncs with the transmitter on
	};
	const Case cases[] = {
		{"every sync", 0, 0, 12},
		{"every third", 2, 2, 4},
		{"the receive side's own divider is not followed", 1, 3, 6},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		ClockedBlock b;
		dsp56k::Essi& essi = b.block.getEssi(0);
		essi.setInputGivenAlways(true);
		b.clock().setEsaiDivider(&essi, c.txDivider, c.rxDivider);
		dsp56k::RxFrame input;
		input.slotCount = 1;
		for (int i = 0; i < 3; ++i)
			essi.writeRxFrame(input);
		auto syncs = [&](int n) {
			for (int i = 0; i < n; ++i)
			{
				b.dsp.regs().cycles += 100;
				b.clock().exec();
			}
		};
		syncs(12);
		EXPECT_EQ(essi.rxBacklog(), 3u) << "nothing set up: the input waits";
		EXPECT_EQ(essi.rxMissed(), 0u);
		b.enable(CrbTE0);
		syncs(12);
		EXPECT_EQ(essi.rxBacklog(), 0u);
		EXPECT_EQ(essi.rxMissed(), c.passedIn12 - 3) << "the frames past the input given";
		EXPECT_FALSE(essi.writeRxFrameInTime(input)) << "a missed frame's input is not queued";
		EXPECT_EQ(essi.rxBacklog(), 0u);
	}
}
