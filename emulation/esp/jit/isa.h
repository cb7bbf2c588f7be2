// The arithmetic primitives of the ESP code generator, written once over the
// instruction layer of a back end (Arm64Ops, or X64Ops, which gives x86-64 the
// same AArch64-shaped instructions on the same register numbers): 30-bit
// accumulator wrap and register shuffle at block ends, the multiply-
// accumulate, register coefficients and their modes, port stores, conditions
// and sign samples. The back ends bring the prologue, epilogue and the 24-bit
// saturation with its out-of-line clamps themselves.
// Thread rule: one Isa object per compile, used by the compiling thread only.
#pragma once

#include <asmjit/core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace esp {

// Conditions of compares (the first six are the code generator's own numbers).
enum class Cond : uint8_t { eq = 0, ne = 1, lt = 2, ge = 3, lo = 4, ls = 5, hs = 6, hi = 7, gt = 8, le = 9 };
enum class Shift : uint8_t { lsl, lsr, asr };

// Register 31 is the zero register as a value and the stack pointer as a base.
inline constexpr int kZr = 31;
inline constexpr int kSp = 31;

// Kernel registers (AArch64 numbers; the x86-64 back end maps them).
namespace reg {
inline constexpr int operand = 0, coefficient = 1, product = 2, address = 10;
inline constexpr int condition = 4, clock = 21, lastOperand = 29;
inline constexpr int frame = 19, runtime = 20, eram = 25, packed = 30, core = 24, ring = 22, coefficients = 23, words = 28;
inline constexpr int canonicalA[4] = {12, 13, 14, 26};
inline constexpr int canonicalB[4] = {15, 16, 17, 27};
}  // namespace reg

// A saturation test whose clamp is still to be emitted out of line.
struct Clamp {
  asmjit::Label cold;
  asmjit::Label resume;
  uint8_t reg = 0;
  size_t offset = 0;
};

// One accumulator's values at a block end: which of the three history
// entries (in ring order) and the accumulator (value 3) are live, and where.
struct AccumulatorPlan {
  uint8_t liveMask = 0;
  int regs[4] = {};
};

// Where the multiply-accumulate takes its coefficient from.
enum class CoefficientFrom : uint8_t { table, register1 };

template <class Ops>
class Primitives : public Ops {
 public:
  using Ops::Ops;

  // Byte offset of the shifts behind a core's 1024 scaled coefficients.
  static constexpr int32_t kShiftsOffset = 2048;

  void signedBits(int d, int s, int lsb, int width) { this->sbfx(d, s, lsb, width); }
  void bits(int d, int s, int lsb, int width) { this->ubfx(d, s, lsb, width); }
  void signedByte(int d, int s, int lsb) { this->sbfx(d, s, lsb, 8); }
  void setCondition(int r, Cond c) { this->cset(r, c); }
  void shiftLastInput(int n) { this->shiftImm(Shift::asr, reg::lastOperand, reg::lastOperand, n); }

  // Block end for one accumulator: wrap every live value written by a
  // product to 30 bits, then move the live values to their canonical
  // registers through w0-w3 (any permutation is safe).
  void normalizeAccumulator(const AccumulatorPlan& p, const int canonical[4], uint32_t dirty) {
    uint32_t wrapped = 0;
    for (int i = 0; i < 4; ++i) {
      const int r = p.regs[i];
      if (!(p.liveMask >> i & 1) || !(dirty >> r & 1) || (wrapped >> r & 1)) continue;
      this->sbfx(r, r, 0, 30);
      wrapped |= 1u << r;
    }
    for (int i = 0; i < 4; ++i)
      if ((p.liveMask >> i & 1) && p.regs[i] != canonical[i]) this->mov(i, p.regs[i]);
    for (int i = 0; i < 4; ++i)
      if ((p.liveMask >> i & 1) && p.regs[i] != canonical[i]) this->mov(canonical[i], i);
  }

