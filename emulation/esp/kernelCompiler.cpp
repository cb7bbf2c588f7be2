// Where kernels live: in the one code runtime of the process, in builds with
// the assembler (TDL_ESP_JIT). A code generator that defines compileKernel
// says so with TDL_ESP_KERNELS; a build without one makes no kernels, and
// every chip keeps running in the interpreter.
#include "esp/jitFrame.h"

#if TDL_ESP_JIT
#include "esp/jitRuntime.h"
#endif

namespace esp {

#if TDL_ESP_JIT

asmjit::JitRuntime& jitRuntime() {
  static asmjit::JitRuntime runtime;
  return runtime;
}

template <int N>
void releaseKernel(KernelFunction code) {
  if (code) jitRuntime().release(code);
}

#else

template <int N>
void releaseKernel(KernelFunction) {}

#endif

#if !TDL_ESP_KERNELS

template <int N>
KernelFunction compileKernel(const ProgramSnapshot&, uint32_t) {
  return nullptr;
}

template KernelFunction compileKernel<0>(const ProgramSnapshot&, uint32_t);
template KernelFunction compileKernel<17>(const ProgramSnapshot&, uint32_t);
template KernelFunction compileKernel<18>(const ProgramSnapshot&, uint32_t);
template KernelFunction compileKernel<19>(const ProgramSnapshot&, uint32_t);

#endif

template void releaseKernel<0>(KernelFunction);
template void releaseKernel<17>(KernelFunction);
template void releaseKernel<18>(KernelFunction);
template void releaseKernel<19>(KernelFunction);

}  // namespace esp
