#include "engine/shared.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <thread>
#include <vector>

namespace {

using engine::Capture;
using engine::Shared;

constexpr std::uint64_t SEC = 1000000000ull;

TEST(SharedState, MadeWithAllItsMemory) {
    auto s = Shared::make();
    ASSERT_NE(s->monitor, nullptr);
    EXPECT_EQ(s->input_ring.size(), engine::RING_FRAMES * engine::INPUT_SLOTS);
    EXPECT_EQ(s->monitor->left.size(), engine::RING_FRAMES);
    EXPECT_EQ(s->monitor->right.size(), engine::RING_FRAMES);
    EXPECT_GE(s->recorded_notes.capacity(), engine::RECORDED_NOTES);
    EXPECT_TRUE(s->recorded_notes.empty());
    EXPECT_EQ(s->monitor->sample_rate.load(), 48000u);
    EXPECT_EQ(s->input_offset.load(), engine::NO_POS);
    EXPECT_EQ(s->seek.load(), engine::NO_POS);
    EXPECT_EQ(s->preview_position.load(), -1);
    EXPECT_FALSE(s->clock.has_value());
    for (const auto& m : s->meters) EXPECT_EQ(m[0].load() + m[1].load(), 0.0f);
}

TEST(SharedState, HostClockRunsInNanoseconds) {
    EXPECT_EQ(engine::host_ticks_per_sec(), 1e9);
    const auto a = engine::host_now();
    const auto b = engine::host_now();
    EXPECT_LE(a, b);
    EXPECT_GT(a, 0u);
}

// Publishes a clock at `c` whose heard position is 48000 with a latency in play.
std::shared_ptr<Shared> clocked(std::uint64_t c) {
    auto s = Shared::make();
    s->position = 48000 + 256;
    s->master_latency = 256;
    s->publish_clock(c, 77);
    return s;
}

TEST(SharedClock, NoAnswerBeforeTheFirstBuffer) {
    auto s = Shared::make();
    EXPECT_FALSE(s->timeline_at(5 * SEC, 48000.0).has_value());
    EXPECT_FALSE(s->try_timeline_at(5 * SEC, 48000.0).has_value());
}

TEST(SharedClock, PlacesInstantsAroundThePublishedOne) {
    const std::uint64_t c = 100 * SEC;
    auto s = clocked(c);
    EXPECT_EQ(s->host_time.load(), 77u);
    struct Case {
        std::int64_t offset_ns;
        double rate;
        std::int64_t want;
    };
    const Case cases[] = {
        {SEC / 2, 48000.0, 72000},
        {-static_cast<std::int64_t>(SEC / 2), 48000.0, 24000},
        {0, 48000.0, 48000},
        {3 * static_cast<std::int64_t>(SEC) + 1, 48000.0, 48000 + 3 * 48000},  // whole seconds plus nanoseconds
        // Halves round away from zero on both sides of the clock.
        {SEC / 2, 1.0, 48001},
        {-static_cast<std::int64_t>(SEC / 2), 1.0, 47999},
        {SEC / 2 - 1, 1.0, 48000},
        {20833, 48000.0, 48001},  // 0.999984 frames
    };
    for (const auto& k : cases) {
        const std::uint64_t at = c + static_cast<std::uint64_t>(k.offset_ns);
        SCOPED_TRACE(k.offset_ns);
        EXPECT_EQ(s->timeline_at(at, k.rate), k.want);
        EXPECT_EQ(s->try_timeline_at(at, k.rate), k.want);
    }
}

TEST(SharedClock, AnswersThatDoNotFitArePlacedNowhere) {
    auto s = clocked(100 * SEC);
    EXPECT_FALSE(s->timeline_at(200 * SEC, std::nan("")).has_value());
    EXPECT_FALSE(s->timeline_at(200 * SEC, 1e300).has_value());
    EXPECT_FALSE(s->timeline_at(0, 1e300).has_value());
    // Far in the future at a huge but finite rate: the sum leaves the range.
    EXPECT_FALSE(s->timeline_at(~0ull, 1e10).has_value());
    // Frames that fit on their own but not once added to the clock's position.
    EXPECT_FALSE(s->timeline_at(101 * SEC, 9223372036854774784.0).has_value());
    EXPECT_TRUE(s->timeline_at(101 * SEC, 9223372036854774784.0 / 2).has_value());
}

TEST(SharedClock, LatencyBeyondThePositionGivesNegativePositions) {
    auto s = Shared::make();
    s->position = 100;
    s->master_latency = 1000;
    s->publish_clock(SEC, 0);
    EXPECT_EQ(s->timeline_at(SEC, 48000.0), -900);
    s->master_latency = ~0ull;  // not a real latency; must not wrap around
    s->publish_clock(SEC, 0);
    ASSERT_TRUE(s->clock.has_value());
    EXPECT_EQ(s->clock->position, std::numeric_limits<std::int64_t>::min());
}

// Holds the clock lock on another thread for the body of `f`.
template <class F>
void while_clock_held(Shared& s, F f) {
    std::mutex m;
    std::condition_variable cv;
    bool held = false, done = false;
    std::thread t([&] {
        std::lock_guard<std::mutex> clock(s.clock_lock);
        std::unique_lock<std::mutex> lk(m);
        held = true;
        cv.notify_all();
        cv.wait(lk, [&] { return done; });
    });
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return held; });
    }
    f();
    {
        std::lock_guard<std::mutex> lk(m);
        done = true;
    }
    cv.notify_all();
    t.join();
}

