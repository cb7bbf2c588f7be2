// The 68020 CPU core: integer instruction set, exceptions with the supervisor
// and master stacks, interrupt levels, and the hooks a board supplies (memory,
// immediate fetch, interrupt acknowledge, illegal instruction, RESET, BGND).
// Every call takes the core's own record, so any number of cores run at once.
// Thread rule: a core record belongs to the one thread that runs it; calls on
// different records may run on different threads at the same time.
#pragma once

#include <cstdint>

struct m68k_cpu_core;

enum m68k_cpu_type : int {
  M68K_CPU_TYPE_INVALID = 0,
  M68K_CPU_TYPE_68000 = 1,
  M68K_CPU_TYPE_68010 = 2,
  M68K_CPU_TYPE_68EC020 = 3,
  M68K_CPU_TYPE_68020 = 4,
};

// Register numbers of m68k_get_reg / m68k_set_reg.
enum m68k_register_t : int {
  M68K_REG_D0 = 0, M68K_REG_D1, M68K_REG_D2, M68K_REG_D3, M68K_REG_D4, M68K_REG_D5, M68K_REG_D6, M68K_REG_D7,
  M68K_REG_A0 = 8, M68K_REG_A1, M68K_REG_A2, M68K_REG_A3, M68K_REG_A4, M68K_REG_A5, M68K_REG_A6, M68K_REG_A7,
  M68K_REG_PC = 16, M68K_REG_SR, M68K_REG_SP, M68K_REG_USP, M68K_REG_ISP, M68K_REG_MSP,
  M68K_REG_SFC, M68K_REG_DFC, M68K_REG_VBR, M68K_REG_CACR, M68K_REG_CAAR,
  M68K_REG_PREF_ADDR, M68K_REG_PREF_DATA, M68K_REG_PPC, M68K_REG_IR, M68K_REG_CPU_TYPE = 31,
};

// Answers of the interrupt-acknowledge hook besides a vector number.
constexpr uint32_t M68K_INT_ACK_AUTOVECTOR = 0xFFFFFFFFu;
constexpr uint32_t M68K_INT_ACK_SPURIOUS = 0xFFFFFFFEu;

// Memory as the core sees it: data reads and writes, and instruction /
// operand fetches. Sizes are 8, 16 and 32 bits, big-endian.
struct m68k_memory_hooks {
  uint32_t (*read8)(m68k_cpu_core*, uint32_t address);
  uint32_t (*read16)(m68k_cpu_core*, uint32_t address);
  uint32_t (*read32)(m68k_cpu_core*, uint32_t address);
  void (*write8)(m68k_cpu_core*, uint32_t address, uint32_t value);
  void (*write16)(m68k_cpu_core*, uint32_t address, uint32_t value);
  void (*write32)(m68k_cpu_core*, uint32_t address, uint32_t value);
  uint32_t (*read_imm16)(m68k_cpu_core*, uint32_t address);
  uint32_t (*read_imm32)(m68k_cpu_core*, uint32_t address);
};

using m68k_int_ack_hook = int (*)(m68k_cpu_core*, int level);
using m68k_illegal_hook = int (*)(m68k_cpu_core*, int opcode);  // non-zero: handled
using m68k_plain_hook = void (*)(m68k_cpu_core*);

struct m68k_cpu_core {
  uint32_t dar[16];            // D0-D7, A0-A7 (A7 is the active stack pointer)
  uint32_t pc, ppc, ir;
  uint32_t sp[4];              // saved stack pointers: [0] USP, [2] ISP, [3] MSP (index = S*2 + M)
  uint32_t vbr, sfc, dfc, cacr, caar;
  uint32_t t1, t0, s, m;       // status bits, 0 or 1
  uint32_t x, n, z, v, c;      // condition codes, 0 or 1
  long double fp[8];           // FP0-FP7 on the host's extended type
  uint32_t fpcr, fpsr, fpiar;
  uint32_t int_mask;           // 0..7
  uint32_t int_level;          // interrupt line 0..7
  uint32_t nmi_pending;        // level 7 is edge triggered
  uint32_t stopped;            // 1 after STOP, 2 halted by a double fault
  int cpu_type;
  int cycles_left;
  uint32_t instr_cycles;
  const m68k_memory_hooks* mem;
  m68k_int_ack_hook int_ack;
  m68k_illegal_hook illegal;
  m68k_plain_hook reset_instr;
  m68k_plain_hook bgnd;
  void* owner;                 // the board that runs this core
};

void m68k_init(m68k_cpu_core* core);
void m68k_set_cpu_type(m68k_cpu_core* core, int type);
void m68k_set_memory_hooks(m68k_cpu_core* core, const m68k_memory_hooks* hooks);
void m68k_set_int_ack_callback(m68k_cpu_core* core, m68k_int_ack_hook hook);
void m68k_set_illg_instr_callback(m68k_cpu_core* core, m68k_illegal_hook hook);
void m68k_set_reset_instr_callback(m68k_cpu_core* core, m68k_plain_hook hook);
void m68k_set_bgnd_callback(m68k_cpu_core* core, m68k_plain_hook hook);
// Runs instructions until at least `cycles` clock cycles are used; returns the
// cycles used. A stopped CPU uses the whole budget.
int m68k_execute(m68k_cpu_core* core, int cycles);
// Sets the interrupt line to a level 0..7 (7 is taken on its rising edge).
void m68k_set_irq(m68k_cpu_core* core, unsigned level);
// Supervisor state, interrupt mask 7, SSP from address 0 and PC from address 4.
void m68k_pulse_reset(m68k_cpu_core* core);
unsigned m68k_get_reg(m68k_cpu_core* core, m68k_register_t reg);
void m68k_set_reg(m68k_cpu_core* core, m68k_register_t reg, unsigned value);

// Memory the disassembler reads; the program that uses the disassembler supplies them.
unsigned m68k_read_disassembler_8(unsigned address);
unsigned m68k_read_disassembler_16(unsigned address);
unsigned m68k_read_disassembler_32(unsigned address);
// Writes the instruction at pc as text into buffer (at least 100 bytes);
// returns its length in bytes.
unsigned m68k_disassemble(char* buffer, unsigned pc, unsigned cpu_type);
// The same over a reader of 16-bit words.
unsigned m68k_disassemble_with(char* buffer, unsigned pc, unsigned (*read16)(void* context, unsigned address),
                               void* context);
// The same over a byte image whose first byte lies at address `base`.
unsigned m68k_disassemble_raw(char* buffer, unsigned pc, const unsigned char* image, unsigned base, unsigned size,
                              unsigned cpu_type);
