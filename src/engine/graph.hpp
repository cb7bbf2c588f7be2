// The block's scheduling graph: the tracks in the plan's chunks, each chunk
// run by one thread from its first track to its last, the chunks' sums
// folded together, then one job per bus, shared by the rendering thread and
// the worker pool (pool.hpp).
//
// Thread rule: `begin`, `seal`, `push` (a bus whose inputs are in),
// `run_tracks`, `wait_done` and the layout of `runs` are the rendering
// thread's; `help` and what it calls run on any thread of the block.
// Nothing here locks or allocates (the graph is made with its full room,
// off the audio thread).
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
#include "engine/plan.hpp"
#include "engine/pool.hpp"

namespace engine {

// Whether a bus's job is one for the workers: a bus with inserts. A bus
// without them renders on the rendering thread, its strip costing less than
// bringing its pair and state over from another core.
inline bool bus_for_workers(const model::Bus& bus) { return !bus.ch.inserts.empty(); }

// One node of the block's graph: a track (by position in the plan's track
// order) or a bus (by position in its bus order), with what its job needs.
struct NodeRun {
    dsp::StripState* st = nullptr;
    instrument::InstState* inst = nullptr;
    std::uint32_t node = 0;  // track or bus index
    bool run = false;
    bool pads = false;  // its pad outputs go straight into buses
    bool silent = false;  // a track whose block is silence that adds nothing to any sum
    bool operator==(const NodeRun&) const = default;
};

// The block's graph as the threads share it, in three steps.
//
// Tracks: the plan cuts them into chunks (runs of positions in its track
// order, the same whatever the number of threads). One thread runs a whole
// chunk, track by track, adding each track's sends and outputs into the
// chunk's own sums while its pair is still in that thread's cache. Each
// thread first takes the chunks of its own share, the same share every
// block, so that a track's state stays in one core's cache from block to
// block; then any chunk nobody took yet. A track waiting for a key from
// another chunk waits for it there, meanwhile running chunks nobody took.
// Every chunk is claimed by whoever marks it first, so the rendering thread
// renders alone whatever a worker that never turns up would have (a little
// after the round opens: see GRACE_NS).
//
// Folds: every sum the chunks wrote (a bus, the master, a hardware output)
// takes the chunks' own sums in chunk order. While the rendering thread
// waits for chunks, it takes each chunk's sums whole as soon as that chunk
// and every chunk before it are done; once every chunk is done, it takes the
// rest itself where no more chunks are left than the round has threads, or
// else the sums of the chunks it has not taken are folded with the sums'
// sides shared out in slices, one for each thread of the round: each thread
// first claims its own slice, then any slice nobody took.
//
// Buses: listed as the buses feeding them are summed (on the rendering thread).
//
// Every word carries the block's round, so a thread that comes late can
// never take a chunk, a fold or a job of another block.
struct Graph final : Crew {
    std::vector<NodeRun> runs;
    std::unique_ptr<std::atomic<std::uint32_t>[]> waits{new std::atomic<std::uint32_t>[MAX_GRAPH]};
    std::unique_ptr<std::atomic<std::uint32_t>[]> done{new std::atomic<std::uint32_t>[MAX_GRAPH]};
    std::unique_ptr<std::atomic<std::uint64_t>[]> ready{new std::atomic<std::uint64_t>[MAX_GRAPH]};

    // A chunk of the tracks, positions [from, to); `claim` is round << 32,
    // with 1 once a thread has taken it; `done` the last round it was done in.
    struct alignas(64) Chunk {
        std::atomic<std::uint64_t> claim{0};
        std::atomic<std::uint32_t> done{0};
        std::uint32_t from = 0, to = 0;
    };
    std::unique_ptr<Chunk[]> chunks{new Chunk[MAX_CHUNKS]};
    // A fold's claim: round << 32, with 1 once a thread has taken it.
    struct alignas(64) Fold {
        std::atomic<std::uint64_t> claim{0};
    };
    std::unique_ptr<Fold[]> folds{new Fold[MAX_FOLDS]};
    // Written by `seal` before the round opens and read by its threads. A
    // worker still leaving the round before may read them while they
    // change; whatever it reads, the claims tell it that round is over.
    std::atomic<std::size_t> chunk_count{1};
    std::atomic<std::size_t> threads{1};  // threads taking part this round
    std::atomic<std::size_t> fold_count{0};
    std::atomic<std::uint64_t> opened{0};  // when the round was sealed (host clock)
    // A chunk of another thread's share is left to it for this long after
    // the round opens: a worker that is on its way keeps its tracks' states
    // in its own cache, and only one that does not come loses them.
    static constexpr std::uint64_t GRACE_NS = 5'000;

