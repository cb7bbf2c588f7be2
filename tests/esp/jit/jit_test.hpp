// Helpers of the ESP code generator's tests: the back end of the machine the
// tests run on (AArch64 under qemu, x86-64 natively), and small functions
// built from its primitives and called on a probe record in x19.
// Thread rule: test code on the test thread; the code runtime is shared by the tests.
#pragma once

#include <asmjit/core.h>

#include <cstdint>
#include <functional>

#if defined(__aarch64__)
#include "esp/jit/a64_isa.h"
namespace esp_test {
using TestIsa = esp::Arm64Isa<0>;
}
#else
#include "esp/jit/x64_isa.h"
namespace esp_test {
using TestIsa = esp::X64Isa<0>;
}
#endif

namespace esp_test {

inline asmjit::JitRuntime& testRuntime() {
  static asmjit::JitRuntime runtime;
  return runtime;
}

// A function void(Record*) whose body `body` emits between the prologue
// (frame of frameSize bytes) and the epilogue; cold code follows.
template <typename Record>
class Probe {
 public:
  using Fn = void (*)(Record*);
  Probe(const std::function<void(TestIsa&)>& body, uint32_t frameSize = 0) {
    asmjit::CodeHolder code;
    code.init(testRuntime().environment());
    TestIsa isa(code);
    isa.prologue(frameSize);
    body(isa);
    isa.epilogue(frameSize);
    isa.emitColdCode();
    size = code.codeSize();
    if (testRuntime().add(&fn, &code) != asmjit::kErrorOk) fn = nullptr;
    else if (!TestIsa::codeAcceptable(reinterpret_cast<const void*>(fn), size)) fn = nullptr;
  }
  ~Probe() {
    if (fn) testRuntime().release(fn);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  explicit operator bool() const { return fn != nullptr; }
  void operator()(Record& r) const { fn(&r); }
  size_t size = 0;

 private:
  Fn fn = nullptr;
};

}  // namespace esp_test
