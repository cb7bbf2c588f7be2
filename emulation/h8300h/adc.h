// The ten-bit A/D converter as a bus device over 0xFFFFE0-0xFFFFE9: the
// control register, conversion timing, end flag and its interrupt; values
// come from the board's sampling function when the program reads them.
// Thread rule: the converter belongs to the thread that runs its machine;
// the sampling function is called on that thread.
#pragma once

#include "h8300h/bus.h"

#include <functional>

namespace h8300h {

class Machine;

class Adc : public emu::Device {
 public:
  Adc(Machine& machine, std::function<int(unsigned)> sample);
  ~Adc() override;
  Adc(const Adc&) = delete;
  Adc& operator=(const Adc&) = delete;

  Machine& machine;
  std::function<int(unsigned)> sample;
  uint8_t adcsr = 0;
  uint8_t adcr = 0x7F;
  bool adf_latch = false;
  uint64_t start = 0;
  uint32_t event = 0;

  void reset();
  void cancel_conversion();
  uint8_t read8(uint32_t a) override;
  void write8(uint32_t a, uint8_t v) override;
  // Completes a polled conversion whose period has passed; true if it did.
  bool settle_conversion();
  void schedule_conversion(uint64_t time);
  void update_irq();
  uint32_t period() const { return (adcsr & 0x08) ? 134 : 266; }

 private:
  static void on_conversion(void* ctx, uint64_t due, uint64_t now);
};

}  // namespace h8300h
