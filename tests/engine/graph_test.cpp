// The block's scheduling graph on its own, with jobs that only record who
// ran them: each thread works through its own share of the chunks in order,
// the rendering thread runs the chunks nobody took, a thread late from an
// earlier block takes nothing of the next, a track waiting for a key from an
// earlier chunk runs after its source (the waiting thread running that
// chunk itself when nobody took it), and over many rounds with real workers
// every track and every fold that is made runs exactly once, the folds after
// every track, and the chunks taken whole before them in order, each once it
// is done.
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

// A graph of `tracks` tracks in chunks starting at `from`, no buses, `keys`
// as (source, reader) positions, with the lanes of `threads` threads and
// `folds` folds.
struct GraphRig {
    Plan plan;
    std::vector<std::unique_ptr<Lane>> lanes;
    Graph g;
    std::vector<std::uint32_t> from;
    std::size_t folds;
    // What each job saw: the lane that ran it, and how often it ran (plus
    // 1000 when it ran before its source, 10000 outside its chunk).
    std::vector<std::atomic<int>> ran_by;
    std::vector<std::atomic<int>> runs;
    std::vector<std::atomic<int>> folded;  // plus 1000 when made before a track was done
    // The chunks the rendering thread took whole, in order, and how many it
    // took before a track of theirs or of an earlier chunk was done, or out
    // of order; a fold adds 1000 to its count when it does not begin at the
    // chunk after them.
    std::vector<int> taken;
    int bad_takes = 0;
    // Positions run on each lane, in order (single-threaded cases only).
    std::vector<std::vector<int>> order;
    std::size_t tracks;
    bool threaded = false;  // jobs run on several threads at once

    GraphRig(std::size_t t, std::vector<std::uint32_t> chunks, std::vector<std::pair<std::uint32_t, std::uint32_t>> keys,
             std::size_t threads, std::size_t f = 0)
        : from(std::move(chunks)), folds(f), ran_by(t), runs(t), folded(f), tracks(t) {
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
        g.track = [](void* self, std::size_t pos, std::size_t chunk, Lane& lane) {
            GraphRig& rig = *static_cast<GraphRig*>(self);
            std::size_t l = 0;
            while (rig.lanes[l].get() != &lane) ++l;
            // A reader runs only after its key's source is done.
            for (std::size_t s = 0; s < rig.tracks; ++s)
                for (std::uint32_t next : rig.plan.track_next[s])
                    if (next == pos && rig.runs[s].load() == 0) rig.runs[pos].fetch_add(1000);
            const Graph::Chunk& c = rig.g.chunks[chunk];
            if (pos < c.from || pos >= c.to) rig.runs[pos].fetch_add(10000);
            rig.ran_by[pos].store(static_cast<int>(l));
            rig.runs[pos].fetch_add(1);
            if (!rig.threaded) rig.order[l].push_back(static_cast<int>(pos));
        };
        g.fold = [](void* self, std::size_t k) {
            GraphRig& rig = *static_cast<GraphRig*>(self);
            for (std::size_t p = 0; p < rig.tracks; ++p)
                if (rig.runs[p].load() != 1) rig.folded[k].fetch_add(1000);
            if (rig.g.fold_from.load() != rig.taken.size() + 1) rig.folded[k].fetch_add(1000);
            rig.folded[k].fetch_add(1);
        };
        g.fold_chunk = [](void* self, std::size_t c) {
            GraphRig& rig = *static_cast<GraphRig*>(self);
            for (std::size_t p = 0; p < rig.g.chunks[c].to; ++p)
                if (rig.runs[p].load() != 1) ++rig.bad_takes;
            if (c != rig.taken.size() + 1) ++rig.bad_takes;
            rig.taken.push_back(static_cast<int>(c));
        };
        order.assign(threads, {});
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
        for (auto& f : folded) f.store(0);
        taken.clear();
        bad_takes = 0;
        g.seal(from, folds, lanes.size());
        for (auto& o : order) o.clear();
    }

    // The rendering thread's part: chunks until every track is done, then folds.
    void render() { g.run_tracks(*lanes[0]); }