  // The multiply-accumulate into d from the sum source a (the sum starts from
  // zero with load) of the operand in b: a power-of-two operand 2^exponent
  // (exponent >= 0) becomes a shift of the scaled coefficient; otherwise the
  // operand (sign-extended unless clean) multiplies the step's scaled
  // coefficient or the register coefficient in w1.
  void emitProduct(int d, int a, int b, bool load, bool clean, uint32_t step, CoefficientFrom from, int exponent) {
    if constexpr (!Ops::kArm64) {
      // The same results in the back end's own form.
      this->product(d, a, b, load, clean, step, from == CoefficientFrom::register1, exponent);
      return;
    }
    if (exponent < 0) {
      if (!clean) {
        this->sbfx(reg::operand, b, 0, 24);
        b = reg::operand;
      }
      if (from == CoefficientFrom::register1) {
        this->smull(reg::product, b, reg::coefficient);
        this->ldr(3, reg::coefficients, kShiftsOffset + int32_t(step), 1);
        if (load) {
          this->shiftReg(Shift::asr, d, reg::product, 3, true);
        } else {
          this->shiftReg(Shift::asr, reg::product, reg::product, 3, true);
          this->addReg(d, a, reg::product);
        }
      } else {
        this->ldr(reg::coefficient, reg::coefficients, int32_t(step) * 2, 2, true);
        this->smull(reg::product, b, reg::coefficient);
        if (load)
          this->shiftImm(Shift::asr, d, reg::product, 7, true);
        else
          this->addReg(d, a, reg::product, Shift::asr, 7, true);
      }
      return;
    }
    const int target = load ? d : reg::coefficient;
    this->ldr(target, reg::coefficients, int32_t(step) * 2, 2, true);
    const Shift sh = exponent > 6 ? Shift::lsl : Shift::asr;
    const int amount = exponent > 6 ? exponent - 7 : 7 - exponent;
    if (load) {
      if (amount) this->shiftImm(sh, d, d, amount);
    } else {
      this->addReg(d, a, reg::coefficient, sh, amount);
    }
  }

  // A known coefficient mode applied to w1: mode 8 inverts it, mode 16
  // takes (v & 0x7fffff) XOR 0x7fffff for v >= 0 and NOT (v & 0x7fffff) below.
  void transformCoefficient(int mode) {
    if (mode == 8) {
      this->mvn(1, 1);
    } else if (mode == 16) {
      modeSixteen(1);
    }
  }

  // The coefficient source chosen by the selector in w1 (eight words at
  // sourcesOffset of the frame record), with a known mode, or with the mode
  // read from the core's savedMode (byte at savedModeOffset of x24) when mode < 0.
  void coefficient(int mode, int32_t sourcesOffset, int32_t savedModeOffset) {
    this->add(reg::address, reg::frame, sourcesOffset, true);
    this->ldrIdx(1, reg::address, 1, 2, 4);
    if (mode >= 0) {
      transformCoefficient(mode);
      return;
    }
    this->ldr(11, reg::core, savedModeOffset, 1);
    this->mvn(9, 1);
    this->cmpImm(11, 8);
    this->csel(1, 9, 1, Cond::eq);
    this->andImm(9, 1, 0x7fffff);
    this->mvn(9, 9);
    this->andImm(10, 9, 0x7fffff);
    this->cmpImm(1, 0);
    this->csel(9, 10, 9, Cond::ge);
    this->cmpImm(11, 0x10);
    this->csel(1, 9, 1, Cond::eq);
  }

  // A port store of the delayed accumulator in register v: saturated into
  // the runtime's port word, and for ports 0-5 into the frame's coefficient
  // source of that selector (port 5 also into selector 7's).
  void portStore(int v, int port, int32_t portsOffset, int32_t sourcesOffset) {
    this->sbfx(0, v, 0, 30);
    this->saturate(0);
    this->str(0, reg::runtime, portsOffset + 4 * port, 4);
    if (port <= 5) this->str(0, reg::frame, sourcesOffset + 4 * port, 4);
    if (port == 5) this->str(0, reg::frame, sourcesOffset + 4 * 7, 4);
  }

  // The scaled offset field (selector 6's source) from the offset register value in src.
  void publishVarOffsetField(int src, int dst, int32_t sourcesOffset) {
    this->shiftImm(Shift::lsl, dst, src, 11);
    this->andImm(dst, dst, 0x7fffff);
    this->str(dst, reg::frame, sourcesOffset + 4 * 6, 4);
  }

  // The sign (bit 29) of the 30-bit accumulator value in r into a stack slot.
  void predicateSample(int r, uint32_t slot) {
    this->ubfx(0, r, 29, 1);
    this->str(0, kSp, int32_t(slot), 1);
  }

 private:
  void modeSixteen(int r) {
    this->andImm(9, r, 0x7fffff);
    this->mvn(9, 9);
    this->andImm(10, 9, 0x7fffff);
    this->cmpImm(r, 0);
    this->csel(r, 10, 9, Cond::ge);
  }
};

}  // namespace esp
