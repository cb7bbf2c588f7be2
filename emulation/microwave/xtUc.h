// The Microwave II/XT's 68k system: 128 KB of RAM, the 256 KB flash holding
// the operating system (an Am29F with eight 32 KB sectors), the host
// interfaces of up to three DSPs, the panel controller on the QSPI with its
// LCD, and the QS port handshake. Every region repeats through the address
// space, since only the low 20 or 21 address bits are decoded.
// Thread rule: the 68k thread, except setButton (audio thread).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "hardwareLib/am29f.h"
#include "mc68k/hdi08.h"
#include "mc68k/mc68k.h"
#include "microwave/xtPic.h"
#include "microwave/xtRom.h"

namespace xt {

constexpr uint32_t g_ramSize = 0x20000;
constexpr uint32_t g_flashBase = 0x100000;

class Flash : public hwLib::Am29f {
 public:
  Flash(uint8_t* buffer, size_t size) : Am29f(buffer, size, false, true, false) {}
  // Uniform 32 KB sectors; an address that is not a sector start erases nothing.
  bool eraseSector(uint32_t address) const override;
};

class XtUc : public mc68k::Mc68k {
 public:
  XtUc(const Rom& rom, bool voiceExpansion);

  uint32_t exec() override;
  uint8_t read8(uint32_t addr) override;
  uint16_t read16(uint32_t addr) override;
  void write8(uint32_t addr, uint8_t val) override;
  void write16(uint32_t addr, uint16_t val) override;
  uint16_t readImm16(uint32_t addr) override;

  // The host interface of DSP `index` as the board wires it.
  mc68k::Hdi08& getHdi08(uint32_t index, bool voiceExpansion);
  mc68k::Hdi08& getHdi08Main() { return m_hdiMain.getHdi08(); }
  Pic& getPic() { return m_pic; }
  // The panel controller's buttons, LEDs and change callbacks.
  void setButton(ButtonType button, bool pressed) { m_pic.setButton(button, pressed); }
  bool getButton(ButtonType button) const { return m_pic.getButton(button); }
  bool getLedState(LedType led) const { return m_pic.getLedState(led); }
  void setLcdDirtyCallback(std::function<void()> f) { m_pic.setLcdDirtyCallback(std::move(f)); }
  void setLedsDirtyCallback(std::function<void()> f) { m_pic.setLedsDirtyCallback(std::move(f)); }
  Lcd& getLcd() { return m_lcd; }
  Flash& getFlash() { return m_flash; }
  std::vector<uint8_t>& getFlashData() { return m_flashData; }
  const std::vector<uint8_t>& getRam() const { return m_ram; }
  // The end of a 68k step: a pending QS request is acknowledged.
  void handshakeStep() {
    if (m_request) m_acknowledge = true;
  }

 private:
  enum class Region { Ram, Flash, HdiMain, Hdi1, Hdi0, Other };
  Region region(uint32_t a) const;
  void onPortQS();

  std::vector<uint8_t> m_ram;
  std::vector<uint8_t> m_flashData;
  mc68k::Hdi08Periph<0xFE000> m_hdiMain;
  mc68k::Hdi08Periph<0xFC000> m_hdi0;
  mc68k::Hdi08Periph<0xFD000> m_hdi1;
  Flash m_flash;
  Lcd m_lcd;
  Pic m_pic;
  bool m_request = false;
  bool m_acknowledge = false;
  bool m_voiceExpansion = false;
};

}  // namespace xt
