// Timing of effect processors block by block: the "core%" counter is the
// share of one core the processor takes in real time, measured in the
// thread's own CPU time.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace fx_timing {

inline constexpr std::size_t BLOCK = 512;

inline double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs `block(left, right)` on successive 512-frame blocks of `src` (both
// channels alike, from the start again at its end) for as long as the
// benchmark wants, and sets "core%".
template <class F>
void timed(benchmark::State& state, double fs, const std::vector<float>& src, F&& block) {
    std::vector<float> l(BLOCK), r(BLOCK);
    std::size_t at = 0, blocks = 0;
    const double cpu0 = thread_cpu_seconds();
    for (auto _ : state) {
        if (at + BLOCK > src.size()) at = 0;
        std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(at), BLOCK, l.begin());
        std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(at), BLOCK, r.begin());
        at += BLOCK;
        block(l.data(), r.data());
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
        ++blocks;
    }
    const double secs = thread_cpu_seconds() - cpu0;
    state.counters["core%"] = 100.0 * secs / (static_cast<double>(blocks) * BLOCK / fs);
}

}  // namespace fx_timing
