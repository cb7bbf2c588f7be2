// The 68020 integer core: decoding, effective addresses, flags and exceptions.
#include "mc68k/m68k.h"

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__i386__) || defined(__x86_64__)
#include <fpu_control.h>
#endif

// The FPU's exception byte comes from the host's floating-point flags: no
// operation may be moved across their clearing and reading (GCC keeps them in
// order on its own).
#if defined(__clang__)
#pragma STDC FENV_ACCESS ON
#endif

namespace {

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using u64 = uint64_t;
using s32 = int32_t;
using s64 = int64_t;

// Each value is an index into the vector table: the handler's address is read from `vbr + vec *
// 4`. TRAP #3, for example, uses vector 35 and so the long at offset 140.
enum : u32 {
  VEC_ADDRESS = 3, VEC_ILLEGAL = 4, VEC_ZERO_DIVIDE = 5, VEC_CHK = 6, VEC_TRAPV = 7, VEC_PRIVILEGE = 8,
  VEC_TRACE = 9, VEC_LINE_A = 10, VEC_LINE_F = 11, VEC_FORMAT = 14, VEC_SPURIOUS = 24, VEC_TRAP0 = 32,
};

constexpr u32 kRefill = 4;  // cycles a taken branch, jump or return adds to refill the prefetch
// The size code used throughout is 0 for byte, 1 for word and 2 for long. A size field of 3 must
// be dispatched elsewhere first: the masks would treat it as a long while sz_bytes would give 8.
inline u32 sz_mask(int sz) { return sz == 0 ? 0xFFu : sz == 1 ? 0xFFFFu : 0xFFFFFFFFu; }
inline u32 sz_msb(int sz) { return sz == 0 ? 0x80u : sz == 1 ? 0x8000u : 0x80000000u; }
inline int sz_bytes(int sz) { return 1 << sz; }
// Returns the sign-extended value as unsigned, so that adding it wraps round and a negative
// displacement subtracts: the byte 0xFE becomes 0xFFFFFFFE, which moves an address back by 2.
inline u32 sext(u32 v, int sz) {
  return sz == 0 ? u32(s32(int8_t(v))) : sz == 1 ? u32(s32(int16_t(v))) : v;
}

// A thin wrapper built for one call around the caller's m68k_cpu_core. All lasting state lives in
// the core; only last_vec belongs to the wrapper, so constructing one just to read or set a
// register costs nothing and changes nothing.
struct Cpu {
  m68k_cpu_core& r;
  u32 last_vec = 0;  // the exception the current instruction raised, 0 for none
  explicit Cpu(m68k_cpu_core* c) : r(*c) {}

  // The index is masked here, so callers pass unmasked fields such as `D(op >> 9)` or `D(ext)` and
  // rely on the upper bits being dropped.
  u32& D(int n) { return r.dar[n & 7]; }
  // A(7) is dar[15], the active stack pointer. The inactive ones wait in sp[].
  u32& A(int n) { return r.dar[8 + (n & 7)]; }

  // ---- bus ----
  // Cycles: each bus access and fetch counts as the 68020 bus takes it; the
  // slow units add their execution time on top (multiply, divide, the FPU,
  // bit fields, table lookups), from the processor's cache-case tables.
  u32 rd(u32 a, int sz) {
    // A long counts as two word accesses. Results are cut to the operand size so that extra high
    // bits returned by a byte or word hook can't reach flags or registers.
    r.instr_cycles += sz == 2 ? 8 : 4;
    return sz == 0 ? r.mem->read8(&r, a) & 0xFF : sz == 1 ? r.mem->read16(&r, a) & 0xFFFF : r.mem->read32(&r, a);
  }
  // The value is masked to the size here, so callers may pass a whole register, or one merely
  // shifted, and only its low part is stored.
  void wr(u32 a, int sz, u32 v) {
    r.instr_cycles += sz == 2 ? 8 : 4;
    if (sz == 0) r.mem->write8(&r, a, v & 0xFF);
    else if (sz == 1) r.mem->write16(&r, a, v & 0xFFFF);
    else r.mem->write32(&r, a, v);
  }
  // Advances pc as it reads, so the order of fetch calls in an instruction must match the order of
  // its extension words in memory.
  u32 fetch16() {
    u32 v = r.mem->read_imm16(&r, r.pc) & 0xFFFF;
    r.pc += 2;
    r.instr_cycles += 2;
    return v;
  }
  u32 fetch32() {
    u32 v = r.mem->read_imm32(&r, r.pc);
    r.pc += 4;
    r.instr_cycles += 4;
    return v;
  }
  // A byte immediate still occupies a full word in the instruction stream. Its high byte is
  // dropped, but pc moves by 2.
  u32 fetch_imm(int sz) { return sz == 2 ? fetch32() : sz == 1 ? fetch16() : fetch16() & 0xFF; }

  // ---- status ----
  u32 ccr() const { return r.x << 4 | r.n << 3 | r.z << 2 | r.v << 1 | r.c; }
  // The flag fields are each held as exactly 0 or 1, which lets them be shifted into place without
  // masking. Supervisor state with interrupt mask 7 and clear flags gives 0x2700.
  u32 sr() const { return r.t1 << 15 | r.t0 << 14 | r.s << 13 | r.m << 12 | r.int_mask << 8 | ccr(); }
  void set_ccr(u32 v) {
    r.x = (v >> 4) & 1; r.n = (v >> 3) & 1; r.z = (v >> 2) & 1; r.v = (v >> 1) & 1; r.c = v & 1;
  }
  // Switches the active stack pointer together with the mode. The slot is `s * 2 + m`, with m
  // ignored in user mode: 0 is the user, 2 the interrupt and 3 the master stack. dar[15] must be
  // saved under the old bits and reloaded under the new ones; assigning r.s or r.m directly would
  // leave A7 pointing at the wrong stack.
  void set_sm(u32 s, u32 m) {
    r.sp[r.s * 2 + (r.s ? r.m : 0)] = r.dar[15];
    r.s = s; r.m = m;
    r.dar[15] = r.sp[r.s * 2 + (r.s ? r.m : 0)];
  }
  // Goes through set_sm, so this may replace A7. Code that still has to pop from the current stack
  // must do so before calling it.
  void set_sr(u32 v) {
    r.t1 = (v >> 15) & 1; r.t0 = (v >> 14) & 1; r.int_mask = (v >> 8) & 7;
    set_ccr(v);
    set_sm((v >> 13) & 1, (v >> 12) & 1);
  }

  // The stack grows downwards and A7 points at the last item pushed: pushes decrement before
  // writing, pops increment after reading.
  void push16(u32 v) { r.dar[15] -= 2; wr(r.dar[15], 1, v); }
  void push32(u32 v) { r.dar[15] -= 4; wr(r.dar[15], 2, v); }
  u32 pop16() { u32 v = rd(r.dar[15], 1); r.dar[15] += 2; return v; }
  u32 pop32() { u32 v = rd(r.dar[15], 2); r.dar[15] += 4; return v; }

  // Enters exception processing. `pc` is the program counter stacked; format 2
  // frames also carry the address of the instruction that raised it.
  void exception(u32 vec, u32 pc, u32 format = 0, u32 ins_addr = 0) {
    // m68k_execute reads this after the instruction to decide whether a trace exception follows.
    last_vec = vec;
    // Taken before any bit changes, so that the frame holds the interrupted mode and trace bits
    // and RTE can restore them.
    u32 old = sr();
    // With the trace bits off, the handler itself runs untraced.
    r.t1 = r.t0 = 0;
    // Must come before the pushes: the frame belongs on the supervisor stack, even when the
    // exception was raised in user mode. M is kept, so it may be the master stack.
    set_sm(1, r.m);
    // The frame is built from its highest address down, which leaves SR on top, then PC, then the
    // format word, in the order RTE pops them. A zero divide with format 2 stacks 0x2014: format 2
    // in the top four bits and vector offset 20 below.
    if (format == 2) push32(ins_addr);
    push16(format << 12 | (vec * 4));
    push32(pc);
    push16(old);
    r.pc = rd(r.vbr + vec * 4, 2);
    r.instr_cycles += 20;
  }
  // Stacks the address of the faulting instruction itself, so a handler that returns without
  // changing the frame runs it again. Words the instruction had already fetched don't matter.
  void exc_here(u32 vec) { exception(vec, r.ppc); }

  // An instruction fetch from an odd address: a short bus-fault frame
  // (format $A) holding the fetch in its special status word and the odd
  // address as fault address; the stacked PC is the instruction that moved
  // the program counter there. A handler at an odd address halts the CPU
  // (double fault) until the next reset.
  void address_error() {
    // Both are captured first, because set_sm changes S and the handler fetch at the end
    // overwrites pc.
    u32 fault = r.pc, old = sr();
    last_vec = VEC_ADDRESS;
    r.t1 = r.t0 = 0;
    set_sm(1, r.m);
    // The function code comes from the S bit as it was before the exception, hence `old` rather
    // than r.s, which is already 1 here.
    u32 ssw = 0x0040 | 0x0020 | (old & 0x2000 ? 6 : 2);  // read, word, program space
    // Together the pushes below make a 32-byte frame. Their order fixes the offset of each field,
    // so none can be dropped or resized on its own.
    push16(0); push16(0);  // internal registers
    push32(0);             // data output buffer
    push16(0); push16(0);  // internal registers
    push32(fault);         // fault address
    push16(r.ir);          // pipe stage B
    push16(r.ir);          // pipe stage C
    push16(ssw);
    push16(0);             // internal register
    push16(0xA000 | VEC_ADDRESS * 4);
    // step() tests for an odd pc before it updates ppc, so ppc still names the instruction that
    // jumped here.
    push32(r.ppc);
    push16(old);
    u32 handler = rd(r.vbr + VEC_ADDRESS * 4, 2);
    r.instr_cycles += 50;
    r.pc = handler;
    // The value 2 is a halt, distinct from the 1 set by STOP: m68k_execute tests for it before
    // looking at interrupts, so no interrupt ends it.
    if (handler & 1) r.stopped = 2;
  }
  // Stacks the address after the instruction, so that a return goes on with the next one, and adds
  // the instruction's own address as the format 2 extra field. pc must already be past all
  // extension words.
  void exc_next(u32 vec) { exception(vec, r.pc, 2, r.ppc); }

  // Enters the handler for an interrupt that m68k_execute has already found to be due; the level
  // is not compared with the mask again.
  void take_interrupt(u32 level) {
    // Ends a STOP. The pc stacked below already points past the STOP instruction, so the handler
    // returns to the code after it.
    r.stopped = 0;
    // Without an acknowledge hook each interrupt is autovectored. A hook may also answer with a
    // special value, or with a vector number of which the low eight bits count.
    u32 vec = u32(r.int_ack ? r.int_ack(&r, int(level)) : M68K_INT_ACK_AUTOVECTOR);
    // Level 4 gives vector 28, whose handler address is at offset 112 from vbr.
    if (vec == M68K_INT_ACK_AUTOVECTOR) vec = 24 + level;
    else if (vec == M68K_INT_ACK_SPURIOUS) vec = VEC_SPURIOUS;
    else vec &= 0xFF;
    u32 old = sr();
    r.t1 = r.t0 = 0;
    set_sm(1, r.m);
    // Raising the mask to the level being served keeps a request that is still asserted from
    // interrupting its own handler at once.
    r.int_mask = level;
    // The format bits are 0 here: the ordinary four-word frame.
    push16(vec * 4);
    push32(r.pc);
    push16(old);
    // r.m still has the value from before the interrupt, since set_sm above passed it through.
    // With it set, the frame just written lies on the master stack.
    if (r.m) {
      // The frame on the master stack stays; a throwaway copy goes on the interrupt stack.
      u32 now = sr();
      // The SR for the second frame is read before this line clears M. When RTE pops this format 1
      // frame, the restored M switches it back to the master stack, where the real frame waits.
      set_sm(1, 0);
      push16(0x1000 | (vec * 4));
      push32(r.pc);
      push16(now);
    }
    r.pc = rd(r.vbr + vec * 4, 2);
    r.instr_cycles += 44;
  }

  // ---- effective addresses ----
  // kinds: 0 data register, 1 address register, 2 memory, 3 immediate
  struct Ea { int kind; int reg; u32 addr; u32 imm; };

  // Works out an indexed address from the extension word at pc, in the brief or the full form. For
  // PC-relative modes the caller passes the address of that word as `base`, read before this fetch
  // moves pc.
  u32 index_ext(u32 base_pc_mode, u32 base) {
    u32 ext = fetch16();
    u32 idx = r.dar[(ext >> 12) & 15];
    // With bit 11 clear only the low word of the index register counts, as a signed number: 0xFFFE
    // indexes backwards by 2.
    if (!(ext & 0x800)) idx = sext(idx, 1);
    // The scale is applied after the sign extension and multiplies by 1, 2, 4 or 8.
    idx <<= (ext >> 9) & 3;
    // Brief form: the low byte of the extension word is a signed displacement, and no further
    // words follow.
    if (!(ext & 0x100)) return base + u32(s32(int8_t(ext))) + idx;
    // full extension word
    if (ext & 0x80) base = 0;
    // Suppression is applied before the displacement fetches but doesn't stop them: the words are
    // in the stream either way and must be consumed.
    if (ext & 0x40) idx = 0;
    u32 bd = 0;
    // Size codes 0 and 1 carry no displacement words, so bd stays 0.
    switch ((ext >> 4) & 3) {
      case 2: bd = sext(fetch16(), 1); break;
      case 3: bd = fetch32(); break;
      default: break;
    }
    (void)base_pc_mode;
    u32 iis = ext & 7;
    // No memory indirection: the sum itself is the address.
    if (iis == 0) return base + bd + idx;
    u32 od = 0;
    // The outer displacement follows the base displacement in the stream, so its fetch can't be
    // moved above the switch that reads bd.
    auto outer = [&] {
      if ((iis & 3) == 2) od = sext(fetch16(), 1);
      else if ((iis & 3) == 3) od = fetch32();
    };
    if (ext & 0x40) {  // index suppressed: memory indirect
      u32 p = rd(base + bd, 2);
      outer();
      return p + od;
    }
    // Post-indexing adds the index to the pointer read from memory, pre-indexing to the address it
    // is read from. With base plus bd 0x1000, index 8 and a pointer 0x2000 stored at 0x1000, this
    // branch gives 0x2008; the pre-indexed one would read its pointer at 0x1008 instead.
    if (iis & 4) {  // post-indexed
      u32 p = rd(base + bd, 2);
      outer();
      return p + idx + od;
    }
    u32 p = rd(base + bd + idx, 2);
    outer();
    return p + od;
  }

