/*
 * Translates port levels into button, encoder, LED and display activity. The handlers may be
 * called far more often than the ports change, so they remember the last write count or pin level
 * and act on the difference.
 */
#include "microq/mqPanel.h"

#include "mc68k/port.h"

namespace mqLib {

namespace {
// Neighbouring phases differ in one bit: 00, 10, 11, 01, then 00 again.
constexpr uint8_t kPhase[4] = {0, 2, 3, 1};
}

// Takes at most one pending step. With 2 pending at position 0, the position wraps to 255, phase
// index 3 gives 1, and 1 step stays pending.
uint8_t Buttons::processStepEncoder(Encoders encoder, bool step) {
  if (step) {
    const int32_t p = m_pending[encoder];
    if (p > 0) {
      --m_position[encoder];
      --m_pending[encoder];
    } else if (p < 0) {
      ++m_position[encoder];
      ++m_pending[encoder];
    }
  }
  return kPhase[m_position[encoder] & 3];
}

bool Buttons::processButtons(mc68k::Port& gp, mc68k::Port& e) {
  // With all of GP as outputs the 68k is driving it, so there is no scan to answer.
  if (gp.getDirection() == 0xFF) return false;
  const int64_t writes = e.getWriteCounter();
  // Encoders move only after a new port E write; otherwise repeated scans would use up the steps
  // before the firmware sampled them.
  const bool step = writes != m_lastPortEWrites;
  m_lastPortEWrites = writes;
  const uint8_t ev = e.read();
  if (m_buttons[16] && !(ev & 0x20)) e.writeRX(uint8_t(ev | 0x20));
  else if (!m_buttons[16] && (ev & 0x20)) e.writeRX(uint8_t(ev & ~0x20));
  uint8_t out = 0;
  // Select lines are active low and the first low one wins. Buttons 0 and 3 held give 0x09.
  if (!(e.read() & 0x04)) {
    for (uint32_t k = 0; k < 8; ++k) out |= uint8_t(m_buttons[k] ? 1u << k : 0);
  } else if (!(e.read() & 0x08)) {
    for (uint32_t k = 0; k < 8; ++k) out |= uint8_t(m_buttons[8 + k] ? 1u << k : 0);
  } else if (!(e.read() & 0x01)) {
    for (uint32_t k = 0; k < 4; ++k) out |= uint8_t(processStepEncoder(k, step) << (2 * k));
  } else if (!(e.read() & 0x02)) {
    for (uint32_t k = 0; k < 3; ++k) out |= uint8_t(processStepEncoder(4 + k, step) << (2 * k));
  } else {
    return false;
  }
  gp.writeRX(out);
  return true;
}

bool Leds::setLed(uint32_t index, bool on) {
  if (index >= kLeds) return false;
  const uint32_t v = on ? 1 : 0;
  return m_leds[index].exchange(v) != v;
}

bool Leds::exec(mc68k::Port& f, mc68k::Port& gp, mc68k::Port& e) {
  bool led25 = false;
  const bool latch = (f.getDirection() & 0x80) && gp.getDirection() == 0xFF;
  if (e.getDirection() & 0x40) {
    led25 = setLed(25, e.read() & 0x40);
    if (!latch) return ret(led25);
  } else if (!latch) {
    return false;
  }
  const uint32_t pin7 = f.read() & 0x80;
  bool changed = false;
  if (pin7 && !m_lastPin7) {
    const uint8_t b = gp.read();
    const uint32_t row = b >> 5;
    // The top three bits choose the row, the low five its LEDs: 0x4A is row 2, lighting LEDs 6 and
    // 16 and clearing 1, 11 and 21.
    if (b < 0xC0 && row >= 1 && row <= 5)
      for (uint32_t j = 0; j < 5; ++j) changed |= setLed((row - 1) + 5 * j, (b >> j) & 1);
  }
  m_lastPin7 = pin7;
  return ret(changed || led25);
}

bool LCD::exec(mc68k::Port& gp, mc68k::Port& f) {
  const int64_t writes = f.getWriteCounter();
  if (writes == m_lastPortFWrites) return false;
  m_lastPortFWrites = writes;
  const uint8_t control = f.read();
  const uint8_t data = gp.read();
  const bool enable = (f.getDirection() & 0x08) && (control & 0x08);
  const bool falling = m_lastEnable && !enable;
  m_lastEnable = enable;
  if (!falling) return false;
  const uint32_t r = Hd44780::exec(control & 0x02, control & 0x04, data);
  // Bit 8 marks a byte read back from the display.
  if (r & 0x100) gp.writeRX(uint8_t(r));
  return true;
}

}  // namespace mqLib
