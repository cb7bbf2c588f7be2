// Text of decoded H8/300H instructions: records made by hand, independent of
// the decoder, for every form the disassembler prints.
#include "h8300h/disassembler.h"

#include <gtest/gtest.h>

namespace {

TEST(H8300hDisassembler, TextOfEveryForm) {
  struct Row {
    h8300h::DecodedInsn d;
    uint32_t next;
    const char* text;
  };
  auto insn = [](uint8_t op, uint8_t len, uint8_t rs, uint8_t rd, uint8_t size, uint32_t imm, uint8_t to_mem = 0) {
    h8300h::DecodedInsn d;
    d.op = op;
    d.len = len;
    d.rs = rs;
    d.rd = rd;
    d.size = size;
    d.imm = imm;
    d.to_mem = to_mem;
    return d;
  };
  const Row rows[] = {
      {insn(h8300h::op_nop, 2, 0, 0, 0, 0), 0, "NOP"},
      {insn(h8300h::op_sleep, 2, 0, 0, 0, 0), 0, "SLEEP"},
      {insn(h8300h::op_mov_imm, 6, 0, 2, 4, 0x12), 0, "MOV.L #H'00000012,ER2"},
      {insn(h8300h::op_mov_abs8, 2, 0, 8, 1, 0xFFFF10, 1), 0, "MOV.B R0L,@H'10:8"},
      {insn(h8300h::op_mov_abs16, 4, 0, 9, 2, 0xFFFF8000, 0), 0, "MOV.W @H'8000:16,E1"},
      {insn(h8300h::op_mov_abs24, 6, 0, 1, 2, 0x12345678, 0), 0, "MOV.W @H'345678:24,R1"},
      {insn(h8300h::op_mov_ind, 2, 6, 3, 4, 0, 1), 0, "MOV.L ER3,@ER6"},
      {insn(h8300h::op_mov_disp16, 4, 3, 8, 1, 0x7FFF, 1), 0, "MOV.B R0L,@(H'7FFF:16,ER3)"},
      {insn(h8300h::op_mov_disp24, 8, 2, 4, 2, 0x00012345, 0), 0, "MOV.W @(H'00012345:24,ER2),R4"},
      {insn(h8300h::op_mov_incdec, 2, 1, 0, 4, 0, 0), 0, "MOV.L @ER1+,ER0"},
      {insn(h8300h::op_mov_incdec, 2, 7, 5, 2, 0, 1), 0, "MOV.W R5,@-ER7"},
      {insn(h8300h::op_movfpe, 4, 0, 9, 1, 0x1234), 0, "MOVFPE @H'1234:16,R1L"},
      {insn(h8300h::op_movtpe, 4, 0, 2, 1, 0xFFEE, 1), 0, "MOVTPE R2H,@H'FFEE:16"},
      {insn(h8300h::op_xor_rr, 2, 1, 2, 4, 0), 0, "XOR.L ER1,ER2"},
      {insn(h8300h::op_cmp_imm, 4, 0, 0, 2, 0x12345), 0, "CMP.W #H'2345,R0"},
      {insn(h8300h::op_and_imm, 2, 0, 15, 1, 0x1F0), 0, "AND.B #H'F0,R7L"},
      {insn(h8300h::op_addx_rr, 2, 8, 1, 1, 0), 0, "ADDX R0L,R1H"},
      {insn(h8300h::op_subx_rr, 2, 3, 11, 1, 0), 0, "SUBX R3H,R3L"},
      {insn(h8300h::op_addx_imm, 2, 0, 4, 1, 0x05), 0, "ADDX #H'05,R4H"},
      {insn(h8300h::op_subx_imm, 2, 0, 15, 1, 0x1FF), 0, "SUBX #H'FF,R7L"},
      {insn(h8300h::op_dec, 2, 0, 12, 1, 1), 0, "DEC.B R4L"},
      {insn(h8300h::op_dec, 2, 0, 4, 4, 2), 0, "DEC.L #2,ER4"},
      {insn(h8300h::op_subs, 2, 0, 3, 4, 1), 0, "SUBS #1,ER3"},
      {insn(h8300h::op_mulxu, 2, 8, 2, 2, 0), 0, "MULXU.B R0L,R2"},
      {insn(h8300h::op_divxs, 4, 3, 5, 4, 0), 0, "DIVXS.W R3,ER5"},
      {insn(h8300h::op_neg, 2, 0, 1, 4, 0), 0, "NEG.L ER1"},
      {insn(h8300h::op_not, 2, 0, 10, 1, 0), 0, "NOT.B R2L"},
      {insn(h8300h::op_extu, 2, 0, 6, 4, 0), 0, "EXTU.L ER6"},
      {insn(h8300h::op_exts, 2, 0, 3, 2, 0), 0, "EXTS.W R3"},
      {insn(h8300h::op_rotxr, 2, 0, 10, 2, 1), 0, "ROTXR.W E2"},
      {insn(h8300h::op_shar, 2, 0, 0, 1, 2), 0, "SHAR.B #2,R0H"},
      {insn(h8300h::op_bit_reg, 2, 0, 3, 0x52, 0), 0, "BCLR #5,R3H"},
      {insn(h8300h::op_bit_ind, 4, 9, 6, 0x8C, 0), 0, "BLD R1L,@ER6"},
      {insn(h8300h::op_bit_abs, 4, 0, 0, 0x13, 0xFFFF20), 0, "BTST #1,@H'20:8"},
      {insn(h8300h::op_bit_abs, 6, 0, 0, 0x0D, 0xFFFF1234), 0, "BILD #0,@H'1234:16"},
      {insn(h8300h::op_bit_abs, 8, 0, 0, 0x0E, 0x123456), 0, "B? #0,@H'123456:24"},
      {insn(h8300h::op_bit_abs, 8, 0, 0, 0x7F, 0xFFFF20), 0, "B? #7,@H'FFFF20:24"},
      {insn(h8300h::op_bcc16, 4, 0, 0, 6, 0xFFFFFF00), 0x100, "BNE H'000000:16"},
      {insn(h8300h::op_bcc8, 2, 0, 0, 15, 0x10), 0xFFFFF8, "BLE H'000008:8"},
      {insn(h8300h::op_jmp_er, 2, 0, 3, 0, 0), 0, "JMP @ER3"},
      {insn(h8300h::op_jmp_abs, 4, 0, 0, 0, 0x12345678), 0, "JMP @H'345678:24"},
      {insn(h8300h::op_jmp_ind8, 2, 0, 0, 0, 0x1C), 0, "JMP @@H'1C:8"},
      {insn(h8300h::op_jsr_er, 2, 0, 5, 0, 0), 0, "JSR @ER5"},
      {insn(h8300h::op_jsr_abs, 4, 0, 0, 0, 0x001000), 0, "JSR @H'001000:24"},
      {insn(h8300h::op_jsr_ind8, 2, 0, 0, 0, 0x40), 0, "JSR @@H'40:8"},
      {insn(h8300h::op_bsr8, 2, 0, 0, 0, 0x10), 0x1000, "BSR H'001010:8"},
      {insn(h8300h::op_bsr16, 4, 0, 0, 0, 0xFFFFF000), 0x1000, "BSR H'000000:16"},
      {insn(h8300h::op_rts, 2, 0, 0, 0, 0), 0, "RTS"},
      {insn(h8300h::op_rte, 2, 0, 0, 0, 0), 0, "RTE"},
      {insn(h8300h::op_trapa, 2, 0, 0, 0, 6), 0, "TRAPA #2"},
      {insn(h8300h::op_ldc_imm, 2, 0, 0, 2, 0x80), 0, "LDC #H'80,CCR"},
      {insn(h8300h::op_ldc_imm, 4, 0, 0, 1, 0x07), 0, "LDC #H'07,EXR"},
      {insn(h8300h::op_ldc_reg, 2, 0, 8, 2, 0), 0, "LDC R0L,CCR"},
      {insn(h8300h::op_stc_reg, 2, 0, 1, 1, 0), 0, "STC EXR,R1H"},
      {insn(h8300h::op_ldc_abs16, 6, 0, 0, 2, 0x2000), 0, "LDC @H'2000:16,CCR"},
      {insn(h8300h::op_ldc_abs24, 8, 0, 0, 2, 0x123456), 0, "LDC @H'123456:24,CCR"},
      {insn(h8300h::op_stc_abs16, 6, 0, 0, 1, 0xFFFF8000), 0, "STC EXR,@H'8000:16"},
      {insn(h8300h::op_stc_abs24, 8, 0, 0, 2, 0x123456), 0, "STC CCR,@H'123456:24"},
      {insn(h8300h::op_ldc_ind, 4, 2, 0, 2, 0), 0, "LDC @ER2,CCR"},
      {insn(h8300h::op_stc_ind, 4, 2, 0, 2, 0), 0, "STC CCR,@ER2"},
      {insn(h8300h::op_ldc_disp16, 6, 1, 0, 2, 4), 0, "LDC @(H'0004:16,ER1),CCR"},
      {insn(h8300h::op_stc_disp16, 6, 1, 0, 2, 0xFFFC), 0, "STC CCR,@(-H'0004:16,ER1)"},
      {insn(h8300h::op_ldc_disp24, 10, 0, 0, 1, 0x10), 0, "LDC @(H'00000010:24,ER0),EXR"},
      {insn(h8300h::op_stc_disp24, 10, 0, 0, 2, 0xFFFFFFFE), 0, "STC CCR,@(H'FFFFFFFE:24,ER0)"},
      {insn(h8300h::op_ldc_post, 4, 7, 0, 2, 0), 0, "LDC @ER7+,CCR"},
      {insn(h8300h::op_stc_pre, 4, 7, 0, 2, 0), 0, "STC CCR,@-ER7"},
      {insn(h8300h::op_andc, 2, 0, 0, 2, 0x3F), 0, "ANDC #H'3F,CCR"},
      {insn(h8300h::op_orc, 2, 0, 0, 2, 0x80), 0, "ORC #H'80,CCR"},
      {insn(h8300h::op_xorc, 4, 0, 0, 1, 0x01), 0, "XORC #H'01,EXR"},
      {insn(h8300h::op_daa, 2, 0, 9, 1, 0), 0, "DAA R1L"},
      {insn(h8300h::op_das, 2, 0, 2, 1, 0), 0, "DAS R2H"},
      {insn(h8300h::op_eepmov, 4, 0, 0, 1, 0), 0, "EEPMOV.B"},
      {insn(h8300h::op_eepmov, 4, 0, 0, 2, 0), 0, "EEPMOV.W"},
      {insn(h8300h::op_ldm, 4, 0, 4, 4, 0), 0, "LDM.L @SP+,(ER4-ER7)"},
      {insn(h8300h::op_stm, 4, 0, 0, 2, 0), 0, "STM.L (ER0-ER1),@-SP"},
      {insn(h8300h::op_tas, 4, 0, 2, 0, 0), 0, "TAS @ER2"},
      {insn(h8300h::op_count, 2, 0, 0, 0, 0), 0, "?"},
      {insn(200, 2, 0, 0, 0, 0), 0, "?"},
  };
  for (const Row& r : rows) EXPECT_EQ(h8300h::disassemble(r.d, r.next), r.text) << int(r.d.op);
}

}  // namespace
