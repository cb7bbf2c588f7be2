// The X peripheral page of the 56362 and 56303 blocks: the identification
// register, the host port's read-only and write-only registers and the order
// in which one service pass of the units raises their interrupts; the names
// of the address attribute registers' bits; the page
// with no units.
#include <gtest/gtest.h>

#include "dsp56300/logging.h"
#include "dsp56300/omf_loader.h"
#include "dsp56300/peripherals.h"
#include "dsp_test_helpers.h"

TEST(DspPeripheralMaps, IdentificationRegister)
{
	using namespace dsp56k;
	Peripherals56303 b303;
	EXPECT_EQ(b303.read(0xFFFFF5, Nop), 0x5303u);
	b303.write(0xFFFFF5, 0x1234);
	EXPECT_EQ(b303.read(0xFFFFF5, Nop), 0x1234u);

	Peripherals56362 b362;
	EXPECT_EQ(b362.read(0xFFFFF5, Nop), 0x362u);
	b362.write(0xFFFFF5, 0x1234);
	EXPECT_EQ(b362.read(0xFFFFF5, Nop), 0x362u);
}

TEST(DspPeripheralMaps, HostPortRegistersOfOneDirection)
{
	using namespace dsp56k;
	Peripherals56362 block;
	auto& hdi = block.getHDI08();
	const uint32_t hsr = block.read(0xFFFFC3, Nop);
	// HSR cannot be written
	block.write(0xFFFFC3, 0xFFFFFF);
	EXPECT_EQ(block.read(0xFFFFC3, Nop), hsr);
	// a write to HRX does not reach the host's receive side, a read of HTX takes nothing sent
	block.write(0xFFFFC6, 0x111111);
	EXPECT_FALSE(hdi.hasRX());
	block.write(0xFFFFC7, 0x222222);
	ASSERT_TRUE(hdi.hasTX());
	block.read(0xFFFFC7, Nop);
	EXPECT_TRUE(hdi.hasTX());
	EXPECT_EQ(hdi.readTX(), 0x222222u);
}

TEST(DspPeripheralMaps, APageWithNoUnitsReadsZero)
{
	using namespace dsp56k;
	PeripheralsNop nop;
	for (uint32_t addr : {0xFFFF80u, 0xFFFFC6u, 0xFFFFF5u, 0xFFFFFFu})
	{
		nop.write(addr, 0x123456);
		EXPECT_EQ(nop.read(addr, Nop), 0u) << std::hex << addr;
	}
}

TEST(DspPeripheralMaps, InterruptsRaisedInOnePassAreTakenTransmitterFirst)
{
	using namespace dsp56k;
	setLogFunction([](const std::string&) {});
	Memory mem(0x4000);
	Peripherals56362 periph;
	PeripheralsNop periphY;
	DSP dsp(mem, &periph, &periphY);
	OMFLoader loader;
	loader.load(dsptest::lodToOmf(dsptest::programPath("pass_order")), mem);
	dsp.clearOpcodeCache();
	dsp.regs().pc = 0;
	const auto ready = [&] {
		for (const auto& [addr, sym] : mem.getSymbols().at('P'))
			if (sym.names.count("ready"))
				return addr;
		return 0xFFFFFFFFu;
	}();
	for (int i = 0; i < 10000 && dsp.regs().pc != ready; ++i)
		dsp.exec();
	ASSERT_EQ(dsp.regs().pc, ready);
	ASSERT_TRUE(periph.getDax().isRunning());
	ASSERT_FALSE(dsp.hasPendingInterrupts());

	// A host word arrives and the transmitter's frame falls due: the next
	// pass finds both.
	const uint32_t word = 0x654321;
	periph.getHDI08().writeRX(&word, 1);
	dsp.regs().instructions += periph.getDax().getCyclesPerFrame();
	periph.exec();
	for (int i = 0; i < 1000 && mem.get(MemArea_X, 1) == 0; ++i)
		dsp.exec();
	EXPECT_EQ(mem.get(MemArea_X, 0), 2u) << "the transmitter's service first";
	EXPECT_EQ(mem.get(MemArea_X, 1), 1u) << "then the host port's";
	setLogFunction({});
}

TEST(DspPeripheralMaps, AddressAttributeRegistersNameTheirBits)
{
	using namespace dsp56k;
	setLogFunction([](const std::string&) {});
	Peripherals56362 b362;
	Peripherals56303 b303;
	PeripheralsNop nop;
	for (IPeripherals* x : {static_cast<IPeripherals*>(&b362), static_cast<IPeripherals*>(&b303)})
	{
		Memory mem(0x1000);
		DSP dsp(mem, x, &nop);
		auto text = [&](uint32_t word) {
			std::string out;
			dsp.disassembler().disassemble(out, word, 0, 0);
			return out;
		};
		// bset #n,x:<<pp with pp the low six bits of the register's address
		auto bset = [](uint32_t addr, uint32_t bit) { return 0x0A8020u | ((addr & 0x3F) << 8) | bit; };
		struct Case
		{
			uint32_t addr, bit;
			const char* text;
		};
		const Case cases[] = {
			{0xFFFFF9, 0, "bset    #M_BAT0,x:<<M_AAR0"},  {0xFFFFF9, 1, "bset    #M_BAT1,x:<<M_AAR0"},
			{0xFFFFF8, 2, "bset    #M_BAAP,x:<<M_AAR1"},  {0xFFFFF7, 3, "bset    #M_BPEN,x:<<M_AAR2"},
			{0xFFFFF6, 4, "bset    #M_BXEN,x:<<M_AAR3"},  {0xFFFFF6, 5, "bset    #M_BYEN,x:<<M_AAR3"},
			{0xFFFFF9, 6, "bset    #M_BAM,x:<<M_AAR0"},   {0xFFFFF9, 7, "bset    #M_BPAC,x:<<M_AAR0"},
			{0xFFFFF8, 8, "bset    #M_BNC0,x:<<M_AAR1"},  {0xFFFFF8, 11, "bset    #M_BNC3,x:<<M_AAR1"},
			{0xFFFFF7, 12, "bset    #M_BAC0,x:<<M_AAR2"}, {0xFFFFF6, 23, "bset    #M_BAC11,x:<<M_AAR3"},
		};
		for (const auto& c : cases)
			EXPECT_EQ(text(bset(c.addr, c.bit)), c.text) << std::hex << c.addr << " bit " << std::dec << c.bit;
		// Bits of other registers keep their numbers.
		EXPECT_EQ(text(bset(0xFFFFFB, 3)), "bset    #$3,x:<<M_BCR");
	}
}

TEST(DspPeripheralMaps, BlockKindAndDmaController)
{
	using namespace dsp56k;
	Peripherals56367 b367;
	Peripherals56362 b362(&b367);
	Peripherals56303 b303;
	PeripheralsNop nop;
	EXPECT_TRUE(is56303(&b303));
	for (IPeripherals* p : {static_cast<IPeripherals*>(&b362), static_cast<IPeripherals*>(&b367),
							static_cast<IPeripherals*>(&nop), static_cast<IPeripherals*>(nullptr)})
		EXPECT_FALSE(is56303(p));
	EXPECT_EQ(getDma(&b303), &b303.getDma());
	EXPECT_EQ(getDma(&b362), &b362.getDma());
	EXPECT_EQ(getDma(&b367), nullptr);
	EXPECT_EQ(getDma(&nop), nullptr);
	EXPECT_EQ(getDma(nullptr), nullptr);
}
