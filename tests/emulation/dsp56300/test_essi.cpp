// ESSI: frames, underrun and overrun flags, register decoding of both units on
// the 56303 block, and a program playing frames out of both from interrupts;
// the slot each received word lands in, on time and one slot late, for the
// ESSI and the ESAI alike.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "dsp56300/disassembler.h"
#include "dsp56300/dsp_thread.h"
#include "dsp56300/logging.h"
#include "dsp56300/opcodes.h"
#include "dsp_test_helpers.h"
#include "log_line.h"

using dsp56k::Essi;
using dsp56k::Peripherals56303;

namespace
{
	struct Quiet
	{
		Quiet() { dsp56k::setLogFunction([](const std::string&) {}); }
		~Quiet() { dsp56k::setLogFunction({}); }
	};

	// Register addresses of a unit: ESSI1 sits sixteen words below ESSI0.
	uint32_t reg(uint32_t unit, uint32_t essi0Address) { return essi0Address - 0x10 * unit; }
	constexpr uint32_t TX0 = 0xFFFFBC, TX1 = 0xFFFFBB, TX2 = 0xFFFFBA, RX = 0xFFFFB8, SSISR = 0xFFFFB7, CRB = 0xFFFFB6,
					   CRA = 0xFFFFB5, TSMA = 0xFFFFB4, RSMB = 0xFFFFB1;
	constexpr uint32_t TE0 = 1u << Essi::CRB_TE0, TE1 = 1u << Essi::CRB_TE1, TE2 = 1u << Essi::CRB_TE2,
					   RE = 1u << Essi::CRB_RE;
	constexpr dsp56k::Instruction AnyInst{};
}

TEST(DspEssi, FramesOfTheConfiguredSlotCount)
{
	Quiet quiet;
	for (uint32_t unit : {0u, 1u})
	{
		SCOPED_TRACE("ESSI" + std::to_string(unit));
		Peripherals56303 block;
		Essi& essi = block.getEssi(unit);
		block.write(reg(unit, CRA), 1u << 12);	// two slots a frame
		block.write(reg(unit, TX0), 0x100);
		block.write(reg(unit, CRB), TE0);		// enabling sends the first slot at once
		EXPECT_EQ(block.read(reg(unit, SSISR), AnyInst) & Essi::TFS, Essi::TFS);
		for (uint32_t v = 0x101; v < 0x108; ++v)
		{
			block.write(reg(unit, TX0), v);
			essi.execTX();
		}
		// Eight slots went out, as four frames of two.
		EXPECT_EQ(essi.transmitFrameCounter(), 4u);
		EXPECT_EQ(block.read(reg(unit, SSISR), AnyInst) & Essi::TUE, 0u);
		uint32_t expected = 0x100;
		for (int f = 0; f < 4; ++f)
		{
			ASSERT_TRUE(essi.hasTxFrame());
			const auto frame = essi.readTxFrame();
			ASSERT_EQ(frame.slotCount, 2u);
			for (uint32_t s = 0; s < 2; ++s)
			{
				EXPECT_EQ(frame.slots[s][0], expected++);
				for (uint32_t w = 1; w < 6; ++w)
					EXPECT_EQ(frame.slots[s][w], 0u);
			}
		}
		EXPECT_FALSE(essi.hasTxFrame());
		// The other unit stayed silent.
		EXPECT_FALSE(block.getEssi(1 - unit).hasTxFrame());
	}
}

TEST(DspEssi, UnderrunWhenAnEnabledTransmitterIsNotFed)
{
	Quiet quiet;
	struct Case
	{
		uint32_t enabled;
		std::vector<uint32_t> written;
		bool underrun;
	};
	const Case cases[] = {
		{TE0, {TX1, TX2}, true},
		{TE0, {TX0}, false},
		{TE0 | TE1, {TX0}, true},
		{TE0 | TE1 | TE2, {TX2, TX0, TX1}, false},
		{TE2, {TX0, TX1}, true},
	};
	for (const auto& c : cases)
	{
		Peripherals56303 block;
		Essi& essi = block.getEssi(0);
		block.write(CRB, c.enabled);	// the first slot goes out unfed
		block.write(SSISR, 0);
		for (uint32_t a : c.written)
			block.write(a, 0x123456);
		essi.execTX();
		EXPECT_EQ((block.read(SSISR, AnyInst) & Essi::TUE) != 0, c.underrun) << std::hex << c.enabled;
		EXPECT_TRUE(block.read(SSISR, AnyInst) & Essi::TDE);
	}
}

