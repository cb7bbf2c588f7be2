#include "mc68k/port.h"

namespace mc68k {

Port::Port() {
  setDirectionChangeCallback({});
  setWriteTXCallback({});
  setReadRXCallback({});
}

void Port::writeTX(uint8_t value) {
  const uint8_t out = m_direction & m_gpioMask;
  m_data = uint8_t((m_data & ~out) | (value & out));
  ++m_writeCounter;
  m_writeTX(*this);
}

void Port::writeRX(uint8_t value) {
  const uint8_t in = m_gpioMask & uint8_t(~m_direction);
  m_data = uint8_t((m_data & ~in) | (value & in));
}

void Port::setDirection(uint8_t dir) {
  if (dir == m_direction) return;
  m_direction = dir;
  m_directionChanged(*this);
}

void Port::setDirectionChangeCallback(Callback cb) {
  m_directionChanged = cb ? std::move(cb) : Callback([](Port&) {});
}

void Port::setWriteTXCallback(Callback cb) { m_writeTX = cb ? std::move(cb) : Callback([](Port&) {}); }

void Port::setReadRXCallback(ReadCallback cb) {
  m_readRX = cb ? std::move(cb) : ReadCallback([](Port&, uint8_t v) { return v; });
}

}  // namespace mc68k
