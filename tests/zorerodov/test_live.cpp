// The output ring's consumers and the MIDI byte queue.
#include "zorerodov/live.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "wait_for.hpp"

namespace {

struct LiveEdge : ::testing::Test {
  void SetUp() override {
    live::g_ring.write = 0;
    live::g_ring.read = 0;
    live::g_started = false;
    live::g_underruns = 0;
    live::g_puller = live::Puller{};
    live::g_target = 512;
  }
  static void push_frames(int n, int from = 0) {
    for (int i = from; i < from + n; ++i) ASSERT_TRUE(live::g_ring.push(float(i + 1), -float(i + 1)));
  }
};

TEST_F(LiveEdge, NothingIsHeardBeforeHalfTheTargetIsBuffered) {
  push_frames(255);
  float l[8], r[8];
  live::pull(l, r, 8, live::kOutputRate);
  for (float v : l) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(live::g_ring.fill(), 255u) << "nothing consumed";
  push_frames(1, 255);
  live::pull(l, r, 8, live::kOutputRate);
  EXPECT_TRUE(live::g_started);
  EXPECT_EQ(live::g_ring.fill(), 256u - 8u);
  // At the machine's own rate the output is the ring two frames late.
  EXPECT_EQ(l[0], 0.0f);
  EXPECT_EQ(l[1], 0.0f);
  for (int i = 2; i < 8; ++i) {
    EXPECT_FLOAT_EQ(l[i], float(i - 1));
    EXPECT_FLOAT_EQ(r[i], -float(i - 1));
  }
  float more[300], more_r[300];
  live::pull(more, more_r, 300, live::kOutputRate);
  EXPECT_EQ(live::g_ring.fill(), 0u);
  EXPECT_TRUE(live::g_started) << "a later drop does not stop the consumer";
}

TEST_F(LiveEdge, AnEmptyRingDecaysTheLastFrameOncePerMissingRingFrame) {
  push_frames(256);
  std::vector<float> l(256), r(256);
  live::pull(l.data(), r.data(), 256, live::kOutputRate);
  EXPECT_EQ(live::g_underruns.load(), 0u);
  const float last = live::g_ring.left[255];
  // Half the machine's rate per output frame: one ring frame per two outputs.
  std::vector<float> tail(40), tail_r(40);
  live::pull(tail.data(), tail_r.data(), 40, 2 * live::kOutputRate);
  EXPECT_EQ(live::g_underruns.load(), 20u);
  EXPECT_LT(std::fabs(tail.back()), last);
  EXPECT_GT(std::fabs(tail.back()), last * std::pow(0.98f, 21.0f) * 0.9f);
  // A pull of no frames consumes nothing.
  live::pull(nullptr, nullptr, 0, live::kOutputRate);
  EXPECT_EQ(live::g_underruns.load(), 20u);
}

TEST_F(LiveEdge, RenderGivesInterleavedFramesAndCountsShortfalls) {
  live::g_target = 8;
  push_frames(3);
  float out[8];
  live::render(out, 4);
  for (float v : out) EXPECT_EQ(v, 0.0f) << "not started";
  EXPECT_EQ(live::g_underruns.load(), 0u);
  push_frames(2, 3);
  live::render(out, 4);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], -1.0f);
  EXPECT_EQ(out[6], 4.0f);
  live::render(out, 4);
  EXPECT_EQ(out[0], 5.0f);
  EXPECT_EQ(out[2], 0.0f);
  EXPECT_EQ(live::g_underruns.load(), 3u);
}

TEST_F(LiveEdge, TheRingDropsFramesWhenFull) {
  for (uint32_t i = 0; i < live::kRingFrames; ++i) ASSERT_TRUE(live::g_ring.push(0.5f, 0.5f));
  EXPECT_FALSE(live::g_ring.push(1.0f, 1.0f));
  EXPECT_EQ(live::g_ring.fill(), live::kRingFrames);
}

// The emulator thread waiting for ring space sleeps until a consumer takes
// frames; the wait's bound is far beyond the test's, so only the consumer's
// wake ends it. Both consumers wake it, and a wait on a count that has
// already moved on returns at once.
TEST_F(LiveEdge, AProducerWaitingForSpaceWakesWhenTheConsumerTakesFrames) {
  constexpr auto kForever = std::chrono::hours(1);
  for (const bool resampled : {false, true}) {
    SCOPED_TRACE(resampled ? "pull" : "render");
    SetUp();
    live::g_target = 8;
    push_frames(16);
    const uint32_t seen = live::g_ring.read.load();
    auto woken = std::make_shared<std::atomic<bool>>(false);
    std::thread producer([seen, woken, kForever] {
      live::g_ring.waitForRead(seen, kForever);
      *woken = true;
    });
    if (!wait_for([] { return live::g_ring.producerWaiting.load() != 0; }, std::chrono::seconds(30),
                  std::chrono::milliseconds(1))) {
      producer.detach();
      FAIL() << "the producer never began to wait";
    }
    float l[4], r[4];
    if (resampled)
      live::pull(l, r, 4, live::kOutputRate);
    else
      live::render(l, 2);
    const bool ended = wait_for([&] { return woken->load(); }, std::chrono::seconds(30), std::chrono::milliseconds(1));
    if (!ended) {
      producer.detach();  // asleep for good: the process ends it
      FAIL() << "the consumer's read did not wake the waiting producer";
    }
    producer.join();
    EXPECT_EQ(live::g_ring.producerWaiting.load(), 0u);
  }
  // A count the consumer has already moved past ends the wait with no wake.
  auto returned = std::make_shared<std::atomic<bool>>(false);
  std::thread late([returned, kForever] {
    live::g_ring.waitForRead(live::g_ring.read.load() - 1, kForever);
    *returned = true;
  });
  if (!wait_for([&] { return returned->load(); }, std::chrono::seconds(30), std::chrono::milliseconds(1))) {
    late.detach();
    FAIL() << "a wait on a count already passed did not return";
  }
  late.join();
  EXPECT_EQ(live::g_ring.producerWaiting.load(), 0u);
}

TEST(LiveMidi, RealTimeBytesAreLeftOut) {
  live::takeMidi();
  const uint8_t bytes[] = {0xF8, 0x90, 0x3C, 0x64, 0xFE, 0xF0, 0x01, 0xF7};
  live::pushMidi(bytes, sizeof bytes);
  EXPECT_EQ(live::takeMidi(), (std::vector<uint8_t>{0x90, 0x3C, 0x64, 0xF0, 0x01, 0xF7}));
  EXPECT_TRUE(live::takeMidi().empty());
}

}  // namespace
