// The block's scheduling graph on its own, with jobs that only record who
// ran them: the rendering thread takes the ready tracks from the front in
// order, a worker takes a run of them from the back, the rendering thread
// takes a job out of a worker's run that the worker has not reached, a worker
// late from a run takes nothing of the next block, a track
// waiting for a key runs after its source, and over many rounds with real
// workers every job runs exactly once, after the jobs it waits for.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "engine/graph.hpp"
#include "engine/plan.hpp"

using namespace engine;

namespace {

// A graph of `tracks` tracks and no buses, `keys` as (source, reader)
// positions, with the lanes of `threads` threads.
struct GraphRig {
    Plan plan;
    std::vector<std::unique_ptr<Lane>> lanes;
    Graph g;
    // What each job saw: the lane that ran it, in the order they ran.
    std::vector<std::atomic<int>> ran_by;
    std::vector<std::atomic<int>> runs;
    std::vector<int> order;  // positions run on this thread's lane, in order (lane 0 only)
    std::vector<int> back_order;  // positions run on lane 1, in order (single-threaded cases only)
    std::size_t tracks;
    // Called inside the job of a position, on the thread running it.
    void (*inside)(GraphRig&, std::size_t pos, std::size_t lane) = nullptr;

    GraphRig(std::size_t t, std::vector<std::pair<std::uint32_t, std::uint32_t>> keys, std::size_t threads)
        : ran_by(t), runs(t), tracks(t) {
        plan.track_next.assign(t, {});
        plan.track_waits.assign(t, 0);
        for (auto [source, reader] : keys) {
            plan.track_next[source].push_back(reader);
            ++plan.track_waits[reader];
        }
        for (std::size_t k = 0; k < threads; ++k) lanes.push_back(std::make_unique<Lane>());
        g.lanes = &lanes;
        g.plan = &plan;
        g.renderer = this;
        g.job = [](void* self, std::size_t pos, Lane& lane) {
            GraphRig& rig = *static_cast<GraphRig*>(self);
            std::size_t l = 0;
            while (rig.lanes[l].get() != &lane) ++l;
            // A reader runs only after its key's source is done.
            for (std::size_t s = 0; s < rig.tracks; ++s)
                for (std::uint32_t next : rig.plan.track_next[s])
                    if (next == pos && rig.runs[s].load() == 0) rig.runs[pos].fetch_add(1000);
            rig.ran_by[pos].store(static_cast<int>(l));
            rig.runs[pos].fetch_add(1);
            if (l == 0) rig.order.push_back(static_cast<int>(pos));
            if (l == 1 && rig.lanes.size() == 2) rig.back_order.push_back(static_cast<int>(pos));
            if (rig.inside) rig.inside(rig, pos, l);
        };
        order.reserve(t);
        back_order.reserve(t);
    }

    // A new round laid out as the renderer lays it out.
    void lay_out() {
        g.begin();
        g.runs.assign(tracks, NodeRun{});
        g.tracks = tracks;
        for (std::size_t p = 0; p < tracks; ++p) {
            g.runs[p].run = true;
            g.waits[p].store(plan.track_waits[p]);
            runs[p].store(0);
            ran_by[p].store(-1);
        }
        for (std::size_t p = 0; p < tracks; ++p)
            if (plan.track_waits[p] == 0) g.add(p);
        g.seal();
        order.clear();
        back_order.clear();
    }

    // The rendering thread's part: every track in order.
    void render() {
        for (std::size_t p = 0; p < tracks; ++p) g.wait_done(p, *lanes[0]);
    }

    bool each_once() const {
        for (const auto& r : runs)
            if (r.load() != 1) return false;
        return true;
    }
};

std::vector<int> from_to(int a, int b, int step) {
    std::vector<int> v;
    for (int i = a; i != b + step; i += step) v.push_back(i);
    return v;
}

}  // namespace

