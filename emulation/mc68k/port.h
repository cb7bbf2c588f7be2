// One 8-bit general-purpose port of the microcontroller: direction, pin
// assignment and pin levels, with the board's callbacks for output writes,
// direction changes and input reads.
// Thread rule: the microcontroller's thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace mc68k {

class Port {
 public:
  using Callback = std::function<void(Port&)>;
  using ReadCallback = std::function<uint8_t(Port&, uint8_t)>;

  Port();

  // The firmware writes the data register: output port pins take the bits.
  void writeTX(uint8_t value);
  // The board sets input levels: input port pins take the bits.
  void writeRX(uint8_t value);
  // The firmware reads the data register.
  uint8_t read() { return m_readRX(*this, m_data); }

  // A change calls the direction-change callback; the same value calls nothing.
  void setDirection(uint8_t dir);
  uint8_t getDirection() const { return m_direction; }
  void setGpioMask(uint8_t mask) { m_gpioMask = mask; }
  uint8_t getGpioMask() const { return m_gpioMask; }
  uint8_t getData() const { return m_data; }
  uint32_t getWriteCounter() const { return m_writeCounter; }

  // An empty function installs the default (nothing; for reads, the pin data).
  void setDirectionChangeCallback(Callback cb);
  void setWriteTXCallback(Callback cb);
  void setReadRXCallback(ReadCallback cb);

  // The direction-change callback on its own, for modules that store the
  // direction first.
  void notifyDirectionChange() { m_directionChanged(*this); }

 private:
  uint8_t m_direction = 0;
  uint8_t m_gpioMask = 0xFF;
  uint8_t m_data = 0;
  uint32_t m_writeCounter = 0;
  Callback m_directionChanged;
  Callback m_writeTX;
  ReadCallback m_readRX;
};

}  // namespace mc68k