TEST(DspEssi, DisablingTransmittersSendsNothingMore)
{
	Quiet quiet;
	Peripherals56303 block;
	Essi& essi = block.getEssi(0);
	block.write(CRB, TE0);
	essi.execTX();
	EXPECT_EQ(essi.transmitFrameCounter(), 2u);
	const uint32_t sr = block.read(SSISR, AnyInst);
	block.write(CRB, 0);
	essi.execTX();
	EXPECT_EQ(essi.transmitFrameCounter(), 2u);
	EXPECT_EQ(block.read(SSISR, AnyInst), sr);
}

TEST(DspEssi, ReceiveRegisterAndOverrun)
{
	Quiet quiet;
	Peripherals56303 block;
	Essi& essi = block.getEssi(1);
	dsp56k::RxFrame in;
	in.slotCount = 2;
	in.slots[0][0] = 0x111111;
	in.slots[1][0] = 0x222222;
	essi.writeRxFrame(in);

	// Receiver off: nothing to read.
	essi.execRX();
	EXPECT_EQ(block.read(reg(1, RX), AnyInst), 0u);

	block.write(reg(1, CRA), 1u << 12);
	block.write(reg(1, CRB), RE);
	essi.execRX();
	EXPECT_TRUE(block.read(reg(1, SSISR), AnyInst) & Essi::RFS);
	EXPECT_EQ(block.read(reg(1, RX), AnyInst), 0x111111u);
	EXPECT_EQ(block.read(reg(1, SSISR), AnyInst) & (Essi::RDF | Essi::ROE), 0u);
	essi.execRX();	// second slot, not read before the next one arrives
	dsp56k::RxFrame none;	// a frame of no slots
	essi.writeRxFrame(none);
	essi.execRX();
	EXPECT_TRUE(block.read(reg(1, SSISR), AnyInst) & Essi::ROE);
	EXPECT_EQ(essi.receiveFrameCounter(), 1u);
	// No slot of input in the next frame: the register keeps its value.
	EXPECT_EQ(block.read(reg(1, RX), AnyInst), 0x222222u);
	EXPECT_EQ(block.read(reg(1, SSISR), AnyInst) & Essi::ROE, 0u);
}

// The word the receive register holds after each slot, over 2n + 1 slots of
// frames of n slots fed with frames A, B, C whose entries are 0xA00 + k,
// 0xB00 + k and 0xC00 + k. On time a slot without an entry holds the
// register; one slot late it gives zero, and the first slot 0 gives the
// (zero) entry carried from before the first frame.
TEST(DspSerialReceive, TheSlotAReceivedWordLandsIn)
{
	Quiet quiet;
	struct Case
	{
		bool late;
		uint32_t slots, entries;
		std::vector<uint32_t> heard;
	};
	// The widest frame, 32 slots: its last entry too reaches the next frame's slot 0.
	std::vector<uint32_t> widest{0};
	for (uint32_t f : {0xA00u, 0xB00u})
		for (uint32_t k = 0; k < 32; ++k)
			widest.push_back(f + k);
	const Case cases[] = {
		{false, 3, 3, {0xA00, 0xA01, 0xA02, 0xB00, 0xB01, 0xB02, 0xC00}},
		{true, 3, 3, {0, 0xA00, 0xA01, 0xA02, 0xB00, 0xB01, 0xB02}},
		{false, 3, 2, {0xA00, 0xA01, 0xA01, 0xB00, 0xB01, 0xB01, 0xC00}},
		{true, 3, 2, {0, 0xA00, 0xA01, 0, 0xB00, 0xB01, 0}},
		{false, 1, 1, {0xA00, 0xB00, 0xC00}},
		{true, 1, 1, {0, 0xA00, 0xB00}},
		{true, 2, 0, {0, 0, 0, 0, 0}},
		{true, 32, 32, widest},
	};
	for (const Case& c : cases)
	{
		const auto frames = [&](dsp56k::Audio& port) {
			for (uint32_t f : {0xA00u, 0xB00u, 0xC00u})
			{
				dsp56k::RxFrame in;
				in.slotCount = c.entries;
				for (uint32_t k = 0; k < c.entries; ++k)
					in.slots[k][0] = f + k;
				port.writeRxFrame(in);
			}
			port.setReceiveOneSlotLate(c.late);
		};
		const std::string trace = std::string(c.late ? "late" : "on time") + ", " + std::to_string(c.slots) +
								  " slots, " + std::to_string(c.entries) + " entries";
		{
			SCOPED_TRACE("ESSI, " + trace);
			Peripherals56303 block;
			Essi& essi = block.getEssi(0);
			frames(essi);
			block.write(reg(0, CRA), (c.slots - 1) << 12);
			block.write(reg(0, CRB), RE);
			for (size_t i = 0; i < c.heard.size(); ++i)
			{
				essi.execRX();
				EXPECT_EQ(block.read(reg(0, SSISR), AnyInst) & (Essi::RDF | Essi::ROE), Essi::RDF) << "slot " << i;
				EXPECT_EQ(block.read(reg(0, RX), AnyInst), c.heard[i]) << "slot " << i;
			}
		}
		{
			SCOPED_TRACE("ESAI, " + trace);
			dsp56k::Peripherals56362 block;
			dsp56k::Esai& esai = block.getEsai();
			frames(esai);
			block.write(0xFFFFB8, (c.slots - 1) << 9);	// RCCR: slots a frame
			block.write(0xFFFFB7, 1);					// RCR: receiver 0
			for (size_t i = 0; i < c.heard.size(); ++i)
			{
				esai.execRX();
				const uint32_t odd = i % c.slots & 1;
				EXPECT_EQ(block.read(0xFFFFB3, AnyInst) &
							  (dsp56k::Esai::RDF | dsp56k::Esai::ROE | dsp56k::Esai::REDF | dsp56k::Esai::RODF),
						  dsp56k::Esai::RDF | (odd ? dsp56k::Esai::RODF : dsp56k::Esai::REDF))
					<< "slot " << i;
				EXPECT_EQ(block.read(0xFFFFA8, AnyInst), c.heard[i]) << "slot " << i;
			}
		}
	}
}

