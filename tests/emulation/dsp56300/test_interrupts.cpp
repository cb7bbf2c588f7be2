// Interrupts reaching the core: duplicate suppression while masked, a masked
// vector holding the queue, pseudo vectors, the return from a fast interrupt
// how a JSR in a vector starts a long interrupt, and how far WAIT sleeps;
// what the core publishes for other threads after a batch.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "dsp_test_helpers.h"

using namespace dsptest;

namespace
{
	constexpr uint32_t IrqNop = 0x000000;
	constexpr uint32_t IrqWait = 0x000086;

	bool irqCountPending(dsp56k::DSP& dsp, uint32_t v) { return dsp.hasPendingInterrupt(v, v); }

	struct IrqMachine : Machine
	{
		IrqMachine()
		{
			for (uint32_t a = 0; a < 0x100; ++a)
				setP(a, IrqNop);
			dsp.clearOpcodeCache();
			dsp.regs().pc = 0x40;
		}
		void setMask(uint32_t level) { dsp.regs().sr = (dsp.regs().sr & ~0x300u) | (level << 8); }
	};
}

TEST(DspInterrupts, MaskedDuplicatesAreQueuedOnce)
{
	struct Case
	{
		uint32_t mask, vector;
		bool twice;
	};
	const Case cases[] = {{3, 0x20, false}, {3, 0x0E, true}, {2, 0x20, true}, {0, 0x10, true}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.vector);
		IrqMachine m;
		m.setMask(c.mask);
		m.dsp.injectInterrupt(c.vector);
		m.dsp.injectInterrupt(c.vector);
		// every queued copy is taken once the mask is lowered
		int taken = 0;
		m.setMask(0);
		for (int i = 0; i < 8 && m.dsp.hasPendingInterrupts(); ++i)
		{
			m.dsp.exec();
			++taken;
		}
		EXPECT_EQ(taken, c.twice ? 2 : 1);
	}
}

TEST(DspInterrupts, MaskedHeadHoldsTheQueueAndPseudoVectorsIgnoreTheMask)
{
	IrqMachine m;
	int calls = 0;
	const uint32_t first = m.dsp.registerInterruptFunc([&] { ++calls; });
	EXPECT_GE(first, 256u);
	EXPECT_EQ(m.dsp.registerInterruptFunc([&] { calls += 100; }), first + 1);

	m.setMask(3);
	m.dsp.injectInterrupt(first);
	m.dsp.exec();
	EXPECT_EQ(calls, 1);
	EXPECT_EQ(m.dsp.getProcessingMode(), dsp56k::ProcessingMode::Default);

	// A masked $20 ahead of a non-maskable $0C: neither runs while masked.
	m.dsp.injectInterrupt(0x20);
	m.dsp.injectInterrupt(0x0C);
	for (int i = 0; i < 10; ++i)
		m.dsp.exec();
	EXPECT_TRUE(irqCountPending(m.dsp, 0x20));
	EXPECT_TRUE(irqCountPending(m.dsp, 0x0C));
	m.setMask(2);
	m.dsp.exec();
	EXPECT_FALSE(irqCountPending(m.dsp, 0x20));
	EXPECT_TRUE(irqCountPending(m.dsp, 0x0C));
	m.dsp.exec();
	EXPECT_FALSE(m.dsp.hasPendingInterrupts());
}

TEST(DspInterrupts, FastInterruptReturnsAndLetsOneInstructionRun)
{
	const auto words = assembleLines({"move #$12,x0", "move #$34,y0"});
	ASSERT_EQ(words.size(), 2u);
	IrqMachine m;
	m.setP(0x20, words[0].first);
	m.setP(0x22, words[1].first);
	m.dsp.clearOpcodeCache();
	m.setMask(0);
	m.dsp.injectInterrupt(0x20);
	m.dsp.injectInterrupt(0x22);
	m.dsp.exec();
	// vector $20 ran, then one instruction of the program; $22 still waits
	EXPECT_EQ(m.dsp.regs().x & 0xFFFFFF, 0x120000u);
	EXPECT_EQ(m.dsp.regs().y & 0xFFFFFF, 0u);
	EXPECT_EQ(m.dsp.regs().pc, 0x41u);
	EXPECT_TRUE(irqCountPending(m.dsp, 0x22));
	m.dsp.exec();
	EXPECT_EQ(m.dsp.regs().y & 0xFFFFFF, 0x340000u);
	EXPECT_EQ(m.dsp.regs().pc, 0x42u);
	EXPECT_EQ(m.dsp.getProcessingMode(), dsp56k::ProcessingMode::Default);
}