  // Decodes mode/register; pre-decrement and post-increment take effect now.
  Ea ea(int mode, int reg, int sz) {
    // Fetches extension words and moves address registers, so it must run exactly once per
    // operand. Read-modify-write instructions keep the returned Ea and hand it to both get and
    // put; a second call would step the register again.
    switch (mode) {
      case 0: return {0, reg, 0, 0};
      case 1: return {1, reg, 0, 0};
      case 2: return {2, reg, A(reg), 0};
      case 3: {
        u32 a = A(reg);
        // A byte access through A7 moves it by 2, which keeps the stack pointer even.
        A(reg) += (sz == 0 && reg == 7) ? 2 : sz_bytes(sz);
        return {2, reg, a, 0};
      }
      case 4: {
        A(reg) -= (sz == 0 && reg == 7) ? 2 : sz_bytes(sz);
        return {2, reg, A(reg), 0};
      }
      case 5: { u32 d = sext(fetch16(), 1); return {2, reg, A(reg) + d, 0}; }
      case 6: return {2, reg, index_ext(0, A(reg)), 0};
      default:
        switch (reg) {
          case 0: return {2, 0, sext(fetch16(), 1), 0};
          case 1: return {2, 0, fetch32(), 0};
          // The base is the address of the extension word, so pc is saved before the fetch. For an
          // opcode at 0x1000 a displacement of 0x10 gives 0x1012.
          case 2: { u32 b = r.pc; return {2, 0, b + sext(fetch16(), 1), 0}; }
          case 3: { u32 b = r.pc; return {2, 0, index_ext(1, b), 0}; }
          // The size decides how many words are consumed here. A wrong size would make the next
          // instruction start in the middle of this operand.
          case 4: return {3, 0, 0, fetch_imm(sz)};
          // An encoding without a meaning. Callers are expected to reject it with valid() first;
          // get would yield 0 for it and put would store nothing.
          default: return {-1, 0, 0, 0};
        }
    }
  }
  // The result is zero-extended to 32 bits. Instructions that need a signed operand apply sext
  // themselves.
  u32 get(const Ea& e, int sz) {
    switch (e.kind) {
      case 0: return D(e.reg) & sz_mask(sz);
      case 1: return A(e.reg) & sz_mask(sz);
      case 2: return rd(e.addr, sz);
      default: return e.imm & sz_mask(sz);
    }
  }
  void put(const Ea& e, int sz, u32 v) {
    v &= sz_mask(sz);
    switch (e.kind) {
      // A byte or word written to a data register leaves its upper bits alone.
      case 0: D(e.reg) = (D(e.reg) & ~sz_mask(sz)) | v; break;
      // An address register is replaced as a whole, with a short value sign-extended.
      case 1: A(e.reg) = sext(v, sz); break;
      case 2: wr(e.addr, sz, v); break;
      default: break;
    }
  }
  // To be asked before ea(), so that an illegal encoding neither consumes extension words nor
  // moves an address register. In mode 7, registers 0 and 1 are the absolute forms, 2 and 3 are
  // PC-relative and 4 is the immediate; the last three can be allowed as sources only.
  static bool valid(int mode, int reg, bool allow_an, bool allow_pc_imm) {
    if (mode == 1) return allow_an;
    if (mode == 7) return reg <= 1 || (allow_pc_imm && reg <= 4);
    return true;
  }

  // ---- flags ----
  void nz(u32 v, int sz) {
    v &= sz_mask(sz);
    r.n = (v & sz_msb(sz)) ? 1 : 0;
    r.z = v == 0;
  }
  // X is left alone: logical and move instructions don't change it.
  void logic(u32 v, int sz) { nz(v, sz); r.v = r.c = 0; }
  // Adds in 64 bits, so the carry is simply the bit above the operand size. For the bytes 0x7F and
  // 0x01 the result is 0x80 with N and V set and C clear.
  u32 add(u32 s, u32 d, int sz, u32 xin, bool addx) {
    u32 m = sz_mask(sz), msb = sz_msb(sz);
    s &= m; d &= m;
    u64 full = u64(s) + d + xin;
    u32 res = u32(full) & m;
    r.c = r.x = (full >> (sz_bytes(sz) * 8)) & 1;
    // Signed overflow means both operands had the same sign and the result has the other one.
    r.v = ((s ^ res) & (d ^ res) & msb) ? 1 : 0;
    r.n = (res & msb) ? 1 : 0;
    // The extended form can only clear Z. Over a multi-word addition Z then tells whether the
    // whole number is zero, provided the program set it beforehand.
    if (addx) { if (res) r.z = 0; } else r.z = res == 0;
    return res;
  }
  // Computes `d - s - xin`: the source is the first argument but is the one subtracted.
  u32 sub(u32 s, u32 d, int sz, u32 xin, bool subx, bool setx = true) {
    u32 m = sz_mask(sz), msb = sz_msb(sz);
    s &= m; d &= m;
    u64 full = u64(d) - s - xin;
    u32 res = u32(full) & m;
    // A borrow makes the 64-bit difference wrap, which sets its top bit at any operand size. The
    // bytes 0x10 minus 0x20 give 0xF0 with C set and V clear.
    r.c = (full >> 63) & 1;
    if (setx) r.x = r.c;
    r.v = ((s ^ d) & (res ^ d) & msb) ? 1 : 0;
    r.n = (res & msb) ? 1 : 0;
    if (subx) { if (res) r.z = 0; } else r.z = res == 0;
    return res;
  }
  // Sets the flags of `d - s` and drops the result. sub writes X as well, so the old value is put
  // back: comparisons must not disturb a running multi-word operation.
  void cmp(u32 s, u32 d, int sz) {
    u32 x = r.x;
    sub(s, d, sz, 0, false);
    r.x = x;
  }
  // Codes come in pairs, each odd one the opposite of the even one before it. The signed tests
  // compare N with V directly, which works because both are exactly 0 or 1. Code 1 is BSR in the
  // branch line, so step() handles it before asking here.
  bool cond(int cc) const {
    switch (cc & 15) {
      case 0: return true;
      case 1: return false;
      case 2: return !r.c && !r.z;
      case 3: return r.c || r.z;
      case 4: return !r.c;
      case 5: return r.c;
      case 6: return !r.z;
      case 7: return r.z;
      case 8: return !r.v;
      case 9: return r.v;
      case 10: return !r.n;
      case 11: return r.n;
      case 12: return r.n == r.v;
      case 13: return r.n != r.v;
      case 14: return !r.z && r.n == r.v;
      default: return r.z || r.n != r.v;
    }
  }

  // A nonzero answer from the hook claims the opcode: no exception is raised and execution goes on
  // from the current pc, after the words fetched so far. last_vec also stays 0, so a traced
  // instruction that was claimed still gets its trace exception.
  void illegal(u32 op) {
    if (r.illegal && r.illegal(&r, int(op))) return;
    exc_here(VEC_ILLEGAL);
  }
  // When this returns false the exception has already been entered and pc points at its handler,
  // so the caller must return without touching anything more.
  bool need_super() {
    if (r.s) return true;
    exc_here(VEC_PRIVILEGE);
    return false;
  }