TEST(DspEssi, RegistersTextsAndIdentification)
{
	std::vector<std::string> log;
	dsp56k::setLogFunction([&](const std::string& l) { log.push_back(l); });
	Peripherals56303 block;
	EXPECT_EQ(block.read(0xFFFFF5, AnyInst), 0x5303u);
	block.write(reg(1, TSMA), 0x00FF00);
	block.write(reg(1, RSMB), 0x000F0F);
	EXPECT_EQ(block.read(reg(1, TSMA), AnyInst), 0x00FF00u);
	EXPECT_EQ(block.read(reg(1, RSMB), AnyInst), 0x000F0Fu);
	EXPECT_EQ(block.read(TSMA, AnyInst), 0u);
	block.write(reg(1, CRA), 0x283005);
	block.write(reg(1, CRB), 0x000023);
	dsp56k::setLogFunction({});
	EXPECT_EQ(block.getEssi(1).getCraAsString(), "CRA_SSC1=0 CRA_WL=5 CRA_ALC=0 CRA_DC=3 CRA_PM=5");
	EXPECT_EQ(block.getEssi(1).getCrbAsString(),
			  "CRB_REIE=0 CRB_TEIE=0 CRB_RLIE=0 CRB_TLIE=0 CRB_RIE=0 CRB_RE=0 CRB_TE=0 CRB_MOD=0 CRB_SYN=0 CRB_CKP=0 "
			  "CRB_FSP=0 CRB_FSR=0 CRB_FSL=0 CRB_SHFD=0 CRB_SCKD=1 CRB_SCD=0 CRB_OF=3");
	ASSERT_GE(log.size(), 4u);
	EXPECT_EQ(dsptest::logFunctionAndMessage(log[0]), "writeSlotMask: ESSI1 Write TSMA = 00ff00");
	EXPECT_EQ(dsptest::logFunctionAndMessage(log[2]), "readSlotMask: ESSI1 Read TSMA, returning 00ff00");
}

