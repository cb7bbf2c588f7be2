// Priority classes of emulation threads and the one-shot trigger.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "dsp56300/thread_tools.h"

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
