// The 56367's Y peripheral page with its second ESAI, run by a 56362 partner,
// and the GPIO ports of both.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp56300/disassembler.h"
#include "dsp56300/logging.h"
#include "dsp56300/omf_loader.h"
#include "dsp_test_helpers.h"

namespace
{
	// Silences logging for as long as it lives. Each test declares it first, so it is destroyed
	// last and messages from the destructors of later objects still go to the empty sink.
	struct Peripherals56367Quiet
	{
		Peripherals56367Quiet() { dsp56k::setLogFunction([](const std::string&) {}); }
		~Peripherals56367Quiet() { dsp56k::setLogFunction({}); }
	};
	// A zero-valued instruction for reads whose result should not depend on which instruction
	// asks.
	constexpr dsp56k::Instruction Peripherals56367AnyInst{};
}

TEST(DspPortC, GpioMaskFromControlAndDirection)
{
	Peripherals56367Quiet quiet;
	dsp56k::Peripherals56362 block;
	auto& port = block.getPortC();
	int configChanges = 0, dspWrites = 0;
	port.setCallbackConfigChanged([&] { ++configChanges; });
	port.setCallbackDspWrite([&] { ++dspWrites; });

	// An output pin reads back what the DSP wrote.
	block.write(0xFFFFBE, 1);
	// Direction 1 with control 0 already makes pin 0 GPIO, as an output; further down, control 1
	// with direction 0 makes it an input.
	EXPECT_EQ(port.getGpioMask(), 1u);
	EXPECT_EQ(configChanges, 1);
	block.write(0xFFFFBD, 1);
	EXPECT_EQ(dspWrites, 1);
	block.write(0xFFFFBD, 1);
	EXPECT_EQ(dspWrites, 1) << "the same data again";
	// The outside level is the opposite of the written bit, so the 1 read next can only be the
	// DSP's own data.
	port.setExternalInput(0);
	EXPECT_EQ(block.read(0xFFFFBD, Peripherals56367AnyInst), 1u);

	// An input pin reads the board's level; a pin that is not GPIO reads 0.
	block.write(0xFFFFBE, 0);
	EXPECT_EQ(port.getGpioMask(), 0u);
	block.write(0xFFFFBF, 1);
	EXPECT_EQ(port.getGpioMask(), 1u);
	EXPECT_EQ(block.read(0xFFFFBF, Peripherals56367AnyInst), 1u) << "the raw control word";
	// Pin 1 is high too but not in the mask, so 0x3 reads as 1; with 0x2 only the pin outside the
	// mask is high and the read gives 0.
	port.setExternalInput(0x3);
	EXPECT_EQ(block.read(0xFFFFBD, Peripherals56367AnyInst), 1u);
	port.setExternalInput(0x2);
	EXPECT_EQ(block.read(0xFFFFBD, Peripherals56367AnyInst), 0u);

	// A write that leaves the mask as it is calls nothing.
	const int before = configChanges;
	block.write(0xFFFFBE, 0);
	EXPECT_EQ(configChanges, before);
	// Two pins are now GPIO where one was, yet the callback runs once: it counts writes that
	// change the mask, not pins.
	block.write(0xFFFFBF, 3);
	EXPECT_EQ(port.getGpioMask(), 3u);
	EXPECT_EQ(configChanges, before + 1);

	// compiled code reads the ESAI's status word itself, port C through read()
	const dsp56k::DirectRegister status = block.directRead(0xFFFFB3);
	ASSERT_EQ(status.kind, dsp56k::DirectRegister::Kind::Word);
	EXPECT_EQ(*status.word, block.read(0xFFFFB3, Peripherals56367AnyInst));
	EXPECT_EQ(block.directRead(0xFFFFBE).kind, dsp56k::DirectRegister::Kind::None);
	EXPECT_EQ(block.directRead(0xFFFFC4).kind, dsp56k::DirectRegister::Kind::None);
}

TEST(DspPeripherals56367, UndecodedAddressesGoToHandlersOrStorage)
{
	Peripherals56367Quiet quiet;
	dsp56k::Peripherals56367 y;
	y.write(0xFFFFA0, 0x123456);
	EXPECT_EQ(y.read(0xFFFFA0, Peripherals56367AnyInst), 0x123456u);
	std::vector<uint32_t> seen;
	// Returning true means the handler supplied the value; false lets the read fall back to
	// storage.
	y.setReadHandler([&](uint32_t addr, uint32_t& v) {
		seen.push_back(addr);
		if (addr != 0xFFFFA1)
			return false;
		v = 0xABCDEF;
		return true;
	});
	y.setWriteHandler([](uint32_t addr, uint32_t) { return addr == 0xFFFFA1; });
	EXPECT_EQ(y.read(0xFFFFA0, Peripherals56367AnyInst), 0x123456u) << "a handler that declines leaves the storage";
	EXPECT_EQ(y.read(0xFFFFA1, Peripherals56367AnyInst), 0xABCDEFu);
	y.write(0xFFFFA1, 5);
	// With the read handler gone the read shows storage, still 0 because the write handler claimed
	// the 5. It also keeps this read out of seen.
	y.setReadHandler({});
	EXPECT_EQ(y.read(0xFFFFA1, Peripherals56367AnyInst), 0u) << "the handler took the write";
	EXPECT_EQ(seen, (std::vector<uint32_t>{0xFFFFA0, 0xFFFFA1}));
	EXPECT_EQ(y.directRead(0xFFFF93).kind, dsp56k::DirectRegister::Kind::None);
}

