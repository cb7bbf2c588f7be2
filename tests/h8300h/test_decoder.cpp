// The decoder's records for the encodings the instruction set defines, and
// the disassembler against binutils-h8300-hms: every instruction of an
// assembled program decodes at objdump's boundaries with objdump's mnemonic,
// and our text, assembled again, gives back the same bytes.
#include "assembler.hpp"
#include "h8300h/decoder.h"
#include "h8300h/disassembler.h"

#include <gtest/gtest.h>

#include <cctype>
#include <regex>
#include <sstream>

namespace {

using namespace h8300h;

// Input bytes and the record expected from them. For op_invalid only op and len are compared, so
// the remaining fields of such rows are just zeros.
struct DecodeCase {
  std::vector<uint8_t> bytes;
  bool h8s;
  // Byte registers count R0H to R7H as 0 to 7 and R0L to R7L as 8 to 15, so 9 is R1L; for words, 8
  // to 15 are E0 to E7. The meaning of size depends on the operation: often the operand width in
  // bytes, but the condition for Bcc, the register count for LDM and STM, and 1 for EXR against 0
  // for CCR in the control register forms.
  uint8_t op, len, rs, rd, size;
  // Holds immediates, displacements and absolute addresses. 16-bit displacements and addresses are
  // sign-extended to 32 bits, so 0x8000 becomes 0xFFFF8000. An 8-bit address gets only 24 bits,
  // 0x80 becoming 0xFFFF80. INC, DEC, ADDS and SUBS keep their step here.
  uint32_t imm;
  uint8_t to_mem;
};

TEST(H8300hDecoder, RecordsOfTheDefinedEncodings) {
  // Bit operations pack size: the low four bits name the operation, bits 6 to 4 give the bit
  // number, and bit 7 says that the number comes from a register. BTST #3 is therefore 0x33. For
  // LDM the encoding names the highest register: 6D 72 with a count of 2 gives first register 2 -
  // 2 + 1 = 1. STM names the lowest, so 6D F4 with a count of 3 means ER4 to ER6.
  const DecodeCase cases[] = {
      {{0x00, 0x00}, false, op_nop, 2, 0, 0, 0, 0, 0},
      {{0x00, 0x01}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x0C, 0x90}, false, op_mov_rr, 2, 9, 0, 1, 0, 0},
      {{0x2F, 0x80}, false, op_mov_abs8, 2, 0, 15, 1, 0xFFFF80, 0},
      {{0x3A, 0x10}, false, op_mov_abs8, 2, 0, 10, 1, 0xFFFF10, 1},
      {{0x6A, 0x00, 0x80, 0x00}, false, op_mov_abs16, 4, 0, 0, 1, 0xFFFF8000, 0},
      {{0x6B, 0xA3, 0x00, 0x12, 0x34, 0x56}, false, op_mov_abs24, 6, 0, 3, 2, 0x00123456, 1},
      {{0x6B, 0x13, 0, 0}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x79, 0x73, 0, 0}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x7A, 0x83, 0, 0, 0, 0}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x7A, 0x08, 0, 0, 0, 0}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x7A, 0x23, 0x80, 0, 0, 0}, false, op_cmp_imm, 6, 0, 3, 4, 0x80000000, 0},
      {{0x79, 0x31, 0x12, 0x34}, false, op_sub_imm, 4, 0, 1, 2, 0x1234, 0},
      {{0x0A, 0xA3}, false, op_add_rr, 2, 2, 3, 4, 0, 0},
      {{0x0B, 0x97}, false, op_adds, 2, 0, 7, 4, 4, 0},
      {{0x1B, 0xD3}, false, op_dec, 2, 0, 3, 2, 2, 0},
      {{0x17, 0xF2}, false, op_exts, 2, 0, 2, 4, 0, 0},
      {{0x17, 0xFA}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x10, 0x31}, false, op_shll, 2, 0, 1, 4, 0, 0},
      {{0x10, 0x71}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x10, 0x71}, true, op_shll, 2, 0, 1, 4, 2, 0},
      {{0x13, 0xB1}, false, op_rotr, 2, 0, 1, 4, 0, 0},
      {{0x51, 0x89}, false, op_divxu, 2, 8, 9, 2, 0, 0},
      {{0x01, 0xD0, 0x53, 0x21}, false, op_divxs, 4, 2, 1, 4, 0, 0},
      {{0x01, 0xC0, 0x52, 0x29}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x58, 0x70, 0xFF, 0xFE}, false, op_bcc16, 4, 0, 0, 7, 0xFFFFFFFE, 0},
      {{0x58, 0x71, 0xFF, 0xFE}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x47, 0xFE}, false, op_bcc8, 2, 0, 0, 7, 0xFFFFFFFE, 0},
      {{0x5A, 0x12, 0x34, 0x56}, false, op_jmp_abs, 4, 0, 0, 0, 0x123456, 0},
      {{0x5F, 0x20}, false, op_jsr_ind8, 2, 0, 0, 0, 0x20, 0},
      {{0x57, 0x30}, false, op_trapa, 2, 0, 0, 0, 3, 0},
      {{0x57, 0x31}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x7C, 0x20, 0x73, 0x30}, false, op_bit_ind, 4, 3, 2, 0x33, 0, 0},
      {{0x7F, 0x20, 0x60, 0x90}, false, op_bit_abs, 4, 9, 0, 0x90, 0xFFFF20, 0},
      {{0x7D, 0x10, 0x67, 0xA0}, false, op_bit_ind, 4, 10, 1, 0x25, 0, 0},
      {{0x6A, 0x10, 0x12, 0x34, 0x76, 0x20}, false, op_bit_abs, 6, 2, 0, 0x2A, 0x1234, 0},
      {{0x6A, 0x30, 0x00, 0x12, 0x34, 0x56, 0x63, 0x10}, true, op_bit_abs, 8, 1, 0, 0x93, 0x123456, 0},
      {{0x01, 0x40, 0x69, 0x00}, false, op_ldc_ind, 4, 0, 0, 0, 0, 0},
      {{0x01, 0x40, 0x6D, 0xF0}, false, op_stc_pre, 4, 7, 0, 0, 0, 1},
      {{0x01, 0x41, 0x69, 0x00}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x41, 0x69, 0x00}, true, op_ldc_ind, 4, 0, 0, 1, 0, 0},
      {{0x01, 0x41, 0x06, 0x7F}, true, op_andc, 4, 0, 0, 1, 0x7F, 0},
      {{0x02, 0x13}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x02, 0x13}, true, op_stc_reg, 2, 0, 3, 1, 0, 0},
      {{0x01, 0x10, 0x6D, 0x72}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x10, 0x6D, 0x72}, true, op_ldm, 4, 0, 1, 2, 0, 0},
      {{0x01, 0x30, 0x6D, 0x72}, true, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x30, 0x6D, 0xF5}, true, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x20, 0x6D, 0xF4}, true, op_stm, 4, 0, 4, 3, 0, 1},
      {{0x01, 0xE0, 0x7B, 0x5C}, true, op_tas, 4, 0, 5, 0, 0, 0},
      {{0x01, 0xE0, 0x7B, 0x5C}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0xF0, 0x66, 0x21}, false, op_and_rr, 4, 2, 1, 4, 0, 0},
      {{0x01, 0x00, 0x78, 0x30, 0x6B, 0xA4, 0x00, 0x12, 0x34, 0x56}, false, op_mov_disp24, 10, 3, 4, 4, 0x123456, 1},
      {{0x78, 0x10, 0x6A, 0x2C, 0xFF, 0xFF, 0xFF, 0xF0}, false, op_mov_disp24, 8, 1, 12, 1, 0xFFFFFFF0, 0},
      {{0x7B, 0xD4, 0x59, 0x8F}, false, op_eepmov, 4, 0, 0, 2, 0, 0},
      {{0x7B, 0xD5, 0x59, 0x8F}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x6A, 0x4A, 0x12, 0x34}, false, op_movfpe, 4, 0, 10, 0, 0x1234, 0},
  };
  for (const DecodeCase& c : cases) {
    std::vector<uint8_t> b = c.bytes;
    // The longest instruction has ten bytes. Padding with zeros keeps the decoder's reads inside
    // the vector for short rows, while the trace below prints only the bytes that the row gives.
    b.resize(10, 0);
    const DecodedInsn d = decode_bytes(b.data(), c.h8s);
    SCOPED_TRACE(format_bytes(c.bytes.data(), unsigned(c.bytes.size())) + (c.h8s ? " (H8S)" : ""));
    EXPECT_EQ(int(d.op), int(c.op));
    // An invalid encoding has length 2 even when it is found in a later word. 01 C0 52 29, for
    // example, fails on its second word and still reports one word.
    EXPECT_EQ(int(d.len), int(c.len));
    if (c.op == op_invalid) continue;
    EXPECT_EQ(int(d.rs), int(c.rs));
    EXPECT_EQ(int(d.rd), int(c.rd));
    EXPECT_EQ(int(d.size), int(c.size));
    EXPECT_EQ(d.imm, c.imm);
    EXPECT_EQ(int(d.to_mem), int(c.to_mem));
  }
}

