#include "zorerodov/dsp.h"

#include "zorerodov/env.h"
#include "zorerodov/live.h"
#include "zorerodov/state.h"

#include "dsp56300/thread_tools.h"

#include <algorithm>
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

// The processor's spin-wait hint.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

constexpr auto kSpinSleep = std::chrono::milliseconds(2);
constexpr auto kIdleSleep = std::chrono::milliseconds(24);
constexpr uint64_t kWorkerSleepLoops = 200, kHostedSleepLoops = 400'000;

}  // namespace

bool read_rx_end_of_slot() { return env_set("SN_RXENDOFSLOT"); }

bool rx_end_of_slot() {
  static const bool late = read_rx_end_of_slot();
  return late;
}

PoolSwitches read_pool_switches() {
  PoolSwitches s;
  s.spin = env_int("SN_SPIN", kDefaultSpin);
  s.worker_sleep = env_set("SN_WORKERSLEEP");
  s.hosted = live::g_lib;
  return s;
}

PoolSwitches pool_switches() {
  static const PoolSwitches once = read_pool_switches();
  PoolSwitches s = once;
  s.hosted = live::g_lib;
  return s;
}

void Dsp::serveInCycles(dsp56k::EsxiClock& clk) {
  // The serial clock counts the chip's cycles, and the core serves its
  // units by cycles too: each frame sync is met once, at the first
  // instruction boundary on or after its cycle, as the chip's port sees it.
  clk.setClockSource(dsp56k::EsxiClock::ClockSource::Cycles);
  dsp->setServiceInCycles(true);
}

Dsp::Dsp(bool v) : voice(v) {
  memory = std::make_unique<dsp56k::Memory>(validator, 0x100000, 0x100000, 0x80000);
  const uint32_t busRate = uint32_t(env_int("SN_BUSRATE", 384000));
  if (voice) {
    auto& clk = p362.getEsaiClock();
    clk.setExternalClockFrequency(uint32_t(env_int("SN_VEXTAL", 16'000'000)));
    clk.setSamplerate(busRate);
    if (env_set("SN_V362SPEED")) clk.setSpeedPercent(uint32_t(env_int("SN_V362SPEED", 100)));
    dsp = std::make_unique<dsp56k::DSP>(*memory, &p362, &nop);
    if (env_text("SN_CLK") != "instr") serveInCycles(clk);
  } else {
    auto& clk = p303.getEssiClock();
    clk.setExternalClockFrequency(uint32_t(env_int("SN_EXTAL", 12'500'000)));
    clk.setSamplerate(busRate);
    dac_divider = uint32_t(env_int("SN_DACDIV", 7));
    clk.setEsaiDivider(&p303.getEssi(1), dac_divider, dac_divider);
    output_ports.push_back(&p303.getEssi(1));
    dsp = std::make_unique<dsp56k::DSP>(*memory, &p303, &nop);
    if (env_text("SN_CLK") != "instr") serveInCycles(clk);
  }
  // One host transmit register: a word the H8 has not read stays the
  // program's to replace, and a program that sends more than the H8 takes
  // waits on its own status instead of filling the ring.
  hdi08().setBufferedTransmit(false);
  const bool late = rx_end_of_slot();
  p362.getEsai().setReceiveOneSlotLate(late);
  p303.getEssi(0).setReceiveOneSlotLate(late);
  p303.getEssi(1).setReceiveOneSlotLate(late);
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
  // the core's batch of 8: as many instructions on the interpreter, eight
  // passes of eight blocks on the compiler
  dsp->runBatch(8);
}