TEST(DspEssi, ProgramPlaysRampsFromTransmitInterrupts)
{
	Quiet quiet;
	dsp56k::Opcodes op;
	dsp56k::Disassembler dis(op);
	std::string text;
	const std::pair<uint32_t, const char*> words[] = {
		{0x04CEDC, "movep   a,x:<<$ffffbc"}, {0x04CFCC, "movep   b,x:<<$ffffac"}, {0x04C6D5, "movep   y0,x:<<$ffffb5"},
		{0x04C6C5, "movep   y0,x:<<$ffffa5"}, {0x04C6D6, "movep   y0,x:<<$ffffb6"}, {0x04C6C6, "movep   y0,x:<<$ffffa6"},
	};
	for (const auto& [w, expected] : words)
	{
		dis.disassemble(text, w, 0, 0);
		EXPECT_EQ(text, expected);
	}

	dsp56k::Memory mem(0x4000);
	Peripherals56303 block;
	dsp56k::PeripheralsNop periphY;
	dsp56k::DSP dsp(mem, &block, &periphY);
	block.getEssiClock().setCyclesPerSample(500);
	for (const auto& [addr, word] : dsptest::programWords("essi"))
		mem.set(dsp56k::MemArea_P, addr, word);
	dsp.clearOpcodeCache();
	dsp.regs().pc = 0;

	std::vector<uint32_t> samples[2];
	for (uint64_t steps = 0; steps < 400000 && (samples[0].size() < 400 || samples[1].size() < 400); ++steps)
	{
		dsp.exec();
		for (uint32_t u = 0; u < 2; ++u)
			while (block.getEssi(u).hasTxFrame())
			{
				const auto f = block.getEssi(u).readTxFrame();
				ASSERT_EQ(f.slotCount, 2u);
				for (uint32_t s = 0; s < f.slotCount; ++s)
					samples[u].push_back(f.slots[s][0]);
			}
	}
	const uint32_t step[2] = {0x100, 0x300};
	for (uint32_t u = 0; u < 2; ++u)
	{
		SCOPED_TRACE("ESSI" + std::to_string(u));
		ASSERT_GE(samples[u].size(), 400u);
		// After the first slots (sent before the first interrupt) the ramp rises by its step every slot.
		size_t breaks = 0;
		for (size_t i = 4; i < samples[u].size(); ++i)
			if (((samples[u][i] - samples[u][i - 1]) & 0xFFFFFF) != step[u])
				++breaks;
		EXPECT_EQ(breaks, 0u) << "the ramp is continuous";
		const double perFrame = double(dsp.regs().instructions) / double(block.getEssi(u).transmitFrameCounter());
		EXPECT_NEAR(perFrame, 2 * 500.0, 2 * 500.0 * 0.05) << "frame rate follows the DSP clock";
	}
}

TEST(DspEssi, TransmitRequestsFeedTheSecondUnitThroughDma)
{
	Quiet quiet;
	dsp56k::Memory mem(0x1000);
	Peripherals56303 block;
	dsp56k::PeripheralsNop periphY;
	dsp56k::DSP dsp(mem, &block, &periphY);
	const uint32_t table[6] = {0x111111, 0x222222, 0x333333, 0x444444, 0x555555, 0x666666};
	for (uint32_t i = 0; i < 6; ++i)
		mem.set(dsp56k::MemArea_Y, 0x200 + i, table[i]);
	// Channel 0, word transfers on request source 13 (ESSI1 transmit): Y:$200 upwards to ESSI1 TX0.
	constexpr uint32_t DE = 1u << 23;
	block.write(0xFFFFEF, 0x200);		// DSR0
	block.write(0xFFFFEE, reg(1, TX0));	// DDR0
	block.write(0xFFFFED, 5);			// DCO0: six words
	block.write(0xFFFFEC, DE | (1u << 19) | (13u << 11) | (4u << 7) | (5u << 4) | (0u << 2) | 1u);

	block.write(reg(1, CRA), 1u << 12);
	block.write(reg(1, CRB), TE0);	// first slot goes out unfed and requests the first word
	Essi& essi = block.getEssi(1);
	for (int slot = 0; slot < 7; ++slot)
	{
		for (int i = 0; i < 50; ++i)
			dsp.exec();
		essi.execTX();
	}
	std::vector<uint32_t> sent;
	while (essi.hasTxFrame())
	{
		const auto f = essi.readTxFrame();
		for (uint32_t s = 0; s < f.slotCount; ++s)
			sent.push_back(f.slots[s][0]);
	}
	ASSERT_EQ(sent.size(), 8u);
	EXPECT_EQ(sent[0], 0u);
	for (uint32_t i = 0; i < 6; ++i)
		EXPECT_EQ(sent[1 + i], table[i]) << i;
	EXPECT_FALSE(block.getDma().channel(0).enabled());
	EXPECT_FALSE(block.getEssi(0).hasTxFrame());

	// With interrupts masked, a transmit interrupt of ESSI1 waits and is told as its own.
	dsp.regs().sr |= 3u << dsp56k::SR_I0;
	EXPECT_FALSE(essi.hasPendingInterrupts());
	block.write(reg(1, CRB), TE0 | (1u << Essi::CRB_TIE));
	essi.execTX();
	EXPECT_TRUE(essi.hasPendingInterrupts());
	EXPECT_FALSE(block.getEssi(0).hasPendingInterrupts());
}