// Many rows come in pairs, one valid and one that differs by a bit in a field that must be fixed.
// 59 30 is JMP @ER3, while 59 80 is invalid because the register field has its top bit set. Other
// pairs give the same bytes with and without H8S mode, such as 01 41 04 01, which is ORC to EXR
// only when the mode is on. When the decoder is extended, the invalid rows are the ones that show
// whether it has become too lenient.
TEST(H8300hDecoder, RecordsOfTheRarerForms) {
  // Each row worked out by hand from the encoding: the register fields, the
  // operation-specific size, the immediate and the store direction.
  const DecodeCase cases[] = {
      {{0x0B, 0x5A}, false, op_inc, 2, 0, 10, 2, 1, 0},     // INC.W #1,E2
      {{0x0B, 0x73}, false, op_inc, 2, 0, 3, 4, 1, 0},      // INC.L #1,ER3
      {{0x0B, 0xF9}, false, op_invalid, 2, 0, 0, 0, 0, 0},  // INC.L needs ER0-ER7
      {{0x0B, 0x88}, false, op_invalid, 2, 0, 0, 0, 0, 0},  // ADDS needs ER0-ER7
      {{0x0B, 0x13}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x1B, 0x05}, false, op_subs, 2, 0, 5, 4, 1, 0},
      {{0x0A, 0x13}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x0A, 0x88}, false, op_invalid, 2, 0, 0, 0, 0, 0},  // ADD.L needs ER0-ER7
      {{0x0A, 0xF1}, false, op_add_rr, 2, 7, 1, 4, 0, 0},
      {{0x0A, 0x89}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x0F, 0x05}, false, op_daa, 2, 0, 5, 0, 0, 0},
      {{0x0F, 0x93}, false, op_mov_rr, 2, 1, 3, 4, 0, 0},
      {{0x0F, 0x23}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x1F, 0x03}, false, op_das, 2, 0, 3, 0, 0, 0},
      {{0x1F, 0xA2}, false, op_cmp_rr, 2, 2, 2, 4, 0, 0},
      {{0x1A, 0x05}, false, op_dec, 2, 0, 5, 1, 1, 0},
      {{0x1A, 0x95}, false, op_sub_rr, 2, 1, 5, 4, 0, 0},
      {{0x0E, 0x9A}, false, op_addx_rr, 2, 9, 10, 0, 0, 0},
      {{0x9A, 0x7F}, false, op_addx_imm, 2, 0, 10, 0, 0x7F, 0},
      {{0xB3, 0x01}, false, op_subx_imm, 2, 0, 3, 0, 0x01, 0},
      {{0x17, 0x0A}, false, op_not, 2, 0, 10, 1, 0, 0},
      {{0x17, 0x13}, false, op_not, 2, 0, 3, 2, 0, 0},
      {{0x17, 0x23}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x17, 0x58}, false, op_extu, 2, 0, 8, 2, 0, 0},
      {{0x17, 0x78}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x17, 0xB4}, false, op_neg, 2, 0, 4, 4, 0, 0},
      {{0x10, 0x21}, false, op_invalid, 2, 0, 0, 0, 0, 0},  // size field 10
      {{0x11, 0x93}, false, op_shar, 2, 0, 3, 2, 0, 0},
      {{0x11, 0xB3}, false, op_shar, 2, 0, 3, 4, 0, 0},
      {{0x12, 0x8A}, false, op_rotl, 2, 0, 10, 1, 0, 0},
      {{0x13, 0x0A}, false, op_rotxr, 2, 0, 10, 1, 0, 0},
      {{0x52, 0x3A}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x52, 0x32}, false, op_mulxu, 2, 3, 2, 4, 0, 0},
      {{0x50, 0x3A}, false, op_mulxu, 2, 3, 10, 2, 0, 0},
      {{0x54, 0x71}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x56, 0x70}, false, op_rte, 2, 0, 0, 0, 0, 0},
      {{0x55, 0x80}, false, op_bsr8, 2, 0, 0, 0, 0xFFFFFF80, 0},
      {{0x59, 0x80}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x59, 0x30}, false, op_jmp_er, 2, 0, 3, 0, 0, 0},
      {{0x5D, 0x50}, false, op_jsr_er, 2, 0, 5, 0, 0, 0},
      {{0x5C, 0x00, 0x12, 0x34}, false, op_bsr16, 4, 0, 0, 0, 0x1234, 0},
      {{0x5C, 0x01, 0x12, 0x34}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x60, 0x3A}, false, op_bit_reg, 2, 3, 10, 0x80, 0, 0},  // BSET R0H,R2L
      {{0x63, 0x2B}, false, op_bit_reg, 2, 2, 11, 0x83, 0, 0},
      {{0x67, 0xB5}, false, op_bit_reg, 2, 0, 5, 0x35, 0, 0},   // BIST #3,R5H
      {{0x67, 0x25}, false, op_bit_reg, 2, 0, 5, 0x24, 0, 0},   // BST #2,R5H
      {{0x70, 0xC1}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x72, 0x41}, false, op_bit_reg, 2, 0, 1, 0x42, 0, 0},
      {{0x76, 0xC3}, false, op_bit_reg, 2, 0, 3, 0x4B, 0, 0},   // BIAND #4,R3H
      {{0x77, 0x13}, false, op_bit_reg, 2, 0, 3, 0x1C, 0, 0},   // BLD #1,R3H
      {{0x68, 0x9A}, false, op_mov_ind, 2, 1, 10, 1, 0, 1},
      {{0x69, 0x43}, false, op_mov_ind, 2, 4, 3, 2, 0, 0},
      {{0x6C, 0x2B}, false, op_mov_incdec, 2, 2, 11, 1, 0, 0},
      {{0x6D, 0xF3}, false, op_mov_incdec, 2, 7, 3, 2, 0, 1},
      {{0x6F, 0xF3, 0xFF, 0xF0}, false, op_mov_disp16, 4, 7, 3, 2, 0xFFFFFFF0, 1},
      {{0x6E, 0x10, 0x00, 0x20}, false, op_mov_disp16, 4, 1, 0, 1, 0x20, 0},
      {{0x6A, 0x28, 0x00, 0x12, 0x34, 0x56}, false, op_mov_abs24, 6, 0, 8, 1, 0x123456, 0},
      {{0x6A, 0x88, 0x12, 0x34}, false, op_mov_abs16, 4, 0, 8, 1, 0x1234, 1},
      {{0x6A, 0x53, 0x12, 0x34}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x6A, 0x18, 0x12, 0x34, 0x70, 0x50}, false, op_bit_abs, 6, 5, 0, 0x50, 0x1234, 0},  // BSET #5,@H'1234:16
      {{0x6A, 0x18, 0x12, 0x34, 0x73, 0x50}, false, op_invalid, 2, 0, 0, 0, 0, 0},  // BTST is not a write
      {{0x6A, 0xC3, 0x12, 0x34}, false, op_movtpe, 4, 0, 3, 0, 0x1234, 1},
      {{0x6A, 0x43, 0x80, 0x00}, false, op_movfpe, 4, 0, 3, 0, 0xFFFF8000, 0},
      {{0x6B, 0x03, 0x12, 0x34}, false, op_mov_abs16, 4, 0, 3, 2, 0x1234, 0},
      {{0x79, 0x03, 0xBE, 0xEF}, false, op_mov_imm, 4, 0, 3, 2, 0xBEEF, 0},
      {{0x79, 0x6A, 0x00, 0x0F}, false, op_and_imm, 4, 0, 10, 2, 0x0F, 0},
      {{0x7A, 0x43, 0x00, 0x00, 0x00, 0x01}, false, op_or_imm, 6, 0, 3, 4, 1, 0},
      {{0x7A, 0x75, 0x00, 0x00, 0x00, 0x01}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x7B, 0x5C, 0x59, 0x8F}, false, op_eepmov, 4, 0, 0, 1, 0, 0},
      {{0x7C, 0x30, 0x63, 0x40}, false, op_bit_ind, 4, 4, 3, 0xC3, 0, 0},  // BTST R4H,@ER3
      {{0x7C, 0x30, 0x63, 0x41}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x7C, 0xB0, 0x63, 0x40}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x7E, 0x10, 0x74, 0xA0}, false, op_bit_abs, 4, 10, 0, 0x27, 0xFFFF10, 0},  // BIOR #2,@H'10:8
      {{0x7D, 0x10, 0x67, 0xF0}, false, op_bit_ind, 4, 15, 1, 0x75, 0, 0},  // BIST #7,@ER1
      {{0x78, 0x90, 0x6A, 0x2C, 0, 0, 0, 0}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x78, 0x10, 0x6B, 0xA3, 0x00, 0x00, 0x01, 0x00}, false, op_mov_disp24, 8, 1, 3, 2, 0x100, 1},
      {{0x01, 0x00, 0x69, 0xB2}, false, op_mov_ind, 4, 3, 2, 4, 0, 1},
      {{0x01, 0x00, 0x69, 0x3A}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x00, 0x6B, 0x02, 0x80, 0x00}, false, op_mov_abs16, 6, 0, 2, 4, 0xFFFF8000, 0},
      {{0x01, 0x00, 0x6B, 0xA2, 0x00, 0x12, 0x34, 0x56}, false, op_mov_abs24, 8, 0, 2, 4, 0x123456, 1},
      {{0x01, 0x00, 0x6B, 0x42, 0x80, 0x00}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x00, 0x6D, 0x71}, false, op_mov_incdec, 4, 7, 1, 4, 0, 0},
      {{0x01, 0x00, 0x6F, 0xE1, 0x00, 0x04}, false, op_mov_disp16, 6, 6, 1, 4, 4, 1},
      {{0x01, 0x00, 0x78, 0x30, 0x6B, 0x2C, 0x00, 0x12, 0x34, 0x56}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x00, 0x6C, 0x10}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x40, 0x6B, 0x00, 0x12, 0x34}, false, op_ldc_abs16, 6, 0, 0, 0, 0x1234, 0},
      {{0x01, 0x40, 0x6B, 0xA0, 0x00, 0x12, 0x34, 0x56}, false, op_stc_abs24, 8, 0, 0, 0, 0x123456, 1},
      {{0x01, 0x40, 0x6B, 0x10, 0x12, 0x34}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x40, 0x6F, 0xD0, 0xFF, 0xFE}, false, op_stc_disp16, 6, 5, 0, 0, 0xFFFFFFFE, 1},
      {{0x01, 0x40, 0x6D, 0x30}, false, op_ldc_post, 4, 3, 0, 0, 0, 0},
      {{0x01, 0x40, 0x69, 0x31}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x40, 0x78, 0x20, 0x6B, 0xA0, 0x00, 0x00, 0x10, 0x00}, false, op_stc_disp24, 10, 2, 0, 0, 0x1000, 1},
      {{0x01, 0x40, 0x78, 0x20, 0x6B, 0x21, 0x00, 0x00, 0x10, 0x00}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x42, 0x69, 0x00}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x80}, false, op_sleep, 2, 0, 0, 0, 0, 0},
      {{0x01, 0xC0, 0x50, 0x3A}, false, op_mulxs, 4, 3, 10, 2, 0, 0},
      {{0x01, 0xC1, 0x50, 0x3A}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0xD0, 0x51, 0x3A}, false, op_divxs, 4, 3, 10, 2, 0, 0},
      {{0x01, 0xF0, 0x64, 0x12}, false, op_or_rr, 4, 1, 2, 4, 0, 0},
      {{0x01, 0xF0, 0x65, 0x18}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0xF0, 0x66, 0x92}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x41, 0x04, 0x01}, true, op_orc, 4, 0, 0, 1, 0x01, 0},
      {{0x01, 0x41, 0x07, 0x05}, true, op_ldc_imm, 4, 0, 0, 1, 0x05, 0},
      {{0x01, 0x41, 0x04, 0x01}, false, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x03, 0x15}, true, op_ldc_reg, 2, 0, 5, 1, 0, 0},
      {{0x03, 0x05}, false, op_ldc_reg, 2, 0, 5, 0, 0, 0},
      {{0x03, 0x25}, true, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x05, 0xFE}, false, op_xorc, 2, 0, 0, 0, 0xFE, 0},
      {{0x01, 0x30, 0x6D, 0x73}, true, op_ldm, 4, 0, 0, 4, 0, 0},
      {{0x01, 0x31, 0x6D, 0x73}, true, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x10, 0x6D, 0xF6}, true, op_stm, 4, 0, 6, 2, 0, 1},
      {{0x01, 0x10, 0x6D, 0xF7}, true, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0x10, 0x6D, 0x62}, true, op_invalid, 2, 0, 0, 0, 0, 0},
      {{0x01, 0xE0, 0x7B, 0x5D}, true, op_invalid, 2, 0, 0, 0, 0, 0},
  };
  for (const DecodeCase& c : cases) {
    std::vector<uint8_t> b = c.bytes;
    // The same padding to the longest length as in the test above; it also means that a truncated
    // row is decoded as if zeros followed it.
    b.resize(10, 0);
    const DecodedInsn d = decode_bytes(b.data(), c.h8s);
    SCOPED_TRACE(format_bytes(c.bytes.data(), unsigned(c.bytes.size())) + (c.h8s ? " (H8S)" : ""));
    EXPECT_EQ(int(d.op), int(c.op));
    EXPECT_EQ(int(d.len), int(c.len));
    // No other field is defined for an invalid record, so nothing more is compared.
    if (c.op == op_invalid) continue;
    EXPECT_EQ(int(d.rs), int(c.rs));
    EXPECT_EQ(int(d.rd), int(c.rd));
    EXPECT_EQ(int(d.size), int(c.size));
    EXPECT_EQ(d.imm, c.imm);
    EXPECT_EQ(int(d.to_mem), int(c.to_mem));
  }
}

