/*
 * Turns a decoded instruction into assembler text without reading its bytes again: what it prints
 * comes from the DecodedInsn fields and the address of the next instruction. One switch over op
 * assembles each line from small helpers that format registers, immediates, addresses and
 * displacements. Several name tables are indexed by op differences or by size, so they depend on
 * the order of the op enumeration and on how the decoder packs size. There is no shared mutable
 * state; each call builds and returns its own string.
 */
#include "h8300h/disassembler.h"

#include <cstdio>

namespace h8300h {
namespace {

// Number 0 to 7 is the high byte of a word register and 8 to 15 the low byte, so 9 is R1L.
const char* const kByteRegs[16] = {"R0H", "R1H", "R2H", "R3H", "R4H", "R5H", "R6H", "R7H",
                                   "R0L", "R1L", "R2L", "R3L", "R4L", "R5L", "R6L", "R7L"};
const char* const kWordRegs[16] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7",
                                   "E0", "E1", "E2", "E3", "E4", "E5", "E6", "E7"};
// Indexed by the four-bit condition that the decoder stores in size for Bcc.
const char* const cc_name[16] = {"BRA", "BRN", "BHI", "BLS", "BCC", "BCS", "BNE", "BEQ",
                                 "BVC", "BVS", "BPL", "BMI", "BGE", "BLT", "BGT", "BLE"};
// Indexed by the low nibble of size. The decoder's tables give kinds up to 13, and the last two
// entries keep the masked index inside the array.
const char* const kBitOps[16] = {"BSET", "BNOT", "BCLR", "BTST", "BST", "BIST", "BOR", "BIOR",
                                 "BXOR", "BIXOR", "BAND", "BIAND", "BLD", "BILD", "B?", "B?"};
// Serves both the register and the immediate forms, so the six ops of each must be consecutive in
// the enumeration and in this order. Inserting an op between them would print wrong names.
const char* const kAlu[6] = {"ADD", "SUB", "CMP", "AND", "OR", "XOR"};
// Follows the enumeration from op_shal on, which is not the order of the decoder's ops_0 table.
const char* const kShifts[8] = {"SHAL", "SHAR", "SHLL", "SHLR", "ROTL", "ROTR", "ROTXL", "ROTXR"};

std::string er(unsigned n) { return "ER" + std::to_string(n & 7); }

std::string reg(unsigned n, unsigned size) {
  // The same number names different registers by size: 9 is R1L as a byte, E1 as a word and ER1 as
  // a long. Any size other than 1 or 2 counts as long, here and in sfx().
  if (size == 1) return kByteRegs[n & 15];
  if (size == 2) return kWordRegs[n & 15];
  return er(n);
}

std::string hex(uint32_t v, int digits) {
  char buf[24];
  // digits is a minimum width, so a larger value is printed in full and not cut. Callers mask v
  // first where they need a fixed width.
  std::snprintf(buf, sizeof buf, "H'%0*X", digits, v);
  return buf;
}

std::string signed_hex(int32_t v) {
  // Negating in 64 bits keeps the most negative int32_t from overflowing. -2 prints as -H'0002.
  if (v < 0) return "-" + hex(uint32_t(-int64_t(v)), 4);
  return hex(uint32_t(v), 4);
}

std::string sfx(unsigned size) { return size == 1 ? ".B" : size == 2 ? ".W" : ".L"; }

std::string imm_of(const DecodedInsn& d) {
  // The mask keeps the text as wide as the operand, whatever the upper bits of imm hold.
  if (d.size == 1) return "#" + hex(d.imm & 0xFF, 2);
  if (d.size == 2) return "#" + hex(d.imm & 0xFFFF, 4);
  return "#" + hex(d.imm, 8);
}

std::string abs_of(const DecodedInsn& d) {
  switch (d.op) {
    // The decoder stores the full address 0xFFFF20, but the syntax shows the operand as encoded,
    // so this prints @H'20:8. The 16-bit case likewise drops the sign extension.
    case op_mov_abs8: return "@" + hex(d.imm & 0xFF, 2) + ":8";
    case op_mov_abs16: case op_ldc_abs16: case op_stc_abs16: return "@" + hex(d.imm & 0xFFFF, 4) + ":16";
    default: return "@" + hex(d.imm & 0xFFFFFF, 6) + ":24";
  }
}

std::string mem_pair(const DecodedInsn& d, const std::string& mem) {
  const std::string r = reg(d.rd, d.size);
  // Operands are written source first, so a store puts the register in front and a load puts it
  // last.
  return d.to_mem == 1 ? r + "," + mem : mem + "," + r;
}

// Shown with a sign because the processor extends it: 0xFFFE with ER3 prints @(-H'0002:16,ER3).
std::string disp16(const DecodedInsn& d) { return "@(" + signed_hex(int32_t(int16_t(d.imm & 0xFFFF))) + ":16," + er(d.rs) + ")"; }
std::string disp24(const DecodedInsn& d) { return "@(" + hex(d.imm, 8) + ":24," + er(d.rs) + ")"; }

}  // namespace

