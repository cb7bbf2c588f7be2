/*
 * Wires the on-chip modules to the I/O multiplexer and holds the interrupt, bus and system
 * registers. Modules raise interrupts either as one-shot requests or as levels that follow their
 * flags; both are offered to the DMA controller first, and what it declines becomes pending for
 * arbitrate(). Changes that can affect the outcome are followed by cpu.reeval_irq(), so the CPU
 * looks again. Writes to the bus registers are turned into access timings on the shared bus.
 */
#include "h8300h/peripherals.h"

namespace h8300h {

Peripherals::Peripherals(emu::Scheduler& s, Cpu& c, emu::Bus24& b, emu::IoMux& m)
    : scheduler(s), cpu(c), bus(b), mux(m) {
  for (unsigned k = 0; k < 5; ++k) {
    itu[k].owner = this;
    itu[k].index = k;
  }
  // The system window spans the whole register range and the narrower module windows overlap it,
  // so the order of these calls matters.
  mux.place(0xFFFF1C, 0xFFFFFF, &sys_device);
  mux.place(0xFFFF20, 0xFFFF2F, &dma_device0);
  mux.place(0xFFFF30, 0xFFFF3F, &dma_device1);
  mux.place(0xFFFF60, 0xFFFF9F, &itu_device);
  mux.place(0xFFFFA0, 0xFFFFA7, &tpc_device);
  mux.place(0xFFFFA8, 0xFFFFAB, &wdt_device);
  mux.place(0xFFFFAC, 0xFFFFAF, &rfsh_device);
  mux.place(0xFFFFB0, 0xFFFFB5, &sci_device0);
  mux.place(0xFFFFB8, 0xFFFFBD, &sci_device1);
  cpu.intc = this;
  cpu.reeval_irq();
}

Peripherals::~Peripherals() {
  if (cpu.intc == this) {
    cpu.intc = nullptr;
    cpu.reeval_irq();
  }
  // Scheduled events carry pointers into this object, so none may outlive it.
  for (auto& c : itu) scheduler.cancel(c.event);
  scheduler.cancel(rfsh_event);
  scheduler.cancel(wdt_event);
  for (auto& s : sci) {
    scheduler.cancel(s.tx_event);
    scheduler.cancel(s.rx_event);
  }
}

void Peripherals::reset() {
  latched = levels = 0;
  isr_read_mask = 0;
  for (uint8_t& r : sys_regs) r = 0;
  sys_regs[0xEC] = (mode == 1 || mode == 3) ? 0xFF : 0x00;
  sys_regs[0xED] = 0xFF;
  sys_regs[0xEE] = 0xF3;
  sys_regs[0xEF] = 0xFF;
  sys_regs[0xF1] = uint8_t(0xC0 + (mode & 7));
  sys_regs[0xF2] = 0x0B;
  sys_regs[0xF3] = 0xFE;
  apply_bus_controller();

  itu_reset_all();
  tpmr = 0xF0;
  tpcr = 0xFF;
  ndera = nderb = 0;
  for (uint8_t& n : ndr) n = 0;
  tpc_out = 0;
  if (tpc_output) tpc_output(0, 0);

  scheduler.cancel(rfsh_event);
  rfsh_event = 0;
  rfshcr = 0x02;
  rtmcsr = 0x07;
  rtcnt = 0;
  rtcor = 0xFF;
  rfsh_shift = 0;
  rfsh_cmie = rfsh_cmf_latch = false;
  rfsh_sync_time = now();

  scheduler.cancel(wdt_event);
  wdt_event = 0;
  wdt_tcsr = 0x18;
  wdt_tcnt = 0;
  rstcsr = 0x3F;
  wdt_key_a8 = wdt_key_aa = 0;
  wdt_ovf_latch = wdt_wrst_latch = false;
  wdt_sync_time = now();

  sci_reset(0);
  sci_reset(1);
  dma_reset(0);
  dma_reset(1);
  dreq = true;

  // 0xFFFF can't equal a real mask, which has only 15 bits, so itu_update_levels() gets past its
  // early return and pushes all 15 levels.
  itu_levels_seen = 0xFFFF;
  itu_update_levels();
  rfsh_set_cmi();
  wdt_update_wovi();
  cpu.reeval_irq();
}

void Peripherals::request(uint32_t vector) {
  if (vector > 63) return;
  // When the DMA controller takes the request, the CPU never sees it.
  if (dma_offer(vector)) return;
  latched |= uint64_t(1) << vector;
  cpu.reeval_irq();
}

void Peripherals::clear_request(uint32_t vector) {
  if (vector > 63) return;
  latched &= ~(uint64_t(1) << vector);
  cpu.reeval_irq();
}

void Peripherals::set_level(uint32_t vector, bool on) {
  if (vector > 63) return;
  const uint64_t bit = uint64_t(1) << vector;
  if (on && !(levels & bit)) {
    // A level taken by DMA is not recorded, so the next set_level(on) for the same vector counts
    // as a new rise and is offered again.
    if (dma_offer(vector)) return;
    levels |= bit;
    cpu.reeval_irq();
  } else if (!on && (levels & bit)) {
    levels &= ~bit;
    cpu.reeval_irq();
  }
}

// Maps a vector to its bit in the 16-bit pair of priority registers, 0xF8 above 0xF9, or -1 if it
// has none. Vector 29 gives k = 1 and bit 9; vector 27 is the unused fourth slot of its group and
// gives -1.
int Peripherals::priority_bit(uint32_t v) {
  if (v == 12) return 15;
  if (v == 13) return 14;
  if (v == 14 || v == 15) return 13;
  if (v == 16 || v == 17) return 12;
  if (v == 20 || v == 21) return 11;
  if (v >= 24 && v <= 43) {
    const uint32_t k = (v - 24) / 4;
    return (v - 24) % 4 == 3 ? -1 : int(10 - k);
  }
  if (v >= 44 && v <= 47) return 5;
  if (v >= 52 && v <= 55) return 3;
  if (v >= 56 && v <= 59) return 2;
  if (v == 60) return 1;
  return -1;
}

bool Peripherals::high_priority(uint32_t v) const {
  const int b = priority_bit(v);
  if (b < 0) return false;
  const unsigned ipr = unsigned(sys_regs[0xF8]) << 8 | sys_regs[0xF9];
  return (ipr >> b) & 1;
}

// With bit 0x08 of register 0xF2 set, CCR bit 7 alone masks. Otherwise a high-priority vector is
// held back only when bits 7 and 6 are both set: CCR 0x80 lets it through and stops the low ones,
// 0xC0 stops both.
bool Peripherals::acceptable(uint32_t v, uint8_t ccr) const {
  if (v == 7) return true;
  if (v >= 12 && v <= 17 && !((sys_regs[0xF5] >> (v - 12)) & 1)) return false;
  if (sys_regs[0xF2] & 0x08) return !(ccr & 0x80);
  if (high_priority(v)) return ccr < 0xC0;
  return !(ccr & 0x80);
}

bool Peripherals::arbitrate(uint32_t& vector, uint8_t ccr) const {
  const uint64_t u = latched | levels;
  if (!u) return false;
  if (u & (uint64_t(1) << 7)) {
    vector = 7;
    return true;
  }
  // In these mask states only vector 7 could pass, so the scan is skipped.
  if ((ccr & 0x80) && ((sys_regs[0xF2] & 0x08) || (ccr & 0x40))) return false;
  int low = -1;
  for (uint32_t v = 12; v <= 60; ++v) {
    if (!((u >> v) & 1) || !acceptable(v, ccr)) continue;
    if (high_priority(v)) {
      vector = v;
      return true;
    }
    // The lowest-numbered low-priority candidate is kept while the scan goes on, because a
    // high-priority one further up still beats it.
    if (low < 0) low = int(v);
  }
  if (low < 0) return false;
  vector = uint32_t(low);
  return true;
}

void Peripherals::acknowledge(uint32_t vector) {
  // Levels stay pending until the module drops its flag; only one-shot requests end here.
  if (vector <= 63) latched &= ~(uint64_t(1) << vector);
}

bool Peripherals::standby_wake(uint8_t ccr) const {
  const uint64_t u = latched | levels;
  if (u & (uint64_t(1) << 7)) return true;
  for (uint32_t v = 12; v <= 14; ++v)
    if (((u >> v) & 1) && acceptable(v, ccr)) return true;
  return false;
}

uint8_t Peripherals::sys_read(uint32_t a) {
  const uint32_t low = a & 0xFF;
  if (low == 0xF6) {
    const uint8_t v = uint8_t(((latched | levels) >> 12) & 0x3F);
    // Remembers which flags software has seen as 1; only those can be cleared by the next write.
    isr_read_mask |= v;
    return v;
  }
  return sys_regs[low];
}

void Peripherals::sys_write(uint32_t a, uint8_t v) {
  const uint32_t low = a & 0xFF;
  switch (low) {
    case 0xEE:
      sys_regs[low] = uint8_t(v | 0xF0);
      apply_bus_controller();
      break;
    case 0xEC: case 0xED: case 0xEF:
      sys_regs[low] = v;
      apply_bus_controller();
      break;
    case 0xF1: break;
    case 0xF2:
      sys_regs[low] = uint8_t(v | 0x02);
      cpu.reeval_irq();
      break;
    case 0xF3: sys_regs[low] = uint8_t(v | 0x1E); break;
    case 0xF5: case 0xF8: case 0xF9:
      sys_regs[low] = v;
      cpu.reeval_irq();
      break;
    case 0xF6:
      for (unsigned b = 0; b < 6; ++b)
        if (((isr_read_mask >> b) & 1) && !((v >> b) & 1)) latched &= ~(uint64_t(1) << (12 + b));
      isr_read_mask = 0;
      cpu.reeval_irq();
      break;
    default: sys_regs[low] = v; break;
  }
}

void Peripherals::apply_bus_controller() {
  const uint8_t abwcr = sys_regs[0xEC], astcr = sys_regs[0xED], wcr = sys_regs[0xEE], wcer = sys_regs[0xEF];
  auto put = [&](unsigned cls, emu::AccessTiming t, bool force_on_flag) {
    emu::AccessTiming& cur = bus.timing[cls];
    // Unchanged classes are skipped so the code sink hears only of real changes, except that a
    // class whose flag bit 0 is still clear is written regardless.
    if (cur == t && !(force_on_flag && !(cur.flags & 1))) return;
    cur = t;
    if (bus.code_sink) bus.code_sink->code_class_timing_changed(cls);
  };
  for (unsigned i = 0; i < 8; ++i) {
    emu::AccessTiming t;
    t.width = ((abwcr >> i) & 1) ? 1 : 2;
    t.states = ((astcr >> i) & 1) ? 3 : 2;
    // Waits apply only to three-state areas enabled in wcer, and only while bits 2 and 3 of wcr
    // are clear. The reset values 0xF3, 0xFF and 0xFF give each area 3 states plus 3 waits.
    t.waits = ((wcr & 0x0C) == 0 && ((wcer >> i) & 1) && ((astcr >> i) & 1)) ? uint8_t(wcr & 3) : 0;
    t.flags = 1;
    put(i, t, true);
  }
  put(8, {2, 2, 0, 0}, false);
  put(9, {1, 3, 0, 0}, false);
  put(15, {2, 3, 0, 1}, true);
}

// Stops and clears the timers, serial channels and DMA, but keeps latched requests and the system
// registers, which standby_wake() needs to judge a wake-up.
void Peripherals::enter_software_standby() {
  itu_reset_all();
  // Brings the sync time up to now, so that the zeroed counter is rescheduled from this moment.
  rfsh_sync(now());
  rtmcsr &= 0x3F;
  rfsh_cmie = false;
  rtcnt = 0;
  rfsh_reschedule();
  set_level(21, false);
  wdt_sync(now());
  wdt_tcsr = uint8_t((wdt_tcsr & 0x07) | 0x18);
  wdt_tcnt = 0;
  wdt_ovf_latch = false;
  scheduler.cancel(wdt_event);
  wdt_event = 0;
  set_level(20, false);
  sci_reset(0);
  sci_reset(1);
  dma_reset(0);
  dma_reset(1);
  cpu.reeval_irq();
}

}  // namespace h8300h
