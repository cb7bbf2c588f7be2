// Run-time choice between a baseline build of a table of hot loops and its
// AVX2/FMA build.
//
// Any thread, the audio thread included: the first call of `chosen` for a
// table type initialises its static (a one-time guard); later calls only read
// it. Allocates nothing.
#pragma once

namespace cpu {

// True where the processor runs AVX2 code.
inline bool avx2() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// True where the processor runs AVX2 and FMA code.
inline bool avx2_fma() {
#if defined(__x86_64__) || defined(__i386__)
    return avx2() && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

// The wide table where it was built and the processor runs it (`runs_here`),
// else the baseline; chosen once per table type.
template <class Table>
const Table& chosen(const Table& baseline, const Table* wide, bool (*runs_here)() = avx2_fma) {
    static const Table& pick = (wide != nullptr && runs_here()) ? *wide : baseline;
    return pick;
}

}  // namespace cpu
