/*
 * Routes memory-mapped accesses to devices and runs timed callbacks. A wide access goes whole to a
 * device that covers all its bytes and is otherwise split, upper half first. The scheduler is a
 * heap ordered by due time; cancelling only blanks the callback, and blanked events are dropped
 * once they reach the top.
 */
#include "h8300h/bus.h"

#include <algorithm>

namespace emu {

uint8_t IoMux::read8(uint32_t a) {
  if (Device* d = at(a)) return d->read8(a);
  return fallback ? fallback->read8(a) : 0xFF;
}

void IoMux::write8(uint32_t a, uint8_t v) {
  if (Device* d = at(a)) d->write8(a, v);
  else if (fallback) fallback->write8(a, v);
}

uint16_t IoMux::read16(uint32_t a) {
  Device* d = at(a);
  Device* e = at(a + 1);
  if (d && d == e) return d->read16(a);
  if (!d && !e && fallback) return fallback->read16(a);
  const uint8_t hi = read8(a);  // the lower address first: a read can change a device
  return uint16_t(hi << 8 | read8(a + 1));
}

void IoMux::write16(uint32_t a, uint16_t v) {
  Device* d = at(a);
  Device* e = at(a + 1);
  if (d && d == e) return d->write16(a, v);
  if (!d && !e && fallback) return fallback->write16(a, v);
  write8(a, uint8_t(v >> 8));
  write8(a + 1, uint8_t(v));
}

uint32_t IoMux::read32(uint32_t a) {
  Device* d = at(a);
  if (d && at(a + 1) == d && at(a + 2) == d && at(a + 3) == d) return d->read32(a);
  const uint32_t hi = read16(a);
  return hi << 16 | read16(a + 2);
}

void IoMux::write32(uint32_t a, uint32_t v) {
  Device* d = at(a);
  if (d && at(a + 1) == d && at(a + 2) == d && at(a + 3) == d) return d->write32(a, v);
  write16(a, uint16_t(v >> 16));
  write16(a + 2, uint16_t(v));
}

namespace {
bool later(const Scheduler::Event& a, const Scheduler::Event& b) {
  // With equal due times the lower id, normally the one scheduled first, runs first.
  return a.due > b.due || (a.due == b.due && a.id > b.id);
}
}  // namespace

uint32_t Scheduler::schedule(uint64_t due, Callback cb, void* context) {
  // A cancelled event left at the top could make first too early and keep the hook from being
  // called.
  drop_cancelled();
  uint64_t first = first_due();
  uint32_t id = next_id++;
  events.push_back(Event{due, id, cb, context});
  std::push_heap(events.begin(), events.end(), later);
  if (hook && due < first) hook(hook_user, due);
  return id;
}

void Scheduler::pop() {
  std::pop_heap(events.begin(), events.end(), later);
  events.pop_back();
}

void Scheduler::drop_cancelled() {
  while (!events.empty() && !events.front().callback) pop();
}

void Scheduler::run_due(uint64_t now) {
  for (;;) {
    drop_cancelled();
    if (events.empty() || events.front().due > now) return;
    // Copied and popped before the call, because the callback may schedule and so move the
    // vector's storage.
    Event e = events.front();
    pop();
    e.callback(e.context, e.due, now);
  }
}

void Scheduler::cancel(uint32_t id) {
  if (!id) return;
  // Erasing here would break the heap order; a null callback leaves it intact.
  for (Event& e : events)
    if (e.id == id) e.callback = nullptr;
}

}  // namespace emu
