// DMA: block copies started by DE with a delayed completion, two-dimensional
// addressing, word transfers requested by the host port, and the fields a
// channel reads from its control and counter registers.
#include <gtest/gtest.h>

#include "dsp56300/jit/jit.h"
#include "dsp56300/logging.h"
#include "dsp_test_helpers.h"

namespace
{
	struct DmaMachine
	{
		DmaMachine() : mem(0x1000), dsp(mem, &periph, &periphY)
		{
			dsp.regs().sr &= ~(3u << dsp56k::SR_I0);
			mem.set(dsp56k::MemArea_P, 0x40, 0x0C0040);	// jmp <$40
			dsp.regs().pc = 0x40;
			for (uint32_t a = 0; a < 0x40; ++a)
				mem.set(dsp56k::MemArea_X, 0x200 + a, 0x100 + a);
		}
		void program(uint32_t c, uint32_t dsr, uint32_t ddr, uint32_t dco, uint32_t dcr)
		{
			dsptest::dmaChannel(periph, c, dsr, ddr, dco, dcr);
		}
		uint32_t y(uint32_t a) const { return mem.get(dsp56k::MemArea_Y, a); }
		dsp56k::Memory mem;
		dsp56k::Peripherals56362 periph;
		dsp56k::PeripheralsNop periphY;
		dsp56k::DSP dsp;
	};

	constexpr uint32_t DE = 1u << 23, DIE = 1u << 22;
	constexpr uint32_t HDI08Hen = dsp56k::HDI08::HPCR_HEN;
	constexpr uint32_t dtm(uint32_t m) { return m << 19; }
	constexpr uint32_t drs(uint32_t s) { return s << 11; }
	constexpr uint32_t dam(uint32_t dst, uint32_t src) { return (dst << 7) | (src << 4); }
	constexpr uint32_t spaces(uint32_t dst, uint32_t src) { return (dst << 2) | src; }
}

TEST(DspDma, BlockCopyOnEnableCompletesLater)
{
	DmaMachine m;
	m.mem.set(dsp56k::MemArea_P, 0x1C, 0x205B00);	// channel 2 done: move (r3)+ (fast interrupt)
	m.program(2, 0x200, 0x300, 15, DE | DIE | dtm(3) | dam(5, 5) | spaces(1, 0));
	for (uint32_t i = 0; i < 16; ++i)
		EXPECT_EQ(m.y(0x300 + i), 0x100 + i) << i;
	EXPECT_EQ(m.y(0x310), 0u);
	EXPECT_TRUE(m.periph.getDma().getDSTR() & 0x100) << "the channel shows active until completion";
	EXPECT_FALSE(m.dsp.hasPendingInterrupts());
	for (int i = 0; i < 20; ++i)
		m.dsp.exec();
	EXPECT_TRUE(m.periph.getDma().channel(2).enabled()) << "16 words take 32 instructions";
	EXPECT_EQ(m.dsp.regs().r[3], 0u);
	for (int i = 0; i < 20; ++i)
		m.dsp.exec();
	EXPECT_FALSE(m.periph.getDma().channel(2).enabled()) << "DE is cleared at completion";
	EXPECT_FALSE(m.periph.getDma().getDSTR() & 0x100);
	EXPECT_EQ(m.dsp.regs().r[3], 1u) << "the completion interrupt ran once";
}

TEST(DspDma, TwoDimensionalSourceStepsByItsOffsetAtEachRowEnd)
{
	DmaMachine m;
	m.periph.write(0xFFFFF3, 6);	// DOR0
	// Three rows of four words; source rows start 9 words apart, the destination is linear.
	m.program(0, 0x200, 0x400, (2u << 12) | 3u, DE | dtm(3) | dam(5, 0) | spaces(1, 0));
	const uint32_t rowStarts[3] = {0x200, 0x209, 0x212};
	for (uint32_t row = 0; row < 3; ++row)
		for (uint32_t w = 0; w < 4; ++w)
			EXPECT_EQ(m.y(0x400 + row * 4 + w), 0x100 + (rowStarts[row] - 0x200) + w) << row << "," << w;
	EXPECT_EQ(m.y(0x40C), 0u);
}