TEST(H8300hDecoder, InstructionsRunningPastTheTopWrapToAddressZero) {
  // This form of decode() takes a function that returns the k-th byte of the instruction, so the
  // caller decides how addresses wrap. Here each byte equals the low eight bits of its own
  // address. FE FF is a complete two-byte MOV.B, with 0xFF from the second byte as its immediate.
  const DecodedInsn d = decode([](unsigned k) { return (0xFFFFFEu + k) & 0xFFFFFF; }, false);
  // Bytes FE FF 00 01: the fetch wraps, the decoder sees "FE FF".
  EXPECT_EQ(int(d.op), int(op_mov_imm));
  EXPECT_EQ(d.imm, 0xFFu);
  uint8_t mem[4] = {0x7A, 0x00};
  // Bytes 0 and 1 come from the array, standing for the top of memory. From the third byte on, the
  // function returns k - 2, as if address 0 held 00 01 02 03. The six-byte MOV.L therefore takes
  // 0x00010203 as its immediate, which shows that the operand is read across the wrap.
  const DecodedInsn w = decode([&](unsigned k) { return k < 2 ? mem[k] : uint8_t(k - 2); }, false);
  EXPECT_EQ(int(w.op), int(op_mov_imm));
  EXPECT_EQ(w.imm, 0x00010203u);
}

