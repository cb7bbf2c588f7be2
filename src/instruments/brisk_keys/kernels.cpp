#include "instruments/brisk_keys/kernels.hpp"

#include "instruments/brisk_keys/kernels_impl.hpp"
#include "sound/cpu.hpp"

namespace briskkeys::kern {

#if defined(TDL_KEYS_AVX2)
extern const Kernels KEYS_AVX2_KERNELS;
constexpr const Kernels* WIDE = &KEYS_AVX2_KERNELS;
#else
constexpr const Kernels* WIDE = nullptr;
#endif

namespace {

const Kernels BASELINE{run_impl, "baseline"};

}  // namespace

const Kernels& kernels() { return cpu::chosen(BASELINE, WIDE); }

const Kernels& baseline() { return BASELINE; }

namespace {
// Chosen while the program starts, so that the audio thread never waits on
// the first choice.
[[maybe_unused]] const Kernels& chosen_at_start = kernels();
}  // namespace

}  // namespace briskkeys::kern
