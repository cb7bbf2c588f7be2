// The host interface: a firmware booted through the host port echoes words
// from a receive interrupt while running on its own thread.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <map>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include "dsp56300/dsp_thread.h"
#include "dsp56300/logging.h"
#include "dsp_test_helpers.h"
#include "log_line.h"

using namespace dsptest;
using dsp56k::HDI08;

namespace
{
	struct HostMachine
	{
		HostMachine() : mem(0x4000), dsp(mem, &periph, &periphY) {}
		dsp56k::Memory mem;
		dsp56k::Peripherals56362 periph;
		dsp56k::PeripheralsNop periphY;
		dsp56k::DSP dsp;
		HDI08& hdi() { return periph.getHDI08(); }
	};


	struct LogCapture
	{
		LogCapture() { dsp56k::setLogFunction([this](const std::string& l) { lines.push_back(l); }); }
		~LogCapture() { dsp56k::setLogFunction({}); }
		std::vector<std::string> lines;
	};
}

TEST(DspHostPort, BootLoaderTakesLengthAddressAndWords)
{
	LogCapture log;
	HostMachine m;
	dsp56k::DspBoot boot(m.dsp);
	EXPECT_FALSE(boot.hdiWriteTX(3));
	EXPECT_FALSE(boot.hdiWriteTX(0x100));
	EXPECT_EQ(m.dsp.regs().r[0], 0x103u);
	EXPECT_EQ(m.dsp.regs().r[1], 0x100u);
	EXPECT_FALSE(boot.hdiWriteTX(0xA));
	EXPECT_FALSE(boot.hdiWriteTX(0xB));
	EXPECT_TRUE(boot.hdiWriteTX(0xC));
	EXPECT_EQ(m.mem.get(dsp56k::MemArea_P, 0x100), 0xAu);
	EXPECT_EQ(m.mem.get(dsp56k::MemArea_P, 0x102), 0xCu);
	EXPECT_EQ(m.dsp.regs().pc, 0x100u);
	EXPECT_TRUE(boot.hdiWriteTX(0xD)) << "words after the program are not taken";
	EXPECT_EQ(m.mem.get(dsp56k::MemArea_P, 0x103), 0u);
	ASSERT_EQ(log.lines.size(), 3u);
	EXPECT_EQ(logMessage(log.lines[0]), "Write HDI08 HPCR 000040") << "the boot loader enables the host port";
	EXPECT_EQ(logMessage(log.lines[1]), "DSP Boot: 3 words, initial PC 000100");
	EXPECT_EQ(logMessage(log.lines[2]), "DSP Boot: finished");
}

TEST(DspHostPort, BootLoaderEnablesTheHostPortOfEitherPeripheralBlock)
{
	// A DSP56303 boots through its host port just like a DSP56362.
	dsp56k::Memory mem(0x4000);
	dsp56k::Peripherals56303 periph;
	dsp56k::PeripheralsNop periphY;
	dsp56k::DSP dsp(mem, &periph, &periphY);
	ASSERT_EQ(periph.getHDI08().readPortControlRegister(), 0u);
	dsp56k::DspBoot boot(dsp);
	EXPECT_EQ(periph.getHDI08().readPortControlRegister(), 0x40u);
	EXPECT_FALSE(boot.hdiWriteTX(1));
	EXPECT_FALSE(boot.hdiWriteTX(0x40));
	EXPECT_TRUE(boot.hdiWriteTX(0x123456));
	EXPECT_EQ(mem.get(dsp56k::MemArea_P, 0x40), 0x123456u);
	EXPECT_EQ(dsp.regs().pc, 0x40u);

	// Without a host port there is nothing to enable, and loading still works.
	dsp56k::Memory mem2(0x4000);
	dsp56k::PeripheralsNop nopX, nopY;
	dsp56k::DSP bare(mem2, &nopX, &nopY);
	dsp56k::DspBoot boot2(bare);
	EXPECT_FALSE(boot2.hdiWriteTX(1));
	EXPECT_FALSE(boot2.hdiWriteTX(0x10));
	EXPECT_TRUE(boot2.hdiWriteTX(7));
	EXPECT_EQ(mem2.get(dsp56k::MemArea_P, 0x10), 7u);
}

