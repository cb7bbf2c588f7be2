// The two serial channels: whole frames move as one event at the end of
// their frame time.
#include "h8300h/peripherals.h"

namespace h8300h {

// Counts the bits of a frame and multiplies by the states per bit. With smr 0 and brr 0xFF that is
// 256 * 32 * 10 = 81920 states: start, eight data and one stop bit. With bit 0x80 of smr set, a
// frame is eight bits with no framing.
uint32_t Peripherals::sci_frame_states(const Sci& s) {
  const uint32_t n = s.smr & 3, N = s.brr;
  if (s.smr & 0x80) return (N + 1) * (1u << (2 * n + 2)) * 8;
  const uint32_t bits = 9 + ((s.smr & 0x40) ? 0 : 1) + ((s.smr & 0x20) ? 1 : 0) + ((s.smr & 0x08) ? 1 : 0);
  return (N + 1) * (1u << (2 * n + 5)) * bits;
}

// Drops the frames under way and the bytes still queued for reception; the two callbacks stay
// installed.
void Peripherals::sci_reset(unsigned ch) {
  Sci& s = sci[ch];
  scheduler.cancel(s.tx_event);
  scheduler.cancel(s.rx_event);
  s.tx_event = s.rx_event = 0;
  s.smr = 0;
  s.brr = 0xFF;
  s.scr = 0;
  s.tdr = 0xFF;
  s.rdr = 0;
  s.ssr = 0x84;
  s.ssr_latch = 0;
  s.transmitting = s.receiving = false;
  s.rx_queue.clear();
  sci_update_levels(ch);
}

// Derives the four interrupt levels from flags and enables. It has to follow each change of scr or
// ssr, since the interrupt controller doesn't look at these registers itself.
void Peripherals::sci_update_levels(unsigned ch) {
  const Sci& s = sci[ch];
  const uint32_t base = ch ? 56 : 52;
  set_level(base + 0, (s.scr & 0x40) && (s.ssr & 0x38));
  set_level(base + 1, (s.scr & 0x40) && (s.ssr & 0x40));
  set_level(base + 2, (s.scr & 0x80) && (s.ssr & 0x80));
  set_level(base + 3, (s.scr & 0x04) && (s.ssr & 0x04));
}

void Peripherals::sci_start_tx(unsigned ch, uint64_t t) {
  Sci& s = sci[ch];
  // Bit 0x80 of ssr means tdr is empty, so there is nothing to send while it is set.
  if (s.transmitting || !(s.scr & 0x20) || (s.ssr & 0x80)) return;
  s.tx_shift = s.tdr;
  s.transmitting = true;
  // tdr is free again as soon as its byte has moved to the shift register. Callers update the
  // levels afterwards.
  s.ssr = uint8_t((s.ssr | 0x80) & ~0x04);
  s.tx_event = scheduler.schedule(t + sci_frame_states(s), ch ? on_sci_tx1 : on_sci_tx0, this);
}

void Peripherals::sci_try_start_rx(unsigned ch, uint64_t t) {
  Sci& s = sci[ch];
  if (s.receiving || !(s.scr & 0x10) || s.rx_queue.empty()) return;
  // The byte leaves the queue when its frame starts, so switching the receiver off midway loses
  // it.
  s.rx_shift = s.rx_queue.front();
  s.rx_queue.pop_front();
  s.receiving = true;
  s.rx_event = scheduler.schedule(t + sci_frame_states(s), ch ? on_sci_rx1 : on_sci_rx0, this);
}

void Peripherals::on_sci_tx(unsigned ch, uint64_t t) {
  Sci& s = sci[ch];
  s.tx_event = 0;
  // Must be cleared before sci_start_tx(), which refuses to start while a frame is under way.
  s.transmitting = false;
  if (s.on_transmit) s.on_transmit(s.tx_shift);
  // A byte written meanwhile follows without a gap; otherwise bit 0x04 reports the end of
  // transmission.
  if (!(s.ssr & 0x80)) sci_start_tx(ch, t);
  else s.ssr |= 0x04;
  sci_update_levels(ch);
}

void Peripherals::on_sci_rx(unsigned ch, uint64_t t) {
  Sci& s = sci[ch];
  s.rx_event = 0;
  s.receiving = false;
  // The previous byte has not been collected: the new one is dropped, rdr keeps the old one and
  // the overrun flag goes up.
  if (s.ssr & 0x40) {
    s.ssr |= 0x20;
  } else {
    s.rdr = s.rx_shift;
    s.ssr |= 0x40;
  }
  sci_update_levels(ch);
  sci_try_start_rx(ch, t);
}

// The handlers pass on the due time and not the current one, so consecutive frames keep their
// exact spacing even if an event is delivered late.
void Peripherals::on_sci_tx0(void* ctx, uint64_t due, uint64_t) { static_cast<Peripherals*>(ctx)->on_sci_tx(0, due); }
void Peripherals::on_sci_tx1(void* ctx, uint64_t due, uint64_t) { static_cast<Peripherals*>(ctx)->on_sci_tx(1, due); }
void Peripherals::on_sci_rx0(void* ctx, uint64_t due, uint64_t) { static_cast<Peripherals*>(ctx)->on_sci_rx(0, due); }
void Peripherals::on_sci_rx1(void* ctx, uint64_t due, uint64_t) { static_cast<Peripherals*>(ctx)->on_sci_rx(1, due); }

void Peripherals::receive(unsigned ch, const uint8_t* bytes, size_t count) {
  if (ch > 1) return;
  sci[ch].rx_queue.insert(sci[ch].rx_queue.end(), bytes, bytes + count);
  sci_try_start_rx(ch, now());
}

uint8_t Peripherals::sci_read(unsigned ch, uint32_t a) {
  Sci& s = sci[ch];
  switch (a & 7) {
    case 0: return s.smr;
    case 1: return s.brr;
    case 2: return s.scr;
    case 3: return s.tdr;
    // Notes the flags seen as 1, which the next write to this register may clear.
    case 4: s.ssr_latch |= s.ssr & 0xF8; return s.ssr;
    case 5: return s.rdr;
    default: return 0xFF;
  }
}

void Peripherals::sci_write(unsigned ch, uint32_t a, uint8_t v) {
  Sci& s = sci[ch];
  switch (a & 7) {
    case 0: s.smr = v; break;
    case 1: s.brr = v; break;
    case 2:
      if (!(v & 0x20)) {
        scheduler.cancel(s.tx_event);
        s.tx_event = 0;
        s.transmitting = false;
        // With the transmitter off, the channel reports itself empty and finished.
        s.ssr |= 0x84;
      }
      if (!(v & 0x10)) {
        scheduler.cancel(s.rx_event);
        s.rx_event = 0;
        s.receiving = false;
      }
      // Stored before the two start calls, since both test the enable bits in scr.
      s.scr = v;
      sci_start_tx(ch, now());
      sci_try_start_rx(ch, now());
      break;
    case 3:
      s.tdr = v;
      if (s.on_tdr_write) s.on_tdr_write(v);
      break;
    case 4: {
      const bool tdre_was = s.ssr & 0x80;
      // Only flags read as 1 and now written as 0 are cleared; writing 1 sets nothing. From ssr
      // 0x84, a read and a write of 0x7F give 0x05, and an enabled idle transmitter then starts at
      // once, leaving 0x81.
      const uint8_t cleared = uint8_t(s.ssr_latch & ~v & 0xF8);
      s.ssr = uint8_t(((s.ssr & 0xF8) & ~cleared) | (s.ssr & 0x06) | (v & 0x01));
      s.ssr_latch = 0;
      if (tdre_was && !(s.ssr & 0x80)) sci_start_tx(ch, now());
      break;
    }
    default: break;
  }
  sci_update_levels(ch);
}

uint8_t Peripherals::sci_dma_read(unsigned ch, uint32_t a) {
  if ((a & 7) != 5) return sci_read(ch, a);
  Sci& s = sci[ch];
  // A DMA read of rdr clears the receive flag itself, without the read-then-write sequence
  // software has to follow.
  s.ssr &= uint8_t(~0x40);
  sci_update_levels(ch);
  return s.rdr;
}

void Peripherals::sci_dma_write(unsigned ch, uint32_t a, uint8_t v) {
  if ((a & 7) != 3) return sci_write(ch, a, v);
  Sci& s = sci[ch];
  s.tdr = v;
  if (s.on_tdr_write) s.on_tdr_write(v);
  // Marks tdr as full, which lets an idle transmitter take the byte at once; the levels are
  // updated after that, so they reflect the final flags.
  s.ssr &= uint8_t(~0x80);
  sci_start_tx(ch, now());
  sci_update_levels(ch);
}

}  // namespace h8300h
