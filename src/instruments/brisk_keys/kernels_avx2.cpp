// The AVX2 and FMA build of the BriskKeys phasor loop. The build system
// compiles this file with -mavx2 -mfma on x86-64 only; elsewhere it is empty.
#if defined(__AVX2__) && defined(__FMA__)

#include "instruments/brisk_keys/kernels_impl.hpp"

namespace briskkeys::kern {

extern const Kernels KEYS_AVX2_KERNELS;
const Kernels KEYS_AVX2_KERNELS{run_impl, "avx2"};

}  // namespace briskkeys::kern

#endif