// A divider serves a unit on every (divider + 1)-th frame sync of the shared
// clock; a counter gives the syncs already counted towards the next service;
// the rings can be read and trimmed without waiting.
TEST(DspEssi, DividerAndCounterOfAUnitOnTheSharedClock)
{
	Quiet quiet;
	struct Case
	{
		uint32_t divider, counter, ticks;
		uint32_t framesUnit0, framesUnit1;
	};
	const Case cases[] = {
		{0, 0, 8, 8, 8},
		{7, 0, 16, 16, 2},	// served at ticks 7 and 15
		{3, 0, 9, 9, 2},	// ticks 3, 7
		{3, 2, 9, 9, 2},	// two syncs already counted: ticks 1, 5
		{3, 3, 9, 9, 3},	// counted up to the divider: ticks 0, 4, 8
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.divider * 100 + c.counter);
		dsp56k::Memory mem(0x1000);
		Peripherals56303 block;
		dsp56k::PeripheralsNop periphY;
		dsp56k::DSP dsp(mem, &block, &periphY);
		auto& clock = block.getEssiClock();
		clock.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
		clock.setCyclesPerSample(100);
		for (uint32_t unit : {0u, 1u})
		{
			block.write(reg(unit, CRA), 0);	// one slot a frame
			block.write(reg(unit, CRB), TE0);
			block.write(reg(unit, TX0), 0x42);
		}
		Essi& second = block.getEssi(1);
		clock.setEsaiDivider(&second, c.divider, c.divider);
		ASSERT_TRUE(clock.setEsaiCounter(&second, c.counter, c.counter));
		const uint32_t before0 = block.getEssi(0).transmitFrameCounter(), before1 = second.transmitFrameCounter();
		for (uint32_t t = 0; t < c.ticks; ++t)
		{
			dsp.regs().cycles += 100;
			clock.exec();
		}
		EXPECT_EQ(block.getEssi(0).transmitFrameCounter() - before0, c.framesUnit0);
		EXPECT_EQ(second.transmitFrameCounter() - before1, c.framesUnit1);
	}

	// A unit of another block is not on this clock.
	Peripherals56303 a, b;
	EXPECT_FALSE(a.getEssiClock().setEsaiCounter(&b.getEssi(1), 1, 1));

	// Machine side of the rings without waiting.
	Essi& essi = a.getEssi(0);
	dsp56k::TxFrame tx;
	EXPECT_FALSE(essi.tryReadTxFrame(tx));
	dsp56k::RxFrame rx;
	for (uint32_t i = 0; i < 3; ++i)
	{
		rx.slotCount = i + 1;
		ASSERT_TRUE(essi.tryWriteRxFrame(rx));
	}
	EXPECT_EQ(essi.rxBacklog(), 3u);
	essi.dropRxFrame();
	EXPECT_EQ(essi.rxBacklog(), 2u);
	for (size_t i = essi.rxBacklog(); i < dsp56k::Audio::RingSize; ++i)
		ASSERT_TRUE(essi.tryWriteRxFrame(rx));
	EXPECT_FALSE(essi.tryWriteRxFrame(rx));
	EXPECT_EQ(essi.txBacklog(), 0u);
	essi.dropTxFrame();	// nothing to drop
	EXPECT_EQ(essi.txBacklog(), 0u);
}

// A frame sync timed in the chip's cycles, as a program sees it: the firmware
// (frame_timing.asm) answers each frame, runs 48 one-cycle instructions, then
// polls with instructions of several cycles each. On the chip each frame
// falls a fixed number of cycles after the last, so the program sees every
// one within a pass of its polling loop of the cycle it falls on: the passes
// it polls per frame stay within one of each other, no frame finds the word
// unwritten (underrun), and it answers as many frames as the port sent. With
// the core serving its units by cycles this holds on the interpreter and on
// the compiler alike; an estimate of the instructions left, made over the
// cheap run and spent on the costly polling, let the passes a frame wander
// from 92 to 118 at 1,000 cycles a frame.
TEST(DspEssi, AProgramSeesEveryFrameSyncAtItsCycle)
{
	Quiet quiet;
	const auto words = dsptest::programWords("frame_timing");
	ASSERT_FALSE(words.empty());
	for (const bool compiled : {false, true})
		for (const uint32_t period : {192u, 300u, 1000u})
		{
			SCOPED_TRACE(std::string(compiled ? "compiled" : "interpreted") + ", " + std::to_string(period) + " cycles a frame");
			dsp56k::Memory mem(0x4000);
			Peripherals56303 block;
			dsp56k::PeripheralsNop periphY;
			dsp56k::DSP dsp(mem, &block, &periphY);
			dsp.setServiceInCycles(true);
			auto& clock = block.getEssiClock();
			clock.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
			clock.setCyclesPerSample(period);
			for (const auto& [a, w] : words)
				mem.set(dsp56k::MemArea_P, a, w);
			dsp.clearOpcodeCache();
			const Essi& essi = block.getEssi(0);
			constexpr uint32_t Frames = 300, Skip = 4;
			while (mem.get(dsp56k::MemArea_X, 0x200 + Frames) == 0 && mem.get(dsp56k::MemArea_Y, 0x200 + Frames) == 0)
			{
				if (compiled)
					dsp.runBatch(8);
				else
					dsp.run(64);
				ASSERT_LT(dsp.regs().cycles, uint64_t(period) * Frames * 4) << "the program stopped answering";
			}
			uint32_t fewest = ~0u, most = 0;
			for (uint32_t i = Skip; i < Frames; ++i)
			{
				const uint32_t passes = mem.get(dsp56k::MemArea_X, 0x200 + i);
				fewest = std::min(fewest, passes);
				most = std::max(most, passes);
				EXPECT_EQ(mem.get(dsp56k::MemArea_Y, 0x200 + i) & Essi::TUE, 0u) << "frame " << i;
			}
			EXPECT_LE(most - fewest, 1u) << "passes a frame from " << fewest << " to " << most;
			EXPECT_GE(fewest, 1u);
			// the frames it answered against those the port sent, both now
			EXPECT_NEAR(double(essi.transmitFrameCounter()), double(dsp.regs().r[0] - 0x200), 2.0);
		}
}