TEST(DspPeripherals56367, AProgramPlaysARampOutOfTheSecondEsai)
{
	Peripherals56367Quiet quiet;
	const dsp56k::Opcodes opcodes;
	dsp56k::Disassembler dis(opcodes);
	// This disassembler has no symbols, so addresses print as numbers. In the short form the low
	// five bits plus bit 6 give the offset from $ffff80: for $DE that is $1E + $20 = $3E, hence
	// $ffffbe.
	for (const auto& [word, text] : std::vector<std::pair<uint32_t, std::string>>{
			 {0x04CE20, "movep   a,y:<<$ffff80"}, {0x04C636, "movep   y0,y:<<$ffff96"}, {0x04C635, "movep   y0,y:<<$ffff95"},
			 {0x04C6DE, "movep   y0,x:<<$ffffbe"}, {0x04C6DD, "movep   y0,x:<<$ffffbd"}, {0x044FDD, "movep   x:<<$ffffbd,b"}})
	{
		std::string out;
		dis.disassemble(out, word, 0, 0);
		EXPECT_EQ(out, text);
	}

	dsp56k::Memory mem(0x4000);
	// Built before its partner, which keeps a pointer to it, and so destroyed after it.
	dsp56k::Peripherals56367 periphY;
	dsp56k::Peripherals56362 periph(&periphY);
	dsp56k::DSP dsp(mem, &periph, &periphY);
	periph.getEsaiClock().setSamplerate(44100);
	dsp56k::OMFLoader loader;
	loader.load(dsptest::lodToOmf(dsptest::programPath("esai1")), mem);
	// The core was built before the program was in memory, so opcodes cached until now are dropped
	// before running.
	dsp.clearOpcodeCache();
	dsp.regs().pc = 0;
	dsp.run(300000);

	EXPECT_EQ(mem.get(dsp56k::MemArea_X, 0x200), 1u) << "port C pin 0 read back";
	EXPECT_FALSE(periph.getEsai().hasTxFrame()) << "the first ESAI stays off";
	auto& esai1 = periphY.getEsai();
	std::vector<uint32_t> samples;
	while (esai1.hasTxFrame())
	{
		const auto f = esai1.readTxFrame();
		ASSERT_EQ(f.slotCount, 2u);
		for (uint32_t s = 0; s < f.slotCount; ++s)
			samples.push_back(f.slots[s][0]);
	}
	// 120 MHz at 44.1 kHz: a frame sync every 1360 instructions, two slots a frame.
	ASSERT_GE(samples.size(), 200u);
	// The first slot goes out before the first interrupt; then the ramp rises at every slot.
	for (size_t i = 4; i < samples.size(); ++i)
		ASSERT_EQ(samples[i], (samples[i - 1] + 0x100) & 0xFFFFFF) << i;
	// 120,000,000 / 44,100 is about 2721 instructions a frame; the 5% tolerance around 2720
	// accepts 2584 to 2856.
	EXPECT_NEAR(double(dsp.regs().instructions) / double(esai1.transmitFrameCounter()), 2 * 1360.0, 2 * 1360.0 * 0.05)
		<< "frames follow the partner's clock";
}

TEST(DspPeripheralSymbols, TheCoreNamesRegistersAndVectorsOfBothPages)
{
	Peripherals56367Quiet quiet;
	dsp56k::Memory mem(0x1000);
	dsp56k::Peripherals56367 periphY;
	dsp56k::Peripherals56362 periph(&periphY);
	dsp56k::DSP dsp(mem, &periph, &periphY);
	// next is the second word of a two-word instruction, such as the target of a jsr; one-word
	// forms leave it 0.
	auto text = [&](uint32_t word, uint32_t next = 0) {
		std::string out;
		dsp.disassembler().disassemble(out, word, next, 0);
		return out;
	};
	EXPECT_EQ(text(0x04C691), "movep   y0,x:<<M_HCSR");
	EXPECT_EQ(text(0x04CE20), "movep   a,y:<<M_TX0_1");
	EXPECT_EQ(text(0x08C63D), "movep   y0,x:<<M_PCTL");
	EXPECT_EQ(text(0x0BF080, 0x000078), "jsr     int_ESAI1_TransmitData");

	dsp56k::Memory mem3(0x1000);
	dsp56k::Peripherals56303 p303;
	dsp56k::PeripheralsNop nop;
	dsp56k::DSP dsp3(mem3, &p303, &nop);
	std::string out;
	dsp3.disassembler().disassemble(out, 0x04CFCC, 0, 0);
	EXPECT_EQ(out, "movep   b,x:<<M_TX10");
	// out still holds the previous text: the comparison passes only if disassemble replaces it
	// instead of appending.
	dsp3.disassembler().disassemble(out, 0x0BF080, 0x000036, 0);
	EXPECT_EQ(out, "jsr     int_ESSI0_TransmitData");
}

// The names the memory already holds when the core is built name its
// operands too.
TEST(DspPeripheralSymbols, TheCoreTakesTheMemorysNames)
{
	dsp56k::Memory mem(0x1000);
	mem.setSymbol('P', 0x400, "worker");
	mem.setSymbol('X', 0x10, "gain");
	dsp56k::Peripherals56303 p303;
	dsp56k::PeripheralsNop nop;
	dsp56k::DSP dsp(mem, &p303, &nop);
	std::string out;
	dsp.disassembler().disassemble(out, 0x0BF080, 0x000400, 0, 0, 0);
	EXPECT_EQ(out, "jsr     worker");
	// The address sits in the word itself: $90 & $3F = $10, looked up among the X names, while the
	// jsr above takes its P address from the second word.
	dsp.disassembler().disassemble(out, 0x449000, 0, 0, 0, 0);
	EXPECT_EQ(out, "move    x:gain,x0");
}
