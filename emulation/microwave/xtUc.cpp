/*
 * Routes the 68k's memory accesses to RAM, flash, a DSP host interface or, failing those, the base
 * class, and keeps the host interfaces in step with the CPU. The data accessors ask region() for
 * the target, then mask the address down to an offset inside it. Flash is read straight from
 * m_flashData but written through m_flash, which was built on the same array. The QS handshake
 * spans several calls: onPortQS() latches a request, handshakeStep() acknowledges it, and a later
 * port change completes it.
 */
#include "microwave/xtUc.h"

#include "mc68k/gpt.h"
#include "mc68k/port.h"
#include "mc68k/qsm.h"
#include "mc68k/sim.h"

namespace xt {

bool Flash::eraseSector(uint32_t address) const {
  if (address % 0x8000 || address >= 0x40000) return false;
  return Am29f::eraseSector(address, 32);
}

// m_flash works on the buffer of m_flashData, so that vector must keep its size and storage for
// the life of the object.
XtUc::XtUc(const Rom& rom, bool voiceExpansion)
    : m_ram(g_ramSize, 0),
      m_flashData(Rom::kSize, 0xFF),
      m_flash(m_flashData.data(), m_flashData.size()),
      m_pic(*this, m_lcd) {
  // An invalid ROM leaves the flash filled with 0xFF, with no reset done and no port callbacks
  // installed.
  if (!rom.isValid()) return;
  m_voiceExpansion = voiceExpansion;
  std::copy(rom.getData().begin(), rom.getData().end(), m_flashData.begin());
  reset();
  // Comes after reset() so that this start address is the one that holds: byte 0x100 of the flash.
  setPC(0x100100);
  if (voiceExpansion) getGPT().getPortGP().writeRX(0);
  getGPT().getPortGP().setWriteTXCallback([](mc68k::Port&) {});
  getSim().getPortE().setWriteTXCallback([](mc68k::Port&) {});
  getSim().getPortF().setWriteTXCallback([](mc68k::Port&) {});
  mc68k::Port& qs = getQSM().getPortQS();
  qs.setDirectionChangeCallback([this](mc68k::Port&) { onPortQS(); });
  qs.setWriteTXCallback([this](mc68k::Port&) { onPortQS(); });
}

// Bit 3 of the port carries the handshake. Driving it low as an output raises m_request once; when
// the pin is an input and handshakeStep() has set m_acknowledge, the request is dropped and the
// pin is made to read high.
void XtUc::onPortQS() {
  mc68k::Port& qs = getQSM().getPortQS();
  if (qs.getDirection() & 0x08) {
    if (!(qs.read() & 0x08) && !m_request) m_request = true;
  } else if (m_acknowledge) {
    m_request = false;
    qs.writeRX(uint8_t(qs.read() | 0x08));
  }
}

// Without the expansion every index leads to the main interface; with it, 0 and 1 have their own
// and any other index gets the main one.
mc68k::Hdi08& XtUc::getHdi08(uint32_t index, bool voiceExpansion) {
  if (!voiceExpansion) return m_hdiMain.getHdi08();
  return index == 0 ? m_hdi0.getHdi08() : index == 1 ? m_hdi1.getHdi08() : m_hdiMain.getHdi08();
}

XtUc::Region XtUc::region(uint32_t a) const {
  if ((a & 0x1FFFFF) < 0x20000) return Region::Ram;
  if ((a & 0x1C0000) == 0x100000) return Region::Flash;
  // Keeps 20 address bits and drops the low three, giving an 8-byte window: 0xFE003 becomes
  // 0xFE000, and read8 then passes on offset 3.
  const uint32_t h = a & 0xFFFF8;
  if (h == 0xFE000) return Region::HdiMain;
  if (m_voiceExpansion && h == 0xFD000) return Region::Hdi1;
  if (m_voiceExpansion && h == 0xFC000) return Region::Hdi0;
  return Region::Other;
}

uint32_t XtUc::exec() {
  const uint32_t cycles = Mc68k::exec();
  m_hdiMain.exec(cycles);
  if (m_voiceExpansion) {
    m_hdi0.exec(cycles);
    m_hdi1.exec(cycles);
  }
  return cycles;
}

uint8_t XtUc::read8(uint32_t addr) {
  switch (region(addr)) {
    case Region::Ram: return m_ram[addr & 0x1FFFF];
    case Region::Flash: return m_flashData[(addr & 0x1FFFFF) - g_flashBase];
    case Region::HdiMain: return m_hdiMain.getHdi08().read8((addr & 0xFFFFF) - 0xFE000);
    case Region::Hdi1: return m_hdi1.getHdi08().read8((addr & 0xFFFFF) - 0xFD000);
    case Region::Hdi0: return m_hdi0.getHdi08().read8((addr & 0xFFFFF) - 0xFC000);
    default: return Mc68k::read8(addr);  // the on-chip modules, else 0
  }
}

uint16_t XtUc::read16(uint32_t addr) {
  switch (region(addr)) {
    case Region::Ram: {
      const uint32_t a = addr & 0x1FFFF;
      return uint16_t(m_ram[a] << 8 | m_ram[(a + 1) & 0x1FFFF]);
    }
    case Region::Flash: {
      const uint32_t a = (addr & 0x1FFFFF) - g_flashBase;
      // A word read at the last flash byte has no second byte and takes 0xFF for it, whereas RAM
      // wraps to its start.
      return uint16_t(m_flashData[a] << 8 | (a + 1 < m_flashData.size() ? m_flashData[a + 1] : 0xFF));
    }
    case Region::HdiMain: return m_hdiMain.getHdi08().read16((addr & 0xFFFFF) - 0xFE000);
    case Region::Hdi1: return m_hdi1.getHdi08().read16((addr & 0xFFFFF) - 0xFD000);
    case Region::Hdi0: return m_hdi0.getHdi08().read16((addr & 0xFFFFF) - 0xFC000);
    default: return Mc68k::read16(addr);
  }
}

void XtUc::write8(uint32_t addr, uint8_t val) {
  switch (region(addr)) {
    case Region::Ram: m_ram[addr & 0x1FFFF] = val; return;
    case Region::Flash: m_flash.write((addr & 0x1FFFFF) - g_flashBase, val); return;
    case Region::HdiMain: m_hdiMain.getHdi08().write8((addr & 0xFFFFF) - 0xFE000, val); return;
    case Region::Hdi1: m_hdi1.getHdi08().write8((addr & 0xFFFFF) - 0xFD000, val); return;
    case Region::Hdi0: m_hdi0.getHdi08().write8((addr & 0xFFFFF) - 0xFC000, val); return;
    default: Mc68k::write8(addr, val);
  }
}

void XtUc::write16(uint32_t addr, uint16_t val) {
  switch (region(addr)) {
    case Region::Ram: {
      const uint32_t a = addr & 0x1FFFF;
      m_ram[a] = uint8_t(val >> 8);
      m_ram[(a + 1) & 0x1FFFF] = uint8_t(val);
      return;
    }
    case Region::Flash: m_flash.write((addr & 0x1FFFFF) - g_flashBase, val); return;
    case Region::HdiMain: m_hdiMain.getHdi08().write16((addr & 0xFFFFF) - 0xFE000, val); return;
    case Region::Hdi1: m_hdi1.getHdi08().write16((addr & 0xFFFFF) - 0xFD000, val); return;
    case Region::Hdi0: m_hdi0.getHdi08().write16((addr & 0xFFFFF) - 0xFC000, val); return;
    default: Mc68k::write16(addr, val);
  }
}

// Outside RAM and flash this gives 0 without touching the host interfaces, whose registers can
// change state when read.
uint16_t XtUc::readImm16(uint32_t addr) {
  const Region r = region(addr);
  if (r == Region::Ram || r == Region::Flash) return read16(addr);
  return 0;
}

}  // namespace xt
