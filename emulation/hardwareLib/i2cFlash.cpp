/*
 * Gives the bus bytes their meaning through m_mode: even values wait for a byte (0 control, 2
 * address high, 4 address low, 6 data), odd ones for the acknowledge that moves on.
 */
#include "hardwareLib/i2cFlash.h"

#include <iomanip>

#include "baseLib/filesystem.hpp"
#include "baseLib/logging.hpp"

namespace hwLib {

namespace {
struct Hex {
  Hex(uint32_t value, int width) : v(value), w(width) {}
  uint32_t v;
  int w;
};
std::ostream& operator<<(std::ostream& o, Hex h) {
  return o << std::hex << std::setw(h.w) << std::setfill('0') << h.v << std::dec;
}
}  // namespace

I2cFlash::I2cFlash() { m_data.fill(0xFF); }

// Takes an image of exactly kSize bytes; with another size the contents stay as they were.
bool I2cFlash::setData(const std::vector<uint8_t>& data) {
  if (data.size() != kSize) return false;
  std::copy(data.begin(), data.end(), m_data.begin());
  return true;
}

bool I2cFlash::saveAs(const std::string& path) const {
  return baseLib::filesystem::writeFile(path, m_data.data(), m_data.size());
}

void I2cFlash::onStartCondition() {
  // m_address is kept, so a master can write an address, send a repeated start and read from
  // there.
  m_mode = 0;
  I2c::onStartCondition();
}

void I2cFlash::onStopCondition() { I2c::onStopCondition(); }

void I2cFlash::onByteWritten() {
  I2c::onByteWritten();
  switch (m_mode) {
    case 0: m_control = byte(); m_mode = 1; break;
    case 2: m_address = uint32_t(byte()) << 8; m_mode = 3; break;
    case 4: m_address += byte(); m_mode = 5; break;
    case 6: writeByte(byte()); break;
    default: break;
  }
}

uint32_t I2cFlash::onAck() {
  switch (m_mode) {
    case 1: case 3: case 5: ++m_mode; return kDrive;
    case 6: return kDrive;
    default: return kDrive | 1;
  }
}

uint8_t I2cFlash::onReadByte() {
  const uint8_t res = m_data[m_address & 0xFFFF];
  LOG("I2C op read from " << Hex(m_address, 4) << ", res " << Hex(res, 2));
  // Reads cross page borders, unlike writes.
  if (m_address < 0xFFFF) ++m_address;
  return res;
}

void I2cFlash::writeByte(uint8_t b) {
  m_data[m_address & 0xFFFF] = b;
  LOG("I2C op write to " << Hex(m_address, 4) << ", val " << Hex(b, 2));
  // Wraps within the 128-byte page: after 0x127F comes 0x1200.
  advanceAddress();
}

}  // namespace hwLib
