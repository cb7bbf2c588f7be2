// The decoder's body, generic over the byte fetch; included by decoder.h.
// Thread rule: pure functions; safe from any thread.
#pragma once

#include <cstdint>

#include "h8300h/decoder.h"

namespace h8300h {
namespace detail {
// Indexed by b2 & 3 for opcodes 0x04 to 0x07 behind the 0x01 0x41 prefix, so the order must follow
// those opcodes: 0x05 picks entry 1, op_xorc.
constexpr uint8_t ops[4] = {op_orc, op_xorc, op_andc, op_ldc_imm};
// Indexed by 2 * (b0 - 0x10) plus bit 7 of the second byte, so neighbours share a first byte: 0x12
// with bit 7 set gives entry 5, op_rotl.
constexpr uint8_t ops_0[8] = {op_shll, op_shal, op_shlr, op_shar, op_rotxl, op_rotl, op_rotxr, op_rotr};
// Kind codes for the low nibble of size in bit instructions. They must agree with the positions in
// the disassembler's kBitOps table, where 2 is BCLR.
constexpr uint8_t kinds_0[4] = {0, 1, 2, 3};
// Kinds for 0x74 to 0x77 when bit 7 of the second byte is clear. The matching entry of inv, one
// higher, is the inverted form used when the bit is set.
constexpr uint8_t plain[4] = {6, 8, 10, 12};
constexpr uint8_t inv[4] = {7, 9, 11, 13};
// Indexed by the high nibble of the second byte of 0x79 and 0x7A. The last entry is filler: both
// cases reject a nibble above 6 before indexing.
constexpr uint8_t ops_2[8] = {op_mov_imm, op_add_imm, op_cmp_imm, op_sub_imm, op_or_imm, op_xor_imm, op_and_imm, 0};
// The pass through int16_t extends the sign, so unsigned 32-bit addition can step backwards: bytes
// 0xFF 0xFE give 0xFFFFFFFE, which adds as -2.
inline uint32_t s16(uint8_t hi, uint8_t lo) { return uint32_t(int32_t(int16_t(uint16_t(hi << 8 | lo)))); }

// The instruction's bytes, read through the caller's fetch as they are needed.
template <class Fetch>
struct Bytes {
  // Held by reference, so a Bytes must not outlive the callable given to decode().
  Fetch& fetch;
  // k counts bytes from the start of the instruction.
  uint8_t b(unsigned k) const { return uint8_t(fetch(k)); }
  // C++ leaves the order of the two fetches unspecified, and some cases below read byte 5 before
  // byte 4. The fetch must therefore answer by offset alone and not advance a stream.
  uint32_t w16(unsigned k) const { return s16(b(k), b(k + 1)); }
  // Big-endian. The 24-bit address and displacement forms read their four bytes through this too,
  // and the top byte goes into imm unmasked and unchecked.
  uint32_t u32(unsigned k) const {
    return uint32_t(b(k)) << 24 | uint32_t(b(k + 1)) << 16 | uint32_t(b(k + 2)) << 8 | b(k + 3);
  }
};

// Rejection returns a fresh default value instead of the half-filled d, so fields set before the
// check failed do not reach the caller.
inline DecodedInsn bad() { return DecodedInsn{}; }

// Two registers from the second byte's nibbles.
inline DecodedInsn rr(DecodedInsn& d, uint8_t b1, uint8_t op, uint8_t size) {
  d.op = op;
  d.size = size;
  d.rs = b1 >> 4;
  d.rd = b1 & 15;
  return d;
}

// For forms without a source register. size is not always an operand size: depending on op it
// carries a branch condition, the CCR/EXR choice or a packed bit operation.
inline DecodedInsn one(DecodedInsn& d, uint8_t op, uint8_t size, uint32_t imm, uint8_t rd) {
  d.op = op;
  d.size = size;
  d.imm = imm;
  d.rd = rd;
  return d;
}

// The groups are inlined into decode(), which stays one function in the
// object code: out of line they move the interpreter's handlers, which share
// its object file, and cost the interpreter about a tenth of its speed.

// 0x01 0x00: MOV.L with memory.
template <class Fetch>
[[gnu::always_inline]] inline DecodedInsn decode_01_mov_long(const Bytes<Fetch>& by, uint8_t b2, uint8_t b3) {
  DecodedInsn d;
  d.size = 4;
  switch (b2) {
    case 0x69:
    case 0x6D:
      // Long registers are numbered 0 to 7. Without this test the & 7 below would turn an
      // undefined encoding into a valid-looking one.
      if (b3 & 0x08) return bad();
      d.op = b2 == 0x69 ? op_mov_ind : op_mov_incdec;
      d.len = 4;
      d.rs = (b3 >> 4) & 7;
      d.rd = b3 & 7;
      // Bit 7 gives the direction, 1 for a store. rd stays the data register and rs the address
      // register both ways, so a store does not swap them.
      d.to_mem = b3 >> 7;
      return d;
    case 0x6F:
      if (b3 & 0x08) return bad();
      d.op = op_mov_disp16;
      d.len = 6;
      d.rs = (b3 >> 4) & 7;
      d.rd = b3 & 7;
      d.to_mem = b3 >> 7;
      d.imm = by.w16(4);
      return d;
    case 0x6B:
      // The mask leaves free bit 7 (direction), bit 5 (address width) and the register. For
      // example, 0xA3 stores ER3 at a 24-bit address and makes the instruction 8 bytes long.
      if (b3 & 0x58) return bad();
      d.rd = b3 & 7;
      d.to_mem = b3 >> 7;
      if (b3 & 0x20) {
        d.op = op_mov_abs24;
        d.imm = by.u32(4);
        d.len = 8;
      } else {
        d.op = op_mov_abs16;
        d.imm = by.w16(4);
        d.len = 6;
      }
      return d;
    case 0x78: {
      const uint8_t c = by.b(5);
      // The fields are spread over two words: the address register is in b3, the direction and
      // data register in c. The test on c admits 0x20 to 0x27 and 0xA0 to 0xA7.
      if ((b3 & 0x08) || by.b(4) != 0x6B || (c & 0x78) != 0x20) return bad();
      d.op = op_mov_disp24;
      d.len = 10;
      d.rs = (b3 >> 4) & 7;
      d.rd = c & 7;
      d.to_mem = c >> 7;
      d.imm = by.u32(6);
      return d;
    }
    default: return bad();
  }
}

// LDC and STC of CCR (EXR with 0x41) from and to memory, and the EXR forms of
// ORC, XORC, ANDC and LDC #imm.
template <class Fetch>
[[gnu::always_inline]] inline DecodedInsn decode_01_ccr_mem(const Bytes<Fetch>& by, uint8_t b1, uint8_t b2, uint8_t b3) {
  DecodedInsn d;
  // b1 is 0x40 or 0x41 here, so its low bit becomes the register choice: 0 for CCR, 1 for EXR. The
  // disassembler reads size the same way for these ops.
  d.size = b1 & 1;
  // Only 0x41 is accepted, because the CCR immediates have their own two-byte encodings in
  // decode_0x_1x.
  if (b1 == 0x41 && b2 >= 0x04 && b2 <= 0x07) {
    d.op = ops[b2 & 3];
    d.imm = b3;
    d.len = 4;
    return d;
  }
  const bool st = b3 & 0x80;
  d.to_mem = st;
  if (b2 == 0x6B) {
    if (b3 & 0x5F) return bad();
    if (b3 & 0x20) {
      d.op = st ? op_stc_abs24 : op_ldc_abs24;
      d.imm = by.u32(4);
      d.len = 8;
    } else {
      d.op = st ? op_stc_abs16 : op_ldc_abs16;
      d.imm = by.w16(4);
      d.len = 6;
    }
    return d;
  }
  // There is no data register to name, so the low nibble must be zero.
  if (b3 & 0x0F) return bad();
  d.rs = (b3 >> 4) & 7;
  switch (b2) {
    case 0x69: d.op = st ? op_stc_ind : op_ldc_ind; d.len = 4; return d;
    case 0x6D: d.op = st ? op_stc_pre : op_ldc_post; d.len = 4; return d;
    case 0x6F: d.op = st ? op_stc_disp16 : op_ldc_disp16; d.imm = by.w16(4); d.len = 6; return d;
    case 0x78: {
      const uint8_t c = by.b(5);
      if (by.b(4) != 0x6B || (c & 0x7F) != 0x20) return bad();
      // In this form the direction sits in the sixth byte, so the value taken from b3 above is
      // replaced.
      d.to_mem = c >> 7;
      d.op = (c & 0x80) ? op_stc_disp24 : op_ldc_disp24;
      d.imm = by.u32(6);
      d.len = 10;
      return d;
    }
    default: return bad();
  }
}

// The 0x01 prefix: MOV.L with memory, LDM/STM, LDC/STC with memory, SLEEP,
// MULXS/DIVXS, TAS and the 32-bit logic.
template <class Fetch>
[[gnu::always_inline]] inline DecodedInsn decode_01(const Bytes<Fetch>& by, uint8_t b1, bool h8s) {
  DecodedInsn d;
  // Both bytes are read before the sub-group is known, so the fetch is asked for offsets 2 and 3
  // even for SLEEP, which has only two bytes.
  const uint8_t b2 = by.b(2), b3 = by.b(3);
  if (b1 == 0x00) return decode_01_mov_long(by, b2, b3);
  if ((b1 == 0x10 || b1 == 0x20 || b1 == 0x30) && b2 == 0x6D) {
    // The mask pins the address register to number 7, the stack pointer, and requires bit 3 to be
    // clear.
    if (!h8s || (b3 & 0x78) != 0x70) return bad();
    const uint8_t n = b1 >> 4, r = b3 & 7;
    d.len = 4;
    // For LDM and STM, size is the number of registers, 2 to 4, and not an operand width.
    d.size = uint8_t(n + 1);
    d.to_mem = b3 >> 7;
    if (b3 & 0x80) {
      // STM encodes the lowest register of the list and LDM the highest, so the two range checks
      // differ: the list must not run past ER7 here, nor below ER0 in the other branch.
      if (r + n > 7) return bad();
      d.op = op_stm;
      d.rd = r;
    } else {
      if (r < n) return bad();
      d.op = op_ldm;
      // Stored as the lowest register, as for STM. 0x01 0x20 0x6D 0x76 has n = 2 and r = 6, which
      // gives rd = 4 and size = 3: ER4 to ER6.
      d.rd = uint8_t(r - n);
    }
    return d;
  }
  if (b1 == 0x40 || (b1 == 0x41 && h8s)) return decode_01_ccr_mem(by, b1, b2, b3);
  if (b1 == 0x80) return one(d, op_sleep, 0, 0, 0);
  if (b1 == 0xC0 || b1 == 0xD0) {
    const uint8_t s = b3 >> 4, r = b3 & 15;
    const uint8_t base = b1 == 0xC0 ? 0x50 : 0x51;
    d.op = b1 == 0xC0 ? op_mulxs : op_divxs;
    d.len = 4;
    d.rs = s;
    d.rd = r;
    // size is that of the destination. A word destination may use all 16 register numbers, while
    // the long one at base + 2 is limited to 0 to 7.
    if (b2 == base) d.size = 2;
    else if (b2 == base + 2 && r < 8) d.size = 4;
    else return bad();
    return d;
  }
  if (b1 == 0xE0 && b2 == 0x7B && h8s && (b3 & 0x8F) == 0x0C) {
    d.op = op_tas;
    d.rd = (b3 >> 4) & 7;
    d.len = 4;
    return d;
  }
  // 0x88 tests the top bit of both nibbles at once, so both register numbers are below 8 and need
  // no masking.
  if (b1 == 0xF0 && b2 >= 0x64 && b2 <= 0x66 && !(b3 & 0x88)) {
    static constexpr uint8_t logic[3] = {op_or_rr, op_xor_rr, op_and_rr};
    d.op = logic[b2 - 0x64];
    d.size = 4;
    d.rs = b3 >> 4;
    d.rd = b3 & 15;
    d.len = 4;
    return d;
  }
  return bad();
}

// 0x00 and 0x02-0x1F: NOP, register to register arithmetic, shifts and CCR moves.
[[gnu::always_inline]] inline DecodedInsn decode_0x_1x(uint8_t b0, uint8_t b1, bool h8s) {
  DecodedInsn d;
  const uint8_t h = b1 >> 4, l = b1 & 15;
  switch (b0) {
    case 0x00: return b1 == 0 ? one(d, op_nop, 0, 0, 0) : bad();
    case 0x02:
    case 0x03:
      // h goes into size as the register choice, 0 for CCR and 1 for EXR.
      if (h == 0 || (h == 1 && h8s)) return one(d, b0 == 2 ? op_stc_reg : op_ldc_reg, h, 0, l);
      return bad();
    case 0x04: return one(d, op_orc, 0, b1, 0);
    case 0x05: return one(d, op_xorc, 0, b1, 0);
    case 0x06: return one(d, op_andc, 0, b1, 0);
    case 0x07: return one(d, op_ldc_imm, 0, b1, 0);
    case 0x08: return rr(d, b1, op_add_rr, 1);
    case 0x09: return rr(d, b1, op_add_rr, 2);
    case 0x0A:
    case 0x1A:
      // Two instructions share this first byte. High nibble 0 is the byte INC or DEC, 8 to 15 is
      // the long register form, and 1 to 7 are undefined.
      if (h == 0) return one(d, b0 == 0x0A ? op_inc : op_dec, 1, 1, l);
      if (h >= 8 && l < 8) {
        rr(d, b1, b0 == 0x0A ? op_add_rr : op_sub_rr, 4);
        // rr() stored the raw nibble, 8 to 15, so the marker bit has to come off. 0x0A 0x92 first
        // gives rs = 9, then 1: ADD.L ER1,ER2.
        d.rs = h & 7;
        return d;
      }
      return bad();
    case 0x0B:
    case 0x1B: {
      const bool up = b0 == 0x0B;
      const uint8_t addsub = up ? op_adds : op_subs, incdec = up ? op_inc : op_dec;
      // The high nibble fixes operation, size and amount together, with the amount going into imm.
      // 0x0B 0x97 is ADDS #4,ER7. The word forms accept any l, since word registers have 16
      // numbers.
      switch (h) {
        case 0x0: return l < 8 ? one(d, addsub, 4, 1, l) : bad();
        case 0x8: return l < 8 ? one(d, addsub, 4, 2, l) : bad();
        case 0x9: return l < 8 ? one(d, addsub, 4, 4, l) : bad();
        case 0x5: return one(d, incdec, 2, 1, l);
        case 0xD: return one(d, incdec, 2, 2, l);
        case 0x7: return l < 8 ? one(d, incdec, 4, 1, l) : bad();
        case 0xF: return l < 8 ? one(d, incdec, 4, 2, l) : bad();
        default: return bad();
      }
    }
    case 0x0C: return rr(d, b1, op_mov_rr, 1);
    case 0x0D: return rr(d, b1, op_mov_rr, 2);
    case 0x0E: return rr(d, b1, op_addx_rr, 0);
    case 0x0F:
    case 0x1F:
      if (h == 0) return one(d, b0 == 0x0F ? op_daa : op_das, 0, 0, l);
      if (h >= 8 && l < 8) {
        rr(d, b1, b0 == 0x0F ? op_mov_rr : op_cmp_rr, 4);
        d.rs = h & 7;
        return d;
      }
      return bad();
    case 0x10: case 0x11: case 0x12: case 0x13: {
      const uint8_t sz = (b1 >> 4) & 3;
      if (sz == 2) return bad();
      if ((b1 & 0x40) && !h8s) return bad();
      if (sz == 3 && l >= 8) return bad();
      // Bit 6 asks for a shift by two, stored as imm 2; a shift by one is stored as 0. 0x10 0xF5
      // picks entry 1 with size code 3: SHAL.L #2,ER5.
      return one(d, ops_0[2 * (b0 - 0x10) + (b1 >> 7)], sz == 0 ? 1 : sz == 1 ? 2 : 4, (b1 & 0x40) ? 2 : 0, l);
    }
    case 0x14: return rr(d, b1, op_or_rr, 1);
    case 0x15: return rr(d, b1, op_xor_rr, 1);
    case 0x16: return rr(d, b1, op_and_rr, 1);
    case 0x17: {
      static constexpr uint8_t op17[16] = {op_not, op_not, 0, op_not, 0, op_extu, 0, op_extu,
                                           op_neg, op_neg, 0, op_neg, 0, op_exts, 0, op_exts};
      static constexpr uint8_t sz17[16] = {1, 2, 0, 4, 0, 2, 0, 4, 1, 2, 0, 4, 0, 2, 0, 4};
      // A zero entry marks an undefined nibble, so the ops in this table must have non-zero
      // values. sz17 is parallel to op17 and must keep the same holes.
      if (!op17[h]) return bad();
      if (sz17[h] == 4 && l >= 8) return bad();
      return one(d, op17[h], sz17[h], 0, l);
    }
    case 0x18: return rr(d, b1, op_sub_rr, 1);
    case 0x19: return rr(d, b1, op_sub_rr, 2);
    case 0x1C: return rr(d, b1, op_cmp_rr, 1);
    case 0x1D: return rr(d, b1, op_cmp_rr, 2);
    case 0x1E: return rr(d, b1, op_subx_rr, 0);
    default: return bad();
  }
}

// 0x50-0x5F: multiply and divide, branches, jumps and returns.
template <class Fetch>
[[gnu::always_inline]] inline DecodedInsn decode_5x(const Bytes<Fetch>& by, uint8_t b0, uint8_t b1) {
  DecodedInsn d;
  const uint8_t h = b1 >> 4, l = b1 & 15;
  switch (b0) {
    case 0x50: return rr(d, b1, op_mulxu, 2);
    case 0x51: return rr(d, b1, op_divxu, 2);
    case 0x52: return l < 8 ? rr(d, b1, op_mulxu, 4) : bad();
    case 0x53: return l < 8 ? rr(d, b1, op_divxu, 4) : bad();
    case 0x54: return b1 == 0x70 ? one(d, op_rts, 0, 0, 0) : bad();
    case 0x56: return b1 == 0x70 ? one(d, op_rte, 0, 0, 0) : bad();
    case 0x55: return one(d, op_bsr8, 0, uint32_t(int32_t(int8_t(b1))), 0);
    // Bits 4 and 5 hold the trap number, and the mask requires the others to be zero.
    case 0x57: return (b1 & 0xCF) == 0 ? one(d, op_trapa, 0, (b1 >> 4) & 3, 0) : bad();
    case 0x58:
      if (l) return bad();
      d.len = 4;
      // The condition travels in size and indexes the disassembler's cc_name: 0x58 0x70 has h = 7,
      // BEQ.
      return one(d, op_bcc16, h, by.w16(2), 0);
    case 0x59:
    case 0x5D:
      if (b1 & 0x8F) return bad();
      // h is at most 7, because the check above rejected bit 7.
      return one(d, b0 == 0x59 ? op_jmp_er : op_jsr_er, 0, 0, h);
    case 0x5A:
    case 0x5E:
      d.len = 4;
      return one(d, b0 == 0x5A ? op_jmp_abs : op_jsr_abs, 0, uint32_t(b1) << 16 | uint32_t(by.b(2)) << 8 | by.b(3), 0);
    case 0x5B: return one(d, op_jmp_ind8, 0, b1, 0);
    case 0x5F: return one(d, op_jsr_ind8, 0, b1, 0);
    case 0x5C:
      if (b1) return bad();
      d.len = 4;
      return one(d, op_bsr16, 0, by.w16(2), 0);
    default: return bad();
  }
}

// 0x6A/0x6B: moves with an absolute address, the absolute bit group, MOVFPE
// and MOVTPE.
template <class Fetch>
[[gnu::always_inline]] inline DecodedInsn decode_6a_6b(const Bytes<Fetch>& by, uint8_t b0, uint8_t b1) {
  DecodedInsn d;
  const uint8_t h = b1 >> 4, l = b1 & 15;
  const bool word = b0 == 0x6B;
  d.size = word ? 2 : 1;
  d.rd = l;
  d.to_mem = b1 >> 7;
  switch (h) {
    case 0x0: case 0x8:
      d.op = op_mov_abs16;
      d.imm = by.w16(2);
      d.len = 4;
      return d;
    case 0x2: case 0xA:
      d.op = op_mov_abs24;
      d.imm = by.u32(2);
      d.len = 6;
      return d;
    case 0x1:
    case 0x3: {
      if (word) return bad();
      // Drops the size, rd and to_mem set for plain moves, so bit_op() starts from default fields.
      d = DecodedInsn{};
      d.op = op_bit_abs;
      // Bit 3 is passed on to bit_op(), as the low bit of the first byte is in decode_7x.
      const bool wr = b1 & 0x08;
      if (h == 1) {
        d.imm = by.w16(2);
        d.len = 6;
        if (!bit_op(d, by.b(4), by.b(5), wr)) return bad();
      } else {
        d.imm = by.u32(2);
        d.len = 8;
        if (!bit_op(d, by.b(6), by.b(7), wr)) return bad();
      }
      return d;
    }
    case 0x4:
    case 0xC:
      if (word) return bad();
      // Byte moves with no size of their own: the size field is 0.
      d.op = h == 4 ? op_movfpe : op_movtpe;
      d.size = 0;
      d.to_mem = h == 0xC;
      d.imm = by.w16(2);
      d.len = 4;
      return d;
    default: return bad();
  }
}

// 0x60-0x6F: register bit operations, word logic and the moves with memory.
template <class Fetch>
[[gnu::always_inline]] inline DecodedInsn decode_6x(const Bytes<Fetch>& by, uint8_t b0, uint8_t b1) {
  DecodedInsn d;
  const uint8_t l = b1 & 15;
  switch (b0) {
    case 0x60: case 0x61: case 0x62: case 0x63:
      // Bit operations pack size: the low nibble is the kind, bits 4 to 6 a constant bit number,
      // and bit 7 says that the number comes from register rs instead.
      rr(d, b1, op_bit_reg, uint8_t(0x80 | kinds_0[b0 - 0x60]));
      return d;
    case 0x64: return rr(d, b1, op_or_rr, 2);
    case 0x65: return rr(d, b1, op_xor_rr, 2);
    case 0x66: return rr(d, b1, op_and_rr, 2);
    // 0x67 0xB9 gives bit number 3 and, as bit 7 is set, kind 5. size is then 0x35 and rd 9: BIST
    // #3,R1L.
    case 0x67: return one(d, op_bit_reg, uint8_t(((b1 >> 4) & 7) << 4 | ((b1 & 0x80) ? 5 : 4)), 0, l);
    case 0x68:
    case 0x69:
    case 0x6C:
    case 0x6D:
      // Bit 2 of the first byte separates 0x6C and 0x6D from 0x68 and 0x69; bit 0 selects word
      // size.
      d.op = (b0 & 4) ? op_mov_incdec : op_mov_ind;
      d.size = (b0 & 1) ? 2 : 1;
      d.rs = (b1 >> 4) & 7;
      d.rd = l;
      d.to_mem = b1 >> 7;
      return d;
    case 0x6E:
    case 0x6F:
      d.op = op_mov_disp16;
      d.size = (b0 & 1) ? 2 : 1;
      d.rs = (b1 >> 4) & 7;
      d.rd = l;
      d.to_mem = b1 >> 7;
      d.imm = by.w16(2);
      d.len = 4;
      return d;
    case 0x6A:
    case 0x6B: return decode_6a_6b(by, b0, b1);
    default: return bad();
  }
}

// 0x70-0x7F: bit operations, MOV with a 24-bit displacement, immediates into
// word and long registers, EEPMOV and the memory bit groups.
template <class Fetch>
[[gnu::always_inline]] inline DecodedInsn decode_7x(const Bytes<Fetch>& by, uint8_t b0, uint8_t b1) {
  DecodedInsn d;
  const uint8_t h = b1 >> 4, l = b1 & 15;
  switch (b0) {
    case 0x70: case 0x71: case 0x72: case 0x73:
      if (b1 & 0x80) return bad();
      return one(d, op_bit_reg, uint8_t(((b1 >> 4) & 7) << 4 | kinds_0[b0 - 0x70]), 0, l);
    case 0x74: case 0x75: case 0x76: case 0x77:
      // 0x76 0x9A has bit 7 set and bit number 1, so size is 0x10 | inv[2] = 0x1B: BIAND #1,R2L.
      return one(d, op_bit_reg, uint8_t(((b1 >> 4) & 7) << 4 | ((b1 & 0x80) ? inv : plain)[b0 - 0x74]), 0, l);
    case 0x78: {
      const uint8_t b2 = by.b(2), c = by.b(3);
      // Here b1 holds just the address register. c holds the direction and a full four-bit data
      // register, since these are the byte and word forms.
      if ((b1 & 0x8F) || (b2 != 0x6A && b2 != 0x6B) || (c & 0x70) != 0x20) return bad();
      d.op = op_mov_disp24;
      d.len = 8;
      d.size = b2 == 0x6A ? 1 : 2;
      d.rs = (b1 >> 4) & 7;
      d.rd = c & 15;
      d.to_mem = c >> 7;
      d.imm = by.u32(4);
      return d;
    }
    case 0x79:
      if (b1 > 0x6F) return bad();
      d.len = 4;
      // The immediate is zero-extended, unlike the displacements read through w16(): 0xFFFE stays
      // 0x0000FFFE.
      return one(d, ops_2[h], 2, uint16_t(by.b(2) << 8 | by.b(3)), l);
    case 0x7A:
      if (h > 6 || l >= 8) return bad();
      d.len = 6;
      return one(d, ops_2[h], 4, by.u32(2), l);
    case 0x7B:
      if (by.b(2) != 0x59 || by.b(3) != 0x8F) return bad();
      if (b1 == 0x5C) d.size = 1;
      else if (b1 == 0xD4) d.size = 2;
      else return bad();
      d.op = op_eepmov;
      d.len = 4;
      return d;
    case 0x7C: case 0x7D: case 0x7E: case 0x7F: {
      const uint8_t b3 = by.b(3);
      if (b3 & 0x0F) return bad();
      if (b0 <= 0x7D) {
        if (b1 & 0x8F) return bad();
        d.op = op_bit_ind;
        d.rd = (b1 >> 4) & 7;
      } else {
        d.op = op_bit_abs;
        // An 8-bit address refers to the top 256 bytes of the 24-bit space: 0x20 means 0xFFFF20.
        d.imm = 0xFFFF00u | b1;
      }
      d.len = 4;
      // 0x7D and 0x7F pass true, 0x7C and 0x7E false; bit_op() decides whether the second word
      // fits.
      if (!bit_op(d, by.b(2), b3, b0 & 1)) return bad();
      return d;
    }
    default: return bad();
  }
}

// 0x20-0x4F and 0x80-0xFF: the byte forms with an 8-bit operand in the
// second byte and the register or condition in the first.
[[gnu::always_inline]] inline DecodedInsn decode_imm8(uint8_t b0, uint8_t b1) {
  DecodedInsn d;
  switch (b0 >> 4) {
    case 0x2: return one(d, op_mov_abs8, 1, 0xFFFF00u | b1, b0 & 15);
    case 0x3:
      // one() does not write to_mem, so setting it beforehand survives.
      d.to_mem = 1;
      return one(d, op_mov_abs8, 1, 0xFFFF00u | b1, b0 & 15);
    case 0x4: return one(d, op_bcc8, b0 & 15, uint32_t(int32_t(int8_t(b1))), 0);
    case 0x8: return one(d, op_add_imm, 1, b1, b0 & 15);
    case 0x9: return one(d, op_addx_imm, 0, b1, b0 & 15);
    case 0xA: return one(d, op_cmp_imm, 1, b1, b0 & 15);
    case 0xB: return one(d, op_subx_imm, 0, b1, b0 & 15);
    case 0xC: return one(d, op_or_imm, 1, b1, b0 & 15);
    case 0xD: return one(d, op_xor_imm, 1, b1, b0 & 15);
    case 0xE: return one(d, op_and_imm, 1, b1, b0 & 15);
    case 0xF: return one(d, op_mov_imm, 1, b1, b0 & 15);
    // decode() sends the remaining high nibbles to other groups, so this is not reached from
    // there.
    default: return bad();
  }
}

}  // namespace detail

// The first byte's high nibble picks the group.
template <class Fetch>
DecodedInsn decode(Fetch&& fetch, bool h8s) {
  using namespace detail;
  // For an lvalue argument Fetch is itself a reference type and Fetch& collapses to it; for a
  // temporary it binds to the named parameter, which lives until decode() returns.
  const Bytes<Fetch> by{fetch};
  const uint8_t b0 = by.b(0), b1 = by.b(1);
  switch (b0 >> 4) {
    case 0x0:
    case 0x1:
      // 0x01 is split off first because its group needs further bytes, while decode_0x_1x works
      // from two and takes no fetch.
      if (b0 == 0x01) return decode_01(by, b1, h8s);
      return decode_0x_1x(b0, b1, h8s);
    case 0x5: return decode_5x(by, b0, b1);
    case 0x6: return decode_6x(by, b0, b1);
    case 0x7: return decode_7x(by, b0, b1);
    default: return decode_imm8(b0, b1);
  }
}

}  // namespace h8300h
