// The AVX2 and FMA build of the voice render's run loops. The build system
// compiles this file with -mavx2 -mfma on x86-64 only; elsewhere it is empty.
#if defined(__AVX2__) && defined(__FMA__)

#include "instruments/ferrovox/kernels_impl.hpp"

namespace synth::kern {

extern const Kernels AVX2_KERNELS;
const Kernels AVX2_KERNELS{exp2_lim_impl, scaled_exp2_lim_impl, tanh_mul_impl, tanh_mul2_impl, svf_coefs_impl, sin_cycles_impl, saw_impl, pulse_impl, "avx2"};

}  // namespace synth::kern

#endif
