/*
 * Chooses the set of synth kernels for this processor on the first call to kernels and keeps that
 * choice, while baseline always gives the portable set.
 */
#include "instruments/synth_kernels.hpp"

#include "instruments/synth_kernels_impl.hpp"

namespace synth::kern {

#if defined(TDL_SYNTH_AVX2)
extern const Kernels AVX2_KERNELS;
#endif

namespace {

const Kernels BASELINE{exp2_lim_impl, scaled_exp2_lim_impl, tanh_mul_impl, tanh_mul2_impl, svf_coefs_impl, sin_cycles_impl, saw_impl, pulse_impl, "baseline"};

const Kernels& choose() {
#if defined(TDL_SYNTH_AVX2)
    __builtin_cpu_init();
    // The AVX2 set is taken only when the processor has both AVX2 and FMA.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return AVX2_KERNELS;
#endif
    return BASELINE;
}

}  // namespace

const Kernels& kernels() {
    static const Kernels& chosen = choose();
    return chosen;
}

const Kernels& baseline() { return BASELINE; }

}  // namespace synth::kern
