// The block's scheduling graph on its own, with jobs that only record who
// ran them: each thread works through its own run of the ready tracks in
// order, a thread with nothing left steals half of another's from its back,
// the rendering thread takes over jobs a thief has not reached, a thief late
// from its run takes nothing of the next block, a track waiting for a key
// runs after its source, over many rounds with real workers every job runs
// exactly once, after the jobs it waits for; and each stretch of the block
// takes every track's sums once, in track order, on whichever thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "engine/graph.hpp"
#include "engine/plan.hpp"

using namespace engine;

namespace {

std::vector<int> from_to(int a, int b, int step) {
    std::vector<int> v;
    for (int i = a; i != b + step; i += step) v.push_back(i);
    return v;
}

// The lane of the thread a job or sum runs on (set by the job).
thread_local int current_lane = -1;

// A graph of `tracks` tracks and no buses, `keys` as (source, reader)
// positions, with the lanes of `threads` threads.
struct GraphRig {
    Plan plan;
    std::vector<std::unique_ptr<Lane>> lanes;
    Graph g;
    // What each job saw: the lane that ran it, in the order they ran.
    std::vector<std::atomic<int>> ran_by;
    std::vector<std::atomic<int>> runs;
    // Positions run on each lane, in order (single-threaded cases only).
    std::vector<std::vector<int>> order;
    std::size_t tracks;
    bool threaded = false;  // jobs run on several threads at once
    // Over each stretch, the tracks in the order their sums were added (one
    // thread holds a stretch at a time), and the lane adding each.
    std::vector<std::vector<int>> summed;
    std::vector<std::vector<int>> summed_by;
    std::size_t frames = 512;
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
            current_lane = static_cast<int>(l);
            rig.runs[pos].fetch_add(1);
            if (!rig.threaded) rig.order[l].push_back(static_cast<int>(pos));
            if (rig.inside) rig.inside(rig, pos, l);
        };
        g.add_sums = [](void* self, std::size_t pos, std::size_t stretch) {
            GraphRig& rig = *static_cast<GraphRig*>(self);
            // Summed after the job, in track order (the cursor lets one thread at a time).
            if (rig.runs[pos].load() != 1) rig.runs[pos].fetch_add(10000);
            rig.summed[stretch].push_back(static_cast<int>(pos));
            rig.summed_by[stretch].push_back(current_lane);
        };
        order.assign(threads, {});
        summed.assign(Graph::MAX_STRETCHES, {});
        summed_by.assign(Graph::MAX_STRETCHES, {});
        for (auto& v : summed) v.reserve(t);
        for (auto& v : summed_by) v.reserve(t);
        for (auto& o : order) o.reserve(t);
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
        for (auto& v : summed) v.clear();
        for (auto& v : summed_by) v.clear();
        g.seal(lanes.size(), frames);
        for (auto& o : order) o.clear();
    }

    // The rendering thread's part: jobs until every track is done.
    void render() { g.run_tracks(*lanes[0]); }

    // The rendering thread's part while the job it is inside is not done.
    void render_all_but_one() {
        Lane& l0 = *lanes[0];
        auto left = [&] {
            std::size_t n = 0;
            for (std::size_t p = 0; p < tracks; ++p) n += !g.is_done(p);
            return n;
        };
        while (left() > 1)
            if (!(g.run_own(0, l0) || g.run_listed(l0, 0) || g.steal(0, l0) || g.run_taken_over(l0))) Graph::spin();
    }

    // Every job ran once, and (after `render`) every track was summed once, in order.
    bool each_once() const {
        for (const auto& r : runs)
            if (r.load() != 1) return false;
        return true;
    }
    bool summed_in_order() const {
        const std::size_t count = g.stretch_count.load();
        for (std::size_t j = 0; j < Graph::MAX_STRETCHES; ++j)
            if (summed[j] != (j < count ? from_to(0, static_cast<int>(tracks) - 1, 1) : std::vector<int>{})) return false;
        return true;
    }
};

}  // namespace

// Forty tracks and four threads: each thread's run is a quarter of the
// batch, and its owner takes it from the front, in order; the rendering
// thread, done with its own, steals from the others.
TEST(Graph, EachThreadWorksThroughItsOwnRunInOrder) {
    GraphRig rig(40, {}, 4);
    rig.lay_out();
    while (rig.g.run_own(1, *rig.lanes[1])) {
    }
    EXPECT_EQ(rig.order[1], from_to(10, 19, 1));
    rig.render();
    ASSERT_GE(rig.order[0].size(), 10u);
    EXPECT_EQ(std::vector<int>(rig.order[0].begin(), rig.order[0].begin() + 10), from_to(0, 9, 1));
    EXPECT_EQ(rig.order[0].size(), 30u);
    EXPECT_TRUE(rig.each_once());
    // All claimed: nothing more for anyone in this round.
    EXPECT_FALSE(rig.g.run_own(2, *rig.lanes[2]));
    EXPECT_FALSE(rig.g.steal(3, *rig.lanes[3]));
}

