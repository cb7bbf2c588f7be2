// The DMA controller: two groups of short-address channels or one
// full-address channel each; every transfer completes inside the call that
// activates it and is paid for in CPU states.
#include "h8300h/peripherals.h"

namespace h8300h {

void Peripherals::dma_reset(unsigned g) {
  // The loop covers the whole array, so the two read latches in r[16] and r[17] are cleared as
  // well.
  for (uint8_t& b : dma[g].r) b = 0;
  // dma_write() ignores offsets 0 and 8, so these bytes go on reading as 0xFF; dma_mar() leaves
  // them out of the address.
  dma[g].r[0] = dma[g].r[8] = 0xFF;
}

uint32_t Peripherals::dma_mar(unsigned g, unsigned ch) const {
  const uint8_t* r = dma[g].r + 8 * ch;
  return uint32_t(r[1]) << 16 | uint32_t(r[2]) << 8 | r[3];
}

void Peripherals::dma_set_mar(unsigned g, unsigned ch, uint32_t v) {
  uint8_t* r = dma[g].r + 8 * ch;
  r[1] = uint8_t(v >> 16);
  r[2] = uint8_t(v >> 8);
  r[3] = uint8_t(v);
}

uint32_t Peripherals::dma_count(unsigned g, unsigned ch) const {
  const uint8_t* r = dma[g].r + 8 * ch;
  return uint32_t(r[4]) << 8 | r[5];
}

void Peripherals::dma_set_count(unsigned g, unsigned ch, uint32_t v) {
  uint8_t* r = dma[g].r + 8 * ch;
  r[4] = uint8_t(v >> 8);
  r[5] = uint8_t(v);
}

// Maps the low three control bits to the interrupt vector that activates a short channel: 0 to 3
// give 24, 28, 32 and 36. Settings 6 and 7 match no vector, because request_dreq() serves them.
int Peripherals::dma_source_vector(unsigned dts) {
  if (dts <= 3) return int(24 + 4 * dts);
  if (dts == 4) return 54;
  if (dts == 5) return 53;
  return -1;
}

uint8_t Peripherals::dma_read(unsigned g, uint32_t a) {
  const unsigned off = a & 15;
  uint8_t* r = dma[g].r;
  // Reading a control byte while its enable bit is clear arms a latch, so this read has a side
  // effect. dma_write() needs the latch to let the enable bit go from 0 to 1.
  if (off == 7 && !(r[7] & 0x80)) r[16] = 1;
  if (off == 15 && !(r[15] & 0x80)) r[17] = 1;
  return r[off];
}

void Peripherals::dma_write(unsigned g, uint32_t a, uint8_t v) {
  const unsigned off = a & 15;
  uint8_t* r = dma[g].r;
  if (off == 0 || off == 8) return;
  if (off == 7 || off == 15) {
    uint8_t& latch = r[off == 7 ? 16 : 17];
    // Without a preceding read the enable bit is dropped but the other bits are still stored.
    // Keeping an already set bit needs no latch.
    if ((v & 0x80) && !(r[off] & 0x80) && !latch) v &= 0x7F;
    // Each write to the control byte uses up the latch, so enabling again takes a new read.
    latch = 0;
    r[off] = v;
    dma_attempt_auto(g);
    return;
  }
  r[off] = v;
}

void Peripherals::dma_attempt_auto(unsigned g) {
  const uint8_t* r = dma[g].r;
  // Starts at once when full-address mode is selected, both enable bits are set, block mode is off
  // and the request setting is 0 or 2. The whole count then moves inside the register write.
  if ((r[7] & 6) == 6 && (r[7] & 0x80) && !(r[7] & 1) && (r[15] & 0x85) == 0x80) dma_transfer_full_normal(g, true);
}

// Returns true when at least one channel took the request. Both groups are tried, so a single
// vector can serve several channels.
bool Peripherals::dma_offer(uint32_t vector) {
  bool any = false;
  for (unsigned g = 0; g < 2; ++g) {
    uint8_t* r = dma[g].r;
    const bool full = (r[7] & 6) == 6;
    if (vector == 7) {
      // Vector 7 starts nothing: it suspends a full-address channel by clearing its second enable
      // bit, and disarms the latch so that resuming takes a fresh read and write.
      if (full) {
        r[15] &= 0x7F;
        r[17] = 0;
      }
      continue;
    }
    if (!full) {
      for (unsigned ch = 0; ch < 2; ++ch) {
        const uint8_t dtcr = r[7 + 8 * ch];
        if ((dtcr & 0x80) && dma_source_vector(dtcr & 7) == int(vector)) {
          dma_transfer_short(g, ch);
          any = true;
        }
      }
    } else if ((r[7] & 0x80) && (r[15] & 0x80) && (r[7] & 1) && !(r[15] & 4) && vector == 24u + 4u * (r[15] & 7)) {
      dma_transfer_full_block(g);
      any = true;
    }
  }
  return any;
}

void Peripherals::request_dreq(bool level) {
  // Setting 6 reacts to the high-to-low edge and setting 7 to a low level. Repeated calls with a
  // low level therefore trigger setting 7 each time but setting 6 just once.
  const bool falling = dreq && !level;
  dreq = level;
  for (unsigned g = 0; g < 2; ++g) {
    uint8_t* r = dma[g].r;
    if ((r[7] & 6) != 6) {
      const uint8_t dtcr = r[15];
      const unsigned dts = dtcr & 7;
      // In short-address mode only the second channel of a group answers this request line.
      if ((dtcr & 0x80) && ((falling && dts == 6) || (!level && dts == 7))) dma_transfer_short(g, 1);
      continue;
    }
    if (!(r[7] & 0x80) || !(r[15] & 0x80)) continue;
    const unsigned dts = r[15] & 7;
    const bool block = r[7] & 1;
    if (falling && dts == 6) {
      if (block) dma_transfer_full_block(g);
      else dma_transfer_full_normal(g, false);
    } else if (!block && dts == 7 && !level) {
      dma_transfer_full_normal(g, false);
    }
  }
}

uint8_t Peripherals::dma_read8(uint32_t a) {
  a &= 0xFFFFFF;
  // These two eight-byte ranges go to the serial channels' DMA entry points instead of the bus,
  // for reads here and for writes below.
  if (a >= 0xFFFFB0 && a <= 0xFFFFB7) return sci_dma_read(0, a);
  if (a >= 0xFFFFB8 && a <= 0xFFFFBF) return sci_dma_read(1, a);
  return bus.read8(a);
}

void Peripherals::dma_write8(uint32_t a, uint8_t v) {
  a &= 0xFFFFFF;
  if (a >= 0xFFFFB0 && a <= 0xFFFFB7) return sci_dma_write(0, a, v);
  if (a >= 0xFFFFB8 && a <= 0xFFFFBF) return sci_dma_write(1, a, v);
  bus.write8(a, v);
}

// size must be 1 or 2, the capacity of the unit buffer.
void Peripherals::dma_transfer_value(uint32_t src, uint32_t dst, unsigned size) {
  const uint32_t states = cpu.access_states(src & 0xFFFFFF, size) + cpu.access_states(dst & 0xFFFFFF, size);
  // The unit is read whole (high byte first) before any of it is written.
  uint8_t unit[2];
  for (unsigned i = 0; i < size; ++i) unit[i] = dma_read8(src + i);
  for (unsigned i = 0; i < size; ++i) dma_write8(dst + i, unit[i]);
  // A running CPU pays out of its current budget; otherwise the states are added to the elapsed
  // time directly.
  if (cpu.running) cpu.budget -= int32_t(states);
  else cpu.elapsed += states;
}

void Peripherals::dma_complete(unsigned g, unsigned ch) {
  uint8_t& dtcr = dma[g].r[7 + 8 * ch];
  dtcr &= 0x7F;
  // Bit 3 enables the completion interrupt. Group 1, channel 1 raises vector 44 + 2 + 1 = 47;
  // full-address transfers report as channel 0.
  if (dtcr & 0x08) request(44 + 2 * g + ch);
}

void Peripherals::dma_transfer_short(unsigned g, unsigned ch) {
  uint8_t* r = dma[g].r + 8 * ch;
  const uint8_t dtcr = r[7];
  const unsigned size = (dtcr & 0x40) ? 2 : 1;
  const uint32_t io = 0xFFFF00u + r[6];
  const uint32_t from = dma_mar(g, ch);
  // The channel's address and count move on before the unit itself: writing
  // it can raise the same source again (TDR written, the transmitter takes
  // the byte, TXI asks for the next one), and that activation must find the
  // next address and the count that is left.
  uint32_t mar = from;
  const int32_t step = (dtcr & 0x20) ? -int32_t(size) : int32_t(size);
  // Bits 4 and 3 both set keep the memory address fixed.
  if ((dtcr & 0x18) != 0x18) mar += uint32_t(step);
  bool done = false;
  // Repeat mode: r[4] counts down and r[5] holds the reload value. With r[5] = 4 and byte units
  // from 0x1000, the fourth unit moves the address to 0x1004 and then back to 0x1000. This mode
  // does not finish by itself.
  if ((dtcr & 0x18) == 0x10) {
    uint8_t left = uint8_t(r[4] - 1);
    if (!left) {
      left = r[5];
      mar -= uint32_t(step * int32_t(r[5]));
    }
    r[4] = left;
  } else {
    // A count of 0 wraps to 0xFFFF, so it stands for 65536 units.
    const uint32_t count = (dma_count(g, ch) - 1) & 0xFFFF;
    dma_set_count(g, ch, count);
    done = !count;
  }
  dma_set_mar(g, ch, mar & 0xFFFFFF);
  // Disabled before the last unit moves, so a request raised by that write finds the channel off.
  // The completion interrupt waits until the unit has been written.
  if (done) r[7] &= 0x7F;
  // Source 5 moves from the I/O register to memory, every other source from memory to the I/O
  // register.
  if ((dtcr & 7) == 5) dma_transfer_value(io, from, size);
  else dma_transfer_value(from, io, size);
  if (done) dma_complete(g, ch);
}

namespace {
int32_t step_of(uint8_t dtcr, unsigned size) {
  // Bit 4 enables stepping and bit 5 makes it go down, so values 0 and 2 leave the address fixed.
  switch ((dtcr >> 4) & 3) {
    case 1: return int32_t(size);
    case 3: return -int32_t(size);
    default: return 0;
  }
}
}  // namespace

void Peripherals::dma_transfer_full_block(unsigned g) {
  uint8_t* r = dma[g].r;
  const unsigned size = (r[7] & 0x40) ? 2 : 1;
  const int32_t ss = step_of(r[7], size), ds = step_of(r[15], size);
  const uint32_t src0 = dma_mar(g, 0), dst0 = dma_mar(g, 1);
  uint32_t src = src0, dst = dst0;
  // A block size of 0 means 256 units.
  const unsigned n = r[4] ? r[4] : 256;
  for (unsigned i = 0; i < n; ++i) {
    dma_transfer_value(src, dst, size);
    src = (src + uint32_t(ss)) & 0xFFFFFF;
    dst = (dst + uint32_t(ds)) & 0xFFFFFF;
  }
  // Reloads the unit counter for the next block.
  r[4] = r[5];
  // One side is the block area and returns to its start after each block; bit 3 of the second
  // control byte selects the source for this. The other side carries on from where it stopped.
  if (r[15] & 0x08) src = src0;
  else dst = dst0;
  dma_set_mar(g, 0, src);
  dma_set_mar(g, 1, dst);
  const uint32_t blocks = (dma_count(g, 1) - 1) & 0xFFFF;
  dma_set_count(g, 1, blocks);
  if (!blocks) dma_complete(g, 0);
}

void Peripherals::dma_transfer_full_normal(unsigned g, bool all) {
  uint8_t* r = dma[g].r;
  const unsigned size = (r[7] & 0x40) ? 2 : 1;
  const int32_t ss = step_of(r[7], size), ds = step_of(r[15], size);
  uint32_t src = dma_mar(g, 0), dst = dma_mar(g, 1);
  // A count of 0 means 65536. After one unit of such a transfer, (65536 - 1) & 0xFFFF leaves
  // 0xFFFF in the register.
  const uint32_t count = dma_count(g, 0) ? dma_count(g, 0) : 65536;
  const uint32_t moved = all ? count : 1;
  for (uint32_t i = 0; i < moved; ++i) {
    dma_transfer_value(src, dst, size);
    src = (src + uint32_t(ss)) & 0xFFFFFF;
    dst = (dst + uint32_t(ds)) & 0xFFFFFF;
  }
  dma_set_mar(g, 0, src);
  dma_set_mar(g, 1, dst);
  dma_set_count(g, 0, (count - moved) & 0xFFFF);
  if (count == moved) dma_complete(g, 0);
}

}  // namespace h8300h
