// The X peripheral page of the 56362 and 56303 blocks: the identification
// register and the host port's read-only and write-only registers.
#include <gtest/gtest.h>

#include "dsp56300/peripherals.h"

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