    // Each word the threads write on its own cache line.
    alignas(64) std::atomic<std::uint64_t> head{0};  // round << 32 | next bus job to claim
    alignas(64) std::atomic<std::uint32_t> tail{0};  // bus jobs listed this round
    alignas(64) std::atomic<std::uint32_t> chunks_done{0};
    alignas(64) std::atomic<std::uint32_t> folds_done{0};
    alignas(64) std::atomic<std::uint32_t> open_round{0};  // the round workers may join, 0 before `seal`
    // The round whose folds are open, once every chunk is done; the first
    // chunk they take (the chunks before were taken one by one).
    alignas(64) std::atomic<std::uint32_t> folds_round{0};
    std::atomic<std::size_t> fold_from{1};

    std::uint32_t round = 0;  // the rendering thread's
    std::size_t tracks = 0;  // positions below are tracks
    const Plan* plan = nullptr;
    void* renderer = nullptr;
    // Chunk `chunk` begins and ends on this thread (its sums are made ready
    // and handed over there); either may be null.
    void (*chunk_start)(void* renderer, std::size_t chunk, Lane& lane) = nullptr;
    void (*chunk_end)(void* renderer, std::size_t chunk, Lane& lane) = nullptr;
    // A track's job and its sums into chunk `chunk`'s sums.
    void (*track)(void* renderer, std::size_t pos, std::size_t chunk, Lane& lane) = nullptr;
    // Fold `k` of the round: the sums' sides of slice k take the sums of
    // the chunks from `fold_from` on.
    void (*fold)(void* renderer, std::size_t k) = nullptr;
    // The sums of chunk c (done) taken whole into every sum, by the
    // rendering thread, every chunk before it taken already.
    void (*fold_chunk)(void* renderer, std::size_t c) = nullptr;
    void (*job)(void* renderer, std::size_t pos, Lane& lane) = nullptr;  // a bus's
    std::vector<std::unique_ptr<Lane>>* lanes = nullptr;
    Pool* pool = nullptr;
    std::uint32_t pool_round = 0;  // the pool's round the workers share this block, 0 when none

    Graph() {
        runs.reserve(MAX_GRAPH);
        for (std::size_t i = 0; i < MAX_GRAPH; ++i) {
            waits[i].store(0, std::memory_order_relaxed);
            done[i].store(0, std::memory_order_relaxed);
            ready[i].store(0, std::memory_order_relaxed);
        }
    }

    // A new round: nothing listed, no chunk open to anyone yet.
    void begin() {
        if (++round == 0) round = 1;
        open_round.store(0, std::memory_order_release);
        tail.store(0, std::memory_order_relaxed);
        chunks_done.store(0, std::memory_order_relaxed);
        folds_done.store(0, std::memory_order_relaxed);
        head.store(std::uint64_t{round} << 32, std::memory_order_release);
    }

    // The chunks (from the plan's first positions), the folds to make once
    // they are done (at most MAX_FOLDS) and the threads that share them:
    // from now on any thread of the round may take them.
    // (No first positions: one chunk.)
    void seal(const std::vector<std::uint32_t>& from, std::size_t count, std::size_t share) {
        const std::size_t chunk_n = std::clamp<std::size_t>(from.size(), 1, MAX_CHUNKS);
        chunk_count.store(chunk_n, std::memory_order_relaxed);
        for (std::size_t c = 0; c < chunk_n; ++c) {
            Chunk& k = chunks[c];
            const std::uint32_t f = c > 0 ? std::min<std::uint32_t>(from[c], static_cast<std::uint32_t>(tracks)) : 0;
            const std::uint32_t t = c + 1 < chunk_n
                                        ? std::min<std::uint32_t>(from[c + 1], static_cast<std::uint32_t>(tracks))
                                        : static_cast<std::uint32_t>(tracks);
            // (Unchanged bounds are not written again: the line is the
            // claim's, which the threads of the last round took.)
            if (k.from != f) k.from = f;
            if (k.to != t) k.to = t;
            k.claim.store(std::uint64_t{round} << 32, std::memory_order_release);
        }
        const std::size_t fold_n = std::min(count, MAX_FOLDS);
        fold_count.store(fold_n, std::memory_order_relaxed);
        for (std::size_t k = 0; k < fold_n; ++k)
            folds[k].claim.store(std::uint64_t{round} << 32, std::memory_order_release);
        threads.store(std::max<std::size_t>(share, 1), std::memory_order_relaxed);
        opened.store(host_now(), std::memory_order_relaxed);
        open_round.store(round, std::memory_order_release);
    }

