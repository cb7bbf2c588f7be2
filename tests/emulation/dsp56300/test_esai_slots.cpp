// ESAI transmit slots driven one frame sync at a time: frames of the
// configured slot count, underruns flagged every frame but logged once,
// TSR sending a zero slot, masked slots and a disabled receiver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp56300/esai.h"
#include "dsp56300/logging.h"
#include "dsp56300/peripherals.h"

namespace
{
	using dsp56k::Esai;

	struct EsaiBench
	{
		EsaiBench()
		{
			dsp56k::setLogFunction([this](const std::string& l) { log.push_back(l); });
			esai.writeTransmitClockControlRegister(1u << 9);	// TDC 1: two slots a frame
		}
		~EsaiBench() { dsp56k::setLogFunction({}); }
		size_t count(const std::string& text) const
		{
			size_t n = 0;
			for (const auto& l : log)
				n += l.find(text) != std::string::npos;
			return n;
		}
		dsp56k::PeripheralsNop owner;
		Esai esai{owner, nullptr};
		std::vector<std::string> log;
	};
}

TEST(DspEsaiSlots, FramesOfTwoSlotsWithoutUnderrun)
{
	EsaiBench b;
	b.esai.writeTX(0, 0x100);				// slot 0 goes out as TE0 is enabled
	b.esai.writeTransmitControlRegister(1);
	for (uint32_t s = 1; s < 8; ++s)
	{
		b.esai.writeTX(0, 0x100 + s);
		b.esai.execTX();
	}
	EXPECT_FALSE(b.esai.readStatusRegister() & Esai::TUE);
	EXPECT_EQ(b.count("underrun"), 0u);
	for (uint32_t f = 0; f < 4; ++f)
	{
		ASSERT_TRUE(b.esai.hasTxFrame()) << f;
		const auto frame = b.esai.readTxFrame();
		EXPECT_EQ(frame.slotCount, 2u);
		EXPECT_EQ(frame.slots[0][0], 0x100 + 2 * f);
		EXPECT_EQ(frame.slots[1][0], 0x101 + 2 * f);
	}
	EXPECT_FALSE(b.esai.hasTxFrame());
}

TEST(DspEsaiSlots, AnUnderrunIsFlaggedEachFrameAndLoggedOnce)
{
	EsaiBench b;
	b.esai.writeTX(0, 1);
	b.esai.writeTransmitControlRegister(1);  // slot 0 of frame 0
	// slot 1 is never fed for three frames; slot 0 always is
	for (int f = 0; f < 3; ++f)
	{
		b.esai.execTX();  // slot 1: nothing written
		EXPECT_TRUE(b.esai.readStatusRegister() & Esai::TUE) << f;
		b.esai.writeTX(0, 2);
		b.esai.execTX();  // slot 0
		b.esai.writeStatusRegister(b.esai.readStatusRegister() & ~Esai::TUE);
	}
	EXPECT_EQ(b.count("ESAI transmit underrun in slot 1 from frame"), 1u);
	b.esai.writeTX(0, 3);
	b.esai.execTX();  // slot 1, fed at last
	EXPECT_FALSE(b.esai.readStatusRegister() & Esai::TUE);
	EXPECT_EQ(b.count("ESAI transmit underrun in slot 1 ended in frame"), 1u);
	b.esai.writeTX(0, 4);
	b.esai.execTX();
	b.esai.writeTX(0, 5);
	b.esai.execTX();
	EXPECT_EQ(b.count("ended in frame"), 1u);
}

TEST(DspEsaiSlots, TsrSendsAZeroSlotAndMaskedSlotsAreSkipped)
{
	EsaiBench b;
	b.esai.slotMask(0) = 0x1;  // TSMA: slot 1 masked out
	b.esai.writeTX(0, 0x55);
	b.esai.writeTransmitControlRegister(1);  // slot 0
	b.esai.writeStatusRegister(0);
	b.esai.execTX();  // slot 1: masked, no TDE, but the frame ends
	EXPECT_FALSE(b.esai.readStatusRegister() & Esai::TDE);
	EXPECT_FALSE(b.esai.readStatusRegister() & Esai::TUE);
	ASSERT_TRUE(b.esai.hasTxFrame());
	EXPECT_EQ(b.esai.readTxFrame().slots[0][0], 0x55u);
	b.esai.writeTSR();
	b.esai.execTX();  // slot 0 of the next frame: zero, no underrun
	EXPECT_TRUE(b.esai.readStatusRegister() & Esai::TFS);
	EXPECT_FALSE(b.esai.readStatusRegister() & Esai::TUE);
	b.esai.execTX();
	ASSERT_TRUE(b.esai.hasTxFrame());
	EXPECT_EQ(b.esai.readTxFrame().slots[0][0], 0u);
	EXPECT_EQ(b.count("underrun"), 0u);
}

TEST(DspEsaiSlots, ADisabledReceiverReadsZero)
{
	EsaiBench b;
	const uint32_t sr = b.esai.readStatusRegister();
	EXPECT_EQ(b.esai.readRX(0), 0u);
	EXPECT_EQ(b.esai.readStatusRegister(), sr);
}
