/*
 * Plays the panel's side of the QSPI: the first word of a transfer is answered with the button
 * state and kept as the command, which then decides whether later words become characters or LED
 * bits. The dirty callbacks fire only on a real change.
 */
#include "microwave/xtPic.h"

#include "mc68k/logging.h"
#include "mc68k/mc68k.h"

namespace xt {

bool Lcd::writeCharacter(char c) {
  const bool changed = m_chars[m_pos] != c;
  m_chars[m_pos] = c;
  // The position wraps from 79 to 0, so writing never leaves the buffer.
  m_pos = uint16_t(m_pos >= 79 ? 0 : m_pos + 1);
  return changed;
}

std::string Lcd::toString() const {
  return std::string(m_chars.begin(), m_chars.begin() + 40) + "\n" + std::string(m_chars.begin() + 40, m_chars.end());
}

Pic::Pic(mc68k::Mc68k& uc, Lcd& lcd) : m_uc(uc), m_lcd(lcd) {
  uc.getQSM().setSpiWriteCallback([this](uint16_t w, uint8_t i) { onSpiWord(w, i); });
}

void Pic::setButton(ButtonType button, bool pressed) {
  if (button > 7) return;
  const uint8_t bit = uint8_t(1u << button);
  // Buttons are active low: pressing button 3 turns 0xFF into 0xF7.
  if (pressed) m_buttons.fetch_and(uint8_t(~bit));
  else m_buttons.fetch_or(bit);
}

bool Pic::getButton(ButtonType button) const { return button <= 7 && !((m_buttons.load() >> button) & 1); }

void Pic::setLcdDirtyCallback(std::function<void()> f) { m_lcdDirty = f ? std::move(f) : [] {}; }
void Pic::setLedsDirtyCallback(std::function<void()> f) { m_ledsDirty = f ? std::move(f) : [] {}; }

void Pic::writeChar(uint8_t c) {
  if (!c) return;
  if (!m_lcd.writeCharacter(char(c))) return;
  m_lcdDirty();
  MC68K_LOG("LCD:\n" << m_lcd.toString());
}

void Pic::onSpiWord(uint16_t w, uint8_t i) {
  if (i == 0) {
    const uint8_t b = m_buttons.load();
    // Bits 0 to 5 go out in word 12; bit 6 is moved to 0x20 in word 13.
    const uint16_t reply[16] = {0x4D, 0x57, 0x30, 0, 0, 0, 0, 0x38, 0, 0, 0, 0, uint16_t(b & 0x3F),
                                uint16_t((b >> 1) & 0x20), 0xFF, 0x78};
    for (uint32_t k = 0; k < 16; ++k) m_uc.write16(0xFFFD00 + 2 * k, reply[k]);
    m_command = w;
    return;
  }
  if (m_command == 0x10) {
    if (i == 1) {
      if (w == 0x80) m_lcd.resetWritePos();
    } else {
      writeChar(uint8_t(w));
    }
    return;
  }
  if (m_command == 0x18) {
    // Word 7 chooses the meaning of what follows: 0x14 makes words 8 to 11 LED bytes, any other
    // value leaves them characters.
    if (i == 7) m_ledMode = w == 0x14;
    if (m_ledMode && i >= 7) {
      if (i >= 8 && i <= 11) {
        // Word 8 replaces LED bits 0 to 7, word 11 bits 24 to 31.
        const uint32_t shift = 8 * (i - 8u);
        const uint32_t leds = (m_leds & ~(0xFFu << shift)) | (uint32_t(w & 0xFF) << shift);
        if (leds != m_leds) {
          m_leds = leds;
          m_ledsDirty();
        }
      }
      return;
    }
    writeChar(uint8_t(w));
  }
}

}  // namespace xt
