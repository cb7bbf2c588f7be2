#include "esp/jit/x64_isa.h"

namespace esp {

using namespace asmjit;
using x86::Gp;

namespace {

// Kernel register → x86-64 register id, -1 for the spill area.
constexpr int8_t kMap[32] = {
    /* 0 */ 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    /* 12 */ 3, 5, 6,
    /* 15 */ 8, 9, 10,
    /* 18 */ -1, -1, -1, -1,
    /* 22 */ 12, 13,
    /* 24 */ -1, 2,
    /* 26 */ 7, 11,
    /* 28 */ -1, 15, -1, -1};

constexpr uint32_t kPushed = 6;
constexpr uint32_t kSpillBytes = 32 * 8 + 8;

x86::CondCode cc(Cond c) {
  switch (c) {
    case Cond::eq: return x86::CondCode::kE;
    case Cond::ne: return x86::CondCode::kNE;
    case Cond::lt: return x86::CondCode::kL;
    case Cond::ge: return x86::CondCode::kGE;
    case Cond::lo: return x86::CondCode::kB;
    case Cond::ls: return x86::CondCode::kBE;
    case Cond::hs: return x86::CondCode::kAE;
    case Cond::hi: return x86::CondCode::kA;
    case Cond::gt: return x86::CondCode::kG;
    case Cond::le: return x86::CondCode::kLE;
  }
  return x86::CondCode::kE;
}

Gp sized(const Gp& r, int size) {
  switch (size) {
    case 1: return x86::gpb(r.id());
    case 2: return x86::gpw(r.id());
    case 4: return x86::gpd(r.id());
    default: return x86::gpq(r.id());
  }
}

Gp view(const Gp& r, bool x) { return x ? Gp(x86::gpq(r.id())) : Gp(x86::gpd(r.id())); }

}  // namespace

void X64Ops::begin() {
  m_entryCache = m_cache;
  m_cache = -1;
}

bool X64Ops::mapped(int id) const { return id >= 0 && id < 31 && kMap[id] >= 0; }
Gp X64Ops::phys(int id, bool x) const { return view(x86::gpq(uint32_t(kMap[id])), x); }
x86::Mem X64Ops::slot(int id) const { return x86::qword_ptr(x86::rsp, spillBase + 8 * id); }

Gp X64Ops::get(int id, const Gp& tmp, bool x) {
  if (tmp.id() == x86::Gp::kIdAx && id != kZr && !mapped(id) && m_entryCache == id && (!x || m_cacheWide)) {
    m_entryCache = -1;
    return view(tmp, x);
  }
  if (tmp.id() == x86::Gp::kIdAx) m_entryCache = -1;
  if (id == kZr) {
    as.mov(x86::gpd(tmp.id()), 0);
    return view(tmp, x);
  }
  if (mapped(id)) return phys(id, x);
  x86::Mem m = slot(id);
  m.setSize(x ? 8 : 4);
  as.mov(view(tmp, x), m);
  return view(tmp, x);
}

Gp X64Ops::copy(int id, const Gp& tmp, bool x) {
  const Gp r = get(id, tmp, x);
  if (r.id() != tmp.id()) as.mov(view(tmp, x), r);
  return view(tmp, x);
}

void X64Ops::put(int id, const Gp& v, bool x) {
  if (id == kZr) return;
  if (mapped(id)) {
    const Gp d = phys(id, x);
    if (d.id() != v.id() || !x) as.mov(d, view(v, x));
    return;
  }
  // A 32-bit value leaves the slot's upper half as it was: 64-bit reads
  // follow 64-bit writes, and indexes are read as 32 bits.
  if (x) {
    as.mov(slot(id), view(v, true));
  } else {
    x86::Mem lo = slot(id);
    lo.setSize(4);
    as.mov(lo, view(v, false));
  }
  if (v.id() == x86::Gp::kIdAx) {
    m_cache = id;
    m_cacheWide = x;
  }
}

Gp X64Ops::baseReg(int id, const Gp& tmp) {
  if (id == kSp) return x86::rsp;
  return get(id, tmp, true);
}

void X64Ops::ldr(int d, int b, int32_t off, int size, bool signedLoad) {
  begin();
  const Gp base = baseReg(b, x86::rax);
  const Gp dst = mapped(d) ? phys(d, true) : Gp(x86::rcx);
  switch (size) {
    case 1: as.movzx(x86::gpd(dst.id()), x86::byte_ptr(base, off)); break;
    case 2:
      if (signedLoad)
        as.movsx(x86::gpd(dst.id()), x86::word_ptr(base, off));
      else
        as.movzx(x86::gpd(dst.id()), x86::word_ptr(base, off));
      break;
    case 4: as.mov(x86::gpd(dst.id()), x86::dword_ptr(base, off)); break;
    default: as.mov(x86::gpq(dst.id()), x86::qword_ptr(base, off)); break;
  }
  if (!mapped(d)) put(d, dst, size == 8);
}

void X64Ops::str(int s, int b, int32_t off, int size) {
  begin();
  const Gp base = baseReg(b, x86::rax);
  if (s == kZr) {
    x86::Mem m = x86::ptr(base, off);
    m.setSize(uint32_t(size));
    as.mov(m, 0);
    return;
  }
  const Gp v = get(s, x86::rcx, size == 8);
  as.mov(x86::ptr(base, off), sized(v, size));
}

void X64Ops::storeImm(int b, int32_t off, uint32_t value, int size) {
  begin();
  const Gp base = baseReg(b, x86::rax);
  x86::Mem m = x86::ptr(base, off);
  m.setSize(uint32_t(size));
  as.mov(m, value);
}

void X64Ops::ldrIdx(int d, int b, int index, int sh, int size) {
  begin();
  const Gp base = baseReg(b, x86::rax);
  const Gp idx = x86::gpq(get(index, x86::rcx, false).id());
  const Gp dst = mapped(d) ? phys(d, true) : Gp(x86::rcx);
  switch (size) {
    case 1: as.movzx(x86::gpd(dst.id()), x86::byte_ptr(base, idx, uint32_t(sh))); break;
    case 2: as.movzx(x86::gpd(dst.id()), x86::word_ptr(base, idx, uint32_t(sh))); break;
    case 4: as.mov(x86::gpd(dst.id()), x86::dword_ptr(base, idx, uint32_t(sh))); break;
    default: as.mov(x86::gpq(dst.id()), x86::qword_ptr(base, idx, uint32_t(sh))); break;
  }
  if (!mapped(d)) put(d, dst, size == 8);
}

void X64Ops::strIdx(int s, int b, int index, int sh, int size) {
  begin();
  const Gp base = baseReg(b, x86::rax);
  const Gp idx = x86::gpq(get(index, x86::rcx, false).id());
  as.lea(x86::rax, x86::ptr(base, idx, uint32_t(sh)));
  const Gp v = get(s, x86::rcx, size == 8);
  as.mov(x86::ptr(x86::rax), sized(v, size));
}

void X64Ops::movImm(int d, uint64_t v, bool x) {
  begin();
  const Gp dst = mapped(d) ? phys(d, x) : view(x86::rax, x);
  if (x)
    as.mov(dst, v);
  else
    as.mov(dst, uint32_t(v));
  if (!mapped(d)) put(d, dst, x);
}

void X64Ops::mov(int d, int s, bool x) {
  begin();
  if (d == s) return;
  put(d, get(s, x86::rax, x), x);
}

void X64Ops::add(int d, int a, int64_t imm, bool x) {
  begin();
  const Gp r = copy(a, x86::rax, x);
  as.lea(r, x86::ptr(x86::gpq(r.id()), int32_t(imm)));
  put(d, r, x);
}

void X64Ops::addReg(int d, int a, int b, Shift sh, int amount, bool x) {
  begin();
  copy(b, x86::rcx, x);
  const Gp r = copy(a, x86::rax, x);
  if (amount) {
    const Gp c = view(x86::rcx, x);
    switch (sh) {
      case Shift::lsl: as.shl(c, amount); break;
      case Shift::lsr: as.shr(c, amount); break;
      case Shift::asr: as.sar(c, amount); break;
    }
  }
  as.add(r, view(x86::rcx, x));
  put(d, r, x);
}

void X64Ops::subReg(int d, int a, int b, bool x) {
  begin();
  const Gp t = copy(b, x86::rcx, x);
  const Gp r = copy(a, x86::rax, x);
  as.sub(r, t);
  put(d, r, x);
}

void X64Ops::sbfx(int d, int s, int lsb, int width) {
  begin();
  const Gp r = copy(s, x86::rax, false);
  if (lsb + width < 32) as.shl(r, 32 - lsb - width);
  if (width < 32) as.sar(r, 32 - width);
  put(d, r, false);
}

void X64Ops::ubfx(int d, int s, int lsb, int width) {
  begin();
  const Gp r = copy(s, x86::rax, false);
  if (lsb) as.shr(r, lsb);
  if (width < 32) as.and_(r, uint32_t((1ull << width) - 1));
  put(d, r, false);
}

void X64Ops::bfi(int d, int s, int lsb, int width) {
  begin();
  const uint32_t mask = uint32_t((1ull << width) - 1);
  const Gp r = copy(s, x86::rax, false);
  as.and_(r, mask);
  if (lsb) as.shl(r, lsb);
  const Gp o = copy(d, x86::rcx, false);
  as.and_(o, ~(mask << lsb));
  as.or_(r, o);
  put(d, r, false);
}

void X64Ops::bfxil(int d, int s, int lsb, int width) {
  begin();
  const uint32_t mask = uint32_t((1ull << width) - 1);
  const Gp r = copy(s, x86::rax, false);
  if (lsb) as.shr(r, lsb);
  as.and_(r, mask);
  const Gp o = copy(d, x86::rcx, false);
  as.and_(o, ~mask);
  as.or_(r, o);
  put(d, r, false);
}

void X64Ops::shiftImm(Shift sh, int d, int s, int amount, bool x) {
  begin();
  const Gp r = copy(s, x86::rax, x);
  if (amount) {
    switch (sh) {
      case Shift::lsl: as.shl(r, amount); break;
      case Shift::lsr: as.shr(r, amount); break;
      case Shift::asr: as.sar(r, amount); break;
    }
  }
  put(d, r, x);
}

void X64Ops::shiftReg(Shift sh, int d, int s, int rr, bool x) {
  begin();
  copy(rr, x86::rcx, x);
  const Gp r = copy(s, x86::rax, x);
  switch (sh) {
    case Shift::lsl: as.shl(r, x86::cl); break;
    case Shift::lsr: as.shr(r, x86::cl); break;
    case Shift::asr: as.sar(r, x86::cl); break;
  }
  put(d, r, x);
}

void X64Ops::smull(int d, int a, int b) {
  begin();
  as.movsxd(x86::rax, get(a, x86::rax, false));
  as.movsxd(x86::rcx, get(b, x86::rcx, false));
  as.imul(x86::rax, x86::rcx);
  put(d, x86::rax, true);
}

void X64Ops::andImm(int d, int s, uint32_t imm) {
  begin();
  const Gp r = copy(s, x86::rax, false);
  as.and_(r, imm);
  put(d, r, false);
}

void X64Ops::orrImm(int d, int s, uint32_t imm) {
  begin();
  const Gp r = copy(s, x86::rax, false);
  as.or_(r, imm);
  put(d, r, false);
}

void X64Ops::eorImm(int d, int s, uint32_t imm) {
  begin();
  const Gp r = copy(s, x86::rax, false);
  as.xor_(r, imm);
  put(d, r, false);
}

void X64Ops::andReg(int d, int a, int b) {
  begin();
  const Gp t = copy(b, x86::rcx, false);
  const Gp r = copy(a, x86::rax, false);
  as.and_(r, t);
  put(d, r, false);
}

void X64Ops::orrReg(int d, int a, int b, int lsl) {
  begin();
  const Gp t = copy(b, x86::rcx, false);
  if (lsl) as.shl(t, lsl);
  const Gp r = copy(a, x86::rax, false);
  as.or_(r, t);
  put(d, r, false);
}

void X64Ops::eorReg(int d, int a, int b) {
  begin();
  const Gp t = copy(b, x86::rcx, false);
  const Gp r = copy(a, x86::rax, false);
  as.xor_(r, t);
  put(d, r, false);
}

void X64Ops::bicReg(int d, int a, int b) {
  begin();
  const Gp t = copy(b, x86::rcx, false);
  as.not_(t);
  const Gp r = copy(a, x86::rax, false);
  as.and_(r, t);
  put(d, r, false);
}

void X64Ops::mvn(int d, int s) {
  begin();
  const Gp r = copy(s, x86::rax, false);
  as.not_(r);
  put(d, r, false);
}

void X64Ops::neg(int d, int s) {
  begin();
  const Gp r = copy(s, x86::rax, false);
  as.neg(r);
  put(d, r, false);
}

void X64Ops::cmpImm(int a, int64_t imm, bool x) {
  begin();
  as.cmp(get(a, x86::rax, x), imm);
}
void X64Ops::cmpReg(int a, int b, bool x) {
  begin();
  const Gp l = get(a, x86::rax, x);
  as.cmp(l, get(b, x86::rcx, x));
}
void X64Ops::tstImm(int a, uint32_t imm) {
  begin();
  as.test(get(a, x86::rax, false), imm);
}

void X64Ops::csel(int d, int a, int b, Cond c, bool x) {
  begin();
  // Moves only until the conditional move: the flags of the compare must survive.
  const Gp r = copy(b, x86::rax, x);
  const Gp t = get(a, x86::rcx, x);
  as.cmov(cc(c), r, t);
  put(d, r, x);
}

void X64Ops::cset(int d, Cond c) {
  begin();
  as.set(cc(c), x86::al);
  as.movzx(x86::eax, x86::al);
  put(d, x86::eax, false);
}

void X64Ops::bcond(Cond c, const Label& l) {
  begin();
  as.j(cc(c), l);
}

void X64Ops::cbz(int r, const Label& l) {
  begin();
  const Gp v = get(r, x86::rax, false);
  as.test(v, v);
  as.jz(l);
}

void X64Ops::cbnz(int r, const Label& l) {
  begin();
  const Gp v = get(r, x86::rax, false);
  as.test(v, v);
  as.jnz(l);
}

void X64Ops::tbnz(int r, int bit, const Label& l) {
  begin();
  as.bt(get(r, x86::rax, false), bit);
  as.jc(l);
}

void X64Ops::zeroBytes(int b, int32_t off, uint32_t count) {
  begin();
  const Gp base = baseReg(b, x86::rax);
  for (uint32_t i = 0; i < count; i += 8) as.mov(x86::qword_ptr(base, off + int32_t(i)), 0);
}

void X64Ops::prologue(uint32_t frameSize) {
  begin();
  as.push(x86::rbx);
  as.push(x86::rbp);
  as.push(x86::r12);
  as.push(x86::r13);
  as.push(x86::r14);
  as.push(x86::r15);
  spillBase = int32_t(frameSize);
  as.sub(x86::rsp, frameSize + kSpillBytes);
  put(reg::frame, x86::rdi, true);
  static_assert(kPushed == 6);
}

void X64Ops::epilogue(uint32_t frameSize) {
  begin();
  as.add(x86::rsp, frameSize + kSpillBytes);
  as.pop(x86::r15);
  as.pop(x86::r14);
  as.pop(x86::r13);
  as.pop(x86::r12);
  as.pop(x86::rbp);
  as.pop(x86::rbx);
  as.ret();
}

void X64Ops::product(int d, int a, int b, bool load, bool clean, uint32_t step, bool registerCoefficient,
                     int exponent) {
  begin();
  const Gp table = phys(23, true);
  if (exponent >= 0) {
    as.movsx(x86::eax, x86::word_ptr(table, int32_t(step) * 2));
    if (exponent > 6) {
      if (exponent > 7) as.shl(x86::eax, exponent - 7);
    } else if (exponent < 7) {
      as.sar(x86::eax, 7 - exponent);
    }
  } else {
    const Gp v = copy(b, x86::rax, false);
    if (!clean) {
      as.shl(v, 8);
      as.sar(v, 8);
    }
    as.movsxd(x86::rax, v);
    if (registerCoefficient) {
      as.movsxd(x86::rcx, get(1, x86::rcx, false));
      as.imul(x86::rax, x86::rcx);
      as.movzx(x86::ecx, x86::byte_ptr(table, 2048 + int32_t(step)));
      as.sar(x86::rax, x86::cl);
    } else {
      as.movsx(x86::rcx, x86::word_ptr(table, int32_t(step) * 2));
      as.imul(x86::rax, x86::rcx);
      as.sar(x86::rax, 7);
    }
  }
  if (!load) {
    if (a == kZr) {
    } else if (mapped(a)) {
      as.add(x86::eax, phys(a, false));
    } else {
      x86::Mem m = slot(a);
      m.setSize(4);
      as.add(x86::eax, m);
    }
  }
  put(d, x86::eax, false);
}

void X64Ops::flushColdCode() {
  begin();
  if (clamps.empty()) return;
  const Label over = as.newLabel();
  as.jmp(over);
  emitColdCode();
  bind(over);
}

void X64Ops::saturate(int r) {
  begin();
  Clamp c;
  c.cold = as.newLabel();
  c.resume = as.newLabel();
  c.reg = uint8_t(r);
  c.offset = offset();
  const Gp v = get(r, x86::rax, false);
  as.lea(x86::eax, x86::ptr(x86::gpq(v.id()), 0x800000));
  as.test(x86::eax, 0xff000000u);
  as.jnz(c.cold);
  bind(c.resume);
  clamps.push_back(c);
}

void X64Ops::emitColdCode() {
  begin();
  for (const Clamp& c : clamps) {
    bind(c.cold);
    const Gp r = copy(c.reg, x86::rax, false);
    as.sar(r, 31);
    as.xor_(r, 0x7fffff);
    put(c.reg, r, false);
    as.jmp(c.resume);
  }
  m_cache = -1;
  clamps.clear();
}

}  // namespace esp
