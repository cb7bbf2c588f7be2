// The ring between two threads: every entry arrives once and in order, with
// each side waiting whenever it must (or trying again), a consumer waiting for batches of
// entries among them, however the two threads are scheduled (both on one
// core among them), and release() ends every wait. The serial interfaces'
// rings of frames at their size, the memory they take, and a producer held
// below the capacity.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dsp56300/esai.h"
#include "dsp56300/ring_buffer.h"

namespace
{
	using Ring = dsp56k::RingBuffer<uint64_t, 64>;

	struct RingCase
	{
		const char* name;
		size_t resumeSize;     // 63: as soon as one entry is free
		bool consumerSpins;
		bool producerTries;    // tryPush, yielding while full, instead of push
		bool oneCore;
		bool consumerTries = false;  // tryPopWith, yielding while empty (waiting with pop if it spins), instead of pop
	};

	void pinToCore(std::thread& t, int core)
	{
		cpu_set_t set;
		CPU_ZERO(&set);
		CPU_SET(core, &set);
		pthread_setaffinity_np(t.native_handle(), sizeof set, &set);
	}

	// Runs a consumer and a producer thread to their ends, both on the core
	// this thread is on if oneCore.
	template <class Consume, class Produce>
	void runBoth(bool oneCore, Consume consume, Produce produce)
	{
		std::thread consumer(consume);
		std::thread producer(produce);
		if (oneCore)
		{
			const int core = sched_getcpu();
			pinToCore(consumer, core);
			pinToCore(producer, core);
		}
		producer.join();
		consumer.join();
	}

	TEST(RingBuffer, EveryEntryArrivesOnceInOrderWhateverTheWaits)
	{
		const RingCase cases[] = {
			{"default", 63, false, false, false},
			{"half ring", 32, false, false, false},
			{"consumer spins", 63, true, false, false},
			{"half ring, consumer spins", 32, true, false, false},
			{"producer tries", 32, false, true, false},
			{"default, one core", 63, false, false, true},
			{"half ring, consumer spins, one core", 32, true, false, true},
			{"producer tries, one core", 63, true, true, true},
			// a consumer that tests for an entry without waiting sees each
			// one the producer adds, and wakes a producer asleep on a full ring
			{"consumer tries", 63, false, false, false, true},
			{"consumer tries, producer resumes at half", 32, false, false, false, true},
			{"both try", 63, false, true, false, true},
			{"consumer tries, producer resumes at half, one core", 32, false, false, true, true},
			{"both try, one core", 63, false, true, true, true},
			// a spinning consumer that tests first and waits when it finds
			// nothing, as the serial receivers of a spinning chain do
			{"consumer spins, tries then waits", 63, true, false, false, true},
			{"consumer spins, tries then waits, producer resumes at half", 32, true, false, false, true},
			{"consumer spins, tries then waits, producer tries", 32, true, true, false, true},
			{"consumer spins, tries then waits, one core", 32, true, false, true, true},
		};
		constexpr uint64_t count = 100000;
		for (const auto& c : cases)
		{
			Ring ring;
			ring.setResumeSize(c.resumeSize);
			ring.setConsumerSpins(c.consumerSpins);
			uint64_t wrong = 0, last = 0;
			runBoth(c.oneCore, [&] {
				for (uint64_t i = 1; i <= count; ++i)
				{
					if (!c.consumerTries)
						last = ring.pop();
					else if (c.consumerSpins)
					{
						if (!ring.tryPopWith([&](const uint64_t& v) { last = v; }))
							last = ring.pop();
					}
					else
						while (!ring.tryPopWith([&](const uint64_t& v) { last = v; }))
							sched_yield();
					if (last != i)
						++wrong;
				}
			}, [&] {
				for (uint64_t i = 1; i <= count; ++i)
				{
					if (!c.producerTries)
						ring.push(i);
					else
						while (!ring.tryPush(i))
							sched_yield();
				}
			});
			EXPECT_EQ(wrong, 0u) << c.name;
			EXPECT_EQ(last, count) << c.name;
			EXPECT_TRUE(ring.empty()) << c.name;
		}
	}

