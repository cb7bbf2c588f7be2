/*
 * Turns the H8's bus accesses into effects on a 16 MB memory image and on the shared panel values.
 * Flash works directly on the image owned by Logger, so it must not outlive it. Port6 selects the
 * row that Port4 reads or lights, so the two act as a pair.
 */
#include "zorerodov/devices.h"

#include "zorerodov/state.h"

#include <cstdlib>
#include <cstring>

namespace zorerodov {

Logger::Logger(h8300h::Machine* m) : machine(m), high(new uint8_t[1u << 24]) {
  std::memset(high.get(), 0, 1u << 24);
}

void Logger::note(uint32_t a, bool write) {
  const uint32_t block = a & 0xFFFFF0;
  auto& c = counts[block];
  (write ? c.second : c.first) += 1;
  // Keeps the program address of the first access to each 16-byte block; 0x40001C falls in block
  // 0x400010.
  if (!first_pc.count(block)) {
    const h8300h::Cpu& cpu = machine->cpu;
    const uint32_t pc = (cpu.running && cpu.cur_cell) ? cpu.cell_address(cpu.cur_cell) : cpu.pc;
    first_pc.emplace(block, pc);
  }
}

uint8_t Logger::read8(uint32_t a) {
  note(a, false);
  return high[a & 0xFFFFFF];
}

void Logger::write8(uint32_t a, uint8_t v) {
  note(a, true);
  high[a & 0xFFFFFF] = v;
}

uint8_t Flash::read8(uint32_t a) {
  const uint32_t off = a & 0x7FFFF;
  if (id_mode && off == 0) return 0x1F;
  if (id_mode && off == 1) return 0xA4;
  return high[a & 0xFFFFFF];
}

void Flash::write8(uint32_t a, uint8_t v) {
  const uint32_t off = a & 0x7FFFF;
  // Checked ahead of the command decoding, so page data that looks like an unlock sequence is
  // stored as data.
  if (page_load > 0) {
    high[a & 0xFFFFFF] = v;
    g_flashWrites.fetch_add(1);
    --page_load;
    return;
  }
  if (v == 0xAA && off == 0x5555 && state == 0) {
    state = 1;
    return;
  }
  if (v == 0x55 && off == 0x2AAA && state == 1) {
    state = 2;
    return;
  }
  if (off == 0x5555 && state == 2) {
    state = 0;
    switch (v) {
      case 0x80: state = 3; break;
      case 0x90: id_mode = true; break;
      case 0xA0: page_load = 256; break;
      case 0xF0: id_mode = false; break;
      default: break;
    }
    return;
  }
  if (v == 0xAA && off == 0x5555 && state == 3) {
    state = 4;
    return;
  }
  if (v == 0x55 && off == 0x2AAA && state == 4) {
    state = 5;
    return;
  }
  const int old = state;
  state = 0;
  if (off == 0x5555 && old == 5) {
    if (v == 0x10) {
      // Erases just the 512 KB chip addressed: a write at 0x485555 clears from 0x480000.
      std::memset(high + (a & 0xFFF80000u & 0xFFFFFF), 0xFF, 0x80000);
      g_flashWrites.fetch_add(1);
    }
    return;
  }
  if (v == 0xF0) {
    id_mode = false;
    return;
  }
  high[a & 0xFFFFFF] = v;
  g_flashWrites.fetch_add(1);
}

uint8_t Port4::read8(uint32_t) {
  const unsigned row = select & 0x1F;
  if ((select & 0x40) || row > 16) return 0xFF;
  // Pressed buttons read as 0, hence the inversion.
  return uint8_t(~g_btn[row].load());
}

void Port6::write8(uint32_t, uint8_t v) {
  const unsigned row = v & 0x1F;
  // The LED row takes Port4's data when bit 7 goes from low to high, so the old select is needed
  // until after this test.
  if ((v & 0x80) && !(port4->select & 0x80) && row <= 16) g_led[row].store(port4->data);
  port4->select = v;
}

EncPort::EncPort() {
  const char* s = std::getenv("SN_ENCREST");
  rest_reads = s ? std::atoi(s) : 40;
}

uint8_t EncPort::read8(uint32_t) {
  static constexpr unsigned kShift[3] = {0, 3, 5};
  static constexpr uint8_t kUp[4] = {2, 0, 1, 3};
  static constexpr uint8_t kDown[4] = {1, 0, 2, 3};
  uint8_t result = latch & 0x84;
  for (unsigned e = 0; e < 3; ++e) {
    Encoder& n = enc[e];
    if (n.step == 0) {
      if (n.rest > 0) {
        --n.rest;
      } else if (const int32_t pending = g_encPending[e].load(); pending != 0) {
        n.direction = pending > 0 ? 1 : -1;
        // Subtracts one step instead of storing a value, which keeps turns added by another thread
        // meanwhile.
        g_encPending[e].fetch_add(-n.direction);
        n.step = 1;
      }
    }
    if (n.step >= 1) {
      // One step plays four phases over four reads, upwards 2, 0, 1, 3, ending at the resting
      // phase 3. The default rest then holds it for 40 reads before the next step.
      n.phase = (n.direction > 0 ? kUp : kDown)[n.step - 1];
      if (++n.step > 4) {
        n.step = 0;
        n.rest = rest_reads;
      }
    }
    result = uint8_t(result | n.phase << kShift[e]);
  }
  return result;
}

}  // namespace zorerodov