// Forty tracks and four threads: a worker's first run is an eighth of the
// batch from its back, last first, its next an eighth of what is left; the
// rendering thread takes the rest from the front, in order.
TEST(Graph, WorkersTakeRunsFromTheBackAndTheRenderingThreadTheFront) {
    GraphRig rig(40, {}, 2);
    rig.lay_out();
    ASSERT_TRUE(rig.g.run_back(*rig.lanes[1], 4));
    EXPECT_EQ(rig.back_order, from_to(39, 35, -1));
    ASSERT_TRUE(rig.g.run_back(*rig.lanes[1], 4));
    EXPECT_EQ(rig.back_order, from_to(39, 31, -1));
    rig.render();
    EXPECT_EQ(rig.order, from_to(0, 30, 1));
    EXPECT_TRUE(rig.each_once());
    // All claimed: nothing more for a worker in this round.
    EXPECT_FALSE(rig.g.run_back(*rig.lanes[1], 4));

    // A batch shorter than twice the crew goes one job at a time.
    GraphRig small(5, {}, 2);
    small.lay_out();
    ASSERT_TRUE(small.g.run_back(*small.lanes[1], 4));
    EXPECT_EQ(small.back_order, std::vector<int>{4});
}

// While the worker is on the first job of its run, the rendering thread
// needs the run's lowest one: it takes it itself, and the worker passes it by.
TEST(Graph, TheRenderingThreadTakesAJobAWorkerHasNotReached) {
    GraphRig rig(40, {}, 2);
    rig.inside = [](GraphRig& r, std::size_t pos, std::size_t lane) {
        if (lane == 1 && pos == 39)
            for (std::size_t p = 0; p <= 35; ++p) r.g.wait_done(p, *r.lanes[0]);
    };
    rig.lay_out();
    ASSERT_TRUE(rig.g.run_back(*rig.lanes[1], 4));
    EXPECT_EQ(rig.back_order, from_to(39, 36, -1));
    EXPECT_EQ(rig.order, from_to(0, 35, 1));
    EXPECT_EQ(rig.ran_by[35].load(), 0);
    rig.render();
    EXPECT_TRUE(rig.each_once());
}

// The worker is held up on the first job of its run while the rendering
// thread finishes the block and lays out the next, whose batch sits one
// slot further on: back at its run, the worker takes none of the new
// block's jobs, and each of them runs once, on the rendering thread.
TEST(Graph, AWorkerLateFromARunTakesNothingOfTheNextBlock) {
    GraphRig rig(40, {{0, 37}}, 2);
    rig.inside = [](GraphRig& r, std::size_t pos, std::size_t lane) {
        if (lane != 1 || pos != 39) return;
        // As if the job had returned and its worker were put aside before
        // the next slot of its run.
        r.g.done[39].store(r.g.round);
        r.render();
        ASSERT_TRUE(r.each_once());
        r.plan.track_next.assign(r.tracks, {});
        r.plan.track_waits.assign(r.tracks, 0);
        r.plan.track_next[0] = {2};
        r.plan.track_waits[2] = 1;
        r.lay_out();
    };
    rig.lay_out();
    // The batch leaves out 37: the worker's run holds 39, 38, 36 and 35.
    ASSERT_TRUE(rig.g.run_back(*rig.lanes[1], 4));
    EXPECT_EQ(rig.back_order, std::vector<int>{});
    rig.inside = nullptr;
    rig.render();
    EXPECT_TRUE(rig.each_once());
    for (std::size_t p = 0; p < rig.tracks; ++p) EXPECT_EQ(rig.ran_by[p].load(), 0) << p;
}

// A track reading a key waits for its source wherever either sits in the
// batch: the reader is listed when the source is done, and runs once.
TEST(Graph, AReaderRunsAfterItsKeysSource) {
    struct Case {
        std::uint32_t source, reader;
    };
    for (const Case c : {Case{3, 30}, Case{36, 38}, Case{0, 1}, Case{38, 39}}) {
        GraphRig rig(40, {{c.source, c.reader}}, 2);
        rig.lay_out();
        EXPECT_FALSE(rig.g.runs[c.reader].batched);
        while (rig.g.run_back(*rig.lanes[1], 4)) {
        }
        rig.render();
        EXPECT_TRUE(rig.each_once()) << c.source << " keys " << c.reader;
    }
}

// Real workers over many rounds: every job once, readers after their
// sources, whatever thread ran what.
TEST(Graph, ManyRoundsWithWorkersRunEveryJobOnce) {
    for (const std::size_t workers : {1, 3, 7}) {
        GraphRig rig(97, {{2, 50}, {50, 60}, {90, 96}, {10, 11}}, workers + 1);
        Pool pool(workers, false);
        rig.g.pool = &pool;
        for (int round = 0; round < 300; ++round) {
            rig.lay_out();
            const std::uint32_t r = pool.open(rig.g, workers);
            rig.g.pool_round = r;
            rig.render();
            pool.close();
            ASSERT_TRUE(rig.each_once()) << workers << " workers, round " << round;
        }
    }
}
