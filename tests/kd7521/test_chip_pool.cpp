// The chip workers: every job runs once a round, job 0 on the caller, jobs
// of other lanes on other threads at the same time; stepped jobs that wait
// on each other all finish; and a board's output is the same to the bit
// whatever its workers.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kd_firmware.hpp"
#include "kdLib/kdBoard.h"
#include "kdLib/kdChipPool.h"

namespace {

using kdLib::ChipPool;
using kdLib::Kd7521;

TEST(KdChipPool, EveryJobOnceARoundAndJobZeroOnTheCaller) {
  const struct {
    size_t jobs;
    int workers;
  } cases[] = {{5, 0}, {5, 1}, {5, 2}, {5, 4}, {4, 3}, {4, 6}, {1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.jobs) + " jobs, " + std::to_string(c.workers) + " workers");
    ChipPool pool(c.jobs, c.workers);
    EXPECT_EQ(pool.workers(), size_t(c.workers));
    std::vector<std::atomic<int>> runs(c.jobs);
    std::atomic<int> zeroElsewhere{0};
    const std::thread::id caller = std::this_thread::get_id();
    constexpr int kRounds = 2000;
    for (int r = 0; r < kRounds; ++r) {
      auto job = [&](size_t j) {
        runs[j].fetch_add(1);
        if (j == 0 && std::this_thread::get_id() != caller) zeroElsewhere.fetch_add(1);
      };
      pool.run(job);
      // All of the round has run by the time run returns.
      for (size_t j = 0; j < c.jobs; ++j) ASSERT_EQ(runs[j].load(), r + 1) << "job " << j;
    }
    EXPECT_EQ(zeroElsewhere.load(), 0);
    uint64_t counted = 0;
    for (size_t lane = 0; lane <= size_t(c.workers); ++lane) counted += pool.jobsRun(lane);
    EXPECT_EQ(counted, uint64_t(kRounds) * c.jobs);
  }
}

// Job 0 holds the caller until job 1 has finished, which only a worker can
// then do: the round completes only if the jobs run on two threads at once.
TEST(KdChipPool, AWorkerRunsItsJobWhileTheCallerIsBusy) {
  ChipPool pool(3, 2);
  ASSERT_EQ(pool.laneOf(1), 1u);
  for (int r = 0; r < 200; ++r) {
    std::atomic<bool> oneDone{false};
    std::atomic<int> ran{0};
    auto job = [&](size_t j) {
      if (j == 0)
        while (!oneDone.load()) std::this_thread::yield();
      if (j == 1) oneDone.store(true);
      ran.fetch_add(1);
    };
    pool.run(job);
    ASSERT_EQ(ran.load(), 3);
  }
  EXPECT_GE(pool.jobsRun(1) + pool.jobsRun(2), 200u);
}

// Jobs in a ring, each step of job j waiting for the step before of job
// j - 1 (job 0 for the last job), as the chips wait for their routes'
// sources: every round ends with every job finished, whatever the lanes,
// a job's steps all ran on the one thread that held it, and job 0 on the
// caller.
TEST(KdChipPool, SteppedJobsWaitingOnEachOtherInARingAllFinish) {
  const struct {
    size_t jobs;
    int workers;
  } cases[] = {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {4, 3}, {4, 6}, {1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.jobs) + " jobs, " + std::to_string(c.workers) + " workers");
    ChipPool pool(c.jobs, c.workers);
    constexpr uint64_t kSteps = 6;
    struct alignas(64) Job {
      std::atomic<uint64_t> done{0};
      std::thread::id holder;
      bool sameHolder = true;
    };
    std::vector<Job> jobs(c.jobs);
    const std::thread::id caller = std::this_thread::get_id();
    for (int r = 0; r < 500; ++r) {
      for (Job& j : jobs) {
        j.done.store(0);
        j.holder = {};
      }
      auto step = [&](size_t j) {
        Job& job = jobs[j];
        const uint64_t s = job.done.load(std::memory_order_relaxed);
        if (s == kSteps) return ChipPool::Step::Finished;
        const Job& before = jobs[(j + c.jobs - 1) % c.jobs];
        if (s > 0 && before.done.load(std::memory_order_acquire) < s) return ChipPool::Step::Waiting;
        if (s == 0) job.holder = std::this_thread::get_id();
        if (job.holder != std::this_thread::get_id()) job.sameHolder = false;
        job.done.store(s + 1, std::memory_order_release);
        return ChipPool::Step::Ran;
      };
      pool.runSteps(step);
      for (size_t j = 0; j < c.jobs; ++j) ASSERT_EQ(jobs[j].done.load(), kSteps) << "job " << j;
    }
    for (size_t j = 0; j < c.jobs; ++j) {
      EXPECT_TRUE(jobs[j].sameHolder) << "job " << j;
    }
    EXPECT_EQ(jobs[0].holder, caller);
    uint64_t counted = 0;
    for (size_t lane = 0; lane <= size_t(c.workers); ++lane) counted += pool.jobsRun(lane);
    EXPECT_EQ(counted, 500u * c.jobs);
  }
}

