// The Zorerodov II's nine DSPs and the pool that advances them: the master
// (a 56303 whose ESSI 0 faces the TDM bus and whose ESSI 1 feeds the
// converters) and eight 56362 voices on the bus through their ESAI, each kept
// in step with the H8 clock, its bus-facing receive ring kept fed, and the
// master's output forwarded into the live output ring.
// Thread rule: runTo, drain and margin of one DSP run on one thread at a
// time (its pool lane, or the emulator thread); the pool's run is called by
// the emulator thread only, which is the only thread touching the bus rings
// between runs. The switches are read before any pool or DSP is built.
#pragma once

#include "dsp56300/dsp.h"
#include "dsp56300/esai.h"
#include "dsp56300/essi.h"
#include "dsp56300/memory.h"
#include "dsp56300/peripherals.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace zorerodov {

// A 24-bit DSP word as a signed number.
inline int32_t sign24(uint32_t w) { return int32_t(w << 8) >> 8; }

// Transmit rings are trimmed beyond this backlog.
constexpr size_t kTxBound = 512;
// Receive rings of the ports whose input nothing gives are kept this full
// with silent frames, far more than a DSP takes between two drains.
constexpr size_t kRxBacklog = 1024;

class Dsp {
 public:
  explicit Dsp(bool voice);
  Dsp(const Dsp&) = delete;
  Dsp& operator=(const Dsp&) = delete;

  double hz() const;
  // Brings the DSP to H8 time t (states of the 16 MHz H8 clock).
  void runTo(uint64_t t);
  // One batch of instructions with the ports served before it.
  void batch();
  void drain();
  void margin();

  // The bus-facing serial port: ESAI for a voice, ESSI 0 for the master.
  dsp56k::Audio& busPort();
  // The master's port to the converters (ESSI 1), whose frames drain forwards.
  dsp56k::Audio& outputPort() { return p303.getEssi(1); }
  dsp56k::HDI08& hdi08();
  dsp56k::DSP& core() { return *dsp; }
  uint64_t cycles() const { return dsp->regs().cycles; }
  uint32_t program_word(uint32_t a) const { return memory->get(dsp56k::MemArea_P, a); }
  uint32_t x_word(uint32_t a) const { return memory->get(dsp56k::MemArea_X, a); }
  // The master's converter port: the clock's running counter of both its
  // sides. The clock counts one up at each frame sync and serves the port at
  // the sync that finds the counter at its divider, so n below the divider
  // is served after (divider - n + 1) syncs and n at or beyond it at the next.
  void set_output_counter(uint32_t n) { p303.getEssiClock().setEsaiCounter(&p303.getEssi(1), n, n); }

  const bool voice;
  bool started = false;
  bool primed = false;
  uint64_t pads = 0, padsPrimed = 0;
  dsp56k::RxFrame last_input;
  std::function<void()> host_transfer;
  std::vector<int32_t>* output_capture = nullptr;
  uint32_t port_number = 0;

 private:
  void serveInCycles(dsp56k::EsxiClock& clk);

  dsp56k::DefaultMemoryValidator validator;
  dsp56k::Peripherals56303 p303;
  dsp56k::Peripherals56362 p362;
  dsp56k::PeripheralsNop nop;
  std::unique_ptr<dsp56k::Memory> memory;
  std::unique_ptr<dsp56k::DSP> dsp;
  std::vector<dsp56k::Audio*> output_ports;
  uint32_t dac_divider = 0;
  mutable double clock = 0;
  uint64_t sync_base = 0;
  bool synced = false;
};

// Whether the serial ports' receivers see each slot's data one slot late
// (SN_RXENDOFSLOT present): read from the environment now, and once per
// process for the DSPs this library builds.
bool read_rx_end_of_slot();
bool rx_end_of_slot();

// Idle loops of a pool thread before it blocks, unless SN_SPIN says otherwise:
// some tens of microseconds, about the wait between one slice's runs on a free
// computer, so that there the threads meet without sleeping, while on a busy
// one a thread left waiting gives its core to the threads doing the work
// (spinning for a millisecond halved the machine's speed at twice as many
// runnable threads as cores).
constexpr int kDefaultSpin = 1'000;

// How the pool's threads wait for each other.
struct PoolSwitches {
  // SN_SPIN (kDefaultSpin when unset): idle loops before a thread blocks for
  // 2 ms at a time; 0 or less: threads never block on their own, and each
  // runs only its own lane.
  int spin = 0;
  // SN_WORKERSLEEP present: an idle worker sleeps after 200 loops once the
  // machine loop has marked the pool idle.
  bool worker_sleep = false;
  // The library runs in a host: without worker_sleep, the same after
  // 400,000 loops.
  bool hosted = false;
};
// The switches read from the environment now, with hosted from live::g_lib.
PoolSwitches read_pool_switches();
// The same with the environment read once per process.
PoolSwitches pool_switches();