  void step();
  void op_line0(u32 op);
  void op_line4(u32 op);
  void op_line4_lea_chk(u32 op);
  void op_line4_single(u32 op);
  void op_line4_nbcd_ext(u32 op);
  void op_line4_tst(u32 op);
  void op_line4_control(u32 op);
  void op_line4_system(u32 op);
  void op_movec(u32 op);
  void op_line5(u32 op);
  void op_arith(u32 op);
  void op_line8C(u32 op);
  void op_lineB(u32 op);
  void op_lineE(u32 op);
  void op_fpu(u32 op);
  void op_fpu_cond(u32 op);
  void op_fpu_control_move(u32 op, u32 cmd);
  void op_fpu_movem(u32 op, u32 cmd);
  void op_fpu_arith(u32 op, u32 cmd);
  bool op_cpu32(u32 op);
  bool fcond(u32 c);
  void fset_cc(long double v);
  void fset_exceptions(bool operr, bool fromHost);
  long double fread(int mode, int reg, u32 fmt, bool& ok);
  void fwrite(int mode, int reg, u32 fmt, long double v);
  void shift(u32 type, bool left, int sz, u32 cnt, const Ea& e);
  void bitfield(u32 op);
  void mul_long(u32 op);
  void div_long(u32 op);
  bool div_word(u32 op, bool sign);
  void movem(u32 op);
  u32 bcd_add(u32 s, u32 d);
  u32 bcd_sub(u32 s, u32 d);
};

// Adds in binary with X as carry in and corrects each digit afterwards. For 0x19 plus 0x28 with X
// clear the binary sum is 0x41; the low digits came to 17, so 6 is added and the result is 0x47.
u32 Cpu::bcd_add(u32 s, u32 d) {
  u32 lo = (s & 0x0F) + (d & 0x0F) + r.x;
  u32 res = (s & 0xF0) + (d & 0xF0) + lo;
  u32 bin = res;
  if (lo > 9) res += 6;
  // The test comes after the low digit's correction, which may itself push the sum past 99. For
  // 0x75 plus 0x50 the sum 0xC5 sets the carry, and adding 0x60 leaves 0x25.
  r.c = r.x = res > 0x99 ? 1 : 0;
  if (r.c) res += 0x60;
  r.v = ((~bin & res) & 0x80) ? 1 : 0;
  res &= 0xFF;
  r.n = (res & 0x80) ? 1 : 0;
  // Z is only cleared, as in the extended binary operations, so that it covers a whole string of
  // digits.
  if (res) r.z = 0;
  return res;
}

// Computes `d - s - X`. For 0x42 minus 0x17 the binary difference is 0x2B; the low digit borrowed,
// so 6 is taken off and 0x25 remains. NBCD uses it with a destination of 0.
u32 Cpu::bcd_sub(u32 s, u32 d) {
  int lo = int(d & 0x0F) - int(s & 0x0F) - int(r.x);
  int bin = int(d & 0xFF) - int(s & 0xFF) - int(r.x);
  int res = bin;
  if (lo < 0) res -= 6;
  // The borrow is taken from the uncorrected difference: the digit correction must not count as
  // one.
  r.c = r.x = bin < 0 ? 1 : 0;
  if (r.c) res -= 0x60;
  r.v = ((bin & ~res) & 0x80) ? 1 : 0;
  u32 out = u32(res) & 0xFF;
  r.n = (out & 0x80) ? 1 : 0;
  if (out) r.z = 0;
  return out;
}

// Runs one instruction: fetches the opcode and picks the handler by its top four bits. On return
// pc is at the next instruction, at a branch target or at an exception handler.
void Cpu::step() {
  // Must come before ppc is updated, because the address error frame reports the instruction that
  // left pc odd.
  if (r.pc & 1) { address_error(); return; }
  r.ppc = r.pc;
  u32 op = fetch16();
  r.ir = op;
  switch (op >> 12) {
    case 0x0: op_line0(op); break;
    case 0x1: case 0x2: case 0x3: {
      // MOVE has its own size encoding, in which 1 is byte, 3 is word and 2 is long. It is turned
      // into the usual size code here.
      int sz = (op >> 12) == 1 ? 0 : (op >> 12) == 3 ? 1 : 2;
      int smode = (op >> 3) & 7, sreg = op & 7, dmode = (op >> 6) & 7, dreg = (op >> 9) & 7;
      // Rejects byte moves from or to an address register, and PC-relative or immediate
      // destinations, before any operand is decoded.
      if ((sz == 0 && smode == 1) || !valid(smode, sreg, true, true) || (dmode == 7 && dreg > 1) ||
          (dmode == 1 && sz == 0)) { illegal(op); break; }
      // The source is fully read before the destination is decoded. Its extension words come first
      // in the stream, and a post-increment of the same register must already show in the
      // destination address.
      u32 v = get(ea(smode, sreg, sz), sz);
      // A move to an address register sets no flags and takes the whole sign-extended value.
      if (dmode == 1) { A(dreg) = sext(v, sz); break; }
      Ea d = ea(dmode, dreg, sz);
      put(d, sz, v);
      logic(v, sz);
      break;
    }
    case 0x4: op_line4(op); break;
    case 0x5: op_line5(op); break;
    case 0x6: {
      // Displacements count from just after the opcode word, even when a word or long displacement
      // follows it. At 0x1000, a displacement of 0x10 leads to 0x1012 in each of the three forms.
      u32 base = r.pc;
      s32 disp = int8_t(op & 0xFF);
      // A zero byte announces a 16-bit displacement and 0xFF a 32-bit one, so neither can be used
      // as a short displacement itself.
      if ((op & 0xFF) == 0) disp = int16_t(fetch16());
      else if ((op & 0xFF) == 0xFF) disp = s32(fetch32());
      // Condition 1 is BSR. The return address it pushes is the pc after the displacement words,
      // not `base`.
      int cc = (op >> 8) & 15;
      // a change of flow refills the prefetch
      if (cc == 1) { push32(r.pc); r.pc = base + u32(disp); r.instr_cycles += kRefill; }
      else if (cond(cc)) { r.pc = base + u32(disp); r.instr_cycles += kRefill; }
      break;
    }
    case 0x7:
      if (op & 0x100) { illegal(op); break; }
      D(op >> 9) = sext(op & 0xFF, 0);
      logic(D(op >> 9), 2);
      break;
    case 0x8: case 0xC: op_line8C(op); break;
    case 0x9: case 0xD: op_arith(op); break;
    case 0xA: exc_here(VEC_LINE_A); break;
    case 0xB: op_lineB(op); break;
    case 0xE: op_lineE(op); break;
    default:
      // Coprocessor number 1 is the FPU. Of the remaining opcodes only 0xF800 to 0xF83F are
      // offered to op_cpu32; when it declines, the exception stacks ppc, so the extension word it
      // consumed doesn't matter.
      if ((op & 0x0E00) == 0x0200) op_fpu(op);
      else if ((op & 0xFFC0) != 0xF800 || !op_cpu32(op)) exc_here(VEC_LINE_F);
      break;
  }
}

// The CPU32 additions of the microcontroller parts in the coprocessor-4
// line: LPSTOP and the table lookups with linear interpolation (TBLS, TBLU
// and their unrounded TBLSN, TBLUN), either between two entries of a table
// in memory picked by the integer part of Dx (bits 15-8) or between two data
// registers; Dx's low byte is the fraction in 256ths. False for any other
// extension word: the line F exception.
bool Cpu::op_cpu32(u32 op) {
  const u32 ext = fetch16();
  if (op == 0xF800 && ext == 0x01C0) {  // LPSTOP #imm: like STOP, in low-power mode
    if (!need_super()) return true;
    set_sr(fetch16());
    r.stopped = 1;
    return true;
  }
  const int mode = (op >> 3) & 7, reg = op & 7, sz = (ext >> 6) & 3, dx = (ext >> 12) & 7;
  const bool mem = ext & 0x100;
  if ((ext & 0x8200) || sz == 3) return false;
  // A table in memory needs a mode that yields an address without moving a register, and zero low
  // bits in the extension word. The register form needs a data register in both places.
  if (mem ? (ext & 0x3F) || mode < 2 || mode == 3 || mode == 4 || (mode == 7 && reg > 3) : mode != 0 || (ext & 0x38))
    return false;
  const bool is_signed = ext & 0x800, rounded = !(ext & 0x400);
  // Widens an entry to 64 bits, signed or unsigned as the instruction asks, so that the
  // interpolation below can't overflow even for long entries.
  auto entry = [&](u32 v) { v &= sz_mask(sz); return is_signed ? s64(s32(sext(v, sz))) : s64(v); };
  s64 e0, e1;
  if (mem) {
    // With Dx at 0x0380 the entries are numbers 3 and 4, at offsets 6 and 8 in a table of words,
    // and the fraction is 0x80, half way between them.
    const u32 at = ea(mode, reg, sz).addr + ((D(dx) >> 8) & 0xFF) * u32(sz_bytes(sz));
    e0 = entry(rd(at, sz));
    e1 = entry(rd(at + u32(sz_bytes(sz)), sz));
  } else {
    e0 = entry(D(reg));
    e1 = entry(D(ext & 7));
  }
  // the interpolated value with eight fraction bits
  const s64 value = e0 * 256 + (e1 - e0) * s64(D(dx) & 0xFF);
  r.c = 0;
  r.v = 0;
  // Entries 10 and 20 with a fraction of 128 give the value 3840, which is 15 times 256, and so a
  // result of 15.
  if (rounded) {
    const u32 res = u32((value + 128) >> 8);  // to the nearest, halves up
    D(dx) = (D(dx) & ~sz_mask(sz)) | (res & sz_mask(sz));
    nz(res, sz);
  } else {
    // the fraction stays in the low byte: a byte table gives a word, wider ones a long
    const int out = sz == 0 ? 1 : 2;
    D(dx) = (D(dx) & ~sz_mask(out)) | (u32(value) & sz_mask(out));
    nz(u32(value), out);
    // A long entry with eight fraction bits may need 40 bits. Only then can the stored result lose
    // its top, which V reports.
    if (sz == 2) r.v = is_signed ? value != s64(s32(value)) : value > s64(0xFFFFFFFFu);
  }
  r.instr_cycles += 30;
  return true;
}

// Immediate arithmetic, bit operations, MOVEP, CMP2/CHK2, CAS, CAS2 and MOVES share this line. The
// special encodings reuse combinations that the general ones leave free, so the tests run from
// special to general and their order matters.
void Cpu::op_line0(u32 op) {
  int mode = (op >> 3) & 7, reg = op & 7;
  if (op & 0x100) {
    if (mode == 1) {  // MOVEP
      // MOVEP transfers a register's bytes, highest first, to every second address, for 8-bit
      // devices wired to one half of a 16-bit bus. The word form of the load keeps the upper half
      // of the register.
      u32 a = A(reg) + sext(fetch16(), 1);
      int dr = (op >> 9) & 7;
      switch ((op >> 6) & 3) {
        case 0: D(dr) = (D(dr) & 0xFFFF0000u) | rd(a, 0) << 8 | rd(a + 2, 0); break;
        case 1: D(dr) = rd(a, 0) << 24 | rd(a + 2, 0) << 16 | rd(a + 4, 0) << 8 | rd(a + 6, 0); break;
        case 2: wr(a, 0, D(dr) >> 8); wr(a + 2, 0, D(dr)); break;
        default: wr(a, 0, D(dr) >> 24); wr(a + 2, 0, D(dr) >> 16); wr(a + 4, 0, D(dr) >> 8); wr(a + 6, 0, D(dr)); break;
      }
      return;
    }
    // dynamic bit operation
    u32 type = (op >> 6) & 3;
    // Type 0 only tests the bit, so it also accepts PC-relative and immediate operands that the
    // changing forms can't write to.
    if (!valid(mode, reg, false, type == 0)) { illegal(op); return; }
    u32 bit = D(op >> 9);
    int sz = mode == 0 ? 2 : 0;
    Ea e = ea(mode, reg, sz);
    // A data register is handled as a long with the bit number taken modulo 32, memory as a single
    // byte with the number taken modulo 8.
    bit &= mode == 0 ? 31 : 7;
    u32 v = get(e, sz);
    // Z describes the bit as it was before the change below; no other flag is touched.
    r.z = !((v >> bit) & 1);
    if (type == 1) put(e, sz, v ^ (1u << bit));
    else if (type == 2) put(e, sz, v & ~(1u << bit));
    else if (type == 3) put(e, sz, v | (1u << bit));
    return;
  }
  u32 kind = (op >> 9) & 7;
  int szf = (op >> 6) & 3;
  if (kind == 4) {  // static bit operation
    if (szf == 0 ? !valid(mode, reg, false, mode == 7 && reg <= 3) : !valid(mode, reg, false, false)) {
      illegal(op); return;
    }
    // The bit number stands before the operand's own extension words, so it has to be fetched
    // before ea().
    u32 bit = fetch16();
    int sz = mode == 0 ? 2 : 0;
    Ea e = ea(mode, reg, sz);
    bit &= mode == 0 ? 31 : 7;
    u32 v = get(e, sz);
    r.z = !((v >> bit) & 1);
    if (szf == 1) put(e, sz, v ^ (1u << bit));
    else if (szf == 2) put(e, sz, v & ~(1u << bit));
    else if (szf == 3) put(e, sz, v | (1u << bit));
    return;
  }
  if (szf == 3) {
    if (kind <= 2 && (op & 0x800) == 0) {  // CMP2 / CHK2
      int sz = int(kind);
      u32 ext = fetch16();
      // Two bounds lie next to each other in memory, so only modes that give a plain address are
      // possible.
      if (mode < 2 || mode == 3 || mode == 4 || (mode == 7 && reg > 3)) { illegal(op); return; }
      Ea e = ea(mode, reg, sz);
      u32 lo = rd(e.addr, sz), hi = rd(e.addr + sz_bytes(sz), sz);
      u32 val = r.dar[(ext >> 12) & 15];
      // Against an address register the bounds are sign-extended and all 32 bits are compared; a
      // data register is cut to the operand size instead.
      if (ext & 0x8000) { lo = sext(lo, sz); hi = sext(hi, sz); }
      else { val &= sz_mask(sz); }
      r.z = (val == lo || val == hi) ? 1 : 0;
      // Signed bounds seen as unsigned numbers may have the lower one on top, and the allowed
      // range then wraps. With byte bounds 0xFE and 0x02, the value 0xFF is inside, while 0x05 is
      // above one bound and below the other and sets C.
      if (lo <= hi) r.c = (val < lo || val > hi) ? 1 : 0;
      else r.c = (val > hi && val < lo) ? 1 : 0;
      // Bit 11 of the extension word makes the instruction CHK2, which traps; CMP2 only leaves the
      // flags.
      if ((ext & 0x800) && r.c) exc_next(VEC_CHK);
      return;
    }
    if ((kind == 6 || kind == 7) && (op & 0x3F) == 0x3C) {  // CAS2
      int sz = kind == 6 ? 1 : 2;
      // Each word describes one operand: its address register in the top four bits, the update
      // register in bits 6 to 8 and the compare register in bits 0 to 2.
      u32 e1 = fetch16(), e2 = fetch16();
      u32 a1 = r.dar[(e1 >> 12) & 15], a2 = r.dar[(e2 >> 12) & 15];
      u32 v1 = rd(a1, sz), v2 = rd(a2, sz);
      u32& c1 = D(e1 & 7);
      u32& c2 = D(e2 & 7);
      cmp(c1, v1, sz);
      // The second pair is compared only when the first matched, so Z ends up set only if both
      // did, and the flags come from the comparison that decided.
      if (r.z) cmp(c2, v2, sz);
      // Both updates are written or neither is. On a mismatch both compare registers receive the
      // current memory values, ready for the program's next attempt.
      if (r.z) {
        wr(a1, sz, D(e1 >> 6));
        wr(a2, sz, D(e2 >> 6));
      } else {
        c1 = (c1 & ~sz_mask(sz)) | v1;
        c2 = (c2 & ~sz_mask(sz)) | v2;
      }
      return;
    }
    if (kind >= 5 && (op & 0x3F) != 0x3C) {  // CAS
      int sz = kind == 5 ? 0 : kind == 6 ? 1 : 2;
      u32 ext = fetch16();
      if (mode < 2 || (mode == 7 && reg > 1)) { illegal(op); return; }
      Ea e = ea(mode, reg, sz);
      u32 v = rd(e.addr, sz);
      // A reference, because on a mismatch the compare register receives the value found in
      // memory.
      u32& dc = D(ext & 7);
      cmp(dc, v, sz);
      if (r.z) wr(e.addr, sz, D(ext >> 6));
      else dc = (dc & ~sz_mask(sz)) | v;
      return;
    }
    illegal(op);
    return;
  }
  int sz = szf;
  // The immediate addressing code marks a CCR or SR operation: byte size changes only the flags,
  // word size the whole status register, which needs supervisor state.
  if ((op & 0x3F) == 0x3C && (kind == 0 || kind == 1 || kind == 5)) {  // to CCR / SR
    if (sz == 0) {
      u32 v = fetch16() & 0xFF;
      u32 c = ccr();
      set_ccr(kind == 0 ? c | v : kind == 1 ? c & v : c ^ v);
      return;
    }
    if (sz == 1) {
      if (!need_super()) return;
      u32 v = fetch16();
      u32 s = sr();
      // Going through set_sr means that clearing S here switches A7 to the user stack at once.
      set_sr(kind == 0 ? s | v : kind == 1 ? s & v : s ^ v);
      return;
    }
    illegal(op);
    return;
  }
  if (kind == 7) {  // MOVES
    if (!need_super()) return;
    u32 ext = fetch16();
    Ea e = ea(mode, reg, sz);
    // Bit 11 of the extension word gives the direction and its top four bits the register. A load
    // into an address register is sign-extended; a data register keeps its upper part.
    if (ext & 0x800) put(e, sz, r.dar[ext >> 12]);
    else {
      u32 v = get(e, sz);
      if (ext & 0x8000) A(ext >> 12) = sext(v, sz);
      else D(ext >> 12) = (D(ext >> 12) & ~sz_mask(sz)) | v;
    }
    return;
  }
  // Only the compare, kind 6, may take a PC-relative operand, since it writes nothing back.
  if (kind == 4 || !valid(mode, reg, false, kind == 6 && mode == 7 && reg <= 3)) { illegal(op); return; }
  // The immediate comes before the operand's extension words in the stream, so these two lines
  // can't be swapped.
  u32 imm = fetch_imm(sz);
  Ea e = ea(mode, reg, sz);
  u32 d = get(e, sz);
  switch (kind) {
    case 0: d |= imm; logic(d, sz); put(e, sz, d); break;
    case 1: d &= imm; logic(d, sz); put(e, sz, d); break;
    case 2: put(e, sz, sub(imm, d, sz, 0, false)); break;
    case 3: put(e, sz, add(imm, d, sz, 0, false)); break;
    case 5: d ^= imm; logic(d, sz); put(e, sz, d); break;
    default: cmp(imm, d, sz); break;
  }
}

void Cpu::movem(u32 op) {
  int sz = (op & 0x40) ? 2 : 1;
  int mode = (op >> 3) & 7, reg = op & 7;
  bool to_regs = op & 0x400;
  // The register list directly follows the opcode, ahead of any words that ea() fetches.
  u32 mask = fetch16();
  int step = sz_bytes(sz);
  if (!to_regs) {
    if (mode < 2 || mode == 3 || (mode == 7 && reg > 1)) { illegal(op); return; }
    // In this form the list is reversed: bit 0 is A7 and bit 15 is D0. Storing downwards in that
    // order leaves D0 at the lowest address, the same layout as the other modes produce.
    if (mode == 4) {
      u32 a = A(reg);
      for (int i = 0; i < 16; ++i)
        if (mask & (1u << i)) {
          a -= step;
          int rn = 15 - i;
          // the 68020 stores its own address register already decremented once
          u32 v = rn == 8 + reg ? A(reg) - u32(step) : r.dar[rn];
          wr(a, sz, v);
        }
      // The address register is written only after the last store, because the loop may have to
      // store its original value.
      A(reg) = a;
      return;
    }
    Ea e = ea(mode, reg, sz);
    u32 a = e.addr;
    for (int i = 0; i < 16; ++i)
      if (mask & (1u << i)) { wr(a, sz, r.dar[i]); a += step; }
    return;
  }
  if (mode < 2 || mode == 4 || (mode == 7 && reg > 3)) { illegal(op); return; }
  u32 a;
  if (mode == 3) a = A(reg);
  else a = ea(mode, reg, sz).addr;
  // Word loads are sign-extended to 32 bits in data registers too, unlike an ordinary word move.
  for (int i = 0; i < 16; ++i)
    if (mask & (1u << i)) { r.dar[i] = sext(rd(a, sz), sz); a += step; }
  // Written after the loop, so when the base register is itself in the list, the final address
  // replaces the value loaded for it.
  if (mode == 3) A(reg) = a;
}

void Cpu::mul_long(u32 op) {
  u32 ext = fetch16();
  int mode = (op >> 3) & 7, reg = op & 7;
  if (!valid(mode, reg, false, true)) { illegal(op); return; }
  u32 s = get(ea(mode, reg, 2), 2);
  u32& dl = D(ext >> 12);
  u32& dh = D(ext);
  bool sign = ext & 0x800;
  r.instr_cycles += 40;
  // The full 64-bit product is formed in both cases; the 32-bit form needs its upper half to
  // detect overflow.
  u64 res = sign ? u64(s64(s32(s)) * s64(s32(dl))) : u64(s) * dl;
  r.c = 0;
  if (ext & 0x400) {
    // The low half is written first: if both fields name the same register, the high half is what
    // remains.
    dl = u32(res);
    dh = u32(res >> 32);
    r.n = (res >> 63) & 1;
    r.z = res == 0;
    r.v = 0;
  } else {
    u32 lo = u32(res);
    r.n = lo >> 31;
    r.z = lo == 0;
    // V tells that the upper half held more than a sign or zero extension. Unsigned 0x10000 times
    // 0x10000 leaves 0 in the register with both Z and V set.
    r.v = sign ? (s64(res) != s64(s32(lo))) : (res >> 32) != 0;
    dl = lo;
  }
}

void Cpu::div_long(u32 op) {
  u32 ext = fetch16();
  int mode = (op >> 3) & 7, reg = op & 7;
  if (!valid(mode, reg, false, true)) { illegal(op); return; }
  u32 s = get(ea(mode, reg, 2), 2);
  int qn = (ext >> 12) & 7, rn = ext & 7;
  bool sign = ext & 0x800;
  // The divisor is tested before anything is written, so the trap leaves quotient and remainder
  // registers as they were.
  if (s == 0) { r.c = 0; exc_next(VEC_ZERO_DIVIDE); return; }
  r.instr_cycles += sign ? 86 : 74;
  r.c = 0;
  if (ext & 0x400) {  // 64-bit dividend Dr:Dq
    u64 dividend = u64(D(rn)) << 32 | D(qn);
    if (sign) {
      s64 a = s64(dividend), b = s32(s);
      // The one quotient that doesn't fit in 64 bits. It must be caught before the division, which
      // is undefined in C++ and stops the process on an x86 host.
      if (b == -1 && a == INT64_MIN) { r.v = 1; return; }
      s64 q = a / b, m = a % b;
      // A quotient wider than 32 bits sets V and returns before the registers are written, so the
      // dividend survives.
      if (q != s64(s32(q))) { r.v = 1; r.n = 1; r.z = 0; return; }
      D(rn) = u32(m); D(qn) = u32(q);
    } else {
      u64 q = dividend / s, m = dividend % s;
      if (q > 0xFFFFFFFFull) { r.v = 1; r.n = 1; r.z = 0; return; }
      D(rn) = u32(m); D(qn) = u32(q);
    }
  } else {
    u32 dd = D(qn);
    u32 q, m;
    if (sign) {
      // Same guard for 32 bits: -2147483648 divided by -1 has no 32-bit result.
      if (s32(s) == -1 && dd == 0x80000000u) { r.v = 1; r.n = 1; r.z = 0; return; }
      q = u32(s32(dd) / s32(s)); m = u32(s32(dd) % s32(s));
    } else { q = dd / s; m = dd % s; }
    // When one register is named for both results, only the quotient is kept.
    if (rn != qn) D(rn) = m;
    D(qn) = q;
  }
  r.v = 0;
  r.n = D(qn) >> 31;
  r.z = D(qn) == 0;
}

bool Cpu::div_word(u32 op, bool sign) {
  int mode = (op >> 3) & 7, reg = op & 7;
  if (!valid(mode, reg, false, true)) { illegal(op); return false; }
  u32 s = get(ea(mode, reg, 1), 1);
  u32& d = D(op >> 9);
  if (s == 0) { r.c = 0; exc_next(VEC_ZERO_DIVIDE); return false; }
  r.instr_cycles += sign ? 52 : 40;
  r.c = 0;
  if (sign) {
    s32 a = s32(d), b = int16_t(s);
    // Division of the smallest number by -1 is undefined in C++, so it is reported as overflow
    // without dividing.
    if (a == INT32_MIN && b == -1) { r.v = 1; r.n = 1; r.z = 0; return true; }
    s32 q = a / b, m = a % b;
    // The quotient has to fit in 16 bits. If it doesn't, the dividend register stays unchanged and
    // V is set.
    if (q != int16_t(q)) { r.v = 1; r.n = 1; r.z = 0; return true; }
    d = u32(m) << 16 | (u32(q) & 0xFFFF);
  } else {
    // Remainder and quotient share the register, with the remainder on top: 17 divided by 5 leaves
    // 0x00020003. The flags below look only at the quotient's 16 bits.
    u32 q = d / s, m = d % s;
    if (q > 0xFFFF) { r.v = 1; r.n = 1; r.z = 0; return true; }
    d = m << 16 | q;
  }
  r.v = 0;
  r.n = (d >> 15) & 1;
  r.z = (d & 0xFFFF) == 0;
  return true;
}

// Line 4 by the opcode's bits 8-11; with bit 8 set, LEA, EXTB and CHK.
void Cpu::op_line4(u32 op) {
  if (op & 0x100) { op_line4_lea_chk(op); return; }
  int szf = (op >> 6) & 3;
  switch ((op >> 8) & 0xF) {
    case 0x0: case 0x2: case 0x4: case 0x6: op_line4_single(op); return;
    case 0x8: op_line4_nbcd_ext(op); return;
    case 0xA: op_line4_tst(op); return;
    case 0xC:
      // Size bits 0 and 1 are the long multiply and divide; 2 and 3 are MOVEM from memory, word
      // and long.
      if (szf == 0) { mul_long(op); return; }
      if (szf == 1) { div_long(op); return; }
      movem(op);
      return;
    case 0xE: op_line4_control(op); return;
    default: illegal(op); return;
  }
}

// LEA and EXTB.L; CHK.W and CHK.L.
void Cpu::op_line4_lea_chk(u32 op) {
  int mode = (op >> 3) & 7, reg = op & 7;
  if ((op & 0x1C0) == 0x1C0) {  // LEA / EXTB
    // EXTB.L occupies the encodings that would be a LEA from a data register, so it must be
    // recognised before LEA's mode check rejects them.
    if (op == (0x49C0 | u32(reg))) { D(reg) = sext(D(reg), 0); logic(D(reg), 2); return; }
    if (mode < 2 || mode == 3 || mode == 4 || (mode == 7 && reg > 3)) { illegal(op); return; }
    // Only the address is computed: the operand isn't read and the flags don't change.
    A(op >> 9) = ea(mode, reg, 2).addr;
    return;
  }
  if ((op & 0x1C0) == 0x180 || (op & 0x1C0) == 0x100) {  // CHK.W / CHK.L
    int sz = (op & 0x80) ? 1 : 2;
    if (!valid(mode, reg, false, true)) { illegal(op); return; }
    // Value and bound are compared as signed numbers of the operand size. A value equal to the
    // bound passes; a negative one traps whatever the bound is.
    s32 bound = s32(sext(get(ea(mode, reg, sz), sz), sz));
    s32 v = s32(sext(D(op >> 9), sz));
    r.z = v == 0;
    r.v = r.c = 0;
    if (v < 0) { r.n = 1; exc_next(VEC_CHK); }
    else if (v > bound) { r.n = 0; exc_next(VEC_CHK); }
    return;
  }
  illegal(op);
}

// 0x40-0x46: NEGX, CLR, NEG and NOT; with size bits 3, the moves from and
// to SR and CCR.
void Cpu::op_line4_single(u32 op) {
  int mode = (op >> 3) & 7, reg = op & 7;
  // This local hides the member function of the same name, which is why the subtractions below are
  // written `this->sub`.
  u32 sub = (op >> 8) & 0xF;
  int szf = (op >> 6) & 3;
  if (szf == 3) {
    if (sub == 0) {  // MOVE from SR
      // The privilege test precedes the address check, so user code gets a privilege violation
      // here even with an invalid mode.
      if (!need_super()) return;
      if (!valid(mode, reg, false, false)) { illegal(op); return; }
      put(ea(mode, reg, 1), 1, sr());
    } else if (sub == 2) {  // MOVE from CCR
      if (!valid(mode, reg, false, false)) { illegal(op); return; }
      put(ea(mode, reg, 1), 1, ccr());
    } else if (sub == 4) {  // MOVE to CCR
      if (!valid(mode, reg, false, true)) { illegal(op); return; }
      set_ccr(get(ea(mode, reg, 1), 1));
    } else {  // MOVE to SR
      if (!need_super()) return;
      if (!valid(mode, reg, false, true)) { illegal(op); return; }
      set_sr(get(ea(mode, reg, 1), 1));
    }
    return;
  }
  if (!valid(mode, reg, false, false)) { illegal(op); return; }
  Ea e = ea(mode, reg, szf);
  // CLR doesn't read its operand, so no read access reaches the bus.
  u32 d = sub == 2 ? 0 : get(e, szf);
  switch (sub) {
    // NEGX computes 0 minus the operand minus X and can only clear Z. NEG further down is the same
    // subtraction without X and sets Z normally.
    case 0: put(e, szf, this->sub(d, 0, szf, r.x, true)); break;
    case 2: put(e, szf, 0); r.n = r.v = r.c = 0; r.z = 1; break;
    case 4: put(e, szf, this->sub(d, 0, szf, 0, false)); break;
    default: put(e, szf, ~d); logic(~d, szf); break;
  }
}

// 0x48: NBCD and LINK.L, SWAP, BKPT and PEA, EXT and MOVEM to memory.
void Cpu::op_line4_nbcd_ext(u32 op) {
  int mode = (op >> 3) & 7, reg = op & 7;
  int szf = (op >> 6) & 3;
  if (szf == 0) {
    if (mode == 1) {  // LINK.L
      // The old register is pushed and the stack pointer after that push becomes the frame
      // pointer. A negative displacement then reserves room for local variables below it.
      u32 d = fetch32();
      push32(A(reg));
      A(reg) = r.dar[15];
      r.dar[15] += d;
      return;
    }
    if (!valid(mode, reg, false, false)) { illegal(op); return; }
    Ea e = ea(mode, reg, 0);
    // Forms the ten's complement: with X clear, 0x25 becomes 0x75 and C and X are set for the next
    // digits.
    put(e, 0, bcd_sub(get(e, 0), 0));
    return;
  }
  if (mode == 1 && szf == 0) return;
  if (szf == 1) {
    if (mode == 0) { u32& d = D(reg); d = d >> 16 | d << 16; logic(d, 2); return; }
    if (mode == 1) { illegal(op); return; }  // BKPT
    if (mode == 2 || mode == 5 || mode == 6 || (mode == 7 && reg <= 3)) { push32(ea(mode, reg, 2).addr); return; }
    illegal(op);
    return;
  }
  if (mode == 0) {
    u32& d = D(reg);
    // Size bits 2 extend the low byte to a word and leave the upper half of the register; size
    // bits 3 extend the low word to a long.
    if (szf == 2) { d = (d & 0xFFFF0000u) | (sext(d, 0) & 0xFFFF); logic(d, 1); }
    else { d = sext(d, 1); logic(d, 2); }
    return;
  }
  movem(op);
}

// 0x4A: TST, TAS, ILLEGAL and BGND.
void Cpu::op_line4_tst(u32 op) {
  int mode = (op >> 3) & 7, reg = op & 7;
  int szf = (op >> 6) & 3;
  // Goes straight to the exception, past the illegal-instruction hook. This opcode and the next
  // would otherwise decode as TAS with an operand mode that TAS doesn't allow, so both are tested
  // first.
  if (op == 0x4AFC) { exc_here(VEC_ILLEGAL); return; }
  if (op == 0x4AFA) { if (r.bgnd) r.bgnd(&r); else illegal(op); return; }
  if (szf == 3) {  // TAS
    if (!valid(mode, reg, false, false)) { illegal(op); return; }
    Ea e = ea(mode, reg, 0);
    u32 v = get(e, 0);
    // The flags show the byte as it was before bit 7 is set, which is how a program learns whether
    // the lock was free.
    logic(v, 0);
    put(e, 0, v | 0x80);
    return;
  }
  if (!valid(mode, reg, szf != 0, true)) { illegal(op); return; }
  logic(get(ea(mode, reg, szf), szf), szf);
}

// 0x4E: JSR and JMP; with size bits 1, the control instructions.
void Cpu::op_line4_control(u32 op) {
  int mode = (op >> 3) & 7, reg = op & 7;
  int szf = (op >> 6) & 3;
  if (szf == 1) { op_line4_system(op); return; }
  if (szf < 2 || mode < 2 || mode == 3 || mode == 4 || (mode == 7 && reg > 3)) { illegal(op); return; }
  // Worked out before the push, so a target relative to A7 uses the stack pointer as it was before
  // the call. It also moves pc past the extension words, which makes pc the return address.
  u32 target = ea(mode, reg, 2).addr;
  if (szf == 2) push32(r.pc);
  r.pc = target;
  r.instr_cycles += kRefill;
}

// 0x4E40-0x4E7F: TRAP, LINK.W, UNLK, MOVE USP, RESET, NOP, STOP, RTE, RTD,
// RTS, TRAPV, RTR and MOVEC.
void Cpu::op_line4_system(u32 op) {
  int reg = op & 7;
  // The vectors 32 to 47 are used. The pc after the TRAP is stacked, so the handler returns to the
  // next instruction.
  if ((op & 0x30) == 0) { exception(VEC_TRAP0 + (op & 15), r.pc); return; }
  if ((op & 0x38) == 0x10) {  // LINK.W
    push32(A(reg));
    A(reg) = r.dar[15];
    r.dar[15] += sext(fetch16(), 1);
    return;
  }
  if ((op & 0x38) == 0x18) {  // UNLK
    // Takes the stack back to the frame pointer, dropping the local variables whatever their size,
    // and then restores the caller's frame pointer.
    r.dar[15] = A(reg);
    A(reg) = pop32();
    return;
  }
  if ((op & 0x30) == 0x20) {  // MOVE USP
    if (!need_super()) return;
    // The check above ensures supervisor state, in which the user stack pointer is parked in slot
    // 0. Bit 3 of the opcode gives the direction.
    if (op & 8) A(reg) = r.sp[0];
    else r.sp[0] = A(reg);
    return;
  }
  switch (op) {
    case 0x4E70: if (!need_super()) return; if (r.reset_instr) r.reset_instr(&r); r.instr_cycles += 132; return;
    case 0x4E71: return;
    case 0x4E72: {
      if (!need_super()) return;
      u32 v = fetch16();
      // The new SR also carries the interrupt mask, which decides what can end the stop.
      // m68k_execute reports its whole budget as used until such an interrupt arrives.
      set_sr(v);
      r.stopped = 1;
      return;
    }
    case 0x4E73: {
      if (!need_super()) return;
      // Goes round again only for a format 1 frame. Restoring that frame's SR switches to the
      // master stack, and the next pass pops the real frame from there.
      for (;;) {
        u32 nsr = pop16();
        u32 npc = pop32();
        u32 fv = pop16();
        u32 fmt = fv >> 12;
        // Skips the instruction address that a format 2 frame carries beyond the basic eight
        // bytes.
        if (fmt == 2) r.dar[15] += 4;
        else if (fmt != 0 && fmt != 1) {
          // An unsupported format puts back the eight bytes already popped, so that the bad frame
          // remains intact beneath the one for the format error.
          r.dar[15] -= 8;
          exc_here(VEC_FORMAT);
          return;
        }
        // Only after the whole frame has been popped: set_sr may switch A7 to another stack.
        set_sr(nsr);
        r.pc = npc;
        if (fmt != 1) break;
      }
      return;
    }
    // After popping the return address it drops `d` more bytes, the arguments the caller pushed.
    case 0x4E74: { u32 d = sext(fetch16(), 1); r.pc = pop32(); r.dar[15] += d; r.instr_cycles += kRefill; return; }
    case 0x4E75: r.pc = pop32(); r.instr_cycles += kRefill; return;
    case 0x4E76: if (r.v) exc_next(VEC_TRAPV); return;
    // Only the flag bits of the popped word are used, so RTR can't change the mode and needs no
    // privilege.
    case 0x4E77: set_ccr(pop16()); r.pc = pop32(); r.instr_cycles += kRefill; return;
    case 0x4E7A: case 0x4E7B: op_movec(op); return;
    default: illegal(op); return;
  }
}

// MOVEC in both directions, the stack pointers by which one is active.
void Cpu::op_movec(u32 op) {
  if (!need_super()) return;
  u32 ext = fetch16();
  // The top four bits of the extension word name any of the sixteen registers, with address
  // registers following the data registers as in dar[].
  u32& rr = r.dar[ext >> 12];
  u32* cr = nullptr;
  u32 usp = 0, isp = 0;
  switch (ext & 0xFFF) {
    case 0x000: cr = &r.sfc; break;
    case 0x001: cr = &r.dfc; break;
    case 0x002: cr = &r.cacr; break;
    case 0x801: cr = &r.vbr; break;
    case 0x802: cr = &r.caar; break;
    case 0x800: usp = 1; break;
    // Neither marker is set for the master stack pointer, so the slot selection below falls
    // through to 3.
    case 0x803: break;
    case 0x804: isp = 1; break;
    default: illegal(op); return;
  }
  if (cr) {
    // The two function code registers hold three bits; the others take the value whole.
    if (op & 1) *cr = rr & ((ext & 0xFFF) <= 1 ? 7u : 0xFFFFFFFFu);
    else rr = *cr;
    return;
  }
  int slot = usp ? 0 : isp ? 2 : 3;
  // The active stack pointer lives in dar[15] and its slot in sp[] is out of date until the next
  // mode switch. Reading or writing the slot instead would return an old value or lose the new
  // one.
  int active = r.s * 2 + (r.s ? r.m : 0);
  if (op & 1) { if (slot == active) r.dar[15] = rr; else r.sp[slot] = rr; }
  else rr = slot == active ? r.dar[15] : r.sp[slot];
}

void Cpu::op_line5(u32 op) {
  int mode = (op >> 3) & 7, reg = op & 7;
  int szf = (op >> 6) & 3;
  if (szf == 3) {
    int cc = (op >> 8) & 15;
    if (mode == 1) {  // DBcc
      s32 disp = int16_t(fetch16());
      // A true condition ends the loop without counting. Otherwise the low word is decremented and
      // the branch is taken until it passes 0 to 0xFFFF, so a counter of 2 gives three rounds.
      if (!cond(cc)) {
        u32 w = (D(reg) - 1) & 0xFFFF;
        D(reg) = (D(reg) & 0xFFFF0000u) | w;
        // The displacement counts from its own word, at ppc plus 2.
        if (w != 0xFFFF) { r.pc = r.ppc + 2 + u32(disp); r.instr_cycles += kRefill; }
      }
      return;
    }
    if (mode == 7 && reg >= 2) {  // TRAPcc
      // The optional operand is only skipped here. It has to be consumed either way, so that the
      // next instruction is found and the trap stacks the right pc.
      if (reg == 2) fetch16();
      else if (reg == 3) fetch32();
      else if (reg != 4) { illegal(op); return; }
      if (cond(cc)) exc_next(VEC_TRAPV);
      return;
    }
    if (!valid(mode, reg, false, false)) { illegal(op); return; }
    put(ea(mode, reg, 0), 0, cond(cc) ? 0xFF : 0);
    return;
  }
  u32 q = (op >> 9) & 7;
  // The three-bit field holds 1 to 7 directly, and 0 stands for 8.
  if (q == 0) q = 8;
  if (mode == 1) {
    if (szf == 0) { illegal(op); return; }
    // Address registers are changed in full whatever the size, and the flags stay as they were.
    A(reg) = (op & 0x100) ? A(reg) - q : A(reg) + q;
    return;
  }
  if (!valid(mode, reg, false, false)) { illegal(op); return; }
  Ea e = ea(mode, reg, szf);
  u32 d = get(e, szf);
  put(e, szf, (op & 0x100) ? sub(q, d, szf, 0, false) : add(q, d, szf, 0, false));
}

// ADD / SUB families (lines 9 and D).
void Cpu::op_arith(u32 op) {
  bool is_add = (op >> 12) == 0xD;
  int mode = (op >> 3) & 7, reg = op & 7, dn = (op >> 9) & 7;
  int opm = (op >> 6) & 7;
  if (opm == 3 || opm == 7) {  // ADDA / SUBA
    int sz = opm == 3 ? 1 : 2;
    if (!valid(mode, reg, true, true)) { illegal(op); return; }
    // Word sources are sign-extended and the full address register takes part. No flags change.
    u32 s = sext(get(ea(mode, reg, sz), sz), sz);
    A(dn) = is_add ? A(dn) + s : A(dn) - s;
    return;
  }
  int sz = opm & 3;
  if (opm & 4) {
    // A register destination would be pointless in the to-memory direction, so modes 0 and 1
    // encode the extended forms: 0 between data registers, 1 between two pre-decremented memory
    // operands.
    if (mode <= 1) {  // ADDX / SUBX
      if (mode == 0) {
        u32 s = D(reg), d = D(dn);
        u32 res = is_add ? add(s, d, sz, r.x, true) : this->sub(s, d, sz, r.x, true);
        D(dn) = (D(dn) & ~sz_mask(sz)) | res;
      } else {
        // The source register is decremented and read first. If both fields name the same
        // register, the destination is then the item just below the source.
        Ea es = ea(4, reg, sz);
        u32 s = get(es, sz);
        Ea ed = ea(4, dn, sz);
        u32 d = get(ed, sz);
        put(ed, sz, is_add ? add(s, d, sz, r.x, true) : this->sub(s, d, sz, r.x, true));
      }
      return;
    }
    if (!valid(mode, reg, false, false)) { illegal(op); return; }
    // One Ea serves the read and the write, so a pre-decrement or post-increment happens once.
    Ea e = ea(mode, reg, sz);
    u32 d = get(e, sz);
    put(e, sz, is_add ? add(D(dn), d, sz, 0, false) : this->sub(D(dn), d, sz, 0, false));
    return;
  }
  if (!valid(mode, reg, sz != 0, true)) { illegal(op); return; }
  u32 s = get(ea(mode, reg, sz), sz);
  u32 res = is_add ? add(s, D(dn), sz, 0, false) : this->sub(s, D(dn), sz, 0, false);
  D(dn) = (D(dn) & ~sz_mask(sz)) | res;
}

// OR / DIV / SBCD / PACK / UNPK (line 8) and AND / MUL / ABCD / EXG (line C).
void Cpu::op_line8C(u32 op) {
  bool is_and = (op >> 12) == 0xC;
  int mode = (op >> 3) & 7, reg = op & 7, dn = (op >> 9) & 7;
  int opm = (op >> 6) & 7;
  if (opm == 3 || opm == 7) {
    bool sign = opm == 7;
    if (!is_and) { div_word(op, sign); return; }
    if (!valid(mode, reg, false, true)) { illegal(op); return; }
    u32 s = get(ea(mode, reg, 1), 1);
    u32& d = D(dn);
    r.instr_cycles += 24;
    // The widest products still fit in 32 bits: 0xFFFF times 0xFFFF is 0xFFFE0001. V and C are
    // therefore simply cleared.
    d = sign ? u32(s32(int16_t(s)) * s32(int16_t(d))) : (s & 0xFFFF) * (d & 0xFFFF);
    logic(d, 2);
    return;
  }
  // AND and OR to memory have no register forms, so modes 0 and 1 are free for the decimal,
  // exchange and packing instructions.
  if (opm >= 4 && mode <= 1) {
    if (opm == 4) {  // ABCD / SBCD
      if (mode == 0) {
        u32 res = is_and ? bcd_add(D(reg) & 0xFF, D(dn) & 0xFF) : bcd_sub(D(reg) & 0xFF, D(dn) & 0xFF);
        D(dn) = (D(dn) & ~0xFFu) | res;
      } else {
        Ea es = ea(4, reg, 0);
        u32 s = get(es, 0);
        Ea ed = ea(4, dn, 0);
        u32 d = get(ed, 0);
        put(ed, 0, is_and ? bcd_add(s, d) : bcd_sub(s, d));
      }
      return;
    }
    if (is_and) {  // EXG
      u32 *x, *y;
      // The three pairings are two data registers, two address registers, or a data register from
      // bits 9 to 11 with an address register from the low bits. All 32 bits are swapped and no
      // flags change.
      if (opm == 5 && mode == 0) { x = &D(dn); y = &D(reg); }
      else if (opm == 5) { x = &A(dn); y = &A(reg); }
      else if (opm == 6 && mode == 1) { x = &D(dn); y = &A(reg); }
      else { illegal(op); return; }
      u32 t = *x; *x = *y; *y = t;
      return;
    }
    if (opm == 5 || opm == 6) {  // PACK / UNPK
      u32 adj = fetch16();
      if (opm == 5) {
        u32 src;
        if (mode == 0) src = D(reg) & 0xFFFF;
        else { u32 lo = get(ea(4, reg, 0), 0); u32 hi = get(ea(4, reg, 0), 0); src = hi << 8 | lo; }
        u32 t = (src + adj) & 0xFFFF;
        // Keeps the low digit of each byte: 0x3432 with an adjustment of 0 packs to 0x42.
        u32 b = ((t >> 4) & 0xF0) | (t & 0x0F);
        if (mode == 0) D(dn) = (D(dn) & ~0xFFu) | b;
        else put(ea(4, dn, 0), 0, b);
      } else {
        u32 src = mode == 0 ? D(reg) & 0xFF : get(ea(4, reg, 0), 0);
        // Spreads the two digits over two bytes and then adds the adjustment. From 0x42, an
        // adjustment of 0x3030 gives 0x3432, the ASCII characters 4 and 2.
        u32 t = (((src & 0xF0) << 4) | (src & 0x0F)) + adj;
        t &= 0xFFFF;
        if (mode == 0) D(dn) = (D(dn) & ~0xFFFFu) | t;
        else { put(ea(4, dn, 0), 0, t); put(ea(4, dn, 0), 0, t >> 8); }
      }
      return;
    }
    illegal(op);
    return;
  }
  int sz = opm & 3;
  if (opm & 4) {
    if (!valid(mode, reg, false, false)) { illegal(op); return; }
    Ea e = ea(mode, reg, sz);
    u32 v = is_and ? get(e, sz) & D(dn) : get(e, sz) | D(dn);
    logic(v, sz);
    put(e, sz, v);
    return;
  }
  if (!valid(mode, reg, false, true)) { illegal(op); return; }
  u32 s = get(ea(mode, reg, sz), sz);
  u32 v = is_and ? s & D(dn) : s | D(dn);
  logic(v, sz);
  D(dn) = (D(dn) & ~sz_mask(sz)) | (v & sz_mask(sz));
}

void Cpu::op_lineB(u32 op) {
  int mode = (op >> 3) & 7, reg = op & 7, dn = (op >> 9) & 7;
  int opm = (op >> 6) & 7;
  if (opm == 3 || opm == 7) {  // CMPA
    int sz = opm == 3 ? 1 : 2;
    if (!valid(mode, reg, true, true)) { illegal(op); return; }
    u32 s = sext(get(ea(mode, reg, sz), sz), sz);
    // The comparison covers 32 bits even for CMPA.W, whose source is sign-extended first.
    cmp(s, A(dn), 2);
    return;
  }
  int sz = opm & 3;
  if (opm & 4) {
    if (mode == 1) {  // CMPM
      // Source before destination, both with post-increment: when both name the same register, the
      // destination is the item after the source.
      u32 s = get(ea(3, reg, sz), sz);
      u32 d = get(ea(3, dn, sz), sz);
      cmp(s, d, sz);
      return;
    }
    // Unlike AND and OR, exclusive or from a register accepts a data register as destination, so
    // mode 0 passes here.
    if (!valid(mode, reg, false, false)) { illegal(op); return; }
    Ea e = ea(mode, reg, sz);
    u32 v = get(e, sz) ^ D(dn);
    logic(v, sz);
    put(e, sz, v);
    return;
  }
  if (!valid(mode, reg, sz != 0, true)) { illegal(op); return; }
  cmp(get(ea(mode, reg, sz), sz), D(dn), sz);
}

// Shared by the register and memory shifts. Types are 0 arithmetic, 1 logical, 2 rotate through X
// and 3 rotate. The first three move one bit per round, so the last bit shifted out is at hand for
// C and X even when the count exceeds the operand's width.
void Cpu::shift(u32 type, bool left, int sz, u32 cnt, const Ea& e) {
  u32 m = sz_mask(sz), msb = sz_msb(sz);
  int bits = sz_bytes(sz) * 8;
  u32 v = get(e, sz);
  r.v = 0;
  // A zero count, possible when it comes from a register, leaves X alone. C is cleared, except
  // that a rotate through X copies X into it.
  if (cnt == 0) {
    r.c = type == 2 ? r.x : 0;
    nz(v, sz);
    put(e, sz, v);
    return;
  }
  u32 c = 0;
  switch (type) {
    case 0:  // arithmetic
      if (left) {
        u32 vflag = 0;
        for (u32 i = 0; i < cnt; ++i) {
          c = (v & msb) ? 1 : 0;
          u32 nv = (v << 1) & m;
          // V remembers whether the sign changed in any of the steps, not just between start and
          // end. A byte 0x40 shifted left twice ends as 0 but has V set, because it passed through
          // 0x80.
          if ((nv ^ v) & msb) vflag = 1;
          v = nv;
        }
        r.v = vflag;
      } else {
        // The top bit is put back in each step, so a negative number stays negative and ends at
        // all ones for large counts.
        for (u32 i = 0; i < cnt; ++i) { c = v & 1; v = (v >> 1) | (v & msb); }
      }
      r.x = c;
      break;
    case 1:  // logical
      for (u32 i = 0; i < cnt; ++i) {
        if (left) { c = (v & msb) ? 1 : 0; v = (v << 1) & m; }
        else { c = v & 1; v >>= 1; }
      }
      r.x = c;
      break;
    case 2: {  // rotate through X
      // X acts as one more bit of the operand: the bit leaving in one round enters at the other
      // end in the next.
      u32 x = r.x;
      for (u32 i = 0; i < cnt; ++i) {
        if (left) { c = (v & msb) ? 1 : 0; v = ((v << 1) | x) & m; }
        else { c = v & 1; v = (v >> 1) | (x ? msb : 0); }
        x = c;
      }
      r.x = x;
      c = x;
      break;
    }
    default: {  // rotate
      // Full turns are dropped, and k equal to 0 is kept apart because shifting a long by 32 is
      // undefined in C++. C still gets the last bit moved: the one now in bit 0 after a left
      // rotate, in the top bit after a right one. X isn't affected.
      u32 k = cnt % u32(bits);
      if (left) v = k ? ((v << k) | (v >> (bits - int(k)))) & m : v;
      else v = k ? ((v >> k) | (v << (bits - int(k)))) & m : v;
      c = left ? v & 1 : (v & msb ? 1 : 0);
      break;
    }
  }
  r.c = c;
  nz(v, sz);
  put(e, sz, v);
}

// Handles the eight bit field instructions in two ways: a data register is rotated until the field
// is at the top, memory is gathered into a 64-bit window. Kinds 2, 4, 6 and 7 change the field; 1,
// 3 and 5 deliver a result to a register afterwards.
void Cpu::bitfield(u32 op) {
  int mode = (op >> 3) & 7, reg = op & 7;
  u32 kind = (op >> 8) & 7;
  u32 ext = fetch16();
  bool readonly = kind == 0 || kind == 1 || kind == 3 || kind == 5;
  // Forms that only read may use PC-relative operands; those that write may not.
  if (mode == 1 || mode == 3 || mode == 4 || (mode == 7 && (readonly ? reg > 3 : reg > 1))) { illegal(op); return; }
  r.instr_cycles += 6;
  // An offset from a register is a signed 32-bit number, so a field in memory may start far before
  // or after the address. One in the extension word is 0 to 31.
  s32 offset = (ext & 0x800) ? s32(D(ext >> 6)) : s32((ext >> 6) & 31);
  u32 width = (ext & 0x20) ? D(ext) & 31 : ext & 31;
  // A width of 0 means the full 32 bits. This also keeps the `32 - width` shifts below the word
  // size.
  if (width == 0) width = 32;
  u32 field, msbit;
  if (mode == 0) {
    // Within a register the offset counts modulo 32 from the top bit, and a field that runs past
    // bit 0 continues at bit 31. The rotation makes such a field contiguous.
    u32 off = u32(offset) & 31;
    u32 data = D(reg);
    u32 rot = (data << off) | (off ? data >> (32 - off) : 0);  // field at the top
    field = rot >> (32 - width);
    msbit = rot >> 31;
    r.n = msbit; r.z = field == 0; r.v = r.c = 0;
    u32 fmask = width == 32 ? 0xFFFFFFFFu : ((1u << width) - 1) << (32 - width);
    u32 newrot = rot;
    switch (kind) {
      case 2: newrot = rot ^ fmask; break;
      case 4: newrot = rot & ~fmask; break;
      case 6: newrot = rot | fmask; break;
      case 7: {
        u32 ins = D(ext >> 12) & (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1);
        newrot = (rot & ~fmask) | (ins << (32 - width));
        // For an insertion the flags describe the inserted value, replacing those of the old field
        // set above.
        r.n = (ins >> (width - 1)) & 1; r.z = ins == 0;
        break;
      }
      default: break;
    }
    // Rotates the other way to bring the bits back to their places; an offset of 0 avoids an
    // undefined shift by 32.
    if (newrot != rot || kind == 7) D(reg) = (newrot >> off) | (off ? newrot << (32 - off) : 0);
  } else {
    u32 base = ea(mode, reg, 0).addr;
    // The shift rounds towards minus infinity, which matches the masked bit number below: offset
    // -1 is bit 7 of the byte before the address, counted from that byte's top bit.
    base += u32(offset >> 3);
    u32 bo = u32(offset) & 7;
    // Only bytes that contain part of the field are accessed. A 32-bit field starting at bit 7
    // touches five of them, the most possible, which is why the window has 64 bits.
    u32 nbytes = (bo + width + 7) / 8;
    u64 raw = 0;
    // The first byte goes to the top of the window, so bit offsets count down from bit 63 and the
    // field ends `64 - bo - width` bits above bit 0.
    for (u32 i = 0; i < nbytes; ++i) raw |= u64(rd(base + i, 0)) << (56 - 8 * i);
    u64 fmask = (width == 32 ? 0xFFFFFFFFull : ((1ull << width) - 1)) << (64 - bo - width);
    field = u32((raw & fmask) >> (64 - bo - width));
    msbit = (field >> (width - 1)) & 1;
    r.n = msbit; r.z = field == 0; r.v = r.c = 0;
    u64 nraw = raw;
    switch (kind) {
      case 2: nraw = raw ^ fmask; break;
      case 4: nraw = raw & ~fmask; break;
      case 6: nraw = raw | fmask; break;
      case 7: {
        u32 ins = D(ext >> 12) & (width == 32 ? 0xFFFFFFFFu : (1u << width) - 1);
        nraw = (raw & ~fmask) | (u64(ins) << (64 - bo - width));
        r.n = (ins >> (width - 1)) & 1; r.z = ins == 0;
        break;
      }
      default: break;
    }
    // Testing and extracting forms must not write: their operand may be read-only.
    if (kind == 2 || kind == 4 || kind == 6 || kind == 7)
      for (u32 i = 0; i < nbytes; ++i) wr(base + i, 0, u32(nraw >> (56 - 8 * i)) & 0xFF);
  }
  switch (kind) {
    case 1: D(ext >> 12) = field; break;
    // Moves the field to the top as an unsigned value and shifts back as a signed one, which
    // copies its first bit over the upper part.
    case 3: D(ext >> 12) = width == 32 ? field : u32(s32(field << (32 - width)) >> (32 - width)); break;
    // Looks for the first set bit from the field's top. The answer is an offset on the same scale
    // as the operand's; when no bit is set it is the offset plus the width, just past the field.
    case 5: {
      u32 n = 0;
      while (n < width && !((field >> (width - 1 - n)) & 1)) ++n;
      D(ext >> 12) = (mode == 0 ? u32(offset) & 31 : u32(offset)) + n;
      break;
    }
    default: break;
  }
}

void Cpu::op_lineE(u32 op) {
  int szf = (op >> 6) & 3;
  if (szf == 3) {
    if (op & 0x800) { bitfield(op); return; }
    int mode = (op >> 3) & 7, reg = op & 7;
    // The memory form shifts a word by exactly one bit and needs an operand that can be written.
    if (mode < 2 || (mode == 7 && reg > 1)) { illegal(op); return; }
    Ea e = ea(mode, reg, 1);
    shift((op >> 9) & 3, op & 0x100, 1, 1, e);
    return;
  }
  u32 cnt = (op >> 9) & 7;
  // A count from a register is taken modulo 64, so it may be 0 or exceed the operand's width. An
  // immediate count is 1 to 8, with 0 standing for 8.
  if (op & 0x20) cnt = D(cnt) & 63;
  else if (cnt == 0) cnt = 8;
  shift((op >> 3) & 3, op & 0x100, szf, cnt, Ea{0, int(op & 7), 0, 0});
}


// ---- floating-point unit (68881/68882 register model on the host's long double) ----

enum : u32 { FPCC_N = 1u << 27, FPCC_Z = 1u << 26, FPCC_I = 1u << 25, FPCC_NAN = 1u << 24 };
// The FPEXC bits form the FPSR byte that each arithmetic operation replaces; the FPACC bits lie in
// the byte below, to which operations only add.
enum : u32 {
  FPEXC_SNAN = 1u << 14, FPEXC_OPERR = 1u << 13, FPEXC_OVFL = 1u << 12, FPEXC_UNFL = 1u << 11,
  FPEXC_DZ = 1u << 10, FPEXC_INEX2 = 1u << 9, FPEXC_INEX1 = 1u << 8,
  FPACC_IOP = 1u << 7, FPACC_OVFL = 1u << 6, FPACC_UNFL = 1u << 5, FPACC_DZ = 1u << 4, FPACC_INEX = 1u << 3,
};

// Operand size in bytes by the instruction's format field: 0 long, 1 single, 2 extended, 3 packed,
// 4 word, 5 double, 6 byte.
static const int kFmtBytes[8] = {4, 4, 12, 12, 2, 8, 1, 0};

// Replaces the whole condition byte of FPSR and leaves the rest. The sign is taken from the sign
// bit, so minus zero sets both Z and N.
void Cpu::fset_cc(long double v) {
  u32 cc = 0;
  if (std::isnan(v)) cc |= FPCC_NAN;
  else if (std::isinf(v)) cc |= FPCC_I;
  else if (v == 0) cc |= FPCC_Z;
  if (std::signbit(v)) cc |= FPCC_N;
  r.fpsr = (r.fpsr & 0x00FFFFFFu) | cc;
}

// Only the low four bits of the predicate are used. With the NaN bit set and Z clear, as fset_cc
// leaves them for a NaN, codes 0 to 7 are false and 8 to 15 true, so each test and its opposite
// still differ.
bool Cpu::fcond(u32 c) {
  bool n = r.fpsr & FPCC_N, z = r.fpsr & FPCC_Z, nan = r.fpsr & FPCC_NAN;
  switch (c & 15) {
    case 0: return false;
    case 1: return z;
    case 2: return !(nan || z || n);
    case 3: return z || !(nan || n);
    case 4: return n && !(nan || z);
    case 5: return z || (n && !nan);
    case 6: return !(nan || z);
    case 7: return !nan;
    case 8: return nan;
    case 9: return nan || z;
    case 10: return nan || !(n || z);
    case 11: return nan || z || !n;
    case 12: return nan || (n && !z);
    case 13: return nan || z || n;
    case 14: return !z;
    default: return true;
  }
}

// The mantissa has its integer bit stored at bit 63, so the value is the mantissa times 2 to the
// power of exponent minus 16383 minus 63. Exponent field 0x3FFF with only bit 63 set is 1.0.
static long double from_extended(u32 se, u64 mant) {
  bool neg = se & 0x8000;
  int exp = int(se & 0x7FFF);
  long double v;
  if (exp == 0x7FFF) {
    // The shift drops the integer bit, which doesn't matter here: any fraction bit left makes a
    // NaN, none an infinity.
    v = (mant << 1) ? NAN : INFINITY;
  } else {
    v = std::ldexp(static_cast<long double>(mant), exp - 16383 - 63);
  }
  return neg ? -v : v;
}

static void to_extended(long double v, u32& se, u64& mant) {
  se = std::signbit(v) ? 0x8000 : 0;
  if (std::isnan(v)) { se |= 0x7FFF; mant = 0xFFFFFFFFFFFFFFFFull; return; }
  if (std::isinf(v)) { se |= 0x7FFF; mant = 0; return; }
  if (v == 0) { mant = 0; return; }
  int e;
  // frexp's fraction lies one power of two below the 1.x form of the format, hence the `e - 1`.
  // The number 1.0 comes as 0.5 with e equal to 1 and gives exponent 16383 and only bit 63 set.
  long double f = std::frexp(std::fabs(v), &e);  // [0.5, 1)
  int exp = e - 1 + 16383;
  if (exp <= 0) {  // denormal: the exponent field stays 0
    mant = u64(std::ldexp(f, 63 + exp));
    return;
  }
  se |= u32(exp);
  mant = u64(std::ldexp(f, 64));
}

// Reads an operand in any supported format and widens it to long double. `ok` goes false for
// encodings without a meaning, and the caller then raises the line F exception instead of using
// the 0 returned.
long double Cpu::fread(int mode, int reg, u32 fmt, bool& ok) {
  ok = true;
  // A data register can hold only the formats of four bytes or less.
  if (mode == 0) {
    u32 v = D(reg);
    switch (fmt) {
      case 0: return s32(v);
      case 1: { float f; std::memcpy(&f, &v, 4); return f; }
      case 4: return int16_t(v);
      case 6: return int8_t(v);
      default: ok = false; return 0;
    }
  }
  if (mode == 7 && reg == 4) {
    switch (fmt) {
      case 0: return s32(fetch32());
      case 1: { u32 v = fetch32(); float f; std::memcpy(&f, &v, 4); return f; }
      case 4: return int16_t(fetch16());
      case 6: return int8_t(fetch16());
      case 5: { u64 v = u64(fetch32()) << 32; v |= fetch32(); double d; std::memcpy(&d, &v, 8); return d; }
      // The extended format takes twelve bytes: sign and exponent in the upper half of the first
      // long, an unused half, then the 64-bit mantissa.
      case 2: { u32 se = fetch32() >> 16; u64 m = u64(fetch32()) << 32; m |= fetch32(); return from_extended(se, m); }
      default: ok = false; return 0;
    }
  }
  if (fmt == 3 || fmt == 7 || mode == 1) { ok = false; return 0; }
  int n = kFmtBytes[fmt];
  u32 a;
  // Stepping is done here and not in ea(), because the size code there doesn't cover operands of
  // twelve bytes. A byte through A7 still moves it by 2.
  if (mode == 3) { a = A(reg); A(reg) += (n == 1 && reg == 7) ? 2 : n; }
  else if (mode == 4) { A(reg) -= (n == 1 && reg == 7) ? 2 : n; a = A(reg); }
  else {
    Ea e = ea(mode, reg, 2);
    if (e.kind != 2) { ok = false; return 0; }
    a = e.addr;
  }
  switch (fmt) {
    case 0: return s32(rd(a, 2));
    case 1: { u32 v = rd(a, 2); float f; std::memcpy(&f, &v, 4); return f; }
    case 4: return int16_t(rd(a, 1));
    case 6: return int8_t(rd(a, 0));
    case 5: { u64 v = u64(rd(a, 2)) << 32 | rd(a + 4, 2); double d; std::memcpy(&d, &v, 8); return d; }
    default: { u32 se = rd(a, 1); u64 m = u64(rd(a + 4, 2)) << 32 | rd(a + 8, 2); return from_extended(se, m); }
  }
}

static long double round_int(long double v, u32 fpcr) {
  switch ((fpcr >> 4) & 3) {
    case 1: return std::trunc(v);
    case 2: return std::floor(v);
    case 3: return std::ceil(v);
    // Uses the host's current mode, so a HostRounding for the same FPCR must be in force; both
    // paths that lead here set one up first.
    default: return std::nearbyint(v);
  }
}

// Rounds first and clamps second, so out-of-range values and infinities give the nearest limit:
// 40000 stored as a word becomes 32767. The clamp also keeps the conversion to s64 defined.
static u32 to_int(long double v, u32 fpcr, long double lo, long double hi) {
  if (std::isnan(v)) return u32(s64(hi));
  long double r = round_int(v, fpcr);
  if (r < lo) r = lo;
  if (r > hi) r = hi;
  return u32(s64(r));
}

void Cpu::fwrite(int mode, int reg, u32 fmt, long double v) {
  u32 w32 = 0;
  switch (fmt) {
    case 0: w32 = to_int(v, r.fpcr, -2147483648.0L, 2147483647.0L); break;
    case 1: { float f = float(v); std::memcpy(&w32, &f, 4); break; }
    case 4: w32 = to_int(v, r.fpcr, -32768.0L, 32767.0L) & 0xFFFF; break;
    case 6: w32 = to_int(v, r.fpcr, -128.0L, 127.0L) & 0xFF; break;
    default: break;
  }
  if (mode == 0) {
    int sz = fmt == 6 ? 0 : fmt == 4 ? 1 : 2;
    // Byte and word results leave the upper part of the data register alone.
    D(reg) = (D(reg) & ~sz_mask(sz)) | (w32 & sz_mask(sz));
    return;
  }
  int n = kFmtBytes[fmt];
  u32 a;
  if (mode == 3) { a = A(reg); A(reg) += (n == 1 && reg == 7) ? 2 : n; }
  else if (mode == 4) { A(reg) -= (n == 1 && reg == 7) ? 2 : n; a = A(reg); }
  else a = ea(mode, reg, 2).addr;
  switch (fmt) {
    case 0: case 1: wr(a, 2, w32); break;
    case 4: wr(a, 1, w32); break;
    case 6: wr(a, 0, w32); break;
    case 5: { double d = double(v); u64 b; std::memcpy(&b, &d, 8); wr(a, 2, u32(b >> 32)); wr(a + 4, 2, u32(b)); break; }
    // The second word is padding and is written as zero, which keeps the mantissa at offset 4,
    // where fread looks for it.
    default: { u32 se; u64 m; to_extended(v, se, m); wr(a, 1, se); wr(a + 2, 1, 0); wr(a + 4, 2, u32(m >> 32)); wr(a + 8, 2, u32(m)); break; }
  }
}

static long double fmovecr(u32 k) {
  switch (k) {
    case 0x00: return 3.14159265358979323846264338327950288L;
    case 0x0B: return 0.301029995663981195213738894724493027L;
    case 0x0C: return 2.71828182845904523536028747135266250L;
    case 0x0D: return 1.44269504088896340735992468100189214L;
    case 0x0E: return 0.434294481903251827651128918916605082L;
    case 0x0F: return 0.0L;
    case 0x30: return 0.693147180559945309417232121458176568L;
    case 0x31: return 2.30258509299404568401799145468436421L;
    default:
      // From 0x33 on, the exponent of ten doubles with each step: 0x33 is 10, 0x34 is 100, 0x35 is
      // 10000, up to 10 to the 4096th at 0x3F. 0x32 is 1.
      if (k >= 0x32 && k <= 0x3F) return std::pow(10.0L, k == 0x32 ? 0.0L : std::ldexp(1.0L, int(k) - 0x33));
      return 0.0L;
  }
}

// The FPCR's rounding mode and precision on the host's extended arithmetic
// for one operation: the x87 control word rounds the significand to 24, 53
// or 64 bits and keeps the extended exponent range, as the 68881 does.
class HostRounding {
 public:
  // Holds the host's mode for as long as the object lives, so that each way out of the calling
  // function restores it. The two indices are the raw FPCR fields; precision 3 is treated like
  // extended.
  HostRounding(u32 mode, u32 precision) {
#if defined(__i386__) || defined(__x86_64__)
    static const fpu_control_t rc[4] = {_FPU_RC_NEAREST, _FPU_RC_ZERO, _FPU_RC_DOWN, _FPU_RC_UP};
    static const fpu_control_t pc[4] = {_FPU_EXTENDED, _FPU_SINGLE, _FPU_DOUBLE, _FPU_EXTENDED};
    _FPU_GETCW(m_saved);
    // The extended and round-to-zero constants have all bits of their fields set, so this mask
    // clears both fields while the exception masks stay as they were.
    fpu_control_t cw = fpu_control_t(m_saved & ~fpu_control_t(_FPU_EXTENDED | _FPU_RC_ZERO));
    cw = fpu_control_t(cw | rc[mode & 3] | pc[precision & 3]);
    _FPU_SETCW(cw);
#else
    // Without an x87 unit only the rounding direction can be followed, and the destructor returns
    // to nearest instead of a saved mode.
    static const int rc[4] = {FE_TONEAREST, FE_TOWARDZERO, FE_DOWNWARD, FE_UPWARD};
    (void)precision;
    std::fesetround(rc[mode & 3]);
#endif
  }
  ~HostRounding() {
#if defined(__i386__) || defined(__x86_64__)
    _FPU_SETCW(m_saved);
#else
    std::fesetround(FE_TONEAREST);
#endif
  }
  // A copy would restore the mode a second time, possibly in the middle of another operation, so
  // copying is ruled out.
  HostRounding(const HostRounding&) = delete;
  HostRounding& operator=(const HostRounding&) = delete;

