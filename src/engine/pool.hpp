// The engine's worker threads: a fixed crew made with the engine, woken for
// each block without locks or allocation (an atomic round number and futex
// waits), helping with whatever the block has ready until it closes.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace engine {

// The cores this process may run on (at least 1).
std::size_t usable_cores();

// What the workers help with. `help` is called on a worker (lane 1..n) when
// it wakes for an open round, and returns when the round closes or the
// worker has found nothing to do for a while (it sleeps until woken again).
class Crew {
public:
    virtual void help(std::size_t lane, std::uint32_t round) = 0;

protected:
    ~Crew() = default;
};

// Calls made on each worker thread, for tests and measurements: when it
// starts, when it stops, and whenever it wakes for a round (before it looks
// for any work). Set before the pool is made; null members are skipped.
struct WorkerHooks {
    void (*start)(std::size_t lane) = nullptr;
    void (*stop)(std::size_t lane) = nullptr;
    void (*woken)(std::size_t lane) = nullptr;
};
void set_worker_hooks(const WorkerHooks* hooks);

class Pool {
public:
    // `workers` threads, asking for real-time scheduling where the system
    // allows it (silently running without where it does not).
    explicit Pool(std::size_t workers, bool realtime = true);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    std::size_t size() const { return threads_.size(); }
    // Opens a round for the crew and wakes up to `wake` sleeping workers;
    // the round's number. Only one round is open at a time. The workers
    // follow the calling thread's scheduling: real-time when it is (at its
    // priority), ordinary when it is not.
    std::uint32_t open(Crew& crew, std::size_t wake);
    // Wakes up to `wake` sleeping workers for the open round (more work came).
    void nudge(std::size_t wake);
    bool is_open(std::uint32_t round) const { return open_.load(std::memory_order_acquire) == round; }
    void close();
    // Real-time scheduling on or off for every worker.
    void set_realtime(bool on);

private:
    void run(std::size_t lane, std::uint32_t seen);
    std::vector<std::thread> threads_;
    void follow_caller();
    std::atomic<std::uint32_t> round_{0};  // changes whenever workers are woken
    std::atomic<std::uint32_t> open_{0};   // the open round, 0 when none
    std::uint32_t rounds_ = 0;
    pthread_t caller_{};
    bool has_caller_ = false;
    std::atomic<std::uint32_t> sleepers_{0};
    std::uint64_t last_open_ = 0;              // when the last round opened (the caller's)
    std::atomic<std::uint64_t> gap_ns_{~0ull};  // between the last two rounds' opening
    std::atomic<int> wanted_{0};  // workers still to wake for the round
    std::atomic<Crew*> crew_{nullptr};
    std::atomic<bool> stop_{false};
    const WorkerHooks* hooks_ = nullptr;
};

}  // namespace engine
