// The general-purpose timer at 0xFF900: TCNT at a quarter of the CPU clock,
// output compares 1 and 2 with their flags and interrupts, the pulse
// accumulator, and port GP.
// Thread rule: the microcontroller's thread only.
#pragma once

#include "mc68k/peripheralBase.h"
#include "mc68k/port.h"

namespace mc68k {

class Mc68k;

class Gpt : public PeripheralBase<0xFF900, 64> {
 public:
  enum Register : uint32_t {
    Icr = 0xFF904, Ddrgp = 0xFF906, Portgp = 0xFF907, Tcnt = 0xFF90A, Pactl = 0xFF90C, Pacnt = 0xFF90D,
    Toc1 = 0xFF914, Toc2 = 0xFF916, Toc3 = 0xFF918, Toc4 = 0xFF91A, Tmsk = 0xFF920, Tflg = 0xFF922,
  };
  // Interrupt sources: the vector is ICR's IVBA × 16 + source.
  enum Source : uint8_t { Oc1 = 4, Oc2 = 5, PulseOverflow = 10, PulseInput = 11 };

  explicit Gpt(Mc68k& uc);

  uint8_t read8(PeriphAddress addr) override;
  uint16_t read16(PeriphAddress addr) override;
  void write8(PeriphAddress addr, uint8_t val) override;
  void write16(PeriphAddress addr, uint16_t val) override;
  void exec(uint32_t cycles) override;

  uint64_t rawTcnt() const;
  uint16_t tcnt() const { return uint16_t(rawTcnt()); }
  void injectInterrupt(uint8_t source);
  void pulseAccumulatorInput();

  Port& getPortGP() { return m_portGP; }

 private:
  void realign(int channel);

  Mc68k& m_uc;
  Port m_portGP;
  int64_t m_counters[4] = {0, 0, 0, 0};  // 64 bits: a counter never re-aligned does not wrap
};

}  // namespace mc68k
