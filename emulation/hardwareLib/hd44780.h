// The HD44780-compatible character LCD controller that the firmware programs
// through its instruction and data registers: display data RAM in its one-
// and two-line layouts, eight user characters in CG RAM, the display window
// and its shift, and change notifications for the panel. LCD is the
// controller set up for a 20 x 2 display with a copy of the visible text.
// Thread rule: the 68k thread that drives the bus (the callbacks run there).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace hwLib {

class Hd44780 {
 public:
  // 0 columns means 40 and 0 rows 2; larger values are limited to those.
  Hd44780(uint32_t columns, uint32_t rows);

  void reset();
  // One bus access; a read gives 0x100 | the byte, a write 0.
  uint32_t exec(bool rs, bool read, uint8_t data);

  bool ddRamIndex(uint8_t address, uint32_t& index) const;
  void advanceDdAddr(bool up);
  void followWindow(uint8_t address);

  char getCharacter(uint32_t row, uint32_t column) const;
  char getVisibleCharacter(uint32_t row, uint32_t column) const;
  void copyVisibleDdRam(char* out) const;
  uint64_t getCgCharacter(uint32_t index) const;
  bool getCgData(std::array<uint8_t, 8>& out, uint32_t index) const;

  uint32_t columns() const { return m_columns; }
  uint32_t rows() const { return m_rows; }
  uint8_t ddAddress() const { return m_ddAddress; }
  uint32_t displayShift() const { return m_displayShift; }
  bool isDisplayOn() const { return m_displayOn; }
  bool isCursorOn() const { return m_cursorOn; }
  bool isCursorBlink() const { return m_cursorBlink; }
  bool isTwoLines() const { return m_twoLines; }
  uint64_t changeCounter() const { return m_changeCounter; }
  const std::array<uint8_t, 64>& cgRam() const { return m_cgRam; }

  void setFollowWindow(bool follow) { m_followWindow = follow; }
  void setOnDisplayChanged(std::function<void()> f) { m_onDisplayChanged = std::move(f); }
  void setOnCgRamChanged(std::function<void()> f) { m_onCgRamChanged = std::move(f); }
  void setOnCursorChanged(std::function<void()> f) { m_onCursorChanged = std::move(f); }

 private:
  uint32_t lineLength() const { return m_twoLines ? 40 : 80; }
  void moveCg() { m_cgAddress = uint8_t((m_cgAddress + (m_increment ? 1 : 63)) & 0x3F); }
  static void call(const std::function<void()>& f) {
    if (f) f();
  }

  std::array<uint8_t, 80> m_ddRam;
  std::array<uint8_t, 64> m_cgRam{};
  uint32_t m_columns;
  uint32_t m_rows;
  uint8_t m_ddAddress = 0;
  uint8_t m_cgAddress = 0;
  bool m_cgSelected = false;
  uint32_t m_displayShift = 0;
  bool m_increment = true;
  bool m_shiftOnWrite = false;
  bool m_displayOn = false;
  bool m_cursorOn = false;
  bool m_cursorBlink = false;
  bool m_eightBitBus = true;
  bool m_twoLines = false;
  bool m_font5x10 = false;
  bool m_followWindow = false;
  uint64_t m_changeCounter = 1;
  std::function<void()> m_onDisplayChanged;
  std::function<void()> m_onCgRamChanged;
  std::function<void()> m_onCursorChanged;
};

class LCD : public Hd44780 {
 public:
  LCD();
  // Row 1 then row 2, 20 characters each.
  const std::array<char, 40>& getText() const { return m_lcdText; }
  void setChangeCallback(std::function<void()> f) { m_changeCallback = std::move(f); }

 private:
  std::array<char, 40> m_lcdText{};
  std::function<void()> m_changeCallback;
};

}  // namespace hwLib
