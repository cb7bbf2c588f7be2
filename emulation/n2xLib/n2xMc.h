// The Nord Lead 2x's 68k system: 2 MB of memory holding the firmware (both
// ROM and RAM), the host interfaces of DSP A and B and the window that writes
// both, the front panel's chip selects, the serial MIDI port, and port GP
// wired to the EEPROM's I2C lines and the DSP and DAC reset lines.
// Thread rule: the 68k thread only, except the serial MIDI port's host side.
#pragma once

#include <memory>
#include <vector>

#include "hardwareLib/sciMidi.h"
#include "mc68k/hdi08.h"
#include "mc68k/mc68k.h"
#include "n2xLib/n2xFlash.h"
#include "n2xLib/n2xFrontPanel.h"
#include "n2xLib/n2xRom.h"

namespace n2x {

class Hardware;

using Hdi08A = mc68k::Hdi08Periph<0x200008>;
using Hdi08B = mc68k::Hdi08Periph<0x200010>;

// Writes reach both host interfaces (A first), reads come from A.
class Hdi08DspBoth : public mc68k::PeripheralBase<0x200000, 8> {
 public:
  Hdi08DspBoth(Hdi08A& a, Hdi08B& b) : m_a(a), m_b(b) {}
  uint8_t read8(mc68k::PeriphAddress addr) override { return m_a.read8(addr + 8); }
  uint16_t read16(mc68k::PeriphAddress addr) override { return m_a.read16(addr + 8); }
  void write8(mc68k::PeriphAddress addr, uint8_t val) override {
    m_a.write8(addr + 8, val);
    m_b.write8(addr + 16, val);
  }
  void write16(mc68k::PeriphAddress addr, uint16_t val) override {
    m_a.write16(addr + 8, val);
    m_b.write16(addr + 16, val);
  }

 private:
  Hdi08A& m_a;
  Hdi08B& m_b;
};

class Microcontroller : public mc68k::Mc68k {
 public:
  // hardware may be absent (the panel then reports the boot to nobody).
  Microcontroller(Hardware* hardware, const Rom& rom);
  ~Microcontroller() override;

  uint32_t exec() override { return Mc68k::exec(); }
  uint8_t read8(uint32_t addr) override;
  uint16_t read16(uint32_t addr) override;
  void write8(uint32_t addr, uint8_t val) override;
  void write16(uint32_t addr, uint16_t val) override;
  uint16_t readImm16(uint32_t addr) override;

  mc68k::Hdi08& getHdi08A() { return m_hdi08A.getHdi08(); }
  mc68k::Hdi08& getHdi08B() { return m_hdi08B.getHdi08(); }
  FrontPanel& getFrontPanel() { return m_panel; }
  hwLib::SciMidi& getMidi() { return m_midi; }
  Flash& getFlash() { return m_flash; }
  const std::vector<uint8_t>& memory() const { return m_memory; }

 private:
  void onPortGPWrite(mc68k::Port& port);
  void onPortGPDirection(mc68k::Port& port);

  std::vector<uint8_t> m_memory;
  Flash m_flash;
  Hdi08A m_hdi08A;
  Hdi08B m_hdi08B;
  Hdi08DspBoth m_hdi08Both;
  FrontPanel m_panel;
  hwLib::SciMidi m_midi;
};

}  // namespace n2x
