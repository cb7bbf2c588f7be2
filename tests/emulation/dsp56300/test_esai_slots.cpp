// ESAI transmit slots driven one frame sync at a time: frames of the
// configured slot count, underruns flagged every frame but logged once,
// TSR sending a zero slot, masked slots and a disabled receiver, the slot
// masks written through the page, a receive slot beyond the frame and
// receivers that are off taking one input frame per transmitted frame.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dsp56300/dsp.h"
#include "dsp56300/esai.h"
#include "dsp56300/logging.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"
#include "log_line.h"
#include "wait_for.hpp"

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

TEST(DspEsaiSlots, ControlWritesAreLoggedAndReadBackFieldByField)
{
	std::vector<std::string> log;
	dsp56k::setLogFunction([&](const std::string& l) { log.push_back(l); });
	dsp56k::Memory mem(0x1000);
	dsp56k::Peripherals56362 periph;
	dsp56k::PeripheralsNop periphY;
	dsp56k::DSP dsp(mem, &periph, &periphY);
	Esai& esai = periph.getEsai();

	// Written as a program writes them, at their X addresses.
	struct Case
	{
		uint32_t address;
		uint32_t value;
		const char* line;
	};
	const Case writes[] = {
		{0xFFFFB4, 0xFFFFFF, "Write ESAI CR ffffff"},
		{0xFFFFB6, 0xA5C3A5, "Write ESAI TCCR a5c3a5"},
		{0xFFFFB8, 0x5A3C5A, "Write ESAI RCCR 5a3c5a"},
		{0xFFFFB5, 0xD2B4C0, "Write ESAI TCR d2b4c0"},
		{0xFFFFB7, 0x6B4A40, "Write ESAI RCR 6b4a40"},
	};
	for (const auto& w : writes)
	{
		log.clear();
		periph.write(w.address, w.value);
		ASSERT_EQ(log.size(), 1u) << w.line;
		EXPECT_EQ(dsptest::logMessage(log[0]), w.line);
	}
	dsp56k::setLogFunction({});
	EXPECT_EQ(periph.read(0xFFFFB4, dsp56k::Nop), 0x1C7u) << "SAICR keeps only its defined bits";

	EXPECT_EQ(esai.getTccrAsString(),
			  "M_THCKD=1 M_TFSD=0 M_TCKD=1 M_THCKP=0 M_TFSP=0 M_TCKP=1 M_TFP=7 M_TDC=1 M_TPSR=1 M_TPM=165");
	EXPECT_EQ(esai.getRccrAsString(),
			  "M_RHCKD=0 M_RFSD=1 M_RCKD=0 M_RHCKP=1 M_RFSP=1 M_RCKP=0 M_RFP=8 M_RDC=30 M_RPSR=0 M_RPM=90");
	EXPECT_EQ(esai.getTcrAsString(),
			  "M_TLIE=1 M_TIE=1 M_TEDIE=0 M_TEIE=1 M_TPR=0 M_PADC=1 M_TFSR=0 M_TFSL=1 M_TSWS=13 M_TMOD=0 M_TWA=1 "
			  "M_TSHFD=1 M_TEM=0");
	EXPECT_EQ(esai.getRcrAsString(),
			  "M_RLIE=0 M_RIE=1 M_REDIE=1 M_REIE=0 M_RPR=1 M_RFSR=1 M_RFSL=0 M_RSWS=18 M_RMOD=2 M_RWA=0 M_RSHFD=1 "
			  "M_REM=0");
}

TEST(DspEsaiSlots, PendingInterruptsAreTheInterfacesOwnVectors)
{
	struct Machine
	{
		dsp56k::Memory mem{0x1000};
		dsp56k::Peripherals56362 periph;
		dsp56k::PeripheralsNop periphY;
		dsp56k::DSP dsp{mem, &periph, &periphY};
	};
	// Vectors just outside the interface's range do not count; each of its own does.
	struct Case
	{
		uint32_t vector;
		bool counts;
	};
	const Case cases[] = {{0x2E, false}, {0x30, true}, {0x36, true}, {0x3E, true}, {0x40, false}, {0x60, false}};
	for (const auto& c : cases)
	{
		Machine m;
		const dsp56k::Esxi& esai = m.periph.getEsai();
		EXPECT_FALSE(esai.hasPendingInterrupts());
		ASSERT_TRUE(m.dsp.injectInterrupt(c.vector));
		EXPECT_EQ(esai.hasPendingInterrupts(), c.counts) << std::hex << c.vector;
	}
}