// Full programs on every chip, random ones (multiply-accumulates, stores,
// GRAM traffic along the routes) or the busy firmware's own voices, compiled
// synchronously so that kernels are adopted at the same frame in every run;
// the output is compared sample by sample.
template <typename Chips>
void loadFullPrograms(Chips& chips, bool random) {
  chips.forEach([random](auto& chip, size_t i) {
    chip.setBackgroundCompile(false);
    if (!random) return;
    std::mt19937 rng(uint32_t(1000 + i));
    static constexpr uint32_t kOps[] = {0, 1, 2, 4, 5, 6, 8, 10, 12, 14, 16, 18, 21, 22, 24, 26, 30};
    for (uint32_t core = 0; core < 2; ++core)
      for (uint32_t s = 0; s < 384; ++s) {
        const uint32_t op = kOps[rng() % (sizeof kOps / sizeof kOps[0])];
        uint32_t w = op << 18 | (5 + rng() % 250) << 10 | (rng() & 0x3ff);
        if (core == 1 && s % 16 == 0) w |= (s % 32 == 0 ? 0x10u : 0x08u) << 23;
        chip.writePMem32(uint16_t(core << 10 | s), w);
      }
  });
}

std::vector<Kd7521::Sample> render(const std::vector<uint8_t>& rom, bool rack, bool random, int workers, int samples) {
  Kd7521 board(rom, {});
  kd_test::fastForward(board, Kd7521::kBootHoldCycles + 1);
  if (rack)
    loadFullPrograms(*board.rackChips(), random);
  else
    loadFullPrograms(*board.keyboardChips(), random);
  board.setChipWorkers(workers);
  std::vector<Kd7521::Sample> out;
  for (int i = 0; i < samples; ++i) out.push_back(board.renderSample());
  return out;
}

// The workers change while the board plays, some pools for a round or two
// only (so a new pool starts on the round number the one before ended on):
// the output stays that of one thread.
TEST(KdChipPool, BoardOutputKeepsItsBitsWhenTheWorkersChange) {
  for (bool rack : {false, true}) {
    SCOPED_TRACE(rack ? "JP-8080" : "JP-8000");
    std::string error;
    const auto rom = kd_test::firmwareImage(rack, error, true);
    if (!error.empty()) GTEST_SKIP() << error;
    constexpr int kSamples = 3600;
    const auto alone = render(rom, rack, false, 0, kSamples);
    Kd7521 board(rom, {});
    kd_test::fastForward(board, Kd7521::kBootHoldCycles + 1);
    if (rack)
      loadFullPrograms(*board.rackChips(), false);
    else
      loadFullPrograms(*board.keyboardChips(), false);
    // Workers and the samples each pool plays.
    static constexpr std::pair<int, int> kPools[] = {{3, 200}, {1, 2}, {4, 2}, {2, 2}, {4, 3}, {3, 1},
                                                      {4, 290}, {0, 100}, {2, 600}, {3, 700}, {4, 800}, {1, 900}};
    std::vector<Kd7521::Sample> out;
    for (const auto& [workers, samples] : kPools) {
      board.setChipWorkers(workers);
      for (int i = 0; i < samples; ++i) out.push_back(board.renderSample());
    }
    ASSERT_EQ(out.size(), alone.size());
    size_t first = 0;
    while (first < out.size() && out[first] == alone[first]) ++first;
    EXPECT_EQ(first, alone.size()) << "differs from sample " << first;
  }
}

TEST(KdChipPool, BoardOutputIsTheSameToTheBitWithAnyWorkers) {
  for (bool random : {true, false}) {
    for (bool rack : {false, true}) {
      SCOPED_TRACE(std::string(rack ? "JP-8080" : "JP-8000") + (random ? " random programs" : " busy firmware"));
      std::string error;
      const auto rom = kd_test::firmwareImage(rack, error, !random);
      if (!error.empty()) GTEST_SKIP() << error;
      constexpr int kSamples = 3000;
      const auto alone = render(rom, rack, random, 0, kSamples);
      // The programs make a changing signal, or the comparison would prove little.
      size_t changes = 0;
      for (size_t i = 1; i < alone.size(); ++i) changes += alone[i] != alone[i - 1] ? 1 : 0;
      ASSERT_GT(changes, size_t(kSamples / 4));
      for (int workers : {1, 2, 3, 4, 5, 6}) {
        const auto pooled = render(rom, rack, random, workers, kSamples);
        size_t first = 0;
        while (first < pooled.size() && pooled[first] == alone[first]) ++first;
        EXPECT_EQ(first, alone.size()) << workers << " workers differ from sample " << first;
      }
    }
  }
}

}  // namespace
