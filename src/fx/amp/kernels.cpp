/*
 * Offers cpu::chosen the core loops compiled here and, where built in, the AVX2 ones.
 */
#include "fx/amp/kernels.hpp"

#include "fx/amp/kernels_impl.hpp"
#include "sound/cpu.hpp"

namespace fx_amp::kern {

#if defined(TDL_AMP_AVX2)
extern const Kernels AMP_AVX2_KERNELS;
constexpr const Kernels* WIDE = &AMP_AVX2_KERNELS;
#else
// Null leaves the baseline as the only candidate.
constexpr const Kernels* WIDE = nullptr;
#endif

namespace {

const Kernels BASELINE{core_impl, "baseline"};

}  // namespace

const Kernels& kernels() { return cpu::chosen(BASELINE, WIDE); }

const Kernels& baseline() { return BASELINE; }

}  // namespace fx_amp::kern
