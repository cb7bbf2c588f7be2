// The scope ring: the last 4096 samples of one track's instrument output,
// the mean of its two sides, for an editor's oscilloscope and spectrum.
//
// One audio thread appends; any thread copies. Neither waits on the other:
// every sample and the count are atomics, so a copy taken while a block is
// being appended may hold samples of two blocks, but never a torn value or
// a sample older than one turn of the ring.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

struct ScopeRing {
    static constexpr std::size_t SIZE = 4096;

    std::array<std::atomic<float>, SIZE> samples{};
    std::atomic<std::uint64_t> written{0};  // samples appended since the start

    // Audio thread: (left + right) / 2 of `n` frames, at the ring position
    // of the count.
    void append(const float* left, const float* right, std::size_t n) noexcept {
        const std::uint64_t w = written.load(std::memory_order_relaxed);
        for (std::size_t i = 0; i < n; ++i)
            samples[(w + i) % SIZE].store((left[i] + right[i]) * 0.5f, std::memory_order_relaxed);
        written.store(w + n, std::memory_order_release);
    }
    // The last SIZE samples, oldest first: sample i is ring entry
    // (count + i) modulo SIZE, the count read once and returned.
    std::uint64_t copy_into(float* out) const noexcept {
        const std::uint64_t w = written.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < SIZE; ++i) out[i] = samples[(w + i) % SIZE].load(std::memory_order_relaxed);
        return w;
    }
    std::vector<float> copy() const {
        std::vector<float> out(SIZE);
        copy_into(out.data());
        return out;
    }
};

}  // namespace engine
