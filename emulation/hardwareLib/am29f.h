// The AMD Am29F-family flash chip's command interface over a byte buffer that
// the board owns and reads itself: the unlock sequences for chip and sector
// erase, program, autoselect and unlock bypass. Programming only clears bits,
// erasing sets them again; every operation completes at once.
// Thread rule: the 68k thread that writes the chip's range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hwLib {

class Am29f {
 public:
  enum class CommandType : int32_t {
    Invalid = -1,
    ChipErase = 0,
    SectorErase = 1,
    Program = 2,
    Autoselect = 3,
    UnlockBypass = 4,
  };

  struct Cycle {
    uint16_t address;
    uint8_t data;
  };
  using Command = std::vector<Cycle>;

  // useWriteEnable: writes count only while setWriteEnable(true);
  // doubleCommandAddresses: command cycles at 0xAAA/0x554 (a 16-bit chip
  // on a byte-addressed bus) instead of 0x555/0x2AA; eightBitData: a byte
  // wide chip, otherwise 16 bits wide with the high byte first.
  Am29f(uint8_t* buffer, size_t size, bool useWriteEnable, bool doubleCommandAddresses, bool eightBitData);
  virtual ~Am29f() = default;

  void setWriteEnable(bool enabled) { m_writeEnabled = enabled; }
  void write(uint32_t address, uint16_t value);
  bool readAutoselect(uint32_t address, uint8_t& out) const;
  bool isAutoselect() const { return m_autoselect; }
  bool isUnlockBypass() const { return m_unlockBypass; }

  void execCommand(CommandType command, uint32_t address, uint16_t value) const;
  // Erases sizeKb kilobytes from start; false when that lies outside the chip.
  bool eraseSector(uint32_t start, uint32_t sizeKb) const;
  // The sector that holds the address, by the chip's sector map.
  virtual bool eraseSector(uint32_t address) const { return eraseSector4MbitTopBoot(address); }

  bool eraseSector1Mbit(uint32_t address) const;
  bool eraseSector2MbitTopBoot(uint32_t address) const;
  bool eraseSector4MbitTopBoot(uint32_t address) const;
  bool eraseSector8MbitBottomBoot(uint32_t address) const;

  size_t size() const { return m_size; }

 private:
  void program(uint32_t address, uint16_t value) const;
  void endSequence() {
    m_cycle = 0;
    m_command = CommandType::Invalid;
  }

  uint8_t* m_buffer;
  size_t m_size;
  bool m_useWriteEnable;
  bool m_doubleCommandAddresses;
  bool m_eightBitData;
  uint16_t m_commandAddressMask;
  std::vector<Command> m_commands;
  bool m_writeEnabled = false;
  bool m_autoselect = false;
  bool m_unlockBypass = false;
  uint8_t m_bypassCommand = 0;
  uint8_t m_manufacturerId = 0x01;
  uint8_t m_deviceId = 0x00;
  uint32_t m_cycle = 0;
  CommandType m_command = CommandType::Invalid;
};

}  // namespace hwLib
