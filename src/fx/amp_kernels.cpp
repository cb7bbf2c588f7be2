/*
 * Picks, once per process and by what the processor supports, the build of the amp's core loops:
 * the AVX2 and FMA one where compiled in, otherwise the baseline instantiated here.
 */
#include "fx/amp_kernels.hpp"

#include "fx/amp_kernels_impl.hpp"

namespace fx_amp::kern {

#if defined(TDL_AMP_AVX2)
extern const Kernels AMP_AVX2_KERNELS;
#endif

namespace {

const Kernels BASELINE{core_impl, "baseline"};

const Kernels& choose() {
#if defined(TDL_AMP_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return AMP_AVX2_KERNELS;
#endif
    return BASELINE;
}

}  // namespace

const Kernels& kernels() {
    static const Kernels& chosen = choose();
    return chosen;
}

const Kernels& baseline() { return BASELINE; }

}  // namespace fx_amp::kern
