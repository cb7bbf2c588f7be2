/*
 * Implements the register side of the board's small bus devices: each access is decoded by its
 * full address and served from bytes held in the device. Keys and faders are set from outside
 * through press and setFader, and the firmware sees them only through the row or multiplexer
 * select it wrote before. LineMux picks the device for a shared page, and CatchAllDevice logs what
 * it is asked for.
 */
#include "kdLib/kdDevices.h"

#include <algorithm>
#include <cstring>

#include "baseLib/logging.hpp"
#include "h8300h/machine.h"

namespace kdLib::devices {

namespace {

Faders::ChannelMap makeMap(const uint8_t (&rows)[8][8]) {
  Faders::ChannelMap map{};
  for (int c = 0; c < 8; ++c)
    for (int p = 0; p < 8; ++p) map[size_t(c * 8 + p)] = rows[c][p];
  return map;
}

// Pads to six digits, so 0x1F gives "00001f"; the do loop yields a digit even for address 0.
std::string hexAddress(uint32_t address) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), digits[address & 15]);
    address >>= 4;
  } while (address);
  if (s.size() < 6) s.insert(0, 6 - s.size(), '0');
  return s;
}

}  // namespace

Port::Port(uint32_t rows) : m_rows(rows) { releaseAll(); }

uint8_t Port::read8(uint32_t address) {
  if (address == 0xFFFFD3) return m_regD3;
  if (address == 0xFFFFD4) return m_regD4;
  // The row select is masked with m_rows - 1, which needs a row count that is a power of two, at
  // most 32: with 16 rows, 0x13 selects row 3.
  return m_keyRows[m_regD3 & (m_rows - 1)];
}

void Port::write8(uint32_t address, uint8_t value) {
  if (address == 0xFFFFD3)
    m_regD3 = value;
  else if (address == 0xFFFFD4)
    m_regD4 = value;
  else
    m_regD6 = value;
}

void Port::press(uint32_t key, bool pressed) {
  // Key 19 is bit 3 of row 2. Keys beyond the last row are ignored.
  const uint32_t row = key / 8;
  if (row >= m_rows) return;
  const uint8_t bit = uint8_t(1u << (key % 8));
  if (pressed)
    m_keyRows[row] &= uint8_t(~bit);
  else
    m_keyRows[row] |= bit;
}

void Port::releaseAll() { std::memset(m_keyRows, 0xFF, sizeof m_keyRows); }

void Port::reset() {
  releaseAll();
  m_regD3 = m_regD4 = m_regD6 = 0;
}

// Bits outside the mask keep their value: with m_regD3 at 0xA0, value 0x0005 and mask 0x000F give
// 0xA5.
void Port::setTpcOutput(uint16_t value, uint16_t mask) {
  const uint8_t lowMask = uint8_t(mask), highMask = uint8_t(mask >> 8);
  m_regD3 = uint8_t((m_regD3 & ~lowMask) | (uint8_t(value) & lowMask));
  m_regD6 = uint8_t((m_regD6 & ~highMask) | (uint8_t(value >> 8) & highMask));
}

// The converter's callback turns channel and select into an input through the map: on the
// keyboard, channel 5 with select 6 is entry 46, which holds input 46. Faders start at 512,
// mid-range.
Faders::Faders(h8300h::Machine& machine, const ChannelMap& channelMap)
    : m_channelMap(channelMap),
      m_adc(machine, [this](unsigned c) { return m_values[m_channelMap[((c & 7) * 8) + (m_select & 7)] & 63]; }) {
  std::fill(std::begin(m_values), std::end(m_values), 512);
}

// Cancelled here, while the values its callback reads still exist.
Faders::~Faders() { m_adc.cancel_conversion(); }

uint8_t Faders::read8(uint32_t address) { return address == 0xFFFFCB ? m_select : m_adc.read8(address); }

void Faders::write8(uint32_t address, uint8_t value) {
  if (address == 0xFFFFCB)
    m_select = value;
  else
    m_adc.write8(address, value);
}

// The fader values survive a reset, as they stand for physical positions.
void Faders::reset() {
  m_select = 0;
  m_adc.reset();
}

void Faders::setFader(uint32_t input, int32_t value) {
  if (input < 64) m_values[input] = std::clamp(value, 0, 1023);
}

const Faders::ChannelMap& Faders::keyboardChannels() {
  // Repeated entries make several select values read one input. Input 41 is in no entry, so a
  // value set there is stored but never converted.
  static const uint8_t rows[8][8] = {
      {0, 0, 0, 0, 0, 0, 0, 0},         {8, 9, 10, 11, 8, 9, 10, 11},     {16, 17, 18, 19, 20, 21, 22, 23},
      {24, 25, 26, 27, 28, 29, 30, 31}, {32, 33, 34, 35, 36, 37, 38, 39}, {40, 40, 40, 40, 44, 44, 46, 46},
      {48, 49, 50, 51, 52, 53, 54, 55}, {56, 57, 58, 59, 60, 61, 62, 63}};
  static const ChannelMap map = makeMap(rows);
  return map;
}

const Faders::ChannelMap& Faders::rackChannels() {
  // Differs from the keyboard in row 1, where every select reads input 8, and at the ends of rows
  // 3 and 7, where inputs 30 and 62 repeat.
  static const uint8_t rows[8][8] = {
      {0, 0, 0, 0, 0, 0, 0, 0},         {8, 8, 8, 8, 8, 8, 8, 8},         {16, 17, 18, 19, 20, 21, 22, 23},
      {24, 25, 26, 27, 28, 29, 30, 30}, {32, 33, 34, 35, 36, 37, 38, 39}, {40, 40, 40, 40, 44, 44, 46, 46},
      {48, 49, 50, 51, 52, 53, 54, 55}, {56, 57, 58, 59, 60, 61, 62, 62}};
  static const ChannelMap map = makeMap(rows);
  return map;
}

// Where entries overlap, the one added first wins. Subtracting the base after the first test
// avoids the overflow that base + length could have at the top of the address range.
emu::Device* LineMux::route(uint32_t address) const {
  for (const Entry& e : m_entries)
    if (address >= e.base && address - e.base < e.length) return e.device;
  return m_fallback;
}

uint8_t CatchAllDevice::read8(uint32_t address) {
  report("read", address);
  return 0;
}

void CatchAllDevice::write8(uint32_t address, uint8_t) { report("write", address); }

void CatchAllDevice::report(const char* kind, uint32_t address) {
  // Reads and writes share one set, so a write to an address already reported for a read is not
  // logged.
  if (!m_reported.insert(address).second) return;
  LOG("Unmapped " << kind << " at " << hexAddress(address));
}

}  // namespace kdLib::devices