TEST(DspHostPort, BootedFirmwareEchoesHostWordsFromItsOwnThread)
{
	LogCapture log;
	HostMachine m;
	dsp56k::DspBoot boot(m.dsp);
	const auto words = programWords("echo");
	ASSERT_FALSE(words.empty());
	const uint32_t length = words.rbegin()->first + 1;
	boot.hdiWriteTX(length);
	boot.hdiWriteTX(0);
	bool started = false;
	for (uint32_t a = 0; a < length; ++a)
	{
		const auto it = words.find(a);
		started = boot.hdiWriteTX(it == words.end() ? 0 : it->second);
	}
	ASSERT_TRUE(started);
	EXPECT_EQ(m.dsp.regs().pc, 0u);

	m.hdi().setRxMinInterval(0);
	dsp56k::DSPThread thread(m.dsp, "test", dsp56k::ThreadPriority::Normal);
	for (uint32_t v : {0x000010u, 0x7FFFFEu, 0xFFFFFFu, 0x123456u})
	{
		m.hdi().writeRX(&v, 1);
		EXPECT_EQ(m.hdi().readTX(), (v + 1) & 0xFFFFFF);
	}
	// A burst: all words queue in the ring and come back in order.
	std::vector<uint32_t> burst(300);
	for (uint32_t i = 0; i < burst.size(); ++i)
		burst[i] = i * 3;
	m.hdi().writeRX(burst.data(), burst.size());
	for (uint32_t i = 0; i < burst.size(); ++i)
		ASSERT_EQ(m.hdi().readTX(), i * 3 + 1);
	thread.join();
	EXPECT_GT(m.dsp.regs().r[5], 0u) << "the main program ran between the interrupts";
}

TEST(DspHostPort, ReceiveRules)
{
	HostMachine m;
	auto& hdi = m.hdi();
	m.dsp.regs().sr &= ~(3u << dsp56k::SR_I0);
	const uint32_t two[2] = {0x111111, 0x222222};
	hdi.writeRX(two, 2);
	hdi.writeControlRegister(1u << HDI08::HCR_HRIE);

	// Host port disabled: nothing is raised whatever waits.
	EXPECT_EQ(hdi.exec(), 0x4000u);
	EXPECT_FALSE(m.dsp.hasPendingInterrupts());

	hdi.writePortControlRegister(1u << HDI08::HPCR_HEN);
	m.dsp.regs().instructions = 1000;
	EXPECT_EQ(hdi.exec(), 0u);
	EXPECT_TRUE(m.dsp.hasPendingInterrupts());
	// The next word waits until the DSP took the first and the minimum distance passed.
	EXPECT_EQ(hdi.exec(), 0x4000u);
	EXPECT_EQ(hdi.readRX(dsp56k::Btst_pp), 0x111111u) << "a bit test does not take the word";
	EXPECT_EQ(hdi.readStatusRegister() & 1, 1u);
	EXPECT_EQ(hdi.readRX(dsp56k::Movep_Spp), 0x111111u);
	m.dsp.regs().instructions = 1050;
	EXPECT_EQ(hdi.exec(), 150u);
	m.dsp.regs().instructions = 1200;
	EXPECT_EQ(hdi.exec(), 0u);
	EXPECT_EQ(hdi.readRX(dsp56k::Movep_Spp), 0x222222u);
	EXPECT_EQ(hdi.readStatusRegister() & 1, 0u);
	EXPECT_EQ(hdi.readRX(dsp56k::Movep_Spp), 0u) << "reading an empty port gives 0";

	hdi.setHostFlags(true, false);
	EXPECT_EQ((hdi.readStatusRegister() >> HDI08::HSR_HF0) & 3, 1u);
	hdi.writeControlRegister(1u << HDI08::HCR_HF3);
	EXPECT_TRUE(hdi.hf3());
	EXPECT_FALSE(hdi.hf2());
}

