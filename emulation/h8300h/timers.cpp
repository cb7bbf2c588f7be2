// The timer unit, the timing pattern controller, the refresh timer and the
// watchdog, all counted lazily from the CPU's state count.
#include "h8300h/peripherals.h"

#include <algorithm>

namespace h8300h {
namespace {
// Divider exponents by clock select value. Entry 0 means stopped, as rfsh_sync() tests the shift
// for zero.
constexpr unsigned kRfshShift[8] = {0, 1, 3, 5, 7, 9, 11, 12};
// Here entry 0 is a real rate, one tick per 2 states; a separate bit in wdt_tcsr starts and stops
// the watchdog.
constexpr unsigned kWdtShift[8] = {1, 5, 6, 7, 8, 9, 11, 12};
// Counts the multiples of 2^s passed, measured on the absolute state count: with s = 3, going from
// 7 to 8 is one tick and from 8 to 15 none. Frequent syncs therefore lose no fractions. If t1 lies
// before t0 the result is 0 and does not wrap.
uint64_t ticks_between(uint64_t t0, uint64_t t1, unsigned s) { return (t1 >> s) - (std::min(t0, t1) >> s); }

// Channel and register offset of an ITU address, or false for the common registers.
bool itu_locate(uint32_t a, unsigned& ch, unsigned& off) {
  const uint32_t low = a & 0xFF;
  // The last two channels have four more bytes for their buffer registers. Address 0x84 is channel
  // 3, offset 2, while 0x90 and 0x91 fall in the gap and count as common registers.
  static constexpr uint32_t base[5] = {0x64, 0x6E, 0x78, 0x82, 0x92};
  static constexpr uint32_t len[5] = {10, 10, 10, 14, 14};
  for (unsigned k = 0; k < 5; ++k)
    if (low >= base[k] && low < base[k] + len[k]) {
      ch = k;
      off = low - base[k];
      return true;
    }
  return false;
}
}  // namespace

void Peripherals::itu_reset_channel(unsigned ch) {
  ItuChannel& c = itu[ch];
  scheduler.cancel(c.event);
  c.event = 0;
  c.tcnt = 0;
  c.gra = c.grb = c.bra = c.brb = 0xFFFF;
  c.tcr = 0x80;
  c.tior = 0x88;
  c.tsr = 0xF8;
  c.tier = 0xF8;
  c.tsr_latch = 0;
  c.sync = now();
}

void Peripherals::itu_reset_all() {
  for (unsigned k = 0; k < 5; ++k) itu_reset_channel(k);
  tstr = 0xE0;
  tsnc = 0xE0;
  tmdr = 0x80;
  tfcr = 0xC0;
  toer = 0xFF;
  tocr = 0xFF;
  itu_update_levels();
}

// A register used for capture, marked by bit 0x04 or 0x40 of tior, has no match to wait for. With
// tcnt 10 and gra 15 the distance is 5; with gra equal to tcnt it is a full turn of 65536, since
// the match for the current value has already happened.
uint32_t Peripherals::itu_distance(const ItuChannel& c) const {
  uint32_t d = 65536u - c.tcnt;
  if (!(c.tior & 0x04)) d = std::min(d, ((uint32_t(c.gra) - c.tcnt - 1) & 0xFFFF) + 1);
  if (!(c.tior & 0x40)) d = std::min(d, ((uint32_t(c.grb) - c.tcnt - 1) & 0xFFFF) + 1);
  return d;
}

// Brings the counter up to state count t by jumping from one notable tick to the next. It must run
// before the start bit, clock select, counter or compare registers change, so that the time
// already passed is counted under the old settings.
void Peripherals::itu_sync(unsigned ch, uint64_t t) {
  ItuChannel& c = itu[ch];
  if (!((tstr >> ch) & 1) || (c.tcr & 0x04)) {
    // A stopped or externally clocked channel only moves its reference time, so this span isn't
    // counted once the channel runs.
    c.sync = t;
    return;
  }
  uint64_t ticks = ticks_between(c.sync, t, c.tcr & 3);
  c.sync = t;
  if (!ticks) return;
  while (ticks) {
    const uint32_t d = itu_distance(c);
    if (ticks < d) {
      c.tcnt = uint16_t(c.tcnt + ticks);
      break;
    }
    // Stops one tick short so that itu_clock() handles the notable tick. With tcnt 10, gra 15 and
    // 7 ticks due, tcnt goes to 14, itu_clock() makes it 15 and sets the flag, and the remaining 2
    // ticks give 17.
    c.tcnt = uint16_t(c.tcnt + d - 1);
    itu_clock(ch);
    ticks -= d;
  }
  itu_update_levels();
}

void Peripherals::itu_clock(unsigned ch) {
  ItuChannel& c = itu[ch];
  const uint32_t n = uint32_t(c.tcnt) + 1;
  if (c.tcnt == 0xFFFF) c.tsr |= 0x04;
  // The comparison is on the wrapped value, so a compare register of 0 matches when the counter
  // rolls over.
  const bool a = !(c.tior & 0x04) && (n & 0xFFFF) == c.gra;
  if (a) {
    c.tsr |= 0x01;
    tpc_compare(ch, false);
  }
  const bool b = !(c.tior & 0x40) && (n & 0xFFFF) == c.grb;
  if (b) {
    c.tsr |= 0x02;
    tpc_compare(ch, true);
  }
  const unsigned clr = c.tcr & 0x60;
  // Bits 5 and 6 of tcr select which match clears the counter; with neither or both set it runs
  // on.
  c.tcnt = ((a && clr == 0x20) || (b && clr == 0x40)) ? 0 : uint16_t(n);
}

void Peripherals::itu_reschedule(unsigned ch) {
  ItuChannel& c = itu[ch];
  scheduler.cancel(c.event);
  c.event = 0;
  if (!((tstr >> ch) & 1) || (c.tcr & 0x04)) return;
  const unsigned s = c.tcr & 3;
  // Expects sync and tcnt to be current. With sync 1003, a shift of 3 and a distance of 5, the
  // event falls at (125 + 5) * 8 = 1040, exactly on the tick.
  c.event = scheduler.schedule(((c.sync >> s) + itu_distance(c)) << s, on_itu, &c);
}

void Peripherals::on_itu(void* ctx, uint64_t, uint64_t now) {
  auto& c = *static_cast<ItuChannel*>(ctx);
  // The handle is spent once the event fires, and is dropped so that itu_reschedule() doesn't
  // cancel it.
  c.event = 0;
  c.owner->itu_sync(c.index, now);
  c.owner->itu_reschedule(c.index);
}

// Packs three bits per channel and compares them with what the interrupt controller holds. Channel
// 2's B match is bit 7 and vector 33. A level that DMA took is not held there, so the masks differ
// and the request is offered again at the next update.
void Peripherals::itu_update_levels() {
  uint16_t want = 0, have = 0;
  for (unsigned k = 0; k < 5; ++k) {
    const ItuChannel& c = itu[k];
    const unsigned bits = ((c.tsr & 1) && (c.tier & 1) ? 1 : 0) | ((c.tsr & 2) && (c.tier & 2) ? 2 : 0) |
                          ((c.tsr & 4) && (c.tier & 4) ? 4 : 0);
    want = uint16_t(want | bits << (3 * k));
    have = uint16_t(have | ((levels >> (24 + 4 * k)) & 7) << (3 * k));
  }
  if (want == have && itu_levels_seen != 0xFFFF) return;
  itu_levels_seen = want;
  for (unsigned k = 0; k < 5; ++k)
    for (unsigned j = 0; j < 3; ++j) set_level(24 + 4 * k + j, (want >> (3 * k + j)) & 1);
}

uint8_t Peripherals::itu_read(uint32_t a) {
  unsigned ch, off;
  const uint32_t low = a & 0xFF;
  if (!itu_locate(a, ch, off)) {
    switch (low) {
      case 0x60: return tstr;
      case 0x61: return tsnc;
      case 0x62: return tmdr;
      case 0x63: return tfcr;
      case 0x90: return toer;
      case 0x91: return tocr;
      default: return 0xFF;
    }
  }
  ItuChannel& c = itu[ch];
  switch (off) {
    case 0: return c.tcr;
    case 1: return c.tior;
    case 2: return c.tier;
    // Notes the flags seen as 1 for the clearing rule applied on writes.
    case 3: c.tsr_latch |= c.tsr & 7; return c.tsr;
    // The stored count is out of date until synced; the sync may also set flags and raise
    // interrupts.
    case 4: itu_sync(ch, now()); return uint8_t(c.tcnt >> 8);
    case 5: itu_sync(ch, now()); return uint8_t(c.tcnt);
    case 6: return uint8_t(c.gra >> 8);
    case 7: return uint8_t(c.gra);
    case 8: return uint8_t(c.grb >> 8);
    case 9: return uint8_t(c.grb);
    case 10: return uint8_t(c.bra >> 8);
    case 11: return uint8_t(c.bra);
    case 12: return uint8_t(c.brb >> 8);
    default: return uint8_t(c.brb);
  }
}

void Peripherals::itu_write(uint32_t a, uint8_t v) {
  unsigned ch, off;
  const uint32_t low = a & 0xFF;
  if (!itu_locate(a, ch, off)) {
    switch (low) {
      case 0x60:
        // All channels are counted up to now under the old start bits. Changing tstr first would
        // make a stopped channel count its idle time, or a running one lose its last ticks.
        for (unsigned k = 0; k < 5; ++k) itu_sync(k, now());
        tstr = uint8_t(v | 0xE0);
        for (unsigned k = 0; k < 5; ++k) itu_reschedule(k);
        break;
      case 0x61: tsnc = uint8_t(v | 0xE0); break;
      case 0x62: tmdr = uint8_t(v | 0x80); break;
      case 0x63: tfcr = uint8_t(v | 0xC0); break;
      case 0x90: toer = uint8_t(v | 0xC0); break;
      case 0x91: tocr = uint8_t(v | 0xEC); break;
      default: break;
    }
    return;
  }
  ItuChannel& c = itu[ch];
  itu_sync(ch, now());
  auto hi = [v](uint16_t& r) { r = uint16_t((r & 0x00FF) | v << 8); };
  auto lo = [v](uint16_t& r) { r = uint16_t((r & 0xFF00) | v); };
  switch (off) {
    case 0: c.tcr = uint8_t(v | 0x80); break;
    case 1: c.tior = v; break;
    case 2:
      c.tier = uint8_t(v | 0xF8);
      itu_update_levels();
      break;
    case 3:
      // Clears the flags that were read as 1 and are written as 0. After reading 0xF9, writing
      // 0xF8 clears the A flag, while a B flag set since that read survives.
      c.tsr = uint8_t(0xF8 | (c.tsr & 7 & ~(c.tsr_latch & ~v)));
      c.tsr_latch = 0;
      itu_update_levels();
      break;
    case 4: hi(c.tcnt); break;
    case 5: lo(c.tcnt); break;
    case 6: hi(c.gra); break;
    case 7: lo(c.gra); break;
    case 8: hi(c.grb); break;
    case 9: lo(c.grb); break;
    case 10: hi(c.bra); break;
    case 11: lo(c.bra); break;
    case 12: hi(c.brb); break;
    default: lo(c.brb); break;
  }
  // Nearly any of these registers can move the next match, so the event is recomputed after each
  // write.
  itu_reschedule(ch);
}

// Advances a running channel by one tick from outside. No event needs moving, because
// itu_reschedule() schedules none for a channel with the external clock selected.
void Peripherals::tick_extclock(unsigned ch) {
  if (ch > 4 || !((tstr >> ch) & 1)) return;
  itu_clock(ch);
  itu_update_levels();
}

void Peripherals::capture_a_edge(unsigned ch, bool rising) {
  if (ch > 4) return;
  // Value 4 captures on the rising edge, 5 on the falling one, 6 and 7 on both. Below 4 the
  // register is used for compare and the edge is ignored.
  const unsigned io = itu[ch].tior & 7;
  if ((io == 4 && rising) || (io == 5 && !rising) || io >= 6) capture_a(ch);
}

void Peripherals::capture_a(unsigned ch) {
  if (ch > 4 || !((tstr >> ch) & 1) || !(itu[ch].tior & 4)) return;
  ItuChannel& c = itu[ch];
  // Needed first, so that gra receives the count at this moment and not at the last sync.
  itu_sync(ch, now());
  c.gra = c.tcnt;
  c.tsr |= 1;
  if ((c.tcr & 0x60) == 0x20) c.tcnt = 0;
  // The counter may just have been cleared, which moves the next match.
  itu_reschedule(ch);
  itu_update_levels();
}

uint16_t Peripherals::tcnt(unsigned ch) {
  if (ch > 4) return 0;
  itu_sync(ch, now());
  return itu[ch].tcnt;
}

void Peripherals::tpc_notify() {
  if (tpc_output) tpc_output(tpc_out, uint16_t(ndera | nderb << 8));
}

// Updates the output groups whose two-bit field in tpcr selects this channel; the field can't name
// channel 4. An A match loads the enabled bits from ndr: for group 1 with ndera 0xF0 and ndr[1] =
// 5, output bits 4 to 7 become 0x50.
void Peripherals::tpc_compare(unsigned ch, bool is_b) {
  const uint16_t nder = uint16_t(ndera | nderb << 8);
  for (unsigned g = 0; g < 4; ++g) {
    if (((tpcr >> (2 * g)) & 3) != ch) continue;
    const uint16_t en = uint16_t(((nder >> (4 * g)) & 0xF) << (4 * g));
    if (!is_b) tpc_out = uint16_t((tpc_out & ~en) | ((uint16_t(ndr[g]) << (4 * g)) & en));
    else if ((tpmr >> g) & 1) tpc_out = uint16_t(tpc_out & ~en);
  }
  tpc_notify();
}

uint8_t Peripherals::tpc_read(uint32_t a) {
  // When both groups of a pair follow the same channel, their data shares one address; otherwise
  // the lower group has its own. Nibbles not present at an address read as ones.
  const bool share01 = (tpcr & 3) == ((tpcr >> 2) & 3);
  const bool share23 = ((tpcr >> 4) & 3) == ((tpcr >> 6) & 3);
  switch (a & 7) {
    case 0: return tpmr;
    case 1: return tpcr;
    case 2: return nderb;
    case 3: return ndera;
    case 4: return uint8_t(ndr[3] << 4 | (share23 ? ndr[2] : 0xF));
    case 5: return uint8_t(ndr[1] << 4 | (share01 ? ndr[0] : 0xF));
    case 6: return share23 ? 0xFF : uint8_t(0xF0 | ndr[2]);
    default: return share01 ? 0xFF : uint8_t(0xF0 | ndr[0]);
  }
}

void Peripherals::tpc_write(uint32_t a, uint8_t v) {
  const bool share01 = (tpcr & 3) == ((tpcr >> 2) & 3);
  const bool share23 = ((tpcr >> 4) & 3) == ((tpcr >> 6) & 3);
  switch (a & 7) {
    case 0: tpmr = uint8_t(v | 0xF0); break;
    case 1: tpcr = v; break;
    case 2: nderb = v; break;
    case 3: ndera = v; break;
    case 4:
      ndr[3] = v >> 4;
      // With a shared trigger, one write fills both groups: 0x5A gives ndr[3] = 5 and ndr[2] = 10.
      // Otherwise the low nibble is ignored here and offset 6 is used.
      if (share23) ndr[2] = v & 15;
      break;
    case 5:
      ndr[1] = v >> 4;
      if (share01) ndr[0] = v & 15;
      break;
    case 6:
      if (!share23) ndr[2] = v & 15;
      break;
    default:
      if (!share01) ndr[0] = v & 15;
      break;
  }
}

void Peripherals::rfsh_set_cmi() { set_level(21, rfsh_cmie && (rtmcsr & 0x80)); }

void Peripherals::rfsh_sync(uint64_t t) {
  if (!rfsh_shift) {
    rfsh_sync_time = t;
    return;
  }
  const uint64_t ticks = ticks_between(rfsh_sync_time, t, rfsh_shift);
  rfsh_sync_time = t;
  // The ticks that can pass without a match. With rtcor 10 and rtcnt 0 it is 9, so 9 ticks just
  // count up and the tenth sets the flag.
  const uint32_t r = (uint32_t(rtcor) - rtcnt - 1) & 0xFF;
  if (ticks <= r) {
    rtcnt = uint8_t(rtcnt + ticks);
    return;
  }
  const uint64_t period = rtcor ? rtcor : 256;
  // Several matches may lie in the span; they leave one flag and the remainder as the count. In
  // the same setting 25 ticks give (25 - 9 - 1) % 10 = 5.
  rtcnt = uint8_t((ticks - r - 1) % period);
  rtmcsr |= 0x80;
  rfsh_set_cmi();
}

void Peripherals::rfsh_reschedule() {
  scheduler.cancel(rfsh_event);
  rfsh_event = 0;
  if (!rfsh_shift) return;
  const uint32_t r = (uint32_t(rtcor) - rtcnt - 1) & 0xFF;
  rfsh_event = scheduler.schedule(((rfsh_sync_time >> rfsh_shift) + r + 1) << rfsh_shift, on_rfsh, this);
}

void Peripherals::on_rfsh(void* ctx, uint64_t, uint64_t now) {
  auto* p = static_cast<Peripherals*>(ctx);
  p->rfsh_event = 0;
  p->rfsh_sync(now);
  p->rfsh_reschedule();
}

uint8_t Peripherals::rfsh_read(uint32_t a) {
  switch (a & 3) {
    case 0: return rfshcr;
    case 1:
      if (rtmcsr & 0x80) rfsh_cmf_latch = true;
      return rtmcsr;
    case 2: rfsh_sync(now()); return rtcnt;
    default: return rtcor;
  }
}

void Peripherals::rfsh_write(uint32_t a, uint8_t v) {
  rfsh_sync(now());
  // Taken before the write changes rfshcr. Outside interval mode, writes to the counter and
  // compare register are ignored and the clock select stays as it was.
  const bool interval = (rfshcr & 0x60) == 0;
  switch (a & 3) {
    case 0:
      rfshcr = uint8_t((interval ? v : ((v & 0xE0) | (rfshcr & 0x1D))) | 0x02);
      if (rfshcr & 0x60) {
        rtmcsr &= uint8_t(~0x40);
        rfsh_cmie = false;
        set_level(21, false);
      }
      break;
    case 1: {
      uint8_t cmf = rtmcsr & 0x80;
      // The compare flag goes only if it was read as 1 and is now written as 0.
      if (rfsh_cmf_latch && !(v & 0x80)) cmf = 0;
      if (interval) {
        rfsh_shift = kRfshShift[(v >> 3) & 7];
        rfsh_cmie = v & 0x40;
        rtmcsr = uint8_t(cmf | (v & 0x78) | 0x07);
      } else {
        rfsh_cmie = false;
        rtmcsr = uint8_t(cmf | (rtmcsr & 0x38) | 0x07);
      }
      rfsh_cmf_latch = false;
      rfsh_set_cmi();
      break;
    }
    case 2:
      if (interval) rtcnt = v;
      break;
    default:
      if (interval) rtcor = v;
      break;
  }
  rfsh_reschedule();
}

// The overflow interrupt exists only in interval mode, when bit 0x40 is clear; in watchdog mode an
// overflow asks for a reset instead.
void Peripherals::wdt_update_wovi() { set_level(20, (wdt_tcsr & 0xC0) == 0x80); }

void Peripherals::wdt_sync(uint64_t t) {
  if (!(wdt_tcsr & 0x20)) {
    wdt_sync_time = t;
    return;
  }
  const unsigned s = kWdtShift[wdt_tcsr & 7];
  const uint64_t ticks = ticks_between(wdt_sync_time, t, s);
  wdt_sync_time = t;
  const uint64_t room = 256u - wdt_tcnt;
  if (ticks < room) {
    wdt_tcnt = uint8_t(wdt_tcnt + ticks);
    return;
  }
  wdt_tcnt = 0;
  wdt_tcsr |= 0x80;
  if (wdt_tcsr & 0x40) {
    rstcsr |= 0x80;
    // The counter stays at 0 here; the sink is expected to reset the machine later, not inside
    // this call.
    if (reset_sink) reset_sink->watchdog_reset();
  } else {
    // Interval mode keeps counting past the overflow: from 250, ten ticks use up the room of 6 and
    // leave 4.
    wdt_tcnt = uint8_t((ticks - room) % 256);
  }
}

void Peripherals::wdt_reschedule() {
  scheduler.cancel(wdt_event);
  wdt_event = 0;
  if (!(wdt_tcsr & 0x20)) return;
  const unsigned s = kWdtShift[wdt_tcsr & 7];
  // Subtracting before adding 256 may wrap below zero early on, but unsigned arithmetic brings it
  // back. With a count of 250 the event falls six ticks after the sync point.
  wdt_event = scheduler.schedule(((wdt_sync_time >> s) - wdt_tcnt + 256) << s, on_wdt, this);
}

void Peripherals::on_wdt(void* ctx, uint64_t, uint64_t now) {
  auto* p = static_cast<Peripherals*>(ctx);
  p->wdt_event = 0;
  p->wdt_sync(now);
  p->wdt_reschedule();
  // Comes after the sync, which may set the overflow flag but doesn't pass it on itself.
  p->wdt_update_wovi();
}

uint8_t Peripherals::wdt_read(uint32_t a) {
  switch (a & 3) {
    case 0:
      if (wdt_tcsr & 0x80) wdt_ovf_latch = true;
      return wdt_tcsr;
    case 1: wdt_sync(now()); return wdt_tcnt;
    case 2: return 0xFF;
    default:
      if (rstcsr & 0x80) wdt_wrst_latch = true;
      return rstcsr;
  }
}

// Registers are protected by a key: the byte at the even address decides what the following byte
// at the odd address does. Key 0x5A and then 0x10 at offsets 0 and 1 loads the counter with 0x10,
// while 0xA5 directs the same byte to the control register.
void Peripherals::wdt_write(uint32_t a, uint8_t v) {
  wdt_sync(now());
  switch (a & 3) {
    case 0: wdt_key_a8 = v; break;
    case 2: wdt_key_aa = v; break;
    case 1:
      if (wdt_key_a8 == 0xA5) {
        uint8_t ovf = wdt_tcsr & 0x80;
        if (ovf && wdt_ovf_latch && !(v & 0x80)) ovf = 0;
        wdt_tcsr = uint8_t(ovf | (v & 0x7F) | 0x18);
        // Stopping the timer also clears its count, so a later start begins from 0.
        if (!(v & 0x20)) wdt_tcnt = 0;
        wdt_ovf_latch = false;
      } else if (wdt_key_a8 == 0x5A) {
        wdt_tcnt = v;
      }
      // The key is good for one write, whether or not it matched.
      wdt_key_a8 = 0;
      break;
    default:
      // Clearing the reset flag takes this key, a zero byte and an earlier read that showed the
      // flag set; key 0x5A changes only bit 0x40.
      if (wdt_key_aa == 0xA5 && v == 0) {
        if (wdt_wrst_latch) rstcsr &= 0x7F;
      } else if (wdt_key_aa == 0x5A) {
        rstcsr = uint8_t((rstcsr & 0x80) | (v & 0x40) | 0x3F);
      }
      wdt_key_aa = 0;
      wdt_wrst_latch = false;
      break;
  }
  wdt_reschedule();
  wdt_update_wovi();
}

}  // namespace h8300h
