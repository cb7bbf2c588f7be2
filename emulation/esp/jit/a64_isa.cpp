/*
 * Turns the generator's small operations on register numbers into AArch64 instructions through the
 * assembler in `as`. Helpers map a number to its W or X form, with kZr and kSp as the two special
 * numbers. An immediate or offset that has no direct encoding is first built in x18 by movImm, so
 * a caller cannot keep a value there across these calls. Saturation leaves a short test inline and
 * puts a record in `clamps`; the out-of-line parts are written later, either after the return or
 * behind a branch that jumps over them. The static check at the end reads finished machine code
 * and shares no state with the rest.
 */
#include "esp/jit/a64_isa.h"

#include <asmjit/arm/a64utils.h>

#include <cstring>

namespace esp {

using namespace asmjit;
using asmjit::a64::GpW;
using asmjit::a64::GpX;

namespace {

constexpr int kTemp = 18;  // free in every kernel

GpW W(int r) { return r == kZr ? a64::wzr : a64::w(uint32_t(r)); }
GpX X(int r) { return r == kZr ? a64::xzr : a64::x(uint32_t(r)); }
a64::Gp R(int r, bool x) { return x ? a64::Gp(X(r)) : a64::Gp(W(r)); }
// In AArch64 the zero register and the stack pointer share one encoding, and the operand's place
// decides which is meant. Address bases therefore go through here and data registers through W and
// X.
GpX base(int r) { return r == kSp ? a64::sp : a64::x(uint32_t(r)); }

arm::CondCode cc(Cond c) {
  switch (c) {
    case Cond::eq: return arm::CondCode::kEQ;
    case Cond::ne: return arm::CondCode::kNE;
    case Cond::lt: return arm::CondCode::kLT;
    case Cond::ge: return arm::CondCode::kGE;
    case Cond::lo: return arm::CondCode::kLO;
    case Cond::ls: return arm::CondCode::kLS;
    case Cond::hs: return arm::CondCode::kHS;
    case Cond::hi: return arm::CondCode::kHI;
    case Cond::gt: return arm::CondCode::kGT;
    case Cond::le: return arm::CondCode::kLE;
  }
  return arm::CondCode::kAL;
}

arm::Shift shift(Shift sh, int amount) {
  switch (sh) {
    case Shift::lsl: return arm::lsl(uint32_t(amount));
    case Shift::lsr: return arm::lsr(uint32_t(amount));
    case Shift::asr: return arm::asr(uint32_t(amount));
  }
  return arm::lsl(0);
}

}  // namespace

// Picks the cheapest address form: a scaled offset, a small signed one, or the full address
// computed into x18. With size 8, offset 32760 is unit 4095 and encodes directly, while 32768 goes
// through x18. The access must follow at once, before another helper overwrites x18.
arm::Mem Arm64Ops::mem(int b, int32_t off, int size) {
  if (off >= 0 && off % size == 0 && off / size < 4096) return arm::ptr(base(b), off);
  if (off > -256 && off < 256) return arm::ptr(base(b), off);
  movImm(kTemp, uint64_t(int64_t(off)), true);
  as.add(X(kTemp), base(b), X(kTemp));
  return arm::ptr(X(kTemp));
}

void Arm64Ops::ldr(int d, int b, int32_t off, int size, bool signedLoad) {
  const arm::Mem m = mem(b, off, size);
  switch (size) {
    case 1: as.ldrb(W(d), m); break;
    case 2:
      if (signedLoad)
        as.ldrsh(W(d), m);
      else
        as.ldrh(W(d), m);
      break;
    case 4: as.ldr(W(d), m); break;
    default: as.ldr(X(d), m); break;
  }
}

void Arm64Ops::str(int s, int b, int32_t off, int size) {
  const arm::Mem m = mem(b, off, size);
  switch (size) {
    case 1: as.strb(W(s), m); break;
    case 2: as.strh(W(s), m); break;
    case 4: as.str(W(s), m); break;
    default: as.str(X(s), m); break;
  }
}

// Zero comes straight from the zero register; other values pass through w9, whose old content is
// lost. x18 would not do, because str may need it for a far offset.
void Arm64Ops::storeImm(int b, int32_t off, uint32_t value, int size) {
  if (value) movImm(9, value);
  str(value ? 9 : kZr, b, off, size);
}

// The index is used as a full 64-bit register, so its upper half has to be clear. A nonzero sh
// must be log2 of size: sh 2 with size 4 reads word number `index`.
void Arm64Ops::ldrIdx(int d, int b, int index, int sh, int size) {
  const arm::Mem m = sh ? arm::ptr(base(b), X(index), arm::lsl(uint32_t(sh))) : arm::ptr(base(b), X(index));
  switch (size) {
    case 1: as.ldrb(W(d), m); break;
    case 2: as.ldrh(W(d), m); break;
    case 4: as.ldr(W(d), m); break;
    default: as.ldr(X(d), m); break;
  }
}

void Arm64Ops::strIdx(int s, int b, int index, int sh, int size) {
  const arm::Mem m = sh ? arm::ptr(base(b), X(index), arm::lsl(uint32_t(sh))) : arm::ptr(base(b), X(index));
  switch (size) {
    case 1: as.strb(W(s), m); break;
    case 2: as.strh(W(s), m); break;
    case 4: as.str(W(s), m); break;
    default: as.str(X(s), m); break;
  }
}

// Builds a constant from 16-bit parts, or with one movn when the inverted value fits in 16 bits.
// As a W value, 0xffffff01 is movn 0xfe; 0x7fffff takes movz 0xffff and movk 0x7f.
void Arm64Ops::movImm(int d, uint64_t v, bool x) {
  if (!x) v &= 0xffffffffu;
  const int parts = x ? 4 : 2;
  if (!x && (~v & 0xffffffffu) < 0x10000) {
    as.movn(W(d), uint32_t(~v & 0xffff));
    return;
  }
  if (x && ~v < 0x10000) {
    as.movn(X(d), uint32_t(~v & 0xffff));
    return;
  }
  // movz clears the rest of the register, so it must come first; movk then fills in further
  // nonzero parts and keeps the others.
  bool first = true;
  for (int i = 0; i < parts; ++i) {
    const uint32_t part = uint32_t(v >> (16 * i)) & 0xffff;
    if (!part) continue;
    if (first)
      as.movz(R(d, x), part, arm::lsl(uint32_t(16 * i)));
    else
      as.movk(R(d, x), part, arm::lsl(uint32_t(16 * i)));
    first = false;
  }
  // Zero has no nonzero part, so the loop emitted nothing and the register still needs its value.
  if (first) as.movz(R(d, x), 0);
}

// A move onto itself emits nothing, so with x false it does not clear the upper 32 bits as a real
// W move would.
void Arm64Ops::mov(int d, int s, bool x) {
  if (d == s) return;
  as.mov(R(d, x), R(s, x));
}

// A negative amount becomes a subtraction of its magnitude, because the immediate field is
// unsigned.
void Arm64Ops::add(int d, int a, int64_t imm, bool x) {
  const bool sub = imm < 0;
  const uint64_t u = uint64_t(sub ? -imm : imm);
  const a64::Gp rd = d == kSp ? a64::Gp(a64::sp) : R(d, x);
  const a64::Gp ra = a == kSp ? a64::Gp(a64::sp) : R(a, x);
  if (u < 4096) {
    if (sub)
      as.sub(rd, ra, u);
    else
      as.add(rd, ra, u);
  } else if ((u & 0xfff) == 0 && u < (1u << 24)) {
    // Multiples of 4096 below 2^24 use the shifted form: 0x3000 becomes #3, lsl 12.
    if (sub)
      as.sub(rd, ra, u >> 12, arm::lsl(12));
    else
      as.add(rd, ra, u >> 12, arm::lsl(12));
  } else {
    movImm(kTemp, u, x);
    if (sub)
      as.sub(rd, ra, R(kTemp, x));
    else
      as.add(rd, ra, R(kTemp, x));
  }
}

void Arm64Ops::addReg(int d, int a, int b, Shift sh, int amount, bool x) {
  if (amount)
    as.add(R(d, x), R(a, x), R(b, x), shift(sh, amount));
  else
    as.add(R(d, x), R(a, x), R(b, x));
}

void Arm64Ops::subReg(int d, int a, int b, bool x) { as.sub(R(d, x), R(a, x), R(b, x)); }
void Arm64Ops::sbfx(int d, int s, int lsb, int width) { as.sbfx(W(d), W(s), lsb, width); }
void Arm64Ops::ubfx(int d, int s, int lsb, int width) { as.ubfx(W(d), W(s), lsb, width); }
// bfi and bfxil keep the remaining bits of d, so d is an input too; sbfx and ubfx replace it
// whole.
void Arm64Ops::bfi(int d, int s, int lsb, int width) { as.bfi(W(d), W(s), lsb, width); }
void Arm64Ops::bfxil(int d, int s, int lsb, int width) { as.bfxil(W(d), W(s), lsb, width); }

void Arm64Ops::shiftImm(Shift sh, int d, int s, int amount, bool x) {
  switch (sh) {
    case Shift::lsl: as.lsl(R(d, x), R(s, x), amount); break;
    case Shift::lsr: as.lsr(R(d, x), R(s, x), amount); break;
    case Shift::asr: as.asr(R(d, x), R(s, x), amount); break;
  }
}

// The hardware takes the count modulo 32, or modulo 64 for X registers.
void Arm64Ops::shiftReg(Shift sh, int d, int s, int r, bool x) {
  switch (sh) {
    case Shift::lsl: as.lsl(R(d, x), R(s, x), R(r, x)); break;
    case Shift::lsr: as.lsr(R(d, x), R(s, x), R(r, x)); break;
    case Shift::asr: as.asr(R(d, x), R(s, x), R(r, x)); break;
  }
}

void Arm64Ops::smull(int d, int a, int b) { as.smull(X(d), W(a), W(b)); }

// A logical immediate must be a repeating pattern with one rotated run of ones. 0x7fffff encodes;
// 0 and 0xffffffff do not and go through x18, as do other irregular masks.
void Arm64Ops::andImm(int d, int s, uint32_t imm) {
  if (a64::Utils::isLogicalImm(imm, 32)) {
    as.and_(W(d), W(s), imm);
  } else {
    movImm(kTemp, imm);
    as.and_(W(d), W(s), W(kTemp));
  }
}

void Arm64Ops::orrImm(int d, int s, uint32_t imm) {
  if (a64::Utils::isLogicalImm(imm, 32)) {
    as.orr(W(d), W(s), imm);
  } else {
    movImm(kTemp, imm);
    as.orr(W(d), W(s), W(kTemp));
  }
}

void Arm64Ops::eorImm(int d, int s, uint32_t imm) {
  if (a64::Utils::isLogicalImm(imm, 32)) {
    as.eor(W(d), W(s), imm);
  } else {
    movImm(kTemp, imm);
    as.eor(W(d), W(s), W(kTemp));
  }
}

void Arm64Ops::andReg(int d, int a, int b) { as.and_(W(d), W(a), W(b)); }

void Arm64Ops::orrReg(int d, int a, int b, int lsl) {
  if (lsl)
    as.orr(W(d), W(a), W(b), arm::lsl(uint32_t(lsl)));
  else
    as.orr(W(d), W(a), W(b));
}

void Arm64Ops::bicReg(int d, int a, int b) { as.bic(W(d), W(a), W(b)); }
void Arm64Ops::eorReg(int d, int a, int b) { as.eor(W(d), W(a), W(b)); }
void Arm64Ops::mvn(int d, int s) { as.mvn(W(d), W(s)); }
void Arm64Ops::neg(int d, int s) { as.neg(W(d), W(s)); }

// Small negative values use cmn, which adds the magnitude: comparing with -5 is cmn #5 and sets
// the flags the conditions expect.
void Arm64Ops::cmpImm(int a, int64_t imm, bool x) {
  if (imm >= 0 && imm < 4096) {
    as.cmp(R(a, x), uint64_t(imm));
  } else if (imm < 0 && imm > -4096) {
    as.cmn(R(a, x), uint64_t(-imm));
  } else {
    movImm(kTemp, uint64_t(imm), x);
    as.cmp(R(a, x), R(kTemp, x));
  }
}

void Arm64Ops::cmpReg(int a, int b, bool x) { as.cmp(R(a, x), R(b, x)); }

void Arm64Ops::tstImm(int a, uint32_t imm) {
  if (a64::Utils::isLogicalImm(imm, 32)) {
    as.tst(W(a), imm);
  } else {
    movImm(kTemp, imm);
    as.tst(W(a), W(kTemp));
  }
}

void Arm64Ops::csel(int d, int a, int b, Cond c, bool x) { as.csel(R(d, x), R(a, x), R(b, x), cc(c)); }
void Arm64Ops::cset(int d, Cond c) { as.cset(W(d), cc(c)); }
void Arm64Ops::bcond(Cond c, const Label& l) { as.b(cc(c), l); }
void Arm64Ops::cbz(int r, const Label& l) { as.cbz(W(r), l); }
void Arm64Ops::cbnz(int r, const Label& l) { as.cbnz(W(r), l); }
void Arm64Ops::tbnz(int r, int bit, const Label& l) { as.tbnz(W(r), uint32_t(bit), l); }

// A count of 768 gives 48 stores of 16 bytes, unrolled. x10 ends just past the cleared area.
void Arm64Ops::zeroBytes(int b, int32_t off, uint32_t count) {
  add(10, b, off, true);
  for (uint32_t i = 0; i < count; i += 16) as.stp(a64::xzr, a64::xzr, arm::ptr_post(a64::x10, 16));
}

// Six pairs are pushed, 96 bytes, with sp kept 16-byte aligned, so frameSize must be a multiple of
// 16. x19 takes the argument only after its old value is saved. epilogue undoes this in reverse
// and needs the same frameSize.
void Arm64Ops::prologue(uint32_t frameSize) {
  for (uint32_t r = 19; r <= 29; r += 2) as.stp(a64::x(r), a64::x(r + 1), arm::ptr_pre(a64::sp, -16));
  if (frameSize) add(kSp, kSp, -int64_t(frameSize), true);
  as.mov(a64::x19, a64::x0);
}

void Arm64Ops::epilogue(uint32_t frameSize) {
  if (frameSize) add(kSp, kSp, int64_t(frameSize), true);
  for (int r = 29; r >= 19; r -= 2) as.ldp(a64::x(uint32_t(r)), a64::x(uint32_t(r + 1)), arm::ptr_post(a64::sp, 16));
  as.ret(a64::x30);
}

// Measures from the oldest pending test to the end of the cold code if it were emitted after
// `extra` more bytes. A clamp is three instructions, 12 bytes, so 100 of them add 1200. The oldest
// test is the farthest, so checking it covers the later ones.
bool Arm64Ops::coldCodeFar(size_t extra) const {
  if (clamps.empty()) return false;
  return offset() + extra + 12 * clamps.size() - clamps.front().offset > kColdReach;
}

void Arm64Ops::flushColdCode() {
  if (clamps.empty()) return;
  const Label over = as.newLabel();
  as.b(over);
  emitColdCode();
  as.bind(over);
}

// Adding 0x800000 maps the 24-bit signed range to 0..0xffffff, so a nonzero top byte means
// overflow. 0x800000 gives 0x1000000 and branches. Overwrites w10 and the flags.
void Arm64Ops::saturate(int r) {
  // Flushing before the new record is made keeps the new test out of the batch being emitted.
  if (coldCodeFar()) flushColdCode();
  Clamp c;
  c.cold = as.newLabel();
  c.resume = as.newLabel();
  c.reg = uint8_t(r);
  c.offset = offset();
  as.add(a64::w10, W(r), 0x800000 >> 12, arm::lsl(12));
  as.tst(a64::w10, 0xff000000u);
  as.b_ne(c.cold);
  as.bind(c.resume);
  clamps.push_back(c);
}

// The sign spread over the word, xored with 0x7fffff, gives the limit: 0 becomes 0x7fffff and -1
// becomes -0x800000. Clearing the list keeps a label from being bound twice.
void Arm64Ops::emitColdCode() {
  for (const Clamp& c : clamps) {
    as.bind(c.cold);
    as.asr(W(c.reg), W(c.reg), 31);
    as.eor(W(c.reg), W(c.reg), 0x7fffff);
    as.b(c.resume);
  }
  clamps.clear();
}

bool Arm64Ops::codeAcceptable(const void* code, size_t size) {
  const size_t words = size / 4;
  const uint8_t* p = static_cast<const uint8_t*>(code);
  for (size_t i = 0; i < words; ++i) {
    uint32_t w;
    std::memcpy(&w, p + 4 * i, 4);
    if ((w >> 26) == 0x25) return false;                  // BL
    // The mask drops the register field and the bit that tells BR from BLR. RET differs in another
    // bit and passes.
    if ((w & 0xffdffc1fu) == 0xd61f0000u) return false;   // BR, BLR
    if (((w >> 26) & 0x1f) == 0x05) {                     // B (and BL)
      // The low 26 bits are a signed distance in words: 0x17ffffff is -1 and targets the word
      // before, which is refused at word 0.
      const int64_t imm = int64_t(int32_t(w << 6) >> 6);
      const int64_t target = int64_t(i) + imm;
      if (target < 0 || target >= int64_t(words)) return false;
    }
  }
  return true;
}

}  // namespace esp
