// Priority classes of emulation threads and the one-shot trigger.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include <string>
#include <vector>

#include "dsp56300/logging.h"
#include "dsp56300/thread_tools.h"

#include "log_line.h"

TEST(DspThreadTools, PriorityOutsideTheClassesIsRefused)
{
	// on a thread of its own, so that the test's thread keeps its niceness
	std::thread t([] {
		const pid_t tid = pid_t(syscall(SYS_gettid));
		ASSERT_TRUE(dsp56k::setCurrentThreadPriority(dsp56k::ThreadPriority::Low));
		const int before = getpriority(PRIO_PROCESS, tid);
		EXPECT_FALSE(dsp56k::setCurrentThreadPriority(dsp56k::ThreadPriority(3)));
		EXPECT_FALSE(dsp56k::setCurrentThreadPriority(dsp56k::ThreadPriority(-3)));
		EXPECT_EQ(getpriority(PRIO_PROCESS, tid), before);
	});
	t.join();
}

TEST(DspThreadTools, TwoNotificationsLetOneWaitPass)
{
	dsp56k::TriggerDefault trigger;
	trigger.notify();
	trigger.notify();
	trigger.wait();  // passes at once
	std::atomic<bool> passed{false};
	std::thread waiter([&] {
		trigger.wait();
		passed = true;
	});
	// the second wait holds until the next notification
	EXPECT_FALSE(passed.load());
	trigger.notify();
	waiter.join();
	EXPECT_TRUE(passed.load());
}

TEST(DspThreadTools, AConditionVariableLosesNoNotification)
{
	// Many hand-overs back and forth: a notification that comes between a
	// side's check of its turn and its sleep must still wake it.
	std::mutex mutex;
	dsp56k::ConditionVariable cv;
	uint32_t turn = 0;
	constexpr uint32_t rounds = 20000;
	std::thread other([&] {
		std::unique_lock lock(mutex);
		for (uint32_t i = 0; i < rounds; ++i)
		{
			cv.wait(lock, [&] { return (turn & 1) == 1; });
			++turn;
			cv.notify_all();
		}
	});
	{
		std::unique_lock lock(mutex);
		for (uint32_t i = 0; i < rounds; ++i)
		{
			cv.wait(lock, [&] { return (turn & 1) == 0; });
			++turn;
			cv.notify_one();
		}
		cv.wait(lock, [&] { return turn == 2 * rounds; });
	}
	other.join();
	EXPECT_EQ(turn, 2 * rounds);
}

namespace
{
	struct ToolsLog
	{
		ToolsLog() { dsp56k::setLogFunction([this](const std::string& l) { lines.push_back(dsptest::logMessage(l)); }); }
		~ToolsLog() { dsp56k::setLogFunction({}); }
		size_t count(const std::string& prefix) const
		{
			size_t n = 0;
			for (const auto& l : lines)
				n += l.compare(0, prefix.size(), prefix) == 0;
			return n;
		}
		std::vector<std::string> lines;
	};
}

TEST(DspThreadTools, RealTimeBudgetsAreLoggedOrTheRefusal)
{
	// The budget in microseconds when the system grants real time, the
	// system's error code when it refuses (a process without the right).
	const struct
	{
		int32_t rate, block;
		const char* granted;
	} cases[] = {
		{44100, 512, "Set thread realtime parameters: period=11609.98 us, computation=5804.99 us, constraint=11609.98 us"},
		{48000, 32, "Set thread realtime parameters: period=666.67 us, computation=333.33 us, constraint=666.67 us"},
		{1000, 200, "Set thread realtime parameters: period=200000.00 us, computation=25000.00 us, constraint=50000.00 us"},
		{0, 0, "Set thread realtime parameters: period=0.00 us, computation=23219.95 us, constraint=46439.91 us"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.granted);
		std::thread t([&] {
			ToolsLog log;
			const bool granted = dsp56k::setCurrentThreadRealtimeParameters(c.rate, c.block);
			ASSERT_EQ(log.lines.size(), 1u);
			if (granted)
				EXPECT_EQ(log.lines[0], c.granted);
			else
			{
				const std::string refused = "Failed to set thread realtime parameters, error code ";
				ASSERT_EQ(log.lines[0].compare(0, refused.size(), refused), 0) << log.lines[0];
				const std::string code = log.lines[0].substr(refused.size());
				EXPECT_FALSE(code.empty());
				EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos) << code;
				EXPECT_NE(code, "0");
			}
			EXPECT_EQ(dsp56k::getCurrentThreadPriorityRaw() == 0x21u, granted);
		});
		t.join();
	}
}

TEST(DspThreadTools, PriorityClassesByTheirValues)
{
	std::thread t([] {
		ToolsLog log;
		// lowering a thread's priority needs no right
		EXPECT_TRUE(dsp56k::setCurrentThreadPriority(dsp56k::ThreadPriority::Low));
		EXPECT_EQ(dsp56k::getCurrentThreadPriorityRaw(), 0x11u);
		dsp56k::setCurrentThreadPriorityRaw(0);  // sets nothing
		EXPECT_EQ(dsp56k::getCurrentThreadPriorityRaw(), 0x11u);
		dsp56k::setCurrentThreadPriorityRaw(0x09);
		EXPECT_EQ(dsp56k::getCurrentThreadPriorityRaw(), 0x09u);
		EXPECT_EQ(log.count("Failed to set thread QOS class to "), 0u);
		// raising it again may be refused: then it is logged with the class
		const bool raised = dsp56k::setCurrentThreadPriority(dsp56k::ThreadPriority::High);
		EXPECT_EQ(log.count("Failed to set thread QOS class to 0x19: "), raised ? 0u : 1u);
		EXPECT_EQ(dsp56k::getCurrentThreadPriorityRaw(), raised ? 0x19u : 0x09u);
	});
	t.join();
}

