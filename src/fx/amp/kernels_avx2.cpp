// The AVX2 and FMA build of the amp's oversampled core. The build system
// compiles this file with -mavx2 -mfma on x86-64 only; elsewhere it is empty.
#if defined(__AVX2__) && defined(__FMA__)

#include "fx/amp/kernels_impl.hpp"

namespace fx_amp::kern {

extern const Kernels AMP_AVX2_KERNELS;
const Kernels AMP_AVX2_KERNELS{core_impl, "avx2"};

}  // namespace fx_amp::kern

#endif