std::string disassemble(const DecodedInsn& d, uint32_t next_pc) {
  // The decoder sets size to 1 for EXR in the LDC, STC and logic forms on these registers. Other
  // ops ignore this string.
  const std::string cr = d.size == 1 ? "EXR" : "CCR";
  // imm is already sign-extended, so unsigned wraparound handles backward branches. With next_pc
  // 0x1002 and imm 0xFFFFFFFE the target is H'001000. The mask keeps it in the 24-bit space.
  const std::string target = hex((next_pc + d.imm) & 0xFFFFFF, 6);
  switch (d.op) {
    case op_invalid: return ".DATA.W ???";
    case op_nop: return "NOP";
    case op_sleep: return "SLEEP";
    case op_mov_rr: return "MOV" + sfx(d.size) + " " + reg(d.rs, d.size) + "," + reg(d.rd, d.size);
    case op_mov_imm: return "MOV" + sfx(d.size) + " " + imm_of(d) + "," + reg(d.rd, d.size);
    case op_mov_abs8: case op_mov_abs16: case op_mov_abs24: return "MOV" + sfx(d.size) + " " + mem_pair(d, abs_of(d));
    case op_mov_ind: return "MOV" + sfx(d.size) + " " + mem_pair(d, "@" + er(d.rs));
    case op_mov_disp16: return "MOV" + sfx(d.size) + " " + mem_pair(d, disp16(d));
    case op_mov_disp24: return "MOV" + sfx(d.size) + " " + mem_pair(d, disp24(d));
    case op_mov_incdec:
      // Stores decrement the address before the access and loads increment it afterwards, so the
      // sign and its position depend on the direction.
      if (d.to_mem == 1) return "MOV" + sfx(d.size) + " " + reg(d.rd, d.size) + ",@-" + er(d.rs);
      return "MOV" + sfx(d.size) + " @" + er(d.rs) + "+," + reg(d.rd, d.size);
    // The decoder leaves size at 0 for this op, so the byte register is requested explicitly.
    // ADDX, SUBX, DAA and DAS below do the same for the same reason.
    case op_movfpe: return "MOVFPE @" + hex(d.imm & 0xFFFF, 4) + ":16," + reg(d.rd, 1);
    case op_movtpe: return "MOVTPE " + reg(d.rd, 1) + ",@" + hex(d.imm & 0xFFFF, 4) + ":16";
    case op_add_rr: case op_sub_rr: case op_cmp_rr: case op_and_rr: case op_or_rr: case op_xor_rr:
      return std::string(kAlu[d.op - op_add_rr]) + sfx(d.size) + " " + reg(d.rs, d.size) + "," + reg(d.rd, d.size);
    case op_add_imm: case op_sub_imm: case op_cmp_imm: case op_and_imm: case op_or_imm: case op_xor_imm:
      return std::string(kAlu[d.op - op_add_imm]) + sfx(d.size) + " " + imm_of(d) + "," + reg(d.rd, d.size);
    case op_addx_rr: return "ADDX " + reg(d.rs, 1) + "," + reg(d.rd, 1);
    case op_subx_rr: return "SUBX " + reg(d.rs, 1) + "," + reg(d.rd, 1);
    case op_addx_imm: return "ADDX #" + hex(d.imm & 0xFF, 2) + "," + reg(d.rd, 1);
    case op_subx_imm: return "SUBX #" + hex(d.imm & 0xFF, 2) + "," + reg(d.rd, 1);
    case op_inc: case op_dec: {
      const std::string name = std::string(d.op == op_inc ? "INC" : "DEC") + sfx(d.size) + " ";
      // The byte form always steps by one and has no amount in its syntax; word and long forms
      // print the 1 or 2 held in imm.
      if (d.size == 1) return name + reg(d.rd, 1);
      return name + "#" + std::to_string(d.imm) + "," + reg(d.rd, d.size);
    }
    case op_adds: return "ADDS #" + std::to_string(d.imm) + "," + er(d.rd);
    case op_subs: return "SUBS #" + std::to_string(d.imm) + "," + er(d.rd);
    case op_mulxu: case op_mulxs: case op_divxu: case op_divxs: {
      static const char* const names[4] = {"MULXU", "MULXS", "DIVXU", "DIVXS"};
      // size describes the destination, while the suffix names the source, which is half as wide.
      // Size 4 with rs 1 and rd 3 prints MULXU.W R1,ER3. The names also rely on the four ops being
      // consecutive.
      return std::string(names[d.op - op_mulxu]) + (d.size == 2 ? ".B " : ".W ") + reg(d.rs, d.size == 2 ? 1 : 2) +
             "," + reg(d.rd, d.size == 2 ? 2 : 4);
    }
    case op_neg: return "NEG" + sfx(d.size) + " " + reg(d.rd, d.size);
    case op_not: return "NOT" + sfx(d.size) + " " + reg(d.rd, d.size);
    case op_extu: return "EXTU" + sfx(d.size) + " " + reg(d.rd, d.size);
    case op_exts: return "EXTS" + sfx(d.size) + " " + reg(d.rd, d.size);
    case op_shal: case op_shar: case op_shll: case op_shlr: case op_rotl: case op_rotr: case op_rotxl: case op_rotxr:
      // imm is 2 for the two-bit shifts and 0 for the ordinary ones, which print no count.
      return std::string(kShifts[d.op - op_shal]) + sfx(d.size) + " " + (d.imm == 2 ? "#2," : "") + reg(d.rd, d.size);
    case op_bit_reg: case op_bit_ind: case op_bit_abs: {
      std::string s = std::string(kBitOps[d.size & 15]) + " ";
      // Bit 7 of size selects a bit number held in a register; otherwise bits 4 to 6 are the
      // number. 0x35 gives BIST #3.
      s += (d.size & 0x80) ? reg(d.rs, 1) : "#" + std::to_string((d.size >> 4) & 7);
      s += ",";
      if (d.op == op_bit_reg) return s + reg(d.rd, 1);
      if (d.op == op_bit_ind) return s + "@" + er(d.rd);
      // The address width is not stored, so it is recovered from the instruction length: 4 bytes
      // for the 8-bit form, 6 for the 16-bit one, 8 for the longest.
      if (d.imm >= 0xFFFF00 && d.len == 4) return s + "@" + hex(d.imm & 0xFF, 2) + ":8";
      if (d.len == 6) return s + "@" + hex(d.imm & 0xFFFF, 4) + ":16";
      return s + "@" + hex(d.imm & 0xFFFFFF, 6) + ":24";
    }
    case op_bcc8: return std::string(cc_name[d.size & 15]) + " " + target + ":8";
    case op_bcc16: return std::string(cc_name[d.size & 15]) + " " + target + ":16";
    case op_jmp_er: return "JMP @" + er(d.rd);
    case op_jmp_abs: return "JMP @" + hex(d.imm & 0xFFFFFF, 6) + ":24";
    case op_jmp_ind8: return "JMP @@" + hex(d.imm & 0xFF, 2) + ":8";
    case op_jsr_er: return "JSR @" + er(d.rd);
    case op_jsr_abs: return "JSR @" + hex(d.imm & 0xFFFFFF, 6) + ":24";
    case op_jsr_ind8: return "JSR @@" + hex(d.imm & 0xFF, 2) + ":8";
    case op_bsr8: return "BSR " + target + ":8";
    case op_bsr16: return "BSR " + target + ":16";
    case op_rts: return "RTS";
    case op_rte: return "RTE";
    case op_trapa: return "TRAPA #" + std::to_string(d.imm & 3);
    case op_ldc_imm: return "LDC #" + hex(d.imm & 0xFF, 2) + "," + cr;
    case op_ldc_reg: return "LDC " + reg(d.rd, 1) + "," + cr;
    case op_stc_reg: return "STC " + cr + "," + reg(d.rd, 1);
    case op_ldc_abs16: case op_ldc_abs24: return "LDC " + abs_of(d) + "," + cr;
    case op_stc_abs16: case op_stc_abs24: return "STC " + cr + "," + abs_of(d);
    case op_ldc_ind: return "LDC @" + er(d.rs) + "," + cr;
    case op_stc_ind: return "STC " + cr + ",@" + er(d.rs);
    case op_ldc_disp16: return "LDC " + disp16(d) + "," + cr;
    case op_stc_disp16: return "STC " + cr + "," + disp16(d);
    case op_ldc_disp24: return "LDC " + disp24(d) + "," + cr;
    case op_stc_disp24: return "STC " + cr + "," + disp24(d);
    case op_ldc_post: return "LDC @" + er(d.rs) + "+," + cr;
    case op_stc_pre: return "STC " + cr + ",@-" + er(d.rs);
    case op_andc: return "ANDC #" + hex(d.imm & 0xFF, 2) + "," + cr;
    case op_orc: return "ORC #" + hex(d.imm & 0xFF, 2) + "," + cr;
    case op_xorc: return "XORC #" + hex(d.imm & 0xFF, 2) + "," + cr;
    case op_daa: return "DAA " + reg(d.rd, 1);
    case op_das: return "DAS " + reg(d.rd, 1);
    case op_eepmov: return d.size == 1 ? "EEPMOV.B" : "EEPMOV.W";
    // rd is the lowest register and size the count, so rd 4 with size 3 prints ER4-ER6.
    case op_ldm: return "LDM.L @SP+,(" + er(d.rd) + "-" + er(d.rd + d.size - 1u) + ")";
    case op_stm: return "STM.L (" + er(d.rd) + "-" + er(d.rd + d.size - 1u) + "),@-SP";
    case op_tas: return "TAS @" + er(d.rd);
    default: return "?";
  }
}

// bytes must hold at least count entries. A count of 0 returns an empty string without touching
// the pointer.
std::string format_bytes(const uint8_t* bytes, unsigned count) {
  std::string s;
  // Two hex digits and the terminator fit, because a uint8_t never needs more.
  char buf[4];
  for (unsigned i = 0; i < count; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    if (i) s += ' ';
    s += buf;
  }
  return s;
}

}  // namespace h8300h