TEST(H8300hDisassembler, TextOfSingleInstructions) {
  struct Row {
    std::vector<uint8_t> bytes;
    bool h8s;
    // Address of the byte behind the instruction, which is the base for branch targets. BEQ with a
    // displacement of -2 and next = 0x1000 prints H'000FFE. The other rows have no relative target
    // and use an arbitrary 0x100.
    uint32_t next;
    const char* text;
  };
  // The two displacement sizes print negative values differently. The 16-bit form shows a sign,
  // -H'0010, while the 24-bit form shows the extended value H'FFFFFFF0. An invalid word still
  // gives text, so a listing can go on past it.
  const Row rows[] = {
      {{0x0C, 0x90}, false, 0x100, "MOV.B R1L,R0H"},
      {{0x6F, 0x52, 0xFF, 0xF0}, false, 0x100, "MOV.W @(-H'0010:16,ER5),R2"},
      {{0x47, 0xFE}, false, 0x1000, "BEQ H'000FFE:8"},
      {{0x0B, 0x97}, false, 0x100, "ADDS #4,ER7"},
      {{0x0B, 0x53}, false, 0x100, "INC.W #1,R3"},
      {{0x10, 0x71}, true, 0x100, "SHLL.L #2,ER1"},
      {{0x57, 0x30}, false, 0x100, "TRAPA #3"},
      {{0x00, 0x01}, false, 0x100, ".DATA.W ???"},
      {{0x01, 0x20, 0x6D, 0xF4}, true, 0x100, "STM.L (ER4-ER6),@-SP"},
      {{0x01, 0x10, 0x6D, 0x72}, true, 0x100, "LDM.L @SP+,(ER1-ER2)"},
      {{0x78, 0x10, 0x6A, 0x2C, 0xFF, 0xFF, 0xFF, 0xF0}, false, 0x100, "MOV.B @(H'FFFFFFF0:24,ER1),R4L"},
      {{0x01, 0x41, 0x04, 0x07}, true, 0x100, "ORC #H'07,EXR"},
      {{0x7E, 0x20, 0x73, 0x30}, false, 0x100, "BTST #3,@H'20:8"},
  };
  for (const Row& r : rows) {
    std::vector<uint8_t> b = r.bytes;
    b.resize(10, 0);
    EXPECT_EQ(disassemble(decode_bytes(b.data(), r.h8s), r.next), r.text);
  }
  const uint8_t bytes[] = {0x79, 0x00, 0x12, 0x34};
  EXPECT_EQ(format_bytes(bytes, 4), "79 00 12 34");
  // A count of 0 gives an empty string, with no trailing space or placeholder.
  EXPECT_EQ(format_bytes(bytes, 0), "");
}