TEST(DspDma, HostWordsArriveThroughRequestedWordTransfers)
{
	DmaMachine m;
	auto& hdi = m.periph.getHDI08();
	hdi.setRxMinInterval(0);
	hdi.writePortControlRegister(1u << dsp56k::HDI08::HPCR_HEN);
	// Word transfers requested by "receive data full" (source 16): HRX to Y:$100 upwards, three words.
	m.program(1, 0xFFFFC6, 0x100, 2, DE | DIE | dtm(1) | drs(16) | dam(5, 4) | spaces(1, 0));
	const uint32_t words[3] = {0xAAAAAA, 0xBBBBBB, 0xCCCCCC};
	hdi.writeRX(words, 3);
	for (int i = 0; i < 200; ++i)
		m.dsp.exec();
	EXPECT_EQ(m.y(0x100), 0xAAAAAAu);
	EXPECT_EQ(m.y(0x101), 0xBBBBBBu);
	EXPECT_EQ(m.y(0x102), 0xCCCCCCu);
	EXPECT_FALSE(m.periph.getDma().channel(1).enabled());
	EXPECT_EQ(hdi.readStatusRegister() & 1, 0u) << "every word was taken";
}

TEST(DspDma, ThreeDimensionalSourceWalksRowsAndPlanes)
{
	DmaMachine m;
	m.periph.write(0xFFFFF3, 2);	// DOR0: from a row end to the next row start
	m.periph.write(0xFFFFF2, 5);	// DOR1: from a plane end to the next plane start
	// Split 00: H = DCO bits 23-12, M = bits 11-6, L = bits 5-0. Two planes of two rows of three words.
	const uint32_t dco = (1u << 12) | (1u << 6) | 2u;
	constexpr uint32_t D3D = 1u << 10;
	m.program(0, 0x200, 0x400, dco, DE | dtm(3) | D3D | (4u << 7) | spaces(1, 0));
	m.dsp.run(200);
	// The destination stays fixed (mode 4) and keeps the last word. The source reads 200-202, then
	// (+2) 204-206, then (+5) 20b-20d, (+2) 20f-211, and ends one second offset further, at 216.
	EXPECT_EQ(m.periph.read(0xFFFFEF, dsp56k::Nop), 0x216u) << "DSR after two planes";
	EXPECT_EQ(m.y(0x400), 0x100u + 0x11u) << "the last word read";
	EXPECT_EQ(m.periph.read(0xFFFFEC, dsp56k::Nop) & DE, 0u) << "block done";

	// The destination walking instead, the source fixed: the word lands in a 3D pattern.
	DmaMachine d;
	d.periph.write(0xFFFFF1, 3);	// DOR2
	d.periph.write(0xFFFFF0, 10);	// DOR3
	d.program(1, 0x205, 0x500, dco, DE | dtm(3) | D3D | (1u << 6) | (4u << 7) | spaces(1, 0));
	d.dsp.run(200);
	const uint32_t written[] = {0x500, 0x501, 0x502, 0x505, 0x506, 0x507, 0x511, 0x512, 0x513, 0x516, 0x517, 0x518};
	for (uint32_t a : written)
		EXPECT_EQ(d.y(a), 0x105u) << std::hex << a;
	EXPECT_EQ(d.y(0x503), 0u);
	EXPECT_EQ(d.y(0x510), 0u);
}

TEST(DspDma, TwoDimensionalDestinationStepsByItsOffsetAtEachRowEnd)
{
	DmaMachine m;
	m.periph.write(0xFFFFF2, 16);	// DOR1
	// Two rows of four words from a linear source into destination mode 1.
	m.program(0, 0x200, 0x500, (1u << 12) | 3u, DE | dtm(3) | dam(1, 5) | spaces(1, 0));
	const uint32_t dest[8] = {0x500, 0x501, 0x502, 0x503, 0x513, 0x514, 0x515, 0x516};
	for (uint32_t i = 0; i < 8; ++i)
		EXPECT_EQ(m.y(dest[i]), 0x100 + i) << i;
	EXPECT_EQ(m.y(0x504), 0u);
	EXPECT_EQ(m.y(0x517), 0u);
}

TEST(DspDma, UnsupportedModesNeverRun)
{
	for (const uint32_t mode : {4u, 6u, 7u})
	{
		SCOPED_TRACE(mode);
		DmaMachine m;
		m.program(0, 0x200, 0x300, 3, DE | dtm(mode) | dam(5, 5) | spaces(1, 0));
		for (int i = 0; i < 50; ++i)
			m.dsp.exec();
		EXPECT_EQ(m.y(0x300), 0u);
		EXPECT_FALSE(m.periph.getDma().getDSTR() & 0x100);
	}
}

