// The disassembler call over the memory the program supplies.
#include "mc68k/m68k.h"

unsigned m68k_disassemble(char* buffer, unsigned pc, unsigned cpu_type) {
  (void)cpu_type;
  return m68k_disassemble_with(buffer, pc, [](void*, unsigned a) { return m68k_read_disassembler_16(a); }, nullptr);
}