 private:
#if defined(__i386__) || defined(__x86_64__)
  fpu_control_t m_saved = 0;
#endif
};

// Execution time of an FPU operation beyond its bus cycles (the coprocessor's
// typical register-to-register times).
u32 fpu_cycles(u32 opm) {
  switch (opm) {
    case 0x00: case 0x18: case 0x1A: case 0x38: case 0x3A: return 30;  // FMOVE, FABS, FNEG, FCMP, FTST
    case 0x22: case 0x28: return 50;                                  // FADD, FSUB
    case 0x23: case 0x27: return 70;                                  // FMUL, FSGLMUL
    case 0x20: case 0x24: return 100;                                 // FDIV, FSGLDIV
    case 0x04: return 105;                                            // FSQRT
    case 0x01: case 0x03: case 0x1E: case 0x1F: case 0x26: return 55;  // FINT(RZ), FGETEXP/MAN, FSCALE
    case 0x21: case 0x25: return 70;                                  // FMOD, FREM
    default: return 400;                                              // the transcendental functions
  }
}

// The coprocessor line by its type field: the general instructions, the
// conditionals, FBcc, and FSAVE/FRESTORE.
void Cpu::op_fpu(u32 op) {
  int mode = (op >> 3) & 7, reg = op & 7;
  u32 type = (op >> 6) & 7;
  if (type == 2 || type == 3) {  // FBcc
    // As for the integer branches, the displacement counts from just after the opcode word.
    u32 base = r.pc;
    s32 disp = type == 3 ? s32(fetch32()) : int16_t(fetch16());
    if (fcond(op & 0x3F)) r.pc = base + u32(disp);
    return;
  }
  if (type == 1) { op_fpu_cond(op); return; }
  if (type == 4 || type == 5) {  // FSAVE / FRESTORE: an idle machine has a null frame
    if (!need_super()) return;
    Ea e = ea(mode, reg, 2);
    if (type == 4) put(e, 2, 0);
    else get(e, 2);
    return;
  }
  if (type != 0) { illegal(op); return; }
  r.fpiar = r.ppc;
  u32 cmd = fetch16();
  // The top three bits of the command word select the operation's direction: 0 register to
  // register, 2 operand to register, 3 register to operand, 4 and 5 control registers, 6 and 7
  // register lists.
  u32 opclass = cmd >> 13;
  if (opclass == 4 || opclass == 5) { op_fpu_control_move(op, cmd); return; }
  if (opclass == 6 || opclass == 7) { op_fpu_movem(op, cmd); return; }
  if (opclass == 3) {  // FMOVE FPn,<ea>
    u32 fmt = (cmd >> 10) & 7;
    if (fmt == 3 || fmt == 7) { exc_here(VEC_LINE_F); return; }
    // Precision 0 keeps the full significand, so the value is rounded once, by its conversion to
    // the memory format.
    HostRounding rounding((r.fpcr >> 4) & 3, 0);  // a single or double in memory rounds by FPCR's mode
    fwrite(mode, reg, fmt, r.fp[(cmd >> 7) & 7]);
    return;
  }
  op_fpu_arith(op, cmd);
}

// FScc, FDBcc and FTRAPcc.
void Cpu::op_fpu_cond(u32 op) {
  int mode = (op >> 3) & 7, reg = op & 7;
  // For these forms the predicate is in the second word, because the opcode's low bits hold the
  // addressing mode.
  u32 c = fetch16() & 0x3F;
  if (mode == 1) {
    s32 disp = int16_t(fetch16());
    if (!fcond(c)) {
      u32 w = (D(reg) - 1) & 0xFFFF;
      D(reg) = (D(reg) & 0xFFFF0000u) | w;
      // The displacement is the third word of the instruction and counts from its own address, ppc
      // plus 4. The counter works as in DBcc.
      if (w != 0xFFFF) r.pc = r.ppc + 4 + u32(disp);
    }
    return;
  }
  if (mode == 7 && reg >= 2) {
    if (reg == 2) fetch16();
    else if (reg == 3) fetch32();
    if (fcond(c)) exc_next(VEC_TRAPV);
    return;
  }
  put(ea(mode, reg, 0), 0, fcond(c) ? 0xFF : 0);
}

// FMOVE and FMOVEM of the control registers.
void Cpu::op_fpu_control_move(u32 op, u32 cmd) {
  int mode = (op >> 3) & 7, reg = op & 7;
  u32 opclass = cmd >> 13;
  // Bit 2 selects FPCR, bit 1 FPSR and bit 0 FPIAR, which is also their order in memory.
  u32 list = (cmd >> 10) & 7;
  u32* regs[3] = {&r.fpcr, &r.fpsr, &r.fpiar};
  int count = (list >> 2 & 1) + (list >> 1 & 1) + (list & 1);
  if (mode <= 1 || (mode == 7 && reg == 4)) {
    for (int i = 0; i < 3; ++i)
      if (list & (4u >> i)) {
        if (opclass == 4) *regs[i] = mode == 0 ? D(reg) : mode == 1 ? A(reg) : fetch32();
        else if (mode == 0) D(reg) = *regs[i];
        else A(reg) = *regs[i];
      }
    return;
  }
  u32 a;
  // The register moves by the size of the whole list at once, and the transfer then runs upwards
  // in each mode. That keeps the memory layout the same for pre-decrement.
  if (mode == 4) { A(reg) -= 4 * u32(count); a = A(reg); }
  else if (mode == 3) { a = A(reg); A(reg) += 4 * u32(count); }
  else a = ea(mode, reg, 2).addr;
  for (int i = 0; i < 3; ++i)
    if (list & (4u >> i)) {
      if (opclass == 4) *regs[i] = rd(a, 2);
      else wr(a, 2, *regs[i]);
      a += 4;
    }
}

// FMOVEM of the data registers, in the extended format.
void Cpu::op_fpu_movem(u32 op, u32 cmd) {
  int mode = (op >> 3) & 7, reg = op & 7;
  u32 opclass = cmd >> 13;
  // With bit 11 set the list comes from a data register named in bits 4 to 6, so a program can
  // choose the registers at run time.
  u32 list = (cmd & 0x800) ? (D(cmd >> 4) & 0xFF) : cmd & 0xFF;
  bool predec = mode == 4;
  u32 a;
  int count = __builtin_popcount(list);
  if (predec) { A(reg) -= 12 * u32(count); a = A(reg); }
  else if (mode == 3) { a = A(reg); A(reg) += 12 * u32(count); }
  else a = ea(mode, reg, 2).addr;
  // memory holds the registers in ascending order; the list's bit 7 names
  // FP0, or FP7 in the pre-decrement form
  for (int fpn = 0; fpn < 8; ++fpn) {
    bool sel = predec ? (list >> fpn) & 1 : (list >> (7 - fpn)) & 1;
    if (!sel) continue;
    if (opclass == 7) {
      u32 se; u64 m; to_extended(r.fp[fpn], se, m);
      wr(a, 1, se); wr(a + 2, 1, 0); wr(a + 4, 2, u32(m >> 32)); wr(a + 8, 2, u32(m));
    } else {
      u32 se = rd(a, 1); u64 m = u64(rd(a + 4, 2)) << 32 | rd(a + 8, 2);
      r.fp[fpn] = from_extended(se, m);
    }
    a += 12;
  }
}

// The arithmetic: the source from a register or memory (or FMOVECR's
// constant) into FPn under FPCR's rounding, then the condition codes and
// the exception bits from the host's flags.
void Cpu::op_fpu_arith(u32 op, u32 cmd) {
  int mode = (op >> 3) & 7, reg = op & 7;
  u32 opclass = cmd >> 13;
  u32 dst = (cmd >> 7) & 7;
  long double src;
  if (opclass == 0) src = r.fp[(cmd >> 10) & 7];
  else if (opclass == 2) {
    // Format 7 means the constant ROM here and not an operand, so it has to be caught before
    // fread, which rejects that format.
    if (((cmd >> 10) & 7) == 7) {  // FMOVECR
      r.fp[dst] = fmovecr(cmd & 0x7F);
      fset_cc(r.fp[dst]);
      return;
    }
    bool ok;
    src = fread(mode, reg, (cmd >> 10) & 7, ok);
    if (!ok) { exc_here(VEC_LINE_F); return; }
  } else { exc_here(VEC_LINE_F); return; }
  // A reference to the destination register. It is still the second operand of the two-operand
  // functions, so it mustn't be written until the result and its NaN check are done.
  long double& d = r.fp[dst];
  long double res;
  u32 opm = cmd & 0x7F;
  r.instr_cycles += fpu_cycles(opm);
  // FSGLDIV and FSGLMUL round to single precision whatever FPCR says
  const bool single = opm == 0x24 || opm == 0x27;
  // Set up only after the operand has been read, and in force until the function returns, which
  // covers the rounding step at the end.
  HostRounding rounding((r.fpcr >> 4) & 3, single ? 1 : (r.fpcr >> 6) & 3);
  // Drops flags left by earlier host arithmetic or by converting the operand, so that what is read
  // later belongs to this operation.
  std::feclearexcept(FE_ALL_EXCEPT);
  switch (opm) {
    case 0x00: res = src; break;
    case 0x01: res = round_int(src, r.fpcr); break;
    case 0x02: res = std::sinh(src); break;
    case 0x03: res = std::trunc(src); break;
    case 0x04: res = std::sqrt(src); break;
    case 0x06: res = std::log1p(src); break;
    case 0x08: res = std::expm1(src); break;
    case 0x09: res = std::tanh(src); break;
    case 0x0A: res = std::atan(src); break;
    case 0x0C: res = std::asin(src); break;
    case 0x0D: res = std::atanh(src); break;
    case 0x0E: res = std::sin(src); break;
    case 0x0F: res = std::tan(src); break;
    case 0x10: res = std::exp(src); break;
    case 0x11: res = std::exp2(src); break;
    case 0x12: res = std::pow(10.0L, src); break;
    case 0x14: res = std::log(src); break;
    case 0x15: res = std::log10(src); break;
    case 0x16: res = std::log2(src); break;
    case 0x18: res = std::fabs(src); break;
    case 0x19: res = std::cosh(src); break;
    case 0x1A: res = -src; break;
    case 0x1C: res = std::acos(src); break;
    case 0x1D: res = std::cos(src); break;
    case 0x1E: res = (src == 0 || std::isinf(src) || std::isnan(src)) ? src : std::ilogb(src); break;
    case 0x1F: {
      if (src == 0 || std::isinf(src) || std::isnan(src)) { res = src; break; }
      // Scales the source to a magnitude from 1 up to 2 and keeps its sign: 12 gives 1.5, while
      // the exponent function above gives 3 for it.
      res = std::scalbn(src, -std::ilogb(src));
      break;
    }
    case 0x20: case 0x24: res = d / src; break;
    case 0x21: res = std::fmod(d, src); break;
    case 0x22: res = d + src; break;
    case 0x23: case 0x27: res = d * src; break;
    case 0x25: res = std::remainder(d, src); break;
    case 0x26: {  // FSCALE by the integer part of the source, which itself raises nothing
      if (std::isnan(src)) { res = src; break; }
      // The clamp keeps the conversion to int defined. A shift of 100000 exceeds the whole span of
      // extended exponents, so finite nonzero values still overflow or underflow as they should.
      const int k = int(std::trunc(std::fmax(std::fmin(src, 1e5L), -1e5L)));
      std::feclearexcept(FE_ALL_EXCEPT);
      res = std::scalbn(d, k);
      break;
    }
    case 0x28: res = d - src; break;
    case 0x38: {  // FCMP: the codes of destination minus source, without the infinity bit
      u32 cc = 0;
      if (std::isnan(d) || std::isnan(src)) cc = FPCC_NAN;
      else if (d == src) cc = FPCC_Z | (std::isinf(d) && std::signbit(d) ? u32(FPCC_N) : 0u);
      else if (d < src) cc = FPCC_N;
      r.fpsr = (r.fpsr & 0x00FFFFFFu) | cc;
      // Clears the exception byte and adds nothing to the accrued one. The early return leaves the
      // destination register unwritten, as a comparison must.
      fset_exceptions(false, false);
      return;
    }
    case 0x3A: fset_cc(src); fset_exceptions(false, false); return;
    default:
      if ((opm & 0x78) == 0x30) {  // FSINCOS
        // The cosine goes to the register in the low three bits, and the sine later to the
        // ordinary destination. If both are the same register, the sine is what remains.
        r.fp[opm & 7] = std::cos(src);
        res = std::sin(src);
        break;
      }
      exc_here(VEC_LINE_F);
      return;
  }
  // rounded to the precision (moves and sign changes, which do no
  // arithmetic, too) and complete before the host's exception flags are read
  volatile long double one = 1.0L;
  // Multiplying by one makes the x87 unit round to the precision in its control word. The volatile
  // variables keep the compiler from dropping the multiplication or moving it past the flag tests.
  volatile long double done = res * one;
  res = done;
  const bool invalid = std::fetestexcept(FE_INVALID) != 0;
  // an invalid operation gives the default NaN, which is positive
  if (std::isnan(res) && !std::isnan(src) && !std::isnan(d)) res = std::numeric_limits<long double>::quiet_NaN();
  // Stored only now, because the check above still needs the old destination to tell a fresh NaN
  // from one that came in as an operand.
  d = res;
  fset_cc(res);
  fset_exceptions(invalid, true);
}

// The exception byte of FPSR from the host's flags of the last operation
// (OPERR, OVFL, UNFL, DZ, INEX2), and the accrued byte it adds to: IOP from
// OPERR, OVFL, UNFL when the result was also inexact, DZ, INEX from INEX2 or
// OVFL.
void Cpu::fset_exceptions(bool operr, bool fromHost) {
  // The invalid flag arrives as a parameter, already sampled by the caller; with fromHost false
  // the host's flags aren't looked at.
  u32 exc = operr ? FPEXC_OPERR : 0u;
  if (fromHost) {
    if (std::fetestexcept(FE_DIVBYZERO)) exc |= FPEXC_DZ;
    if (std::fetestexcept(FE_OVERFLOW)) exc |= FPEXC_OVFL;
    if (std::fetestexcept(FE_UNDERFLOW)) exc |= FPEXC_UNFL;
    if (std::fetestexcept(FE_INEXACT)) exc |= FPEXC_INEX2;
  }
  u32 acc = 0;
  if (exc & (FPEXC_OPERR | FPEXC_SNAN)) acc |= FPACC_IOP;
  if (exc & FPEXC_OVFL) acc |= FPACC_OVFL;
  if ((exc & FPEXC_UNFL) && (exc & FPEXC_INEX2)) acc |= FPACC_UNFL;
  if (exc & FPEXC_DZ) acc |= FPACC_DZ;
  if (exc & (FPEXC_INEX1 | FPEXC_INEX2 | FPEXC_OVFL)) acc |= FPACC_INEX;
  // The old exception byte is cleared, while the accrued bits are merged with the earlier ones and
  // stay until the program writes FPSR. An overflow, for instance, accrues both OVFL and INEX.
  r.fpsr = (r.fpsr & ~0xFF00u) | exc | acc;
}

}  // namespace