TEST(SharedClock, BusyLockKeepsTheOldClockButStoresTheHostTime) {
    const std::uint64_t c = 10 * SEC;
    auto s = clocked(c);
    s->position = 500000;
    while_clock_held(*s, [&] {
        s->publish_clock(c + SEC, 1234);
        EXPECT_EQ(s->host_time.load(), 1234u);
        EXPECT_FALSE(s->try_timeline_at(c, 48000.0).has_value());
    });
    ASSERT_TRUE(s->clock.has_value());
    EXPECT_EQ(s->clock->instant, c);
    EXPECT_EQ(s->clock->position, 48000);
    EXPECT_EQ(s->try_timeline_at(c, 48000.0), 48000);
    // Free again: the next buffer publishes.
    s->publish_clock(c + SEC, 1235);
    EXPECT_EQ(s->timeline_at(c + SEC, 48000.0), 500000 - 256);
}

TEST(SharedClock, TimelineAtWaitsForTheLock) {
    auto s = clocked(SEC);
    std::optional<std::int64_t> got;
    std::thread waiter;
    while_clock_held(*s, [&] { waiter = std::thread([&] { got = s->timeline_at(SEC + SEC / 2, 48000.0); }); });
    waiter.join();
    EXPECT_EQ(got, 72000);
}

TEST(SharedState, KeyHeldReadsTheMask) {
    auto s = Shared::make();
    s->held[0] = (1ull << 0) | (1ull << 63);
    s->held[1] = (1ull << 0) | (1ull << 63);
    for (int k = 0; k < 256; ++k) {
        const bool want = k == 0 || k == 63 || k == 64 || k == 127;
        EXPECT_EQ(s->key_held(static_cast<std::uint8_t>(k)), want) << k;
    }
}

TEST(SharedMonitor, RingMovesOnlyWhileSomebodyListens) {
    auto s = Shared::make();
    auto& m = *s->monitor;
    std::vector<float> l(512), r(512);
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = static_cast<float>(i + 1);
        r[i] = -static_cast<float>(i + 1);
    }
    m.write(l.data(), r.data(), 512);
    EXPECT_EQ(m.written.load(), 0u);
    EXPECT_EQ(m.left[0], 0.0f);

    m.listeners = 1;
    m.written = engine::RING_FRAMES - 100;  // the next block wraps
    m.write(l.data(), r.data(), 300);
    EXPECT_EQ(m.written.load(), engine::RING_FRAMES + 200);
    EXPECT_EQ(m.left[engine::RING_FRAMES - 100], 1.0f);
    EXPECT_EQ(m.left[engine::RING_FRAMES - 1], 100.0f);
    EXPECT_EQ(m.left[0], 101.0f);
    EXPECT_EQ(m.right[199], -300.0f);
    EXPECT_EQ(m.left[200], 0.0f);

    m.listeners = 0;
    m.write(l.data(), r.data(), 512);
    EXPECT_EQ(m.written.load(), engine::RING_FRAMES + 200);
}

// Appends of any size land in order; the copy is the last 4096 samples,
// oldest first, zeros before the first, each the mean of the two sides.
TEST(ScopeRing, CopyIsTheLastTurnOldestFirst) {
    constexpr std::size_t SIZE = engine::ScopeRing::SIZE;
    const std::vector<std::vector<std::size_t>> runs = {{1}, {100, 3}, {SIZE}, {SIZE + 7}, {4000, 200, 5000}, {512, 512, 512, 512, 512, 512, 512, 512, 9}};
    for (const auto& blocks : runs) {
        auto s = Shared::make();
        std::vector<float> all;  // every sample appended, as the ring should hold them
        for (const std::size_t n : blocks) {
            std::vector<float> l(n), r(n);
            for (std::size_t i = 0; i < n; ++i) {
                const float v = static_cast<float>(all.size() + i + 1);
                l[i] = 3 * v;
                r[i] = -v;  // the mean is v
            }
            s->scope.append(l.data(), r.data(), n);
            for (std::size_t i = 0; i < n; ++i) all.push_back(static_cast<float>(all.size() + 1));
        }
        std::vector<float> want(SIZE, 0.0f);
        const std::size_t keep = std::min(all.size(), SIZE);
        std::copy(all.end() - static_cast<std::ptrdiff_t>(keep), all.end(), want.end() - static_cast<std::ptrdiff_t>(keep));
        EXPECT_EQ(s->scope.written.load(), all.size());
        EXPECT_EQ(s->scope.copy(), want) << blocks.size() << " blocks, the first of " << blocks[0];
    }
}