// A thread with nothing of its own left takes half of what is left of the
// next run from its back; the owner keeps the front.
TEST(Graph, AThreadWithNothingLeftStealsHalfAnotherRunFromItsBack) {
    GraphRig rig(40, {}, 4);
    rig.lay_out();
    Lane& l1 = *rig.lanes[1];
    while (rig.g.run_own(1, l1)) {
    }
    ASSERT_TRUE(rig.g.steal(1, l1));
    std::vector<int> want = from_to(10, 19, 1);
    for (int p : from_to(25, 29, 1)) want.push_back(p);
    EXPECT_EQ(rig.order[1], want);
    ASSERT_TRUE(rig.g.run_own(2, *rig.lanes[2]));
    EXPECT_EQ(rig.order[2], std::vector<int>{20});
    ASSERT_TRUE(rig.g.steal(1, l1));  // two of the three left: 23 and 24
    EXPECT_EQ(std::vector<int>(rig.order[1].end() - 2, rig.order[1].end()), from_to(23, 24, 1));
    // A run of one thread: nothing to steal from anyone else.
    GraphRig alone(5, {}, 1);
    alone.lay_out();
    EXPECT_FALSE(alone.g.steal(0, *alone.lanes[0]));
    alone.render();
    EXPECT_EQ(alone.order[0], from_to(0, 4, 1));
    rig.render();
    EXPECT_TRUE(rig.each_once());
}

// A thief on the first job of what it stole while the rendering thread has
// nothing else left: it takes the rest of the stolen jobs itself, and the
// thief passes them by.
TEST(Graph, TheRenderingThreadTakesOverJobsAThiefHasNotReached) {
    GraphRig rig(40, {}, 2);
    rig.inside = [](GraphRig& r, std::size_t pos, std::size_t lane) {
        if (lane == 1 && pos == 10) r.render_all_but_one();
    };
    rig.lay_out();
    // The rendering thread's run is 0-19, the worker's 20-39; the worker
    // steals 10-19 and is held up on 10.
    ASSERT_TRUE(rig.g.steal(1, *rig.lanes[1]));
    EXPECT_EQ(rig.order[1], std::vector<int>{10});
    for (int p = 11; p <= 19; ++p) EXPECT_EQ(rig.ran_by[p].load(), 0) << p;
    rig.render();
    EXPECT_TRUE(rig.each_once());
}

// The thief is held up on the first job it stole while the rendering thread
// finishes the block and lays out the next, whose batch sits one slot
// further on: back at what it stole, the thief takes none of the new
// block's jobs, and each of them runs once, on the rendering thread.
TEST(Graph, AThiefLateFromItsRunTakesNothingOfTheNextBlock) {
    GraphRig rig(40, {{0, 37}}, 2);
    rig.inside = [](GraphRig& r, std::size_t pos, std::size_t lane) {
        if (lane != 1 || pos != 10) return;
        // As if the job had returned and its worker were put aside before
        // the next slot of what it stole.
        r.g.done[10].store(r.g.round);
        r.render();
        ASSERT_TRUE(r.each_once());
        r.plan.track_next.assign(r.tracks, {});
        r.plan.track_waits.assign(r.tracks, 0);
        r.plan.track_next[0] = {2};
        r.plan.track_waits[2] = 1;
        r.lay_out();
    };
    rig.lay_out();
    // The batch leaves out 37; the rendering thread's run is slots 0-18
    // (tracks 0-18), and the worker steals 10-18 from its back.
    ASSERT_TRUE(rig.g.steal(1, *rig.lanes[1]));
    EXPECT_EQ(rig.order[1], std::vector<int>{});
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
        Lane& l1 = *rig.lanes[1];
        while (rig.g.run_own(1, l1) || rig.g.steal(1, l1)) {
        }
        rig.render();
        EXPECT_TRUE(rig.each_once()) << c.source << " keys " << c.reader;
        EXPECT_TRUE(rig.summed_in_order()) << c.source << " keys " << c.reader;
    }
}

