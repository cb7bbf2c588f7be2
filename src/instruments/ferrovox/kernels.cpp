/*
 * Picks between the baseline loops and, when TDL_SYNTH_AVX2 is defined, the wider build; without
 * it WIDE is null.
 */
#include "instruments/ferrovox/kernels.hpp"

#include "instruments/ferrovox/kernels_impl.hpp"
#include "sound/cpu.hpp"

namespace synth::kern {

#if defined(TDL_SYNTH_AVX2)
extern const Kernels AVX2_KERNELS;
constexpr const Kernels* WIDE = &AVX2_KERNELS;
#else
constexpr const Kernels* WIDE = nullptr;
#endif

namespace {

// Filled by position, so the order must match the fields of Kernels.
const Kernels BASELINE{exp2_lim_impl, scaled_exp2_lim_impl, tanh_mul_impl, tanh_mul2_impl, svf_coefs_impl, sin_cycles_impl, saw_impl, pulse_impl, "baseline"};

}  // namespace

const Kernels& kernels() { return cpu::chosen(BASELINE, WIDE); }

const Kernels& baseline() { return BASELINE; }

}  // namespace synth::kern
