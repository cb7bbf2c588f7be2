// The input callback's work (recorder and input ring) must not allocate:
// counts the allocations of the calling thread around it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "audio/record.hpp"
#include "audio_fixture.hpp"
#include "engine/shared.hpp"

namespace {
// Per thread and initialized with constants, so operator new can read both at any time, even
// before main, without running an initializer.
thread_local bool t_counting = false;
thread_local std::size_t t_allocations = 0;

// A request for 0 bytes asks malloc for 1: malloc(0) may return null, which would be taken for a
// failure, while operator new has to return a pointer.
void* counted(std::size_t n) {
    if (t_counting) ++t_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}

// Counts for as long as it is in scope, and n() may be read before it ends. Scopes must not nest:
// an inner one would zero the outer count and switch counting off when it ends.
struct Count {
    Count() {
        t_allocations = 0;
        t_counting = true;
    }
    ~Count() { t_counting = false; }
    std::size_t n() const { return t_allocations; }
};
}  // namespace

namespace {
void* counted_aligned(std::size_t n, std::align_val_t a) {
    if (t_counting) ++t_allocations;
    const auto align = static_cast<std::size_t>(a);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes
    // at 64 become 163 / 64 * 64 = 128.
    if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
    throw std::bad_alloc();
}
}  // namespace

// Every form of the global allocation functions, so that all of them count
// and all memory goes through malloc and free.
void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    // The function is noexcept, so a bad_alloc that got out would end the program; this form
    // reports failure as null.
    try {
        return counted(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return counted(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_aligned(n, a); }
// free takes memory from malloc and aligned_alloc alike, so every form of delete can ignore its
// size and alignment.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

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
    // Arming stays outside any Count, so only the callback's own work is measured. Two seconds
    // make room for 96000 frames.
    rec->arm(48000, 2.0);

    std::size_t allocations = 0;
    std::uint64_t t = 1'000'000'000;
    auto run = [&](const std::vector<float>& b, int times) {
        Count count;
        // 480 frames at 48000 Hz last 10 ms, the step of t, which carries on from one run to the
        // next.
        for (int i = 0; i < times; ++i, t += 10'000'000) cb(b.data(), b.size(), t);
        allocations += count.n();
    };
    run(buf, 50);  // records, the overview grows
    {
        rig::Busy busy(rec->data_lock);
        run(buf, 5);  // spills
    }
    {
        rig::Busy busy(rec->overview_lock);
        run(odd, 5);  // overview skipped, caught up later
    }
    run(buf, 200);  // runs out of room
    EXPECT_EQ(allocations, 0u);
    EXPECT_GT(rec->dropped.load(), 0u) << "the room did run out";
    // The first 50 buffers hold 24000 frames, 46 whole blocks of 512, so more than 50 peaks need
    // later buffers too.
    EXPECT_GT(rec->overview_copy().size(), 50u);
}