// One of each H8/300H instruction form the assembler knows.
const char* const kProgram = R"(
	nop
	sleep
	mov.b r1l,r0h
	mov.w e1,r2
	mov.l er3,er4
	mov.b #0x12,r5l
	mov.w #0x1234,e6
	mov.l #0x12345678,er7
	mov.b @0x20:8,r1h
	mov.b r1h,@0x21:8
	mov.b @0x1234:16,r2l
	mov.w r2,@0x8000:16
	mov.l @0x1234:16,er3
	mov.b @0x123456:24,r0l
	mov.w e0,@0x123456:24
	mov.l er0,@0x123456:24
	mov.b @er1,r2h
	mov.w r3,@er4
	mov.l @er5,er6
	mov.b @(-16:16,er1),r2h
	mov.w r3,@(0x7ff0:16,er4)
	mov.l @(2:16,er5),er6
	mov.b r2h,@(0x10000:24,er1)
	mov.w @(-0x10000:24,er4),r3
	mov.l er6,@(0x123456:24,er5)
	mov.b @er1+,r2l
	mov.w r3,@-er7
	mov.l @er7+,er2
	mov.l er2,@-er7
	movfpe @0x1234:16,r2l
	movtpe r3h,@0x1234:16
	add.b r1l,r2h
	add.w r1,e2
	add.l er1,er2
	sub.b r1l,r2h
	sub.w r1,e2
	sub.l er1,er2
	cmp.b r1l,r2h
	cmp.w r1,e2
	cmp.l er1,er2
	and.b r1l,r2h
	and.w r1,e2
	and.l er1,er2
	or.b r1l,r2h
	or.w r1,e2
	or.l er1,er2
	xor.b r1l,r2h
	xor.w r1,e2
	xor.l er1,er2
	add.b #0x7f,r0l
	add.w #0x1234,r1
	add.l #0x12345678,er2
	sub.w #0x1,r1
	sub.l #0x100,er2
	cmp.b #0x80,r0l
	cmp.w #0xffff,r1
	cmp.l #0x0,er2
	and.b #0x0f,r0l
	and.w #0xff00,r1
	and.l #0xffff,er2
	or.b #0x0f,r0l
	or.w #0xff00,r1
	or.l #0xffff,er2
	xor.b #0x0f,r0l
	xor.w #0xff00,r1
	xor.l #0xffff,er2
	addx r1l,r2h
	addx #0x10,r3l
	subx r1l,r2h
	subx #0x10,r3l
	inc.b r1l
	inc.w #1,r2
	inc.w #2,e2
	inc.l #1,er3
	inc.l #2,er3
	dec.b r1l
	dec.w #1,r2
	dec.w #2,e2
	dec.l #1,er3
	dec.l #2,er3
	adds #1,er0
	adds #2,er1
	adds #4,er7
	subs #1,er0
	subs #2,er1
	subs #4,er7
	mulxu.b r0l,r1
	mulxu.w r1,er2
	mulxs.b r0l,r1
	mulxs.w r1,er2
	divxu.b r0l,e1
	divxu.w e1,er2
	divxs.b r0l,r1
	divxs.w r1,er2
	neg.b r0l
	neg.w e1
	neg.l er2
	not.b r0l
	not.w r1
	not.l er2
	extu.w r1
	extu.l er2
	exts.w e1
	exts.l er2
	shal.b r0l
	shal.w r1
	shal.l er2
	shar.b r0l
	shar.w r1
	shar.l er2
	shll.b r0l
	shll.w r1
	shll.l er2
	shlr.b r0l
	shlr.w r1
	shlr.l er2
	rotl.b r0l
	rotl.w r1
	rotl.l er2
	rotr.b r0l
	rotr.w r1
	rotr.l er2
	rotxl.b r0l
	rotxl.w r1
	rotxl.l er2
	rotxr.b r0l
	rotxr.w r1
	rotxr.l er2
	bset #1,r0l
	bset r1h,r0l
	bset #2,@er3
	bset r1l,@er3
	bset #3,@0x20:8
	bset r2h,@0x20:8
	bnot #1,r0l
	bnot r1h,@er3
	bclr #7,@0x20:8
	bclr r1h,r0l
	btst #1,r0l
	btst r1h,r0l
	btst #4,@er2
	btst r3l,@0x30:8
	bst #1,r0l
	bst #2,@er3
	bist #3,@0x20:8
	bor #1,r0l
	bior #2,@er3
	bxor #3,@0x20:8
	bixor #1,r0l
	band #2,@er3
	biand #3,@0x20:8
	bld #1,r0l
	bild #2,@er3
	bld #3,@0x20:8