TEST(DspHostPort, HostCommandsComeFromAnotherThread)
{
	HostMachine m;
	m.mem.set(dsp56k::MemArea_P, 0x40, 0x0C0040);	// jmp <$40
	m.mem.set(dsp56k::MemArea_P, 0x70, 0x205D00);	// move (r5)+   (host command vector, fast)
	m.dsp.regs().pc = 0x40;
	m.dsp.regs().sr &= ~(3u << dsp56k::SR_I0);
	dsp56k::DSPThread thread(m.dsp, nullptr, dsp56k::ThreadPriority::Normal);
	for (int i = 0; i < 40; ++i)
		m.hdi().injectHostCommand(0x70);
	while (true)
	{
		std::lock_guard lock(thread.batchMutex());
		if (m.dsp.regs().r[5] == 40)
			break;
	}
	thread.join();
	EXPECT_EQ(m.dsp.regs().r[5], 40u);
	EXPECT_EQ(thread.threadName(), "DSP");
}

TEST(DspHostPort, HaltRunsFunctionsOnTheStoppedDspThread)
{
	HostMachine m;
	m.mem.set(dsp56k::MemArea_P, 0x40, 0x205D00);	// loop: move (r5)+
	m.mem.set(dsp56k::MemArea_P, 0x41, 0x0C0040);	// jmp <loop
	m.dsp.regs().pc = 0x40;
	dsp56k::HaltDSP halt(m.dsp);
	// R5 as the DSP thread leaves it after each batch (it runs no batch while halted).
	std::atomic<uint32_t> r5Seen{0};
	dsp56k::DSPThread thread(m.dsp, "A", dsp56k::ThreadPriority::Normal,
							 [&](uint32_t) { r5Seen.store(m.dsp.regs().r[5]); });

	halt.haltDSP(true);
	EXPECT_TRUE(halt.isInHalt());
	halt.haltDSP(true);	// nested: only counts
	const uint32_t r5 = m.dsp.regs().r[5];
	std::thread::id ranOn;
	std::atomic<bool> ran{false};
	halt.wakeUp([&] {
		ranOn = std::this_thread::get_id();
		ran = true;
	});
	while (!ran)
		std::this_thread::yield();
	EXPECT_TRUE(ranOn != std::this_thread::get_id()) << "the function ran on the DSP thread";
	EXPECT_EQ(m.dsp.regs().r[5], r5) << "the DSP stands still while halted";
	EXPECT_TRUE(halt.resumeDSP());
	EXPECT_EQ(m.dsp.regs().r[5], r5) << "one resume of two halts keeps it halted";
	EXPECT_TRUE(halt.resumeDSP());
	EXPECT_FALSE(halt.resumeDSP());
	while (r5Seen.load() <= r5)
		std::this_thread::yield();
	bool direct = false;
	halt.wakeUp([&] { direct = true; });
	EXPECT_TRUE(direct) << "a running DSP calls the function at once";
	thread.join();
	EXPECT_EQ(thread.threadName(), "DSP A");
}

