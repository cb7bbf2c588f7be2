// A 64 KB serial EEPROM on an I2C bus: 16-bit addressing, 128-byte write
// pages, sequential reads; every device address is answered.
// Thread rule: the thread that drives the bus pins.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "hardwareLib/i2c.h"

namespace hwLib {

class I2cFlash : public I2c {
 public:
  static constexpr uint32_t kSize = 65536;

  I2cFlash();

  bool setData(const std::vector<uint8_t>& data);
  bool saveAs(const std::string& path) const;
  const std::array<uint8_t, kSize>& getData() const { return m_data; }
  uint32_t getAddress() const { return m_address; }

  void writeByte(uint8_t byte);
  void advanceAddress() { m_address = (m_address & 0xFF80) + ((m_address + 1) & 0x7F); }

 protected:
  void onStartCondition() override;
  void onStopCondition() override;
  void onByteWritten() override;
  uint32_t onAck() override;
  uint8_t onReadByte() override;

 private:
  uint32_t m_mode = 0;
  uint8_t m_control = 0;
  uint32_t m_address = 0;
  std::array<uint8_t, kSize> m_data;
};

}  // namespace hwLib