// Real workers over many rounds: every job once, readers after their
// sources, whatever thread ran what.
TEST(Graph, ManyRoundsWithWorkersRunEveryJobOnce) {
    for (const std::size_t workers : {1, 3, 7}) {
        GraphRig rig(97, {{2, 50}, {50, 60}, {90, 96}, {10, 11}}, workers + 1);
        rig.threaded = true;
        Pool pool(workers, false);
        rig.g.pool = &pool;
        for (int round = 0; round < 300; ++round) {
            rig.lay_out();
            const std::uint32_t r = pool.open(rig.g, workers);
            rig.g.pool_round = r;
            rig.render();
            pool.close();
            ASSERT_TRUE(rig.each_once()) << workers << " workers, round " << round;
            ASSERT_TRUE(rig.summed_in_order()) << workers << " workers, round " << round;
        }
    }
}

// The block's frames cut into a stretch per thread, of at least 64 frames
// each, each starting on a multiple of 16, together covering the block.
TEST(Graph, TheBlockIsCutIntoStretchesThatCoverIt) {
    struct Case {
        std::size_t frames, threads, stretches;
    };
    for (const Case c : {Case{512, 8, 8}, Case{512, 3, 3}, Case{300, 8, 4}, Case{64, 8, 1}, Case{63, 4, 1},
                         Case{1, 2, 1}, Case{127, 8, 1}, Case{200, 8, 3}, Case{4096, 40, 16}}) {
        GraphRig rig(3, {}, c.threads);
        rig.frames = c.frames;
        rig.lay_out();
        ASSERT_EQ(rig.g.stretch_count.load(), c.stretches) << c.frames;
        std::size_t at = 0;
        for (std::size_t j = 0; j < c.stretches; ++j) {
            const Graph::Stretch& st = rig.g.stretches[j];
            EXPECT_EQ(st.from, at) << c.frames << " frames, stretch " << j;
            EXPECT_EQ(st.from % 16, 0u) << c.frames << " frames, stretch " << j;
            EXPECT_GT(st.to, st.from) << c.frames << " frames, stretch " << j;
            at = st.to;
        }
        EXPECT_EQ(at, c.frames);
        rig.render();
        EXPECT_TRUE(rig.summed_in_order()) << c.frames;
    }
}

// Sums wait only for the track whose turn it is in each stretch: a thread
// adds the tracks done from there on and leaves the stretch to whoever
// comes next; stretches are added by different threads side by side, each
// starting with the stretch its lane points to.
TEST(Graph, EachStretchTakesTheTracksSumsInOrderOnAnyThread) {
    GraphRig rig(12, {}, 2);
    rig.lay_out();
    ASSERT_EQ(rig.g.stretch_count.load(), 2u);
    Lane& l1 = *rig.lanes[1];
    while (rig.g.run_own(1, l1)) {
    }
    // The worker's tracks (6-11) are done, track 0 is not: nothing to add.
    current_lane = 1;
    EXPECT_FALSE(rig.g.add_stretch(1));
    current_lane = 0;
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(rig.g.run_own(0, *rig.lanes[0]));
    ASSERT_TRUE(rig.g.add_stretch(0));  // stretch 0, tracks 0-2
    EXPECT_EQ(rig.summed[0], from_to(0, 2, 1));
    current_lane = 1;
    ASSERT_TRUE(rig.g.add_stretch(1));  // stretch 1, tracks 0-2
    EXPECT_EQ(rig.summed[1], from_to(0, 2, 1));
    EXPECT_EQ(rig.summed_by[1], std::vector<int>(3, 1));
    EXPECT_FALSE(rig.g.summed());
    current_lane = 0;
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(rig.g.run_own(0, *rig.lanes[0]));
    // Track 3 on: stretch 0 goes on from where it stood, through the
    // worker's tracks.
    ASSERT_TRUE(rig.g.add_stretch(0));
    EXPECT_EQ(rig.summed[0], from_to(0, 11, 1));
    current_lane = 1;
    ASSERT_TRUE(rig.g.add_stretch(1));
    EXPECT_EQ(rig.summed[1], from_to(0, 11, 1));
    current_lane = 0;
    rig.render();
    EXPECT_TRUE(rig.g.summed());
    EXPECT_TRUE(rig.each_once());
    EXPECT_TRUE(rig.summed_in_order());
    EXPECT_EQ(rig.summed_by[0], std::vector<int>(12, 0));
    EXPECT_EQ(rig.summed_by[1], std::vector<int>(12, 1));
}