// Whether the thread sleeps (its state in /proc is S).
static bool sleeping(pid_t tid)
{
	std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
	std::string line;
	std::getline(stat, line);
	const auto close = line.rfind(')');
	return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// A halt that waits for a DSP whose thread never takes it (terminated
// first, or terminated while the halt waits) returns once the DSP is
// terminated.
TEST(DspHostPort, AWaitingHaltReturnsWhenTheDspIsTerminated)
{
	for (const bool before : {true, false})
	{
		SCOPED_TRACE(before ? "terminated before the halt" : "terminated while it waits");
		HostMachine m;
		dsp56k::HaltDSP halt(m.dsp);	// no DSP thread: nothing acknowledges it
		if (before)
			m.dsp.terminate();
		std::promise<void> returned;
		std::atomic<pid_t> tid{0};
		std::thread waiter([&] {
			tid = static_cast<pid_t>(syscall(SYS_gettid));
			halt.haltDSP(true);
			returned.set_value();
		});
		auto done = returned.get_future();
		if (!before)
		{
			// terminated once the halt sleeps in its wait
			while (tid == 0)
				std::this_thread::yield();
			while (done.wait_for(std::chrono::seconds(0)) != std::future_status::ready && !sleeping(tid))
				std::this_thread::yield();
			m.dsp.terminate();
		}
		const bool ok = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
		if (!ok)
		{
			ADD_FAILURE() << "the halt still waits on a terminated DSP";
			std::_Exit(1);	// the waiter holds this test's objects
		}
		waiter.join();
		EXPECT_TRUE(halt.isHalted());
	}
}

TEST(DspHostPort, ScopedResumeLetsAHaltedDspRunForTheScope)
{
	HostMachine m;
	m.mem.set(dsp56k::MemArea_P, 0x40, 0x205D00);	// loop: move (r5)+
	m.mem.set(dsp56k::MemArea_P, 0x41, 0x0C0040);	// jmp <loop
	m.dsp.regs().pc = 0x40;
	dsp56k::HaltDSP halt(m.dsp);
	std::atomic<uint32_t> r5Seen{0};
	dsp56k::DSPThread thread(m.dsp, nullptr, dsp56k::ThreadPriority::Normal,
							 [&](uint32_t) { r5Seen.store(m.dsp.regs().r[5]); });
	EXPECT_EQ(thread.threadName(), "DSP");

	halt.haltDSP(true);
	const uint32_t r5 = m.dsp.regs().r[5];
	{
		dsp56k::ScopedResumeDSP run(halt);
		EXPECT_FALSE(halt.isHalted());
		while (r5Seen.load() <= r5)
			std::this_thread::yield();
	}
	EXPECT_TRUE(halt.isHalted()) << "the end of the scope halts it again";
	while (!halt.isInHalt())
		std::this_thread::yield();
	std::atomic<bool> ran{false};
	std::atomic<uint32_t> r5Then{0};
	halt.wakeUp([&] {
		r5Then = m.dsp.regs().r[5];
		ran = true;
	});
	while (!ran)
		std::this_thread::yield();
	EXPECT_EQ(m.dsp.regs().r[5], r5Then.load()) << "halted again: the loop stands";
	EXPECT_TRUE(halt.resumeDSP());

	// On a running DSP the scope changes nothing.
	{
		dsp56k::ScopedResumeDSP run(halt);
	}
	EXPECT_FALSE(halt.isHalted());
	thread.join();
}

TEST(DspHostPort, DebuggersAttachToTheThreadAndReachTheDspWhenItStops)
{
	struct Debugger : dsp56k::DebuggerInterface
	{
		void onAttach(dsp56k::DSP&) override { events += "a"; }
		void onDetach(dsp56k::DSP&) override { events += "d"; }
		std::string events;
	};
	HostMachine m;
	m.mem.set(dsp56k::MemArea_P, 0x40, 0x0C0040);	// jmp <$40
	m.dsp.regs().pc = 0x40;

	// One given to the constructor is attached at once and let go by join.
	auto owned = std::make_shared<Debugger>();
	std::weak_ptr<Debugger> ownedLeft = owned;
	{
		dsp56k::DSPThread thread(m.dsp, "A", owned, dsp56k::ThreadPriority::Normal, {});
		EXPECT_EQ(owned->dspThread(), &thread);
		Debugger* raw = owned.get();
		owned.reset();
		EXPECT_FALSE(ownedLeft.expired()) << "the thread keeps what it was given";
		thread.join();
		EXPECT_EQ(raw->dspThread(), nullptr) << "join detaches the debugger it owns";
		EXPECT_TRUE(ownedLeft.expired()) << "and lets it go";
		thread.join();	// a second join does nothing
	}
	EXPECT_EQ(m.dsp.getDebugger(), nullptr);

	// Attached later: a new one replaces the old; detaching another changes nothing.
	Debugger one, two;
	HostMachine m2;
	m2.mem.set(dsp56k::MemArea_P, 0x40, 0x0C0040);
	m2.dsp.regs().pc = 0x40;
	dsp56k::DSPThread thread(m2.dsp, "B", dsp56k::ThreadPriority::Normal);
	thread.setDebugger(&one);
	EXPECT_EQ(one.dspThread(), &thread);
	thread.setDebugger(&two);
	EXPECT_EQ(one.dspThread(), nullptr);
	EXPECT_EQ(two.dspThread(), &thread);
	thread.detachDebugger(&one);
	EXPECT_EQ(two.dspThread(), &thread);
	EXPECT_EQ(m2.dsp.getDebugger(), nullptr) << "the DSP is not told while its thread runs";
	// When the thread's loop ends the DSP is given the attached debugger.
	thread.join();
	EXPECT_EQ(m2.dsp.getDebugger(), &two);
	EXPECT_EQ(two.events, "a");
	EXPECT_EQ(one.events, "");
	thread.detachDebugger(&two);
	EXPECT_EQ(two.dspThread(), nullptr);
	m2.dsp.setDebugger(nullptr);
}

TEST(DspHostPort, ThreadNamesAndWorkgroupGeneration)
{
	HostMachine m;
	m.mem.set(dsp56k::MemArea_P, 0x40, 0x0C0040);	// jmp <$40
	m.dsp.regs().pc = 0x40;
	std::atomic<bool> named{false};
	std::string seen;
	{
		dsp56k::DSPThread thread(m.dsp, "DSP A", dsp56k::ThreadPriority::Normal);
		thread.setCallback([&](uint32_t) {
			if (!named)
			{
				seen = dsp56k::getCurrentThreadName();
				named = true;
			}
		});
		while (!named)
			std::this_thread::yield();
		thread.join();
	}
	// Linux keeps fifteen characters of a thread name.
	EXPECT_EQ(seen, std::string("DSP DSP A").substr(0, 15));

	dsp56k::AudioWorkgroup wg(false);
	const uint32_t before = wg.generation();
	dsp56k::AudioWorkgroup::set(11, 48000, 64);
	wg.rejoinIfChanged();
	EXPECT_EQ(wg.generation(), before + 1);
	dsp56k::AudioWorkgroup::set(0, 0, 0);
}

TEST(DspHostPort, HostFlagsWaitForTheWordsSentBefore)
{
	HostMachine m;
	auto& hdi = m.hdi();
	const uint32_t words[3] = {1, 2, 3};
	hdi.writeRX(words, 3);

	// flags as they are: no wait although words are queued
	hdi.setHostFlagsWithWait(false, false);
	EXPECT_EQ(hdi.rxCount(), 3u);

	std::atomic<bool> done{false};
	std::thread host([&] {
		hdi.setHostFlagsWithWait(true, true);
		done = true;
	});
	// while any word is unread the flags stay as they were
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ((hdi.readStatusRegister() >> HDI08::HSR_HF0) & 3, 0u);
		EXPECT_FALSE(done.load());
		EXPECT_EQ(hdi.readRX(dsp56k::Movep_Spp), words[i]);
	}
	host.join();
	EXPECT_EQ((hdi.readStatusRegister() >> HDI08::HSR_HF0) & 3, 3u);
	hdi.waitUntilBufferEmpty();
	// a DSP shut down ends the wait although words are unread
	hdi.writeRX(words, 2);
	hdi.terminate();
	hdi.waitUntilBufferEmpty();
	EXPECT_EQ(hdi.rxCount(), 2u);
}

