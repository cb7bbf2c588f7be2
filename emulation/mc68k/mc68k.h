// The 68k microcontroller of the boards: the 68020 core with its hooks, the
// on-chip modules (SIM, QSM, GPT) at their fixed addresses, one queue of
// interrupt vectors per level, and the count of CPU cycles run. A board
// derives from it, supplies its memory map and instruction fetch, and falls
// back to the base for the on-chip modules.
// Thread rule: everything runs on the thread that calls exec (the board's 68k
// thread), except the QSM's writeSciRX / readSciTX.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "mc68k/gpt.h"
#include "mc68k/m68k.h"
#include "mc68k/qsm.h"
#include "mc68k/sim.h"

namespace mc68k {

class Mc68k {
 public:
  Mc68k();
  virtual ~Mc68k();
  Mc68k(const Mc68k&) = delete;
  Mc68k& operator=(const Mc68k&) = delete;

  // Runs one instruction (or one idle step while stopped) and the modules;
  // returns the cycles used.
  virtual uint32_t exec();

  virtual void onReset() {}
  virtual void onBgnd() {}
  // Non-zero: the board handled the opcode; 0: the illegal-instruction exception.
  virtual uint32_t onIllegalInstruction(uint32_t opcode) { (void)opcode; return 0; }

  virtual uint8_t read8(uint32_t addr);
  virtual uint16_t read16(uint32_t addr);
  virtual void write8(uint32_t addr, uint8_t val);
  virtual void write16(uint32_t addr, uint16_t val);
  virtual uint16_t readImm16(uint32_t addr) = 0;

  // The CPU acknowledges a level: the oldest queued vector, or
  // M68K_INT_ACK_AUTOVECTOR when that level's queue is empty.
  virtual uint32_t readIrqUserVector(uint8_t level);

  virtual uint32_t getResetSP() const { return 0; }
  virtual uint32_t getResetPC() const { return 0; }

  void injectInterrupt(uint8_t vector, uint8_t level);
  void raiseIPL();
  bool hasPendingInterrupt(uint8_t vector, uint8_t level) const;

  void reset();
  void setPC(uint32_t pc);
  uint32_t getPC() const;
  uint32_t getAReg(int n) const;
  uint32_t getDReg(int n) const;

  uint32_t disassemble(uint32_t addr, char* buffer);
  bool dumpAssembly(const std::string& path, uint32_t first, uint32_t count, bool splitFunctions = true);

  m68k_cpu_core* getCpuState() { return m_cpuState; }
  uint64_t getCycles() const { return m_cycles; }

  Gpt& getGPT() { return m_gpt; }
  Sim& getSim() { return m_sim; }
  Qsm& getQSM() { return m_qsm; }

  // The microcontroller constructed last (the disassembler's memory).
  static Mc68k* currentInstance();

 private:
  uint8_t highestPendingLevel() const;

  m68k_cpu_core m_cpu{};
  m68k_cpu_core* m_cpuState = nullptr;
  Gpt m_gpt;
  Sim m_sim;
  Qsm m_qsm;
  std::array<std::deque<uint8_t>, 8> m_pendingInterrupts;
  uint64_t m_cycles = 0;
};

}  // namespace mc68k

// The owner slot of a core record: the microcontroller that runs it.
mc68k::Mc68k* mc68k_get_instance(m68k_cpu_core* core);
