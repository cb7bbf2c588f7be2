#include "mc68k/mc68k.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<mc68k::Mc68k*> g_instance{nullptr};

mc68k::Mc68k& owner(m68k_cpu_core* core) { return *static_cast<mc68k::Mc68k*>(core->owner); }

uint32_t m68k_read_memory_8(m68k_cpu_core* c, uint32_t a) { return owner(c).read8(a); }
uint32_t m68k_read_memory_16(m68k_cpu_core* c, uint32_t a) { return owner(c).read16(a); }
uint32_t m68k_read_memory_32(m68k_cpu_core* c, uint32_t a) {
  const uint32_t hi = owner(c).read16(a);
  return hi << 16 | owner(c).read16(a + 2);
}
void m68k_write_memory_8(m68k_cpu_core* c, uint32_t a, uint32_t v) { owner(c).write8(a, uint8_t(v)); }
void m68k_write_memory_16(m68k_cpu_core* c, uint32_t a, uint32_t v) { owner(c).write16(a, uint16_t(v)); }
void m68k_write_memory_32(m68k_cpu_core* c, uint32_t a, uint32_t v) {
  owner(c).write16(a, uint16_t(v >> 16));
  owner(c).write16(a + 2, uint16_t(v));
}
uint32_t m68k_read_immediate_16(m68k_cpu_core* c, uint32_t a) { return owner(c).readImm16(a); }
uint32_t m68k_read_immediate_32(m68k_cpu_core* c, uint32_t a) {
  const uint32_t hi = owner(c).readImm16(a);
  return hi << 16 | owner(c).readImm16(a + 2);
}

constexpr m68k_memory_hooks kHooks{m68k_read_memory_8,  m68k_read_memory_16,   m68k_read_memory_32,
                                   m68k_write_memory_8, m68k_write_memory_16,  m68k_write_memory_32,
                                   m68k_read_immediate_16, m68k_read_immediate_32};

int m68k_int_ack(m68k_cpu_core* c, int level) { return int(owner(c).readIrqUserVector(uint8_t(level & 0xFF))); }
int m68k_illegal_cbk(m68k_cpu_core* c, int opcode) { return owner(c).onIllegalInstruction(uint32_t(opcode)) ? 1 : 0; }
void m68k_reset_cbk(m68k_cpu_core* c) { owner(c).onReset(); }
void m68k_bgnd_cbk(m68k_cpu_core* c) { owner(c).onBgnd(); }

}  // namespace

// The disassembler reads through the microcontroller constructed last.
unsigned m68k_read_disassembler_8(unsigned address) {
  mc68k::Mc68k* uc = g_instance.load();
  return uc ? uc->read8(address) : 0;
}
unsigned m68k_read_disassembler_16(unsigned address) {
  mc68k::Mc68k* uc = g_instance.load();
  return uc ? uc->read16(address) : 0;
}
unsigned m68k_read_disassembler_32(unsigned address) {
  return m68k_read_disassembler_16(address) << 16 | m68k_read_disassembler_16(address + 2);
}

mc68k::Mc68k* mc68k_get_instance(m68k_cpu_core* core) { return static_cast<mc68k::Mc68k*>(core->owner); }