TEST(DspHostPort, HostCommandQueueReportsFull)
{
	HostMachine m;
	auto& hdi = m.hdi();
	for (int i = 0; i < 32; ++i)
	{
		EXPECT_FALSE(hdi.hostCommandsFull()) << i;
		hdi.injectHostCommand(0x64);
	}
	EXPECT_TRUE(hdi.hostCommandsFull());
	m.dsp.processExternalInterrupts();
	EXPECT_FALSE(hdi.hostCommandsFull());
	EXPECT_FALSE(hdi.hasDmaReceiveTrigger());
}

TEST(DspHostPort, RegisterWritesAndEmptyReadsAreLogged)
{
	LogCapture log;
	HostMachine m;
	auto& hdi = m.hdi();
	m.dsp.regs().pc = 0x123;
	log.lines.clear();
	hdi.writePortControlRegister(0x40);
	m.periph.write(0xFFFFC8, 0x00000F);
	EXPECT_EQ(m.periph.read(0xFFFFC8, dsp56k::Nop), 0x00000Fu);
	EXPECT_EQ(hdi.readRX(dsp56k::Movep_Spp), 0u);
	ASSERT_EQ(log.lines.size(), 4u);
	EXPECT_EQ(logMessage(log.lines[0]), "Write HDI08 HPCR 000040");
	EXPECT_EQ(logMessage(log.lines[1]), "Write HDDR: 00000f");
	EXPECT_EQ(logMessage(log.lines[2]), "Read HDDR: 00000f");
	EXPECT_EQ(logMessage(log.lines[3]), "Empty read, PC=000123, processingMode=0");
	// a program that keeps reading an empty port is reported a few times only
	for (int i = 0; i < 100; ++i)
		hdi.readRX(dsp56k::Movep_Spp);
	EXPECT_LT(log.lines.size(), 30u);
}

