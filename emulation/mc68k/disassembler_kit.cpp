// The disassembler call over the memory the program supplies.
#include <cstring>

#include "mc68k/m68k.h"

// The reader is the program's own: referenced weakly, so that the library
// links on its own and a program without a reader gets a plain line.
__attribute__((weak)) unsigned m68k_read_disassembler_16(unsigned address);

unsigned m68k_disassemble(char* buffer, unsigned pc, unsigned cpu_type) {
  (void)cpu_type;
  if (&m68k_read_disassembler_16 == nullptr) {
    std::strcpy(buffer, "(no memory to read)");
    return 0;
  }
  return m68k_disassemble_with(buffer, pc, [](void*, unsigned a) { return m68k_read_disassembler_16(a); }, nullptr);
}
