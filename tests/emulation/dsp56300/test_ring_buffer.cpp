// The ring between two threads: every entry arrives once and in order, with
// each side waiting whenever it must, however the two threads are scheduled
// (both on one core among them), and release() ends every wait.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <cstdint>
#include <thread>

#include "dsp56300/ring_buffer.h"

namespace
{
	using Ring = dsp56k::RingBuffer<uint64_t, 64>;

	struct Case
	{
		const char* name;
		size_t resumeSize;     // 63: as soon as one entry is free
		bool consumerSpins;
		bool producerTries;    // tryPush, yielding while full, instead of push
		bool oneCore;
	};

	void pinToCore(std::thread& t, int core)
	{
		cpu_set_t set;
		CPU_ZERO(&set);
		CPU_SET(core, &set);
		pthread_setaffinity_np(t.native_handle(), sizeof set, &set);
	}

	TEST(RingBuffer, EveryEntryArrivesOnceInOrderWhateverTheWaits)
	{
		const Case cases[] = {
			{"default", 63, false, false, false},
			{"half ring", 32, false, false, false},
			{"consumer spins", 63, true, false, false},
			{"half ring, consumer spins", 32, true, false, false},
			{"producer tries", 32, false, true, false},
			{"default, one core", 63, false, false, true},
			{"half ring, consumer spins, one core", 32, true, false, true},
			{"producer tries, one core", 63, true, true, true},
		};
		constexpr uint64_t count = 100000;
		for (const auto& c : cases)
		{
			Ring ring;
			ring.setResumeSize(c.resumeSize);
			ring.setConsumerSpins(c.consumerSpins);
			uint64_t wrong = 0, last = 0;
			std::thread consumer([&] {
				for (uint64_t i = 1; i <= count; ++i)
				{
					last = ring.pop();
					if (last != i)
						++wrong;
				}
			});
			std::thread producer([&] {
				for (uint64_t i = 1; i <= count; ++i)
				{
					if (!c.producerTries)
						ring.push(i);
					else
						while (!ring.tryPush(i))
							sched_yield();
				}
			});
			if (c.oneCore)
			{
				const int core = sched_getcpu();
				pinToCore(consumer, core);
				pinToCore(producer, core);
			}
			producer.join();
			consumer.join();
			EXPECT_EQ(wrong, 0u) << c.name;
			EXPECT_EQ(last, count) << c.name;
			EXPECT_TRUE(ring.empty()) << c.name;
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
		}
	}
}