void Dsp::drain() {
  if (host_transfer) host_transfer();
  margin();
  for (dsp56k::Audio* port : output_ports) {
    // The receive side stays topped up, so it never waits for input.
    while (port->rxBacklog() < kRxBacklog)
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
  stop.store(true);
  generation.fetch_add(1);
  dsp56k::wakeAddress(generation, true);
  active.fetch_add(1);
  dsp56k::wakeAddress(active, true);
  for (auto& t : threads) t.join();
}

int default_workers(unsigned hardware) { return std::clamp(int(hardware / 2) - 1, 3, 8); }

std::vector<size_t> pool_lanes(size_t dsps, size_t workers, bool caller_lane) {
  std::vector<size_t> out(dsps);
  const size_t slots = workers + (caller_lane ? 1 : 0);
  for (size_t i = 0; i < dsps; ++i) out[i] = slots ? i % slots : workers;
  return out;
}

void DspPool::start(const std::vector<Dsp*>& dsps, int count, PoolSwitches s) {
  // Read once per process, at the first start.
  static const bool callerLane = [] {
    const char* mc = std::getenv("SN_MAINCHIP");
    return mc == nullptr || std::atoi(mc) != 0;
  }();
  if (count < 0) count = 0;
  switches = s;
  lanes.assign(size_t(count), {});
  caller.clear();
  all = dsps;
  claims = std::make_unique<Claim[]>(dsps.size());
  own.assign(size_t(count) + 1, {});
  const std::vector<size_t> lane = pool_lanes(dsps.size(), size_t(count), callerLane);
  for (size_t i = 0; i < dsps.size(); ++i) {
    if (lane[i] < size_t(count)) lanes[lane[i]].push_back(dsps[i]);
    else caller.push_back(dsps[i]);
    own[lane[i]].push_back(i);
  }
  worker_waits = std::make_unique<WorkerWaits[]>(size_t(count));
  active.store(uint32_t(count));
  tuning = Tuning{};
  tuning.cost.assign(size_t(count) + 1, 0.0);
  tuning.base = uint32_t(count);
  for (int k = 0; k < count; ++k) threads.emplace_back([this, k] { worker(size_t(k)); });
}

bool DspPool::claim(size_t i, uint32_t round) {
  // Every DSP is claimed once a round, so a free one still holds the
  // previous round; a thread still finishing an older round claims nothing.
  uint32_t previous = round - 1;
  return claims[i].round.load(std::memory_order_relaxed) == previous &&
         claims[i].round.compare_exchange_strong(previous, round, std::memory_order_acq_rel);
}

void DspPool::work(size_t lane, uint32_t round, uint64_t t, std::atomic<uint64_t>& ran) {
  const auto runOne = [&](size_t i) {
    all[i]->runTo(t);
    ran.fetch_add(1, std::memory_order_relaxed);
    if (remaining.fetch_sub(1) == 1 && caller_waiting.load() != 0) dsp56k::wakeAddress(remaining, false);
  };
  for (size_t i : own[lane])
    if (claim(i, round)) runOne(i);
  // A lane whose thread has not come for its DSPs yet (asleep, or kept
  // waiting by the system) is taken over by whoever is free.
  if (switches.spin > 0)
    for (size_t i = 0; i < all.size(); ++i)
      if (claim(i, round)) runOne(i);
}

void DspPool::run(uint64_t t) {
  const auto start = std::chrono::steady_clock::now();
  const bool wasIdle = idle.exchange(false);
  remaining.store(uint32_t(all.size()));
  target.store(t, std::memory_order_release);
  const uint32_t round = generation.load() + 1;
  generation.store(round);
  if (wasIdle || sleepers.load() > 0) dsp56k::wakeAddress(generation, true);
  work(lanes.size(), round, t, caller_ran);
  // Spin on the workers; with a spin count, block on the count after that many loops.
  for (uint64_t loops = 0;; ++loops) {
    const uint32_t r = remaining.load();
    if (r == 0) break;
    if (switches.spin <= 0 || loops < uint64_t(switches.spin)) {
      cpu_relax();
      continue;
    }
    caller_waiting.store(1);
    caller_sleep_count.fetch_add(1, std::memory_order_relaxed);
    if (remaining.load() != 0) dsp56k::waitOnAddress(remaining, r, kSpinSleep);
    caller_waiting.store(0);
  }
  // Without a spin count nobody takes over a lane, so every worker runs.
  if (switches.spin > 0 && !threads.empty())
    tune(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

void DspPool::setActive(uint32_t workers) {
  const uint32_t before = active.exchange(workers);
  if (workers > before) dsp56k::wakeAddress(active, true);
}

void DspPool::tune(double seconds) {
  Tuning& u = tuning;
  u.sum += seconds;
  if (++u.runs < tune_window) return;
  const double mean = u.sum / u.runs;
  u.runs = 0;
  u.sum = 0;
  const uint32_t now = active.load(std::memory_order_relaxed);
  u.cost[now] = mean;
  if (u.probing) {
    // The try stays only when clearly faster than the window before it.
    u.probing = false;
    if (mean < u.cost[u.base] * 0.95) {
      // Better: the next window tries one more step the same way.
      u.base = now;
      u.direction = -u.direction;
      u.steady = kSteadyWindows - 1;
    } else {
      setActive(u.base);
      u.steady = 0;
    }
    return;
  }
  if (++u.steady < kSteadyWindows) return;
  u.steady = 0;
  const uint32_t most = uint32_t(threads.size());
  for (int turn = 0; turn < 2; ++turn) {
    u.direction = -u.direction;
    const int64_t next = int64_t(now) + u.direction;
    if (next < 0 || next > int64_t(most)) continue;
    u.base = now;
    u.probing = true;
    setActive(uint32_t(next));
    return;
  }
}

void DspPool::worker(size_t lane) {
  live::makeRealtime(0);
  WorkerWaits& w = worker_waits[lane];
  const uint64_t sleepAfter = switches.worker_sleep ? kWorkerSleepLoops
                              : switches.hosted     ? kHostedSleepLoops
                                                    : UINT64_MAX;
  uint32_t seen = 0;
  uint64_t loops = 0;  // idle loops since the last batch
  for (;;) {
    if (stop.load(std::memory_order_acquire)) return;
    // Left out of the runs: the others take this lane's DSPs over.
    if (const uint32_t a = active.load(std::memory_order_acquire); lane >= a) {
      dsp56k::waitOnAddress(active, a, kIdleSleep);
      seen = generation.load();
      loops = 0;
      continue;
    }
    const uint32_t g = generation.load();
    if (g != seen) {
      if (stop.load(std::memory_order_acquire)) return;  // raised before the last generation
      const uint64_t t = target.load(std::memory_order_acquire);
      work(lane, g, t, w.ran);
      seen = g;
      loops = 0;
      continue;
    }
    const uint64_t passed = loops++;
    w.loops.store(loops, std::memory_order_relaxed);
    // The machine loop waits for its audio to be taken: sleep until the
    // next batch, looking again every 24 ms.
    if (passed >= sleepAfter && idle.load()) {
      w.slept_after.store(passed, std::memory_order_relaxed);
      w.idle_sleeps.fetch_add(1, std::memory_order_relaxed);
      dsp56k::waitOnAddress(generation, seen, kIdleSleep);
      continue;
    }
    if (switches.spin <= 0 || passed < uint64_t(switches.spin)) {
      cpu_relax();
      continue;
    }
    sleepers.fetch_add(1);
    w.slept_after.store(passed, std::memory_order_relaxed);
    w.spin_sleeps.fetch_add(1, std::memory_order_relaxed);
    if (generation.load() == seen) dsp56k::waitOnAddress(generation, seen, kSpinSleep);
    sleepers.fetch_sub(1);
  }
}

}  // namespace zorerodov
