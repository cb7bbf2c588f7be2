// The Microwave II/XT's panel controller at the other end of the 68k's QSPI:
// it answers every transfer with a fixed reply that carries the buttons and
// turns the words the 68k sends into LCD characters and LED states; and the
// 40 x 2 character buffer it writes.
// Thread rule: the SPI handler runs on the 68k thread; setButton comes from
// the audio thread (the button byte is atomic); the dirty callbacks fire on
// the 68k thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace mc68k {
class Mc68k;
}

namespace xt {

class Lcd {
 public:
  Lcd() { m_chars.fill(' '); }
  void resetWritePos() { m_pos = 0; }
  // True when the stored character changed.
  bool writeCharacter(char c);
  std::string toString() const;
  const std::array<char, 80>& chars() const { return m_chars; }

 private:
  std::array<char, 80> m_chars;
  uint16_t m_pos = 0;
};

// A panel button's number 0-7, which is also its bit in the button byte.
using ButtonType = uint32_t;
// An LED's number, which is also its bit in the LED word.
using LedType = uint32_t;

class Pic {
 public:
  static constexpr uint32_t kLedCount = 13;
  Pic(mc68k::Mc68k& uc, Lcd& lcd);

  // Pressed clears the button's bit.
  void setButton(ButtonType button, bool pressed);
  bool getButton(ButtonType button) const;
  bool getLedState(LedType led) const { return led < 32 && ((m_leds >> led) & 1); }
  void setLcdDirtyCallback(std::function<void()> f);
  void setLedsDirtyCallback(std::function<void()> f);
  // The SPI word handler (queue position 0 starts a transfer).
  void onSpiWord(uint16_t word, uint8_t index);

 private:
  void writeChar(uint8_t c);

  mc68k::Mc68k& m_uc;
  Lcd& m_lcd;
  uint16_t m_command = 0;
  bool m_ledMode = false;
  std::atomic<uint8_t> m_buttons{0xFF};
  uint32_t m_leds = 0;
  std::function<void()> m_ledsDirty = [] {};
  std::function<void()> m_lcdDirty = [] {};
};

}  // namespace xt