// Only supplies a default processor type, and keeps one chosen earlier. Registers and hooks aren't
// touched; m68k_pulse_reset loads the starting state.
void m68k_init(m68k_cpu_core* core) {
  if (core->cpu_type == M68K_CPU_TYPE_INVALID) core->cpu_type = M68K_CPU_TYPE_68020;
}

void m68k_set_cpu_type(m68k_cpu_core* core, int type) { core->cpu_type = type; }
// The pointer is kept, not the table's contents, so the table must outlive its use by the core. It
// must be set before a reset or any execution, since each bus access goes through it unchecked.
void m68k_set_memory_hooks(m68k_cpu_core* core, const m68k_memory_hooks* hooks) { core->mem = hooks; }
// This hook and the three below may be null. Interrupts are then autovectored, illegal opcodes
// always raise their exception, RESET does nothing outside, and BGND counts as illegal.
void m68k_set_int_ack_callback(m68k_cpu_core* core, m68k_int_ack_hook hook) { core->int_ack = hook; }
void m68k_set_illg_instr_callback(m68k_cpu_core* core, m68k_illegal_hook hook) { core->illegal = hook; }
void m68k_set_reset_instr_callback(m68k_cpu_core* core, m68k_plain_hook hook) { core->reset_instr = hook; }
void m68k_set_bgnd_callback(m68k_cpu_core* core, m68k_plain_hook hook) { core->bgnd = hook; }