TEST(DspInterrupts, LongInterruptStartsWithoutScalingSixteenBitModeOrLoop)
{
	// A JSR in a vector keeps the interrupted program's SR on the stack and
	// runs the service routine with no scaling, in 24-bit arithmetic and
	// outside any loop; RTI brings the program's SR back.
	struct Case
	{
		const char* what;
		uint32_t sr, inRoutine;
	};
	const Case cases[] = {
		{"scaling down", 0xC00400, 0xC00000},
		{"scaling up", 0xC00800, 0xC00000},
		{"sixteen-bit arithmetic", 0xC20000, 0xC00000},
		{"loop forever", 0xC18000, 0xC00000},
		{"all of them, DM and CCR kept", 0xC3CC05, 0xC04005},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		IrqMachine m;
		m.setP(0x22, 0x0D0800);	// jsr $800
		m.setP(0x800, IrqNop);
		m.setP(0x801, 0x000004);	// rti
		m.dsp.clearOpcodeCache();
		m.dsp.regs().la = 0x3000;	// (no loop end in reach)
		m.dsp.regs().sr = c.sr;
		const uint32_t sp = m.dsp.regs().sp;
		m.dsp.injectInterrupt(0x22);
		m.dsp.exec();	// the JSR and the routine's first instruction
		ASSERT_EQ(m.dsp.getProcessingMode(), dsp56k::ProcessingMode::LongInterrupt);
		EXPECT_EQ(m.dsp.regs().pc, 0x801u);
		EXPECT_EQ(m.dsp.regs().sr, c.inRoutine);
		EXPECT_EQ(m.dsp.regs().sp, sp + 1);
		EXPECT_EQ(m.dsp.regs().ss[(sp + 1) & 15], (uint64_t(0x40) << 24) | c.sr) << "the program's PC and SR pushed";
		m.dsp.exec();	// RTI
		EXPECT_EQ(m.dsp.getProcessingMode(), dsp56k::ProcessingMode::DefaultPreventInterrupt);
		EXPECT_EQ(m.dsp.regs().pc, 0x40u);
		EXPECT_EQ(m.dsp.regs().sr, c.sr);
	}
}

TEST(DspInterrupts, WaitSleepsToThePeripheralsNextEventOrThirtyTwo)
{
	for (const auto& [ahead, skip] : {std::pair<uint64_t, uint64_t>{1000, 1000}, {10, 32}, {33, 33}})
	{
		SCOPED_TRACE(ahead);
		IrqMachine m;
		m.setP(0x40, IrqWait);
		m.dsp.clearOpcodeCache();
		m.dsp.exec();  // the first service sets the units' target; then WAIT runs
		m.dsp.regs().pc = 0x40;
		const uint64_t i0 = m.dsp.regs().instructions, c0 = m.dsp.regs().cycles, w0 = m.dsp.waitedInstructions();
		m.dsp.setPeripheralTarget(i0 + ahead);
		m.dsp.execInstruction();
		EXPECT_EQ(m.dsp.waitedInstructions() - w0, skip);
		EXPECT_EQ(m.dsp.regs().instructions - i0, skip + 1);
		EXPECT_GE(m.dsp.regs().cycles - c0, skip);
		EXPECT_EQ(m.dsp.regs().pc, 0x40u);
	}
}

