#include "zorerodov/dsp.h"

#include "zorerodov/env.h"
#include "zorerodov/live.h"
#include "zorerodov/state.h"

#include <chrono>
#include <cmath>

namespace zorerodov {

namespace {

// The fade-in gain of the master output; only the thread draining the master touches it.
double g_gain = 0;

uint32_t scale24(uint32_t w, double g) { return uint32_t(int64_t(double(sign24(w)) * g)) & 0xFFFFFF; }

struct MarginSettings {
  int prime = env_int("SN_QPRIME", 16);
  int floor = env_int("SN_QFLOOR", 6);
  bool zeropad = env_set("SN_ZEROPAD");
  bool nogate = env_set("SN_NOGATE");
};
const MarginSettings& margins() {
  static const MarginSettings s;
  return s;
}

}  // namespace

Dsp::Dsp(bool v) : voice(v) {
  memory = std::make_unique<dsp56k::Memory>(0x100000, 0x100000, 0x80000);
  const uint32_t busRate = uint32_t(env_int("SN_BUSRATE", 384000));
  if (voice) {
    auto& clk = p362.getEsaiClock();
    clk.setExternalClockFrequency(uint32_t(env_int("SN_VEXTAL", 16'000'000)));
    clk.setSamplerate(busRate);
    if (env_set("SN_V362SPEED")) clk.setSpeedPercent(uint32_t(env_int("SN_V362SPEED", 100)));
    dsp = std::make_unique<dsp56k::DSP>(*memory, &p362, &nop);
    if (env_text("SN_CLK") != "instr") clk.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
  } else {
    auto& clk = p303.getEssiClock();
    clk.setExternalClockFrequency(uint32_t(env_int("SN_EXTAL", 12'500'000)));
    clk.setSamplerate(busRate);
    const uint32_t div = uint32_t(env_int("SN_DACDIV", 7));
    clk.setEsaiDivider(&p303.getEssi(1), div, div);
    output_ports.push_back(&p303.getEssi(1));
    dsp = std::make_unique<dsp56k::DSP>(*memory, &p303, &nop);
    if (env_text("SN_CLK") != "instr") clk.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
  }
  // One host transmit register: a word the H8 has not read stays the
  // program's to replace, and a program that sends more than the H8 takes
  // waits on its own status instead of filling the ring.
  hdi08().setBufferedTransmit(false);
}

dsp56k::Audio& Dsp::busPort() {
  if (voice) return p362.getEsai();
  return p303.getEssi(0);
}

dsp56k::HDI08& Dsp::hdi08() {
  if (voice) return p362.getHDI08();
  return p303.getHDI08();
}

double Dsp::hz() const {
  if (clock != 0) return clock;
  double h;
  if (voice) {
    h = env_set("SN_VEXTAL") ? double(unsigned(env_int("SN_VEXTAL", 0))) * 15 * 0.5 : 120'000'000.0;
    if (env_set("SN_V362SPEED")) h *= env_int("SN_V362SPEED", 100) / 100.0;
  } else {
    h = env_set("SN_EXTAL") ? double(unsigned(env_int("SN_EXTAL", 0))) * 14 * 0.5 : 87'500'000.0;
  }
  clock = h;
  return h;
}

void Dsp::runTo(uint64_t t) {
  if (!started) return;
  const uint64_t offset = uint64_t(double(t) / double(kStatesPerSecond) * hz());
  if (!synced) {
    sync_base = cycles() - offset;
    synced = true;
  }
  const uint64_t goal = sync_base + offset;
  while (cycles() < goal) batch();
}

void Dsp::batch() {
  drain();
  dsp->run(8);
}

void Dsp::drain() {
  if (host_transfer) host_transfer();
  margin();
  for (dsp56k::Audio* port : output_ports) {
    while (port->rxBacklog() < dsp56k::Audio::RingSize - 1)
      if (!port->tryWriteRxFrame(dsp56k::RxFrame{})) break;
    dsp56k::TxFrame f;
    while (port->tryReadTxFrame(f)) {
      if (f.slotCount < 2) continue;
      uint32_t l = f.slots[0][0] & 0xFFFFFF, r = f.slots[1][0] & 0xFFFFFF;
      if (!margins().nogate) {
        const uint64_t open = g_outOpenT.load();
        if (open - 1 >= g_tNow) {
          g_gain = 0;
          l = r = 0;
        } else if (g_gain < 1) {
          g_gain = std::min(g_gain + 0.000512, 1.0);
          if (g_gain < 1) {
            l = scale24(l, g_gain);
            r = scale24(r, g_gain);
          }
        }
      }
      live::g_ring.push(float(sign24(l)) * 0x1p-23f, float(sign24(r)) * 0x1p-23f);
      if (output_capture) {
        output_capture->push_back(sign24(l));
        output_capture->push_back(sign24(r));
      }
    }
  }
}

void Dsp::margin() {
  dsp56k::Audio& port = busPort();
  const size_t level = size_t(std::max(0, primed ? margins().floor : margins().prime));
  while (port.rxBacklog() < level) {
    dsp56k::RxFrame pad{};
    pad.slotCount = 16;
    if (!margins().zeropad && primed && last_input.slotCount == 16) pad.slots = last_input.slots;
    if (!port.tryWriteRxFrame(pad)) break;
    ++pads;
    if (primed) ++padsPrimed;
  }
  primed = true;
  while (port.txBacklog() > kTxBound) port.dropTxFrame();
}

DspPool::~DspPool() {
  stop.store(true, std::memory_order_release);
  generation.fetch_add(1);
  generation.notify_all();
  for (auto& t : threads) t.join();
}

std::vector<size_t> pool_lanes(size_t dsps, size_t workers, bool caller_lane) {
  std::vector<size_t> out(dsps);
  const size_t slots = workers + (caller_lane ? 1 : 0);
  for (size_t i = 0; i < dsps; ++i) out[i] = slots ? i % slots : workers;
  return out;
}

void DspPool::start(const std::vector<Dsp*>& dsps, int count) {
  const char* mc = std::getenv("SN_MAINCHIP");
  const bool callerLane = mc == nullptr || std::atoi(mc) != 0;
  if (count < 0) count = 0;
  lanes.assign(size_t(count), {});
  caller.clear();
  const std::vector<size_t> lane = pool_lanes(dsps.size(), size_t(count), callerLane);
  for (size_t i = 0; i < dsps.size(); ++i) {
    if (lane[i] < size_t(count)) lanes[lane[i]].push_back(dsps[i]);
    else caller.push_back(dsps[i]);
  }
  for (int k = 0; k < count; ++k) threads.emplace_back([this, k] { worker(size_t(k)); });
}

void DspPool::run(uint64_t t) {
  idle.store(false);
  done.store(0);
  target.store(t, std::memory_order_release);
  generation.fetch_add(1, std::memory_order_acq_rel);
  generation.notify_all();
  for (Dsp* d : caller) d->runTo(t);
  const uint32_t need = uint32_t(threads.size());
  while (done.load(std::memory_order_acquire) < need) std::this_thread::yield();
}

void DspPool::worker(size_t lane) {
  live::makeRealtime(0);
  uint64_t seen = 0;
  unsigned idleLoops = 0;
  for (;;) {
    const uint64_t g = generation.load(std::memory_order_acquire);
    if (stop.load(std::memory_order_acquire)) return;
    if (g != seen) {
      const uint64_t t = target.load(std::memory_order_acquire);
      for (Dsp* d : lanes[lane]) d->runTo(t);
      done.fetch_add(1, std::memory_order_acq_rel);
      seen = g;
      idleLoops = 0;
      continue;
    }
    // Idle: spin (the next batch follows within a slice), but sleep on the
    // batch counter once the machine loop waits for its audio to be taken.
    if (++idleLoops > 200 && idle.load(std::memory_order_acquire)) {
      generation.wait(seen, std::memory_order_acquire);
      continue;
    }
    std::this_thread::yield();
  }
}

}  // namespace zorerodov
