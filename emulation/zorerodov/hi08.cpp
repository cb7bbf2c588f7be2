/*
 * Turns the H8's byte accesses into 24-bit words and host commands for a DSP. Until a port is
 * booted, send gathers its words as a program; the last one loads and starts the DSP. After that
 * words go to the DSP's receive side, or wait in queue when it has no room, and isr tells the H8
 * when to send more.
 */
#include "zorerodov/hi08.h"

#include "zorerodov/dsp.h"

namespace zorerodov {

uint8_t HostPorts::read8(uint32_t a) {
  // Address bits 0-3 pick the port and bits 16-18 the register: 0x850003 is register 5 of slot 3.
  Hi08* h = slot[a & 0xF];
  return h ? h->read8(a) : 0xFF;
}

void HostPorts::write8(uint32_t a, uint8_t v) {
  if (Hi08* h = slot[a & 0xF]) h->write8(a, v);
}

void Hi08::pumpFifo() {
  dsp56k::HDI08& h = dsp->hdi08();
  while (!queue.empty() && !h.hasRX()) {
    const uint32_t w = queue.front();
    queue.pop_front();
    h.writeRX(&w, 1);
  }
}

uint8_t Hi08::isr() {
  // Ready to send, nothing to read: the H8 can pass the boot words before the DSP runs.
  if (!booted) return 0x06;
  dsp56k::HDI08& h = dsp->hdi08();
  uint8_t v = h.hasTX() ? 0x01 : 0x00;
  if (dsp->voice) {
    pumpFifo();
    // A voice reports ready once queue is empty, even if its DSP still holds a word; the master
    // must have taken its last word too.
    if (queue.empty()) v |= 0x06;
  } else {
    while (!queue.empty() && !h.dataRXFull()) {
      h.writeRX(&queue.front(), 1);
      queue.pop_front();
    }
    // The master takes the word while the H8 polls: run it a little here.
    for (int i = 0; i < 64 && h.hasRX() && dsp->started; ++i) dsp->batch();
    if (!h.hasRX() && queue.empty()) v |= 0x06;
  }
  if (h.hf2()) v |= 0x08;
  if (h.hf3()) v |= 0x10;
  return v;
}

uint8_t Hi08::read8(uint32_t a) {
  switch ((a >> 16) & 7) {
    case 0: return icr;
    case 1: return cvr;
    case 2: return isr();
    case 3: return ivr;
    case 5:
      // Reading the high byte fetches the next word and latches it for the middle and low bytes,
      // so it must be read first. With no new word the old one repeats.
      if (booted && dsp->hdi08().hasTX()) rx = dsp->hdi08().readTX() & 0xFFFFFF;
      return uint8_t(rx >> 16);
    case 6: return uint8_t(rx >> 8);
    case 7: return uint8_t(rx);
    default: return 0x00;
  }
}

void Hi08::write8(uint32_t a, uint8_t v) {
  switch ((a >> 16) & 7) {
    case 0:
      icr = v;
      dsp->hdi08().setHostFlags((v >> 3) & 1, (v >> 4) & 1);
      break;
    case 1:
      cvr = v;
      if (v & 0x80) {
        // The low seven bits count vectors of two words: 0x92 gives address 0x24.
        last_command = uint32_t(v & 0x7F) * 2;
        dsp->hdi08().injectHostCommand(last_command);
      }
      break;
    case 3: ivr = v; break;
    case 5: tx = uint32_t(v) << 16; break;
    case 6: tx |= uint32_t(v) << 8; break;
    case 7:
      tx |= v;
      send(tx);
      break;
    default: break;
  }
}

void Hi08::send(uint32_t w) {
  if (booted) {
    if (dsp->voice) {
      queue.push_back(w);
      pumpFifo();
    } else if (queue.empty() && !dsp->hdi08().dataRXFull()) {
      dsp->hdi08().writeRX(&w, 1);
    } else {
      // The master's receive ring is full: the words wait here, in order.
      queue.push_back(w);
    }
    return;
  }
  boot.push_back(w);
  const uint32_t n = boot[0];
  // The boot stream is a length, a load address, then that many words; a length of 2 completes on
  // the fourth word.
  if (boot.size() < size_t(n) + 2) return;
  const uint32_t at = boot[1];
  for (uint32_t i = 0; i < n; ++i) dsp->core().memWriteP(at + i, boot[2 + i]);
  dsp->core().regs().pc = at;
  dsp->hdi08().writePortControlRegister(0x50);
  boot.clear();
  boot.shrink_to_fit();
  booted = true;
  dsp->started = true;
}

}  // namespace zorerodov