    void push(std::size_t pos) {
        const std::uint32_t i = tail.fetch_add(1, std::memory_order_acq_rel);
        ready[i].store(std::uint64_t{round} << 32 | (pos + 1), std::memory_order_release);
    }

    bool is_done(std::size_t pos) const { return done[pos].load(std::memory_order_acquire) == round; }

    // Marks chunk c taken for round r; false when another was first or the
    // round is over.
    bool claim(std::size_t c, std::uint32_t r) {
        std::uint64_t want = std::uint64_t{r} << 32;
        return chunks[c].claim.compare_exchange_strong(want, want | 1, std::memory_order_acq_rel,
                                                       std::memory_order_acquire);
    }

    // Runs chunk c (claimed) of round r on this thread.
    void run_chunk(std::size_t c, std::uint32_t r, Lane& lane) {
        const Chunk& k = chunks[c];
        if (chunk_start) chunk_start(renderer, c, lane);
        for (std::size_t pos = k.from; pos < k.to; ++pos) {
            if (!runs[pos].run) continue;
            for (unsigned idle = 0; waits[pos].load(std::memory_order_acquire) != 0;)
                if (run_free(r, lane, c))
                    idle = 0;
                else
                    back_off(idle);
            track(renderer, pos, c, lane);
            // (Nobody reads a track's done mark: keys are waited for by count.
            // Neighbours' marks share a cache line, and those tracks may be
            // rendering on other cores.)
            for (std::uint32_t next : plan->track_next[pos])
                waits[next].fetch_sub(1, std::memory_order_acq_rel);
        }
        if (chunk_end) chunk_end(renderer, c, lane);
        chunks[c].done.store(r, std::memory_order_release);
        chunks_done.fetch_add(1, std::memory_order_acq_rel);
    }

    // Runs the first chunk below `below` that nobody took, once the grace
    // is over; false when there is none.
    bool run_free(std::uint32_t r, Lane& lane, std::size_t below = MAX_CHUNKS) {
        bool late = false;
        for (std::size_t c = 0, m = std::min(chunk_count.load(std::memory_order_relaxed), below); c < m; ++c) {
            if (chunks[c].claim.load(std::memory_order_acquire) & 1) continue;
            if (!late && host_now() - opened.load(std::memory_order_relaxed) < GRACE_NS) return false;
            late = true;
            if (claim(c, r)) {
                run_chunk(c, r, lane);
                return true;
            }
        }
        return false;
    }
    // Thread `who`'s own share of the chunks, in order: chunk c is thread
    // c * threads / chunks's (the rendering thread's first).
    void run_share(std::size_t who, std::uint32_t r, Lane& lane) {
        const std::size_t n = threads.load(std::memory_order_relaxed);
        const std::size_t m = chunk_count.load(std::memory_order_relaxed);
        if (who >= n) return;
        for (std::size_t c = (who * m + n - 1) / n, end = ((who + 1) * m + n - 1) / n; c < end; ++c)
            if (claim(c, r)) run_chunk(c, r, lane);
    }

    // Makes fold `own` if nobody took it, else the first fold nobody took;
    // false when none is left or the round's folds are not open.
    bool run_fold(std::uint32_t r, std::size_t own = 0) {
        if (folds_round.load(std::memory_order_acquire) != r) return false;
        const std::size_t n = fold_count.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = (own + i) % n;
            std::uint64_t want = std::uint64_t{r} << 32;
            if (folds[k].claim.load(std::memory_order_relaxed) != want) continue;
            if (!folds[k].claim.compare_exchange_strong(want, want | 1, std::memory_order_acq_rel,
                                                        std::memory_order_relaxed))
                continue;
            fold(renderer, k);
            folds_done.fetch_add(1, std::memory_order_acq_rel);
            return true;
        }
        return false;
    }

