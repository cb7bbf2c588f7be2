#pragma once

// Run-time choice between a baseline build of a table of hot loops and its
// AVX2/FMA build.

namespace cpu {

// True where the processor runs AVX2 and FMA code.
inline bool avx2_fma() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

// The wide table where it was built and the processor runs it, else the
// baseline; chosen once per table type.
template <class Table>
const Table& chosen(const Table& baseline, const Table* wide) {
    static const Table& pick = (wide != nullptr && avx2_fma()) ? *wide : baseline;
    return pick;
}

}  // namespace cpu
