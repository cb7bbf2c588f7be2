#include "engine/pool.hpp"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine {

namespace {

std::atomic<const WorkerHooks*> hooks{nullptr};

// How long a worker keeps looking for the next round before it sleeps:
// back-to-back blocks (offline renders, small device buffers) find it awake.
// Rounds that follow one another within BUSY_GAP_NS (an offline render) keep
// it looking for twice the last gap, so that it is there when the next one
// opens; rounds further apart (a device's blocks) for SPIN_NS. While it
// looks it offers its core every few microseconds, so that on a busy machine
// the threads holding work are not kept waiting by it.
constexpr std::uint64_t SPIN_NS = 20'000;
constexpr std::uint64_t BUSY_GAP_NS = 200'000;

void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t seen) {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void futex_wake(std::atomic<std::uint32_t>& word, int count) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

std::uint64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ULL + static_cast<std::uint64_t>(ts.tv_nsec);
}

inline void pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

void schedule(std::thread& t, bool realtime) {
    sched_param sp{};
    if (realtime) {
        // Below the device's own thread, above everything ordinary.
        sp.sched_priority = std::min(std::max(sched_get_priority_min(SCHED_FIFO), 60), sched_get_priority_max(SCHED_FIFO));
        if (pthread_setschedparam(t.native_handle(), SCHED_FIFO, &sp) == 0) return;
    }
    sp.sched_priority = 0;
    pthread_setschedparam(t.native_handle(), SCHED_OTHER, &sp);
}

}  // namespace

std::size_t usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return static_cast<std::size_t>(n);
    }
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<std::size_t>(n) : 1;
}

void set_worker_hooks(const WorkerHooks* h) { hooks.store(h, std::memory_order_release); }

Pool::Pool(std::size_t workers, bool realtime) : hooks_(hooks.load(std::memory_order_acquire)) {
    threads_.reserve(workers);
    for (std::size_t k = 0; k < workers; ++k) {
        // The round as it stands now: a worker that starts late still wakes
        // for any round opened after its making.
        threads_.emplace_back([this, k, seen = round_.load()] { run(k + 1, seen); });
        if (realtime) schedule(threads_.back(), true);
    }
}

Pool::~Pool() {
    stop_.store(true, std::memory_order_seq_cst);
    round_.fetch_add(1, std::memory_order_seq_cst);
    futex_wake(round_, INT_MAX);
    for (auto& t : threads_) t.join();
}

void Pool::set_realtime(bool on) {
    for (auto& t : threads_) schedule(t, on);
}

void Pool::follow_caller() {
    const pthread_t self = pthread_self();
    if (has_caller_ && pthread_equal(self, caller_)) return;
    caller_ = self;
    has_caller_ = true;
    int policy = SCHED_OTHER;
    sched_param own{};
    if (pthread_getschedparam(self, &policy, &own) != 0) return;
    const bool realtime = policy == SCHED_FIFO || policy == SCHED_RR;
    for (auto& t : threads_) {
        sched_param sp{};
        sp.sched_priority = realtime ? own.sched_priority : 0;
        pthread_setschedparam(t.native_handle(), realtime ? SCHED_FIFO : SCHED_OTHER, &sp);
    }
}

std::uint32_t Pool::open(Crew& crew, std::size_t wake) {
    follow_caller();
    const std::uint64_t now = now_ns();
    gap_ns_.store(now - last_open_, std::memory_order_relaxed);
    last_open_ = now;
    crew_.store(&crew, std::memory_order_relaxed);
    if (++rounds_ == 0) rounds_ = 1;  // 0 means no round is open
    open_.store(rounds_, std::memory_order_seq_cst);
    nudge(wake);
    return rounds_;
}

// The caller wakes one sleeping worker, and the first worker to wake for the
// round wakes the others wanted in one call: the rendering thread makes one
// call, and the last worker is not kept waiting behind a chain of wake-ups.
void Pool::nudge(std::size_t wake) {
    wanted_.store(static_cast<int>(std::min<std::size_t>(wake, INT_MAX)), std::memory_order_relaxed);
    round_.fetch_add(1, std::memory_order_seq_cst);
    if (wake > 0 && sleepers_.load(std::memory_order_seq_cst) > 0) futex_wake(round_, 1);
}

void Pool::close() { open_.store(0, std::memory_order_release); }

void Pool::run(std::size_t lane, std::uint32_t seen) {
    const WorkerHooks* h = hooks_;
    if (h && h->start) h->start(lane);
    while (!stop_.load(std::memory_order_acquire)) {
        std::uint32_t r = round_.load(std::memory_order_acquire);
        if (r == seen) {
            const std::uint64_t gap = gap_ns_.load(std::memory_order_relaxed);
            const std::uint64_t until = now_ns() + (gap < BUSY_GAP_NS ? std::max(2 * gap, SPIN_NS) : SPIN_NS);
            for (unsigned k = 1; r == seen; ++k) {
                pause();
                r = round_.load(std::memory_order_acquire);
                if (k % 64 != 0) continue;
                if (now_ns() > until) break;
                sched_yield();
            }
        }
        if (r == seen) {
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            if (round_.load(std::memory_order_seq_cst) == seen) futex_wait(round_, seen);
            sleepers_.fetch_sub(1, std::memory_order_seq_cst);
            continue;
        }
        seen = r;
        if (stop_.load(std::memory_order_acquire)) break;
        if (h && h->woken) h->woken(lane);
        const std::uint32_t open = open_.load(std::memory_order_acquire);
        if (open == 0) continue;
        const int more = wanted_.exchange(0, std::memory_order_acq_rel) - 1;
        if (more > 0 && sleepers_.load(std::memory_order_seq_cst) > 0) futex_wake(round_, more);
        if (Crew* c = crew_.load(std::memory_order_acquire)) c->help(lane, open);
    }
    if (h && h->stop) h->stop(lane);
}

}  // namespace engine