TEST(DspEsaiSlots, ThePerFrameCallbackFollowsEachFrameIntoTheRing)
{
	EsaiBench b;
	std::vector<size_t> backlogSeen;
	b.esai.setCallback([&](dsp56k::Audio* a) {
		EXPECT_EQ(a, static_cast<dsp56k::Audio*>(&b.esai));
		backlogSeen.push_back(b.esai.txBacklog());
	});
	b.esai.writeTX(0, 0x100);
	b.esai.writeTransmitControlRegister(1);
	for (uint32_t s = 1; s < 6; ++s)
	{
		b.esai.writeTX(0, 0x100 + s);
		b.esai.execTX();
	}
	// three frames of two slots: each callback sees its frame in the ring already
	EXPECT_EQ(backlogSeen, (std::vector<size_t>{1, 2, 3}));

	// an empty function does nothing, and the frames still go into the ring
	b.esai.setCallback({});
	for (uint32_t s = 0; s < 2; ++s)
	{
		b.esai.writeTX(0, 0x200 + s);
		b.esai.execTX();
	}
	EXPECT_EQ(backlogSeen.size(), 3u);
	EXPECT_EQ(b.esai.txBacklog(), 4u);

	// after terminate no frame is published and no callback runs
	b.esai.setCallback([&](dsp56k::Audio*) { backlogSeen.push_back(0); });
	b.esai.terminate();
	for (uint32_t s = 0; s < 4; ++s)
	{
		b.esai.writeTX(0, 0x300 + s);
		b.esai.execTX();
	}
	EXPECT_EQ(backlogSeen.size(), 3u);
	EXPECT_EQ(b.esai.txBacklog(), 4u);
}

// At the start of a frame with nothing in the input ring the receivers wait
// for the machine's next frame: a DSP runs no further than its input.
TEST(DspEsaiSlots, AReceiverWaitsAtTheFrameStartForInput)
{
	EsaiBench b;
	b.esai.writeReceiveClockControlRegister(1u << 9);	// two slots a frame
	b.esai.writeReceiveControlRegister(1);
	std::thread dspSide([&] { b.esai.execRX(); });
	if (!wait_for([&] { return b.esai.isReceiveStarved(); }, std::chrono::seconds(10)))
	{
		dspSide.join();
		FAIL() << "the receiver took no frame and did not wait for one";
	}
	EXPECT_EQ(b.esai.readRX(0), 0u);
	dsp56k::RxFrame f;
	f.slotCount = 2;
	f.slots[0][0] = 0x123;
	b.esai.writeRxFrame(f);
	dspSide.join();
	EXPECT_FALSE(b.esai.isReceiveStarved());
	EXPECT_EQ(b.esai.readRX(0), 0x123u);
	EXPECT_EQ(b.esai.rxBacklog(), 0u);
}

TEST(DspEsaiSlots, ATerminatedReceiverTakesNoMoreInput)
{
	EsaiBench b;
	b.esai.writeReceiveClockControlRegister(1u << 9);	// two slots a frame
	b.esai.writeReceiveControlRegister(1);
	auto frameOf = [](uint32_t first) {
		dsp56k::RxFrame f;
		f.slotCount = 2;
		f.slots[0][0] = first;
		f.slots[1][0] = first + 1;
		return f;
	};
	b.esai.writeRxFrame(frameOf(0x110));
	b.esai.writeRxFrame(frameOf(0x220));
	std::vector<uint32_t> got;
	for (int s = 0; s < 4; ++s)
	{
		if (s == 2)
			b.esai.terminate();
		b.esai.execRX();
		got.push_back(b.esai.readRX(0));
	}
	// the frame taken before terminate is received again; the waiting one stays in the ring
	EXPECT_EQ(got, (std::vector<uint32_t>{0x110, 0x111, 0x110, 0x111}));
	EXPECT_EQ(b.esai.rxBacklog(), 1u);
}

TEST(DspEsaiSlots, EachInterfaceTakesOneInterruptFunctionThatDoesNothing)
{
	// Each ESAI of a DSP's blocks holds one entry of the DSP's interrupt
	// functions (256 and up); a machine's function comes after them.
	enum class Blocks { Esai, EsaiAndSecondEsai, Essi };
	struct Case
	{
		Blocks blocks;
		uint32_t machineVector;
	};
	const Case cases[] = {{Blocks::Esai, 257}, {Blocks::EsaiAndSecondEsai, 258}, {Blocks::Essi, 256}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(int(c.blocks));
		dsp56k::Memory mem{0x1000};
		dsp56k::Peripherals56367 y;
		dsp56k::PeripheralsNop nop;
		std::unique_ptr<dsp56k::IPeripherals> x;
		if (c.blocks == Blocks::Essi)
			x = std::make_unique<dsp56k::Peripherals56303>();
		else
			x = std::make_unique<dsp56k::Peripherals56362>(c.blocks == Blocks::EsaiAndSecondEsai ? &y : nullptr);
		dsp56k::DSP dsp{mem, x.get(), c.blocks == Blocks::EsaiAndSecondEsai ? static_cast<dsp56k::IPeripherals*>(&y) : &nop};
		dsp.clearOpcodeCache();	// P memory is all nop
		dsp.regs().pc = 0x40;

		int calls = 0;
		EXPECT_EQ(dsp.registerInterruptFunc([&] { ++calls; }), c.machineVector);

		// The interfaces' entries run without effect; the machine's runs once.
		for (uint32_t v = 256; v <= c.machineVector; ++v)
		{
			const uint32_t pc = dsp.regs().pc;
			dsp.injectInterrupt(v);
			dsp.exec();
			EXPECT_FALSE(dsp.hasPendingInterrupts()) << v;
			EXPECT_EQ(dsp.getProcessingMode(), dsp56k::ProcessingMode::Default) << v;
			EXPECT_EQ(calls, v == c.machineVector ? 1 : 0) << v;
			EXPECT_GT(dsp.regs().pc, pc) << "execution goes on after vector " << v;
		}
	}
}

