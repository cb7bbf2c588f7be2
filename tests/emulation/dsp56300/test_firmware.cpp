// End to end: a synthetic firmware sets the PLL, plays a ramp out of the ESAI
// from a fast interrupt and echoes host words, running on its own thread.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>

#include "dsp56300/disassembler.h"
#include "dsp56300/dsp_thread.h"
#include "dsp56300/logging.h"
#include "dsp_test_helpers.h"

using namespace dsptest;

namespace
{
	struct FirmwareQuiet
	{
		FirmwareQuiet() { dsp56k::setLogFunction([](const std::string&) {}); }
		~FirmwareQuiet() { dsp56k::setLogFunction({}); }
	};
}

TEST(DspFirmware, HandWrittenPeripheralMovesDisassemble)
{
	dsp56k::Opcodes op;
	dsp56k::Disassembler dis(op);
	std::string t;
	dis.disassemble(t, 0x04CEC0, 0, 0);
	EXPECT_EQ(t, "movep   a,x:<<$ffffa0");
	dis.disassemble(t, 0x04C6D6, 0, 0);
	EXPECT_EQ(t, "movep   y0,x:<<$ffffb6");
	dis.disassemble(t, 0x04C6D5, 0, 0);
	EXPECT_EQ(t, "movep   y0,x:<<$ffffb5");
}

TEST(DspFirmware, RampOutOfTheEsaiWhileEchoingHostWords)
{
	FirmwareQuiet quiet;
	dsp56k::Memory mem(0x4000);
	dsp56k::Peripherals56362 periph;
	dsp56k::PeripheralsNop periphY;
	dsp56k::DSP dsp(mem, &periph, &periphY);
	periph.getEsaiClock().setSamplerate(44100);
	periph.getHDI08().setRxMinInterval(0);

	for (const auto& [addr, word] : programWords("firmware"))
		mem.set(dsp56k::MemArea_P, addr, word);
	dsp.regs().pc = 0;

	dsp56k::DSPThread thread(dsp, "firmware", dsp56k::ThreadPriority::Normal);

	// 120 MHz from the PLL at 44.1 kHz: 1360 instructions a frame sync, one slot each.
	// The frames keep being read while an echo is awaited: a DSP a whole ring
	// of frames ahead waits for room before it takes the host's word.
	std::vector<uint32_t> samples;
	std::optional<uint32_t> echo;
	auto takeFrame = [&]
	{
		const auto tx = periph.getEsai().readTxFrame();
		ASSERT_EQ(tx.slotCount, 2u);
		for (uint32_t s = 0; s < tx.slotCount; ++s)
			samples.push_back(tx.slots[s][0]);
		if (echo && periph.getHDI08().hasTX())
		{
			EXPECT_EQ(periph.getHDI08().readTX(), *echo);
			echo.reset();
		}
	};
	// (the frames read may have been made long before: the echo is awaited
	// frame by frame, at most as many as the rings hold and then some)
	auto awaitEcho = [&]
	{
		for (int more = 0; echo && more < 20000; ++more)
			takeFrame();
	};
	for (int frame = 0; frame < 400; ++frame)
	{
		takeFrame();
		if (frame % 50 == 10)
		{
			awaitEcho();
			ASSERT_FALSE(echo) << "the last word was echoed";
			const uint32_t w = uint32_t(frame) * 1000;
			periph.getHDI08().writeRX(&w, 1);
			echo = w + 1;
		}
	}
	awaitEcho();
	EXPECT_FALSE(echo) << "the last word was echoed";
	thread.join();

	EXPECT_EQ(periph.getEsaiClock().getClockFrequency(), 120000000u);
	EXPECT_EQ(periph.getEsaiClock().getCyclesPerSample(), 1360u);

	// Skip the start (the first slot goes out before the first interrupt);
	// after that the ramp rises by the step at every slot.
	size_t breaks = 0;
	for (size_t i = 4; i < samples.size(); ++i)
		if (((samples[i] - samples[i - 1]) & 0xFFFFFF) != 0x100)
			++breaks;
	EXPECT_EQ(breaks, 0u) << "the ramp is continuous";
	const double perFrame = double(dsp.regs().instructions) / double(periph.getEsai().transmitFrameCounter());
	EXPECT_NEAR(perFrame, 2 * 1360.0, 2 * 1360.0 * 0.05) << "frame rate follows the DSP clock";
}

TEST(DspFirmware, PollingTheTransmitFlagSkipsToTheNextFrameSync)
{
	FirmwareQuiet quiet;
	for (const bool esai : {true, false})
	{
		SCOPED_TRACE(esai ? "ESAI block" : "no peripherals");
		dsp56k::Memory mem(0x4000);
		dsp56k::Peripherals56362 periph;
		dsp56k::PeripheralsNop nop, periphY;
		dsp56k::DSP dsp(mem, esai ? static_cast<dsp56k::IPeripherals*>(&periph) : &nop, &periphY);
		periph.getEsaiClock().setCyclesPerSample(1000);
		const std::vector<std::pair<uint32_t, uint32_t>> prog = {
			{0x40, 0x46F400}, {0x41, 0x000200}, {0x42, 0x04C6D6},	// move #>$200,y0 / movep y0,x:<<$ffffb6 (TCCR)
			{0x43, 0x46F400}, {0x44, 0x000001}, {0x45, 0x04C6D5},	// move #>1,y0 / movep y0,x:<<$ffffb5 (TCR: TE0)
			{0x46, 0x44F400}, {0x47, 0x000100},						// move #>$100,x0
			{0x48, 0x01B38F}, {0x49, 0x000048},						// wait: jclr #$f,x:<<$ffffb3,wait
			{0x4A, 0x04CEC0},										// movep a,x:<<$ffffa0
			{0x4B, 0x200040},										// add x0,a
			{0x4C, 0x0C0048},										// jmp <wait
		};
		for (const auto& [a, w] : prog)
			mem.set(dsp56k::MemArea_P, a, w);
		dsp.clearOpcodeCache();
		dsp.regs().pc = 0x40;

		dsp56k::Opcodes op;
		dsp56k::Disassembler dis(op);
		std::string text;
		dis.disassemble(text, 0x01B38F, 0x48, 0x48);
		EXPECT_EQ(text, "jclr    #$f,x:<<$ffffb3,int_000048");

		uint64_t steps = 0;
		std::vector<uint32_t> samples;
		while (steps < 200000 && samples.size() < 400)
		{
			dsp.exec();
			++steps;
			while (periph.getEsai().hasTxFrame())
			{
				const auto f = periph.getEsai().readTxFrame();
				for (uint32_t s = 0; s < f.slotCount; ++s)
					samples.push_back(f.slots[s][0]);
			}
		}
		if (!esai)
		{
			EXPECT_TRUE(samples.empty());
			EXPECT_EQ(dsp.regs().instructions, steps) << "nothing to skip without the serial interface";
			continue;
		}
		ASSERT_EQ(samples.size(), 400u);
		// Each slot costs a handful of real steps, yet the counters advance a whole frame sync.
		EXPECT_LT(steps, 400u * 10);
		EXPECT_NEAR(double(dsp.regs().instructions) / 400.0, 1000.0, 20.0);
		size_t breaks = 0;
		for (size_t i = 4; i < samples.size(); ++i)
			if (((samples[i] - samples[i - 1]) & 0xFFFFFF) != 0x100)
				++breaks;
		EXPECT_EQ(breaks, 0u);
	}
}
