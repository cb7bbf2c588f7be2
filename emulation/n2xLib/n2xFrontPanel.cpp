/*
 * Models the panel as the firmware's reads and writes see it. Display data is written to a latch
 * shared by the three digits, then strobed into one or more of them, and each strobe checks for
 * the end-of-boot pattern. The knob number written through chip select 6 decides what a read of
 * chip select 4 returns. Buttons and segments are active low.
 */
#include "n2xLib/n2xFrontPanel.h"

#include <string>

#include "baseLib/logging.hpp"
#include "n2xLib/n2xHardware.h"

namespace n2x {

FrontPanelCS6::FrontPanelCS6(FrontPanel& panel) : FrontPanelCS(panel) {
  for (auto& b : m_buttons) b = 0xFF;
}

uint8_t FrontPanelCS6::read8(mc68k::PeriphAddress addr) {
  switch (addr) {
    case 0x202000: return m_buttons[0];
    case 0x202002: return m_buttons[1];
    case 0x202004: return m_buttons[2];
    case 0x202006: return m_buttons[3];
    default: return byteAt(addr);
  }
}

void FrontPanelCS6::write8(mc68k::PeriphAddress addr, uint8_t val) {
  store8(addr, val);
  switch (addr) {
    case 0x202008: m_latch = val; break;
    case 0x20200A:
      // One byte does two jobs: 0xF0 selects knob 112 and, through bit 7, strobes the latch into
      // the third digit.
      m_selectedKnob = val & 0x7F;
      if (val & 0x80) {
        m_digits[2] = m_latch;
        onLCDChanged();
      }
      break;
    case 0x20200C:
      // Both bits may be set: 0xC0 copies the latch into two digits, with one check after both are
      // stored.
      if (val & 0x40) m_digits[0] = m_latch;
      if (val & 0x80) m_digits[1] = m_latch;
      if (val & 0xC0) onLCDChanged();
      break;
    default: break;
  }
}

void FrontPanelCS6::onLCDChanged() {
  // 0xFF is a dark digit; 0x9F clears bits 6 and 5, the two right-hand strokes. Bit 0 of the
  // middle digit is ignored. A later strobe that leaves the pattern standing notifies again.
  if (m_digits[0] == 0xFF && (m_digits[1] == 0xFE || m_digits[1] == 0xFF) && m_digits[2] == 0x9F)
    m_panel.notifyBootFinished();
}

void FrontPanelCS6::setButtonState(ButtonType button, bool pressed) {
  // A button code holds the row in steps of 512 and the bit mask in its low byte: 0x0410 is row 2,
  // mask 0x10, read at 0x202004.
  const uint32_t index = button / 512;
  if (index > 3) return;
  const uint8_t mask = uint8_t(button & 0xFF);
  if (pressed) m_buttons[index] &= uint8_t(~mask);
  else m_buttons[index] |= mask;
}

bool FrontPanelCS6::getButtonState(ButtonType button) const {
  const uint32_t index = button / 512;
  if (index > 3) return false;
  return (m_buttons[index] & uint8_t(button & 0xFF)) == 0;
}

void FrontPanelCS6::printLCD() {
  // Draws on every 256th call only.
  if ((++m_printCounter & 0xFF) != 0) return;
  auto lit = [&](int d, int bit) { return !((m_digits[size_t(d)] >> bit) & 1); };
  std::string rows[5];
  for (int d = 0; d < 3; ++d) {
    const char* sep = d < 2 ? " " : "";
    rows[0] += std::string(" ") + (lit(d, 7) ? "--" : "  ") + " " + sep;
    rows[1] += std::string(lit(d, 2) ? "|" : " ") + "  " + (lit(d, 6) ? "|" : " ") + sep;
    rows[2] += std::string(" ") + (lit(d, 1) ? "--" : "  ") + " " + sep;
    rows[3] += std::string(lit(d, 3) ? "|" : " ") + "  " + (lit(d, 5) ? "|" : " ") + sep;
    rows[4] += std::string(" ") + (lit(d, 4) ? "--" : "  ") + (d == 0 && lit(0, 0) ? "*" : " ") + sep;
  }
  LOG("LCD:\n" << rows[0] << '\n' << rows[1] << '\n' << rows[2] << '\n' << rows[3] << '\n' << rows[4]);
}

FrontPanelCS4::FrontPanelCS4(FrontPanel& panel) : FrontPanelCS(panel) {
  for (auto& k : m_knobs) k = 0;
  const std::pair<uint32_t, uint8_t> initial[] = {{60, 255}, {89, 255}, {92, 127}, {93, 127}, {94, 15},
                                                  {95, 64},  {104, 255}, {105, 48}, {106, 144}, {108, 127},
                                                  {109, 127}, {110, 16}, {116, 127}};
  for (auto [k, v] : initial) setKnobPosition(KnobType{k}, v);
}

void FrontPanelCS4::setKnobPosition(KnobType knob, uint8_t value) {
  if (knob < g_firstKnob || knob > g_lastKnob) return;
  m_knobs[uint32_t(knob) - uint32_t(g_firstKnob)] = value;
}

uint8_t FrontPanelCS4::getKnobPosition(KnobType knob) const {
  if (knob < g_firstKnob || knob > g_lastKnob) return 0;
  return m_knobs[uint32_t(knob) - uint32_t(g_firstKnob)];
}

// The address plays no part; a selected number outside the knob range reads as 0.
uint8_t FrontPanelCS4::read8(mc68k::PeriphAddress) {
  return getKnobPosition(m_panel.cs6().getKnobSelection());
}

// Both chip selects receive a panel still under construction, so their constructors may only keep
// the reference.
FrontPanel::FrontPanel(Hardware* hardware) : m_hardware(hardware), m_cs4(*this), m_cs6(*this) {}

void FrontPanel::notifyBootFinished() {
  m_bootSeen = true;
  if (m_hardware) m_hardware->notifyBootFinished();
}

}  // namespace n2x