// A loop that polls an ESSI's status for its transmit register to empty
// (BTST then a jump back to it on carry clear, or JCLR to itself) skips
// ahead to the next frame sync on every pass instead of spinning through
// the frame: a few steps of the interpreter a frame. Compiled, the loop
// goes round inside its block until the units are due, and each frame
// still finds its word.
TEST(DspEssi, PollingTheStatusSkipsToTheNextFrameSync)
{
	Quiet quiet;
	struct Case
	{
		const char* what;
		uint32_t unit;
		std::vector<std::pair<uint32_t, const char*>> words;  // from p:$100
	};
	const Case cases[] = {
		{"btst on ESSI0, jcc back", 0,
		 {{0x04CEDC, "movep   a,x:<<$ffffbc"}, {0x017726, "btst    #$6,x:<<$ffffb7"}, {0x0E0101, "jcc     func_000101"}, {0x0C0100, "jmp     func_000100"}}},
		{"jclr to itself on ESSI1", 1,
		 {{0x04CFCC, "movep   b,x:<<$ffffac"}, {0x01A786, "jclr    #$6,x:<<$ffffa7,func_000101"}, {0x000101, nullptr}, {0x0C0100, "jmp     func_000100"}}},
	};
	dsp56k::Opcodes op;
	dsp56k::Disassembler dis(op);
	for (const auto& c : cases)
		for (const bool compiled : {false, true})
		{
			SCOPED_TRACE(std::string(c.what) + (compiled ? ", compiled" : ", interpreted"));
			dsp56k::Memory mem(0x4000);
			Peripherals56303 block;
			dsp56k::PeripheralsNop periphY;
			dsp56k::DSP dsp(mem, &block, &periphY);
			block.getEssiClock().setCyclesPerSample(1000);
			const uint32_t base = c.unit ? 0xFFFFA0 : 0xFFFFB0;
			block.write(base + 5, 0);		// CRA: one slot a frame
			block.write(base + 6, 0x10000);	// CRB: TE0
			for (size_t i = 0; i < c.words.size(); ++i)
				mem.set(dsp56k::MemArea_P, 0x100 + uint32_t(i), c.words[i].first);
			for (size_t i = 0; i < c.words.size(); ++i)
				if (c.words[i].second)
				{
					std::string s;
					const uint32_t at = 0x100 + uint32_t(i);
					dis.disassemble(s, c.words[i].first, mem.get(dsp56k::MemArea_P, at + 1), at);
					EXPECT_EQ(s, c.words[i].second);
				}
			dsp.clearOpcodeCache();
			dsp.regs().pc = 0x100;
			Essi& essi = block.getEssi(c.unit);
			uint64_t steps = 0;
			while (essi.transmitFrameCounter() < 20 && steps < 100000)
			{
				if (compiled)
					dsp.runBatch(1);
				else
					dsp.run(1);
				++steps;
			}
			EXPECT_GE(essi.transmitFrameCounter(), 20u);
			// spinning would take hundreds of steps a frame
			if (!compiled)
			{
				EXPECT_LT(steps, 20u * 12) << steps << " steps for 20 frames";
			}
			EXPECT_EQ(essi.readSR() & Essi::TUE, 0u) << "no frame found the transmit register unwritten";
		}
}

