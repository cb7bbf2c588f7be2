// The AArch64 back end of the ESP code generator: its instruction layer over
// the AsmJit assembler (immediates and offsets that do not encode go through
// x18, the one register the kernel leaves free), the kernel's prologue and
// epilogue, and the 24-bit saturation whose clamps are emitted out of line
// within the reach of a conditional branch. `esp::Arm64Isa<N>` is the
// primitive set the code generator is instantiated with.
// Thread rule: one object per compile, used by the compiling thread only.
#pragma once

#include <asmjit/arm.h>
#include <asmjit/arm/a64assembler.h>

#include <cstdint>
#include <vector>

#include "esp/jit/isa.h"

namespace esp {

class Arm64Ops {
 public:
  // Pending cold code must end within this distance of its first test.
  static constexpr size_t kColdReach = 786432;
  static constexpr bool kArm64 = true;

  explicit Arm64Ops(asmjit::CodeHolder& code) : as(&code) {}

  asmjit::Label newLabel() { return as.newLabel(); }
  void bind(const asmjit::Label& l) { as.bind(l); }
  size_t offset() const { return as.offset(); }

#include "esp/jit/ops.inc"
  void b(const asmjit::Label& l) { as.b(l); }
  // count bytes (a multiple of 16) at base + off become 0; uses x10.
  void zeroBytes(int base, int32_t off, uint32_t count);

  // Callee-saved registers x19-x30, a stack frame of frameSize bytes, x19 = the first argument.
  void prologue(uint32_t frameSize);
  void epilogue(uint32_t frameSize);

  // Saturates wR to -0x800000 .. 0x7fffff: one add, test and branch here, the clamp out of line.
  void saturate(int r);
  // Emits the clamps still pending (in order) and empties the list.
  void emitColdCode();
  bool clampsPending() const { return !clamps.empty(); }
  // Pending cold code about to leave the reach of its first branch (extra: bytes still to come).
  bool coldCodeFar(size_t extra = 0) const;
  // b over the pending cold code, the cold code, and the label after it.
  void flushColdCode();

  // Checks the placed kernel: no BL, BR or BLR, and no B leaving its words.
  static bool codeAcceptable(const void* code, size_t size);

  asmjit::a64::Assembler as;
  std::vector<Clamp> clamps;

 private:
  asmjit::arm::Mem mem(int base, int32_t off, int size);
};

template <int N>
class Arm64Isa : public Primitives<Arm64Ops> {
 public:
  static constexpr int kN = N;
  using Primitives<Arm64Ops>::Primitives;
};

}  // namespace esp