TEST(DspHostPort, TransmitInterruptsInEitherTransmitMode)
{
	struct Case
	{
		const char* name;
		bool buffered;
	};
	for (const Case c : {Case{"buffered", true}, Case{"one word", false}})
	{
		SCOPED_TRACE(c.name);
		HostMachine m;
		auto& hdi = m.hdi();
		hdi.setBufferedTransmit(c.buffered);
		hdi.writePortControlRegister(1u << HDI08::HPCR_HEN);
		auto transmitRaised = [&] { return m.dsp.hasPendingInterrupt(HDI08::VectorTransmit, HDI08::VectorTransmit); };
		// Enabling the interrupt while the register is empty raises it once, at the next run.
		ASSERT_NE(hdi.readStatusRegister() & (1u << HDI08::HSR_HTDE), 0u);
		hdi.writeControlRegister(1u << HDI08::HCR_HTIE);
		EXPECT_FALSE(transmitRaised());
		hdi.exec();
		EXPECT_TRUE(transmitRaised());
		// served: a fast interrupt of two NOPs
		m.dsp.regs().sr &= ~(3u << dsp56k::SR_I0);
		for (int i = 0; i < 16 && m.dsp.hasPendingInterrupts(); ++i)
			m.dsp.exec();
		ASSERT_FALSE(transmitRaised());
		hdi.exec();
		EXPECT_FALSE(transmitRaised()) << "once";

		// A word written: in buffered mode the next run answers it at once;
		// with one word the answer waits until the host has read it.
		hdi.writeTX(0x123456);
		EXPECT_EQ(hdi.readStatusRegister() & (1u << HDI08::HSR_HTDE), 0u);
		hdi.exec();
		EXPECT_EQ(transmitRaised(), c.buffered);
		EXPECT_EQ(hdi.readTX(), 0x123456u);
		if (!c.buffered)
		{
			hdi.exec();
			EXPECT_TRUE(transmitRaised());
		}
		EXPECT_NE(hdi.readStatusRegister() & (1u << HDI08::HSR_HTDE), 0u);
	}
}