// A copy taken while another thread appends never waits and never holds a
// sample in the wrong place or more than one turn old: sample number k sits
// at ring entry k mod 4096, and entry i of a copy whose count was w is no
// older than sample w + i - 4096.
TEST(ScopeRing, CopiesWhileAppendingStayInPlace) {
    constexpr std::size_t SIZE = engine::ScopeRing::SIZE;
    auto s = Shared::make();
    std::atomic<bool> done{false}, enough{false};
    std::atomic<std::size_t> copies{0};
    std::thread writer([&] {
        std::vector<float> l(300), r(300);
        std::size_t seen = 0;
        for (std::uint64_t k = 0; k < (1u << 22); k += l.size()) {  // below 2^24: every count exact in a float
            for (std::size_t i = 0; i < l.size(); ++i) l[i] = r[i] = static_cast<float>(k + i);
            s->scope.append(l.data(), r.data(), l.size());
            // Every few blocks the writer lets the reader take a copy, so that
            // copies fall among the appends however the threads are scheduled
            // (on one core too); between those it runs on freely.
            if ((k / l.size()) % 16 == 15) {
                while (!enough.load() && copies.load() == seen) std::this_thread::yield();
                seen = copies.load();
            }
        }
        done = true;
    });
    std::vector<float> got(SIZE);
    std::size_t checked = 0, bad = 0;
    while (!done.load() && checked < 300) {
        const std::uint64_t w = s->scope.copy_into(got.data());
        copies.fetch_add(1);
        if (w < SIZE) continue;
        ++checked;
        for (std::size_t i = 0; i < SIZE; ++i) {
            const auto k = static_cast<std::uint64_t>(got[i]);
            if (k % SIZE != (w + i) % SIZE || k + SIZE < w + i) ++bad;
        }
    }
    enough = true;
    writer.join();
    EXPECT_GE(checked, 300u);
    EXPECT_EQ(bad, 0u);
}

// ---------------------------------------------------------------------------

std::vector<float> ramp(std::int64_t from, std::size_t n) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(from + static_cast<std::int64_t>(i));
    return v;
}

TEST(Capture, FilledGrowsOnlyOverAContiguousRun) {
    auto c = Capture::make(9, 1000, 2000, true);
    ASSERT_EQ(c.left.size(), 1000u);
    ASSERT_EQ(c.right.size(), 1000u);
    EXPECT_EQ(c.filled, 1000);
    struct Step {
        std::int64_t p;
        std::size_t n;
        std::int64_t filled;
    };
    const Step steps[] = {
        {1000, 512, 1512},
        {1600, 100, 1512},  // a gap: samples land, filled stays
        {1512, 512, 2000},  // limited by the end
        {1900, 512, 2000},
        {2000, 64, 2000},  // entirely past the end
    };
    for (const auto& s : steps) {
        auto v = ramp(s.p, s.n);
        c.write(s.p, v.data(), v.data(), s.n);
        EXPECT_EQ(c.filled, s.filled) << "write at " << s.p;
    }
    // Every sample holds its own song position.
    for (std::size_t i = 0; i < c.left.size(); ++i) {
        ASSERT_EQ(c.left[i], static_cast<float>(1000 + i)) << i;
        ASSERT_EQ(c.right[i], c.left[i]);
    }
}

TEST(Capture, WritesOutsideTheRangeAreIgnored) {
    auto c = Capture::make(1, 1000, 1100, false);
    auto before = ramp(700, 200);  // ends at 900, before the start
    c.write(700, before.data(), before.data(), before.size());
    EXPECT_EQ(c.filled, 1000);
    for (float x : c.left) EXPECT_EQ(x, 0.0f);

    auto across = ramp(900, 150);  // covers the start
    c.write(900, across.data(), across.data(), across.size());
    EXPECT_EQ(c.filled, 1050);
    EXPECT_EQ(c.left[0], 1000.0f);
    EXPECT_EQ(c.left[49], 1049.0f);
    EXPECT_EQ(c.left[50], 0.0f);

    // A position near the top of the range does not wrap around.
    auto top = ramp(0, 8);
    c.write(std::numeric_limits<std::int64_t>::max() - 2, top.data(), top.data(), top.size());
    EXPECT_EQ(c.filled, 1050);
}

TEST(Capture, ListsShorterThanTheRangeAreNeverOverrun) {
    Capture c;  // made by hand, not by `make`
    c.start = 0;
    c.end = 100;
    c.left.assign(10, 0.0f);
    c.right.assign(10, 0.0f);
    auto v = ramp(0, 64);
    c.write(0, v.data(), v.data(), v.size());
    EXPECT_EQ(c.filled, 10);
    EXPECT_EQ(c.left[9], 9.0f);
}

TEST(Capture, RangesEndingAtOrBeforeTheirStartHoldNothing) {
    auto back = Capture::make(1, 2000, 1000, false);
    EXPECT_TRUE(back.left.empty());
    EXPECT_TRUE(back.right.empty());
    float y = 1.0f;
    back.write(1500, &y, &y, 1);
    EXPECT_EQ(back.filled, 2000);
    auto empty = Capture::make(1, 5, 5, false);
    float x = 1.0f;
    empty.write(5, &x, &x, 1);
    EXPECT_EQ(empty.filled, 5);
}

}  // namespace
