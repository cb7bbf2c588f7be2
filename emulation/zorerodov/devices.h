// The Zorerodov II board's bus devices: the memory and access logger behind
// the external address space, the three flash chips, the keybed window and
// the front panel's small ports (buttons, LEDs, encoders, analogue
// multiplexer select).
// Thread rule: the devices run on the emulator thread; they meet other
// threads only through the atomic panel values of state.h.
#pragma once

#include "h8300h/machine.h"

#include <map>
#include <memory>

namespace zorerodov {

class Logger : public emu::Device {
 public:
  explicit Logger(h8300h::Machine* machine);
  h8300h::Machine* machine;
  std::unique_ptr<uint8_t[]> high;  // 16 MB, indexed by H8 address
  std::map<uint32_t, std::pair<uint64_t, uint64_t>> counts;  // block: reads, writes
  std::map<uint32_t, uint32_t> first_pc;
  uint8_t read8(uint32_t a) override;
  void write8(uint32_t a, uint8_t v) override;

 private:
  void note(uint32_t a, bool write);
};

// Three AT29C040A-type chips sharing one command state machine.
class Flash : public emu::Device {
 public:
  explicit Flash(uint8_t* high) : high(high) {}
  uint8_t* high;
  int state = 0;
  int page_load = 0;
  bool id_mode = false;
  uint8_t read8(uint32_t a) override;
  void write8(uint32_t a, uint8_t v) override;
};

class Keybed : public emu::Device {
 public:
  uint8_t read8(uint32_t) override { return 0; }
  void write8(uint32_t, uint8_t) override {}
};

class Port4 : public emu::Device {
 public:
  uint8_t data = 0xFF;
  uint8_t select = 0xC0;
  uint8_t read8(uint32_t) override;
  void write8(uint32_t, uint8_t v) override { data = v; }
};

class Port6 : public emu::Device {
 public:
  explicit Port6(Port4* p4) : port4(p4) {}
  Port4* port4;
  uint8_t read8(uint32_t) override { return port4->select; }
  void write8(uint32_t, uint8_t v) override;
};

class MuxPort : public emu::Device {
 public:
  uint8_t value = 0;
  uint8_t read8(uint32_t) override { return value; }
  void write8(uint32_t, uint8_t v) override { value = v; }
};

class EncPort : public emu::Device {
 public:
  EncPort();
  uint8_t latch = 0;
  struct Encoder {
    int step = 0, direction = 0, rest = 0;
    uint8_t phase = 3;
  } enc[3];
  int rest_reads;  // SN_ENCREST, read once
  uint8_t read8(uint32_t) override;
  void write8(uint32_t, uint8_t v) override { latch = v; }
};

class PortLog : public emu::Device {
 public:
  explicit PortLog(h8300h::Machine* m) : machine(m) {}
  h8300h::Machine* machine;
  uint8_t bytes[32] = {};
  uint8_t read8(uint32_t a) override { return bytes[a & 0x1F]; }
  void write8(uint32_t a, uint8_t v) override { bytes[a & 0x1F] = v; }
};

}  // namespace zorerodov
