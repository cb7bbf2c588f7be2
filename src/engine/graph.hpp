// The block's scheduling graph: one node per track and bus, each a job that
// may run once the nodes it waits for are done, shared by the rendering
// thread and the worker pool (pool.hpp).
//
// Thread rule: `begin`, `push` of the first jobs and the layout of `runs` are
// the rendering thread's; `run_one`, `wait_done` and `help` run on any thread
// of the block without locks or allocation (the graph is made with its full
// room, off the audio thread).
#pragma once

#include <sched.h>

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
};

// Graphs beyond this many nodes render on the one thread.
constexpr std::size_t MAX_GRAPH = 8192;

// The block's graph as the threads share it. Ready jobs are claimed from a
// list that grows while the block runs; every word carries the block's
// round, so a worker that comes late can never take a job of another block.
struct Graph final : Crew {
    std::vector<NodeRun> runs;
    std::unique_ptr<std::atomic<std::uint32_t>[]> waits{new std::atomic<std::uint32_t>[MAX_GRAPH]};
    std::unique_ptr<std::atomic<std::uint32_t>[]> done{new std::atomic<std::uint32_t>[MAX_GRAPH]};
    std::unique_ptr<std::atomic<std::uint64_t>[]> ready{new std::atomic<std::uint64_t>[MAX_GRAPH]};
    // Each word the threads write on its own cache line: claims, listings
    // and the time spent do not slow one another down.
    alignas(64) std::atomic<std::uint64_t> head{0};  // round << 32 | next index to claim
    alignas(64) std::atomic<std::uint32_t> tail{0};  // jobs listed this round
    alignas(64) std::atomic<std::uint64_t> work{0};  // time spent in jobs this round
    alignas(64) std::uint32_t round = 0;
    std::size_t tracks = 0;  // positions below are tracks
    const Plan* plan = nullptr;
    void* renderer = nullptr;
    void (*job)(void* renderer, std::size_t pos, Lane& lane) = nullptr;
    std::vector<std::unique_ptr<Lane>>* lanes = nullptr;
    Pool* pool = nullptr;
    std::uint32_t pool_round = 0;

    Graph() {
        runs.reserve(MAX_GRAPH);
        for (std::size_t i = 0; i < MAX_GRAPH; ++i) {
            waits[i].store(0, std::memory_order_relaxed);
            done[i].store(0, std::memory_order_relaxed);
            ready[i].store(0, std::memory_order_relaxed);
        }
    }

    // A new round: nothing listed yet.
    void begin() {
        if (++round == 0) round = 1;
        work.store(0, std::memory_order_relaxed);
        tail.store(0, std::memory_order_relaxed);
        head.store(std::uint64_t{round} << 32, std::memory_order_release);
    }

    void push(std::size_t pos) {
        const std::uint32_t i = tail.fetch_add(1, std::memory_order_acq_rel);
        ready[i].store(std::uint64_t{round} << 32 | (pos + 1), std::memory_order_release);
    }

    // Runs one ready job on this thread; false when none was ready.
    bool run_one(Lane& lane) {
        std::uint64_t h = head.load(std::memory_order_acquire);
        for (;;) {
            const auto r = static_cast<std::uint32_t>(h >> 32);
            const auto idx = static_cast<std::uint32_t>(h);
            if (idx >= tail.load(std::memory_order_acquire)) return false;
            if (!head.compare_exchange_weak(h, h + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            std::uint64_t v;
            while (static_cast<std::uint32_t>((v = ready[idx].load(std::memory_order_acquire)) >> 32) != r) spin();
            const std::size_t pos = static_cast<std::uint32_t>(v) - 1;
            const std::uint64_t t0 = host_now();
            job(renderer, pos, lane);
            work.fetch_add(host_now() - t0, std::memory_order_relaxed);
            if (pos < tracks)
                for (std::uint32_t next : plan->track_next[pos])
                    if (waits[next].fetch_sub(1, std::memory_order_acq_rel) == 1) push(next);
            done[pos].store(r, std::memory_order_release);
            return true;
        }
    }

    bool is_done(std::size_t pos) const { return done[pos].load(std::memory_order_acquire) == round; }

    // The calling thread helps until the node's job is done: it never waits
    // for work nobody has started.
    void wait_done(std::size_t pos, Lane& lane) {
        for (unsigned idle = 0; !is_done(pos);)
            if (run_one(lane))
                idle = 0;
            else
                back_off(idle);
    }

    // A worker stays while there is work; after a while with none it goes
    // back to sleep (the rendering thread wakes it when more comes). While
    // it waits it offers its core now and then to whoever holds a job.
    void help(std::size_t lane, std::uint32_t r) override {
        if (lane >= lanes->size()) return;
        Lane& own = *(*lanes)[lane];
        std::uint64_t since = 0;
        for (unsigned idle = 0; pool->is_open(r);) {
            if (run_one(own)) {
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
