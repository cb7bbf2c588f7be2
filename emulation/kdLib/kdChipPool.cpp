#include "kdLib/kdChipPool.h"

#include <chrono>
#include <stdexcept>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/threads/thread_policy.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kdLib {

namespace {

// How long a thread spins on the next round or the last jobs before it
// sleeps: a few frames at the real rate, far less than a scheduler slice.
constexpr auto kWorkerSpin = std::chrono::microseconds(60);
constexpr auto kCallerSpin = std::chrono::microseconds(30);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Spins until done() or the budget is spent; true when done.
template <typename Done>
bool spinFor(std::chrono::steady_clock::duration budget, Done&& done) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (done()) return true;
      relax();
    }
    if (std::chrono::steady_clock::now() - start > budget) return done();
  }
}

// Sleeps while the word still holds `expected` (or until a spurious wake).
void futexWait(std::atomic<uint32_t>& word, uint32_t expected) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}
void futexWake(std::atomic<uint32_t>& word, int count) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

}  // namespace

ChipPool::ChipPool(size_t jobs, int workers)
    : m_jobs(jobs),
      m_lane(jobs),
      m_claims(std::make_unique<Claim[]>(jobs)),
      m_stats(std::make_unique<LaneStats[]>(size_t(workers > 0 ? workers : 0) + 1)) {
  const size_t lanes = size_t(workers > 0 ? workers : 0) + 1;
  m_own.assign(lanes, {});
  for (size_t j = 0; j < jobs; ++j) {
    m_lane[j] = j % lanes;
    m_own[m_lane[j]].push_back(j);
  }
  for (size_t k = 1; k < lanes; ++k) m_threads.emplace_back([this, k] { worker(k); });
}

ChipPool::~ChipPool() {
  m_stop.store(true);
  m_round.fetch_add(1);
  futexWake(m_round, int(m_threads.size()));
  for (auto& t : m_threads) t.join();
}

bool ChipPool::claim(size_t job, uint32_t round) {
  // Every job is claimed once every round, so a free job still holds the
  // previous round; a thread still finishing an older round claims nothing.
  uint32_t previous = round - 1;
  return m_claims[job].round.load(std::memory_order_relaxed) == previous &&
         m_claims[job].round.compare_exchange_strong(previous, round, std::memory_order_acq_rel);
}

void ChipPool::runJob(size_t lane, size_t job) {
  m_function(m_context, job);
  finishJob(lane);
}

void ChipPool::finishJob(size_t lane) {
  m_stats[lane].jobs.fetch_add(1, std::memory_order_relaxed);
  if (m_remaining.fetch_sub(1) == 1 && m_callerWaiting.load() != 0)
    futexWake(m_remaining, 1);
}

void ChipPool::work(size_t lane, uint32_t round) {
  for (size_t j : m_own[lane])
    if (claim(j, round)) runJob(lane, j);
  for (size_t j = 1; j < m_jobs; ++j)
    if (m_lane[j] != lane && claim(j, round)) runJob(lane, j);
}

uint32_t ChipPool::startRound() {
  m_remaining.store(uint32_t(m_jobs), std::memory_order_relaxed);
  const uint32_t round = m_round.load(std::memory_order_relaxed) + 1;
  ++m_rounds;
  // Job 0 is the caller's before any worker can look at the round.
  m_claims[0].round.store(round, std::memory_order_relaxed);
  m_round.store(round);
  if (m_sleepers.load() != 0) futexWake(m_round, int(m_threads.size()));
  return round;
}

void ChipPool::waitForRound() {
  const auto finished = [this] { return m_remaining.load(std::memory_order_acquire) == 0; };
  if (spinFor(kCallerSpin, finished)) return;
  m_callerWaiting.store(1);
  for (uint32_t r = m_remaining.load(); r != 0; r = m_remaining.load()) futexWait(m_remaining, r);
  m_callerWaiting.store(0);
  std::atomic_thread_fence(std::memory_order_acquire);
}

