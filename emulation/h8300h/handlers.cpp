// One handler per instruction form; the handler of a cell is chosen once, when
// the cell is filled, so no handler tests its size or direction at run time.
#include "h8300h/cpu.h"

namespace h8300h {
namespace {

// Executes H8/300H instructions that have already been decoded into cells. ExecImpl::select turns
// a decoded instruction into a handler pointer. The handler copies its cell, works on the
// registers, memory and condition codes in Cpu, takes its cost off budget and returns the cell to
// run next. Handlers built on BEGIN clear mem_states first, so the closing step (next, transfer or
// branch) charges the states gathered by that one instruction. Straight-line handlers end in next,
// while jumps, calls and returns resolve a 24-bit address through cell_at.
enum : uint8_t { C = 0x01, V = 0x02, Z = 0x04, N = 0x08, H = 0x20 };

// S is the operand size in bytes. Any size other than 1 or 2 is treated as a long.
template <int S> constexpr uint32_t kMask = S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;
template <int S> constexpr uint32_t kMsb = S == 1 ? 0x80u : S == 2 ? 0x8000u : 0x80000000u;
// The bits below the half-carry boundary, which lies above bit 3 for a byte, bit 11 for a word and
// bit 27 for a long. A sum of two such parts that exceeds this mask sets H.
template <int S> constexpr uint32_t kHalf = S == 1 ? 0xFu : S == 2 ? 0xFFFu : 0x0FFFFFFFu;

// One byte packs two register numbers. The high nibble is the source, or the pointer in the memory
// moves; the low nibble is the destination, or the data register of a move in either direction.
inline unsigned rs_of(const Cell& k) { return k.regs >> 4; }
inline unsigned rd_of(const Cell& k) { return k.regs & 15; }

// Byte and word accesses take the full 4-bit register number, but a long masks it with 7 so that
// the index stays within er[0] to er[7].
template <int S>
inline uint32_t get(const Cpu& c, unsigned r) {
  if constexpr (S == 1) return c.r8(r);
  else if constexpr (S == 2) return c.r16(r);
  else return c.er[r & 7];
}
template <int S>
inline void put(Cpu& c, unsigned r, uint32_t v) {
  if constexpr (S == 1) c.set_r8(r, uint8_t(v));
  else if constexpr (S == 2) c.set_r16(r, uint16_t(v));
  else c.er[r & 7] = v;
}
template <int S>
inline uint32_t load(Cpu& c, uint32_t a) {
  if constexpr (S == 1) return c.rd8(a);
  else if constexpr (S == 2) return c.rd16(a);
  else return c.rd32(a);
}
template <int S>
inline void store(Cpu& c, uint32_t a, uint32_t v) {
  if constexpr (S == 1) c.wr8(a, uint8_t(v));
  else if constexpr (S == 2) c.wr16(a, uint16_t(v));
  else c.wr32(a, v);
}

inline void set_flag(Cpu& c, uint8_t f, bool on) { c.ccr = uint8_t(on ? (c.ccr | f) : (c.ccr & ~f)); }

// Flag rule shared by moves, logic operations and extensions: N and Z follow the result and V is
// cleared, while C and H are left alone. The value is masked first, so stray bits above the
// operand size cannot hide a zero.
template <int S>
inline void nz_v0(Cpu& c, uint32_t v) {
  v &= kMask<S>;
  c.ccr = uint8_t((c.ccr & ~(N | Z | V)) | ((v & kMsb<S>) ? N : 0) | (v ? 0 : Z));
}

// Adds at size S, rewrites H, N, Z, V and C, and returns the masked sum without storing it. For
// bytes, 0x7F + 0x01 gives 0x80: H is set because 0xF + 1 passes 0xF, N and V are set, and C stays
// clear.
template <int S>
inline uint32_t add_flags(Cpu& c, uint32_t a, uint32_t b, uint32_t cin, bool keep_z) {
  a &= kMask<S>;
  b &= kMask<S>;
  // The sum is formed in 64 bits because the carry out of a long addition would be lost in 32.
  const uint64_t wide = uint64_t(a) + b + cin;
  const uint32_t r = uint32_t(wide) & kMask<S>;
  uint8_t f = uint8_t(c.ccr & ~(H | N | V | C | (keep_z ? 0 : Z)));
  if ((a & kHalf<S>) + (b & kHalf<S>) + cin > kHalf<S>) f |= H;
  if (r & kMsb<S>) f |= N;
  // With keep_z, Z can be cleared but not set. A chain of byte additions then ends with Z set only
  // if it was set before and each byte came out zero.
  if (keep_z) {
    if (r) f &= ~Z;
  } else if (!r) {
    f |= Z;
  }
  // Signed overflow: the result's sign differs from the signs of both operands.
  if ((a ^ r) & (b ^ r) & kMsb<S>) f |= V;
  if (wide > kMask<S>) f |= C;
  c.ccr = f;
  return r;
}

// Counterpart of add_flags for a - b - cin, where H and C mean borrow. For bytes, 0x80 - 0x01
// gives 0x7F: H is set since 0 < 1, V is set since the sign flipped, and C is clear because 1 does
// not exceed 0x80.
template <int S>
inline uint32_t sub_flags(Cpu& c, uint32_t a, uint32_t b, uint32_t cin, bool keep_z) {
  a &= kMask<S>;
  b &= kMask<S>;
  const uint32_t r = (a - b - cin) & kMask<S>;
  uint8_t f = uint8_t(c.ccr & ~(H | N | V | C | (keep_z ? 0 : Z)));
  if ((a & kHalf<S>) < (b & kHalf<S>) + cin) f |= H;
  if (r & kMsb<S>) f |= N;
  if (keep_z) {
    if (r) f &= ~Z;
  } else if (!r) {
    f |= Z;
  }
  if ((a ^ b) & (a ^ r) & kMsb<S>) f |= V;
  // b is widened before cin is added. With b = 0xFFFFFFFF and cin = 1, a 32-bit sum would wrap to
  // 0 and the borrow would vanish.
  if (uint64_t(b) + cin > a) f |= C;
  c.ccr = f;
  return r;
}

// Charges the instruction and moves on to the cell behind it.
inline const Cell* next(Cpu& c, const Cell* cell, const Cell& k) {
  // len counts bytes and a cell stands for one 16-bit word, so a 4-byte instruction moves on by
  // two cells.
  c.budget -= k.states + c.mem_states;
  return cell + k.len / 2;
}

// Turns an address into its cell, after forcing it to be even and 24 bits wide. Callers may
// therefore pass a raw register or a popped long with other data in its top byte.
inline const Cell* cell_at(Cpu& c, uint32_t dest) {
  dest &= 0xFFFFFE;
  // Shortcut for a target in the 4 KB page already at hand. With page_base 0x012000, destination
  // 0x012346 gives index 0x1A3, which is 0x346 / 2. The kNoPage test keeps page_cells from being
  // used when no page is set; other targets go through cells_for.
  if (c.page_base != Cpu::kNoPage && (dest & 0xFFF000) == c.page_base) return c.page_cells + ((dest >> 1) & 0x7FF);
  return c.cells_for(dest);
}

// A jump, call or return: one word fetch of the destination comes off when it
// is the instruction's own last word, as long as the instruction still costs
// something (a jump to itself keeps consuming its fetch).
inline const Cell* transfer(Cpu& c, const Cell* cell, const Cell& k, uint32_t dest) {
  const uint32_t here = c.cell_address(cell);
  const uint32_t nxt = (here + k.len) & 0xFFFFFF;
  int32_t cost = k.states + c.mem_states;
  // nxt - 2 is the address of the instruction's last word. A 4-byte jump at 0x1000 has nxt =
  // 0x1004, so a jump to 0x1002 matches; a 2-byte jump matches when it targets itself. Masking
  // both sides keeps the test right where addresses wrap at 24 bits.
  if ((dest & 0xFFFFFF) == ((nxt - 2) & 0xFFFFFF)) {
    const int32_t off = int32_t(c.fetch_states(dest & 0xFFFFFF, 1));
    if (cost > off) cost -= off;
  }
  c.budget -= cost;
  return cell_at(c, dest);
}

// Opens a handler. The local copy k keeps the operands fixed until the handler returns, even if
// the cell in the table changes meanwhile. mem_states must be zeroed before the first memory
// access, or the previous instruction's states would be charged again.
#define BEGIN                 \
  const Cell k = *cell;       \
  cpu.cur_cell = cell;        \
  cpu.mem_states = 0;

// Returns its own cell, so execution stays on the spot while each further pass still takes the
// cell's states off the budget. The halted test makes the event and halt_pc record only the first
// arrival. It skips BEGIN because it neither touches memory nor charges mem_states.
const Cell* h_invalid(Cpu& cpu, const Cell* cell) {
  cpu.cur_cell = cell;
  if (!cpu.halted) {
    cpu.halted = true;
    cpu.halt_pc = cpu.cell_address(cell);
    cpu.raise(invalid_insn);
  }
  cpu.budget -= cell->states;
  return cell;
}

const Cell* h_nop(Cpu& cpu, const Cell* cell) {
  BEGIN;
  return next(cpu, cell, k);
}

// Bit 7 of SYSCR chooses software standby over ordinary sleep; without an interrupt controller it
// is ordinary sleep. The two state flags are written as a pair so that they are not both set. The
// following cell is returned, so execution resumes behind the SLEEP.
const Cell* h_sleep(Cpu& cpu, const Cell* cell) {
  BEGIN;
  if (cpu.intc && (cpu.intc->syscr() & 0x80)) {
    cpu.standby = true;
    cpu.sleeping = false;
    cpu.intc->enter_software_standby();
  } else {
    cpu.sleeping = true;
    cpu.standby = false;
  }
  cpu.raise(sleep_entered);
  return next(cpu, cell, k);
}

template <int S>
const Cell* h_mov_rr(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint32_t v = get<S>(cpu, rs_of(k));
  put<S>(cpu, rd_of(k), v);
  nz_v0<S>(cpu, v);
  return next(cpu, cell, k);
}

template <int S>
const Cell* h_mov_imm(Cpu& cpu, const Cell* cell) {
  BEGIN;
  put<S>(cpu, rd_of(k), k.imm);
  nz_v0<S>(cpu, k.imm);
  return next(cpu, cell, k);
}

}  // namespace

// Common body of the byte, word and long moves to and from memory; the caller works out the
// address and any pointer update. It is defined outside the unnamed namespace because a class
// member must be defined in a namespace that encloses its class.
template <int S, bool Store>
inline void ExecImpl::mov_mem(Cpu& cpu, const Cell& k, uint32_t a) {
  if constexpr (Store) {
    const uint32_t v = get<S>(cpu, rd_of(k));
    nz_v0<S>(cpu, v);
    store<S>(cpu, a, v);
  } else {
    const uint32_t v = load<S>(cpu, a);
    put<S>(cpu, rd_of(k), v);
    nz_v0<S>(cpu, v);
  }
}

namespace {

template <int S, bool Store>
const Cell* h_mov_abs(Cpu& cpu, const Cell* cell) {
  BEGIN;
  ExecImpl::mov_mem<S, Store>(cpu, k, k.imm);
  return next(cpu, cell, k);
}

template <int S, bool Store>
const Cell* h_mov_ind(Cpu& cpu, const Cell* cell) {
  BEGIN;
  ExecImpl::mov_mem<S, Store>(cpu, k, cpu.er[rs_of(k) & 7]);
  return next(cpu, cell, k);
}

// The displacement is added modulo 2^32, so a negative one has to be sign-extended in the cell
// already: 0x1000 + 0xFFFFFFFE gives 0xFFE.
template <int S, bool Store>
const Cell* h_mov_disp(Cpu& cpu, const Cell* cell) {
  BEGIN;
  ExecImpl::mov_mem<S, Store>(cpu, k, cpu.er[rs_of(k) & 7] + k.imm);
  return next(cpu, cell, k);
}

// Stores decrement the pointer first and loads increment it afterwards. For a word with the
// pointer at 0x1000, a store writes at 0xFFE and leaves 0xFFE, while a load reads 0x1000 and
// leaves 0x1002. Since p refers to the register itself, a store whose data and pointer registers
// coincide writes the decremented value.
template <int S, bool Store>
const Cell* h_mov_post(Cpu& cpu, const Cell* cell) {
  BEGIN;
  uint32_t& p = cpu.er[rs_of(k) & 7];
  if constexpr (Store) {
    p -= S;
    ExecImpl::mov_mem<S, true>(cpu, k, p);
  } else {
    const uint32_t a = p;
    ExecImpl::mov_mem<S, false>(cpu, k, a);
    p += S;
  }
  return next(cpu, cell, k);
}

// The long forms of the moves with a pointer register.
template <bool Store> constexpr Handler h_movl_ind = h_mov_ind<4, Store>;
template <bool Store> constexpr Handler h_movl_disp = h_mov_disp<4, Store>;
template <bool Store> constexpr Handler h_movl_post = h_mov_post<4, Store>;

// Handled as an ordinary byte load from an absolute address, flags included; no extra timing is
// added here.
const Cell* h_movfpe(Cpu& cpu, const Cell* cell) {
  BEGIN;
  ExecImpl::mov_mem<1, false>(cpu, k, k.imm);
  return next(cpu, cell, k);
}

const Cell* h_movtpe(Cpu& cpu, const Cell* cell) {
  BEGIN;
  ExecImpl::mov_mem<1, true>(cpu, k, k.imm);
  return next(cpu, cell, k);
}

using Alu = ExecImpl::Alu;
using enum ExecImpl::Alu;

// The case numbers stand for the values of Alu, so the order of that enum must not change without
// this switch: 0 adds, 1 subtracts, 2 compares, 3 to 5 are and, or, xor. Compare sets the flags as
// subtract does but leaves the register unwritten. The logic operations leave C and H untouched.
template <Alu A, int S>
inline void alu(Cpu& cpu, unsigned rd, uint32_t src) {
  const uint32_t d = get<S>(cpu, rd);
  switch (A) {
    case 0: put<S>(cpu, rd, add_flags<S>(cpu, d, src, 0, false)); break;
    case 1: put<S>(cpu, rd, sub_flags<S>(cpu, d, src, 0, false)); break;
    case 2: sub_flags<S>(cpu, d, src, 0, false); break;
    default: {
      const uint32_t r = A == 3 ? d & src : A == 4 ? d | src : d ^ src;
      put<S>(cpu, rd, r);
      nz_v0<S>(cpu, r);
    }
  }
}

template <Alu A, int S>
const Cell* h_alu_rr(Cpu& cpu, const Cell* cell) {
  BEGIN;
  alu<A, S>(cpu, rd_of(k), get<S>(cpu, rs_of(k)));
  return next(cpu, cell, k);
}

template <Alu A, int S>
const Cell* h_alu_imm(Cpu& cpu, const Cell* cell) {
  BEGIN;
  alu<A, S>(cpu, rd_of(k), k.imm & kMask<S>);
  return next(cpu, cell, k);
}

// Byte add or subtract with carry. C is bit 0, so masking it yields 0 or 1 directly, and it is
// read before the flags are rewritten. Adding 0x0001 to 0x00FF bytewise, the low byte gives 0x00
// with C and Z set; the high byte then gives 0 + 0 + 1 = 1 and clears Z, so Z describes the whole
// word.
template <bool Add, bool Reg>
const Cell* carry_alu(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint32_t src = Reg ? cpu.r8(rs_of(k)) : (k.imm & 0xFF);
  const uint32_t d = cpu.r8(rd_of(k));
  const uint32_t cin = cpu.ccr & C;
  cpu.set_r8(rd_of(k), uint8_t(Add ? add_flags<1>(cpu, d, src, cin, true) : sub_flags<1>(cpu, d, src, cin, true)));
  return next(cpu, cell, k);
}

constexpr Handler h_addx_rr = carry_alu<true, true>;
constexpr Handler h_subx_rr = carry_alu<false, true>;
constexpr Handler h_addx_imm = carry_alu<true, false>;
constexpr Handler h_subx_imm = carry_alu<false, false>;

// C and H are preserved, so a counter can be stepped in the middle of a carry chain. V marks a
// step across the signed limit: 0x7FFF + 1 gives 0x8000 when incrementing, and 0x8000 - 1 gives
// 0x7FFF when decrementing.
template <int S, bool Inc>
const Cell* h_incdec(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint32_t d = get<S>(cpu, rd_of(k));
  const uint32_t r = (Inc ? d + k.imm : d - k.imm) & kMask<S>;
  put<S>(cpu, rd_of(k), r);
  const bool v = Inc ? ((~d & r) & kMsb<S>) : ((d & ~r) & kMsb<S>);
  cpu.ccr = uint8_t((cpu.ccr & ~(N | Z | V)) | ((r & kMsb<S>) ? N : 0) | (r ? 0 : Z) | (v ? V : 0));
  return next(cpu, cell, k);
}

// Works on the full 32-bit register and changes no flag, so a pointer can be moved between a
// compare and its branch.
template <bool Add>
const Cell* adds_subs(Cpu& cpu, const Cell* cell) {
  BEGIN;
  uint32_t& r = cpu.er[rd_of(k) & 7];
  r = Add ? r + k.imm : r - k.imm;
  return next(cpu, cell, k);
}

constexpr Handler h_adds = adds_subs<true>;
constexpr Handler h_subs = adds_subs<false>;

// S is the size of the product: 2 multiplies two bytes, 4 multiplies two words. The multiplicand
// is the low half of the destination, which the product then overwrites whole. The largest word
// product, 0xFFFE0001, still fits 32 bits. No flags change.
template <int S>
const Cell* h_mulxu(Cpu& cpu, const Cell* cell) {
  BEGIN;
  if constexpr (S == 2) cpu.set_r16(rd_of(k), uint16_t((cpu.r16(rd_of(k)) & 0xFF) * cpu.r8(rs_of(k))));
  else cpu.er[rd_of(k) & 7] = (cpu.er[rd_of(k) & 7] & 0xFFFF) * uint32_t(cpu.r16(rs_of(k)));
  return next(cpu, cell, k);
}

// Signed form: both halves are sign-extended before multiplying, and N and Z are taken from the
// product. 0xFF times 0x02 is -1 times 2, giving 0xFFFE with N set.
template <int S>
const Cell* h_mulxs(Cpu& cpu, const Cell* cell) {
  BEGIN;
  uint32_t r;
  if constexpr (S == 2) {
    r = uint16_t(int32_t(int8_t(cpu.r16(rd_of(k)) & 0xFF)) * int32_t(int8_t(cpu.r8(rs_of(k)))));
    cpu.set_r16(rd_of(k), uint16_t(r));
  } else {
    r = uint32_t(int32_t(int16_t(cpu.er[rd_of(k) & 7] & 0xFFFF)) * int32_t(int16_t(cpu.r16(rs_of(k)))));
    cpu.er[rd_of(k) & 7] = r;
  }
  set_flag(cpu, N, r & (S == 2 ? 0x8000u : 0x80000000u));
  set_flag(cpu, Z, r == 0);
  return next(cpu, cell, k);
}

// The quotient goes to the low half of the destination and the remainder to the high half: 100 / 7
// gives 0x020E, remainder 2 and quotient 14. N and Z describe the divisor, not the quotient. A
// quotient too wide for its half is cut off. A zero divisor does not trap; it moves the low half
// up and clears the rest, so 0x1234 becomes 0x3400.
template <int S>
const Cell* h_divxu(Cpu& cpu, const Cell* cell) {
  BEGIN;
  if constexpr (S == 2) {
    const uint32_t dividend = cpu.r16(rd_of(k)), divisor = cpu.r8(rs_of(k));
    set_flag(cpu, N, divisor & 0x80);
    set_flag(cpu, Z, divisor == 0);
    if (!divisor) cpu.set_r16(rd_of(k), uint16_t((dividend & 0xFF) << 8));
    else cpu.set_r16(rd_of(k), uint16_t(((dividend % divisor) & 0xFF) << 8 | ((dividend / divisor) & 0xFF)));
  } else {
    uint32_t& r = cpu.er[rd_of(k) & 7];
    const uint32_t dividend = r, divisor = cpu.r16(rs_of(k));
    set_flag(cpu, N, divisor & 0x8000);
    set_flag(cpu, Z, divisor == 0);
    if (!divisor) r = (dividend & 0xFFFF) << 16;
    else r = ((dividend % divisor) & 0xFFFF) << 16 | ((dividend / divisor) & 0xFFFF);
  }
  return next(cpu, cell, k);
}

// C++ division truncates toward zero and the remainder takes the dividend's sign, so -7 / 2 packs
// as 0xFFFD: remainder -1, quotient -3. With a nonzero divisor, N is set when the operand signs
// differ, even if the quotient is 0, as for -1 / 2.
template <int S>
const Cell* h_divxs(Cpu& cpu, const Cell* cell) {
  BEGIN;
  if constexpr (S == 2) {
    const int32_t dividend = int16_t(cpu.r16(rd_of(k)));
    const int32_t divisor = int8_t(cpu.r8(rs_of(k)));
    set_flag(cpu, Z, divisor == 0);
    set_flag(cpu, N, ((dividend >> 15) & 1) != ((divisor >> 7) & 1));
    if (!divisor) {
      cpu.set_r16(rd_of(k), uint16_t((dividend & 0xFF) << 8));
    } else {
      const int32_t q = dividend / divisor, rem = dividend % divisor;
      cpu.set_r16(rd_of(k), uint16_t((uint32_t(rem) & 0xFF) << 8 | (uint32_t(q) & 0xFF)));
    }
  } else {
    uint32_t& r = cpu.er[rd_of(k) & 7];
    // Held in 64 bits because -2^31 divided by -1 does not fit in 32 and would be undefined
    // behaviour. The byte-divisor form needs no such care, as 32768 fits in int32_t.
    const int64_t dividend = int32_t(r);
    const int64_t divisor = int16_t(cpu.r16(rs_of(k)));
    set_flag(cpu, Z, divisor == 0);
    if (!divisor) {
      if (dividend == 0) {
        set_flag(cpu, N, false);
        r = 1;
      }
    } else {
      set_flag(cpu, N, ((dividend >> 31) & 1) != ((divisor >> 15) & 1));
      const int64_t q = dividend / divisor, rem = dividend % divisor;
      r = (uint32_t(rem) & 0xFFFF) << 16 | (uint32_t(q) & 0xFFFF);
    }
  }
  return next(cpu, cell, k);
}

// Computed as 0 - x so that the flags come out as for a subtraction: C is set for a nonzero
// operand, and negating 0x80 gives 0x80 again with V set.
template <int S>
const Cell* h_neg(Cpu& cpu, const Cell* cell) {
  BEGIN;
  put<S>(cpu, rd_of(k), sub_flags<S>(cpu, 0, get<S>(cpu, rd_of(k)), 0, false));
  return next(cpu, cell, k);
}

template <int S>
const Cell* h_not(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint32_t r = ~get<S>(cpu, rd_of(k)) & kMask<S>;
  put<S>(cpu, rd_of(k), r);
  nz_v0<S>(cpu, r);
  return next(cpu, cell, k);
}

// S is the size of the result; the source is its low half and the old upper half is discarded. At
// word size, 0x12F0 becomes 0xFFF0 when signed and 0x00F0 when not.
template <int S, bool Signed>
const Cell* extend(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint32_t v = get<S>(cpu, rd_of(k));
  uint32_t r;
  if constexpr (S == 2) r = Signed ? uint16_t(int16_t(int8_t(v & 0xFF))) : (v & 0xFF);
  else r = Signed ? uint32_t(int32_t(int16_t(v & 0xFFFF))) : (v & 0xFFFF);
  put<S>(cpu, rd_of(k), r);
  nz_v0<S>(cpu, r);
  return next(cpu, cell, k);
}

template <int S> constexpr Handler h_extu = extend<S, false>;
template <int S> constexpr Handler h_exts = extend<S, true>;

enum Shift { shal, shar, shll, shlr, rotl, rotr, rotxl, rotxr };

// Performs Count single-place steps, so C ends up as the last bit moved out. The old carry seeds c
// because the rotxl and rotxr steps feed it in; the other kinds overwrite it in their first step.
// H is left alone.
template <Shift K, int S, int Count>
const Cell* h_shift(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint32_t v0 = get<S>(cpu, rd_of(k));
  uint32_t v = v0;
  bool c = cpu.ccr & C;
  for (int i = 0; i < Count; ++i) {
    const bool top = v & kMsb<S>, low = v & 1;
    switch (K) {
      case shal: case shll: c = top; v = v << 1; break;
      case shar: c = low; v = (v >> 1) | (v & kMsb<S>); break;
      case shlr: c = low; v = v >> 1; break;
      case rotl: c = top; v = (v << 1) | (top ? 1 : 0); break;
      case rotr: c = low; v = (v >> 1) | (low ? kMsb<S> : 0); break;
      // The old carry must enter v before c takes the outgoing bit; swapping the two statements
      // would turn this into a plain rotate. The same holds for rotxr.
      case rotxl: v = (v << 1) | (c ? 1 : 0); c = top; break;
      case rotxr: v = (v >> 1) | (c ? kMsb<S> : 0); c = low; break;
    }
    v &= kMask<S>;
  }
  bool ov = false;
  if constexpr (K == shal) {
    constexpr int bits = 8 * S;
    // Takes the original top Count + 1 bits. V is set unless they are all equal, meaning the sign
    // changed at some step. For a byte shifted by two, 0x20 gives 1, so V is set; 0xE0 gives 7,
    // all ones, so V stays clear although both results are 0x80.
    const uint32_t top = (v0 >> (bits - 1 - Count)) & ((2u << Count) - 1);
    ov = top != 0 && top != ((2u << Count) - 1);
  }
  put<S>(cpu, rd_of(k), v);
  cpu.ccr = uint8_t((cpu.ccr & ~(N | Z | V | C)) | ((v & kMsb<S>) ? N : 0) | (v ? 0 : Z) | (ov ? V : 0) | (c ? C : 0));
  return next(cpu, cell, k);
}

template <int S, int Count> constexpr Handler h_shal = h_shift<shal, S, Count>;
template <int S, int Count> constexpr Handler h_shar = h_shift<shar, S, Count>;
template <int S, int Count> constexpr Handler h_shll = h_shift<shll, S, Count>;
template <int S, int Count> constexpr Handler h_shlr = h_shift<shlr, S, Count>;
template <int S, int Count> constexpr Handler h_rotl = h_shift<rotl, S, Count>;
template <int S, int Count> constexpr Handler h_rotr = h_shift<rotr, S, Count>;
template <int S, int Count> constexpr Handler h_rotxl = h_shift<rotxl, S, Count>;
template <int S, int Count> constexpr Handler h_rotxr = h_shift<rotxr, S, Count>;

}  // namespace

// For bit instructions size is a packed code: the low nibble picks the operation, and bit 7 says
// whether the bit number comes from a register or from bits 6-4. For example, 0x35 is operation 5
// on bit 3, which writes the inverse of C there. The result is true only when the byte was
// modified and must be written back; the tests and carry operations change only flags.
inline bool ExecImpl::bit_apply(Cpu& cpu, const Cell& k, uint8_t& byte) {
  const unsigned n = (k.size & 0x80) ? (cpu.r8(rs_of(k)) & 7) : ((k.size >> 4) & 7);
  const uint8_t m = uint8_t(1u << n);
  const bool bit = byte & m;
  const bool c = cpu.ccr & C;
  switch (k.size & 15) {
    case 0: byte |= m; return true;
    case 1: byte ^= m; return true;
    case 2: byte &= uint8_t(~m); return true;
    case 3: set_flag(cpu, Z, !bit); return false;
    case 4: byte = c ? (byte | m) : (byte & uint8_t(~m)); return true;
    case 5: byte = !c ? (byte | m) : (byte & uint8_t(~m)); return true;
    case 6: set_flag(cpu, C, c || bit); return false;
    case 7: set_flag(cpu, C, c || !bit); return false;
    case 8: set_flag(cpu, C, c != bit); return false;
    case 9: set_flag(cpu, C, c != !bit); return false;
    case 10: set_flag(cpu, C, c && bit); return false;
    case 11: set_flag(cpu, C, c && !bit); return false;
    case 12: set_flag(cpu, C, bit); return false;
    case 13: set_flag(cpu, C, !bit); return false;
    default: return false;
  }
}

// Writing back only on request matters for device registers: a bit test reads the location once
// and does not store to it. The modifying forms rewrite the whole byte, including the seven bits
// they did not target.
inline void ExecImpl::bit_mem(Cpu& cpu, const Cell& k, uint32_t a) {
  uint8_t b = cpu.rd8(a);
  if (bit_apply(cpu, k, b)) cpu.wr8(a, b);
}

namespace {

const Cell* h_bit_reg(Cpu& cpu, const Cell* cell) {
  BEGIN;
  uint8_t b = cpu.r8(rd_of(k));
  if (ExecImpl::bit_apply(cpu, k, b)) cpu.set_r8(rd_of(k), b);
  return next(cpu, cell, k);
}

// The pointer sits in the low nibble of regs, because the high nibble may name the register that
// holds the bit number.
const Cell* h_bit_ind(Cpu& cpu, const Cell* cell) {
  BEGIN;
  ExecImpl::bit_mem(cpu, k, cpu.er[rd_of(k) & 7]);
  return next(cpu, cell, k);
}

const Cell* h_bit_abs(Cpu& cpu, const Cell* cell) {
  BEGIN;
  ExecImpl::bit_mem(cpu, k, k.imm);
  return next(cpu, cell, k);
}

// Maps the 4-bit condition code to a test on the flags. Codes 12 to 15 are the signed comparisons,
// which need V as well as N: after comparing the byte 0x80 with 1, N is clear and V is set, so
// code 13 correctly reports less than.
inline bool condition(uint8_t ccr, unsigned cc) {
  const bool c = ccr & C, v = ccr & V, z = ccr & Z, n = ccr & N;
  switch (cc & 15) {
    case 0: return true;
    case 1: return false;
    case 2: return !(c || z);
    case 3: return c || z;
    case 4: return !c;
    case 5: return c;
    case 6: return !z;
    case 7: return z;
    case 8: return !v;
    case 9: return v;
    case 10: return !n;
    case 11: return n;
    case 12: return n == v;
    case 13: return n != v;
    case 14: return !z && n == v;
    default: return z || n != v;
  }
}

// Bcc and BSR d:8: one word fetch at the destination, unless it is the
// instruction's own last word.
inline const Cell* branch(Cpu& cpu, const Cell* cell, const Cell& k, uint32_t dest) {
  // nxt is the address behind the instruction, so nxt - 2 is its last word. The fetch cost is
  // added to mem_states, on top of what a return-address push may have gathered, and must be there
  // before the budget is charged.
  const uint32_t nxt = (cpu.cell_address(cell) + k.len) & 0xFFFFFF;
  dest &= 0xFFFFFF;
  if (dest != ((nxt - 2) & 0xFFFFFF)) cpu.mem_states += int32_t(cpu.access_states(dest, 2));
  cpu.budget -= k.states + cpu.mem_states;
  return cell_at(cpu, dest);
}

// The displacement counts from the end of the instruction: at 0x1000 with length 2, -2 branches to
// itself. An untaken branch also goes through branch, with nxt as target, so it pays for a fetch
// there instead of ending in next.
const Cell* h_bcc(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint32_t nxt = cpu.cell_address(cell) + k.len;
  return branch(cpu, cell, k, condition(cpu.ccr, k.size) ? nxt + k.imm : nxt);
}

// Stores a 24-bit return address as a long with a zero top byte. The stack pointer moves after the
// write, so er[7] ends up pointing at the pushed value.
inline void push_return(Cpu& cpu, uint32_t ret) {
  cpu.wr32(cpu.er[7] - 4, ret & 0xFFFFFF);
  cpu.er[7] -= 4;
}

const Cell* h_bsr8(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint32_t nxt = cpu.cell_address(cell) + k.len;
  push_return(cpu, nxt);
  return branch(cpu, cell, k, nxt + k.imm);
}

// Unlike the short form it ends in transfer, which adds no destination fetch and can only take one
// off, so the two forms rely on differently counted states.
const Cell* h_bsr16(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint32_t nxt = cpu.cell_address(cell) + k.len;
  push_return(cpu, nxt);
  return transfer(cpu, cell, k, nxt + k.imm);
}

const Cell* h_jmp_er(Cpu& cpu, const Cell* cell) {
  BEGIN;
  return transfer(cpu, cell, k, cpu.er[rd_of(k) & 7]);
}

const Cell* h_jmp_abs(Cpu& cpu, const Cell* cell) {
  BEGIN;
  return transfer(cpu, cell, k, k.imm);
}

// The operand is the address of a table entry, forced even and within 0x00 to 0xFE. The entry is
// read as a long and its top byte is dropped on the way to the cell.
const Cell* h_jmp_ind8(Cpu& cpu, const Cell* cell) {
  BEGIN;
  return transfer(cpu, cell, k, cpu.rd32(k.imm & 0xFE));
}

// The target is settled before the return address is pushed. A call through er7 thus uses the old
// stack pointer, and a table entry is read before the stack write could change it.
template <int Form>  // 0 @ERn, 1 @aa:24, 2 @@aa:8
const Cell* jsr_form(Cpu& cpu, const Cell* cell) {
  BEGIN;
  uint32_t dest;
  if constexpr (Form == 0) dest = cpu.er[rd_of(k) & 7];
  else if constexpr (Form == 1) dest = k.imm;
  else dest = cpu.rd32(k.imm & 0xFE);
  push_return(cpu, cpu.cell_address(cell) + k.len);
  return transfer(cpu, cell, k, dest);
}

constexpr Handler h_jsr_er = jsr_form<0>;
constexpr Handler h_jsr_abs = jsr_form<1>;
constexpr Handler h_jsr_ind8 = jsr_form<2>;

const Cell* h_rts(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint32_t v = cpu.rd32(cpu.er[7]);
  cpu.er[7] += 4;
  return transfer(cpu, cell, k, v);
}

// Pops in a fixed order: EXR only in H8S mode under interrupt control mode 2, then one long
// holding CCR in its top byte and the address below. 0x80001234 gives CCR 0x80 and address
// 0x001234. Both control registers are restored before reeval_irq runs, so that it can work from
// the new values.
const Cell* h_rte(Cpu& cpu, const Cell* cell) {
  BEGIN;
  if (cpu.h8s_mode && cpu.intc && cpu.intc->control_mode() == 2) {
    cpu.exr = uint8_t((cpu.rd16(cpu.er[7]) >> 8) | 0x78);
    cpu.er[7] += 2;
  }
  const uint32_t v = cpu.rd32(cpu.er[7]);
  cpu.er[7] += 4;
  cpu.ccr = uint8_t(v >> 24);
  cpu.irq_inhibit = true;
  cpu.raise(stop_after_insn);
  cpu.reeval_irq();
  return transfer(cpu, cell, k, v);
}

// pc is set to the following instruction before the exception is entered, and is read again
// afterwards as the place to continue. The trap number selects vector 8 to 11, so number 2 uses
// vector 10. The states returned by enter_exception are part of the charge.
const Cell* h_trapa(Cpu& cpu, const Cell* cell) {
  BEGIN;
  cpu.pc = (cpu.cell_address(cell) + k.len) & 0xFFFFFF;
  cpu.mem_states += cpu.enter_exception(8 + (k.imm & 3));
  cpu.reeval_irq();
  cpu.budget -= k.states + cpu.mem_states;
  return cell_at(cpu, cpu.pc);
}

// Control registers: CCR, or EXR (bits 6-3 read as 1).
template <bool Exr>
inline void set_cr(Cpu& cpu, uint8_t v) {
  if constexpr (Exr) cpu.exr = uint8_t(v | 0x78);
  else cpu.ccr = v;
  // These registers hold the interrupt mask, so a write to one must have interrupts evaluated
  // again. This comes after the new value is stored, and happens even if the value is unchanged.
  cpu.irq_inhibit = true;
  cpu.raise(stop_after_insn);
  cpu.reeval_irq();
}
template <bool Exr>
inline uint8_t get_cr(const Cpu& cpu) {
  return Exr ? cpu.exr : cpu.ccr;
}

template <bool Exr>
const Cell* h_ldc_imm(Cpu& cpu, const Cell* cell) {
  BEGIN;
  set_cr<Exr>(cpu, uint8_t(k.imm));
  return next(cpu, cell, k);
}
template <bool Exr>
const Cell* h_ldc_reg(Cpu& cpu, const Cell* cell) {
  BEGIN;
  set_cr<Exr>(cpu, cpu.r8(rd_of(k)));
  return next(cpu, cell, k);
}
template <bool Exr>
const Cell* h_stc_reg(Cpu& cpu, const Cell* cell) {
  BEGIN;
  cpu.set_r8(rd_of(k), get_cr<Exr>(cpu));
  return next(cpu, cell, k);
}
// The access is a word wide although the register holds one byte. The address is formed in full
// before set_cr runs.
template <bool Exr, int Mode>  // 0 absolute, 1 @ERn, 2 displacement
const Cell* h_ldc_mem(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint32_t a = Mode == 0 ? k.imm : Mode == 1 ? cpu.er[rs_of(k) & 7] : cpu.er[rs_of(k) & 7] + k.imm;
  set_cr<Exr>(cpu, uint8_t(cpu.rd16(a)));
  return next(cpu, cell, k);
}
template <bool Exr, int Mode>
const Cell* h_stc_mem(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint32_t a = Mode == 0 ? k.imm : Mode == 1 ? cpu.er[rs_of(k) & 7] : cpu.er[rs_of(k) & 7] + k.imm;
  cpu.wr16(a, get_cr<Exr>(cpu));
  return next(cpu, cell, k);
}
template <bool Exr> constexpr Handler h_ldc_abs = h_ldc_mem<Exr, 0>;
template <bool Exr> constexpr Handler h_ldc_ind = h_ldc_mem<Exr, 1>;
template <bool Exr> constexpr Handler h_ldc_disp = h_ldc_mem<Exr, 2>;
template <bool Exr> constexpr Handler h_stc_abs = h_stc_mem<Exr, 0>;
template <bool Exr> constexpr Handler h_stc_ind = h_stc_mem<Exr, 1>;
template <bool Exr> constexpr Handler h_stc_disp = h_stc_mem<Exr, 2>;

// The pointer is advanced before set_cr, so the register update is complete when interrupts are
// evaluated.
template <bool Exr>
const Cell* h_ldc_post(Cpu& cpu, const Cell* cell) {
  BEGIN;
  uint32_t& p = cpu.er[rs_of(k) & 7];
  const uint16_t v = cpu.rd16(p);
  p += 2;
  set_cr<Exr>(cpu, uint8_t(v));
  return next(cpu, cell, k);
}
template <bool Exr>
const Cell* h_stc_pre(Cpu& cpu, const Cell* cell) {
  BEGIN;
  uint32_t& p = cpu.er[rs_of(k) & 7];
  p -= 2;
  cpu.wr16(p, get_cr<Exr>(cpu));
  return next(cpu, cell, k);
}
// Reads, combines and writes back through set_cr, which gives these the same interrupt handling as
// a load. An or with 0x80 turns CCR 0x04 into 0x84 and so masks interrupts.
template <bool Exr, int Logic>  // 0 and, 1 or, 2 xor
const Cell* h_logc(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint8_t v = get_cr<Exr>(cpu), i = uint8_t(k.imm);
  set_cr<Exr>(cpu, Logic == 0 ? v & i : Logic == 1 ? v | i : v ^ i);
  return next(cpu, cell, k);
}

template <bool Exr> constexpr Handler h_andc = h_logc<Exr, 0>;
template <bool Exr> constexpr Handler h_orc = h_logc<Exr, 1>;
template <bool Exr> constexpr Handler h_xorc = h_logc<Exr, 2>;

// Corrects a binary sum of two packed decimal bytes, using the C and H that the addition left.
// 0x19 + 0x28 gives 0x41 with H set; the adjustment 0x06 makes it 0x47. Combinations that no valid
// decimal sum produces get no adjustment. C can be set here but is not cleared.
const Cell* h_daa(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint8_t v = cpu.r8(rd_of(k));
  const unsigned hi = v >> 4, lo = v & 15;
  const bool c = cpu.ccr & C, h = cpu.ccr & H;
  unsigned adj = 0;
  // A low digit above 9 lowers the limit for the high digit to 9, since adding 6 carries into it:
  // 0x9A needs 0x66 and becomes 0x00 with C set.
  if (!c && !h) adj = (lo <= 9 ? 0 : 0x06) | ((lo <= 9 ? hi >= 0xA : hi >= 9) ? 0x60 : 0);
  else if (!c && h) adj = lo <= 3 ? (hi <= 9 ? 0x06 : 0x66) : 0;
  else if (c && !h) adj = hi <= 2 ? (lo <= 9 ? 0x60 : 0x66) : 0;
  else adj = (hi <= 3 && lo <= 3) ? 0x66 : 0;
  const uint8_t r = uint8_t(v + adj);
  cpu.set_r8(rd_of(k), r);
  uint8_t f = uint8_t(cpu.ccr & ~(N | Z | V));
  if (adj & 0x60) f |= C;
  if (r & 0x80) f |= N;
  if (!r) f |= Z;
  cpu.ccr = f;
  return next(cpu, cell, k);
}

// Corrects a binary difference by adding the two's complement of the amount to take away: 0xFA is
// -0x06, 0xA0 is -0x60 and 0x9A is -0x66. 0x20 - 0x09 gives 0x17 with H set, and adding 0xFA makes
// it 0x11.
const Cell* h_das(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint8_t v = cpu.r8(rd_of(k));
  const unsigned hi = v >> 4, lo = v & 15;
  const bool c = cpu.ccr & C, h = cpu.ccr & H;
  unsigned adj = 0;
  if (!c && h && lo >= 6 && hi <= 8) adj = 0xFA;
  else if (c && !h && lo <= 9 && hi >= 7) adj = 0xA0;
  else if (c && h && lo >= 6 && hi >= 6) adj = 0x9A;
  // The addition's own carry says nothing about the decimal borrow: 0x17 + 0xFA carries although
  // nothing was borrowed. C is therefore saved before add_flags and put back after it.
  const uint8_t keep_c = cpu.ccr & C;
  const uint32_t r = add_flags<1>(cpu, v, adj, 0, false);
  cpu.set_r8(rd_of(k), uint8_t(r));
  cpu.ccr = uint8_t((cpu.ccr & ~C) | keep_c);
  return next(cpu, cell, k);
}

// Copies from er5 to er6, with the count in R4L or R4, as one uninterrupted instruction; a count
// of zero copies nothing. Bytes go one at a time in ascending order, so a destination one past the
// source spreads the first byte over the block. Both pointers end behind their blocks and the
// count register ends at zero.
template <int S>
const Cell* h_eepmov(Cpu& cpu, const Cell* cell) {
  BEGIN;
  uint32_t count = S == 1 ? cpu.r8(12) : cpu.r16(4);
  while (count) {
    const uint8_t b = cpu.rd8(cpu.er[5]);
    cpu.wr8(cpu.er[6], b);
    cpu.er[5] += 1;
    cpu.er[6] += 1;
    --count;
  }
  if constexpr (S == 1) cpu.set_r8(12, 0);
  else cpu.set_r16(4, 0);
  return next(cpu, cell, k);
}

// N and Z describe the byte as it was before bit 7 is set, which is how a program learns whether
// the lock was already taken.
const Cell* h_tas(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const uint32_t a = cpu.er[rd_of(k) & 7];
  const uint8_t v = cpu.rd8(a);
  nz_v0<1>(cpu, v);
  cpu.wr8(a, uint8_t(v | 0x80));
  return next(cpu, cell, k);
}

// size is the number of registers. They are popped highest first, the reverse of the order in
// h_stm: with first register 4 and three registers, er6, er5 and er4 are filled in turn. Changing
// the order in one handler without the other would scramble saved registers.
const Cell* h_ldm(Cpu& cpu, const Cell* cell) {
  BEGIN;
  const unsigned n = k.size;
  for (unsigned i = 0; i < n; ++i) {
    const uint32_t v = cpu.rd32(cpu.er[7]);
    cpu.er[7] += 4;
    cpu.er[(rd_of(k) + n - 1 - i) & 7] = v;
  }
  return next(cpu, cell, k);
}

const Cell* h_stm(Cpu& cpu, const Cell* cell) {
  BEGIN;
  for (unsigned i = 0; i < k.size; ++i) {
    cpu.wr32(cpu.er[7] - 4, cpu.er[(rd_of(k) + i) & 7]);
    cpu.er[7] -= 4;
  }
  return next(cpu, cell, k);
}

#undef BEGIN

// A function template cannot itself be a template argument, so each handler family is wrapped in a
// small struct whose member h is the instance for one size.
template <template <int> class F>
Handler by_size(uint8_t size) {
  return size == 1 ? F<1>::h : size == 2 ? F<2>::h : F<4>::h;
}

template <int S> struct MovRr { static constexpr Handler h = h_mov_rr<S>; };
template <int S> struct MovImm { static constexpr Handler h = h_mov_imm<S>; };
template <int S> struct Neg { static constexpr Handler h = h_neg<S>; };
template <int S> struct Not { static constexpr Handler h = h_not<S>; };

// The bool is simply the family's second template argument. It means store for the moves, but
// increment for IncDec.
template <template <int, bool> class T>
Handler mem_handler(uint8_t size, bool store) {
  if (size == 1) return store ? T<1, true>::h : T<1, false>::h;
  if (size == 2) return store ? T<2, true>::h : T<2, false>::h;
  return store ? T<4, true>::h : T<4, false>::h;
}
template <int S, bool St> struct MovAbs { static constexpr Handler h = h_mov_abs<S, St>; };
template <int S, bool St> struct MovInd { static constexpr Handler h = h_mov_ind<S, St>; };
template <int S, bool St> struct MovDisp { static constexpr Handler h = h_mov_disp<S, St>; };
template <int S, bool St> struct MovPost { static constexpr Handler h = h_mov_post<S, St>; };
template <int S, bool Inc> struct IncDec { static constexpr Handler h = h_incdec<S, Inc>; };

template <Alu A>
Handler alu_handler(bool reg, uint8_t size) {
  if (reg) return size == 1 ? h_alu_rr<A, 1> : size == 2 ? h_alu_rr<A, 2> : h_alu_rr<A, 4>;
  return size == 1 ? h_alu_imm<A, 1> : size == 2 ? h_alu_imm<A, 2> : h_alu_imm<A, 4>;
}

// The instance of a shift or rotate by size and count: byte, word, long, each by one and by two.
Handler shift_handler(uint8_t size, bool two, const Handler (&by)[6]) {
  // The table is laid out as byte, word, long, each by one and then by two places. A word shifted
  // by two gives index 2 + 1 = 3.
  const int i = size == 1 ? 0 : size == 2 ? 2 : 4;
  return by[i + (two ? 1 : 0)];
}
// The order of these six entries must match the index computed in shift_handler; nothing checks
// it, since the handlers all have the same type.
#define H8_SHIFTS(h) {h<1, 1>, h<1, 2>, h<2, 1>, h<2, 2>, h<4, 1>, h<4, 2>}
// A shift or rotate: its handler by operand size and by one or two places.
#define H8_SHIFT_CASE(o, h)                          \
  case o: {                                          \
    static constexpr Handler by[6] = H8_SHIFTS(h); \
    return shift_handler(d.size, two, by);           \
  }

}  // namespace

// The meaning of size depends on the operation: an operand width for most, a choice between CCR
// and EXR for the control register forms, and the number or code that a handler reads for itself
// in others. Likewise two is meaningful only for shifts and rotates.
Handler ExecImpl::select(const DecodedInsn& d) {
  const bool exr = d.size != 0;
  const bool two = d.imm == 2;
  switch (d.op) {
    case op_nop: return h_nop;
    case op_sleep: return h_sleep;
    case op_mov_rr: return by_size<MovRr>(d.size);
    case op_mov_imm: return by_size<MovImm>(d.size);
    // The three address widths share one handler, which uses imm as it stands, so a short address
    // must already have been widened when the cell is built.
    case op_mov_abs8: case op_mov_abs16: case op_mov_abs24: return mem_handler<MovAbs>(d.size, d.to_mem == 1);
    case op_mov_ind:
      if (d.size == 4) return d.to_mem ? h_movl_ind<true> : h_movl_ind<false>;
      return mem_handler<MovInd>(d.size, d.to_mem);
    case op_mov_disp16: case op_mov_disp24:
      if (d.size == 4) return d.to_mem ? h_movl_disp<true> : h_movl_disp<false>;
      return mem_handler<MovDisp>(d.size, d.to_mem);
    case op_mov_incdec:
      if (d.size == 4) return d.to_mem ? h_movl_post<true> : h_movl_post<false>;
      return mem_handler<MovPost>(d.size, d.to_mem);
    case op_movfpe: return h_movfpe;
    case op_movtpe: return h_movtpe;
    case op_add_rr: return alu_handler<alu_add>(true, d.size);
    case op_sub_rr: return alu_handler<alu_sub>(true, d.size);
    case op_cmp_rr: return alu_handler<alu_cmp>(true, d.size);
    case op_and_rr: return alu_handler<alu_and>(true, d.size);
    case op_or_rr: return alu_handler<alu_or>(true, d.size);
    case op_xor_rr: return alu_handler<alu_xor>(true, d.size);
    case op_add_imm: return alu_handler<alu_add>(false, d.size);
    case op_sub_imm: return alu_handler<alu_sub>(false, d.size);
    case op_cmp_imm: return alu_handler<alu_cmp>(false, d.size);
    case op_and_imm: return alu_handler<alu_and>(false, d.size);
    case op_or_imm: return alu_handler<alu_or>(false, d.size);
    case op_xor_imm: return alu_handler<alu_xor>(false, d.size);
    case op_addx_rr: return h_addx_rr;
    case op_subx_rr: return h_subx_rr;
    case op_addx_imm: return h_addx_imm;
    case op_subx_imm: return h_subx_imm;
    // Here the flag passed to mem_handler selects increment or decrement, not a memory direction.
    case op_inc: return mem_handler<IncDec>(d.size, true);
    case op_dec: return mem_handler<IncDec>(d.size, false);
    case op_adds: return h_adds;
    case op_subs: return h_subs;
    // For multiply, divide and extend, size is the width of the destination, and anything but 2
    // selects the long form.
    case op_mulxu: return d.size == 2 ? h_mulxu<2> : h_mulxu<4>;
    case op_mulxs: return d.size == 2 ? h_mulxs<2> : h_mulxs<4>;
    case op_divxu: return d.size == 2 ? h_divxu<2> : h_divxu<4>;
    case op_divxs: return d.size == 2 ? h_divxs<2> : h_divxs<4>;
    case op_neg: return by_size<Neg>(d.size);
    case op_not: return by_size<Not>(d.size);
    case op_extu: return d.size == 2 ? h_extu<2> : h_extu<4>;
    case op_exts: return d.size == 2 ? h_exts<2> : h_exts<4>;
    // The macro expands to a case that reads d.size and the local two by name, so both must keep
    // those names. Its braces give each case its own static table.
    H8_SHIFT_CASE(op_shal, h_shal)
    H8_SHIFT_CASE(op_shar, h_shar)
    H8_SHIFT_CASE(op_shll, h_shll)
    H8_SHIFT_CASE(op_shlr, h_shlr)
    H8_SHIFT_CASE(op_rotl, h_rotl)
    H8_SHIFT_CASE(op_rotr, h_rotr)
    H8_SHIFT_CASE(op_rotxl, h_rotxl)
    H8_SHIFT_CASE(op_rotxr, h_rotxr)
    case op_bit_reg: return h_bit_reg;
    case op_bit_ind: return h_bit_ind;
    case op_bit_abs: return h_bit_abs;
    // Both displacement lengths share a handler because the cell's len already accounts for the
    // extra word.
    case op_bcc8: case op_bcc16: return h_bcc;
    case op_jmp_er: return h_jmp_er;
    case op_jmp_abs: return h_jmp_abs;
    case op_jmp_ind8: return h_jmp_ind8;
    case op_jsr_er: return h_jsr_er;
    case op_jsr_abs: return h_jsr_abs;
    case op_jsr_ind8: return h_jsr_ind8;
    case op_bsr8: return h_bsr8;
    case op_bsr16: return h_bsr16;
    case op_rts: return h_rts;
    case op_rte: return h_rte;
    case op_trapa: return h_trapa;
    case op_ldc_imm: return exr ? h_ldc_imm<true> : h_ldc_imm<false>;
    case op_ldc_reg: return exr ? h_ldc_reg<true> : h_ldc_reg<false>;
    case op_stc_reg: return exr ? h_stc_reg<true> : h_stc_reg<false>;
    case op_ldc_abs16: case op_ldc_abs24: return exr ? h_ldc_abs<true> : h_ldc_abs<false>;
    case op_stc_abs16: case op_stc_abs24: return exr ? h_stc_abs<true> : h_stc_abs<false>;
    case op_ldc_ind: return exr ? h_ldc_ind<true> : h_ldc_ind<false>;
    case op_stc_ind: return exr ? h_stc_ind<true> : h_stc_ind<false>;
    case op_ldc_disp16: case op_ldc_disp24: return exr ? h_ldc_disp<true> : h_ldc_disp<false>;
    case op_stc_disp16: case op_stc_disp24: return exr ? h_stc_disp<true> : h_stc_disp<false>;
    case op_ldc_post: return exr ? h_ldc_post<true> : h_ldc_post<false>;
    case op_stc_pre: return exr ? h_stc_pre<true> : h_stc_pre<false>;
    case op_andc: return exr ? h_andc<true> : h_andc<false>;
    case op_orc: return exr ? h_orc<true> : h_orc<false>;
    case op_xorc: return exr ? h_xorc<true> : h_xorc<false>;
    case op_daa: return h_daa;
    case op_das: return h_das;
    case op_eepmov: return d.size == 2 ? h_eepmov<2> : h_eepmov<1>;
    case op_ldm: return h_ldm;
    case op_stm: return h_stm;
    case op_tas: return h_tas;
    // An operation without a case still gets a callable handler, so the result is not null;
    // running such a cell halts the CPU.
    default: return h_invalid;
  }
}

#undef H8_SHIFT_CASE
#undef H8_SHIFTS

}  // namespace h8300h
