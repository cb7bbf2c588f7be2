// The crew of an offline render whose tracks run ahead of its buses and
// master: each chunk of the plan's tracks renders its blocks one after
// another, each into sums kept for the block in a ring of blocks, as soon as
// the block is made ready and while the ring has room; any thread of the
// render takes the next block of a chunk nobody is rendering (its own
// chunks first), and the rendering thread, between blocks of chunks, makes
// blocks ready and finishes each block every chunk is through (see
// `Engine::render_run`). The chunks thus never wait for one another block by
// block, only when one is a whole ring ahead of the slowest.
//
// Thread rule: `open`, `made`, `finished` and `close` are the rendering
// thread's; `help`, `take` and what they call run on any thread of the
// render. Nothing here locks or allocates.
#pragma once

#include <time.h>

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
    // Chunk c's next block to render, shifted left by one, with 1 while a
    // thread renders it.
    struct alignas(64) State {
        std::atomic<std::uint64_t> word{0};
    };
    std::unique_ptr<State[]> states{new State[MAX_CHUNKS]};
    alignas(64) std::atomic<std::uint64_t> ready{0};  // blocks made ready so far
    alignas(64) std::atomic<std::uint32_t> inside{0};  // workers inside `help`
    alignas(64) std::atomic<std::uint32_t> open_round{0};  // the render workers may join, 0 when none
    // Written by `open` before the render opens and read by its threads.
    std::atomic<std::size_t> chunks{0};
    std::atomic<std::size_t> threads{1};
    std::atomic<std::uint64_t> blocks{0};  // the render's blocks
    std::atomic<void*> context{nullptr};
    // Block `block` of chunk `chunk`, on the thread of `lane`.
    void (*run)(void* context, std::size_t chunk, std::uint64_t block, Lane& lane) = nullptr;
    std::vector<std::unique_ptr<Lane>>* lanes = nullptr;
    Pool* pool = nullptr;
    std::uint32_t round = 0;  // the rendering thread's

    // A render of `count` chunks (at most MAX_CHUNKS) over `total` blocks,
    // shared by `share` threads; no block is ready yet.
    void open(std::size_t count, std::size_t share, std::uint64_t total, void* ctx) {
        if (++round == 0) round = 1;
        const std::size_t m = std::clamp<std::size_t>(count, 1, MAX_CHUNKS);
        for (std::size_t c = 0; c < m; ++c) states[c].word.store(0, std::memory_order_relaxed);
        ready.store(0, std::memory_order_relaxed);
        chunks.store(m, std::memory_order_relaxed);
        threads.store(std::max<std::size_t>(share, 1), std::memory_order_relaxed);
        blocks.store(total, std::memory_order_relaxed);
        context.store(ctx, std::memory_order_relaxed);
        open_round.store(round, std::memory_order_release);
    }
    // Blocks below `count` may be rendered from now on.
    void made(std::uint64_t count) { ready.store(count, std::memory_order_release); }
    // Whether every chunk is through block `block`.
    bool finished(std::uint64_t block) const {
        for (std::size_t c = 0, m = chunks.load(std::memory_order_relaxed); c < m; ++c) {
            const std::uint64_t w = states[c].word.load(std::memory_order_acquire);
            if ((w >> 1) <= block) return false;
        }
        return true;
    }
    // No thread takes a block after this; returns once no worker is inside
    // (the pool closed first).
    void close() {
        open_round.store(0, std::memory_order_seq_cst);
        for (unsigned idle = 0; inside.load(std::memory_order_seq_cst) != 0;) back_off(idle);
    }

    // Renders the next block of the chunk most behind, of this thread's own
    // chunks (chunk c is thread c * threads / chunks's, the rendering
    // thread's first) if one is free and ready, else of any; false when
    // none is.
    bool take(std::size_t who, std::uint32_t r, Lane& lane) {
        const std::size_t n = threads.load(std::memory_order_relaxed);
        const std::size_t m = chunks.load(std::memory_order_relaxed);
        const std::uint64_t limit = std::min(ready.load(std::memory_order_acquire), blocks.load(std::memory_order_relaxed));
        for (int pass = 0; pass < 2; ++pass) {
            std::size_t from = 0, to = m;
            if (pass == 0) {
                if (who >= n) continue;
                from = (who * m + n - 1) / n;
                to = ((who + 1) * m + n - 1) / n;
            }
            std::size_t best = m;
            std::uint64_t best_w = 0;
            for (std::size_t c = from; c < to; ++c) {
                const std::uint64_t w = states[c].word.load(std::memory_order_acquire);
                if ((w & 1) || (w >> 1) >= limit) continue;
                if (best == m || w < best_w) {
                    best = c;
                    best_w = w;
                }
            }
            if (best == m) continue;
            if (open_round.load(std::memory_order_acquire) != r) return false;
            if (!states[best].word.compare_exchange_strong(best_w, best_w | 1, std::memory_order_acq_rel,
                                                           std::memory_order_relaxed))
                return true;  // another thread took it: look again
            run(context.load(std::memory_order_relaxed), best, best_w >> 1, lane);
            states[best].word.store(best_w + 2, std::memory_order_release);
            return true;
        }
        return false;
    }

    // A worker renders blocks of chunks until the render closes, offering
    // its core now and then while nothing is ready.
    void help(std::size_t lane, std::uint32_t pr) override {
        if (lane >= lanes->size()) return;
        inside.fetch_add(1, std::memory_order_seq_cst);
        const std::uint32_t r = open_round.load(std::memory_order_seq_cst);
        if (r != 0 && pool->is_open(pr)) {
            Lane& own = *(*lanes)[lane];
            for (unsigned idle = 0; open_round.load(std::memory_order_acquire) == r;)
                if (take(lane, r, own))
                    idle = 0;
                else
                    back_off(idle);
        }
        inside.fetch_sub(1, std::memory_order_seq_cst);
    }

    // Waiting for other threads: a short spin, then short sleeps. The ring
    // holds many blocks, so a thread that sleeps a little past the moment
    // its next block is ready delays no one, and a thread with nothing to
    // do takes almost no time from the cores.
    static constexpr long NAP_NS = 30'000;
    static void back_off(unsigned& idle) {
        if (++idle < 128) {
#if defined(__SSE2__)
            _mm_pause();
#endif
        } else {
            const timespec nap{0, NAP_NS};
            nanosleep(&nap, nullptr);
        }
    }
};

}  // namespace engine