    // Every job ran once, and every fold, unless the rendering thread took
    // every chunk's sums whole; each where it should.
    bool each_once() const {
        for (const auto& r : runs)
            if (r.load() != 1) return false;
        const bool all_taken = taken.size() + 1 == std::max<std::size_t>(from.size(), 1);
        for (const auto& f : folded)
            if (f.load() != (all_taken ? 0 : 1)) return false;
        return bad_takes == 0;
    }
};

}  // namespace

// Forty tracks in four chunks and four threads: each thread's share is one
// chunk, run in order; the rendering thread, done with its own, runs those
// nobody took, and takes each chunk's sums whole as soon as it and the
// chunks before are done, the last one too: no fold is left to make.
TEST(Graph, EachThreadWorksThroughItsOwnShareInOrder) {
    GraphRig rig(40, {0, 10, 20, 30}, {}, 4, 3);
    rig.lay_out();
    rig.g.run_share(2, rig.g.round, *rig.lanes[2]);
    EXPECT_EQ(rig.order[2], from_to(20, 29, 1));
    rig.render();
    std::vector<int> rest = from_to(0, 19, 1);
    for (int p : from_to(30, 39, 1)) rest.push_back(p);
    EXPECT_EQ(rig.order[0], rest);
    EXPECT_EQ(rig.taken, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(rig.each_once());
    // All claimed: nothing more for anyone in this round.
    EXPECT_FALSE(rig.g.run_free(rig.g.round, *rig.lanes[3]));
    EXPECT_FALSE(rig.g.run_fold(rig.g.round));
    // More threads than chunks: the rendering thread has the first, two
    // workers none; with no more chunks left than the round has threads,
    // the rendering thread takes their sums whole itself.
    GraphRig few(12, {0, 4, 8}, {}, 5);
    few.lay_out();
    for (std::size_t l = 1; l < 5; ++l) few.g.run_share(l, few.g.round, *few.lanes[l]);
    EXPECT_EQ(few.order[1], from_to(4, 7, 1));
    EXPECT_EQ(few.order[2], std::vector<int>{});
    EXPECT_EQ(few.order[3], from_to(8, 11, 1));
    EXPECT_EQ(few.order[4], std::vector<int>{});
    few.render();
    EXPECT_EQ(few.order[0], from_to(0, 3, 1));
    EXPECT_EQ(few.taken, (std::vector<int>{1, 2}));
    EXPECT_TRUE(few.each_once());
}

// Eight chunks and three threads, the last four run first on a worker: the
// rendering thread takes its own second and third chunks whole, then runs
// the fourth, which nobody took; with five chunks left once every chunk is
// done, more than the round's threads, the folds take them from the fourth
// on. Of six chunks, the last two run first, three are left: no more than
// the threads, so the rendering thread takes them whole itself, no fold made.
TEST(Graph, TheFoldsTakeTheChunksNotTakenWhole) {
    struct Case {
        std::vector<std::uint32_t> from;
        std::vector<int> first;  // the chunks a worker runs first
        std::vector<int> taken;
        std::size_t fold_from;
    };
    const Case cases[] = {
        {{0, 10, 20, 30, 40, 50, 60, 70}, {4, 5, 6, 7}, {1, 2}, 3},
        {{0, 10, 20, 30, 40, 50}, {4, 5}, {1, 2, 3, 4, 5}, 1},
    };
    for (const Case& c : cases) {
        const std::size_t m = c.from.size();
        GraphRig rig(m * 10, c.from, {}, 3, 4);
        rig.lay_out();
        for (int k : c.first) {
            ASSERT_TRUE(rig.g.claim(static_cast<std::size_t>(k), rig.g.round));
            rig.g.run_chunk(static_cast<std::size_t>(k), rig.g.round, *rig.lanes[2]);
        }
        EXPECT_EQ(rig.order[2], from_to(c.first.front() * 10, static_cast<int>(m) * 10 - 1, 1));
        rig.render();
        EXPECT_EQ(rig.order[0], from_to(0, c.first.front() * 10 - 1, 1)) << m;
        EXPECT_EQ(rig.taken, c.taken) << m;
        EXPECT_EQ(rig.g.fold_from.load(), c.fold_from) << m;
        EXPECT_TRUE(rig.each_once()) << m;
    }
}

// A thread of an earlier block takes nothing of the next: its round's
// claims and folds are refused.
TEST(Graph, AThreadLateFromAnEarlierBlockTakesNothing) {
    GraphRig rig(20, {0, 10}, {}, 2, 2);
    rig.lay_out();
    const std::uint32_t old = rig.g.round;
    rig.render();
    ASSERT_TRUE(rig.each_once());
    rig.lay_out();
    rig.g.run_share(1, old, *rig.lanes[1]);
    EXPECT_FALSE(rig.g.run_free(old, *rig.lanes[1]));
    EXPECT_FALSE(rig.g.run_fold(old));
    EXPECT_EQ(rig.order[1], std::vector<int>{});
    rig.render();
    EXPECT_TRUE(rig.each_once());
    for (std::size_t p = 0; p < rig.tracks; ++p) EXPECT_EQ(rig.ran_by[p].load(), 0) << p;
}

// A track reading a key waits for its source: in its own chunk the source
// came first; in an earlier chunk nobody took, the waiting thread runs
// the chunks nobody took from the first on until the source is done,
// then goes on with its own.
TEST(Graph, AReaderRunsAfterItsKeysSource) {
    struct Case {
        std::uint32_t source, reader;
        std::vector<int> lane3;  // what the thread sharing the last chunk runs, in order
    };
    const std::vector<int> last = from_to(30, 39, 1);
    std::vector<int> first_then_last = from_to(0, 9, 1);
    first_then_last.insert(first_then_last.end(), last.begin(), last.end());
    std::vector<int> part_then_first = from_to(30, 34, 1);
    for (int p : from_to(0, 19, 1)) part_then_first.push_back(p);
    for (int p : from_to(35, 39, 1)) part_then_first.push_back(p);
    for (const Case& c : {Case{3, 30, first_then_last}, Case{36, 38, last}, Case{30, 31, last},
                          Case{12, 35, part_then_first}}) {
        GraphRig rig(40, {0, 10, 20, 30}, {{c.source, c.reader}}, 4, 1);
        rig.lay_out();
        rig.g.run_share(3, rig.g.round, *rig.lanes[3]);
        EXPECT_EQ(rig.order[3], c.lane3) << c.source << " keys " << c.reader;
        rig.render();
        EXPECT_TRUE(rig.each_once()) << c.source << " keys " << c.reader;
    }
}

// Real workers over many rounds: every job and fold once, readers after
// their sources, folds after every track and the chunks taken whole after
// their tracks and in order, whatever thread ran what.
TEST(Graph, ManyRoundsWithWorkersRunEveryJobOnce) {
    // Eight chunks, which the rendering thread mostly takes whole once the
    // threads are as many; and twenty-four, more than any round's threads,
    // so that the folds of the chunks left are shared out too whenever the
    // workers keep up (how often depends on the machine's load).
    std::vector<std::uint32_t> many;
    for (std::uint32_t c = 0; c < 96; c += 4) many.push_back(c);
    const std::vector<std::uint32_t> layouts[] = {{0, 12, 30, 31, 60, 80, 90, 95}, many};
    for (const auto& chunks : layouts)
        for (const std::size_t workers : {1, 3, 7}) {
            GraphRig rig(97, chunks, {{2, 50}, {50, 60}, {90, 96}, {10, 11}, {0, 94}}, workers + 1, 11);
            rig.threaded = true;
            Pool pool(workers, false);
            rig.g.pool = &pool;
            for (int round = 0; round < 300; ++round) {
                rig.lay_out();
                const std::uint32_t r = pool.open(rig.g, workers);
                rig.g.pool_round = r;
                rig.render();
                pool.close();
                ASSERT_TRUE(rig.each_once()) << chunks.size() << " chunks, " << workers << " workers, round " << round;
            }
        }
}