	// The consumer waits for a batch of entries at a time and reads each where
	// it lies: every wait ends with the whole batch there. Batches above the
	// producer's resume size are the hard part: a producer asleep on a full
	// ring waits for it to drain to that size, which a consumer that took its
	// batch and waits for the next never does.
	TEST(RingBuffer, BatchWaitsEndWithTheWholeBatchThere)
	{
		struct BatchCase
		{
			const char* name;
			size_t batch;          // above the capacity: waits for a full ring
			size_t resumeSize;
			bool consumerSpins;
			bool oneCore;
		};
		const BatchCase cases[] = {
			{"one", 1, 63, false, false},
			{"sixteen", 16, 63, false, false},
			{"sixteen, producer resumes at half", 16, 32, false, false},
			{"sixteen, consumer spins", 16, 63, true, false},
			{"forty-eight, producer resumes at half", 48, 32, false, false},
			{"whole ring, producer resumes at half", 200, 32, false, false},
			{"whole ring, producer resumes at a quarter, consumer spins", 200, 16, true, false},
			{"sixteen, one core", 16, 63, false, true},
			{"five, consumer spins, one core", 5, 32, true, true},
			{"forty-eight, producer resumes at half, one core", 48, 32, false, true},
			{"whole ring, one core", 200, 63, false, true},
			{"whole ring, producer resumes at half, consumer spins, one core", 200, 32, true, true},
		};
		constexpr uint64_t count = 100000;
		for (const auto& c : cases)
		{
			Ring ring;
			ring.setResumeSize(c.resumeSize);
			ring.setConsumerSpins(c.consumerSpins);
			uint64_t wrong = 0, shortWaits = 0, last = 0;
			runBoth(c.oneCore, [&] {
				uint64_t next = 1;
				while (next <= count)
				{
					const size_t want = size_t(std::min<uint64_t>({c.batch, Ring::capacity(), count - next + 1}));
					if (!ring.waitForSize(want) || ring.size() < want)
						++shortWaits;
					for (size_t i = 0; i < want; ++i, ++next)
					{
						const bool got = ring.popWith([&](const uint64_t& v) { last = v; });
						if (!got || last != next)
							++wrong;
					}
				}
			}, [&] {
				for (uint64_t i = 1; i <= count; ++i)
					ring.pushWith([&](uint64_t& slot) { slot = i; });
			});
			EXPECT_EQ(wrong, 0u) << c.name;
			EXPECT_EQ(shortWaits, 0u) << c.name;
			EXPECT_EQ(last, count) << c.name;
			EXPECT_TRUE(ring.empty()) << c.name;
		}
	}

	// An entry filled in place keeps, beyond what the producer writes, what
	// the entry at that place held before; one read in place is not copied.
	TEST(RingBuffer, EntriesFilledAndReadInPlace)
	{
		dsp56k::RingBuffer<std::array<uint32_t, 4>, 2> ring;
		ASSERT_TRUE(ring.pushWith([](std::array<uint32_t, 4>& e) { e = {1, 2, 3, 4}; }));
		const std::array<uint32_t, 4>* seen = nullptr;
		ASSERT_TRUE(ring.popWith([&](const std::array<uint32_t, 4>& e) { seen = &e; }));
		ASSERT_TRUE(ring.tryPush({5, 6, 7, 8}));
		ASSERT_TRUE(ring.pushWith([](std::array<uint32_t, 4>& e) { e[0] = 9; }));  // the first place again
		EXPECT_EQ(ring.pop(), (std::array<uint32_t, 4>{5, 6, 7, 8}));
		std::array<uint32_t, 4> got{};
		ASSERT_TRUE(ring.popWith([&](const std::array<uint32_t, 4>& e) {
			got = e;
			EXPECT_EQ(&e, seen) << "handed over where it lies";
		}));
		EXPECT_EQ(got, (std::array<uint32_t, 4>{9, 2, 3, 4}));
		// without waiting: nothing handed over while empty, then the entry
		// pushed after that (the second place again), where it lies
		bool called = false;
		EXPECT_FALSE(ring.tryPopWith([&](const std::array<uint32_t, 4>&) { called = true; }));
		EXPECT_FALSE(called);
		ASSERT_TRUE(ring.pushWith([](std::array<uint32_t, 4>& e) { e[1] = 0; }));
		EXPECT_TRUE(ring.tryPopWith([&](const std::array<uint32_t, 4>& e) {
			got = e;
			EXPECT_NE(&e, seen) << "the second place";
		}));
		EXPECT_EQ(got, (std::array<uint32_t, 4>{5, 0, 7, 8}));
		EXPECT_TRUE(ring.empty());
	}

