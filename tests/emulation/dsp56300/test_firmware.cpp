// End to end: a synthetic firmware sets the PLL, plays a ramp out of the ESAI
// from a fast interrupt and echoes host words, running on its own thread.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "dsp56300/disassembler.h"
#include "dsp56300/dsp_thread.h"
#include "dsp56300/logging.h"
#include "dsp_test_helpers.h"

using namespace dsptest;

namespace
{
	struct Quiet
	{
		Quiet() { dsp56k::setLogFunction([](const std::string&) {}); }
		~Quiet() { dsp56k::setLogFunction({}); }
	};
}

TEST(DspFirmware, HandWrittenPeripheralMovesDisassemble)
{
	dsp56k::Opcodes op;
	dsp56k::Disassembler dis(op);
	std::string t;
	dis.disassemble(t, 0x04CEC0, 0, 0);
	EXPECT_EQ(t, "movep a,x:<<$ffffa0");
	dis.disassemble(t, 0x04C6D6, 0, 0);
	EXPECT_EQ(t, "movep y0,x:<<$ffffb6");
	dis.disassemble(t, 0x04C6D5, 0, 0);
	EXPECT_EQ(t, "movep y0,x:<<$ffffb5");
}

TEST(DspFirmware, RampOutOfTheEsaiWhileEchoingHostWords)
{
	Quiet quiet;
	dsp56k::Memory mem(0x4000);
	dsp56k::Peripherals56362 periph;
	dsp56k::PeripheralsNop periphY;
	dsp56k::DSP dsp(mem, &periph, &periphY);
	periph.getEsaiClock().setSamplerate(44100);
	periph.getHDI08().setRxMinInterval(0);

	std::ifstream f(programPath("firmware"));
	std::string kind, a, b;
	while (f >> kind >> a >> b)
		if (kind == "P")
			mem.set(dsp56k::MemArea_P, uint32_t(std::stoul(a, nullptr, 16)), uint32_t(std::stoul(b, nullptr, 16)));
	dsp.regs().pc = 0;

	dsp56k::DSPThread thread(dsp, "firmware", dsp56k::ThreadPriority::Normal);

	// 120 MHz from the PLL at 44.1 kHz: 1360 instructions a frame sync, one slot each.
	std::vector<uint32_t> samples;
	for (int frame = 0; frame < 400; ++frame)
	{
		const auto tx = periph.getEsai().readTxFrame();
		ASSERT_EQ(tx.slotCount, 2u);
		for (uint32_t s = 0; s < tx.slotCount; ++s)
			samples.push_back(tx.slots[s][0]);
		if (frame % 50 == 10)
		{
			const uint32_t w = uint32_t(frame) * 1000;
			periph.getHDI08().writeRX(&w, 1);
			EXPECT_EQ(periph.getHDI08().readTX(), w + 1);
		}
	}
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
