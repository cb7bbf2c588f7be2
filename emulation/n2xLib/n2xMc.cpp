/*
 * Routes the 68k's data accesses by address: plain memory first, then the DSPs' host interfaces,
 * then the panel's chip selects, and what is left to Mc68k. The constructor loads the firmware
 * into that memory, resets the CPU and hooks port GP. From then on port writes and direction
 * changes become I2C calls on the EEPROM, whose answers go back to the port's input for the
 * firmware to read.
 */
#include "n2xLib/n2xMc.h"

#include <algorithm>

#include "baseLib/logging.hpp"

namespace n2x {

namespace {
constexpr uint8_t kDspReset = 1u << 3, kSda = 1u << 4, kScl = 1u << 5, kDacReset = 1u << 6;
}

Microcontroller::Microcontroller(Hardware* hardware, const Rom& rom)
    : m_memory(g_memorySize, 0),
      m_flash(hardware),
      m_hdi08Both(m_hdi08A, m_hdi08B),
      m_panel(hardware),
      m_midi(getQSM(), g_samplerate) {
  // An invalid image leaves the memory zeroed, the CPU without a reset and port GP without
  // callbacks.
  if (!rom.isValid()) return;
  std::copy(rom.data().begin(), rom.data().end(), m_memory.begin());
  m_midi.setSysexDelay(0.05f, 1024);
  reset();
  // Set after reset(), so that execution begins at 0xC2 whatever program counter the reset left.
  setPC(0xC2);
  getSim().getPortF().writeRX(0xFF);
  mc68k::Port& gp = getGPT().getPortGP();
  gp.setWriteTXCallback([this](mc68k::Port& p) { onPortGPWrite(p); });
  gp.setDirectionChangeCallback([this](mc68k::Port& p) { onPortGPDirection(p); });
}

Microcontroller::~Microcontroller() = default;

// Both reset lines are active low and are just logged here. The direction of SDA tells a write
// from a read: with both lines as outputs the 68k sends, with SCL alone it listens and the
// EEPROM's bit is put on SDA.
void Microcontroller::onPortGPWrite(mc68k::Port& port) {
  const uint8_t level = port.read();
  const uint8_t dir = port.getDirection();
  if ((dir & kDacReset) && !(level & kDacReset)) LOG("Reset DAC");
  if ((dir & kDspReset) && !(level & kDspReset)) LOG("Reset DSP");
  if ((dir & kScl) && (dir & kSda)) {
    m_flash.masterWrite(level & kSda, level & kScl);
  } else if (dir & kScl) {
    const uint32_t answer = m_flash.masterRead(level & kScl);
    if (answer & hwLib::I2c::kDrive) {
      const uint8_t bit = uint8_t(answer & 1);
      // Only bit 4 is replaced: level 0x20 (SCL high) and an answer of 1 give 0x30.
      port.writeRX(uint8_t((level & ~kSda) | (bit ? kSda : 0)));
      LOG("PortGP return SDA=" << int(bit));
    }
  }
}

void Microcontroller::onPortGPDirection(mc68k::Port& port) {
  const uint8_t dir = port.getDirection();
  LOG("PortGP dir SDA=" << ((dir & kSda) ? "w" : "r") << " SCL=" << ((dir & kScl) ? "w" : "r"));
  if (!(dir & kScl)) return;
  const uint32_t answer = m_flash.setSdaWrite(dir & kSda);
  if (answer & hwLib::I2c::kDrive) {
    const uint8_t bit = uint8_t(answer & 1);
    LOG("Write ACK " << int(bit));
    // The answer bit moves to SDA's place, bit 4, so a 1 is read as 0x10.
    port.writeRX(uint8_t(bit << 4));
  }
}

uint8_t Microcontroller::read8(uint32_t addr) {
  if (addr < g_memorySize) return m_memory[addr];
  // Clearing three bits gives the 8-byte window, clearing eleven the 2 KB block: 0x20000B falls in
  // 0x200008 (DSP A), 0x202801 in 0x202800 (CS4).
  const uint32_t a8 = addr & ~7u;
  if (a8 == 0x200000) return m_hdi08Both.read8(addr);
  if (a8 == 0x200010) return m_hdi08B.read8(addr);
  if (a8 == 0x200008) return m_hdi08A.read8(addr);
  const uint32_t block = addr & ~0x7FFu;
  if (block == 0x202000) return m_panel.cs6().read8(addr);
  if (block == 0x202800) return m_panel.cs4().read8(addr);
  return Mc68k::read8(addr);
}

uint16_t Microcontroller::read16(uint32_t addr) {
  if (addr < g_memorySize) {
    // a word at the last byte reads the missing half as 0
    const uint32_t lo = addr + 1 < g_memorySize ? m_memory[addr + 1] : 0;
    return uint16_t(m_memory[addr] << 8 | lo);
  }
  const uint32_t a8 = addr & ~7u;
  if (a8 == 0x200000) return m_hdi08Both.read16(addr);
  if (a8 == 0x200010) return m_hdi08B.read16(addr);
  if (a8 == 0x200008) return m_hdi08A.read16(addr);
  const uint32_t block = addr & ~0x7FFu;
  if (block == 0x202000) return m_panel.cs6().mc68k::PeripheralBase<0x202000, 2048>::read16(addr);
  if (block == 0x202800) return m_panel.cs4().mc68k::PeripheralBase<0x202800, 2048>::read16(addr);
  return Mc68k::read16(addr);
}

void Microcontroller::write8(uint32_t addr, uint8_t val) {
  if (addr < g_memorySize) {
    m_memory[addr] = val;
    return;
  }
  const uint32_t a8 = addr & ~7u;
  if (a8 == 0x200000) return m_hdi08Both.write8(addr, val);
  if (a8 == 0x200010) return m_hdi08B.write8(addr, val);
  if (a8 == 0x200008) return m_hdi08A.write8(addr, val);
  const uint32_t block = addr & ~0x7FFu;
  if (block == 0x202000) return m_panel.cs6().write8(addr, val);
  if (block == 0x202800) {
    static const char digits[] = "0123456789abcdef";
    std::string a;
    for (int s = 20; s >= 0; s -= 4) a += digits[(addr >> s) & 15];
    LOG("Write Frontpanel CS4 " << a << "=" << digits[val >> 4] << digits[val & 15]);
    return m_panel.cs4().write8(addr, val);
  }
  Mc68k::write8(addr, val);
}

void Microcontroller::write16(uint32_t addr, uint16_t val) {
  if (addr < g_memorySize) {
    // Big-endian, as the 68k stores words: 0x1234 puts 0x12 at addr and 0x34 after it. At the last
    // byte the low half is dropped.
    m_memory[addr] = uint8_t(val >> 8);
    if (addr + 1 < g_memorySize) m_memory[addr + 1] = uint8_t(val);
    return;
  }
  const uint32_t a8 = addr & ~7u;
  if (a8 == 0x200000) return m_hdi08Both.write16(addr, val);
  if (a8 == 0x200010) return m_hdi08B.write16(addr, val);
  if (a8 == 0x200008) return m_hdi08A.write16(addr, val);
  const uint32_t block = addr & ~0x7FFu;
  if (block == 0x202000) return m_panel.cs6().mc68k::PeripheralBase<0x202000, 2048>::write16(addr, val);
  if (block == 0x202800) return m_panel.cs4().mc68k::PeripheralBase<0x202800, 2048>::write16(addr, val);
  Mc68k::write16(addr, val);
}

uint16_t Microcontroller::readImm16(uint32_t addr) {
  // Addresses wrap at 2 MB, so 0x200010 reads from 0x10 and this path never reaches a host
  // interface or the panel.
  const uint32_t a = addr & 0x1FFFFF;
  const uint32_t lo = a + 1 < g_memorySize ? m_memory[a + 1] : 0;
  return uint16_t(m_memory[a] << 8 | lo);
}

}  // namespace n2x
