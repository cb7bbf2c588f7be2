// The block's scheduling graph: one node per track and bus, each a job that
// may run once the nodes it waits for are done, shared by the rendering
// thread and the worker pool (pool.hpp).
//
// Thread rule: `begin`, `add`, `seal`, `wait_done`, `run_front` and the
// layout of `runs` are the rendering thread's; `push`, `run_listed`,
// `run_back` and `help` run on any thread of the block. Nothing here locks
// or allocates (the graph is made with its full room, off the audio thread).
#pragma once

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/engine.hpp"
#include "engine/lane.hpp"
#include "engine/pool.hpp"

namespace engine {

// One node of the block's graph: a track (by position in the plan's track
// order) or a bus (by position in its bus order), with what its job needs.
struct NodeRun {
    dsp::StripState* st = nullptr;
    instrument::InstState* inst = nullptr;
    std::uint32_t node = 0;  // track or bus index
    bool run = false;
    bool pads = false;  // its pad outputs go straight into buses
    bool batched = false;  // in the block's first batch (see Graph), at `slot`
    std::uint32_t slot = 0;
};

// Graphs beyond this many nodes render on the one thread.
constexpr std::size_t MAX_GRAPH = 8192;

// The block's graph as the threads share it. The tracks that wait for
// nobody form the block's first batch, in track order: the rendering thread
// takes them one at a time from its front (it sums them in that order, so
// the next one it needs is usually its own), the workers take runs of them
// from its back, each run a share of what is left, so they meet late and a
// worker that comes late or is held up costs the rendering thread little.
// Every batch job is run by whoever marks its slot taken first, so the
// rendering thread may take a job it needs out of a worker's run before that
// worker reaches it. Nodes that become ready while the block runs (tracks reading a
// key, buses) are claimed from a list that grows. Every word carries the
// block's round, so a worker that comes late can never take a job of
// another block.
struct Graph final : Crew {
    std::vector<NodeRun> runs;
    std::unique_ptr<std::atomic<std::uint32_t>[]> waits{new std::atomic<std::uint32_t>[MAX_GRAPH]};
    std::unique_ptr<std::atomic<std::uint32_t>[]> done{new std::atomic<std::uint32_t>[MAX_GRAPH]};
    std::unique_ptr<std::atomic<std::uint64_t>[]> ready{new std::atomic<std::uint64_t>[MAX_GRAPH]};
    // round << 32 | TAKEN once claimed | position: a worker still on a run
    // of an earlier round finds its slots rewritten and claims none of them.
    std::unique_ptr<std::atomic<std::uint64_t>[]> batch{new std::atomic<std::uint64_t>[MAX_GRAPH]};
    static constexpr std::uint64_t TAKEN = 1u << 31;
    // Each word the threads write on its own cache line: claims, listings
    // and the time spent do not slow one another down.
    alignas(64) std::atomic<std::uint64_t> head{0};  // round << 32 | next index to claim
    alignas(64) std::atomic<std::uint32_t> tail{0};  // jobs listed this round
    alignas(64) std::atomic<std::uint64_t> span{0};  // round << 32 | back << 16 | front of the batch
    alignas(64) std::atomic<std::uint64_t> work{0};  // time spent in jobs this round
    alignas(64) std::uint32_t round = 0;
    std::uint32_t batched = 0;  // the batch's length (the rendering thread's)
    std::size_t tracks = 0;  // positions below are tracks
    const Plan* plan = nullptr;
    void* renderer = nullptr;
    void (*job)(void* renderer, std::size_t pos, Lane& lane) = nullptr;
    std::vector<std::unique_ptr<Lane>>* lanes = nullptr;
    Pool* pool = nullptr;
    std::uint32_t pool_round = 0;

    static_assert(MAX_GRAPH < (1u << 16), "batch indices fit 16 bits of the span");
    static constexpr std::uint64_t SIDE = 0xffff;

    Graph() {
        runs.reserve(MAX_GRAPH);
        for (std::size_t i = 0; i < MAX_GRAPH; ++i) {
            waits[i].store(0, std::memory_order_relaxed);
            done[i].store(0, std::memory_order_relaxed);
            batch[i].store(0, std::memory_order_relaxed);
            ready[i].store(0, std::memory_order_relaxed);
        }
    }

    // A new round: nothing listed yet, the batch empty.
    void begin() {
        if (++round == 0) round = 1;
        batched = 0;
        work.store(0, std::memory_order_relaxed);
        tail.store(0, std::memory_order_relaxed);
        span.store(std::uint64_t{round} << 32, std::memory_order_release);
        head.store(std::uint64_t{round} << 32, std::memory_order_release);
    }

    // Puts a track that waits for nobody at the end of the batch (in track
    // order, before `seal`).
    void add(std::size_t pos) {
        runs[pos].batched = true;
        runs[pos].slot = batched;
        batch[batched++].store(std::uint64_t{round} << 32 | pos, std::memory_order_relaxed);
    }

    // The batch is complete: its jobs may be taken from now on.
    void seal() { span.store(std::uint64_t{round} << 32 | std::uint64_t{batched} << 16, std::memory_order_release); }

    void push(std::size_t pos) {
        const std::uint32_t i = tail.fetch_add(1, std::memory_order_acq_rel);
        ready[i].store(std::uint64_t{round} << 32 | (pos + 1), std::memory_order_release);
    }

    // Runs a job this thread has claimed, lists the nodes that were waiting
    // only for it and marks it done.
    void finish(std::size_t pos, std::uint32_t r, Lane& lane) {
        job(renderer, pos, lane);
        if (pos < tracks)
            for (std::uint32_t next : plan->track_next[pos])
                if (waits[next].fetch_sub(1, std::memory_order_acq_rel) == 1) push(next);
        done[pos].store(r, std::memory_order_release);
    }

