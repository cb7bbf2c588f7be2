// The H8 side of the DSPs' HDI08 host ports in 8-bit host mode: the host
// registers of one port (Hi08), the boot load of a DSP's program, the words
// passed in both directions, and the bus device that hands each access in
// 0x800000-0xBFFFFF to the port its low address bits select (HostPorts).
// Thread rule: the emulator thread, inside the H8's slice, while the DSP
// pool is idle; pumpFifo also runs from the thread that drains its voice DSP,
// which never overlaps the H8's slice.
#pragma once

#include "h8300h/bus.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace h8300h {
class Machine;
}

namespace zorerodov {

class Dsp;

class Hi08 {
 public:
  Hi08(Dsp* dsp, h8300h::Machine* machine, uint32_t port) : dsp(dsp), machine(machine), port(port) {}
  uint8_t read8(uint32_t a);
  void write8(uint32_t a, uint8_t v);
  // Hands queued words to a voice DSP one at a time, as its receive register empties.
  void pumpFifo();

  Dsp* dsp;
  h8300h::Machine* machine;
  uint32_t port;
  std::vector<uint32_t> boot;
  bool booted = false;
  std::deque<uint32_t> queue;
  uint8_t icr = 0x00, ivr = 0x0F, cvr = 0x00;
  uint32_t tx = 0, rx = 0;
  // Host commands given, by vector address (for tests and logs).
  uint32_t last_command = 0;

 private:
  uint8_t isr();
  void send(uint32_t w);
};

class HostPorts : public emu::Device {
 public:
  Hi08* slot[16] = {};
  uint8_t read8(uint32_t a) override;
  void write8(uint32_t a, uint8_t v) override;
};

}  // namespace zorerodov
