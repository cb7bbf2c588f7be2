// The small devices of the KD-7521 board's H8/300H bus: the key and button
// matrix port, the 64 analog inputs behind the A/D converter, the JP-8000
// key scanner window, the 20 x 2 character LCD, the multiplexer that shares
// one bus page between devices and the catch-all for unmapped addresses.
// Thread rule: every device belongs to the thread that runs the board.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "h8300h/adc.h"
#include "h8300h/bus.h"
#include "hardwareLib/hd44780.h"

namespace h8300h {
class Machine;
}

namespace kdLib {
namespace devices {

// Key matrix and panel lines at 0xFFFFD3, 0xFFFFD4 and 0xFFFFD6. A clear bit
// is a pressed key; bit k of row r is key r * 8 + k.
class Port : public emu::Device {
 public:
  explicit Port(uint32_t rows);
  uint8_t read8(uint32_t address) override;
  void write8(uint32_t address, uint8_t value) override;

  void press(uint32_t key, bool pressed);
  void releaseAll();
  void reset();
  // The timing pattern controller drives the row select (low byte) and the
  // 0xFFFFD6 lines (high byte) where the mask has 1 bits.
  void setTpcOutput(uint16_t value, uint16_t mask);

  uint32_t m_rows;
  uint8_t m_keyRows[32];
  uint8_t m_regD3 = 0;
  uint8_t m_regD4 = 0;
  uint8_t m_regD6 = 0;
};

// The analog inputs: eight A/D channels, each behind an eight-way
// multiplexer selected at 0xFFFFCB.
class Faders : public emu::Device {
 public:
  using ChannelMap = std::array<uint8_t, 64>;
  Faders(h8300h::Machine& machine, const ChannelMap& channelMap);
  ~Faders() override;
  Faders(const Faders&) = delete;
  Faders& operator=(const Faders&) = delete;

  uint8_t read8(uint32_t address) override;
  void write8(uint32_t address, uint8_t value) override;
  void reset();
  void setFader(uint32_t input, int32_t value);
  int32_t value(uint32_t input) const { return m_values[input & 63]; }

  static const ChannelMap& keyboardChannels();
  static const ChannelMap& rackChannels();

  ChannelMap m_channelMap;
  uint8_t m_select = 0;
  int32_t m_values[64];
  h8300h::Adc m_adc;
};

// The JP-8000's key scanner window: reads 0, ignores writes.
class KeyScanner : public emu::Device {
 public:
  uint8_t read8(uint32_t) override { return 0; }
  void write8(uint32_t, uint8_t) override {}
};

// One bus page shared by several devices: the first entry holding the
// address takes the access, else the fallback.
class LineMux : public emu::Device {
 public:
  struct Entry {
    uint32_t base;
    uint32_t length;
    emu::Device* device;
  };
  explicit LineMux(emu::Device* fallback) : m_fallback(fallback) {}
  void add(uint32_t base, uint32_t length, emu::Device* device) { m_entries.push_back({base, length, device}); }
  uint8_t read8(uint32_t address) override { return route(address)->read8(address); }
  void write8(uint32_t address, uint8_t value) override { route(address)->write8(address, value); }

 private:
  emu::Device* route(uint32_t address) const;
  std::vector<Entry> m_entries;
  emu::Device* m_fallback;
};

// Answers every address nothing else maps: reads 0, drops writes, and logs
// the first access of each address.
class CatchAllDevice : public emu::Device {
 public:
  CatchAllDevice() { m_reported.max_load_factor(1.0f); }
  uint8_t read8(uint32_t address) override;
  void write8(uint32_t address, uint8_t value) override;
  void report(const char* kind, uint32_t address);
  bool reported(uint32_t address) const { return m_reported.count(address) != 0; }

 private:
  std::unordered_set<uint32_t> m_reported;
};

}  // namespace devices

// The 20 x 2 character LCD; address bit 0 selects the data register.
class Lcd : public emu::Device {
 public:
  Lcd() : m_hd44780(20, 2) {}
  uint8_t read8(uint32_t) override { return 0; }
  void write8(uint32_t address, uint8_t value) override { m_hd44780.exec((address & 1) != 0, false, value); }
  hwLib::Hd44780& controller() { return m_hd44780; }

 private:
  hwLib::Hd44780 m_hd44780;
};

}  // namespace kdLib