	TEST(RingBuffer, ReleaseEndsBatchWaitsAndTheEntriesThereStayReadable)
	{
		for (const bool spins : {false, true})
		{
			Ring ring;
			ring.setConsumerSpins(spins);
			for (uint64_t i = 1; i <= 3; ++i)
				ASSERT_TRUE(ring.tryPush(i));
			bool complete = true;
			std::thread waiter([&] { complete = ring.waitForSize(10); });
			ring.release();
			waiter.join();
			EXPECT_FALSE(complete) << spins;
			EXPECT_TRUE(ring.waitForSize(3)) << spins;
			uint64_t sum = 0, calls = 0;
			while (ring.popWith([&](const uint64_t& v) { sum += v; ++calls; })) {}
			EXPECT_EQ(sum, 6u) << spins;
			EXPECT_EQ(calls, 3u) << spins;
			EXPECT_FALSE(ring.popWith([&](const uint64_t&) { ++calls; })) << spins;
			EXPECT_EQ(calls, 3u) << "nothing handed over once released and empty";
		}
	}

	TEST(RingBuffer, ReleaseEndsTheWaitsOfBothSides)
	{
		for (const bool spins : {false, true})
		{
			Ring empty;
			empty.setConsumerSpins(spins);
			uint64_t got = 1;
			std::thread consumer([&] { got = empty.pop(); });
			empty.release();
			consumer.join();
			EXPECT_EQ(got, 0u) << spins;

			Ring full;
			full.setResumeSize(32);
			for (uint64_t i = 0; i < Ring::capacity(); ++i)
				ASSERT_TRUE(full.tryPush(i));
			bool pushed = true;
			std::thread producer([&] { pushed = full.push(99); });
			full.release();
			producer.join();
			EXPECT_FALSE(pushed) << spins;
			EXPECT_EQ(full.size(), Ring::capacity()) << spins;
			// restart() takes the release back: the ring works again
			full.restart();
			EXPECT_TRUE(full.push(5));
			EXPECT_EQ(full.pop(), 5u);
			// and empties it also for sides that saw entries before it
			Ring seen;
			for (uint64_t i = 1; i <= 3; ++i)
				ASSERT_TRUE(seen.tryPush(i));
			uint64_t v = 0;
			ASSERT_TRUE(seen.tryPop(v));
			ASSERT_TRUE(seen.tryPush(4));
			seen.restart();
			EXPECT_FALSE(seen.tryPop(v)) << spins;
			for (uint64_t i = 10; i < 10 + Ring::capacity(); ++i)
				ASSERT_TRUE(seen.tryPush(i)) << spins;
			EXPECT_FALSE(seen.tryPush(99)) << spins;
			EXPECT_EQ(seen.pop(), 10u) << spins;
		}
	}
}

namespace
{
	// Resident memory of this process, in bytes (0 where it cannot be read).
	size_t residentBytes()
	{
		FILE* f = std::fopen("/proc/self/statm", "r");
		if (!f)
			return 0;
		unsigned long size = 0, resident = 0;
		const int n = std::fscanf(f, "%lu %lu", &size, &resident);
		std::fclose(f);
		return n == 2 ? size_t(resident) * size_t(sysconf(_SC_PAGESIZE)) : 0;
	}