    // Marks the batch job in `slot` taken by this thread for round r: its
    // position, or -1 when another was first or the round is over.
    std::int64_t take(std::uint32_t slot, std::uint32_t r) {
        std::uint64_t v = batch[slot].load(std::memory_order_acquire);
        while (static_cast<std::uint32_t>(v >> 32) == r && !(v & TAKEN))
            if (batch[slot].compare_exchange_weak(v, v | TAKEN, std::memory_order_acq_rel, std::memory_order_acquire))
                return static_cast<std::int64_t>(v & (TAKEN - 1));
        return -1;
    }

    // Runs the listed job next in line; false when none was ready.
    bool run_listed(Lane& lane) {
        std::uint64_t h = head.load(std::memory_order_acquire);
        for (;;) {
            const auto r = static_cast<std::uint32_t>(h >> 32);
            const auto idx = static_cast<std::uint32_t>(h);
            if (idx >= tail.load(std::memory_order_acquire)) return false;
            if (!head.compare_exchange_weak(h, h + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            std::uint64_t v;
            while (static_cast<std::uint32_t>((v = ready[idx].load(std::memory_order_acquire)) >> 32) != r) spin();
            const std::uint64_t t0 = host_now();
            finish(static_cast<std::uint32_t>(v) - 1, r, lane);
            work.fetch_add(host_now() - t0, std::memory_order_relaxed);
            return true;
        }
    }

    // The rendering thread: the batch job at its front; false when the
    // batch is all claimed.
    bool run_front(Lane& lane) {
        std::uint64_t s = span.load(std::memory_order_acquire);
        for (;;) {
            const auto r = static_cast<std::uint32_t>(s >> 32);
            const auto front = static_cast<std::uint32_t>(s & SIDE);
            if (front >= static_cast<std::uint32_t>(s >> 16 & SIDE)) return false;
            if (!span.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            const std::int64_t pos = take(front, r);
            if (pos < 0) return true;
            const std::uint64_t t0 = host_now();
            finish(static_cast<std::size_t>(pos), r, lane);
            work.fetch_add(host_now() - t0, std::memory_order_relaxed);
            return true;
        }
    }

    // A worker: a run from the back of the batch, a share of what is left
    // for the `crew` threads, done last job first (the rendering thread
    // comes to its first one from below); false when the batch is all claimed.
    bool run_back(Lane& lane, std::size_t crew) {
        std::uint64_t s = span.load(std::memory_order_acquire);
        for (;;) {
            const auto r = static_cast<std::uint32_t>(s >> 32);
            const auto front = static_cast<std::uint32_t>(s & SIDE);
            const auto back = static_cast<std::uint32_t>(s >> 16 & SIDE);
            if (front >= back) return false;
            const std::uint32_t k = std::max<std::uint32_t>(1, (back - front) / static_cast<std::uint32_t>(2 * crew));
            if (!span.compare_exchange_weak(s, s - (std::uint64_t{k} << 16), std::memory_order_acq_rel,
                                            std::memory_order_acquire))
                continue;
            const std::uint64_t t0 = host_now();
            for (std::uint32_t i = back; i-- > back - k;)
                if (const std::int64_t pos = take(i, r); pos >= 0) finish(static_cast<std::size_t>(pos), r, lane);
            work.fetch_add(host_now() - t0, std::memory_order_relaxed);
            return true;
        }
    }

    bool is_done(std::size_t pos) const { return done[pos].load(std::memory_order_acquire) == round; }

    // The calling thread helps until the node's job is done: it never waits
    // for work nobody has started. The batch's front is usually the node
    // itself; a batch job a worker has claimed but not begun it runs itself.
    void wait_done(std::size_t pos, Lane& lane) {
        for (unsigned idle = 0; !is_done(pos);) {
            if (run_front(lane) || run_taken_over(pos, lane) || run_listed(lane))
                idle = 0;
            else
                back_off(idle);
        }
    }

    bool run_taken_over(std::size_t pos, Lane& lane) {
        if (!runs[pos].batched || take(runs[pos].slot, round) < 0) return false;
        const std::uint64_t t0 = host_now();
        finish(pos, round, lane);
        work.fetch_add(host_now() - t0, std::memory_order_relaxed);
        return true;
    }

    // A worker stays while there is work; after a while with none it goes
    // back to sleep (the rendering thread wakes it when more comes). While
    // it waits it offers its core now and then to whoever holds a job.
    void help(std::size_t lane, std::uint32_t r) override {
        if (lane >= lanes->size()) return;
        Lane& own = *(*lanes)[lane];
        const std::size_t crew = lanes->size();
        std::uint64_t since = 0;
        for (unsigned idle = 0; pool->is_open(r);) {
            if (run_listed(own) || run_back(own, crew)) {
                idle = 0;
                since = 0;
                continue;
            }
            spin();
            if (++idle % 64 != 0) continue;
            const std::uint64_t now = host_now();
            if (since == 0)
                since = now;
            else if (now - since > IDLE_NS)
                return;
            sched_yield();
        }
    }
    static constexpr std::uint64_t IDLE_NS = 10'000;

    static void spin() {
#if defined(__SSE2__)
        _mm_pause();
#endif
    }

    // Waiting for other threads: a short spin, then the core is offered to
    // whoever holds the job (on a busy machine it may have been put aside).
    static void back_off(unsigned& idle) {
        if (++idle < 256)
            spin();
        else
            sched_yield();
    }
};

}  // namespace engine
