/*
 * Matches bus writes against a table of command sequences, one cycle per write. A finished
 * sequence acts at once, switches a mode on, or leaves m_command waiting for one more write that
 * brings the address. Erasing a sector goes from execCommand through the virtual one-argument
 * eraseSector to a sector map, which calls the sized overload that checks the range and fills the
 * buffer.
 */
#include "hardwareLib/am29f.h"

#include <algorithm>

#include "mc68k/logging.h"

namespace hwLib {

Am29f::Am29f(uint8_t* buffer, size_t size, bool useWriteEnable, bool doubleCommandAddresses, bool eightBitData)
    : m_buffer(buffer),
      m_size(size),
      m_useWriteEnable(useWriteEnable),
      m_doubleCommandAddresses(doubleCommandAddresses),
      m_eightBitData(eightBitData),
      m_commandAddressMask(doubleCommandAddresses ? 0xFFE : 0x7FF) {
  // The byte-addressed pair is the other pair shifted left by one. Its mask 0xFFE also drops bit
  // 0, so 0x10AAB still counts as 0xAAA.
  const uint16_t a = doubleCommandAddresses ? 0xAAA : 0x555;
  const uint16_t b = doubleCommandAddresses ? 0x554 : 0x2AA;
  // write() casts the index in this table to CommandType, so the order here must stay that of the
  // enum.
  m_commands = {
      {{a, 0xAA}, {b, 0x55}, {a, 0x80}, {a, 0xAA}, {b, 0x55}, {a, 0x10}},  // chip erase
      {{a, 0xAA}, {b, 0x55}, {a, 0x80}, {a, 0xAA}, {b, 0x55}},             // sector erase
      {{a, 0xAA}, {b, 0x55}, {a, 0xA0}},                                   // program
      {{a, 0xAA}, {b, 0x55}, {a, 0x90}},                                   // autoselect
      {{a, 0xAA}, {b, 0x55}, {a, 0x20}},                                   // unlock bypass
  };
}

void Am29f::write(uint32_t address, uint16_t value) {
  if (m_useWriteEnable && !m_writeEnabled) {
    endSequence();
    return;
  }
  const uint8_t data = uint8_t(value);
  // Bypass takes pairs of writes: 0xA0 then the data to program, or 0x90 then 0x00 to leave. The
  // first write's address is ignored, and 0xF0 does not reset anything here.
  if (m_unlockBypass) {
    const uint8_t latched = m_bypassCommand;
    m_bypassCommand = 0;
    if (latched == 0x90) {
      if (data == 0x00) m_unlockBypass = false;
    } else if (latched == 0xA0) {
      program(address, value);
    } else if (data == 0xA0 || data == 0x90) {
      m_bypassCommand = data;
    }
    return;
  }
  // Must come before the 0xF0 test, or a data byte of 0xF0 would be taken as a reset instead of
  // being programmed.
  if (m_command == CommandType::Program) {
    program(address, value);
    endSequence();
    return;
  }
  if (data == 0xF0) {
    m_autoselect = false;
    endSequence();
    return;
  }
  const uint16_t masked = uint16_t(address & m_commandAddressMask);
  bool matched = false;
  // Only the current cycle is compared. That is enough because the third write separates the
  // commands, and just the two erases, equal up to their fifth cycle, go on from there.
  for (size_t i = 0; i < m_commands.size(); ++i) {
    const Command& c = m_commands[i];
    if (c.size() <= m_cycle) continue;
    if (c[m_cycle].address != masked || c[m_cycle].data != data) continue;
    matched = true;
    if (c.size() == m_cycle + 1) m_command = CommandType(int32_t(i));
  }
  if (!matched) {
    // After five cycles SectorErase is pending while chip erase can still match. A sixth write
    // that does not complete chip erase lands here, and its address selects the sector.
    if (m_command == CommandType::SectorErase) execCommand(m_command, address, value);
    endSequence();
    return;
  }
  switch (m_command) {
    case CommandType::ChipErase:
      execCommand(m_command, address, value);
      endSequence();
      break;
    case CommandType::Autoselect:
      m_autoselect = true;
      endSequence();
      break;
    case CommandType::UnlockBypass:
      m_unlockBypass = true;
      endSequence();
      break;
    default:
      ++m_cycle;
      break;
  }
}

bool Am29f::readAutoselect(uint32_t address, uint8_t& out) const {
  if (!m_autoselect) return false;
  uint32_t index;
  if (m_eightBitData) {
    index = address & 0xFF;
  } else {
    // In 16-bit mode the high byte, at the even address, reads 0. Address 1 gives index 0, the
    // manufacturer, and address 3 gives index 1, the device.
    if (!(address & 1)) {
      out = 0;
      return true;
    }
    index = (address >> 1) & 0xFF;
  }
  out = index == 0 ? m_manufacturerId : index == 1 ? m_deviceId : 0;
  return true;
}

void Am29f::program(uint32_t address, uint16_t value) const {
  if (address >= m_size) return;
  if (m_eightBitData) {
    // The AND can only clear bits: 0x3C written over 0xF0 leaves 0x30.
    m_buffer[address] &= uint8_t(value);
    return;
  }
  if (address + 1 >= m_size) return;
  m_buffer[address] &= uint8_t(value >> 8);
  m_buffer[address + 1] &= uint8_t(value);
}

void Am29f::execCommand(CommandType command, uint32_t address, uint16_t value) const {
  switch (command) {
    case CommandType::Program:
      program(address, value);
      break;
    case CommandType::SectorErase:
      if (!eraseSector(address))
        MC68K_LOG("Unable to erase sector at " << mc68k::hex(address, 8) << ", unable to determine sector size!");
      break;
    case CommandType::ChipErase:
      MC68K_LOG("Chip erase");
      std::fill(m_buffer, m_buffer + m_size, uint8_t(0xFF));
      break;
    default:
      break;
  }
}

bool Am29f::eraseSector(uint32_t start, uint32_t sizeKb) const {
  const uint64_t bytes = uint64_t(sizeKb) * 1024;
  // The sum is taken in 64 bits so that a start near the top of the 32-bit range cannot wrap past
  // the check.
  if (sizeKb == 0 || uint64_t(start) + bytes > m_size) return false;
  MC68K_LOG("Erasing Sector at " << mc68k::hex(start, 8) << ", size " << mc68k::hex(uint32_t(bytes), 8));
  std::fill(m_buffer + start, m_buffer + start + bytes, uint8_t(0xFF));
  return true;
}

bool Am29f::eraseSector1Mbit(uint32_t address) const {
  if (address >= 0x20000) return false;
  // Eight equal sectors of 16 KB: 0x1ABCD & 0x1C000 gives the start 0x18000.
  return eraseSector(address & 0x1C000, 16);
}

// Three 64 KB sectors, then 32, 8, 8 and 16 KB at the top; 0x39000 erases 8 KB from 0x38000.
bool Am29f::eraseSector2MbitTopBoot(uint32_t address) const {
  if (address >= 0x40000) return false;
  if (address < 0x30000) return eraseSector(address & 0x30000, 64);
  if (address < 0x38000) return eraseSector(0x30000, 32);
  if (address < 0x3A000) return eraseSector(0x38000, 8);
  if (address < 0x3C000) return eraseSector(0x3A000, 8);
  return eraseSector(0x3C000, 16);
}

bool Am29f::eraseSector4MbitTopBoot(uint32_t address) const {
  if (address >= 0x80000) return false;
  if (address < 0x70000) return eraseSector(address & 0x70000, 64);
  if (address < 0x78000) return eraseSector(0x70000, 32);
  if (address < 0x7A000) return eraseSector(0x78000, 8);
  if (address < 0x7C000) return eraseSector(0x7A000, 8);
  return eraseSector(0x7C000, 16);
}

// The small sectors lie at the bottom here, followed by fifteen of 64 KB; 0x2ABCD erases from
// 0x20000.
bool Am29f::eraseSector8MbitBottomBoot(uint32_t address) const {
  if (address >= 0x100000) return false;
  if (address < 0x4000) return eraseSector(0x0000, 16);
  if (address < 0x6000) return eraseSector(0x4000, 8);
  if (address < 0x8000) return eraseSector(0x6000, 8);
  if (address < 0x10000) return eraseSector(0x8000, 32);
  return eraseSector(address & 0xF0000, 64);
}

}  // namespace hwLib
