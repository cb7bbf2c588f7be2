#include "microq/mqMc.h"

#include "mc68k/gpt.h"
#include "mc68k/logging.h"
#include "mc68k/port.h"
#include "mc68k/qsm.h"
#include "mc68k/sim.h"

namespace mqLib {

MqMc::MqMc(const ROM& rom) {
  if (!rom.isValid()) return;
  m_flashData.assign(rom.getData().begin(), rom.getData().begin() + ROM::kSize);
  m_flash = std::make_unique<hwLib::Am29f>(m_flashData.data(), m_flashData.size(), false, true, false);
  m_ram.assign(kRamSize, 0);
  reset();
  setPC(0x80130);
  for (mc68k::Port* p : {&getGPT().getPortGP(), &getSim().getPortE(), &getSim().getPortF()})
    p->setWriteTXCallback([this](mc68k::Port&) { processLCDandLEDs(); });
  mc68k::Port& qs = getQSM().getPortQS();
  qs.setDirectionChangeCallback([this](mc68k::Port&) { onPortQSWritten(); });
  qs.setWriteTXCallback([this](mc68k::Port&) { onPortQSWritten(); });
}

void MqMc::processLCDandLEDs() {
  auto& gp = getGPT().getPortGP();
  auto& e = getSim().getPortE();
  auto& f = getSim().getPortF();
  if (!m_lcd.exec(gp, f)) m_leds.exec(f, gp, e);
}

void MqMc::onPortQSWritten() {
  mc68k::Port& qs = getQSM().getPortQS();
  if (qs.getDirection() & 0x08) {
    if (!(qs.read() & 0x08) && !m_resetRequest) {
      m_resetRequest = true;
      m_resetDone = false;
    }
  } else if (m_resetDone) {
    m_resetRequest = false;
    qs.writeRX(0x08);
  }
}

void MqMc::notifyDSPBooted() {
  if (!m_resetDone) MC68K_LOG("DSP has booted");
  m_resetDone = true;
}

MqMc::Region MqMc::region(uint32_t a) {
  if (a < kRamSize) return Region::Ram;
  if ((a >> 19) == 1) return Region::Flash;
  if ((a & 0xFFFF8) == 0xFD000) return Region::HdiA;
  return Region::Other;
}

uint32_t MqMc::exec() {
  const uint32_t cycles = Mc68k::exec();
  m_hdiA.exec(cycles);
  m_buttons.processButtons(getGPT().getPortGP(), getSim().getPortE());
  return cycles;
}

uint8_t MqMc::read8(uint32_t addr) {
  switch (region(addr)) {
    case Region::Ram: return m_ram[addr];
    case Region::Flash: return m_flashData[addr - kFlashBase];
    case Region::HdiA: return m_hdiA.getHdi08().read8((addr & 0xFFFFF) - 0xFD000);
    default: return Mc68k::read8(addr);  // the on-chip modules, else 0
  }
}

uint16_t MqMc::read16(uint32_t addr) {
  switch (region(addr)) {
    case Region::Ram: return uint16_t(m_ram[addr] << 8 | (addr + 1 < kRamSize ? m_ram[addr + 1] : 0));
    case Region::Flash: {
      const uint32_t a = addr - kFlashBase;
      return uint16_t(m_flashData[a] << 8 | (a + 1 < m_flashData.size() ? m_flashData[a + 1] : 0));
    }
    case Region::HdiA: return m_hdiA.getHdi08().read16((addr & 0xFFFFF) - 0xFD000);
    default: return Mc68k::read16(addr);
  }
}

void MqMc::write8(uint32_t addr, uint8_t val) {
  switch (region(addr)) {
    case Region::Ram: m_ram[addr] = val; return;
    case Region::Flash: m_flash->write(addr - kFlashBase, val); return;
    case Region::HdiA: m_hdiA.getHdi08().write8((addr & 0xFFFFF) - 0xFD000, val); return;
    default: Mc68k::write8(addr, val);
  }
}

void MqMc::write16(uint32_t addr, uint16_t val) {
  switch (region(addr)) {
    case Region::Ram:
      m_ram[addr] = uint8_t(val >> 8);
      if (addr + 1 < kRamSize) m_ram[addr + 1] = uint8_t(val);
      return;
    case Region::Flash: m_flash->write(addr - kFlashBase, val); return;
    case Region::HdiA: m_hdiA.getHdi08().write16((addr & 0xFFFFF) - 0xFD000, val); return;
    default: Mc68k::write16(addr, val);
  }
}

uint16_t MqMc::readImm16(uint32_t addr) {
  const Region r = region(addr);
  return (r == Region::Ram || r == Region::Flash) ? read16(addr) : 0;
}

}  // namespace mqLib
