/*
 * Packs the operand byte of memory bit instructions into the decoder's size field and lets the
 * decode template read from a plain byte array.
 */
#include "h8300h/decoder.h"

namespace h8300h {

bool bit_op(DecodedInsn& d, uint8_t opcode, uint8_t operand, bool write_group) {
  d.rs = operand >> 4;
  const uint8_t b = operand & 0x70;
  if (!write_group) {
    switch (opcode) {
      case 0x63: d.size = uint8_t(0x83 | b); return true;
      case 0x73:
        if (operand & 0x80) return false;
        d.size = uint8_t(3 | b);
        return true;
      case 0x74: case 0x75: case 0x76: case 0x77:
        // Bits 0 to 3 hold the operation, bits 4 to 6 the bit number. Opcode 0x75 with operand
        // 0xB0 gives 6 + 2 + 1 = 9, combined with 0x30 to 0x39.
        d.size = uint8_t((6 + 2 * (opcode - 0x74) + ((operand & 0x80) ? 1 : 0)) | b);
        return true;
      default: return false;
    }
  }
  switch (opcode) {
    case 0x60: case 0x61: case 0x62: d.size = uint8_t(0x80 | (opcode - 0x60) | b); return true;
    case 0x67: d.size = uint8_t(((operand & 0x80) ? 5 : 4) | b); return true;
    case 0x70: case 0x71: case 0x72:
      if (operand & 0x80) return false;
      d.size = uint8_t((opcode - 0x70) | b);
      return true;
    default: return false;
  }
}

DecodedInsn decode_bytes(const uint8_t* bytes, bool h8s) {
  return decode([bytes](unsigned k) { return bytes[k]; }, h8s);
}

}  // namespace h8300h
