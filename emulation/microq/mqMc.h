// The microQ's 68k system: 256 KB of RAM, the 512 KB flash holding the
// operating system (an Am29F), the host interface of DSP A (and of DSPs B
// and C with the voice expansion), the front panel
// on ports GP, E and F, and the DSP reset handshake on port QS bit 3.
// Thread rule: the 68k thread, except the panel's buttons, encoders and
// LEDs, which other threads set and read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hardwareLib/am29f.h"
#include "mc68k/hdi08.h"
#include "mc68k/mc68k.h"
#include "microq/mqPanel.h"
#include "microq/mqRom.h"

namespace mqLib {

class MqMc : public mc68k::Mc68k {
 public:
  static constexpr uint32_t kRamSize = 0x40000, kFlashBase = 0x80000;
  // With the voice expansion the host interfaces of DSPs B and C are mapped too.
  MqMc(const ROM& rom, bool voiceExpansion);

  uint32_t exec() override;
  uint8_t read8(uint32_t addr) override;
  uint16_t read16(uint32_t addr) override;
  void write8(uint32_t addr, uint8_t val) override;
  void write16(uint32_t addr, uint16_t val) override;
  uint16_t readImm16(uint32_t addr) override;

  mc68k::Hdi08& getHdi08A() { return m_hdiA.getHdi08(); }
  mc68k::Hdi08& getHdi08B() { return m_hdiB.getHdi08(); }
  mc68k::Hdi08& getHdi08C() { return m_hdiC.getHdi08(); }
  LCD& getLcd() { return m_lcd; }
  Leds& getLeds() { return m_leds; }
  Buttons& getButtons() { return m_buttons; }
  std::vector<uint8_t>& getFlashData() { return m_flashData; }
  const std::vector<uint8_t>& getRam() const { return m_ram; }
  bool isResetRequested() const { return m_resetRequest; }
  void notifyDSPBooted();

  // Debugging aids, not used by the machine (68k thread): the RAM, or the
  // flash image, as `name` + ".bin"; the 68k code from `first` up to
  // first + length, an instruction a line (its address as five hexadecimal
  // digits, ": ", the instruction), in "mq_68k_<first>-<first + length>.asm"
  // (decimal numbers) in the working directory. False when the file could
  // not be written.
  bool dumpMemory(const std::string& name) const;
  bool dumpROM(const std::string& name) const;
  using mc68k::Mc68k::dumpAssembly;
  bool dumpAssembly(uint32_t first, uint32_t length);

 private:
  enum class Region { Ram, Flash, HdiA, HdiC, HdiB, Other };
  Region region(uint32_t a) const;
  // The host interface of one of the three host-interface regions.
  mc68k::Hdi08& hdi(Region r);
  void processLCDandLEDs();
  void onPortQSWritten();

  std::vector<uint8_t> m_flashData;
  std::unique_ptr<hwLib::Am29f> m_flash;
  LCD m_lcd;
  Leds m_leds;
  Buttons m_buttons;
  bool m_voiceExpansion;
  mc68k::Hdi08Periph<0xFD000> m_hdiA;
  mc68k::Hdi08Periph<0xFB000> m_hdiB;
  mc68k::Hdi08Periph<0xFC000> m_hdiC;
  std::vector<uint8_t> m_ram;
  bool m_resetRequest = false;
  bool m_resetDone = false;
};

}  // namespace mqLib