// What one worker did while it had no batch, for tests: the idle loops
// since its last batch, its sleeps while the pool was idle and after spin
// loops, and the idle loops that had passed before its latest sleep.
struct alignas(64) WorkerWaits {
  std::atomic<uint64_t> loops{0};
  std::atomic<uint64_t> idle_sleeps{0};
  std::atomic<uint64_t> spin_sleeps{0};
  std::atomic<uint64_t> slept_after{0};
  std::atomic<uint64_t> ran{0};  // DSP runs done
};

// The pool's workers when SN_THREADS does not say, on a computer with
// `hardware` hardware threads: about half of them with the caller's thread
// (the other half left to the rest of the computer's work), no fewer than
// three and no more than eight, one for each DSP the caller does not run.
// More workers keep each run shorter while they have cores (a thread carries
// one or two DSPs where three workers carry up to three), and the pool's
// tuning leaves those asleep that the computer keeps from a core.
int default_workers(unsigned hardware);

// The lane of each of `dsps` DSPs with `workers` workers: 0 to workers - 1,
// or `workers` for the caller's lane when it takes one (every
// (workers + 1)-th DSP).
std::vector<size_t> pool_lanes(size_t dsps, size_t workers, bool caller_lane);

// Advances every DSP to a target H8 time on lanes of worker threads, the
// caller taking a lane of its own. Each DSP is claimed once a run: a thread
// takes its own lane's DSPs first, then (with a spin count) any DSP still
// unclaimed, so a worker the system keeps waiting or that sleeps costs the
// run no more than its DSPs' time on a thread that is free: the pool shrinks
// to the threads that get a core instead of waiting on the others. With a
// spin count the pool also shrinks and grows its workers to what keeps its
// runs shortest: it times its runs in windows and now and then tries a
// window with one worker less or more, keeping whichever ran faster, so a
// worker that the system keeps from a core (and holds up every run it has
// claimed a DSP of) is left asleep while the computer is that busy.
class DspPool {
 public:
  DspPool() = default;
  DspPool(const DspPool&) = delete;
  DspPool& operator=(const DspPool&) = delete;
  ~DspPool();

  void start(const std::vector<Dsp*>& dsps, int count, PoolSwitches switches = pool_switches());
  void run(uint64_t t);
  bool running() const { return !threads.empty(); }

  std::atomic<bool> idle{false};
  // Lanes as assigned at start, for tests: the workers' and the caller's.
  std::vector<std::vector<Dsp*>> lanes;
  std::vector<Dsp*> caller;
  // For tests: each worker's waits, and the caller's sleeps on the workers.
  const WorkerWaits& waits(size_t worker) const { return worker_waits[worker]; }
  uint64_t caller_sleeps() const { return caller_sleep_count.load(std::memory_order_relaxed); }
  // DSP runs the caller did, its own lane's and others'.
  uint64_t caller_runs() const { return caller_ran.load(std::memory_order_relaxed); }
  // The workers taking part in runs now (the first ones), and those the
  // pool keeps when it is not trying another count.
  uint32_t active_workers() const { return active.load(std::memory_order_relaxed); }
  uint32_t settled_workers() const { return tuning.probing ? tuning.base : active_workers(); }
  // Runs a timing window holds (tests may set fewer before start), and
  // steady windows between two tries.
  static constexpr uint32_t kTuneWindow = 128;
  static constexpr uint32_t kSteadyWindows = 4;
  uint32_t tune_window = kTuneWindow;
  // Counts a run's time, and at the end of a window sets the workers (each
  // run counts its own when the pool has a spin count; tests give times of
  // their own). The caller's thread, between runs.
  void tune(double seconds);

 private:
  struct alignas(64) Claim {
    std::atomic<uint32_t> round{0};
  };
  bool claim(size_t dsp, uint32_t round);
  // Runs the lane's DSPs (lanes.size(): the caller's), then any unclaimed,
  // counting each in `ran` before the run counts it done.
  void work(size_t lane, uint32_t round, uint64_t t, std::atomic<uint64_t>& ran);
  void worker(size_t lane);
  void setActive(uint32_t workers);

  struct Tuning {
    uint32_t runs = 0;
    double sum = 0;
    std::vector<double> cost;  // latest window's mean run time by worker count
    uint32_t base = 0;         // the count a try goes back to
    bool probing = false;
    int direction = 1;
    uint32_t steady = 0;
  };
  Tuning tuning;  // the caller's only
  std::atomic<uint32_t> active{0};

  PoolSwitches switches;
  std::vector<std::thread> threads;
  std::unique_ptr<WorkerWaits[]> worker_waits;
  // Raised by one for every batch; only compared for equality, so it may wrap.
  std::atomic<uint32_t> generation{0};
  std::vector<Dsp*> all;
  std::vector<std::vector<size_t>> own;  // DSP indices by lane, the caller's last
  std::unique_ptr<Claim[]> claims;
  std::atomic<uint32_t> remaining{0};
  std::atomic<uint64_t> caller_ran{0};
  std::atomic<uint64_t> target{0};
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> sleepers{0};
  std::atomic<uint32_t> caller_waiting{0};
  std::atomic<uint64_t> caller_sleep_count{0};
};

}  // namespace zorerodov