// Runs whole instructions until the budget is used up, so the cycles returned may exceed it by
// part of the last one. At least one pass is made, even for a budget of 0.
int m68k_execute(m68k_cpu_core* core, int cycles) {
  Cpu cpu(core);
  int used = 0;
  do {
    // take_interrupt and step both add to this counter, so one pass charges the interrupt entry
    // and the handler's first instruction together.
    core->instr_cycles = 0;
    u32 level = core->int_level;
    // The whole budget is reported as used, so that a caller which keeps other devices in step by
    // the returned cycles still moves on.
    if (core->stopped == 2) return used > cycles ? used : cycles;  // halted by a double fault
    // Levels 1 to 6 must exceed the mask. Level 7 can't exceed a mask of 7, so it gets through on
    // its pending mark instead.
    if (core->nmi_pending || level > core->int_mask) {
      if (core->nmi_pending) level = 7;
      core->nmi_pending = 0;
      cpu.take_interrupt(level);
    } else if (core->stopped) {
      // Stopped, with no interrupt above the mask: the rest of the budget passes idle.
      return used > cycles ? used : cycles;
    }
    // One instruction follows, also the first of a handler just entered
    // (not after a double fault while entering it).
    if (!core->stopped) {
      // with T1 set, every instruction is followed by a trace exception,
      // except one that was itself illegal or privileged
      bool trace = core->t1;
      // The trace bit is sampled above, before the instruction runs, since the instruction may
      // change it. last_vec is cleared so that a vector from an earlier pass isn't mistaken for
      // this one's.
      cpu.last_vec = 0;
      cpu.step();
      u32 v = cpu.last_vec;
      // If the instruction trapped, pc is already at that handler. The trace frame then goes on
      // top and its handler runs first. A STOP leaves `stopped` set and gets no trace.
      if (trace && !core->stopped && v != VEC_ILLEGAL && v != VEC_PRIVILEGE && v != VEC_LINE_A && v != VEC_LINE_F)
        cpu.exc_next(VEC_TRACE);
    }
    used += int(core->instr_cycles);
  } while (used < cycles);
  return used;
}