TEST(DspInterrupts, AnImmediateInterruptRunsToItsEndAndOneInstructionAfter)
{
	// fast: the vector's two words, then one instruction of the program
	// before the call returns, though another vector waits; masked: nothing
	const auto fast = assembleLines({"move #$12,x0", "move #$34,y0"});
	ASSERT_EQ(fast.size(), 2u);
	{
		IrqMachine m;
		m.setP(0x20, fast[0].first);
		m.setP(0x21, fast[1].first);
		m.dsp.clearOpcodeCache();
		m.setMask(0);
		m.dsp.injectInterrupt(0x22);
		EXPECT_TRUE(m.dsp.injectInterruptImmediate(0x20));
		EXPECT_EQ(m.dsp.regs().x & 0xFFFFFF, 0x120000u);
		EXPECT_EQ(m.dsp.regs().y & 0xFFFFFF, 0x340000u);
		EXPECT_EQ(m.dsp.regs().pc, 0x41u);
		EXPECT_TRUE(irqCountPending(m.dsp, 0x22));

		m.setMask(3);
		const auto before = m.dsp.regs();
		EXPECT_FALSE(m.dsp.injectInterruptImmediate(0x20));
		EXPECT_EQ(m.dsp.regs().pc, before.pc);
		EXPECT_EQ(m.dsp.regs().instructions, before.instructions);
		// below $10 nothing is masked
		EXPECT_TRUE(m.dsp.injectInterruptImmediate(0x0C));
	}
	// long: the vector calls a routine that ends in RTI; the call returns
	// after the routine and one more instruction of the program
	const auto routine = assembleLines({"jsr $80", "move #$56,x1", "rti"});
	ASSERT_EQ(routine.size(), 3u);
	{
		IrqMachine m;
		m.setP(0x20, routine[0].first);
		m.setP(0x21, routine[0].second);
		m.setP(0x80, routine[1].first);
		m.setP(0x81, routine[1].second);
		m.setP(0x82, routine[2].first);
		m.dsp.clearOpcodeCache();
		m.setMask(0);
		EXPECT_TRUE(m.dsp.injectInterruptImmediate(0x20));
		EXPECT_EQ((m.dsp.regs().x >> 24) & 0xFFFFFF, 0x560000u);
		EXPECT_EQ(m.dsp.regs().pc, 0x41u);
		EXPECT_EQ(m.dsp.getProcessingMode(), dsp56k::ProcessingMode::Default);
	}
}

TEST(DspInterrupts, PerStepHookHasWorkWhileAnInterruptWaitsOrTheModeAsksForIt)
{
	// The compiler's run loop skips the default hook until the units are
	// due: every other reason for a service must show as the other hook.
	IrqMachine m;
	m.setP(0x22, 0x0D0800);	// jsr $800
	m.setP(0x800, IrqNop);
	m.setP(0x801, 0x000004);	// rti
	m.dsp.clearOpcodeCache();
	m.setMask(0);
	auto& dsp = m.dsp;
	const auto service = &dsp56k::DSP::stepService;
	const auto units = dsp.defaultStepFunc();
	EXPECT_EQ(units, &dsp56k::DSP::stepPeripherals);
	struct Step
	{
		const char* what;
		std::function<void()> act;
		dsp56k::DSP::StepFunc hook;
	};
	const Step steps[] = {
		{"after reset", [] {}, units},
		{"an interrupt queued", [&] { dsp.injectInterrupt(0x22); }, service},
		{"taken: a long interrupt runs", [&] { dsp.exec(); }, units},
		{"queued during the long interrupt: it waits for RTI", [&] { dsp.injectInterrupt(0x20); }, units},
		{"RTI", [&] { dsp.exec(); }, service},
		{"the step after RTI, the interrupt still waiting", [&] { dsp.exec(); }, service},
		{"taken", [&] { dsp.exec(); }, units},
		{"masked and queued: looked at before every step", [&] { m.setMask(3); dsp.injectInterrupt(0x20); }, service},
		{"the hook through the loop's entry keeps it", [&] { dsp.stepFunc()(&dsp); }, service},
		{"unmasked: taken through the hook", [&] { m.setMask(0); dsp.stepFunc()(&dsp); }, units},
	};
	for (const Step& s : steps)
	{
		SCOPED_TRACE(s.what);
		s.act();
		EXPECT_EQ(dsp.stepFunc(), s.hook);
	}
	EXPECT_FALSE(dsp.hasPendingInterrupts());
}

TEST(DspInterrupts, AFullExternalQueueHoldsItsRaiserUntilTheDspDrainsIt)
{
	IrqMachine m;
	m.setMask(0);
	for (uint32_t i = 0; i < 32; ++i)
		ASSERT_TRUE(m.dsp.tryInjectExternalInterrupt(0x10 + i));
	EXPECT_TRUE(m.dsp.externalInterruptsFull());
	EXPECT_FALSE(m.dsp.tryInjectExternalInterrupt(0x60)) << "nothing is dropped or overwritten";

	// another thread raising one more waits for room
	std::atomic<bool> returned{false};
	std::thread raiser([&] {
		m.dsp.injectExternalInterrupt(0x60);
		returned = true;
	});
	// the DSP thread's drain takes the 32 as they were raised
	m.dsp.processExternalInterrupts();
	for (uint32_t i = 0; i < 32; ++i)
		EXPECT_TRUE(irqCountPending(m.dsp, 0x10 + i)) << i;
	EXPECT_FALSE(irqCountPending(m.dsp, 0x60));
	raiser.join();
	EXPECT_TRUE(returned.load());
	EXPECT_EQ(m.dsp.externalInterruptsQueued(), 1u);
	// with 32 pending the drain leaves the rest waiting
	m.dsp.processExternalInterrupts();
	EXPECT_EQ(m.dsp.externalInterruptsQueued(), 1u);
	EXPECT_FALSE(irqCountPending(m.dsp, 0x60));
}

