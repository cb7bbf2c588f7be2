// The choice between rendering a block on the one thread and over the
// workers, fed with made-up times: the workers are used when their blocks
// take at most four fifths of the one thread's time, never for blocks too
// small to share, the choice follows a change of load, and neither the first
// block after a change of way (workers waking up) nor a lone slow block (a
// thread put aside) turns it; a load on both ways does not turn it on an
// old time of the other way, and workers faster though not by enough are
// tried as often as after a change.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "engine/pace.hpp"

using namespace engine;

namespace {

constexpr std::size_t FRAMES = 512;

// Renders `blocks` blocks whose nodes take `alone` or `crew(k)` nanoseconds
// per frame (k: blocks in a row that way, counting this one); the number
// that went over the workers.
struct Blocks {
    Pace pace;
    bool last = false;
    int streak = 0;
    int blocks(int count, double alone, const std::function<double(int)>& crew) {
        int over = 0;
        for (int b = 0; b < count; ++b) {
            const bool way = pace.crew(FRAMES);
            streak = way == last ? streak + 1 : 1;
            last = way;
            const double per_frame = way ? crew(streak) : alone;
            pace.record(way, static_cast<std::uint64_t>(per_frame * FRAMES), FRAMES);
            over += way;
        }
        return over;
    }
    int blocks(int count, double alone, double crew) {
        return blocks(count, alone, [crew](int) { return crew; });
    }
};

}  // namespace

TEST(Pace, TheWorkersAreUsedOnlyWhenClearlyFaster) {
    struct Case {
        double alone, crew;
        bool used;
    };
    // ns per frame; 25 ns a frame is 12.8 us a block, too little to share.
    const Case cases[] = {{100, 50, true},  {100, 79, true},  {100, 81, false}, {100, 100, false},
                          {100, 140, false}, {400, 300, true}, {25, 5, false},   {40, 10, true}};
    for (const Case& c : cases) {
        Blocks r;
        r.blocks(200, c.alone, c.crew);
        const int over = r.blocks(640, c.alone, c.crew);
        // The way not chosen renders three blocks in every sixty-four.
        if (c.used) {
            EXPECT_GE(over, 640 - 40) << c.alone << " alone, " << c.crew << " over the workers";
        } else {
            EXPECT_LE(over, 40) << c.alone << " alone, " << c.crew << " over the workers";
        }
        if (c.alone * FRAMES < Pace::PARALLEL_NS) {
            EXPECT_EQ(over, 0) << c.alone << " alone";
        }
    }
}

TEST(Pace, TheChoiceFollowsAChangeOfLoad) {
    Blocks r;
    r.blocks(300, 100, 50);
    EXPECT_GE(r.blocks(64, 100, 50), 60);
    // The other threads' cores are taken: the workers now slow blocks down.
    r.blocks(8, 100, 150);
    EXPECT_LE(r.blocks(64, 100, 150), 3);
    // While they stay slower, they are tried less and less often.
    EXPECT_LE(r.blocks(4096, 100, 150), 3 * 9);
    // The load is gone again: back within the longest wait between tries.
    r.blocks(static_cast<int>(Pace::LONGEST_PROBE) + 8, 100, 50);
    EXPECT_GE(r.blocks(64, 100, 50), 60);
    EXPECT_GT(r.pace.alone_ns(), 0.0);
    EXPECT_NEAR(r.pace.crew_ns(), 50.0, 10.0);
}

TEST(Pace, ALoneSlowBlockDoesNotTurnTheChoice) {
    // The one thread is put aside for 10 ms in every 200th block; the
    // workers are slower.
    Blocks r;
    int k = 0;
    auto alone = [&] { return ++k % 200 == 0 ? 10e6 / FRAMES : 100.0; };
    int over = 0;
    for (int b = 0; b < 2000; ++b) {
        const bool way = r.pace.crew(FRAMES);
        r.pace.record(way, static_cast<std::uint64_t>((way ? 130.0 : alone()) * FRAMES), FRAMES);
        over += way;
    }
    EXPECT_LE(over, 60);
}

TEST(Pace, TheFirstBlockAfterAChangeOfWayDoesNotCount) {
    // Workers asleep make the first block over them ten times slower.
    Blocks r;
    r.blocks(400, 100, [](int streak) { return streak == 1 ? 1000.0 : 50.0; });
    EXPECT_GE(r.blocks(64, 100, [](int streak) { return streak == 1 ? 1000.0 : 50.0; }), 60);
    EXPECT_NEAR(r.pace.crew_ns(), 50.0, 1.0);
    // Nothing measured yet: the one thread first.
    Pace fresh;
    EXPECT_FALSE(fresh.crew(FRAMES));
}

TEST(Pace, ALoadOnBothWaysDoesNotTurnTheChoiceOnAnOldTime) {
    // The one thread was last measured long ago, at 100 ns a frame; then
    // both ways get twice as slow, the workers still clearly faster.
    Blocks r;
    r.blocks(3000, 100, 50);
    EXPECT_GE(r.blocks(512, 200, 100), 512 - 2 * 3);
    EXPECT_GT(r.pace.alone_ns(), 125.0);
    // The workers really slower now: the one thread takes over at once.
    r.blocks(16, 200, 300);
    EXPECT_EQ(r.blocks(32, 200, 300), 0);
}

TEST(Pace, WorkersFasterThoughNotEnoughAreTriedAsOftenAsAfterAChange) {
    // Nine tenths of the one thread's time: not used, but tried every
    // PROBE blocks, so that they are back soon once clearly faster.
    Blocks r;
    r.blocks(200, 100, 90);
    EXPECT_LE(r.blocks(4096, 100, 90), 4096 / static_cast<int>(Pace::PROBE) * 3 + 3);
    EXPECT_GE(r.blocks(4096, 100, 90), 4096 / static_cast<int>(Pace::PROBE) * 3 - 6);
    EXPECT_GE(r.blocks(256, 100, 50), 256 - static_cast<int>(Pace::PROBE) - 3);
    // Slower than the one thread: tried less and less often, as before.
    r.blocks(300, 100, 150);
    EXPECT_LE(r.blocks(4096, 100, 150), 3 * 9);
}
