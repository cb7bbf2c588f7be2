// One complete H8/300H system: bus, CPU, scheduler, I/O multiplexer and
// on-chip peripherals, run for a number of states with the due events
// interleaved, and reset as a whole when the watchdog asks.
// Thread rule: a machine belongs to the thread that runs it.
#pragma once

#include "h8300h/bus.h"
#include "h8300h/cpu.h"
#include "h8300h/peripherals.h"

namespace h8300h {

class Machine : public ResetSink {
 public:
  explicit Machine(int mode);
  ~Machine() override = default;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Serves 0xFFFF00-0xFFFF1B and every register address nothing claimed.
  struct RegFieldFallback : emu::Device {
    explicit RegFieldFallback(emu::Bus24& b) : bus(b) {}
    emu::Bus24& bus;
    uint8_t read8(uint32_t a) override;
    void write8(uint32_t a, uint8_t v) override;
  };

  emu::Bus24 bus;
  Cpu cpu;
  emu::Scheduler scheduler;
  emu::IoMux mux;
  Peripherals peripherals;
  RegFieldFallback fallback;
  bool reset_request = false;
  uint64_t reset_count = 0;

  uint64_t run(uint64_t states);
  uint64_t step();
  void watchdog_reset() override;
  // Peripherals, then CPU, counted once.
  void reset();
  uint64_t now() const { return cpu.now(); }

 private:
  static void earlier_event(void* user, uint64_t due);
  void handle_reset_request();
};

}  // namespace h8300h
