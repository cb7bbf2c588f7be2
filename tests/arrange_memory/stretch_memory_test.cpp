// A stretch render holds little beyond the render itself, however long the
// source: the overlap-add works through a window-sized buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "arrange/stretch.hpp"
#include "model/model.hpp"

namespace bytes {
inline thread_local bool counting = false;
inline thread_local std::size_t now = 0;
inline thread_local std::size_t peak = 0;
}  // namespace bytes

// Every block carries its size in front, so frees can be counted too.
[[gnu::noinline]] void* operator new(std::size_t n) {
    auto* p = static_cast<std::size_t*>(std::malloc(n + 16));
    if (!p) throw std::bad_alloc();
    *p = n;
    if (bytes::counting) {
        bytes::now += n;
        bytes::peak = std::max(bytes::peak, bytes::now);
    }
    return reinterpret_cast<char*>(p) + 16;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
[[gnu::noinline]] void operator delete(void* q) noexcept {
    if (!q) return;
    auto* p = reinterpret_cast<std::size_t*>(static_cast<char*>(q) - 16);
    if (bytes::counting) bytes::now -= std::min(bytes::now, *p);
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

TEST(StretchMemory, RenderNeedsLittleBeyondItsResult) {
    // 20 s of stereo recorded at 100 BPM in a song at 120.
    const std::size_t n = 20 * 48000;
    std::vector<float> a(n), b(n);
    for (std::size_t i = 0; i < n; ++i) {
        a[i] = 0.3f * float(std::sin(0.05 * double(i)));
        b[i] = 0.3f * float(std::sin(0.031 * double(i)));
    }
    model::Project p = model::Project::empty(48000);
    p.bpm = 120;
    p.add_track();
    model::Clip c;
    c.source = p.add_source("/a.wav", std::make_shared<const model::Audio>(model::Audio::make("a", {a, b})));
    c.len = 1000;
    c.stretch = 100.0;
    auto job = stretch::job(p, c);
    ASSERT_TRUE(job);
    const std::size_t result = job->bytes();
    ASSERT_EQ(result, 2 * std::size_t(800000) * sizeof(float));

    bytes::now = bytes::peak = 0;
    bytes::counting = true;
    auto [key, audio] = std::move(*job).run();
    bytes::counting = false;
    ASSERT_EQ(audio->frames(), 800000u);
    // The result, its overview peaks, and at most half a megabyte of working
    // memory: no second copy of the output and no full-length normaliser.
    const std::size_t peaks = audio->peaks.size() * sizeof(std::pair<float, float>);
    EXPECT_LE(bytes::peak, result + peaks + 512 * 1024) << "peak " << bytes::peak << " result " << result;
}
