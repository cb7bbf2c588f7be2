/*
 * Moves audio between the serial ports one master frame at a time. Each pass of route() takes a
 * master frame and a frame from each voice, builds the voices' inputs from those, then builds the
 * master's input from the last voice in the ring. The ring holds indices into voices, not port
 * numbers; ring_order() translates them. Every route() call ends in service(), which trims the
 * transmit queues even while routing is off.
 */
#include "zorerodov/tdm_bus.h"

#include "zorerodov/dsp.h"
#include "zorerodov/env.h"

#include <sstream>

namespace zorerodov {

namespace {

uint32_t word(const dsp56k::TxFrame& f, uint32_t k, uint32_t w) { return k < f.slotCount ? f.slots[k][w] : 0; }

}  // namespace

// Ports {4, 5, 6} with the list "6,4" give {2, 0}. Numbers that match no port are skipped, and a
// list with no match at all falls back to 0 to 7.
std::vector<uint32_t> ring_order(const char* list, const std::vector<uint32_t>& ports) {
  std::vector<uint32_t> out;
  if (list && *list) {
    std::stringstream s(list);
    std::string item;
    while (std::getline(s, item, ',')) {
      const int p = std::atoi(item.c_str());
      for (uint32_t i = 0; i < ports.size(); ++i)
        if (int(ports[i]) == p) out.push_back(i);
    }
  }
  if (out.empty())
    for (uint32_t i = 0; i < 8; ++i) out.push_back(i);
  return out;
}

void TdmBus::read_switches() {
  // At least 1, because a cap of 0 would keep push_capped() dropping forever: a backlog is always
  // >= 0.
  qcap = uint32_t(std::max(1, env_int("SN_QCAP", 32)));
  mshift = uint32_t(std::max(0, env_int("SN_MSHIFT", 0)));
  mdup = env_set("SN_MDUP");
  inject.reset();
  if (env_set("SN_INJECT")) inject = env_int("SN_INJECT", 0);
}

void TdmBus::push_capped(dsp56k::Audio& port, const dsp56k::RxFrame& f, size_t cap) {
  while (port.rxBacklog() >= cap) port.dropRxFrame();
  port.tryWriteRxFrame(f);
}

// The master must be set before all_up is true; only service() accepts a null one.
void TdmBus::route(bool all_up) {
  if (all_up) {
    held.resize(voices.size());
    dsp56k::Audio& mport = *master;
    routed.resize(voices.size());
    dsp56k::TxFrame m;
    while (mport.txBacklog() > 0) {
      bool waiting = false;
      for (uint32_t v : ring)
        if (v < voices.size() && voices[v]->txBacklog() == 0) waiting = true;
      // Waits for a frame from each ring voice, but goes ahead once 64 master frames have piled
      // up, so one silent voice cannot stall the ring.
      if (waiting && mport.txBacklog() < 64) break;
      if (!mport.tryReadTxFrame(m)) break;
      const uint32_t n = m.slotCount;
      for (size_t i = 0; i < voices.size(); ++i) {
        dsp56k::Audio& p = *voices[i];
        while (p.txBacklog() > 64) p.dropTxFrame();
        if (!p.tryReadTxFrame(held[i])) held[i].slotCount = 16;
      }
      if (ring_capture)
        for (size_t i = 0; i < voices.size() && i < 6; ++i)
          for (uint32_t k = 0; k < 16; ++k) ring_capture->push_back(sign24(word(held[i], k, 0)));
      if (tx_capture && !held.empty()) {
        for (uint32_t k = 0; k < 16; ++k) tx_capture->push_back(sign24(word(held[0], k, 0)));
        for (uint32_t k = 0; k < 16; ++k) tx_capture->push_back(sign24(word(m, k, 1)));
      }
      std::fill(routed.begin(), routed.end(), false);
      dsp56k::RxFrame& rx = voice_frame;
      for (size_t j = 0; j < ring.size(); ++j) {
        const uint32_t v = ring[j];
        if (v >= voices.size()) continue;
        routed[v] = true;
        rx.slotCount = n;  // slots from n on are never read
        for (uint32_t k = 0; k < n && k < 32; ++k) {
          uint32_t w0;
          if (j == 0) {
            w0 = open ? 0 : word(m, k, 0);
            if (inject) w0 = int(k) == *inject ? 0x200000 : 0;
          } else {
            // This is the frame read at the top of the pass, not a reply to the input being built,
            // so each hop adds delay.
            w0 = word(held[ring[j - 1]], k, 0);
          }
          rx.slots[k] = {w0, word(m, k, 1), word(m, k, 2), 0};
          if (fx_source >= 0 && (voice_ports[v] == 8 || voice_ports[v] == 9)) {
            uint32_t fx = 0;
            for (size_t i = 0; i < voices.size(); ++i)
              if (int(voice_ports[i]) == fx_source) fx = word(held[i], k, 0);
            rx.slots[k][2] = fx;
          }
        }
        push_capped(*voices[v], rx, qcap);
      }
      for (size_t v = 0; v < voices.size(); ++v) {
        // Voices outside the ring still get the master's other two words, with word 0 silent.
        if (routed[v]) continue;
        rx.slotCount = n;
        for (uint32_t k = 0; k < n && k < 32; ++k) rx.slots[k] = {0, word(m, k, 1), word(m, k, 2), 0};
        push_capped(*voices[v], rx, qcap);
      }
      dsp56k::RxFrame& mr = master_frame;
      mr.slotCount = n;
      for (uint32_t k = 0; k < n && k < 32; ++k) mr.slots[k] = {0, 0, 0, 0};
      if (n > 0) {
        const dsp56k::TxFrame& last = held[ring.back() < voices.size() ? ring.back() : 0];
        // Rotates by mshift: with n = 16 and mshift = 1, slot 0 takes slot 15. The inner modulo
        // keeps the unsigned subtraction from wrapping.
        for (uint32_t k = 0; k < n && k < 32; ++k) mr.slots[k][0] = word(last, (k + n - (mshift % n)) % n, 0);
        if (mdup) {
          // Tests a snapshot so that a value spreads one slot only: {5, 0, 0, 0} becomes {5, 5, 0,
          // 0}.
          uint32_t copy[32];
          for (uint32_t j = 0; j < n && j < 32; ++j) copy[j] = mr.slots[j][0];
          for (uint32_t j = 0; j < n && j < 32; ++j) {
            const uint32_t next = j + 1 == n ? 0 : j + 1;
            if (copy[j] != 0 && copy[next] == 0) mr.slots[next][0] = copy[j];
          }
        }
      }
      while (mport.rxBacklog() >= qcap) mport.dropRxFrame();
      if (mport.tryWriteRxFrame(mr) && master_input) *master_input = mr;
    }
  }
  service();
}

void TdmBus::service() {
  if (master)
    while (master->txBacklog() > kTxBound) master->dropTxFrame();
  for (dsp56k::Audio* v : voices)
    while (v->txBacklog() > kTxBound) v->dropTxFrame();
}

}  // namespace zorerodov