TEST(DspDma, AFixedPeripheralSourceIsReadOnceAWord)
{
	DmaMachine m;
	auto& hdi = m.periph.getHDI08();
	const uint32_t words[3] = {0x111111, 0x222222, 0x333333};
	hdi.writeRX(words, 3);
	// HRX to a fixed Y word, both addresses unchanging, three words
	m.program(0, 0xFFFFC6, 0x300, 2, DE | dtm(3) | dam(4, 4) | spaces(1, 0));
	EXPECT_EQ(m.y(0x300), 0x333333u);
	EXPECT_FALSE(hdi.hasRX());
	EXPECT_EQ(m.y(0x301), 0u);
}

TEST(DspDma, ARequestStandingOnTheSameLineMovesAtOnce)
{
	// A 56303 block: host port receive data is request 19.
	dsp56k::Memory mem(0x1000);
	dsp56k::Peripherals56303 periph;
	dsp56k::PeripheralsNop periphY;
	dsp56k::DSP dsp(mem, &periph, &periphY);
	auto& hdi = periph.getHDI08();
	hdi.writePortControlRegister(1u << HDI08Hen);
	const uint32_t words[2] = {0x123456, 0x654321};
	hdi.writeRX(words, 2);
	const uint32_t dcr = dtm(1) | drs(19) | dam(5, 4) | spaces(1, 0);
	// HRX to Y:$300 upward, a word a request
	dsptest::dmaChannel(periph, 0, 0xFFFFC6, 0x300, 1, dcr);
	EXPECT_EQ(mem.get(dsp56k::MemArea_Y, 0x300), 0u) << "not enabled yet";
	periph.write(0xFFFFEC, dcr | DE);
	EXPECT_EQ(mem.get(dsp56k::MemArea_Y, 0x300), 0x123456u) << "the standing request is served at once";
	EXPECT_EQ(mem.get(dsp56k::MemArea_Y, 0x301), 0u);
	EXPECT_EQ(hdi.rxCount(), 1u);
}

TEST(DspDma, ANewLineWaitsForItsNextRequest)
{
	dsp56k::Memory mem(0x1000);
	dsp56k::Peripherals56303 periph;
	dsp56k::PeripheralsNop periphY;
	dsp56k::DSP dsp(mem, &periph, &periphY);
	auto& hdi = periph.getHDI08();
	hdi.writePortControlRegister(1u << HDI08Hen);
	const uint32_t word = 0x123456;
	hdi.writeRX(&word, 1);
	// enabled straight away: the line it waited on before was another one
	dsptest::dmaChannel(periph, 0, 0xFFFFC6, 0x300, 0, DE | dtm(1) | drs(19) | dam(5, 4) | spaces(1, 0));
	EXPECT_EQ(mem.get(dsp56k::MemArea_Y, 0x300), 0u);
	// the host port's next run raises the request (once its minimum distance to the last has passed)
	dsp.regs().instructions = 1000;
	periph.exec();
	EXPECT_EQ(mem.get(dsp56k::MemArea_Y, 0x300), 0x123456u);
}

TEST(DspDma, TransmitRequestsOfTheHostPortFeedIt)
{
	DmaMachine m;
	auto& hdi = m.periph.getHDI08();
	hdi.writePortControlRegister(1u << HDI08Hen);
	// X:$200.. to HTX, a word a transmit request (56362: request 17), three words
	m.program(0, 0x200, 0xFFFFC7, 2, DE | dtm(1) | drs(17) | dam(4, 5) | spaces(0, 0));
	// the program writes the first word itself; each transmit-empty event then moves one
	m.periph.write(0xFFFFC7, 0x777777);
	for (int i = 0; i < 200 && m.periph.getDma().channel(0).enabled(); ++i)
		m.dsp.exec();
	ASSERT_FALSE(m.periph.getDma().channel(0).enabled());
	ASSERT_TRUE(hdi.hasTX());
	EXPECT_EQ(hdi.readTX(), 0x777777u);
	for (uint32_t i = 0; i < 3; ++i)
	{
		ASSERT_TRUE(hdi.hasTX()) << i;
		EXPECT_EQ(hdi.readTX(), 0x100 + i);
	}
	EXPECT_FALSE(hdi.hasTX());
}

