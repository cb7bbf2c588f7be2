// The block's scheduling graph: one node per track and bus, each a job that
// may run once the nodes it waits for are done, shared by the rendering
// thread and the worker pool (pool.hpp).
//
// Thread rule: `begin`, `add`, `seal`, `run_tracks`, `wait_done`,
// `run_taken_over` and the layout of `runs` are the rendering thread's;
// `push`, `run_listed`, `run_own`, `steal`, `add_stretch` and `help` run on
// any thread of the block. Nothing here locks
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
#include "engine/plan.hpp"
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

// The block's graph as the threads share it, in three steps.
//
// Tracks: those that wait for nobody form the block's first batch, in track
// order, cut into one contiguous run per thread (the rendering thread's
// first). Each thread works through its own run from the front; a thread
// whose run is done steals half of what is left of another's from its back.
// Tracks that become ready while the block runs (those reading a key) are
// claimed from a list that grows. Every batch job is run by whoever marks
// its slot taken first, so the rendering thread can take over the jobs of a
// thread that was put aside before it reached them.
//
// Sums: the block's frames are cut into stretches, and over each stretch
// the tracks' sends and outputs are added into the sums in track order, so
// that each sample takes its additions in the order the one thread gives
// them. Each stretch has its own place in the order (a `cursor`): a thread
// with no job left holds a stretch whose next track is done and adds the
// tracks from there on while they are done. Stretches are added side by
// side on every thread, each reading its part of the tracks' pairs, and
// no thread waits for a turn: the sums were one thread's work, passed
// from thread to thread in track order, which left the others waiting.
//
// Buses: listed as the buses feeding them are summed (on the rendering thread).
//
// Every word carries the block's round, so a thread that comes late can
// never take a job or a turn of another block.
struct Graph final : Crew {
    std::vector<NodeRun> runs;
    std::unique_ptr<std::atomic<std::uint32_t>[]> waits{new std::atomic<std::uint32_t>[MAX_GRAPH]};
    std::unique_ptr<std::atomic<std::uint32_t>[]> done{new std::atomic<std::uint32_t>[MAX_GRAPH]};
    std::unique_ptr<std::atomic<std::uint64_t>[]> ready{new std::atomic<std::uint64_t>[MAX_GRAPH]};
    // round << 32 | TAKEN once claimed | position: a thread still on a run
    // of an earlier round finds its slots rewritten and claims none of them.
    std::unique_ptr<std::atomic<std::uint64_t>[]> batch{new std::atomic<std::uint64_t>[MAX_GRAPH]};
    static constexpr std::uint64_t TAKEN = 1u << 31;

    // One thread's run of the batch: round << 32 | back << 16 | front. Its
    // owner takes from the front, thieves from the back.
    struct alignas(64) Span {
        std::atomic<std::uint64_t> word{0};
    };
    // Threads beyond this many have no run of their own; they steal.
    static constexpr std::size_t MAX_RUNS = 64;
    std::unique_ptr<Span[]> spans{new Span[MAX_RUNS]};
    std::atomic<std::size_t> run_count{1};

    // Each word the threads write on its own cache line.
    alignas(64) std::atomic<std::uint64_t> head{0};  // round << 32 | next index to claim
    alignas(64) std::atomic<std::uint32_t> tail{0};  // jobs listed this round
    // A stretch of the block's frames, [from, to), and its place in the
    // sums: round << 32 | HELD while a thread adds | the position of the
    // next track to add (`tracks` when all are added). `held` marks the sums
    // written to over the stretch so far (see `Renderer::first_into`).
    static constexpr std::uint64_t HELD = 1u << 31;
    static constexpr std::size_t MAX_STRETCHES = 16;
    // Stretches are at least this many frames (a block of fewer is one).
    static constexpr std::size_t STRETCH_FRAMES = 64;
    static constexpr std::size_t SUM_MARKS = MAX_BUSES + 1;
    struct alignas(64) Stretch {
        std::atomic<std::uint64_t> cursor{0};
        std::uint32_t from = 0, to = 0;
        std::uint8_t held[SUM_MARKS] = {};
    };
    std::unique_ptr<Stretch[]> stretches{new Stretch[MAX_STRETCHES]};
    std::atomic<std::size_t> stretch_count{1};
    std::atomic<std::size_t> track_end{0};  // `tracks`, for threads that may come late
    void (*add_sums)(void* renderer, std::size_t pos, std::size_t stretch) = nullptr;

    alignas(64) std::uint32_t round = 0;
    std::uint32_t batched = 0;  // the batch's length (the rendering thread's)
    std::uint32_t scanned = 0;  // batch slots seen taken (the rendering thread's)
    std::size_t tracks = 0;  // positions below are tracks
    const Plan* plan = nullptr;
    void* renderer = nullptr;
    void (*job)(void* renderer, std::size_t pos, Lane& lane) = nullptr;
    std::vector<std::unique_ptr<Lane>>* lanes = nullptr;
    Pool* pool = nullptr;
    std::uint32_t pool_round = 0;