TEST(DspThreadTools, MembersFollowTheHostsWorkgroup)
{
	dsp56k::AudioWorkgroup::set(0, 0, 0);
	std::thread t([] {
		ToolsLog log;
		dsp56k::AudioWorkgroup member(true), plain(false);
		const uint32_t g0 = dsp56k::AudioWorkgroup::currentGeneration();
		dsp56k::AudioWorkgroup::set(7, 48000, 256);
		EXPECT_EQ(dsp56k::AudioWorkgroup::currentGeneration(), g0 + 1);
		dsp56k::AudioWorkgroup::set(7, 48000, 256);
		EXPECT_EQ(dsp56k::AudioWorkgroup::currentGeneration(), g0 + 1) << "the same workgroup keeps the generation";

		plain.rejoinIfChanged();
		EXPECT_EQ(plain.generation(), g0 + 1);
		EXPECT_EQ(plain.joinedWorkgroup(), 0u) << "a member without real time joins nothing";
		EXPECT_TRUE(log.lines.empty());

		member.rejoinIfChanged();
		EXPECT_EQ(member.joinedWorkgroup(), 7u);
		EXPECT_EQ(log.count("Joined the audio workgroup of the host, 256 frames at 48000 Hz"), 1u);
		EXPECT_EQ(log.count("Set thread realtime parameters: period=5333.33 us") +
					  log.count("Failed to set thread realtime parameters, error code "),
				  1u);

		// a new block size: the budget changes, the membership stays
		log.lines.clear();
		dsp56k::AudioWorkgroup::set(7, 48000, 128);
		member.rejoinIfChanged();
		EXPECT_EQ(member.joinedWorkgroup(), 7u);
		EXPECT_EQ(log.count("Joined the audio workgroup"), 0u);
		EXPECT_EQ(log.count("Set thread realtime parameters: period=2666.67 us") +
					  log.count("Failed to set thread realtime parameters, error code "),
				  1u);

		log.lines.clear();
		dsp56k::AudioWorkgroup::set(0, 0, 0);
		member.rejoinIfChanged();
		EXPECT_EQ(member.joinedWorkgroup(), 0u);
		EXPECT_EQ(log.count("Left the audio workgroup of the host"), 1u);
		member.leave();  // left already: nothing more
		EXPECT_EQ(log.count("Left the audio workgroup of the host"), 1u);
		dsp56k::setCurrentThreadPriority(dsp56k::ThreadPriority::Normal);
	});
	t.join();
}

TEST(DspThreadTools, AMemberStartedDuringTheHostsStreamJoinsAtOnce)
{
	// A thread started after the host announced its stream (a track added
	// while playing) takes the stream's budget before its first batch, not
	// at the next change of the format.
	dsp56k::AudioWorkgroup::set(9, 44100, 512);
	const struct
	{
		dsp56k::ThreadPriority priority;
		bool joins;
	} cases[] = {{dsp56k::ThreadPriority::Highest, true}, {dsp56k::ThreadPriority::Normal, false}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(int(c.priority));
		std::thread t([&] {
			ToolsLog log;
			{
				dsp56k::AudioWorkgroup member(c.priority);
				EXPECT_EQ(member.joinedWorkgroup(), c.joins ? 9u : 0u);
				EXPECT_EQ(log.count("Joined the audio workgroup of the host, 512 frames at 44100 Hz"), c.joins ? 1u : 0u);
				// the class's default budget, then the stream's
				const size_t granted = log.count("Set thread realtime parameters: ");
				EXPECT_EQ(granted + log.count("Failed to set thread realtime parameters, error code "), c.joins ? 2u : 0u);
				if (granted == 2)
					EXPECT_EQ(log.count("Set thread realtime parameters: period=11609.98 us"), 1u);
				member.rejoinIfChanged();  // nothing new
				EXPECT_EQ(log.count("Joined the audio workgroup"), c.joins ? 1u : 0u);
			}
			EXPECT_EQ(log.count("Left the audio workgroup of the host"), c.joins ? 1u : 0u);
			dsp56k::setCurrentThreadPriority(dsp56k::ThreadPriority::Normal);
		});
		t.join();
	}
	dsp56k::AudioWorkgroup::set(0, 0, 0);
}

TEST(DspThreadTools, TheHighestClassLogsARefusalOnlyWhenNothingWasSet)
{
	// From a higher nice value (which a process without the right cannot
	// lower again) the highest class asks for real time first: granted, no
	// refusal of the class is logged.
	std::thread t([] {
		const pid_t tid = pid_t(syscall(SYS_gettid));
		ASSERT_TRUE(dsp56k::setCurrentThreadPriority(dsp56k::ThreadPriority::Low));
		ToolsLog log;
		const bool set = dsp56k::setCurrentThreadPriority(dsp56k::ThreadPriority::Highest);
		const bool realtime = dsp56k::getCurrentThreadPriorityRaw() == 0x21u;
		const bool niceZero = getpriority(PRIO_PROCESS, tid) == 0;
		EXPECT_EQ(set, realtime || niceZero);
		EXPECT_EQ(log.count("Failed to set thread QOS class to 0x21: "), set ? 0u : 1u);
		if (realtime)
			EXPECT_EQ(log.count("Set thread realtime parameters: "), 1u);
		dsp56k::setCurrentThreadPriority(dsp56k::ThreadPriority::Normal);
	});
	t.join();
}
