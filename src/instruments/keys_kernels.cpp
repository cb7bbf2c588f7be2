#include "instruments/keys_kernels.hpp"

#include "instruments/keys_kernels_impl.hpp"

namespace briskkeys::kern {

#if defined(TDL_KEYS_AVX2)
extern const Kernels KEYS_AVX2_KERNELS;
#endif

namespace {

const Kernels BASELINE{run_impl, "baseline"};

const Kernels& choose() {
#if defined(TDL_KEYS_AVX2)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return KEYS_AVX2_KERNELS;
#endif
    return BASELINE;
}

}  // namespace

const Kernels& kernels() {
    static const Kernels& chosen = choose();
    return chosen;
}

const Kernels& baseline() { return BASELINE; }

namespace {
// Chosen while the program starts, so that the audio thread never waits on
// the first choice.
[[maybe_unused]] const Kernels& chosen_at_start = kernels();
}  // namespace

}  // namespace briskkeys::kern