// The slot masks as the program writes them through the page, and a receive
// slot beyond the frame's entries leaving the registers as they were.
TEST(DspEsaiSlots, SlotMasksAndASlotBeyondTheReceivedFrame)
{
	dsp56k::setLogFunction([](const std::string&) {});
	dsp56k::Peripherals56367 blockY;
	dsp56k::Peripherals56362 blockX(&blockY);
	struct Page
	{
		dsp56k::IPeripherals& block;
		Esai& esai;
		uint32_t base;	// TX0
	};
	for (const Page p : {Page{blockX, blockX.getEsai(), 0xFFFFA0}, Page{blockY, blockY.getEsai(), 0xFFFF80}})
	{
		SCOPED_TRACE(std::to_string(p.base));
		const uint32_t rx0 = p.base + 8, rcr = p.base + 0x17, rccr = p.base + 0x18, tsma = p.base + 0x19;
		for (uint32_t i = 0; i < 4; ++i)
			EXPECT_EQ(p.block.read(tsma + i, dsp56k::Nop), 0xFFFFu);
		for (uint32_t i = 0; i < 4; ++i)
			p.block.write(tsma + i, 0x10 + i);
		for (uint32_t i = 0; i < 4; ++i)
			EXPECT_EQ(p.esai.slotMask(i), 0x10 + i) << "TSMA, TSMB, RSMA, RSMB in order";
		p.block.write(p.base + 0x1B, 0xFFFF);	// RSMA: every slot

		dsp56k::RxFrame in;
		in.slotCount = 1;
		in.slots[0] = {0x111111, 0x222222, 0, 0};
		p.esai.writeRxFrame(in);
		p.block.write(rccr, 1u << 9);	// two slots a frame
		p.block.write(rcr, 1);			// RX0
		p.esai.execRX();
		EXPECT_EQ(p.block.read(rx0, dsp56k::Nop), 0x111111u);
		p.esai.execRX();				// slot 1: the frame has one entry
		EXPECT_TRUE(p.esai.readStatusRegister() & Esai::RDF);
		EXPECT_TRUE(p.esai.readStatusRegister() & Esai::RODF);
		EXPECT_EQ(p.block.read(rx0, dsp56k::Nop), 0x111111u);
		EXPECT_EQ(p.block.read(rx0 + 1, dsp56k::Nop), 0u) << "RX1 is not enabled";
	}
	dsp56k::setLogFunction({});
}

// Receivers that are off, on an interface given input always, follow the
// transmitters' slots: one input frame passes them per transmitted frame,
// whichever side has more slots.
TEST(DspEsaiSlots, ReceiversOffTakeOneInputFramePerTransmittedFrame)
{
	struct Case
	{
		uint32_t txSlots, rxSlots;
	};
	const Case cases[] = {{4, 2}, {2, 4}, {2, 2}, {6, 1}, {1, 3}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::to_string(c.txSlots) + " transmit, " + std::to_string(c.rxSlots) + " receive slots");
		EsaiBench b;
		b.esai.writeTransmitClockControlRegister((c.txSlots - 1) << 9);
		b.esai.writeReceiveClockControlRegister((c.rxSlots - 1) << 9);
		b.esai.setInputGivenAlways(true);
		dsp56k::RxFrame input;
		input.slotCount = c.rxSlots;
		constexpr uint32_t given = 12, frames = 8;
		for (uint32_t i = 0; i < given; ++i)
			b.esai.writeRxFrame(input);
		b.esai.writeTransmitControlRegister(1);	// sends slot 0
		// each frame sync as the clock serves it: the receivers' slot, then
		// the transmitters'
		for (uint32_t s = 0; s < frames * c.txSlots; ++s)
		{
			b.esai.execRxOff();
			b.esai.execTX();
		}
		EXPECT_EQ(b.esai.rxBacklog(), given - frames);
		EXPECT_EQ(b.esai.rxMissed(), 0u);
		while (b.esai.hasTxFrame())
			b.esai.readTxFrame();
		// the input runs out: each frame after it is missed once
		for (uint32_t s = 0; s < (given - frames + 3) * c.txSlots; ++s)
		{
			b.esai.execRxOff();
			b.esai.execTX();
		}
		EXPECT_EQ(b.esai.rxBacklog(), 0u);
		EXPECT_EQ(b.esai.rxMissed(), 3u);
	}
}