namespace
{
	// A machine whose program goes round p:$40-$41 for good.
	struct LoopMachine : IrqMachine
	{
		LoopMachine()
		{
			setP(0x41, 0x0C0040);	// jmp $40
			dsp.clearOpcodeCache();
		}
		// Batches until the DSP has run at least n more instructions.
		void runFor(uint64_t n)
		{
			const uint64_t end = dsp.regs().instructions + n;
			for (int i = 0; i < 1000000 && dsp.regs().instructions < end; ++i)
				dsp.runBatch(16);
		}
	};
}

// After each batch the core publishes whether its first waiting interrupt is
// held by the mask: only once the DSP has run HeldInstructions instructions
// without taking it (a short masked stretch holds nothing for long); one
// queued behind is held with it; once taken, the next masked one starts
// over; and lowering the mask lets them go.
TEST(DspInterrupts, AMaskedInterruptIsPublishedAsHeldOnceTheDspRanAWhileWithoutIt)
{
	LoopMachine m;
	auto& dsp = m.dsp;
	constexpr uint64_t held = dsp56k::DSP::HeldInstructions;
	struct Step
	{
		const char* what;
		std::function<void()> act;
		bool pending, isHeld;
	};
	const Step steps[] = {
		{"nothing waits", [&] { dsp.runBatch(16); }, false, false},
		{"masked and queued", [&] { m.setMask(3); dsp.injectInterrupt(0x20); dsp.runBatch(16); }, true, false},
		{"half the while", [&] { m.runFor(held / 2); }, true, false},
		{"the whole while", [&] { m.runFor(held / 2 + 16); }, true, true},
		{"one more behind it", [&] { dsp.injectInterrupt(0x22); dsp.runBatch(16); }, true, true},
		{"the mask lowered: both taken", [&] { m.setMask(0); m.runFor(64); }, false, false},
		{"masked again, a new one", [&] { m.setMask(3); dsp.injectInterrupt(0x24); m.runFor(held / 2); }, true, false},
		{"held in its turn", [&] { m.runFor(held / 2 + 16); }, true, true},
		{"a non-maskable one behind it is held too", [&] { dsp.injectInterrupt(0x0C); m.runFor(64); }, true, true},
	};
	for (const Step& s : steps)
	{
		SCOPED_TRACE(s.what);
		s.act();
		const dsp56k::DSP::PublishedState state = dsp.publishedState();
		EXPECT_EQ(state.pending, s.pending);
		EXPECT_EQ(state.held, s.isHeld);
		EXPECT_EQ(state.mode, dsp56k::ProcessingMode::Default);
	}
	EXPECT_TRUE(irqCountPending(dsp, 0x24));
	EXPECT_TRUE(irqCountPending(dsp, 0x0C));
	EXPECT_FALSE(irqCountPending(dsp, 0x20));
}