void ChipPool::run(JobFunction f, void* context) {
  if (m_jobs == 0) return;
  if (m_threads.empty()) {
    ++m_rounds;
    for (size_t j = 0; j < m_jobs; ++j) f(context, j);
    m_stats[0].jobs.fetch_add(m_jobs, std::memory_order_relaxed);
    return;
  }
  m_function = f;
  m_stepFunction.store(nullptr, std::memory_order_relaxed);
  m_context = context;
  const uint32_t round = startRound();
  runJob(0, 0);
  work(0, round);
  waitForRound();
}

void ChipPool::runSteps(StepFunction f, void* context) {
  if (m_jobs == 0) return;
  if (m_jobs > kMaxSteppedJobs) throw std::length_error("A stepped round holds at most 64 jobs.");
  m_stepFunction.store(f, std::memory_order_relaxed);
  m_context = context;
  // With no threads the caller steps every job in turn until all finish,
  // and the round is over when it returns.
  const uint32_t round = startRound();
  stepJobs(0, round, true);
  waitForRound();
}

void ChipPool::stepJobs(size_t lane, uint32_t round, bool caller) {
  // Read before any claim: a worker late for a round may read the next
  // round's function, but then its claims of the round it saw all fail.
  const StepFunction step = m_stepFunction.load(std::memory_order_relaxed);
  uint64_t held = caller ? 1 : 0;
  for (size_t j : m_own[lane])
    if (claim(j, round)) held |= uint64_t(1) << j;
  const auto claimAny = [&] {
    for (size_t j = 1; j < m_jobs; ++j)
      if (claim(j, round)) {
        held |= uint64_t(1) << j;
        return true;
      }
    return false;
  };
  uint32_t idle = 0;
  for (;;) {
    bool ran = false;
    for (uint64_t rest = held; rest != 0; rest &= rest - 1) {
      const size_t j = size_t(__builtin_ctzll(rest));
      for (;;) {
        const Step s = step(m_context, j);
        if (s == Step::Ran) {
          ran = true;
          continue;
        }
        if (s == Step::Finished) {
          held &= ~(uint64_t(1) << j);
          finishJob(lane);
        }
        break;
      }
    }
    if (held == 0) {
      if (!claimAny()) return;
      continue;
    }
    if (ran) {
      idle = 0;
      continue;
    }
    // Everything held waits on a job of another thread, or on one nobody
    // holds yet: after a few looks, take that one instead of waiting for
    // its lane. (Looking at once would pull the other lanes' claims into
    // this core's cache every round, just before their lanes claim again.)
    if (++idle > 32 && claimAny()) continue;
    relax();
    // A thread the system keeps from its job holds this one up: after a
    // while, give the core away between looks.
    if (idle > 4096) std::this_thread::yield();
  }
}

void ChipPool::worker(size_t lane) {
  // The board thread's own name and class: a worker late for its frame holds
  // the board up as much as the board thread would.
  platform::threads::set_current_thread_name("KD7521 chips");
  platform::threads::set_current_thread_priority(2);
  uint32_t seen = 0;  // the round before the first run
  // The destructor raises the stop flag before the round, so a thread that
  // has taken the last round sees the flag at the top of the loop.
  for (;;) {
    if (m_stop.load()) return;
    const auto changed = [&] { return m_round.load(std::memory_order_acquire) != seen; };
    if (!spinFor(kWorkerSpin, changed)) {
      m_sleepers.fetch_add(1);
      m_stats[lane].sleeps.fetch_add(1, std::memory_order_relaxed);
      while (m_round.load() == seen) futexWait(m_round, seen);
      m_sleepers.fetch_sub(1);
    }
    if (m_stop.load()) return;
    seen = m_round.load(std::memory_order_acquire);
    if (m_stepFunction.load(std::memory_order_relaxed))
      stepJobs(lane, seen, false);
    else
      work(lane, seen);
  }
}

}  // namespace kdLib
