// A memory-mapped device of the 68k side: a register image of Size bytes from
// address Base, read and written big-endian, with an exec call per instruction.
// Thread rule: a device belongs to the thread that runs its microcontroller.
#pragma once

#include <array>
#include <cstdint>

namespace mc68k {

// An address as a device sees it: the low 20 bits of the CPU address for the
// on-chip modules, the full address (or the offset) for a board's devices.
using PeriphAddress = uint32_t;

template <uint32_t Base, uint32_t Size>
class PeripheralBase {
 public:
  static constexpr uint32_t kBase = Base;
  static constexpr uint32_t kSize = Size;

  virtual ~PeripheralBase() = default;

  virtual uint8_t read8(PeriphAddress addr) { return byteAt(addr); }
  virtual uint16_t read16(PeriphAddress addr) { return uint16_t(byteAt(addr) << 8 | byteAt(addr + 1)); }
  virtual void write8(PeriphAddress addr, uint8_t val) { store8(addr, val); }
  virtual void write16(PeriphAddress addr, uint16_t val) { store16(addr, val); }
  virtual void exec(uint32_t cycles) { (void)cycles; }

  static constexpr bool isInRange(PeriphAddress addr) { return addr >= Base && addr - Base < Size; }

 protected:
  // Addresses outside the window read 0 and are not stored.
  uint8_t byteAt(PeriphAddress addr) const { return isInRange(addr) ? m_image[addr - Base] : 0; }
  uint16_t wordAt(PeriphAddress addr) const { return uint16_t(byteAt(addr) << 8 | byteAt(addr + 1)); }
  void store8(PeriphAddress addr, uint8_t val) {
    if (isInRange(addr)) m_image[addr - Base] = val;
  }
  void store16(PeriphAddress addr, uint16_t val) {
    store8(addr, uint8_t(val >> 8));
    store8(addr + 1, uint8_t(val));
  }

  std::array<uint8_t, Size> m_image{};
};

}  // namespace mc68k