// A changed divider has the block served at once, so the new spacing counts
// from now; setting the dividers a unit has already changes nothing.
TEST(DspEssi, AChangedDividerHasTheBlockServedAtOnce)
{
	dsp56k::Memory mem(0x1000);
	Peripherals56303 block;
	dsp56k::PeripheralsNop periphY;
	dsp56k::DSP dsp(mem, &block, &periphY);
	auto& clock = block.getEssiClock();
	clock.setCyclesPerSample(1000);
	Essi& second = block.getEssi(1);
	for (const auto& [tx, rx, pulled] : {std::tuple{3u, 3u, true}, {3u, 3u, false}, {3u, 1u, true}})
	{
		SCOPED_TRACE(std::to_string(tx) + "/" + std::to_string(rx));
		dsp.setPeripheralTarget(dsp.serviceCount() + 500);
		clock.setEsaiDivider(&second, tx, rx);
		EXPECT_EQ(dsp.getPeripheralTarget() == dsp.serviceCount(), pulled);
	}
}

// Which interrupt a step raises on the second unit (its vectors sixteen words
// above the first's): an underrun with its exception enabled takes the
// exception vector and clears the flag, else the data vector; the end of a
// frame raises the last-slot vector; an overrun likewise on the receive side.
// The second unit's status drives DMA request sources 12 and 13.
TEST(DspEssi, InterruptVectorsAndRequestSourcesOfTheSecondUnit)
{
	Quiet quiet;
	dsp56k::Memory mem(0x4000);
	Peripherals56303 block;
	dsp56k::PeripheralsNop periphY;
	dsp56k::DSP dsp(mem, &block, &periphY);
	Essi& essi = block.getEssi(1);
	auto pending = [&](uint32_t v) { return dsp.hasPendingInterrupt(v, v); };
	constexpr uint32_t TIE = 1u << Essi::CRB_TIE, TEIE = 1u << Essi::CRB_TEIE, TLIE = 1u << Essi::CRB_TLIE,
					   RIE = 1u << Essi::CRB_RIE, REIE = 1u << Essi::CRB_REIE;

	// one slot per frame; enabling TE0 runs the first, unfed step at once
	block.write(reg(1, CRB), TE0 | TIE | TEIE | TLIE);
	EXPECT_TRUE(pending(0x48));
	EXPECT_TRUE(pending(0x4A));
	EXPECT_FALSE(pending(0x46));
	EXPECT_FALSE(block.read(reg(1, SSISR), AnyInst) & Essi::TUE);
	EXPECT_TRUE(block.dmaRequestActive(13));
	EXPECT_FALSE(block.dmaRequestActive(11));
	EXPECT_TRUE(essi.hasPendingInterrupts());
	EXPECT_FALSE(block.getEssi(0).hasPendingInterrupts());

	block.write(reg(1, TX0), 0x123456);
	EXPECT_FALSE(block.dmaRequestActive(13));
	essi.execTX();
	EXPECT_TRUE(pending(0x46));

	// receive: the first slot raises receive data, an unread second slot the exception
	essi.writeRxFrame(dsp56k::RxFrame{});
	essi.writeRxFrame(dsp56k::RxFrame{});
	block.write(reg(1, CRB), RE | RIE | REIE);
	essi.execRX();
	EXPECT_TRUE(pending(0x40));
	EXPECT_FALSE(pending(0x42));
	EXPECT_TRUE(block.dmaRequestActive(12));
	EXPECT_FALSE(block.dmaRequestActive(10));
	essi.execRX();
	EXPECT_TRUE(pending(0x42));
	EXPECT_FALSE(block.read(reg(1, SSISR), AnyInst) & Essi::ROE);
	EXPECT_FALSE(pending(0x44));
}

// A unit whose receiver is off lets the input frame given for each frame
// pass unread at the clock's pace (with its divider), as serial data passes
// a receiver that is off, and never waits for one: the receiver turned on
// later reads the frame given for the frame it has reached, neither an
// older one nor one that never came.
TEST(DspEssi, AReceiverThatIsOffLetsEachFramesInputPass)
{
	Quiet quiet;
	for (const uint32_t divider : {0u, 3u})
	{
		SCOPED_TRACE(divider);
		dsp56k::Memory mem(0x1000);
		Peripherals56303 block;
		dsp56k::PeripheralsNop periphY;
		dsp56k::DSP dsp(mem, &block, &periphY);
		auto& clock = block.getEssiClock();
		clock.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
		clock.setCyclesPerSample(100);
		Essi& essi = block.getEssi(1);
		clock.setEsaiDivider(&essi, divider, divider);
		block.write(reg(1, CRA), 1u << 12);	// two slots a frame
		block.write(reg(1, CRB), TE0);		// the transmitter alone
		auto tick = [&](uint32_t syncs) {
			for (uint32_t t = 0; t < syncs; ++t)
			{
				dsp.regs().cycles += 100;
				clock.exec();
			}
		};
		// Nothing given: the frames go by without waiting.
		tick(4 * (divider + 1));
		EXPECT_EQ(essi.rxBacklog(), 0u);
		// Frame k carries 0x100 + k in both slots.
		for (uint32_t k = 0; k < 8; ++k)
		{
			dsp56k::RxFrame in;
			in.slotCount = 2;
			in.slots[0][0] = in.slots[1][0] = 0x100 + k;
			ASSERT_TRUE(essi.tryWriteRxFrame(in));
		}
		// Three frames of two slots each: three frames passed.
		tick(6 * (divider + 1));
		EXPECT_EQ(essi.rxBacklog(), 5u);
		EXPECT_EQ(essi.receiveFrameCounter(), 0u) << "nothing was received";
		block.write(reg(1, CRB), TE0 | RE);
		tick(divider + 1);
		EXPECT_EQ(block.read(reg(1, RX), AnyInst), 0x103u) << "the frame of the frame it has reached";
		EXPECT_EQ(essi.rxBacklog(), 4u);
	}
}

