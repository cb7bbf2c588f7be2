// The input callback's work (recorder and input ring) must not allocate:
// counts the allocations of the calling thread around it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "audio/record.hpp"
#include "audio_fixture.hpp"
#include "engine/shared.hpp"

namespace {
thread_local bool t_counting = false;
thread_local std::size_t t_allocations = 0;

void* counted(std::size_t n) {
    if (t_counting) ++t_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

struct Count {
    Count() {
        t_allocations = 0;
        t_counting = true;
    }
    ~Count() { t_counting = false; }
    std::size_t n() const { return t_allocations; }
};
}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(InputThreadWork, NeverAllocates) {
    auto shared = engine::Shared::make();
    auto rec = std::make_shared<record::Recorder>();
    rec->channels.store(2);
    rec->device_rate.store(48000);
    audio::InputCallback cb{rec, shared, 48000.0, 2};
    std::vector<float> buf(2 * 480, 0.3f);
    std::vector<float> odd(2 * 333 + 1, -0.2f);  // a partial frame too

    shared->position.store(0);
    shared->publish_clock(1'000'000'000, 1'000'000'000);
    shared->recording.store(true);
    rec->arm(48000, 2.0);

    Count count;
    std::uint64_t t = 1'000'000'000;
    for (int i = 0; i < 50; ++i, t += 10'000'000) cb(buf.data(), buf.size(), t);  // records, overview grows
    {
        rig::Busy busy(rec->data_lock);  // spills
        for (int i = 0; i < 5; ++i, t += 10'000'000) cb(buf.data(), buf.size(), t);
    }
    {
        rig::Busy busy(rec->overview_lock);  // overview skipped, caught up later
        for (int i = 0; i < 5; ++i, t += 10'000'000) cb(odd.data(), odd.size(), t);
    }
    for (int i = 0; i < 200; ++i, t += 10'000'000) cb(buf.data(), buf.size(), t);  // runs out of room
    EXPECT_EQ(count.n(), 0u);
    EXPECT_GT(rec->dropped.load(), 0u) << "the room did run out";
    EXPECT_GT(rec->overview_copy().size(), 50u);
}
