/*
 * Emulates an A/D converter's registers and timing. With the interrupt enabled (0x40), a scheduler
 * event ends the conversion; without it no event is queued, and settle_conversion() works out from
 * start whether the period has passed when the status register is accessed. Samples are taken on
 * data reads.
 */
#include "h8300h/adc.h"

#include "h8300h/machine.h"

namespace h8300h {

Adc::Adc(Machine& m, std::function<int(unsigned)> s) : machine(m), sample(std::move(s)) {}

// The queued event holds a raw pointer to this object.
Adc::~Adc() { cancel_conversion(); }

void Adc::cancel_conversion() {
  machine.scheduler.cancel(event);
  event = 0;
}

void Adc::reset() {
  cancel_conversion();
  adcsr = 0;
  adcr = 0x7F;
  adf_latch = false;
  machine.peripherals.set_level(60, false);
}

void Adc::update_irq() { machine.peripherals.set_level(60, (adcsr & 0x80) && (adcsr & 0x40)); }

void Adc::schedule_conversion(uint64_t time) {
  start = time;
  event = machine.scheduler.schedule(time + period(), on_conversion, this);
}

void Adc::on_conversion(void* ctx, uint64_t, uint64_t) {
  auto* a = static_cast<Adc*>(ctx);
  a->event = 0;
  a->adcsr |= 0x80;
  // Counting from start, not now, keeps a late callback from shifting later conversions.
  if (a->adcsr & 0x10) a->schedule_conversion(a->start + a->period());
  else a->adcsr &= uint8_t(~0x30);
  a->update_irq();
}

bool Adc::settle_conversion() {
  if (!(adcsr & 0x20) || (adcsr & 0x40)) return false;
  const uint64_t now = machine.now();
  const uint64_t T = period();
  if (now < start + T) return false;
  adcsr |= 0x80;
  // With start 1000, T 266 and now 1600, start becomes 1000 + 2 * 266 = 1532.
  if (adcsr & 0x10) start += (now - start) / T * T;
  else adcsr &= uint8_t(~0x30);
  return true;
}

uint8_t Adc::read8(uint32_t a) {
  if (a < 0xFFFFE0 || a > 0xFFFFE9) return 0;
  if (a <= 0xFFFFE7) {
    const unsigned ch = ((a >> 1) & 3) + ((adcsr & 0x04) ? 4 : 0);
    const int v = sample(ch);
    // A sample of 0x2A5 reads as 0xA9 at the even address and 0x40 at the odd one.
    return (a & 1) ? uint8_t((v * 64) & 0xFF) : uint8_t(v >> 2);
  }
  if (a == 0xFFFFE8) {
    if (settle_conversion() || (adcsr & 0x80)) adf_latch = true;
    return adcsr;
  }
  return adcr;
}

void Adc::write8(uint32_t a, uint8_t v) {
  if (a == 0xFFFFE9) {
    adcr = uint8_t(v | 0x7F);
    return;
  }
  if (a != 0xFFFFE8) return;
  settle_conversion();
  uint8_t adf = adcsr & 0x80;
  // A write clears the end flag only if a read has seen it set and bit 7 is written as 0.
  if (adf && adf_latch && !(v & 0x80)) adf = 0;
  adcsr = uint8_t((v & 0x7F) | adf);
  adf_latch = false;
  cancel_conversion();
  start = machine.now();
  if ((v & 0x20) && (v & 0x40)) schedule_conversion(start);
  update_irq();
}

}  // namespace h8300h