    static_assert(MAX_GRAPH < (1u << 16), "batch indices fit 16 bits of a span");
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

    // A new round: nothing listed yet, the batch empty, no sums open.
    void begin() {
        if (++round == 0) round = 1;
        batched = 0;
        scanned = 0;
        tail.store(0, std::memory_order_relaxed);
        for (std::size_t j = 0; j < MAX_STRETCHES; ++j)
            stretches[j].cursor.store(std::uint64_t{round} << 32 | HELD, std::memory_order_release);
        for (std::size_t j = 0; j < MAX_RUNS; ++j) spans[j].word.store(std::uint64_t{round} << 32, std::memory_order_release);
        head.store(std::uint64_t{round} << 32, std::memory_order_release);
    }

    // Puts a track that waits for nobody at the end of the batch (in track
    // order, before `seal`).
    void add(std::size_t pos) {
        runs[pos].batched = true;
        runs[pos].slot = batched;
        batch[batched++].store(std::uint64_t{round} << 32 | pos, std::memory_order_relaxed);
    }

    // The batch is complete: it is cut into a run for each of `threads`
    // threads, the block's `frames` into stretches, and its jobs and sums
    // may be taken from now on.
    void seal(std::size_t threads, std::size_t frames) {
        track_end.store(tracks, std::memory_order_relaxed);
        // Stretches start on a multiple of 8 frames (whole vectors, and
        // whole cache lines of the sums for every 16).
        // One stretch per thread: each (track, stretch) costs a little on
        // its own, so more would cost more than they balance.
        const std::size_t count = std::clamp<std::size_t>(std::min(threads, frames / STRETCH_FRAMES), 1, MAX_STRETCHES);
        stretch_count.store(count, std::memory_order_relaxed);
        const std::uint64_t first = std::uint64_t{round} << 32 | skip(0);
        for (std::size_t j = 0; j < count; ++j) {
            Stretch& st = stretches[j];
            st.from = static_cast<std::uint32_t>(frames * j / count / 16 * 16);
            st.to = static_cast<std::uint32_t>(j + 1 == count ? frames : frames * (j + 1) / count / 16 * 16);
            std::fill(std::begin(st.held), std::end(st.held), std::uint8_t{0});
            st.cursor.store(first, std::memory_order_release);
        }
        const std::size_t n = std::clamp<std::size_t>(threads, 1, MAX_RUNS);
        run_count.store(n, std::memory_order_relaxed);
        const std::uint64_t r = std::uint64_t{round} << 32;
        for (std::size_t j = 0; j < n; ++j) {
            const std::uint64_t front = batched * j / n, back = batched * (j + 1) / n;
            spans[j].word.store(r | back << 16 | front, std::memory_order_release);
        }
    }

    void push(std::size_t pos) {
        const std::uint32_t i = tail.fetch_add(1, std::memory_order_acq_rel);
        ready[i].store(std::uint64_t{round} << 32 | (pos + 1), std::memory_order_release);
    }