	using FrameRing = dsp56k::RingBuffer<dsp56k::TxFrame, dsp56k::Audio::RingSize>;

	// A frame of `slots` slots whose words tell the frame's number.
	dsp56k::TxFrame numbered(uint32_t n, uint32_t slots)
	{
		dsp56k::TxFrame f;
		f.slotCount = slots;
		for (uint32_t s = 0; s < slots; ++s)
			f.slots[s][0] = (n + s) & 0xFFFFFF;
		return f;
	}
}

// The serial interfaces' rings hold 32768 frames: as many as the host's
// largest latency (16384 frames) ahead of the DSP and a block as long again.
// A ring that full takes no more, and a producer pushing one more waits for
// the consumer's pop; the frames come out in order, slot counts and slots
// as they went in, however often the ring goes round.
TEST(RingBuffer, AnAudioRingHoldsItsFramesAndKeepsTheirOrderRoundAndRound)
{
	static_assert(dsp56k::Audio::RingSize == 32768);
	auto ring = std::make_unique<FrameRing>();
	constexpr uint32_t N = uint32_t(dsp56k::Audio::RingSize);
	for (uint32_t i = 0; i < N; ++i)
		ASSERT_TRUE(ring->tryPush(numbered(i, 1 + i % 3)));
	EXPECT_TRUE(ring->full());
	EXPECT_FALSE(ring->tryPush(numbered(N, 1))) << "a full ring takes no more";

	// The one more waits for a place: had it not, it would have gone where
	// the first frame lies before that was taken.
	std::thread producer([&] { ring->push(numbered(N, 2)); });
	const dsp56k::TxFrame first = ring->pop();
	producer.join();
	EXPECT_EQ(first.slotCount, 1u);
	EXPECT_EQ(first.slots[0][0], 0u);
	EXPECT_EQ(ring->size(), size_t(N));

	// Then three times round, between two threads.
	constexpr uint32_t total = 4 * N;
	std::thread feeder([&] {
		for (uint32_t i = N + 1; i < total; ++i)
			ring->push(numbered(i, 1 + i % 3));
	});
	uint32_t wrong = 0;
	for (uint32_t i = 1; i < total; ++i)
	{
		const uint32_t slots = i == N ? 2 : 1 + i % 3;
		ring->popWith([&](const dsp56k::TxFrame& f) {
			bool same = f.slotCount == slots;
			for (uint32_t s = 0; same && s < slots; ++s)
				same = f.slots[s][0] == ((i + s) & 0xFFFFFF);
			wrong += same ? 0 : 1;
		});
	}
	feeder.join();
	EXPECT_EQ(wrong, 0u);
	EXPECT_TRUE(ring->empty());
}

// The rings of an interface cost the memory they have reached, not their
// size at once: a machine has interfaces it never uses (a DSP's second
// peripheral block), and tests build many machines. A ring that carries
// frames reaches all of its memory once it has gone round, and takes no
// more however often it goes round again.
TEST(RingBuffer, AnAudioRingTakesMemoryOnlyAsItIsReached)
{
	if (residentBytes() == 0)
		GTEST_SKIP() << "no /proc/self/statm";
	constexpr size_t ringBytes = sizeof(dsp56k::TxFrame) * dsp56k::Audio::RingSize;
	const size_t before = residentBytes();
	std::vector<std::unique_ptr<FrameRing>> rings;
	for (int i = 0; i < 8; ++i)
		rings.push_back(std::make_unique<FrameRing>());
	const size_t built = residentBytes();
	EXPECT_LT(built - std::min(built, before), size_t(4) << 20) << "eight unused rings of " << ringBytes << " bytes each";
	// Round once, then once more: the whole ring, and nothing on top of it the second time.
	uint32_t wrong = 0;
	auto goRound = [&] {
		for (uint32_t i = 0; i < dsp56k::Audio::RingSize; ++i)
		{
			rings[0]->push(numbered(i, 2));
			wrong += rings[0]->pop().slots[1][0] == ((i + 1) & 0xFFFFFF) ? 0 : 1;
		}
	};
	goRound();
	const size_t once = residentBytes();
	goRound();
	const size_t twice = residentBytes();
	EXPECT_EQ(wrong, 0u);
	EXPECT_GT(once - std::min(once, built), ringBytes - (ringBytes / 16)) << "a ring gone round holds its memory";
	EXPECT_LT(once - std::min(once, built), ringBytes + (size_t(4) << 20));
	EXPECT_LT(twice - std::min(twice, once), size_t(1) << 20) << "the second round takes no more";
	// The rings not used still cost nothing.
	EXPECT_LT(twice - std::min(twice, before), ringBytes + (size_t(4) << 20));
}