// Receivers turned on again read the frame that passed while they were off
// from the slot they were turned on at (one slot late, the entry carried out
// of the frame before), never the slots of the last frame they received
// before they were turned off. Frame k carries 0x100 + 16k + slot; frame 0
// is received, frames 1 and 2 pass, and the receivers are turned on at a
// slot of frame 3. The ESAI's receivers start at a frame's first slot when
// turned on, so only their carried entry depends on what passed.
TEST(DspSerialReceive, ReceiversTurnedOnReadTheFrameThatPassed)
{
	Quiet quiet;
	struct Case
	{
		bool esai;
		bool late;
		uint32_t onAtSlot;
		std::vector<uint32_t> heard;
	};
	const Case cases[] = {
		{false, false, 0, {0x130, 0x131, 0x132, 0x140}},
		{false, false, 1, {0x131, 0x132, 0x140}},
		{false, false, 2, {0x132, 0x140}},
		{false, true, 0, {0x122, 0x130, 0x131, 0x132}},
		{false, true, 1, {0x130, 0x131, 0x132}},
		{false, true, 2, {0x131, 0x132}},
		{true, true, 0, {0x122, 0x130, 0x131, 0x132}},
		{true, true, 1, {0x132, 0x140, 0x141}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.esai ? "ESAI" : "ESSI") + (c.late ? ", late" : ", on time") + ", on at slot " +
					 std::to_string(c.onAtSlot));
		dsp56k::Memory mem(0x1000);
		Peripherals56303 block303;
		dsp56k::Peripherals56362 block362;
		dsp56k::PeripheralsNop periphY;
		dsp56k::IPeripherals* block = c.esai ? static_cast<dsp56k::IPeripherals*>(&block362) : &block303;
		dsp56k::DSP dsp(mem, block, &periphY);
		auto& clock = c.esai ? block362.getEsaiClock() : block303.getEssiClock();
		clock.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
		clock.setCyclesPerSample(100);
		dsp56k::Audio& port = c.esai ? static_cast<dsp56k::Audio&>(block362.getEsai()) : block303.getEssi(1);
		port.setReceiveOneSlotLate(c.late);
		for (uint32_t k = 0; k < 6; ++k)
		{
			dsp56k::RxFrame in;
			in.slotCount = 3;
			for (uint32_t s = 0; s < 3; ++s)
				in.slots[s][0] = 0x100 + 16 * k + s;
			ASSERT_TRUE(port.tryWriteRxFrame(in));
		}
		auto listen = [&](bool on) {
			if (c.esai)
				block362.write(0xFFFFB7, on ? 1 : 0);	// RCR: receiver 0
			else
				block303.write(reg(1, CRB), TE0 | (on ? RE : 0));
		};
		auto readRx = [&] { return c.esai ? block362.read(0xFFFFA8, AnyInst) : block303.read(reg(1, RX), AnyInst); };
		if (c.esai)
			block362.write(0xFFFFB8, 2u << 9);	// RCCR: three slots a frame
		else
			block303.write(reg(1, CRA), 2u << 12);
		auto tick = [&] {
			dsp.regs().cycles += 100;
			clock.exec();
		};
		listen(true);
		for (uint32_t s = 0; s < 3; ++s)
		{
			tick();
			readRx();
		}
		listen(false);
		for (uint32_t s = 0; s < 6 + c.onAtSlot; ++s)
			tick();
		listen(true);
		std::vector<uint32_t> heard;
		for (size_t i = 0; i < c.heard.size(); ++i)
		{
			tick();
			heard.push_back(readRx());
		}
		EXPECT_EQ(heard, c.heard);
	}
}