    // Runs a job this thread has claimed, lists the nodes that were waiting
    // only for it and marks it done.
    void finish(std::size_t pos, std::uint32_t r, Lane& lane, std::size_t who) {
        const bool track = pos < tracks;  // read before the rendering thread may move on
        job(renderer, pos, lane);
        if (track)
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
    bool run_listed(Lane& lane, std::size_t who) {
        std::uint64_t h = head.load(std::memory_order_acquire);
        for (;;) {
            const auto r = static_cast<std::uint32_t>(h >> 32);
            const auto idx = static_cast<std::uint32_t>(h);
            if (idx >= tail.load(std::memory_order_acquire)) return false;
            if (!head.compare_exchange_weak(h, h + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            std::uint64_t v;
            while (static_cast<std::uint32_t>((v = ready[idx].load(std::memory_order_acquire)) >> 32) != r) spin();
            finish(static_cast<std::uint32_t>(v) - 1, r, lane, who);
            return true;
        }
    }

    // The next job of run j, from its front; false when the run is done.
    bool run_own(std::size_t j, Lane& lane) {
        if (j >= run_count.load(std::memory_order_relaxed)) return false;
        std::atomic<std::uint64_t>& w = spans[j].word;
        std::uint64_t s = w.load(std::memory_order_acquire);
        for (;;) {
            const auto r = static_cast<std::uint32_t>(s >> 32);
            const auto front = static_cast<std::uint32_t>(s & SIDE);
            if (front >= static_cast<std::uint32_t>(s >> 16 & SIDE)) return false;
            if (!w.compare_exchange_weak(s, s + 1, std::memory_order_acq_rel, std::memory_order_acquire)) continue;
            if (const std::int64_t pos = take(front, r); pos >= 0) finish(static_cast<std::size_t>(pos), r, lane, j);
            return true;
        }
    }

    // Half of what is left of another thread's run, from its back, starting
    // with the run after thread j's; false when every run is done.
    bool steal(std::size_t j, Lane& lane) {
        const std::size_t n = run_count.load(std::memory_order_relaxed);
        for (std::size_t d = 1; d <= n; ++d) {
            const std::size_t o = (j + d) % n;
            if (o == j) continue;
            std::atomic<std::uint64_t>& w = spans[o].word;
            std::uint64_t s = w.load(std::memory_order_acquire);
            for (;;) {
                const auto r = static_cast<std::uint32_t>(s >> 32);
                const auto front = static_cast<std::uint32_t>(s & SIDE);
                const auto back = static_cast<std::uint32_t>(s >> 16 & SIDE);
                if (front >= back) break;
                const std::uint32_t k = std::max<std::uint32_t>(1, (back - front) / 2);
                if (!w.compare_exchange_weak(s, s - (std::uint64_t{k} << 16), std::memory_order_acq_rel,
                                             std::memory_order_acquire))
                    continue;
                for (std::uint32_t i = back - k; i < back; ++i)
                    if (const std::int64_t pos = take(i, r); pos >= 0) finish(static_cast<std::size_t>(pos), r, lane, j);
                return true;
            }
        }
        return false;
    }

    // The rendering thread, with nothing else left to claim: a batch job
    // that a thread claimed in a run it has not reached (it may have been
    // put aside); false when there is none.
    bool run_taken_over(Lane& lane) {
        // A slot once taken stays taken for the round: each is looked at once.
        for (; scanned < batched; ++scanned)
            if (const std::int64_t pos = take(scanned, round); pos >= 0) {
                finish(static_cast<std::size_t>(pos), round, lane, 0);
                return true;
            }
        return false;
    }

    bool is_done(std::size_t pos) const { return done[pos].load(std::memory_order_acquire) == round; }

    // The position of the first track from `pos` on that renders this round.
    std::size_t skip(std::size_t pos) const {
        while (pos < tracks && !runs[pos].run) ++pos;
        return pos;
    }

    // Thread `who` holds a stretch whose next track is done and adds that
    // track's sums over it, and those of the tracks after it while they are
    // done; looking first at the stretch its lane points to, so that the
    // threads spread over the stretches. False when it added none.
    bool add_stretch(std::size_t who) {
        const std::size_t count = stretch_count.load(std::memory_order_relaxed);
        for (std::size_t d = 0; d < count; ++d) {
            Stretch& st = stretches[(who + d) % count];
            std::uint64_t c = st.cursor.load(std::memory_order_acquire);
            const auto r = static_cast<std::uint32_t>(c >> 32);
            std::size_t pos = static_cast<std::size_t>(c & (HELD - 1));
            auto ready = [&](std::size_t at) { return done[at].load(std::memory_order_acquire) == r; };
            if ((c & HELD) || pos >= track_end.load(std::memory_order_relaxed) || !ready(pos)) continue;
            if (!st.cursor.compare_exchange_strong(c, c | HELD, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            const std::size_t stretch = static_cast<std::size_t>(&st - stretches.get());
            do {
                add_sums(renderer, pos, stretch);
                pos = skip(pos + 1);
            } while (pos < tracks && ready(pos));
            st.cursor.store(std::uint64_t{r} << 32 | pos, std::memory_order_release);
            return true;
        }
        return false;
    }

    // Whether every track's sums are added over every stretch this round.
    bool summed() const {
        for (std::size_t j = 0, count = stretch_count.load(std::memory_order_relaxed); j < count; ++j) {
            const std::uint64_t c = stretches[j].cursor.load(std::memory_order_acquire);
            if ((c & HELD) || static_cast<std::size_t>(c & (HELD - 1)) < tracks) return false;
        }
        return true;
    }

    // The rendering thread runs jobs and adds sums until every track's sums
    // are added: it never waits for work nobody has started.
    void run_tracks(Lane& lane) {
        for (unsigned idle = 0; !summed();) {
            if (run_own(0, lane) || run_listed(lane, 0) || steal(0, lane) || run_taken_over(lane) || add_stretch(0))
                idle = 0;
            else
                back_off(idle);
        }
    }

    // The rendering thread helps until the node's job is done.
    void wait_done(std::size_t pos, Lane& lane) {
        for (unsigned idle = 0; !is_done(pos);) {
            if (run_listed(lane, 0) || run_own(0, lane) || steal(0, lane) || run_taken_over(lane))
                idle = 0;
            else
                back_off(idle);
        }
    }

    // A worker stays while there is work; after a while with none it goes
    // back to sleep (the rendering thread wakes it when more comes). While
    // it waits it offers its core now and then to whoever holds a job.
    void help(std::size_t lane, std::uint32_t r) override {
        if (lane >= lanes->size()) return;
        Lane& own = *(*lanes)[lane];
        std::uint64_t since = 0;
        for (unsigned idle = 0; pool->is_open(r);) {
            if (run_own(lane, own) || run_listed(own, lane) || steal(lane, own) || add_stretch(lane)) {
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
