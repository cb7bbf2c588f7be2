// The system integration module at 0xFFA00: the clock synthesizer (SYNCR) and
// the system clock it gives, the periodic interrupt timer, ports E and F, and
// logs of the chip-select registers (which take no part in decoding).
// Thread rule: the microcontroller's thread only.
#pragma once

#include "mc68k/peripheralBase.h"
#include "mc68k/port.h"

namespace mc68k {

class Mc68k;

extern const char* const g_csParFields[12];
extern const char* const g_csParDiscretes[12];
extern const char* const g_csParAlternates[12];
extern const char* const g_csParSignals[12];

class Sim : public PeripheralBase<0xFFA00, 128> {
 public:
  enum Register : uint32_t {
    Syncr = 0xFFA04, PortE0 = 0xFFA11, PortE1 = 0xFFA13, Ddre = 0xFFA15, Pepar = 0xFFA17,
    PortF0 = 0xFFA19, PortF1 = 0xFFA1B, Ddrf = 0xFFA1D, Pfpar = 0xFFA1F, Picr = 0xFFA22, Pitr = 0xFFA24,
    Cspar0 = 0xFFA44, Cspar1 = 0xFFA46, Csbarbt = 0xFFA48,
  };

  explicit Sim(Mc68k& uc);

  uint8_t read8(PeriphAddress addr) override;
  uint16_t read16(PeriphAddress addr) override;
  void write8(PeriphAddress addr, uint8_t val) override;
  void write16(PeriphAddress addr, uint16_t val) override;
  void exec(uint32_t cycles) override;

  void setExternalClockHz(uint32_t hz);
  uint32_t getExternalClockHz() const { return m_externalClockHz; }
  uint32_t getSystemClockHz() const { return m_systemClockHz; }
  uint32_t getPitPeriod() const { return m_pitPeriod; }

  void updateClock();
  void initTimer();

  void logChipSelectPinAssignments(uint16_t value, uint32_t first, uint32_t count);
  void logChipSelectBaseAddressRegister(uint32_t k, uint16_t value);
  void logChipSelectOptionRegister(uint32_t k, uint16_t value);

  Port& getPortE() { return m_portE; }
  Port& getPortF() { return m_portF; }

 private:
  Mc68k& m_uc;
  uint32_t m_pitPeriod = 0;
  int32_t m_pitCountdown = 0;
  Port m_portE;
  Port m_portF;
  uint32_t m_externalClockHz = 32768;
  uint32_t m_systemClockHz = 0;
};

}  // namespace mc68k
