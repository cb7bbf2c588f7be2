/*
 * Advances the system by alternating due events with CPU slices, each bounded by the next event or
 * the requested end. Time is the CPU's state count, and the scheduler hook shortens a slice in
 * progress when an event lands inside it. A watchdog reset is noted when asked for and carried out
 * between slices. The constructor leaves mode-dependent registers and bus timing to reset().
 */
#include "h8300h/machine.h"

#include <algorithm>

namespace h8300h {

uint8_t Machine::RegFieldFallback::read8(uint32_t a) {
  if (a < 0xFFFF10) return bus.memory[a & 0xFFFFFF];
  if (a <= 0xFFFF1B) return bus.external_window ? bus.external_window->read8(a) : 0xFF;
  return 0xFF;
}

void Machine::RegFieldFallback::write8(uint32_t a, uint8_t v) {
  if (a < 0xFFFF10) bus.memory[a & 0xFFFFFF] = v;
  else if (a <= 0xFFFF1B && bus.external_window) bus.external_window->write8(a, v);
}

Machine::Machine(int mode)
    : cpu(bus, false), mux(0xFFFF00, 256), peripherals(scheduler, cpu, bus, mux), fallback(bus) {
  scheduler.hook = earlier_event;
  scheduler.hook_user = &cpu;
  peripherals.mode = mode;
  peripherals.reset_sink = this;
  bus.map(0xFFFD00, 0xFFFF00, emu::kMemory, nullptr, 8, 0);
  std::fill(bus.memory.get() + 0xFFFD00, bus.memory.get() + 0xFFFF00, uint8_t(0));
  bus.map(0xFFFF00, 0x1000000, emu::kDevice, &mux, 9, emu::kSlowRead | emu::kSlowWrite);
  mux.fallback = &fallback;
}

void Machine::earlier_event(void* user, uint64_t due) {
  auto& c = *static_cast<Cpu*>(user);
  if (!c.running) return;
  const int64_t remaining = int64_t(c.budget) + (c.attention ? emu::SliceCore::attention_bias : 0);
  const uint64_t current = uint64_t(int64_t(c.elapsed) + c.slice_len - remaining);
  int64_t gap = int64_t(due - current);
  if (gap < 0) gap = 0;
  // Budget and slice length shrink by the same cut, so the computed current time stays put. With
  // elapsed 1000, slice_len 100 and budget 60 the time is 1040; an event due at 1050 cuts 50 and
  // leaves 10 states.
  if (gap < remaining) {
    const int32_t cut = int32_t(remaining - gap);
    c.budget -= cut;
    c.slice_len -= cut;
    c.cut = true;
  }
}

void Machine::reset() {
  peripherals.reset();
  cpu.reset();
  ++reset_count;
}

void Machine::handle_reset_request() {
  if (!reset_request) return;
  reset_request = false;
  reset();
}

uint64_t Machine::run(uint64_t states) {
  const uint64_t start = now();
  const uint64_t target = start + states;
  while (now() < target) {
    scheduler.run_due(now());
    cpu.poll();
    // Done before first_due() so that a cancelled event does not bound the slice.
    scheduler.drop_cancelled();
    const uint64_t end = std::min(target, scheduler.first_due());
    const uint64_t t = now();
    // A reset asked for meanwhile (the watchdog's event) has let this slice
    // pass without executing; it takes effect now, between slices.
    cpu.run(end > t ? end - t : 1);
    handle_reset_request();
  }
  scheduler.run_due(now());
  cpu.poll();
  return now() - start;
}

uint64_t Machine::step() {
  const uint64_t t0 = now();
  scheduler.run_due(t0);
  cpu.poll();
  cpu.step();
  handle_reset_request();
  scheduler.run_due(now());
  return now() - t0;
}

void Machine::watchdog_reset() {
  // Only noted here: the call comes from inside wdt_sync, whose callers go on using the watchdog
  // state.
  reset_request = true;
  cpu.raise(reset_requested);
}

}  // namespace h8300h
