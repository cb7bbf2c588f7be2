// The Nord Lead 2x front panel on two chip selects: chip select 6 (0x202000)
// holds the button matrix, the three-digit LED display and the knob selector;
// chip select 4 (0x202800) answers the selected knob's position. The display
// showing a lone "1" marks the end of the boot.
// Thread rule: the firmware's accesses come from the 68k thread; button and
// knob changes from the host are byte stores that the firmware samples.
#pragma once

#include <array>
#include <atomic>

#include "mc68k/peripheralBase.h"
#include "n2xLib/n2xTypes.h"

namespace n2x {

class Hardware;
class FrontPanel;

template <uint32_t Base>
class FrontPanelCS : public mc68k::PeripheralBase<Base, 2048> {
 public:
  explicit FrontPanelCS(FrontPanel& panel) : m_panel(panel) {}

 protected:
  FrontPanel& m_panel;
};

class FrontPanelCS6 : public FrontPanelCS<0x202000> {
 public:
  explicit FrontPanelCS6(FrontPanel& panel);

  uint8_t read8(mc68k::PeriphAddress addr) override;
  void write8(mc68k::PeriphAddress addr, uint8_t val) override;

  void setButtonState(ButtonType button, bool pressed);
  bool getButtonState(ButtonType button) const;
  KnobType getKnobSelection() const { return KnobType{m_selectedKnob}; }
  const std::array<uint8_t, 3>& getDigits() const { return m_digits; }
  void onLCDChanged();
  void printLCD();

 private:
  uint8_t m_latch = 0;
  std::array<uint8_t, 3> m_digits{0, 0, 0};
  uint32_t m_selectedKnob = 112;
  std::array<std::atomic<uint8_t>, 4> m_buttons;
  uint32_t m_printCounter = 0;
};

class FrontPanelCS4 : public FrontPanelCS<0x202800> {
 public:
  explicit FrontPanelCS4(FrontPanel& panel);

  uint8_t read8(mc68k::PeriphAddress addr) override;

  void setKnobPosition(KnobType knob, uint8_t value);
  uint8_t getKnobPosition(KnobType knob) const;

 private:
  std::array<std::atomic<uint8_t>, g_knobCount> m_knobs;
};

class FrontPanel {
 public:
  explicit FrontPanel(Hardware* hardware);

  FrontPanelCS4& cs4() { return m_cs4; }
  FrontPanelCS6& cs6() { return m_cs6; }
  // Called when the display shows the end-of-boot pattern.
  void notifyBootFinished();
  bool bootPatternSeen() const { return m_bootSeen; }

 private:
  Hardware* m_hardware;
  FrontPanelCS4 m_cs4;
  FrontPanelCS6 m_cs6;
  bool m_bootSeen = false;
};

}  // namespace n2x
