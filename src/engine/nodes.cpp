// The tracks and buses of a block over the graph: each node's job on any
// thread once the nodes it waits for are done, the sums in the plan's order.
#include "engine/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

#include "instruments/common/external_clock.hpp"

namespace engine {

// Every track, then every bus. Each node's job (its sound, its strip up
// to the fader and the output delay) may run on any thread once the
// nodes it waits for are done; the sums into buses, the master and the
// hardware outputs add each sample's terms in the plan's order, so the
// block comes out the same to the bit whatever the number of threads.
// The workers take part while the blocks measured with them are faster.
void Renderer::tracks_and_buses() {
    const Plan& pl = b.plan;
    const std::size_t T = pl.track_order.size(), B = pl.bus_order.size();
    const bool can = s.pool && T + B <= MAX_GRAPH && pl.track_next.size() == T && pl.bus_next.size() == B;
    const bool crew = can && (s.every_block || s.pace.crew(b.n));
    const std::uint64_t t0 = host_now();
    if (crew)
        nodes_over_graph();
    else
        nodes_alone();
    if (can) s.pace.record(crew, host_now() - t0, b.n);
}

// Every node on this thread, in the plan's order.
void Renderer::nodes_alone() {
    const Plan& pl = b.plan;
    const std::size_t T = pl.track_order.size(), B = pl.bus_order.size();
    Lane& lane0 = *s.lanes[0];
    for (std::size_t p = 0; p < T; ++p) {
        NodeRun nr = prepare_track(p);
        if (!nr.run) continue;
        track_job(nr, lane0);
        took_reset(nr);
        sum(nr, false);
    }
    s.live.clear();
    for (std::size_t q = 0; q < B; ++q) {
        NodeRun nr = prepare_bus(q);
        if (!nr.run) continue;
        bus_job(nr, lane0);
        sum(nr, true);
    }
}

// The nodes as jobs of the graph, shared with the worker pool: the tracks
// and their sums on every thread (each stretch of the block's frames taking
// the tracks' sends and outputs in the plan's order), then the buses.
void Renderer::nodes_over_graph() {
    const Plan& pl = b.plan;
    const std::size_t T = pl.track_order.size(), B = pl.bus_order.size();
    Graph& g = s.graph;
    Lane& lane0 = *s.lanes[0];
    const std::size_t jobs = lay_out_graph();
    const bool crew = jobs > 1;
    if (crew) g.pool_round = s.pool->open(g, jobs - 1);
    g.run_tracks(lane0);
    // Every stretch marked the same sums written: the block's marks are theirs.
    for (std::size_t j = 0, count = g.stretch_count.load(std::memory_order_relaxed); j < count; ++j)
        for (std::size_t k = 0; k < s.sum_held.size() && k < Graph::SUM_MARKS; ++k)
            s.sum_held[k] |= g.stretches[j].held[k];
    for (std::size_t p = 0; p < T; ++p)
        if (g.runs[p].run) took_reset(g.runs[p]);
    s.live.clear();
    // Buses once every track is in: each when the buses feeding it are summed.
    std::size_t buses = 0;
    for (std::size_t q = 0; q < B; ++q)
        if (g.runs[T + q].run && g.waits[T + q].load(std::memory_order_relaxed) == 0) {
            g.push(T + q);
            ++buses;
        }
    if (crew && buses > 1) s.pool->nudge(buses - 1);
    for (std::size_t q = 0; q < B; ++q) {
        if (g.runs[T + q].run) {
            g.wait_done(T + q, lane0);
            sum(g.runs[T + q], true);
        }
        for (std::uint32_t next : pl.bus_next[q])
            if (g.waits[T + next].fetch_sub(1, std::memory_order_acq_rel) == 1 && g.runs[T + next].run)
                g.push(T + next);
    }
    if (crew) s.pool->close();
}

// A new round of the graph: every node's job and its count of nodes to wait
// for, the tracks that wait for none listed as ready. The jobs to run.
std::size_t Renderer::lay_out_graph() {
    const Plan& pl = b.plan;
    const std::size_t T = pl.track_order.size(), B = pl.bus_order.size();
    Graph& g = s.graph;
    g.begin();
    g.runs.clear();
    g.tracks = T;
    g.plan = &pl;
    g.renderer = this;
    g.job = [](void* self, std::size_t pos, Lane& lane) { static_cast<Renderer*>(self)->job(pos, lane); };
    g.add_sums = [](void* self, std::size_t pos, std::size_t stretch) {
        Renderer& rd = *static_cast<Renderer*>(self);
        Graph::Stretch& st = rd.s.graph.stretches[stretch];
        rd.add_sums(rd.s.graph.runs[pos], false, SumRange{st.from, st.to, st.held});
    };
    std::size_t jobs = 0;
    for (std::size_t p = 0; p < T; ++p) {
        g.runs.push_back(prepare_track(p));
        g.waits[p].store(pl.track_waits[p], std::memory_order_relaxed);
        jobs += g.runs.back().run;
    }
    for (std::size_t q = 0; q < B; ++q) {
        g.runs.push_back(prepare_bus(q));
        g.waits[T + q].store(pl.bus_waits[q], std::memory_order_relaxed);
        jobs += g.runs.back().run;
    }
    // Tracks that do not render this block wait for nobody and hold up nobody.
    for (std::size_t p = 0; p < T; ++p) {
        if (g.runs[p].run) continue;
        g.done[p].store(g.round, std::memory_order_relaxed);
        for (std::uint32_t next : pl.track_next[p]) g.waits[next].fetch_sub(1, std::memory_order_relaxed);
    }
    for (std::size_t p = 0; p < T; ++p)
        if (g.runs[p].run && g.waits[p].load(std::memory_order_relaxed) == 0) g.add(p);
    g.seal(s.lanes.size(), b.n);
    return jobs;
}

void Renderer::job(std::size_t pos, Lane& lane) {
    external::BLOCK_HOST = b.block_host;
    external::TICKS_PER_FRAME = b.ticks_per_frame;
    NodeRun& nr = s.graph.runs[pos];
    if (pos < s.graph.tracks) {
        track_job(nr, lane);
        ready_sums(nr, false);
    } else
        bus_job(nr, lane);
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
    nr.st = &strip_state(tr.id);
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
