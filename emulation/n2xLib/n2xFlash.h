// The board's serial EEPROM on port GP's I2C lines, loaded at start from a
// 64 KB ".bin" image when one is found (all 0xFF otherwise); changes stay in
// memory.
// Thread rule: the 68k thread drives it.
#pragma once

#include "hardwareLib/i2cFlash.h"

namespace n2x {

class Hardware;

class Flash : public hwLib::I2cFlash {
 public:
  // hardware may be absent (a board tested on its own)
  explicit Flash(Hardware* hardware);
  Hardware* getHardware() { return m_hardware; }

 private:
  Hardware* m_hardware;
};

}  // namespace n2x
