/*
 * Register writes land in the peripheral's storage first and then trigger side effects, while TCNT
 * is computed from the CPU's cycle count on each read. The compares use separate per-channel cycle
 * counters: exec() advances the first two and raises a flag once a counter reaches its compare
 * value, and writes to a compare or flag register re-align them for the next match.
 */
#include "mc68k/gpt.h"

#include "mc68k/logging.h"
#include "mc68k/mc68k.h"

namespace mc68k {

namespace {
constexpr int64_t kPeriod = 65536 * 4;  // one TCNT period in CPU cycles
}

Gpt::Gpt(Mc68k& uc) : m_uc(uc) {
  write16(Tflg, 0);
  write16(Toc1, 0xFFFF);
  write16(Toc2, 0xFFFF);
  write16(Toc3, 0xFFFF);
  write16(Toc4, 0xFFFF);
}

uint64_t Gpt::rawTcnt() const { return m_uc.getCycles() / 4; }

// Shifts the counter by whole periods to the last value not above the target. With t = 400 and c =
// 500 it becomes -261644, so the next match is 262044 cycles away.
void Gpt::realign(int channel) {
  const int64_t t = int64_t(wordAt(Toc1 + 2 * uint32_t(channel))) * 4;
  int64_t& c = m_counters[channel];
  // bring c into t - kPeriod + 1 .. t
  if (c > t) c -= ((c - t + kPeriod - 1) / kPeriod) * kPeriod;
  else if (c <= t - kPeriod) c += ((t - c) / kPeriod) * kPeriod;
}

void Gpt::write16(PeriphAddress addr, uint16_t val) {
  store16(addr, val);
  switch (addr) {
    case Ddrgp:
      m_portGP.setDirection(uint8_t(val >> 8));
      m_portGP.writeTX(uint8_t(val));
      break;
    case Toc1: case Toc2: case Toc3: case Toc4: realign(int(addr - Toc1) / 2); break;
    case Tflg: for (int i = 0; i < 4; ++i) realign(i); break;
    default: break;
  }
}

void Gpt::write8(PeriphAddress addr, uint8_t val) {
  store8(addr, val);
  switch (addr) {
    case Ddrgp: m_portGP.setDirection(val); break;
    case Portgp: m_portGP.writeTX(val); break;
    default: MC68K_LOG("write8 addr=" << hex(addr, 8) << ", val=" << hex(val, 2)); break;
  }
}

uint16_t Gpt::read16(PeriphAddress addr) {
  if (addr == Tcnt) return tcnt();
  if (addr == Ddrgp) return uint16_t(m_portGP.getDirection() << 8 | m_portGP.read());
  return wordAt(addr);
}

uint8_t Gpt::read8(PeriphAddress addr) {
  if (addr == Tcnt) return uint8_t(tcnt() >> 8);
  if (addr == Tcnt + 1) return uint8_t(tcnt());
  if (addr == Portgp) return m_portGP.read();
  MC68K_LOG("read8 addr=" << hex(addr, 8));
  return byteAt(addr);
}

void Gpt::exec(uint32_t cycles) {
  for (int ch = 0; ch < 2; ++ch) {
    m_counters[ch] += cycles;
    const uint16_t flag = uint16_t(1u << (11 + ch));
    const uint16_t flags = wordAt(Tflg);
    // The flag blocks further matches until it is cleared. store16 is used because write16 would
    // re-align the counters.
    if (m_counters[ch] >= int64_t(wordAt(Toc1 + 2 * uint32_t(ch))) * 4 && !(flags & flag)) {
      store16(Tflg, uint16_t(flags | flag));
      if (wordAt(Tmsk) & flag) injectInterrupt(ch == 0 ? Oc1 : Oc2);
    }
  }
}

// ICR 0x0640 with source 4 gives level 6 and vector 0x44. A request already pending is not queued
// twice.
void Gpt::injectInterrupt(uint8_t source) {
  const uint16_t icr = wordAt(Icr);
  const uint8_t level = uint8_t((icr >> 8) & 7);
  const uint8_t vector = uint8_t(((icr >> 4) & 15) * 16 + source);
  if (!m_uc.hasPendingInterrupt(vector, level)) m_uc.injectInterrupt(vector, level);
}

void Gpt::pulseAccumulatorInput() {
  if (!(byteAt(Pactl) & 0x40)) return;
  const uint8_t count = uint8_t(byteAt(Pacnt) + 1);
  store8(Pacnt, count);
  uint8_t flags = uint8_t(byteAt(Tflg + 1) | 0x10);
  // The 8-bit count wraps from 0xFF to 0, which is the overflow.
  if (count == 0) flags |= 0x20;
  store8(Tflg + 1, flags);
  const uint8_t mask = byteAt(Tmsk + 1);
  if (count == 0 && (mask & 0x20)) injectInterrupt(PulseOverflow);
  if (mask & 0x10) injectInterrupt(PulseInput);
}

}  // namespace mc68k
