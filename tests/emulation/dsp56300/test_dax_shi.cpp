// The digital audio transmitter and the serial host interface of the 56362
// block: rates, frames, blocks and underruns; the receive FIFO, overrun and
// a program echoing words through its interrupts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp56300/disassembler.h"
#include "dsp56300/logging.h"
#include "dsp56300/omf_loader.h"
#include "dsp_test_helpers.h"

using dsp56k::DAX;
using dsp56k::SHI;

namespace
{
	struct Machine56362
	{
		Machine56362() : mem(0x4000), dsp(mem, &periph, &periphY) { dsp56k::setLogFunction([](const std::string&) {}); }
		~Machine56362() { dsp56k::setLogFunction({}); }

		void load(const std::string& name)
		{
			dsp56k::OMFLoader loader;
			loader.load(dsptest::lodToOmf(dsptest::programPath(name)), mem);
			dsp.clearOpcodeCache();
			dsp.regs().pc = 0;
		}

		dsp56k::Memory mem;
		dsp56k::Peripherals56362 periph;
		dsp56k::PeripheralsNop periphY;
		dsp56k::DSP dsp;
	};

	struct Frame
	{
		uint32_t a, b, nonAudio;
		uint64_t at;
	};

	constexpr uint32_t XADE = 1u << DAX::XADE, XAUR = 1u << DAX::XAUR, XBLK = 1u << DAX::XBLK;
}

TEST(DspDax, SampleRateFromTheDspClockOrTheExternalClock)
{
	Machine56362 m;
	DAX& dax = m.periph.getDax();
	dax.setClocks(98304000, 12288000);
	EXPECT_EQ(dax.getSamplerate(), 96000u);
	EXPECT_EQ(dax.getCyclesPerFrame(), 1024u);
	dax.write(DAX::XCTR, 1u << DAX::XCS);	// 256 x fs on the external clock
	EXPECT_EQ(dax.getSamplerate(), 48000u);
	EXPECT_EQ(dax.getCyclesPerFrame(), 2048u);
	dax.write(DAX::XCTR, 3u << DAX::XCS);
	EXPECT_EQ(dax.getSamplerate(), 24000u);
	EXPECT_EQ(dax.exec(), 16384u) << "stopped while the port pins do not enable it";
}

TEST(DspDax, AProgramFeedsFramesFromItsInterruptAtTheFrameRate)
{
	Machine56362 m;
	std::vector<Frame> frames;
	m.periph.getDax().setFrameFunc(
		[&](uint32_t a, uint32_t b, uint32_t n) { frames.push_back({a, b, n, m.dsp.regs().instructions}); });
	m.load("dax");
	m.dsp.run(40 * 1024);
	ASSERT_GE(frames.size(), 30u);
	EXPECT_TRUE(m.periph.getDax().isRunning());
	// The first frame finds no pair written: it repeats the old words and flags the underrun.
	EXPECT_EQ(frames[0].a, 0u);
	EXPECT_EQ(frames[0].b, 0u);
	for (size_t i = 1; i < frames.size(); ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(frames[i].a, uint32_t(2 * (i - 1)));
		EXPECT_EQ(frames[i].b, uint32_t(2 * (i - 1) + 1));
		// 120 MHz / 1024 per frame at XCS = 0.
		EXPECT_NEAR(double(frames[i].at - frames[i - 1].at), 1024.0, 2.0);
	}
	EXPECT_EQ(m.periph.read(DAX::XSTR, dsp56k::Nop) & XAUR, 0u) << "the program kept up";

	// Closing the port pins stops the transmitter and clears it.
	m.periph.write(DAX::PCRD, 0);
	const size_t count = frames.size();
	m.dsp.run(4 * 1024);
	EXPECT_EQ(frames.size(), count);
	EXPECT_FALSE(m.periph.getDax().isRunning());
	EXPECT_EQ(m.periph.read(DAX::XCTR, dsp56k::Nop), 0u);
}