TEST(DspDma, RewritingAddressesOrTheSameControlDoesNotStartAgain)
{
	DmaMachine m;
	// a block copy on DE: four words X:$200.. to Y:$300..
	const uint32_t dcr = DE | dtm(3) | dam(5, 5) | spaces(1, 0);
	m.program(1, 0x200, 0x300, 3, dcr);
	EXPECT_EQ(m.y(0x303), 0x103u);
	for (int i = 0; i < 40 && m.periph.getDma().channel(1).enabled(); ++i)
		m.dsp.exec();
	ASSERT_FALSE(m.periph.getDma().channel(1).enabled());
	// DE is clear now: writing DSR again, and DCR with the value it holds, moves nothing
	m.periph.write(0xFFFFE8 + 3, 0x210);
	m.periph.write(0xFFFFE8, m.periph.read(0xFFFFE8, dsp56k::Nop));
	EXPECT_EQ(m.y(0x304), 0u);
	// enabling it again copies from the new source
	m.periph.write(0xFFFFE8 + 2, 0x310);
	m.periph.write(0xFFFFE8, dcr);
	EXPECT_EQ(m.y(0x310), 0x110u);
	EXPECT_EQ(m.y(0x313), 0x113u);
	// a second DSR write while it is armed does not copy again
	const uint32_t before = m.y(0x320);
	m.periph.write(0xFFFFE8 + 3, 0x220);
	EXPECT_EQ(m.y(0x320), before);
}

