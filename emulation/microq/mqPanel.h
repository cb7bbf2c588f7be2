// The microQ's front panel on the 68k's ports: 17 buttons and 7 encoders
// read through a scanned matrix on port GP selected by port E, 26 LEDs (25
// behind a latch loaded from port GP, strobed by port F bit 7, and one on
// port E bit 6), and the 20 x 2 character display on port GP (data) and
// port F (RS, R/W, E).
// Thread rule: the scans and bus cycles run on the 68k thread; buttons are
// set, encoders turned and LEDs read from other threads (atomic values).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "hardwareLib/hd44780.h"

namespace mc68k {
class Port;
}

namespace mqLib {

class Buttons {
 public:
  // A button's number in the matrix (0-15) or 16 (port E pin 5); an
  // encoder's number (0-6).
  using ButtonType = uint32_t;
  using Encoders = uint32_t;
  static constexpr uint32_t kButtons = 17, kEncoders = 7;
  bool processButtons(mc68k::Port& gp, mc68k::Port& e);
  uint8_t processStepEncoder(Encoders encoder, bool step);
  void setButton(ButtonType b, bool pressed) {
    if (b < kButtons) m_buttons[b] = pressed;
  }
  void toggleButton(ButtonType b) {
    if (b < kButtons) m_buttons[b] = !m_buttons[b];
  }
  bool getButton(ButtonType b) const { return b < kButtons && m_buttons[b]; }
  void rotate(Encoders encoder, int32_t amount) {
    if (encoder < kEncoders) m_pending[encoder] += amount;
  }
  uint8_t getEncoder(Encoders encoder) const { return encoder < kEncoders ? m_position[encoder].load() : 0; }

 private:
  std::array<std::atomic<bool>, kButtons> m_buttons{};
  std::array<std::atomic<int32_t>, kEncoders> m_pending{};
  std::array<std::atomic<uint8_t>, kEncoders> m_position{};
  int64_t m_lastPortEWrites = -1;
};

class Leds {
 public:
  static constexpr uint32_t kLeds = 26;
  bool exec(mc68k::Port& f, mc68k::Port& gp, mc68k::Port& e);
  bool setLed(uint32_t index, bool on);
  bool getLed(uint32_t index) const { return index < kLeds && m_leds[index]; }
  void setChangeCallback(std::function<void()> f) { m_changed = std::move(f); }

 private:
  bool ret(bool changed) {
    if (changed && m_changed) m_changed();
    return changed;
  }
  std::array<std::atomic<uint32_t>, kLeds> m_leds{};
  uint32_t m_lastPin7 = 0;
  std::function<void()> m_changed;
};

class LCD : public hwLib::LCD {
 public:
  bool exec(mc68k::Port& gp, mc68k::Port& f);

 private:
  int64_t m_lastPortFWrites = -1;
  bool m_lastEnable = false;
};

}  // namespace mqLib
