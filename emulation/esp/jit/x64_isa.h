// The x86-64 back end of the ESP code generator: the same AArch64-shaped
// instruction layer on the same register numbers as the AArch64 back end, so
// that one code generator serves both. The kernel's hot registers (the
// accumulator histories, ring and coefficient pointers, operand and last
// operand) live in x86-64 registers, the others in a spill area on the stack;
// rax and rcx are the layer's own temporaries. Flags set by a compare
// hold up to the next conditional instruction only across moves and loads.
// `esp::X64Isa<N>` is the primitive set the code generator is instantiated with.
// Thread rule: one object per compile, used by the compiling thread only.
#pragma once

#include <asmjit/x86.h>

#include <cstdint>
#include <vector>

#include "esp/jit/isa.h"

namespace esp {

class X64Ops {
 public:
  static constexpr bool kArm64 = false;

  explicit X64Ops(asmjit::CodeHolder& code) : as(&code) {}

  asmjit::Label newLabel() { return as.newLabel(); }
  void bind(const asmjit::Label& l) {
    m_cache = m_entryCache = -1;
    as.bind(l);
  }
  size_t offset() const { return as.offset(); }

#include "esp/jit/ops.inc"
  void b(const asmjit::Label& l) { as.jmp(l); }
  // count bytes (a multiple of 16) at base + off become 0.
  void zeroBytes(int base, int32_t off, uint32_t count);

  // Callee-saved registers x19-x30, a stack frame of frameSize bytes, x19 = the first argument.
  void prologue(uint32_t frameSize);
  void epilogue(uint32_t frameSize);

  // The multiply-accumulate of Primitives::emitProduct, leaving the scratch registers untouched.
  void product(int d, int a, int b, bool load, bool clean, uint32_t step, bool registerCoefficient, int exponent);

  // Saturates wR to -0x800000 .. 0x7fffff: one add, test and branch here, the clamp out of line.
  void saturate(int r);
  // Emits the clamps still pending (in order) and empties the list.
  void emitColdCode();
  bool clampsPending() const { return !clamps.empty(); }
  // Pending cold code about to leave the reach of its first branch (extra: bytes still to come).
  bool coldCodeFar(size_t = 0) const { return false; }
  // b over the pending cold code, the cold code, and the label after it.
  void flushColdCode();

  // The layer emits no calls and no indirect jumps, and every jump goes to a
  // label of the kernel (an unbound one fails the compile): nothing to check.
  static bool codeAcceptable(const void*, size_t) { return true; }

  asmjit::x86::Assembler as;
  std::vector<Clamp> clamps;

 private:
  // The register holding kernel register id (64-bit or 32-bit view), or
  // none when it lives in the spill area.
  bool mapped(int id) const;
  asmjit::x86::Gp phys(int id, bool x) const;
  asmjit::x86::Mem slot(int id) const;
  // The value of id in a register: its own, or tmp loaded from the spill area (0 for kZr).
  asmjit::x86::Gp get(int id, const asmjit::x86::Gp& tmp, bool x);
  // Copies the value of id into tmp (always tmp).
  asmjit::x86::Gp copy(int id, const asmjit::x86::Gp& tmp, bool x);
  // Writes v (32-bit values zero-extended) to id.
  void put(int id, const asmjit::x86::Gp& v, bool x);
  asmjit::x86::Gp baseReg(int id, const asmjit::x86::Gp& tmp);

  // Starts an instruction: rax may still hold the spilled register the last
  // one wrote (m_cache), which the first read of that register takes.
  void begin();

  int32_t spillBase = 0;
  int m_cache = -1;
  int m_entryCache = -1;
  bool m_cacheWide = false;
};

template <int N>
class X64Isa : public Primitives<X64Ops> {
 public:
  static constexpr int kN = N;
  using Primitives<X64Ops>::Primitives;
};

}  // namespace esp
