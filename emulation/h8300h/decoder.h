// The H8/300H instruction decoder: the bytes of one instruction in advanced
// mode become a compact record (operation, length, operand fields), shared by
// the code cache, the handler table and the disassembler.
// Thread rule: pure functions; safe from any thread.
#pragma once

#include <cstdint>

namespace h8300h {

enum Op : uint8_t {
  op_invalid, op_nop, op_sleep, op_mov_rr, op_mov_imm, op_mov_abs8, op_mov_abs16, op_mov_abs24, op_mov_ind,
  op_mov_disp16, op_mov_disp24, op_mov_incdec, op_movfpe, op_movtpe, op_add_rr, op_sub_rr, op_cmp_rr, op_and_rr,
  op_or_rr, op_xor_rr, op_add_imm, op_sub_imm, op_cmp_imm, op_and_imm, op_or_imm, op_xor_imm, op_addx_rr,
  op_subx_rr, op_addx_imm, op_subx_imm, op_inc, op_dec, op_adds, op_subs, op_mulxu, op_mulxs, op_divxu, op_divxs,
  op_neg, op_not, op_extu, op_exts, op_shal, op_shar, op_shll, op_shlr, op_rotl, op_rotr, op_rotxl, op_rotxr,
  op_bit_reg, op_bit_ind, op_bit_abs, op_bcc8, op_bcc16, op_jmp_er, op_jmp_abs, op_jmp_ind8, op_jsr_er, op_jsr_abs,
  op_jsr_ind8, op_bsr8, op_bsr16, op_rts, op_rte, op_trapa, op_ldc_imm, op_ldc_reg, op_stc_reg, op_ldc_abs16,
  op_ldc_abs24, op_stc_abs16, op_stc_abs24, op_ldc_ind, op_stc_ind, op_ldc_disp16, op_stc_disp16, op_ldc_disp24,
  op_stc_disp24, op_ldc_post, op_stc_pre, op_andc, op_orc, op_xorc, op_daa, op_das, op_eepmov, op_ldm, op_stm,
  op_tas, op_count
};

struct DecodedInsn {
  uint8_t op = 0;
  uint8_t len = 2;
  uint8_t rs = 0;
  uint8_t rd = 0;
  uint8_t size = 0;
  uint32_t imm = 0;
  uint8_t to_mem = 0;
};

// Decodes the two-byte tail of a memory bit instruction into rs and size.
bool bit_op(DecodedInsn& d, uint8_t opcode, uint8_t operand, bool write_group);

// Decodes one instruction; fetch(k) gives byte k of it.
template <class Fetch>
DecodedInsn decode(Fetch&& fetch, bool h8s);

DecodedInsn decode_bytes(const uint8_t* bytes, bool h8s);  // reads up to ten bytes

}  // namespace h8300h

#include "h8300h/decoder_impl.h"
