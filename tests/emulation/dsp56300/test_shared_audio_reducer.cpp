// Frames of two DSPs combined once both have delivered them.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp56300/shared_audio_reducer.h"

namespace
{
	using ReducerFrame = std::array<int32_t, 4>;
	using Reducer = dsp56k::SharedAudioReducer<ReducerFrame, 16, 2>;

	// Shared by the reducer's callback and the test's own checks, so size() takes the lock too;
	// the tests read frames directly only once no other thread is delivering.
	struct Collected
	{
		std::mutex mutex;
		std::vector<std::pair<uint64_t, ReducerFrame>> frames;
		size_t size()
		{
			std::lock_guard l(mutex);
			return frames.size();
		}
	};

	// Each element shows a different mistake. For index 3 the producers give {3, 3, -3, 1} and {3,
	// 1003, -3, 1}, summing to {6, 1006, -6, 2}: the last element counts the contributions and the
	// 1000 proves that producer 1 took part.
	ReducerFrame frameOf(int32_t producer, int32_t index) { return {index, producer * 1000 + index, -index, 1}; }

	// Waits (briefly) until cond holds.
	template <typename F> bool eventually(F cond)
	{
		// Gives up after 2000 sleeps of a millisecond, so a producer that stays blocked fails the
		// test.
		for (int i = 0; i < 2000 && !cond(); ++i)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return cond();
	}
}

TEST(DspSharedAudioReducer, AProducerSixteenFramesAheadWaitsForTheSlowOne)
{
	Collected out;
	Reducer reducer([&](uint64_t index, const ReducerFrame& f) {
		std::lock_guard l(out.mutex);
		out.frames.emplace_back(index, f);
	});
	ASSERT_EQ(reducer.addProducer(), 0u);
	ASSERT_EQ(reducer.addProducer(), 1u);
	// With both places taken the call returns 2, an index that no producer holds.
	EXPECT_EQ(reducer.addProducer(), 2u) << "only two places";

	for (int32_t i = 0; i < 16; ++i)
		reducer.addFrame(0, frameOf(0, i));
	EXPECT_EQ(out.size(), 0u);

	std::atomic<bool> seventeenthIn{false};
	// Frame 16 finds all 16 places taken, so this call blocks and needs a thread of its own.
	std::thread fast([&] {
		reducer.addFrame(0, frameOf(0, 16));
		seventeenthIn = true;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(30));
	// EXPECT and not ASSERT: returning here would destroy a thread that is still joinable, which
	// ends the whole process.
	EXPECT_FALSE(seventeenthIn) << "frame 16 must wait for frame 0 of the other producer";

	reducer.addFrame(1, frameOf(1, 0));
	EXPECT_TRUE(eventually([&] { return seventeenthIn.load(); }));
	fast.join();
	ASSERT_EQ(out.size(), 1u);
	EXPECT_EQ(out.frames[0].first, 0u);
	EXPECT_EQ(out.frames[0].second, (ReducerFrame{0, 1000, 0, 2})) << "element-wise sum";

	// Producer 0 has delivered frames 0 to 16 by now, so each of these calls completes one frame:
	// 1 + 16 = 17 in all.
	for (int32_t i = 1; i <= 16; ++i)
		reducer.addFrame(1, frameOf(1, i));
	ASSERT_EQ(out.size(), 17u);
	for (int32_t i = 0; i <= 16; ++i)
	{
		EXPECT_EQ(out.frames[size_t(i)].first, uint64_t(i));
		EXPECT_EQ(out.frames[size_t(i)].second, (ReducerFrame{2 * i, 1000 + 2 * i, -2 * i, 2}));
	}
}

TEST(DspSharedAudioReducer, TwoThreadsDeliverEveryFrameInOrder)
{
	std::vector<uint64_t> indices;
	bool sumsRight = true;
	// No lock here: the test reads both variables only after the joins, and relies on the reducer
	// never running two callbacks at once.
	Reducer reducer([&](uint64_t index, const ReducerFrame& f) {
		indices.push_back(index);
		sumsRight = sumsRight && f == ReducerFrame{2 * int32_t(index), 1000 + 2 * int32_t(index), -2 * int32_t(index), 2};
	});
	reducer.addProducer();
	reducer.addProducer();
	constexpr int32_t Count = 5000;
	auto produce = [&](int32_t p) {
		for (int32_t i = 0; i < Count; ++i)
			reducer.addFrame(uint32_t(p), frameOf(p, i));
	};
	std::thread a(produce, 0), b(produce, 1);
	a.join();
	b.join();
	ASSERT_EQ(indices.size(), size_t(Count));
	for (size_t i = 0; i < indices.size(); ++i)
		ASSERT_EQ(indices[i], i);
	EXPECT_TRUE(sumsRight);
}

TEST(DspSharedAudioReducer, TerminationReleasesAWaitingProducerAndDropsItsFrame)
{
	Collected out;
	Reducer reducer([&](uint64_t index, const ReducerFrame& f) {
		std::lock_guard l(out.mutex);
		out.frames.emplace_back(index, f);
	});
	reducer.addProducer();
	reducer.addProducer();
	for (int32_t i = 0; i < 16; ++i)
		reducer.addFrame(0, frameOf(0, i));
	std::atomic<bool> returned{false};
	std::thread fast([&] {
		reducer.addFrame(0, frameOf(0, 16));
		returned = true;
	});
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_FALSE(returned);
	reducer.terminate();
	EXPECT_TRUE(eventually([&] { return returned.load(); }));
	fast.join();
	// Producer 0 delivered its frame 0 long ago, so without the termination this call would
	// complete the pair and reach the callback.
	reducer.addFrame(1, frameOf(1, 0));
	EXPECT_EQ(out.size(), 0u) << "nothing is combined after termination";
}