// Whether the thread sleeps (its state in /proc is S).
static bool taskSleeps(pid_t tid)
{
	std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
	std::string line;
	std::getline(stat, line);
	const auto close = line.rfind(')');
	return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

// A producer held at a fill level below the capacity (a DSP whose program
// reads no input, paced by its output alone) stops there, goes on past it
// for a consumer that waits for more, and at once when the level is raised.
TEST(RingBuffer, AProducerHeldAtAFillLevelGoesOnForABatchOrARaise)
{
	Ring ring;
	ring.setHoldSize(8);
	EXPECT_EQ(ring.holdSize(), 8u);
	for (uint64_t i = 0; i < 8; ++i)
		ASSERT_TRUE(ring.tryPush(i));
	EXPECT_FALSE(ring.tryPush(8)) << "held at 8";

	// The producer runs on by itself; the consumer takes batches of 20.
	std::atomic<uint64_t> pushed{8};
	std::atomic<pid_t> tid{0};
	std::atomic<bool> finished{false};
	std::thread producer([&] {
		tid = static_cast<pid_t>(syscall(SYS_gettid));
		for (uint64_t i = 8; i < 200; ++i)
		{
			if (!ring.push(i))
				break;
			pushed = i + 1;
		}
		finished = true;
	});
	// Ends the test early: the producer let go, then joined.
	auto stop = [&] {
		ring.release();
		producer.join();
	};
	// Waits until the producer sleeps (held) or has pushed all it has.
	auto producerStops = [&] {
		while (tid.load() == 0)
			std::this_thread::yield();
		while (!finished.load() && !taskSleeps(tid.load()))
			std::this_thread::yield();
	};
	uint64_t next = 0, wrong = 0;
	for (int batch = 0; batch < 3; ++batch)
	{
		const bool came = ring.waitForSize(20);
		EXPECT_TRUE(came) << "a batch above the hold level comes";
		if (!came)
			return stop();
		for (int k = 0; k < 20; ++k)
			wrong += ring.pop() == next++ ? 0 : 1;
	}
	EXPECT_EQ(wrong, 0u);
	// Nothing waits for more now: the producer stops at the level again.
	const bool atLevel = ring.waitForSize(8);
	EXPECT_TRUE(atLevel);
	if (!atLevel)
		return stop();
	producerStops();
	EXPECT_FALSE(finished.load()) << "the producer went on to the end";
	EXPECT_EQ(ring.size(), 8u);
	EXPECT_EQ(pushed.load(), next + 8);

	// Raised to the whole ring, the producer fills it without a pop.
	ring.setHoldSize(Ring::capacity());
	while (!ring.full() && pushed.load() < 200)
		std::this_thread::yield();
	EXPECT_TRUE(ring.full());
	while (next < 200)
		wrong += ring.pop() == next++ ? 0 : 1;
	producer.join();
	EXPECT_EQ(wrong, 0u);
	EXPECT_TRUE(ring.empty());
}