    bool tracks_done() const {
        return chunks_done.load(std::memory_order_acquire) >= chunk_count.load(std::memory_order_relaxed);
    }
    bool folded() const {
        return folds_done.load(std::memory_order_acquire) >= fold_count.load(std::memory_order_relaxed);
    }

    // Runs the listed bus job next in line; false when none was ready.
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
            const std::size_t pos = static_cast<std::uint32_t>(v) - 1;
            job(renderer, pos, lane);
            done[pos].store(r, std::memory_order_release);
            return true;
        }
    }

    // The rendering thread: its share of the chunks, then any chunk left,
    // meanwhile taking each chunk's sums as soon as it and every chunk
    // before it are done; once every chunk is done, the sums of the chunks
    // left itself when they are no more than the round's threads, else the
    // folds of the chunks not taken yet, on every thread, until every sum
    // is folded. It never waits for work
    // nobody has started.
    void run_tracks(Lane& lane) {
        const std::uint32_t r = round;
        run_share(0, r, lane);
        const std::size_t m = chunk_count.load(std::memory_order_relaxed);
        std::size_t next = 0;  // the next chunk to take (the first adds into the sums itself)
        for (unsigned idle = 0; !tracks_done();) {
            if (next < m && fold_chunk && chunks[next].done.load(std::memory_order_acquire) == r) {
                if (next > 0) fold_chunk(renderer, next);
                ++next;
                idle = 0;
            } else if (run_free(r, lane)) {
                idle = 0;
            } else {
                back_off(idle);
            }
        }
        // Up to as many chunks left as the round has threads (two at
        // least): taken here too. Shared out, their folds would wait for
        // every worker of the round (one put aside holds up the block), and
        // the sums would then come back from their caches to this thread
        // for the buses that read them next; taken here, they stay in its
        // cache.
        if (fold_chunk && next + std::max(TAKEN_LAST, threads.load(std::memory_order_relaxed)) >= m) {
            for (; next < m; ++next)
                if (next > 0) fold_chunk(renderer, next);
            folds_done.store(static_cast<std::uint32_t>(fold_count.load(std::memory_order_relaxed)),
                             std::memory_order_relaxed);
            return;
        }
        fold_from.store(std::max<std::size_t>(next, 1), std::memory_order_relaxed);
        folds_round.store(r, std::memory_order_release);
        // Workers that found nothing to take for a while have left the
        // round (the chunks of the others took longer than IDLE_NS): the
        // folds call them back, rather than the rendering thread folding
        // alone what every thread of the round could share.
        if (pool_round != 0 && pool->is_open(pool_round))
            pool->nudge(std::max<std::size_t>(fold_count.load(std::memory_order_relaxed), 1) - 1);
        for (unsigned idle = 0; !folded();)
            if (run_fold(r))
                idle = 0;
            else
                back_off(idle);
    }

    static constexpr std::size_t TAKEN_LAST = 2;

    // The rendering thread helps until the node's job is done.
    void wait_done(std::size_t pos, Lane& lane) {
        for (unsigned idle = 0; !is_done(pos);) {
            if (run_listed(lane))
                idle = 0;
            else
                back_off(idle);
        }
    }

    // A worker takes its share, then whatever is left to take, its own
    // fold first; after a while with nothing it goes back to sleep (the
    // rendering thread wakes it when more comes). While it waits it offers
    // its core now and then to whoever holds a job.
    void help(std::size_t lane, std::uint32_t pr) override {
        if (lane >= lanes->size()) return;
        // Woken as the block's nodes begin: the round is sealed once the
        // graph is laid out, a moment later.
        std::uint32_t r = open_round.load(std::memory_order_acquire);
        for (unsigned idle = 0; r == 0; r = open_round.load(std::memory_order_acquire)) {
            if (!pool->is_open(pr)) return;
            if (++idle % 64 == 0)
                sched_yield();
            else
                spin();
        }
        if (!pool->is_open(pr)) return;
        Lane& own = *(*lanes)[lane];
        run_share(lane, r, own);
        std::uint64_t since = 0;
        for (unsigned idle = 0; pool->is_open(pr);) {
            if (run_free(r, own) || run_fold(r, lane) || run_listed(own)) {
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