TEST(DspDax, BlocksUnderrunsAndTheirInterrupts)
{
	Machine56362 m;
	DAX& dax = m.periph.getDax();
	std::vector<Frame> frames;
	dax.setFrameFunc([&](uint32_t a, uint32_t b, uint32_t n) { frames.push_back({a, b, n, 0}); });
	dax.write(DAX::XCTR, (1u << DAX::XSB) | (1u << DAX::XBIE));
	dax.write(DAX::XNADR, 0x5A);
	for (uint32_t f = 0; f < 191; ++f)
	{
		dax.write(DAX::XADRA, f);
		dax.write(DAX::XADRB, f + 0x1000);
		dax.transmitFrame();
		ASSERT_EQ(dax.getXSTR() & XBLK, 0u) << f;
	}
	EXPECT_FALSE(m.dsp.hasPendingInterrupts());
	dax.write(DAX::XADRA, 7);
	dax.write(DAX::XADRB, 8);
	dax.transmitFrame();
	EXPECT_EQ(dax.getXSTR() & (XBLK | XADE), XBLK | XADE) << "the 192nd frame ends the block";
	EXPECT_TRUE(m.dsp.hasPendingInterrupt(DAX::VecBlockTransferred, DAX::VecBlockTransferred));
	EXPECT_EQ(dax.getFrameInBlock(), 0u);
	EXPECT_EQ(frames.back().nonAudio, 0x5Au);

	// Only A written: the frame repeats the last pair and flags the underrun.
	dax.write(DAX::XCTR, 1u << DAX::XUIE);
	dax.write(DAX::XADRA, 0x777);
	dax.transmitFrame();
	EXPECT_EQ(frames.back().a, 7u);
	EXPECT_EQ(frames.back().b, 8u);
	EXPECT_TRUE(dax.getXSTR() & XAUR);
	EXPECT_TRUE(m.dsp.hasPendingInterrupt(DAX::VecUnderrunError, DAX::VecUnderrunError));
	// The second word completes the pair and clears the flags.
	dax.write(DAX::XADRB, 0x888);
	EXPECT_EQ(dax.getXSTR() & (XAUR | XADE | XBLK), 0u);
	dax.transmitFrame();
	EXPECT_EQ(frames.back().a, 0x777u);
	EXPECT_EQ(frames.back().b, 0x888u);
}

TEST(DspShi, ReceiveFifoOverrunAndDisabling)
{
	Machine56362 m;
	SHI& shi = m.periph.getShi();
	EXPECT_EQ(shi.exchange(1), 0u) << "disabled: nothing moves";
	EXPECT_EQ(shi.fifoCount(), 0u);

	// One-word FIFO: a second word without a read of HRX is lost.
	m.periph.write(SHI::HCSR, 1u << SHI::HEN);
	shi.exchange(0x11);
	EXPECT_TRUE(shi.getHCSR() & (1u << SHI::HRFF));
	shi.exchange(0x22);
	EXPECT_TRUE(shi.getHCSR() & (1u << SHI::HROE));
	EXPECT_EQ(m.periph.read(SHI::HRX, dsp56k::Nop), 0x11u);
	EXPECT_EQ(shi.getHCSR() & ((1u << SHI::HROE) | (1u << SHI::HRNE)), 0u);
	EXPECT_EQ(m.periph.read(SHI::HRX, dsp56k::Nop), 0u) << "empty";

	// Ten-word FIFO.
	m.periph.write(SHI::HCSR, (1u << SHI::HEN) | (1u << SHI::HFIFO) | (2u << SHI::HRIE));
	for (uint32_t i = 0; i < 9; ++i)
		shi.exchange(i);
	EXPECT_FALSE(m.dsp.hasPendingInterrupt(SHI::VecReceiveFull, SHI::VecReceiveFull));
	shi.exchange(9);
	EXPECT_TRUE(shi.getHCSR() & (1u << SHI::HRFF));
	EXPECT_TRUE(m.dsp.hasPendingInterrupt(SHI::VecReceiveFull, SHI::VecReceiveFull));
	for (uint32_t i = 0; i < 3; ++i)
		EXPECT_EQ(m.periph.read(SHI::HRX, dsp56k::Nop), i);

	// Clearing HEN empties the FIFO and leaves the transmit register empty.
	m.periph.write(SHI::HCSR, 0);
	EXPECT_EQ(shi.fifoCount(), 0u);
	EXPECT_EQ(shi.getHCSR() & ((1u << SHI::HTDE) | (1u << SHI::HRNE)), 1u << SHI::HTDE);
}

TEST(DspShi, AProgramEchoesEveryWordPlusOne)
{
	Machine56362 m;
	// The hand-written moves of the program, by their disassembly.
	dsp56k::Disassembler dis(m.dsp.opcodes());
	for (const auto& [word, text] : std::vector<std::pair<uint32_t, std::string>>{
			 {0x04C691, "movep   y0,x:<<$ffff91"}, {0x044E94, "movep   x:<<$ffff94,a"}, {0x04CE93, "movep   a,x:<<$ffff93"}})
	{
		std::string out;
		EXPECT_EQ(dis.disassemble(out, word, 0, 0), 1u);
		EXPECT_EQ(out, text);
	}

	std::vector<uint32_t> sent;
	m.periph.getShi().setTransmitFunc([&](uint32_t w) { sent.push_back(w); });
	m.load("shi");
	m.dsp.run(200);
	ASSERT_TRUE(m.periph.getShi().getHCSR() & (1u << SHI::HEN));
	std::vector<uint32_t> back;
	for (uint32_t w : {0x10u, 0x20u, 0x7FFFFFu, 0x5u})
	{
		back.push_back(m.periph.getShi().exchange(w));
		m.dsp.run(200);
	}
	back.push_back(m.periph.getShi().exchange(0));
	// The first transfer finds the transmit register empty: an underrun.
	// The largest word plus one saturates when the accumulator is moved out.
	EXPECT_EQ(back, (std::vector<uint32_t>{0, 0x11, 0x21, 0x7FFFFF, 0x6}));
	EXPECT_EQ(sent, (std::vector<uint32_t>{0x11, 0x21, 0x7FFFFF, 0x6}));
}
