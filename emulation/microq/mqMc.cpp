/*
 * Decides by address where each 68k memory access goes, and turns port writes into panel and reset
 * events. RAM and flash are byte vectors read directly, high byte first, while writes to flash go
 * through the chip model as commands. Each exec() runs the CPU first, then gives the host
 * interfaces the cycles just spent and rescans the buttons, so a newly selected matrix row is
 * answered before the next instruction reads it. Port callbacks drive the display, the LEDs and
 * the reset handshake.
 */
#include "microq/mqMc.h"

#include <cstdio>
#include <fstream>

#include "baseLib/logging.hpp"
#include "mc68k/gpt.h"
#include "mc68k/logging.h"
#include "mc68k/port.h"
#include "mc68k/qsm.h"
#include "mc68k/sim.h"

namespace mqLib {

MqMc::MqMc(const ROM& rom, bool voiceExpansion) : m_voiceExpansion(voiceExpansion) {
  // An invalid ROM leaves RAM, flash and callbacks unset, so check the ROM before running this
  // object.
  if (!rom.isValid()) return;
  m_flashData.assign(rom.getData().begin(), rom.getData().begin() + ROM::kSize);
  // The chip model works through a pointer into m_flashData, so that vector must not be resized or
  // reassigned afterwards.
  m_flash = std::make_unique<hwLib::Am29f>(m_flashData.data(), m_flashData.size(), false, true, false);
  m_ram.assign(kRamSize, 0);
  reset();
  // Must follow reset(); execution starts 0x130 bytes into the flash.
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
  // Display and LEDs share port GP, so a write that completes a display bus cycle is not offered
  // to the LED latch.
  if (!m_lcd.exec(gp, f)) m_leds.exec(f, gp, e);
}

// Pin 3 driven low raises the reset request once; repeated low writes are ignored, or they would
// clear m_resetDone again. The request ends only when the DSP has booted and the pin is an input,
// which then reads high.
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

// The flash test uses the whole address, the host-interface tests only its low 20 bits: 0xFD003 is
// flash, but 0x1FD003 is register 3 of DSP A. Without the expansion, the addresses of B and C fall
// to Other.
MqMc::Region MqMc::region(uint32_t a) const {
  if (a < kRamSize) return Region::Ram;
  if ((a >> 19) == 1) return Region::Flash;
  const uint32_t w = a & 0xFFFF8;
  if (w == 0xFD000) return Region::HdiA;
  if (m_voiceExpansion && w == 0xFC000) return Region::HdiC;
  if (m_voiceExpansion && w == 0xFB000) return Region::HdiB;
  return Region::Other;
}

mc68k::Hdi08& MqMc::hdi(Region r) {
  if (r == Region::HdiB) return m_hdiB.getHdi08();
  return r == Region::HdiC ? m_hdiC.getHdi08() : m_hdiA.getHdi08();
}

uint32_t MqMc::exec() {
  const uint32_t cycles = Mc68k::exec();
  m_hdiA.exec(cycles);
  if (m_voiceExpansion) {
    m_hdiB.exec(cycles);
    m_hdiC.exec(cycles);
  }
  m_buttons.processButtons(getGPT().getPortGP(), getSim().getPortE());
  return cycles;
}

uint8_t MqMc::read8(uint32_t addr) {
  const Region r = region(addr);
  switch (r) {
    case Region::Ram: return m_ram[addr];
    case Region::Flash: return m_flashData[addr - kFlashBase];
    case Region::Other: return Mc68k::read8(addr);  // the on-chip modules, else 0
    default: return hdi(r).read8(addr & 7);
  }
}

uint16_t MqMc::read16(uint32_t addr) {
  const Region r = region(addr);
  switch (r) {
    // A word at the last RAM byte, 0x3FFFF, gets 0 as its low byte instead of reading past the
    // vector.
    case Region::Ram: return uint16_t(m_ram[addr] << 8 | (addr + 1 < kRamSize ? m_ram[addr + 1] : 0));
    case Region::Flash: {
      const uint32_t a = addr - kFlashBase;
      return uint16_t(m_flashData[a] << 8 | (a + 1 < m_flashData.size() ? m_flashData[a + 1] : 0));
    }
    case Region::Other: return Mc68k::read16(addr);
    default: return hdi(r).read16(addr & 7);
  }
}

void MqMc::write8(uint32_t addr, uint8_t val) {
  const Region r = region(addr);
  switch (r) {
    case Region::Ram: m_ram[addr] = val; return;
    case Region::Flash: {
      char line[96];
      if (val >= 33 && val <= 126)
        std::snprintf(line, sizeof line, "write8 TO ROM addr=%08X, value=%02X char=%c", addr, val, val);
      else
        std::snprintf(line, sizeof line, "write8 TO ROM addr=%08X, value=%02X char=(%02X)", addr, val, val);
      LOG(line);
      m_flash->write(addr - kFlashBase, val);
      return;
    }
    case Region::Other: Mc68k::write8(addr, val); return;
    default: hdi(r).write8(addr & 7, val); return;
  }
}

void MqMc::write16(uint32_t addr, uint16_t val) {
  const Region r = region(addr);
  switch (r) {
    case Region::Ram:
      m_ram[addr] = uint8_t(val >> 8);
      if (addr + 1 < kRamSize) m_ram[addr + 1] = uint8_t(val);
      return;
    case Region::Flash: {
      char line[80];
      std::snprintf(line, sizeof line, "write16 TO ROM addr=%08X, value=%04X, pc=%08X", addr, val, getPC());
      LOG(line);
      m_flash->write(addr - kFlashBase, val);
      return;
    }
    case Region::Other: Mc68k::write16(addr, val); return;
    default: hdi(r).write16(addr & 7, val); return;
  }
}

// Instruction words come only from RAM and flash; elsewhere the result is 0 and no device register
// is touched.
uint16_t MqMc::readImm16(uint32_t addr) {
  const Region r = region(addr);
  return (r == Region::Ram || r == Region::Flash) ? read16(addr) : 0;
}

namespace {
bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(f);
}
}  // namespace

bool MqMc::dumpMemory(const std::string& name) const { return writeBytes(name + ".bin", m_ram); }

bool MqMc::dumpROM(const std::string& name) const { return writeBytes(name + ".bin", m_flashData); }

bool MqMc::dumpAssembly(uint32_t first, uint32_t length) {
  // 64 bits wide, so a range ending at the top of the address space does not wrap to 0.
  const uint64_t end = uint64_t(first) + length;
  std::ofstream f("mq_68k_" + std::to_string(first) + "-" + std::to_string(end) + ".asm");
  char text[256];
  char line[300];
  for (uint64_t a = first; a < end && f;) {
    const uint32_t len = disassemble(uint32_t(a), text);
    std::snprintf(line, sizeof line, "%05X: %s\n", unsigned(a), text);
    f << line;
    // Advances at least one byte, so an undecodable word cannot stall the loop.
    a += len < 2 ? 1 : len;
  }
  return bool(f);
}

}  // namespace mqLib
