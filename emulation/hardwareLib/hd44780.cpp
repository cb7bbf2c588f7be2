/*
 * Decodes each bus access in exec() into a change of display RAM, character RAM, addresses, window
 * shift or flags, then reports what differs from the state at entry. Both display layouts share
 * one 80-byte array: ddRamIndex maps controller addresses into it, and the getters read it through
 * the shift. Callbacks run inside exec(), some before the access has finished.
 */
#include "hardwareLib/hd44780.h"

#include <algorithm>

namespace hwLib {

Hd44780::Hd44780(uint32_t columns, uint32_t rows)
    : m_columns(columns == 0 ? 40 : std::min<uint32_t>(columns, 40)),
      m_rows(rows == 0 ? 2 : std::min<uint32_t>(rows, 2)) {
  m_ddRam.fill(0x20);
}

// Callbacks and the follow-window setting survive a reset. Only the change counter tells of it, as
// no callback is run.
void Hd44780::reset() {
  m_ddRam.fill(0x20);
  m_cgRam.fill(0);
  m_ddAddress = 0;
  m_cgAddress = 0;
  m_cgSelected = false;
  m_displayShift = 0;
  m_increment = true;
  m_shiftOnWrite = m_displayOn = m_cursorOn = m_cursorBlink = false;
  m_eightBitBus = true;
  m_twoLines = false;
  m_font5x10 = false;
  ++m_changeCounter;
}

bool Hd44780::ddRamIndex(uint8_t address, uint32_t& index) const {
  if (!m_twoLines) {
    if (address >= 0x50) return false;
    index = address;
    return true;
  }
  if (address <= 0x27) {
    index = address;
    return true;
  }
  if (address >= 0x40 && address <= 0x67) {
    // The second line starts at address 0x40 but at index 40, so 0x40 becomes 64 - 24 = 40 and
    // 0x67 becomes 79.
    index = address - 24u;
    return true;
  }
  return false;
}

void Hd44780::advanceDdAddr(bool up) {
  if (m_twoLines) {
    // Steps over the gap between the lines, 0x27 to 0x40, and wraps from 0x67 to 0.
    if (up) m_ddAddress = m_ddAddress == 0x27 ? 0x40 : m_ddAddress == 0x67 ? 0x00 : uint8_t(m_ddAddress + 1);
    else m_ddAddress = m_ddAddress == 0x00 ? 0x67 : m_ddAddress == 0x40 ? 0x27 : uint8_t(m_ddAddress - 1);
  } else {
    if (up) m_ddAddress = m_ddAddress >= 0x4F ? 0x00 : uint8_t(m_ddAddress + 1);
    else m_ddAddress = m_ddAddress == 0x00 ? 0x4F : uint8_t(m_ddAddress - 1);
  }
}

void Hd44780::followWindow(uint8_t address) {
  uint32_t p;
  if (!ddRamIndex(address, p)) return;
  const uint32_t len = lineLength();
  const uint32_t g = p % len, s = m_displayShift, w = m_columns;
  if ((len + g - s) % len < w) return;
  // A shift of g puts the cell in the leftmost column, r in the rightmost; the nearer one wins.
  // With 20 columns, a 40-cell line and shift 0, cell 20 gives r = 1 at distance 1 against 20, so
  // the shift becomes 1. Cell 39 is nearer from the left and gives 39.
  const uint32_t r = (len + g - w + 1) % len;
  m_displayShift = (len + s - g) % len < (len + r - s) % len ? g : r;
}

uint32_t Hd44780::exec(bool rs, bool read, uint8_t data) {
  const uint32_t shiftBefore = m_displayShift;
  const bool dBefore = m_displayOn, cBefore = m_cursorOn, bBefore = m_cursorBlink;
  const uint8_t ddBefore = m_ddAddress;
  bool visible = false;
  uint32_t result = 0;

  if (!rs && !read) {
    // The highest set bit selects the instruction, so these tests must run from 0x80 downwards.
    if (data & 0x80) {
      m_ddAddress = data & 0x7F;
      m_cgSelected = false;
    } else if (data & 0x40) {
      m_cgAddress = data & 0x3F;
      m_cgSelected = true;
    } else if (data & 0x20) {
      m_eightBitBus = data & 0x10;
      m_twoLines = data & 0x08;
      m_font5x10 = data & 0x04;
    } else if (data & 0x10) {
      if (data & 0x08) {
        const uint32_t len = lineLength();
        // Moving the text right moves the window left, hence the minus one: from shift 0 in
        // two-line mode, 0x1C gives 39.
        m_displayShift = (data & 0x04) ? (m_displayShift + len - 1) % len : (m_displayShift + 1) % len;
      } else {
        advanceDdAddr(data & 0x04);
      }
    } else if (data & 0x08) {
      m_displayOn = data & 0x04;
      m_cursorOn = data & 0x02;
      m_cursorBlink = data & 0x01;
      call(m_onDisplayChanged);
    } else if (data & 0x04) {
      m_increment = data & 0x02;
      m_shiftOnWrite = data & 0x01;
    } else if (data & 0x02) {
      m_ddAddress = 0;
      m_cgSelected = false;
      m_displayShift = 0;
    } else if (data & 0x01) {
      // Has to be worked out before the fill, which would wipe the evidence.
      visible = m_displayShift != 0 || std::any_of(m_ddRam.begin(), m_ddRam.end(), [](uint8_t c) { return c != 0x20; });
      m_ddRam.fill(0x20);
      m_ddAddress = 0;
      m_cgSelected = false;
      m_displayShift = 0;
      m_increment = true;
      call(m_onDisplayChanged);
    }
  } else if (rs && !read) {
    if (m_cgSelected) {
      const uint8_t v = data & 0x1F;
      if (m_cgRam[m_cgAddress] != v) {
        m_cgRam[m_cgAddress] = v;
        visible = true;
        call(m_onCgRamChanged);
      }
      moveCg();
    } else {
      uint32_t index;
      const bool holds = ddRamIndex(m_ddAddress, index);
      // The window moves before the write so that the display callback below already sees the cell
      // inside it.
      if (holds && m_followWindow) followWindow(m_ddAddress);
      if (holds && m_ddRam[index] != data) {
        m_ddRam[index] = data;
        visible = true;
        call(m_onDisplayChanged);
      }
      advanceDdAddr(m_increment);
      if (m_shiftOnWrite) {
        const uint32_t len = lineLength();
        m_displayShift = (m_displayShift + (m_increment ? 1 : len - 1)) % len;
      }
    }
  } else if (!rs && read) {
    // Bit 7 is where the busy flag goes; it stays clear, so firmware that polls it goes on at
    // once.
    result = 0x100 | (m_cgSelected ? m_cgAddress : (m_ddAddress & 0x7F));
  } else {
    if (m_cgSelected) {
      result = 0x100 | m_cgRam[m_cgAddress & 0x3F];
      moveCg();
    } else {
      uint32_t index;
      result = 0x100 | (ddRamIndex(m_ddAddress, index) ? m_ddRam[index] : 0x20);
      advanceDdAddr(m_increment);
    }
  }

  // Cursor changes do not count here; they reach just the cursor callback.
  if (m_displayShift != shiftBefore || m_displayOn != dBefore || visible) ++m_changeCounter;
  // Tells listeners of the final shift, since the callback after a data write ran before the
  // automatic shift. One access can therefore notify twice.
  if (m_displayShift != shiftBefore) call(m_onDisplayChanged);
  if (m_displayOn != dBefore || m_cursorOn != cBefore || m_cursorBlink != bBefore || m_ddAddress != ddBefore)
    call(m_onCursorChanged);
  return result;
}

// Ignores shift and line mode: row 1 is simply cells 40 to 79.
char Hd44780::getCharacter(uint32_t row, uint32_t column) const {
  if (row > 1 || column > 39) return ' ';
  return char(m_ddRam[row * 40 + column]);
}

char Hd44780::getVisibleCharacter(uint32_t row, uint32_t column) const {
  if (row >= m_rows || column >= m_columns) return ' ';
  if (!m_twoLines) return char(m_ddRam[(column + m_displayShift) % 80]);
  return char(m_ddRam[row * 40 + (column + m_displayShift) % 40]);
}

// The target needs rows x columns bytes and gets no terminator. In one-line mode every row repeats
// the first.
void Hd44780::copyVisibleDdRam(char* out) const {
  if (!out || m_rows == 0 || m_columns == 0) return;
  for (uint32_t r = 0; r < m_rows; ++r)
    for (uint32_t c = 0; c < m_columns; ++c) *out++ = getVisibleCharacter(m_twoLines ? r : 0, c);
}

uint64_t Hd44780::getCgCharacter(uint32_t index) const {
  if (index > 7) return 0;
  uint64_t v = 0;
  // Pixel row 0 ends up in the lowest byte.
  for (uint32_t i = 0; i < 8; ++i) v |= uint64_t(m_cgRam[index * 8 + i]) << (8 * i);
  return v;
}

bool Hd44780::getCgData(std::array<uint8_t, 8>& out, uint32_t index) const {
  if (index > 7) return false;
  std::copy_n(m_cgRam.begin() + index * 8, 8, out.begin());
  return true;
}

LCD::LCD() : Hd44780(20, 2) {
  // 0x38 is 0x20 with the 0x10 and 0x08 flags: eight-bit bus and two lines.
  exec(false, false, 0x38);
  setFollowWindow(true);
  // The callback holds this, so the object must stay where it was built.
  setOnDisplayChanged([this] {
    copyVisibleDdRam(m_lcdText.data());
    if (m_changeCallback) m_changeCallback();
  });
  copyVisibleDdRam(m_lcdText.data());
}

}  // namespace hwLib
