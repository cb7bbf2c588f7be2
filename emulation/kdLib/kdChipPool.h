// Runs the frame of every ESP chip of a board at once: the calling thread and
// a few workers each take their own chips first, then any chip nobody has
// taken yet, so a worker the system keeps waiting only costs time, never a
// frame. A job is claimed exactly once a round; the caller returns when every
// job of the round has finished, so whatever the jobs write is seen by the
// caller afterwards. Job 0 always runs on the caller (the chip whose outputs
// reach the H8). Idle workers spin a short while, then sleep on a futex until
// the next round. Workers run in the board thread's priority class.
// A stepped round (runSteps) runs jobs that wait on each other: a thread
// holds the jobs it has claimed and takes each as far as it can go, step by
// step, and claims a job nobody holds yet whenever all of its own wait, so
// a job waiting on another never waits on one that no thread will run.
// Thread rule: run() is called by one thread at a time (the thread that runs
// the board); workers only run jobs of the round in progress.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace kdLib {

class ChipPool {
 public:
  using JobFunction = void (*)(void* context, size_t job);
  // What a job's step did: ran, could not run yet (it waits on another
  // job's steps), or found the job finished (no step left).
  enum class Step { Ran, Waiting, Finished };
  using StepFunction = Step (*)(void* context, size_t job);
  static constexpr size_t kMaxSteppedJobs = 64;

  // `jobs` jobs a round, `workers` threads besides the caller (0: every job
  // on the caller, no thread started).
  ChipPool(size_t jobs, int workers);
  ~ChipPool();
  ChipPool(const ChipPool&) = delete;
  ChipPool& operator=(const ChipPool&) = delete;

  // Runs f(context, j) once for every job j and returns when all have run.
  void run(JobFunction f, void* context);
  template <typename F>
  void run(F& f) {
    run([](void* c, size_t j) { (*static_cast<F*>(c))(j); }, &f);
  }

  // Calls f(context, j) for every job j until each has returned Finished
  // once, and returns then; a call for job j always comes from the thread
  // holding j, and a job is held by one thread a round. The steps of a job
  // must make what the steps of other jobs wait on visible themselves
  // (release and acquire). At most kMaxSteppedJobs jobs.
  void runSteps(StepFunction f, void* context);
  template <typename F>
  void runSteps(F& f) {
    runSteps([](void* c, size_t j) { return (*static_cast<F*>(c))(j); }, &f);
  }

  // The rounds started so far, the one in progress included: read by a job
  // of that round (it never repeats, so a job may tag what it hands on with it).
  uint64_t roundNumber() const { return m_rounds; }

  size_t jobs() const { return m_jobs; }
  size_t workers() const { return m_threads.size(); }
  // The lane a job belongs to first: 0 for the caller, k + 1 for worker k.
  size_t laneOf(size_t job) const { return m_lane[job]; }

  // For tests: jobs run by each lane (0: the caller), and the workers' sleeps.
  uint64_t jobsRun(size_t lane) const { return m_stats[lane].jobs.load(std::memory_order_relaxed); }
  uint64_t sleeps(size_t lane) const { return m_stats[lane].sleeps.load(std::memory_order_relaxed); }

 private:
  struct alignas(64) Claim {
    std::atomic<uint32_t> round{0};
  };
  struct alignas(64) LaneStats {
    std::atomic<uint64_t> jobs{0};
    std::atomic<uint64_t> sleeps{0};
  };

  bool claim(size_t job, uint32_t round);
  void runJob(size_t lane, size_t job);
  // Runs the lane's own jobs, then any left unclaimed.
  void work(size_t lane, uint32_t round);
  void worker(size_t lane);
  void finishJob(size_t lane);
  // Starts a round for the workers; returns its number.
  uint32_t startRound();
  void waitForRound();
  // The stepped round's work of one thread.
  void stepJobs(size_t lane, uint32_t round, bool caller);

  size_t m_jobs;
  std::vector<size_t> m_lane;
  std::vector<std::vector<size_t>> m_own;
  std::unique_ptr<Claim[]> m_claims;
  std::unique_ptr<LaneStats[]> m_stats;
  std::vector<std::thread> m_threads;

  // What a worker reads to start a round shares the round word's cache
  // line, so a round reaches a worker in one transfer from the caller.
  alignas(64) std::atomic<uint32_t> m_round{0};
  std::atomic<uint32_t> m_sleepers{0};
  std::atomic<bool> m_stop{false};
  uint64_t m_rounds = 0;
  JobFunction m_function = nullptr;
  // Which kind of round runs: set by the caller before it starts one, read
  // by workers that may come late for the round before.
  std::atomic<StepFunction> m_stepFunction{nullptr};
  void* m_context = nullptr;
  alignas(64) std::atomic<uint32_t> m_remaining{0};
  std::atomic<uint32_t> m_callerWaiting{0};
};

}  // namespace kdLib