// A program that keeps its interrupts masked for stretches shorter than
// HeldInstructions and lowers its mask between two batch ends now and then,
// taking the first waiting interrupt and raising the mask again, holds
// nothing: with two interrupts kept waiting, masked, at every batch end over
// several times HeldInstructions (the program takes one of them in each of
// its moments, the other waiting on at the batch end; both are raised again
// after each batch), none is ever published as held. Once
// the program keeps its mask raised for good, the waiting one is held; once
// it lowers it again, it is taken.
TEST(DspInterrupts, AProgramThatLowersItsMaskBetweenBatchEndsHoldsNothing)
{
	Machine m;
	ASSERT_TRUE(m.load("mask_stretches"));
	auto& dsp = m.dsp;
	constexpr uint64_t held = dsp56k::DSP::HeldInstructions;
	// Batches for at least n more instructions, both interrupts raised
	// again after each batch that took them (a masked one already waiting
	// is not queued twice); what was taken, and whether at a batch end one
	// was published as held or waited masked.
	struct Seen
	{
		uint32_t taken = 0;
		bool held = false, masked = false;
	};
	auto run = [&](uint64_t n) {
		Seen seen;
		const uint64_t end = dsp.regs().instructions + n;
		const uint32_t r7 = dsp.regs().r[7];
		for (int i = 0; i < 10000000 && dsp.regs().instructions < end; ++i)
		{
			dsp.runBatch(16);
			const dsp56k::DSP::PublishedState state = dsp.publishedState();
			seen.held |= state.held;
			seen.masked |= state.pending && ((dsp.regs().sr >> 8) & 3) == 3;
			dsp.injectInterrupt(0x20);
			dsp.injectInterrupt(0x22);
		}
		seen.taken = dsp.regs().r[7] - r7;
		return seen;
	};
	const Seen lowering = run(4 * held);
	EXPECT_FALSE(lowering.held) << "a program that takes its interrupts held one";
	EXPECT_TRUE(lowering.masked) << "no interrupt waited masked at a batch end";
	EXPECT_GE(lowering.taken, 4u) << "the program did not take the waiting interrupts";

	m.mem.set(dsp56k::MemArea_X, 0x11, 1);	// the mask raised for good
	run(3500000);							// (the stretch it is in ends)
	const Seen forGood = run(held + 16);
	EXPECT_TRUE(forGood.held) << "a program that keeps its mask raised held nothing";
	EXPECT_EQ(forGood.taken, 0u);

	m.mem.set(dsp56k::MemArea_X, 0x11, 0);	// lowered again between stretches
	const Seen again = run(3500000);
	EXPECT_GE(again.taken, 1u);
	EXPECT_FALSE(dsp.publishedState().held);
}

// A program busy with its interrupts masked for a long but bounded stretch
// (four million instructions, some 40 ms of a 100 MHz DSP) is not holding
// them for good: its waiting interrupt is never published as held, so the
// host keeps waiting for it, and it is taken once the mask is lowered.
TEST(DspInterrupts, ALongButBoundedMaskedStretchHoldsNothing)
{
	LoopMachine m;
	auto& dsp = m.dsp;
	m.setMask(3);
	dsp.injectInterrupt(0x20);
	const uint64_t start = dsp.regs().instructions;
	while (dsp.regs().instructions - start < 4000000)
	{
		dsp.runBatch(16);
		const dsp56k::DSP::PublishedState state = dsp.publishedState();
		ASSERT_TRUE(state.pending);
		ASSERT_FALSE(state.held) << "after " << dsp.regs().instructions - start << " instructions";
	}
	m.setMask(0);
	m.runFor(64);
	EXPECT_FALSE(dsp.publishedState().pending);
	EXPECT_FALSE(irqCountPending(dsp, 0x20));
}

// A word another thread watches is published at the end of each batch for the
// latest request only: nothing before the batch, the value as it was then,
// and a request for another word never sees the one watched before.
TEST(DspInterrupts, AWatchedWordIsPublishedForTheLatestRequestAfterABatch)
{
	LoopMachine m;
	auto& dsp = m.dsp;
	m.mem.set(dsp56k::MemArea_Y, 0x12, 1);
	const uint64_t first = dsp.watchWord(dsp56k::MemArea_Y, 0x12);
	EXPECT_EQ(dsp.watchedWord(first), std::nullopt) << "before a batch";
	dsp.runBatch(16);
	EXPECT_EQ(dsp.watchedWord(first), std::optional<uint32_t>(1));
	m.mem.set(dsp56k::MemArea_Y, 0x12, 0);
	EXPECT_EQ(dsp.watchedWord(first), std::optional<uint32_t>(1)) << "as the batch left it";
	dsp.runBatch(16);
	EXPECT_EQ(dsp.watchedWord(first), std::optional<uint32_t>(0));

	m.mem.set(dsp56k::MemArea_X, 0x12, 0x123456);
	const uint64_t second = dsp.watchWord(dsp56k::MemArea_X, 0x12);
	EXPECT_NE(second, first);
	EXPECT_EQ(dsp.watchedWord(second), std::nullopt) << "the word watched before is not this one";
	dsp.runBatch(16);
	EXPECT_EQ(dsp.watchedWord(second), std::optional<uint32_t>(0x123456));
	EXPECT_EQ(dsp.watchedWord(first), std::nullopt) << "the newer request replaced it";
	// the same word asked for again: again nothing until the next batch
	const uint64_t third = dsp.watchWord(dsp56k::MemArea_X, 0x12);
	EXPECT_EQ(dsp.watchedWord(third), std::nullopt);
	dsp.runBatch(16);
	EXPECT_EQ(dsp.watchedWord(third), std::optional<uint32_t>(0x123456));
}
