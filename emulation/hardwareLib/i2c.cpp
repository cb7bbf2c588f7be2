/*
 * Follows the master's pin changes and turns them into conditions, bits and acknowledge slots,
 * calling virtual hooks at byte borders. m_bitPos carries the progress: 7 down to 0 for data bits,
 * 0xFF for the acknowledge slot, 0xFE when stopped.
 */
#include "hardwareLib/i2c.h"

#include "baseLib/logging.hpp"

namespace hwLib {

void I2c::masterWrite(bool sda, bool scl) {
  if (sda == m_sda) {
    if (scl != m_scl) {
      m_scl = scl;
      sclFlip(scl);
    }
    return;
  }
  if (scl != m_scl) return;  // both at once: ignored
  m_sda = sda;
  sdaFlip(sda);
}

void I2c::sdaFlip(bool sda) {
  // SDA counts as a condition only while SCL is high; with SCL low it is just the next data bit
  // being set up.
  if (!m_scl) return;
  if (sda) onStopCondition();
  else onStartCondition();
}

void I2c::sclFlip(bool scl) {
  if (!scl || m_state != State::Start) return;
  if (m_bitPos <= 7) {
    LOG("next bit " << int(m_bitPos) << " = " << int(m_sda));
    if (m_bitPos == 7) m_byte = 0;
    if (m_sda) m_byte = uint8_t(m_byte | (1u << m_bitPos));
    --m_bitPos;
    // Decrementing 0 wraps to 0xFF, so the eighth rising edge completes the byte.
    if (m_bitPos == 0xFF) onByteWritten();
  } else if (m_bitPos == 0xFF) {
    LOG("ACK by master=" << int(m_sda));
    m_bitPos = 7;
  }
}

uint32_t I2c::masterRead(bool scl) {
  if (scl == m_scl || m_state == State::Stop) return 0;
  m_scl = scl;
  if (!scl) return 0;
  if (m_bitPos == 0xFF) {
    m_bitPos = 7;
    return kDrive | m_ack;
  }
  if (m_bitPos > 7) return 0;
  // The byte is fetched once, at its first bit; later clocks shift out the same copy.
  if (m_bitPos == 7) m_byte = onReadByte();
  const uint32_t bit = (m_byte >> m_bitPos) & 1;
  --m_bitPos;
  return kDrive | bit;
}

uint32_t I2c::setSdaWrite(bool write) {
  if (write == m_sdaWrite) return 0;
  m_sdaWrite = write;
  if (write) return 0;
  if (m_state == State::Start && m_bitPos == 0xFF) {
    const uint32_t ack = onAck();
    if (ack & kDrive) {
      // Kept for masterRead, which repeats the level when the acknowledge clock rises.
      m_ack = uint8_t(ack);
      return kDrive | (ack & 0xFF);
    }
    return ack & 0xFF;
  }
  return 0;
}

void I2c::setState(State s) {
  m_state = s;
  onStateChanged(s);
}

void I2c::onStateChanged(State s) {
  LOG("state: " << (s == State::Start ? "start" : "stop"));
  if (s == State::Stop) {
    // Also discards the bit sampled when SCL rose ahead of the condition.
    m_bitPos = 0xFE;
  } else {
    m_bitPos = 7;
    m_byte = 0;
  }
}

void I2c::onStartCondition() { setState(State::Start); }
void I2c::onStopCondition() { setState(State::Stop); }

void I2c::onByteWritten() {
  static const char digits[] = "0123456789abcdef";
  LOG("Got byte " << digits[m_byte >> 4] << digits[m_byte & 15]);
}

}  // namespace hwLib
