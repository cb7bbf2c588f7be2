// The round of an offline render whose tracks run several blocks ahead: each
// chunk of the plan's tracks is one job, its tracks rendering a run of blocks
// one block after another into sums kept for each block, shared by the
// rendering thread and the worker pool (pool.hpp). A round that long makes
// the workers' waking and the chunks' differences over one block small
// beside the work (see `Engine::render_run`).
//
// Thread rule: `open` and `run_all` are the rendering thread's; `help` and
// what it calls run on any thread of the round. Nothing here locks or
// allocates.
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

#include "engine/lane.hpp"
#include "engine/plan.hpp"
#include "engine/pool.hpp"

namespace engine {

struct Ahead final : Crew {
    // Chunk c's claim: round << 32, with 1 once a thread has taken it.
    struct alignas(64) Claim {
        std::atomic<std::uint64_t> word{0};
    };
    std::unique_ptr<Claim[]> claims{new Claim[MAX_CHUNKS]};
    alignas(64) std::atomic<std::uint32_t> finished{0};  // chunks done this round
    alignas(64) std::atomic<std::uint32_t> open_round{0};  // the round workers may join, 0 before `open`
    // Written by `open` before the round opens and read by its threads; a
    // worker still leaving the round before may read them as they change,
    // but the claims tell it that round is over.
    std::atomic<std::size_t> chunks{0};
    std::atomic<std::size_t> threads{1};
    std::atomic<void*> context{nullptr};
    // Chunk `chunk` over every block of the round, on the thread of `lane`.
    void (*run)(void* context, std::size_t chunk, Lane& lane) = nullptr;
    std::vector<std::unique_ptr<Lane>>* lanes = nullptr;
    Pool* pool = nullptr;
    std::uint32_t round = 0;  // the rendering thread's

    // A new round of `count` chunks (at most MAX_CHUNKS) shared by `share`
    // threads: from now on any thread of the round may take them.
    void open(std::size_t count, std::size_t share, void* ctx) {
        if (++round == 0) round = 1;
        const std::size_t m = std::clamp<std::size_t>(count, 1, MAX_CHUNKS);
        finished.store(0, std::memory_order_relaxed);
        for (std::size_t c = 0; c < m; ++c) claims[c].word.store(std::uint64_t{round} << 32, std::memory_order_relaxed);
        chunks.store(m, std::memory_order_relaxed);
        threads.store(std::max<std::size_t>(share, 1), std::memory_order_relaxed);
        context.store(ctx, std::memory_order_relaxed);
        open_round.store(round, std::memory_order_release);
    }

    bool claim(std::size_t c, std::uint32_t r) {
        std::uint64_t want = std::uint64_t{r} << 32;
        return claims[c].word.compare_exchange_strong(want, want | 1, std::memory_order_acq_rel,
                                                      std::memory_order_relaxed);
    }

    void run_chunk(std::size_t c, Lane& lane) {
        run(context.load(std::memory_order_relaxed), c, lane);
        finished.fetch_add(1, std::memory_order_acq_rel);
    }

    // Thread `who`'s own chunks (chunk c is thread c * threads / chunks's,
    // the rendering thread's first), then any chunk nobody took.
    void take(std::size_t who, std::uint32_t r, Lane& lane) {
        const std::size_t n = threads.load(std::memory_order_relaxed);
        const std::size_t m = chunks.load(std::memory_order_relaxed);
        if (who < n)
            for (std::size_t c = (who * m + n - 1) / n, end = ((who + 1) * m + n - 1) / n; c < end; ++c)
                if (claim(c, r)) run_chunk(c, lane);
        for (std::size_t c = 0; c < m; ++c)
            if (!(claims[c].word.load(std::memory_order_acquire) & 1) && claim(c, r)) run_chunk(c, lane);
    }

    // The rendering thread: its chunks, any left, then it waits for the
    // chunks other threads took.
    void run_all(Lane& lane) {
        take(0, round, lane);
        const std::size_t m = chunks.load(std::memory_order_relaxed);
        for (unsigned idle = 0; finished.load(std::memory_order_acquire) < m;) {
            if (++idle < 256) {
#if defined(__SSE2__)
                _mm_pause();
#endif
            } else {
                sched_yield();
            }
        }
    }

    // A worker takes its chunks and whatever is left, then goes back to
    // the pool (which puts it to sleep until the next round).
    void help(std::size_t lane, std::uint32_t pr) override {
        if (lane >= lanes->size()) return;
        const std::uint32_t r = open_round.load(std::memory_order_acquire);
        if (r == 0 || !pool->is_open(pr)) return;
        take(lane, r, *(*lanes)[lane]);
    }
};

}  // namespace engine