namespace mc68k {

Mc68k::Mc68k() : m_gpt(*this), m_sim(*this), m_qsm(*this) {
  std::memset(static_cast<void*>(&m_cpu), 0, sizeof(m_cpu));
  for (auto& q : m_pendingInterrupts) q.clear();
  m_cycles = 0;
  m_cpuState = &m_cpu;
  g_instance = this;
  m_cpu.owner = this;
  m68k_set_cpu_type(m_cpuState, M68K_CPU_TYPE_68020);
  m68k_init(m_cpuState);
  m68k_set_memory_hooks(m_cpuState, &kHooks);
  m68k_set_int_ack_callback(m_cpuState, m68k_int_ack);
  m68k_set_illg_instr_callback(m_cpuState, m68k_illegal_cbk);
  m68k_set_reset_instr_callback(m_cpuState, m68k_reset_cbk);
  m68k_set_bgnd_callback(m_cpuState, m68k_bgnd_cbk);
}

Mc68k::~Mc68k() {
  Mc68k* self = this;
  g_instance.compare_exchange_strong(self, nullptr);
}

Mc68k* Mc68k::currentInstance() { return g_instance.load(); }

uint32_t Mc68k::exec() {
  const uint32_t cycles = uint32_t(m68k_execute(m_cpuState, 1));
  m_cycles += cycles;
  m_gpt.exec(cycles);
  m_sim.exec(cycles);
  m_qsm.exec(cycles);
  return cycles;
}

uint8_t Mc68k::read8(uint32_t addr) {
  const uint32_t a = addr & 0xFFFFF;
  if ((addr & 0xFFFC0) == 0xFF900) return m_gpt.read8(a);
  if ((addr & 0xFFF80) == 0xFFA00) return m_sim.read8(a);
  if ((addr & 0xFFE00) == 0xFFC00) return m_qsm.read8(a);
  return 0;
}

uint16_t Mc68k::read16(uint32_t addr) {
  const uint32_t a = addr & 0xFFFFF;
  if ((addr & 0xFFFC0) == 0xFF900) return m_gpt.read16(a);
  if ((addr & 0xFFF80) == 0xFFA00) return m_sim.read16(a);
  if ((addr & 0xFFE00) == 0xFFC00) return m_qsm.read16(a);
  return 0;
}

void Mc68k::write8(uint32_t addr, uint8_t val) {
  const uint32_t a = addr & 0xFFFFF;
  if ((addr & 0xFFFC0) == 0xFF900) m_gpt.write8(a, val);
  else if ((addr & 0xFFF80) == 0xFFA00) m_sim.write8(a, val);
  else if ((addr & 0xFFE00) == 0xFFC00) m_qsm.write8(a, val);
}

void Mc68k::write16(uint32_t addr, uint16_t val) {
  const uint32_t a = addr & 0xFFFFF;
  if ((addr & 0xFFFC0) == 0xFF900) m_gpt.write16(a, val);
  else if ((addr & 0xFFF80) == 0xFFA00) m_sim.write16(a, val);
  else if ((addr & 0xFFE00) == 0xFFC00) m_qsm.write16(a, val);
}

uint8_t Mc68k::highestPendingLevel() const {
  for (int level = 7; level >= 1; --level)
    if (!m_pendingInterrupts[size_t(level)].empty()) return uint8_t(level);
  return 0;
}

void Mc68k::injectInterrupt(uint8_t vector, uint8_t level) {
  m_pendingInterrupts[level & 7].push_back(vector);
  raiseIPL();
}

void Mc68k::raiseIPL() { m68k_set_irq(m_cpuState, highestPendingLevel()); }

bool Mc68k::hasPendingInterrupt(uint8_t vector, uint8_t level) const {
  for (uint8_t v : m_pendingInterrupts[level & 7])
    if (v == vector) return true;
  return false;
}

uint32_t Mc68k::readIrqUserVector(uint8_t level) {
  auto& queue = m_pendingInterrupts[level & 7];
  if (queue.empty()) return M68K_INT_ACK_AUTOVECTOR;
  const uint8_t vector = queue.front();
  queue.pop_front();
  m68k_set_irq(m_cpuState, 0);
  raiseIPL();
  return vector;
}

void Mc68k::reset() { m68k_pulse_reset(m_cpuState); }
void Mc68k::setPC(uint32_t pc) { m68k_set_reg(m_cpuState, M68K_REG_PC, pc); }
uint32_t Mc68k::getPC() const { return m68k_get_reg(m_cpuState, M68K_REG_PC); }
uint32_t Mc68k::getAReg(int n) const { return m68k_get_reg(m_cpuState, m68k_register_t(M68K_REG_A0 + (n & 7))); }
uint32_t Mc68k::getDReg(int n) const { return m68k_get_reg(m_cpuState, m68k_register_t(M68K_REG_D0 + (n & 7))); }

uint32_t Mc68k::disassemble(uint32_t addr, char* buffer) {
  return m68k_disassemble(buffer, addr, m68k_get_reg(m_cpuState, M68K_REG_CPU_TYPE));
}

bool Mc68k::dumpAssembly(const std::string& path, uint32_t first, uint32_t count, bool splitFunctions) {
  (void)splitFunctions;
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  char text[256];
  for (uint64_t a = first; a < uint64_t(first) + count;) {
    const uint32_t len = disassemble(uint32_t(a), text);
    std::fprintf(f, "%06x: %s\n", unsigned(a), text);
    // a blank line after each end of a routine: a return, a jump, a branch
    // always taken (which this disassembler writes with its size, "bra.s")
    const bool bra = !std::strncmp(text, "bra", 3) && (text[3] == ' ' || text[3] == '.');
    if (!std::strncmp(text, "rts", 3) || bra || !std::strncmp(text, "jmp ", 4)) std::fputc('\n', f);
    a += len < 2 ? 1 : len;
  }
  std::fclose(f);
  return true;
}

}  // namespace mc68k
