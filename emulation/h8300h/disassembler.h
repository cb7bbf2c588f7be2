// Text of decoded H8/300H instructions in the manufacturer's syntax, for
// traces and debugging.
// Thread rule: pure functions; safe from any thread.
#pragma once

#include "h8300h/decoder.h"

#include <cstdint>
#include <string>

namespace h8300h {

// One instruction; next_pc is the address after it (branch targets count from there).
std::string disassemble(const DecodedInsn& insn, uint32_t next_pc);
// The bytes as "%02X" separated by single spaces.
std::string format_bytes(const uint8_t* bytes, unsigned count);

}  // namespace h8300h