// Levels 1 to 6 are looked at before each instruction and interrupt again for as long as they stay
// above the mask, so the caller has to lower the level when the device is served.
void m68k_set_irq(m68k_cpu_core* core, unsigned level) {
  level &= 7;
  // Level 7 counts only on its rising edge: holding it there gives one interrupt, and it must drop
  // before it can cause another.
  if (level == 7 && core->int_level != 7) core->nmi_pending = 1;
  core->int_level = level;
}

// Puts the core in supervisor state on the interrupt stack and loads A7 and pc from the first two
// longs of memory. It also ends a halt after a double fault. Data registers and the other control
// registers keep their values.
void m68k_pulse_reset(m68k_cpu_core* core) {
  Cpu cpu(core);
  core->stopped = 0;
  core->t1 = core->t0 = 0;
  core->m = 0;
  // The mode bits are assigned directly and not through set_sm, because the old A7 needn't be
  // saved: both dar[15] and its slot are loaded afresh below.
  core->s = 1;
  core->int_mask = 7;
  core->vbr = 0;
  core->nmi_pending = 0;
  core->dar[15] = core->mem->read_imm32(core, 0);
  core->sp[2] = core->dar[15];
  core->pc = core->mem->read_imm32(core, 4);
  core->ppc = core->pc;
}