TEST(DspDma, WordsWrittenToTheExternalBusGoToTheBus)
{
	// The machine's bus takes X and Y words from $300 to $307: a channel
	// writing there hands each word to it in order, and memory below stays
	// as it was; words past the bus's end land in memory.
	struct Bus : dsp56k::IExternalBus
	{
		std::vector<std::pair<uint32_t, uint32_t>> writes;
		uint32_t read(uint32_t) override { return 0; }
		void write(uint32_t address, uint32_t value) override { writes.emplace_back(address, value); }
	};
	struct Case
	{
		const char* what;
		uint32_t dsr, ddr, dco, dcr;
		std::vector<std::pair<uint32_t, uint32_t>> toBus;
		uint32_t memAddr, memValue;
	};
	const std::vector<Case> cases = {
		{"a block copy", 0x200, 0x306, 3, DE | dtm(3) | dam(5, 5) | spaces(1, 0),
		 {{0x306, 0x100}, {0x307, 0x101}}, 0x308, 0x102},
		{"a fill from one word", 0x205, 0x305, 3, DE | dtm(3) | dam(5, 4) | spaces(1, 0),
		 {{0x305, 0x105}, {0x306, 0x105}, {0x307, 0x105}}, 0x308, 0x105},
		{"a two-dimensional block", 0x200, 0x300, (1u << 12) | 1u, DE | dtm(3) | dam(5, 0) | spaces(1, 0),
		 {{0x300, 0x100}, {0x301, 0x101}, {0x302, 0x102}, {0x303, 0x103}}, 0x304, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		DmaMachine m;
		Bus bus;
		dsp56k::JitConfig config = m.dsp.jitConfig();
		config.externalBusStart = 0x300;
		config.externalBusEnd = 0x308;
		m.dsp.setJitConfig(config);
		m.dsp.setExternalBus(&bus);
		m.periph.write(0xFFFFF3, 1);	// DOR0: a two-dimensional source reads on at a row end
		m.program(0, c.dsr, c.ddr, c.dco, c.dcr);
		EXPECT_EQ(bus.writes, c.toBus);
		for (uint32_t a = 0x300; a < 0x308; ++a)
			EXPECT_EQ(m.y(a), 0u) << std::hex << a;
		EXPECT_EQ(m.y(c.memAddr), c.memValue);
	}
}

TEST(DspDma, AFinishedChannelRequestsTheChannelsOnItsDoneLineAndStaysListed)
{
	// Channel 1 moves a word at each request of line 4, channel 0's done
	// line; channel 0 copies a block on DE. When channel 0 completes,
	// channel 1 takes its one word and completes in turn: DE clears, but it
	// stays on the list of line 4, and a later request moves nothing.
	DmaMachine m;
	auto& dma = m.periph.getDma();
	m.program(1, 0x210, 0x400, 0, DE | dtm(1) | drs(4) | dam(4, 5) | spaces(1, 0));
	m.program(0, 0x200, 0x300, 3, DE | dtm(3) | dam(5, 5) | spaces(1, 0));
	EXPECT_EQ(m.y(0x303), 0x103u);
	EXPECT_EQ(m.y(0x400), 0u) << "channel 0 is not done before its completion";
	for (int i = 0; i < 40 && dma.channel(0).enabled(); ++i)
		m.dsp.exec();
	ASSERT_FALSE(dma.channel(0).enabled());
	EXPECT_EQ(m.y(0x400), 0x110u) << "channel 0's completion requested channel 1";
	EXPECT_EQ(m.y(0x401), 0u);
	EXPECT_FALSE(dma.channel(1).enabled()) << "a word transfer clears DE at its end";
	EXPECT_TRUE(dma.hasTrigger(4)) << "a finished channel stays on its line's list";
	m.mem.set(dsp56k::MemArea_X, 0x210, 0x999999);
	EXPECT_TRUE(dma.trigger(4));
	EXPECT_EQ(m.y(0x400), 0x110u) << "a disabled channel is skipped";
}

TEST(DspDma, AChannelOnItsOwnDoneLineMovesOneWordARequest)
{
	// DE kept at the end (word mode 5), one word a block, waiting on its own
	// done line: each request moves one word, the end of which does not
	// request the channel again.
	DmaMachine m;
	auto& dma = m.periph.getDma();
	m.program(0, 0x200, 0x300, 0, DE | dtm(5) | drs(4) | dam(5, 5) | spaces(1, 0));
	for (uint32_t i = 0; i < 3; ++i)
	{
		EXPECT_TRUE(dma.trigger(4));
		EXPECT_EQ(m.y(0x300 + i), 0x100 + i) << i;
		EXPECT_EQ(m.y(0x301 + i), 0u) << i;
		EXPECT_TRUE(dma.channel(0).enabled());
	}
}

TEST(DspDma, ControlFieldsReadBack)
{
	using dsp56k::DmaChannel;
	DmaMachine m;
	auto& c = m.periph.getDma().channel(2);
	struct Case
	{
		uint32_t dcr;
		bool requestTrigger, deCleared;
		uint32_t src, dst, priority;
		dsp56k::EMemArea srcSpace, dstSpace;
	};
	const Case cases[] = {
		{dtm(3) | dam(5, 4) | spaces(1, 0), false, true, 4, 5, 0, dsp56k::MemArea_X, dsp56k::MemArea_Y},
		{dtm(5) | (2u << 17) | dam(1, 5) | spaces(2, 1), true, false, 5, 1, 2, dsp56k::MemArea_Y, dsp56k::MemArea_P},
		{dtm(0) | (3u << 17) | dam(7, 2) | spaces(3, 2), true, true, 2, 7, 3, dsp56k::MemArea_P, dsp56k::MemArea_COUNT},
		{dtm(2) | dam(0, 6) | spaces(0, 3), true, true, 6, 0, 0, dsp56k::MemArea_COUNT, dsp56k::MemArea_X},
		{dtm(4), true, false, 0, 0, 0, dsp56k::MemArea_X, dsp56k::MemArea_X},
	};
	for (const auto& k : cases)
	{
		SCOPED_TRACE(std::to_string(k.dcr));
		c.setDCR(k.dcr);
		EXPECT_EQ(c.isRequestTrigger(), k.requestTrigger);
		EXPECT_EQ(c.isDEClearedAfterTransfer(), k.deCleared);
		EXPECT_EQ(c.getSourceAddressGenMode(), k.src);
		EXPECT_EQ(c.getDestinationAddressGenMode(), k.dst);
		EXPECT_EQ(c.getDAM(), (k.dst << 3) | k.src);
		EXPECT_EQ(c.getPriority(), k.priority);
		EXPECT_EQ(c.getSourceSpace(), k.srcSpace);
		EXPECT_EQ(c.getDestinationSpace(), k.dstSpace);
	}
	EXPECT_EQ(DmaChannel::convertMemArea(7), dsp56k::MemArea_COUNT);

	// The three counter splits of DCO 0xABCDEF; the fourth keeps what was there.
	struct Split
	{
		uint32_t split, h, m, l;
	};
	for (const Split s : {Split{0, 0xABC, 0x37, 0x2F}, Split{1, 0x2A, 0xF37, 0x2F}, Split{2, 0x2A, 0x3C, 0xDEF}})
	{
		uint32_t h = 0, mm = 0, l = 0;
		EXPECT_TRUE(DmaChannel::extractDCOHML(0xABCDEF, s.split, h, mm, l));
		EXPECT_EQ(h, s.h) << s.split;
		EXPECT_EQ(mm, s.m) << s.split;
		EXPECT_EQ(l, s.l) << s.split;
	}
	uint32_t h = 1, mm = 2, l = 3;
	EXPECT_FALSE(DmaChannel::extractDCOHML(0xABCDEF, 3, h, mm, l));
	EXPECT_EQ(h + mm + l, 6u);
}
