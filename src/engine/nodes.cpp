// The tracks and buses of a block over the graph: each node's job on any
// thread once the nodes it waits for are done, the sums in the plan's order.
#include "engine/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "instruments/common/external_clock.hpp"

namespace engine {

namespace {

// A bus that renders this block, and whose job is one for the workers.
bool for_workers(const model::Project& p, const NodeRun& bus) {
    return bus.run && bus_for_workers(p.buses[bus.node]);
}

}  // namespace

// Every track, then every bus. Each node's job (its sound, its strip up
// to the fader and the output delay) may run on any thread once the
// nodes it waits for are done. The tracks' sends and outputs are added in
// the plan's chunks, each into sums of its own (the first chunk's into the
// buses, the master and the hardware outputs themselves), and the chunks'
// sums folded in chunk order; the buses' sums are added in the plan's
// order: so the block comes out the same to the bit whatever the number
// of threads. The workers take part while the blocks measured with them
// are faster.
void Renderer::tracks_and_buses() {
    const Plan& pl = b.plan;
    const std::size_t T = pl.track_order.size(), B = pl.bus_order.size();
    const bool can = T + B <= MAX_GRAPH && pl.track_next.size() == T && pl.bus_next.size() == B;
    const bool pooled = can && s.pool;
    const bool crew = pooled && (s.every_block || s.pace.crew(b.n));
    const std::uint64_t t0 = host_now();
    if (crew)
        nodes_over_graph(true);
    else
        nodes_alone();
    if (pooled) s.pace.record(crew, host_now() - t0, b.n);
}

// Every node on this thread, in the plan's order: each track's sums into
// its chunk's, then the folds, as the graph makes them.
void Renderer::nodes_alone() {
    const Plan& pl = b.plan;
    const std::size_t T = pl.track_order.size(), B = pl.bus_order.size();
    Lane& lane0 = *s.lanes[0];
    const std::size_t chunks = chunk_count();
    for (std::size_t c = 1; c < chunks; ++c) s.parts[c - 1].clear();
    for (std::size_t p = 0, c = 0; p < T; ++p) {
        while (c + 1 < chunks && p >= pl.chunk_from[c + 1]) ++c;
        NodeRun nr = prepare_track(p);
        if (!nr.run) continue;
        track_job(nr, lane0);
        took_reset(nr);
        sum_track(nr, c);
    }
    for (std::size_t k = 0, n = fold_count(1); k < n; ++k) fold(k, n);
    mark_folded();
    s.live.clear();
    for (std::size_t q = 0; q < B; ++q) {
        NodeRun nr = prepare_bus(q);
        if (!nr.run) continue;
        bus_job(nr, lane0, true);
        sum(nr, true);
    }
}

// The nodes as jobs of the graph, shared with the worker pool when `crew`:
// the tracks chunk by chunk and the folds of their sums on every thread,
// then the buses.
void Renderer::nodes_over_graph(bool crew) {
    const Plan& pl = b.plan;
    const std::size_t T = pl.track_order.size(), B = pl.bus_order.size();
    Graph& g = s.graph;
    Lane& lane0 = *s.lanes[0];
    // The workers are woken before the graph is laid out, so that they are
    // on their way meanwhile (a woken worker waits for the seal in `help`).
    g.begin();
    const std::size_t jobs = crew ? graph_jobs() : 0;
    crew = crew && jobs > 1;
    g.pool_round = crew ? s.pool->open(g, std::min(jobs, s.lanes.size()) - 1) : 0;
    // The round closes however this block ends: woken workers wait for the
    // seal until it does, so one left open by a throw would keep them there.
    struct Closing {
        Pool* pool;
        ~Closing() {
            if (pool) pool->close();
        }
    } closing{crew ? s.pool.get() : nullptr};
    lay_out_graph(crew ? s.lanes.size() : 1);
    g.run_tracks(lane0);
    mark_folded();
    for (std::size_t p = 0; p < T; ++p)
        if (g.runs[p].run) took_reset(g.runs[p]);
    s.live.clear();
    // Buses once every track is in: each when the buses feeding it are summed.
    auto shared = [&](std::size_t q) { return crew && for_workers(b.p, g.runs[T + q]); };
    std::size_t buses = 0;
    for (std::size_t q = 0; q < B; ++q)
        if (shared(q) && g.waits[T + q].load(std::memory_order_relaxed) == 0) {
            g.push(T + q);
            ++buses;
        }
    if (buses > 1) s.pool->nudge(buses - 1);
    for (std::size_t q = 0; q < B; ++q) {
        NodeRun& nr = g.runs[T + q];
        if (shared(q))
            g.wait_done(T + q, lane0);
        else if (nr.run)
            bus_job(nr, lane0, true);
        if (nr.run) sum(nr, true);
        for (std::uint32_t next : pl.bus_next[q])
            if (g.waits[T + next].fetch_sub(1, std::memory_order_acq_rel) == 1 && shared(next)) g.push(T + next);
    }
}

// How many jobs the graph has for the workers this block: its chunks and
// the buses with inserts that render.
std::size_t Renderer::graph_jobs() const {
    std::size_t buses = 0;
    for (const std::uint32_t k : b.plan.bus_order)
        buses += k < b.plan.buses() && bus_for_workers(b.p.buses[k]);
    return chunk_count() + buses;
}

// The round `begin` opened, for `threads` threads: every node's job and its
// count of nodes to wait for, the chunks and the folds of their sums.
void Renderer::lay_out_graph(std::size_t threads) {
    const Plan& pl = b.plan;
    const std::size_t T = pl.track_order.size(), B = pl.bus_order.size();
    Graph& g = s.graph;
    g.tracks = T;
    g.plan = &pl;
    g.renderer = this;
    g.track = [](void* self, std::size_t pos, std::size_t chunk, Lane& lane) {
        static_cast<Renderer*>(self)->chunk_track(pos, chunk, lane);
    };
    g.fold = [](void* self, std::size_t k) {
        Renderer& r = *static_cast<Renderer*>(self);
        const Graph& graph = r.s.graph;
        r.fold(k, graph.fold_count.load(std::memory_order_relaxed), graph.fold_from.load(std::memory_order_relaxed));
    };
    g.fold_chunk = [](void* self, std::size_t c) { static_cast<Renderer*>(self)->fold_chunk(c); };
    g.job = [](void* self, std::size_t pos, Lane& lane) { static_cast<Renderer*>(self)->job(pos, lane); };
    // The workers read the runs and the counts as their tracks come up, so
    // each block writes only what changed since the last: a line written
    // here drops out of the caches of every core that read it.
    // Under the plan and parked list of the last layout, the buses' runs
    // and those of tracks without an instrument are what they were.
    const bool laid = s.runs_plan == s.plan_serial && s.runs_parked == s.parked_serial && g.runs.size() == T + B;
    g.runs.resize(T + B);
    auto waits = [&](std::size_t pos, std::uint32_t count) {
        if (g.waits[pos].load(std::memory_order_relaxed) != count) g.waits[pos].store(count, std::memory_order_relaxed);
    };
    auto lay = [&](std::size_t pos, const NodeRun& nr) {
        NodeRun& kept = g.runs[pos];
        if (kept != nr) kept = nr;
    };
    for (std::size_t p = 0; p < T; ++p) {
        waits(p, pl.track_waits[p]);
        if (laid && s.run_kept[p]) continue;
        lay(p, prepare_track(p));
        const std::uint32_t ti = pl.track_order[p];
        const bool kept = ti >= b.p.tracks.size() || b.p.tracks[ti].freeze || !b.p.tracks[ti].instrument;
        if (s.run_kept[p] != kept) s.run_kept[p] = kept;
    }
    for (std::size_t q = 0; q < B; ++q) {
        waits(T + q, pl.bus_waits[q]);
        if (!laid) lay(T + q, prepare_bus(q));
    }
    s.runs_plan = s.plan_serial;
    s.runs_parked = s.parked_serial;
    // Tracks that do not render this block wait for nobody and hold up nobody.
    for (std::size_t p = 0; p < T; ++p) {
        if (g.runs[p].run) continue;
        g.done[p].store(g.round, std::memory_order_relaxed);
        for (std::uint32_t next : pl.track_next[p]) g.waits[next].fetch_sub(1, std::memory_order_relaxed);
    }
    // Every chunk after the first starts with no sum written in its thread's
    // own sums, and hands them to its part as it ends.
    g.chunk_start = [](void* self, std::size_t c, Lane& lane) {
        Engine::Storage& st = static_cast<Renderer*>(self)->s;
        if (c == 0) return;
        if (lane.sums_chunk != 0) {
            st.parts[c - 1].clear();
            return;
        }
        lane.sums_chunk = c;
        st.lane_sums[lane.index].clear();
    };
    g.chunk_end = [](void* self, std::size_t c, Lane& lane) {
        if (c == 0 || lane.sums_chunk != c) return;
        static_cast<Renderer*>(self)->hand_over(c, lane);
        lane.sums_chunk = 0;
    };
    g.seal(pl.chunk_from, fold_count(threads), threads);
}

void Renderer::job(std::size_t pos, Lane& lane) {
    external::BLOCK_HOST = b.block_host;
    external::TICKS_PER_FRAME = b.ticks_per_frame;
    NodeRun& nr = s.graph.runs[pos];
    bus_job(nr, lane);
}

// A track of chunk `chunk`: its job, then its sums into the chunk's sums.
// What the job finds out about the block stays on this thread: the graph's
// runs are written only by the rendering thread.
void Renderer::chunk_track(std::size_t pos, std::size_t chunk, Lane& lane) {
    external::BLOCK_HOST = b.block_host;
    external::TICKS_PER_FRAME = b.ticks_per_frame;
    NodeRun nr = s.graph.runs[pos];
    track_job(nr, lane);
    sum_track(nr, chunk, chunk > 0 && lane.sums_chunk == chunk ? &s.lane_sums[lane.index] : nullptr);
}

// Chunk c's sums, added into the lane's own, copied into the chunk's part
// (the sums written and their marks), visible to every thread before the
// chunk is counted done.
void Renderer::hand_over(std::size_t c, const Lane& lane) {
    ChunkSums& own = s.lane_sums[lane.index];
    ChunkSums& part = s.parts[c - 1];
    const std::size_t B = b.plan.buses();
    for (std::size_t k = 0; k <= B; ++k) {
        const std::size_t mark = Engine::Storage::sum_mark(k, B);
        if (!own.held[mark]) continue;
        stream_copy(part.left(mark), own.left(mark), b.n);
        stream_copy(part.right(mark), own.right(mark), b.n);
    }
    for (std::size_t h = 0, n = std::min<std::size_t>(b.plan.hw_channels, HW_CHANNELS); h < n; ++h)
        if (own.held[ChunkSums::HW_MARK + h]) stream_copy(part.hw(h), own.hw(h), b.n);
    part.held = own.held;
    stream_fence();
}

std::size_t Renderer::chunk_count() const { return std::clamp<std::size_t>(b.plan.chunk_from.size(), 1, MAX_CHUNKS); }

// A track's sends and outputs into the sums of its chunk (the first
// chunk's: the block's own), or into `into` in their stead.
void Renderer::sum_track(const NodeRun& nr, std::size_t chunk, ChunkSums* into) {
    if (nr.silent) return;
    ready_sums(nr, false);
    if (chunk == 0) {
        add_sums(nr, false, whole_block());
        return;
    }
    ChunkSums& part = into ? *into : s.parts[chunk - 1];
    add_sums(nr, false, SumRange{0, b.n, part.held.data(), &part});
}

// A fold for each of `threads` slices of the sums (at most MAX_FOLDS, and
// no more than stretches of 16 frames in the block); none for a plan of one
// chunk.
std::size_t Renderer::fold_count(std::size_t threads) const {
    if (chunk_count() < 2) return 0;
    return std::clamp<std::size_t>(threads, 1, std::min<std::size_t>(MAX_FOLDS, std::max<std::size_t>(b.n / 16, 1)));
}

// Once every fold is made: a sum the chunks after the first wrote to holds
// this block's samples.
void Renderer::mark_folded() {
    const std::size_t B = b.plan.buses();
    for (std::size_t c = 1, chunks = chunk_count(); c < chunks; ++c)
        for (std::size_t k = 0; k <= B; ++k) {
            const std::size_t mark = Engine::Storage::sum_mark(k, B);
            s.sum_held[mark] |= s.parts[c - 1].held[mark];
        }
}

// Fold k of `slices`: every sum (each bus, the master, then each hardware
// output in use) takes the sums the chunks from `first_chunk` on (after the
// first, and after those `fold_chunk` took) wrote to it, in chunk order.
// Each side of a sum is one stretch of the block's frames, or a few where
// there are fewer sides than slices, and the slices take the stretches in
// that order, each about as many sources' frames: a slice reads
// whole runs of a few sums (which the processor fetches ahead of the loop)
// rather than a few lines of every sum. Each sample takes its additions in
// the same order whichever thread adds it and however the sums are shared
// out, so the block keeps its bits on any number of threads.
void Renderer::fold(std::size_t k, std::size_t slices, std::size_t first_chunk) {
    const std::size_t B = b.plan.buses();
    const std::size_t chunks = chunk_count();
    first_chunk = std::max<std::size_t>(first_chunk, 1);
    const SumLoops& loops = sum_loops();
    const std::size_t sums = B + 1 + std::min<std::size_t>(b.plan.hw_channels, HW_CHANNELS);
    auto mark_of = [&](std::size_t d) { return Engine::Storage::sum_mark(d, B); };
    auto sources = [&](std::size_t mark) {
        std::size_t count = 0;
        for (std::size_t c = first_chunk; c < chunks; ++c) count += s.parts[c - 1].held[mark] ? 1 : 0;
        return count;
    };
    // The sides to fold, and the sources' frames they read (in blocks).
    std::size_t sides = 0, total = 0;
    for (std::size_t d = 0; d < sums; ++d) {
        const std::size_t count = sources(mark_of(d)), n = d > B ? 1 : 2;
        sides += count > 0 ? n : 0;
        total += count * n;
    }
    if (total == 0) return;
    const std::size_t stretches =
        std::clamp<std::size_t>((slices + sides - 1) / sides, 1, std::max<std::size_t>(b.n / 16, 1));
    total *= stretches;
    std::size_t before = 0;  // the sources' stretches of the slices before
    for (std::size_t d = 0; d < sums && before * slices / total <= k; ++d) {
        const bool hw = d > B;
        const std::size_t mark = mark_of(d);
        // The block's marks are read here and set once every fold is made.
        const bool first = !hw && !s.sum_held[mark];
        // Each side takes the chunks' sums in chunk order.
        const float* src[2][MAX_CHUNKS];
        std::size_t count = 0;
        for (std::size_t c = first_chunk; c < chunks; ++c) {
            ChunkSums& part = s.parts[c - 1];
            if (!part.held[mark]) continue;
            src[0][count] = hw ? part.hw(d - B - 1) : part.left(mark);
            src[1][count++] = hw ? nullptr : part.right(mark);
        }
        if (count == 0) continue;
        float* const dst[2] = {s.block_sum(mark, 0), s.block_sum(mark, 1)};
        for (std::size_t side = 0; side < (hw ? 1u : 2u); ++side)
            for (std::size_t st = 0; st < stretches; ++st, before += count) {
                if (before * slices / total != k) continue;
                const std::size_t from = b.n * st / stretches / 16 * 16;
                const std::size_t to = st + 1 == stretches ? b.n : b.n * (st + 1) / stretches / 16 * 16;
                if (from < to) loops.sum_into(dst[side], first, src[side], count, from, to);
            }
    }
}

// Chunk c's sums taken whole into every sum they hold, once the chunks
// before it are: the same additions in the same order as the folds, made
// by the rendering thread while it waits for the chunks after. The block's
// marks of the sums it wrote are set here, before any fold reads them.
void Renderer::fold_chunk(std::size_t c) {
    const std::size_t B = b.plan.buses();
    const SumLoops& loops = sum_loops();
    ChunkSums& part = s.parts[c - 1];
    for (std::size_t k = 0; k <= B; ++k) {
        const std::size_t mark = Engine::Storage::sum_mark(k, B);
        if (!part.held[mark]) continue;
        const float* left = part.left(mark);
        const float* right = part.right(mark);
        loops.sum_into(s.block_sum(mark, 0), !s.sum_held[mark], &left, 1, 0, b.n);
        loops.sum_into(s.block_sum(mark, 1), !s.sum_held[mark], &right, 1, 0, b.n);
        s.sum_held[mark] = 1;
    }
    for (std::size_t h = 0, n = std::min<std::size_t>(b.plan.hw_channels, HW_CHANNELS); h < n; ++h) {
        if (!part.held[ChunkSums::HW_MARK + h]) continue;
        const float* src = part.hw(h);
        loops.sum_into(s.hw[h].data(), false, &src, 1, 0, b.n);
    }
}

// What a track's job needs, looked up before any job runs.
NodeRun Renderer::prepare_track(std::size_t p) {
    NodeRun nr;
    const std::uint32_t ti = b.plan.track_order[p];
    nr.node = ti;
    if (ti >= b.p.tracks.size()) return nr;
    const model::Track& tr = b.p.tracks[ti];
    if (tr.automates) return nr;
    if (std::find(s.parked.begin(), s.parked.end(), tr.id) != s.parked.end()) return nr;
    nr.run = true;
    if (p < MAX_GRAPH) {
        if (s.track_strips_plan != s.plan_serial) {
            std::fill_n(s.track_strips.begin(), std::min(b.plan.track_order.size(), MAX_GRAPH), nullptr);
            s.track_strips_plan = s.plan_serial;
        }
        dsp::StripState*& kept = s.track_strips[p];
        if (!kept) kept = &strip_state(tr.id);
        nr.st = kept;
    } else {
        nr.st = &strip_state(tr.id);
    }
    if (!tr.freeze && tr.instrument)
        if (auto* st = s.insts.find(tr.id)) nr.inst = st->get();
    if (nr.inst) record_live(ti, tr);
    return nr;
}

NodeRun Renderer::prepare_bus(std::size_t q) {
    NodeRun nr;
    const std::uint32_t k = b.plan.bus_order[q];
    nr.node = k;
    if (k >= b.plan.buses()) return nr;
    nr.run = true;
    nr.st = &strip_state(b.p.buses[k].id);
    return nr;
}

// A track whose instrument ran took its reset, if one was queued.
void Renderer::took_reset(const NodeRun& nr) {
    if (!nr.inst) return;
    const std::uint64_t id = b.p.tracks[nr.node].id;
    auto& rq = s.reset_queue;
    for (std::size_t q = 0; q < rq.size(); ++q) {
        if (rq[q] != id) continue;
        rq[q] = rq.back();
        rq.pop_back();
        break;
    }
}

}  // namespace engine