unsigned m68k_get_reg(m68k_cpu_core* core, m68k_register_t reg) {
  Cpu cpu(core);
  // The register enumeration runs in the order of dar[], data registers first, and is used as its
  // index.
  if (reg >= M68K_REG_D0 && reg <= M68K_REG_A7) return core->dar[reg];
  int active = int(core->s * 2 + (core->s ? core->m : 0));
  switch (reg) {
    case M68K_REG_PC: return core->pc;
    case M68K_REG_SR: return cpu.sr();
    case M68K_REG_SP: return core->dar[15];
    // Each stack pointer is read from dar[15] while it is the active one, because its slot in sp[]
    // is refreshed only on a mode switch.
    case M68K_REG_USP: return active == 0 ? core->dar[15] : core->sp[0];
    case M68K_REG_ISP: return active == 2 ? core->dar[15] : core->sp[2];
    case M68K_REG_MSP: return active == 3 ? core->dar[15] : core->sp[3];
    case M68K_REG_SFC: return core->sfc;
    case M68K_REG_DFC: return core->dfc;
    case M68K_REG_VBR: return core->vbr;
    case M68K_REG_CACR: return core->cacr;
    case M68K_REG_CAAR: return core->caar;
    case M68K_REG_PPC: return core->ppc;
    case M68K_REG_IR: return core->ir;
    case M68K_REG_CPU_TYPE: return unsigned(core->cpu_type);
    default: return 0;
  }
}

void m68k_set_reg(m68k_cpu_core* core, m68k_register_t reg, unsigned value) {
  Cpu cpu(core);
  if (reg >= M68K_REG_D0 && reg <= M68K_REG_A7) { core->dar[reg] = value; return; }
  int active = int(core->s * 2 + (core->s ? core->m : 0));
  // Writes to wherever the pointer currently lives: A7 if it is active, its slot otherwise.
  auto stack = [&](int slot) { if (slot == active) core->dar[15] = value; else core->sp[slot] = value; };
  switch (reg) {
    case M68K_REG_PC: core->pc = value; break;
    // May switch stacks and so replace A7. When a saved state is loaded, SR has to be set before
    // A7; otherwise the new A7 would be filed under the old mode.
    case M68K_REG_SR: cpu.set_sr(value); break;
    case M68K_REG_SP: core->dar[15] = value; break;
    case M68K_REG_USP: stack(0); break;
    case M68K_REG_ISP: stack(2); break;
    case M68K_REG_MSP: stack(3); break;
    case M68K_REG_SFC: core->sfc = value & 7; break;
    case M68K_REG_DFC: core->dfc = value & 7; break;
    case M68K_REG_VBR: core->vbr = value; break;
    case M68K_REG_CACR: core->cacr = value; break;
    case M68K_REG_CAAR: core->caar = value; break;
    case M68K_REG_PPC: core->ppc = value; break;
    case M68K_REG_IR: core->ir = value & 0xFFFF; break;
    case M68K_REG_CPU_TYPE: core->cpu_type = int(value); break;
    default: break;
  }
}
