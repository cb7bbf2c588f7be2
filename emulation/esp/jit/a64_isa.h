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

  // Loads (size 1, 2, 4 or 8 bytes; signedLoad for 16-bit values) and stores.
  void ldr(int d, int base, int32_t off, int size, bool signedLoad = false);
  void str(int s, int base, int32_t off, int size);
  // With a 64-bit index register shifted left by shift (0 or log2 of size).
  void ldrIdx(int d, int base, int index, int shift, int size);
  void strIdx(int s, int base, int index, int shift, int size);

  void movImm(int d, uint64_t v, bool x = false);
  void mov(int d, int s, bool x = false);
  void add(int d, int a, int64_t imm, bool x = false);
  void addReg(int d, int a, int b, Shift sh = Shift::lsl, int amount = 0, bool x = false);
  void subReg(int d, int a, int b, bool x = false);
  void sbfx(int d, int s, int lsb, int width);
  void ubfx(int d, int s, int lsb, int width);
  void bfi(int d, int s, int lsb, int width);
  void bfxil(int d, int s, int lsb, int width);
  void shiftImm(Shift sh, int d, int s, int amount, bool x = false);
  void shiftReg(Shift sh, int d, int s, int r, bool x = false);
  void smull(int d, int a, int b);
  void andImm(int d, int s, uint32_t imm);
  void orrImm(int d, int s, uint32_t imm);
  void eorImm(int d, int s, uint32_t imm);
  void andReg(int d, int a, int b);
  void orrReg(int d, int a, int b, int lsl = 0);
  void eorReg(int d, int a, int b);
  void bicReg(int d, int a, int b);
  void mvn(int d, int s);
  void neg(int d, int s);
  void cmpImm(int a, int64_t imm, bool x = false);
  void cmpReg(int a, int b, bool x = false);
  void tstImm(int a, uint32_t imm);
  void csel(int d, int a, int b, Cond c, bool x = false);
  void cset(int d, Cond c);
  void b(const asmjit::Label& l) { as.b(l); }
  void bcond(Cond c, const asmjit::Label& l);
  void cbz(int r, const asmjit::Label& l);
  void cbnz(int r, const asmjit::Label& l);
  void tbnz(int r, int bit, const asmjit::Label& l);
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