near:
	bra near
	brn near
	bhi near
	bls near
	bcc near
	bcs near
	bne near
	beq near
	bvc near
	bvs near
	bpl near
	bmi near
	bge near
	blt near
	bgt near
	ble near
	bra _start:16
	beq _start:16
	jmp @er1
	jmp @0x123456:24
	jmp @@0x20:8
	jsr @er2
	jsr @0x123456:24
	jsr @@0x24:8
	bsr near
	bsr _start:16
	rts
	rte
	trapa #0
	trapa #3
	ldc #0x80,ccr
	ldc r1l,ccr
	stc ccr,r1l
	ldc @0x1234:16,ccr
	ldc @0x123456:24,ccr
	stc ccr,@0x1234:16
	stc ccr,@0x123456:24
	ldc @er1,ccr
	stc ccr,@er2
	ldc @(4:16,er1),ccr
	stc ccr,@(-4:16,er2)
	ldc @(0x12345:24,er1),ccr
	stc ccr,@(0x12345:24,er2)
	ldc @er7+,ccr
	stc ccr,@-er7
	andc #0x7f,ccr
	orc #0x80,ccr
	xorc #0x01,ccr
	daa r0l
	das r1h
	eepmov.b
	eepmov.w
)";

std::string lower(std::string s) {
  // The cast matters because tolower is undefined for negative values other than EOF, which a
  // plain char can hold.
  for (char& ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Our text in the GNU assembler's syntax: H'xx numbers, branch targets
// counted from the instruction's own address.
std::string to_gas(const std::string& text, const DecodedInsn& d, uint32_t next, uint32_t at) {
  std::string s = text;
  // Only these four operations carry a displacement in imm that has to be turned back into a
  // target. JMP and JSR hold absolute addresses and go through the general rule below.
  if (d.op == op_bcc8 || d.op == op_bcc16 || d.op == op_bsr8 || d.op == op_bsr16) {
    char buf[48];
    // The target is wrapped to 24 bits before the instruction's address is taken off. A BRN at
    // 0x1002 that goes back to 0x1000 has next = 0x1004 and a displacement of -4, which gives
    // ".-2". The + flag prints a sign for positive values and zero too, so the text after the dot
    // is always a valid offset.
    std::snprintf(buf, sizeof buf, ".%+d", int32_t(((next + d.imm) & 0xFFFFFF) - at));
    // Only the number is replaced, so a suffix such as :8 stays and makes the assembler choose the
    // same branch length again. This has to come before the general rule, which would turn the
    // target into a plain absolute number.
    s = std::regex_replace(s, std::regex("H'[0-9A-F]+"), buf);
  }
  // A minus sign in front of the number is kept, so -H'0010 becomes -0x0010.
  s = std::regex_replace(s, std::regex("H'([0-9A-F]+)"), "0x$1");
  return lower(s);
}

TEST(H8300hDisassembler, RoundTripsTheAssemblersOutput) {
  if (auto why = h8300h_test::tools_missing(); !why.empty()) GTEST_SKIP() << why;
  const auto prog = h8300h_test::assemble(kProgram, 0x1000, true);
  ASSERT_EQ(prog.error, "");
  // objdump's instruction starts and mnemonics: "    1000:\t00 00       \tnop\t".
  std::map<uint32_t, std::string> theirs;
  std::istringstream lst(prog.listing);
  std::string line;
  // Group 1 is the address and group 2 the mnemonic. Lines without a mnemonic after the bytes,
  // such as labels, do not match and stay out of the map.
  const std::regex insn(R"(^\s*([0-9a-f]+):\t[0-9a-f ]+\t([a-z0-9.]+))");
  std::smatch m;
  while (std::getline(lst, line))
    if (std::regex_search(line, m, insn)) theirs[uint32_t(std::stoul(m[1], nullptr, 16))] = m[2];
  std::string again;
  std::vector<uint8_t> bytes = prog.bytes;
  // Ten extra zero bytes let the decoder read a full-length instruction at the last offset without
  // leaving the vector. The loop below is bounded by prog.bytes, so the padding is never decoded
  // as an instruction of its own.
  bytes.resize(bytes.size() + 10, 0);
  unsigned count = 0;
  // The step is the decoded length, so one wrong length puts the following addresses out of line
  // with objdump's list.
  for (uint32_t off = 0; off < prog.bytes.size();) {
    const DecodedInsn d = decode_bytes(bytes.data() + off, false);
    const uint32_t at = prog.base + off;
    // disassemble() wants the address behind the instruction, not its start, so the length is
    // added here and again for to_gas.
    const std::string text = disassemble(d, at + d.len);
    SCOPED_TRACE(format_bytes(bytes.data() + off, d.len) + "  " + text);
    // These two checks end the test at once. After an invalid record or a lost boundary, the
    // offsets that follow would mean nothing and would only add noise.
    ASSERT_NE(d.op, op_invalid);
    // This must come before theirs[at] below: operator[] inserts an empty entry for an address it
    // does not know, which would also change the size compared after the loop.
    ASSERT_TRUE(theirs.count(at)) << "objdump has no instruction at this address";
    // The mnemonic ends at the first space. Without one, as in RTS, find() returns npos and
    // substr() takes the whole text.
    std::string ours = lower(text.substr(0, text.find(' ')));
    std::string their = theirs[at];
    // objdump leaves the size off the memory forms of LDC and STC and off INC.B and DEC.B.
    if ((ours == "ldc" || ours == "stc") && their.size() > 3) their = their.substr(0, 3);
    // Our text has the size in these mnemonics, as in inc.b, so a bare inc from objdump gets the
    // suffix before the comparison. The check on size limits this to the byte forms, so a word or
    // long form without its size would still be reported.
    if ((their == "inc" || their == "dec") && d.size == 1) their += ".b";
    EXPECT_EQ(ours, their);
    // The lines are collected in program order without labels. Branches are written relative to
    // the dot, so the text can be assembled at any base and still give the same displacements.
    again += "\t" + to_gas(text, d, at + d.len, at) + "\n";
    off += d.len;
    ++count;
  }
  // The loop shows that each of our instructions is in objdump's list. Equal counts add the other
  // direction: no instruction in that list was stepped over.
  EXPECT_EQ(count, theirs.size());
  const auto back = h8300h_test::assemble(again);
  // On failure the whole generated source is printed, since the assembler's message refers to that
  // text.
  ASSERT_EQ(back.error, "") << again;
  // Comparing hex strings instead of vectors makes a mismatch readable in the test output. Equal
  // bytes mean that operands and size suffixes were printed correctly as well, which the mnemonic
  // check alone would not show.
  EXPECT_EQ(format_bytes(back.bytes.data(), unsigned(back.bytes.size())),
            format_bytes(prog.bytes.data(), unsigned(prog.bytes.size())));
}

}  // namespace

namespace {

// Any bytes at all decode to a record of a legal length whose text can be
// printed, and a machine running random memory never leaves its rules: it
// runs, or halts on an invalid instruction.
TEST(H8300hDecoder, EveryFirstWordDecodesSafely) {
  // A fixed seed makes each run test the same bytes, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    // The top byte is used because the low bits of a linear congruential generator repeat after
    // very short periods; the lowest bit merely alternates.
    return uint8_t(seed >> 24);
  };
  unsigned valid = 0;
  for (uint32_t w = 0; w < 0x10000; ++w) {
    // The first word is stored big-endian, as the decoder reads it, so w = 0x7A00 gives the bytes
    // 7A 00. All 65536 values are covered, while the eight bytes behind are random and differ for
    // each word.
    uint8_t b[10] = {uint8_t(w >> 8), uint8_t(w)};
    for (int k = 2; k < 10; ++k) b[k] = next();
    // Both modes get the same ten bytes, so any difference in the result comes from the mode
    // alone.
    for (bool h8s : {false, true}) {
      const DecodedInsn d = decode_bytes(b, h8s);
      // Instructions consist of whole words, at most five of them, so odd lengths, 0 and anything
      // above 10 are errors. A length of 0 would also keep a loop like the round trip above from
      // advancing.
      ASSERT_TRUE(d.len == 2 || d.len == 4 || d.len == 6 || d.len == 8 || d.len == 10) << std::hex << w;
      // op is an index below op_count, so a larger value would fall outside any table with one
      // entry per operation.
      ASSERT_LT(d.op, op_count);
      ASSERT_FALSE(disassemble(d, 0x1000).empty());
      if (d.op != op_invalid) ++valid;
    }
  }
  // The checks above would also hold for a decoder that calls everything invalid. This lower bound
  // rules that out: 65536 words in two modes make 131072 decodes, and more than 60000 of them must
  // be valid.
  EXPECT_GT(valid, 60000u);
}

}  // namespace
