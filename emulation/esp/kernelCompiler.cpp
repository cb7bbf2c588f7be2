// Where kernels live. With a code generator in the build (TDL_ESP_JIT), its
// emitter defines compileKernel and the kernels sit in the shared code
// runtime; a build without one makes no kernels, and every chip keeps
// running in the interpreter.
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
KernelFunction compileKernel(const ProgramSnapshot&, uint32_t) {
  return nullptr;
}

template <int N>
void releaseKernel(KernelFunction) {}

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
