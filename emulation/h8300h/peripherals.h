// The on-chip modules of the H8/300H: bus controller, interrupt controller,
// system control, the five-channel timer unit, the timing pattern controller,
// the refresh timer, the watchdog, two serial channels and the DMA controller,
// each behind its register window on the I/O multiplexer.
// Thread rule: everything here belongs to the thread that runs the machine.
#pragma once

#include "h8300h/bus.h"
#include "h8300h/cpu.h"

#include <deque>
#include <functional>

namespace h8300h {

// Asked for a reset of the whole machine by the watchdog.
class ResetSink {
 public:
  virtual ~ResetSink() = default;
  // Called from within wdt_sync, in the middle of a register access or event, so an implementation
  // should record the request and reset later.
  virtual void watchdog_reset() = 0;
};

// Holds the state of all modules in one object, because they act on each other: timer compares
// drive the pattern output, and module flags feed both DMA and the interrupt controller. It keeps
// references to the scheduler, CPU, bus and multiplexer, and its destructor still uses the first
// two, so they must outlive it.
class Peripherals : public IntcBlock {
 public:
  Peripherals(emu::Scheduler& scheduler, Cpu& cpu, emu::Bus24& bus, emu::IoMux& mux);
  ~Peripherals() override;
  Peripherals(const Peripherals&) = delete;
  Peripherals& operator=(const Peripherals&) = delete;

  // Adapter that forwards byte accesses from the multiplexer to the owner; index tells apart
  // modules that exist twice.
  struct Module : emu::Device {
    Peripherals* p;
    unsigned index;
    Module(Peripherals* owner, unsigned i) : p(owner), index(i) {}
  };
  struct SysDevice : Module {
    using Module::Module;
    uint8_t read8(uint32_t a) override { return p->sys_read(a); }
    void write8(uint32_t a, uint8_t v) override { p->sys_write(a, v); }
  };
  struct DmaDevice : Module {
    using Module::Module;
    uint8_t read8(uint32_t a) override { return p->dma_read(index, a); }
    void write8(uint32_t a, uint8_t v) override { p->dma_write(index, a, v); }
  };
  struct ItuDevice : Module {
    using Module::Module;
    uint8_t read8(uint32_t a) override { return p->itu_read(a); }
    void write8(uint32_t a, uint8_t v) override { p->itu_write(a, v); }
  };
  struct TpcDevice : Module {
    using Module::Module;
    uint8_t read8(uint32_t a) override { return p->tpc_read(a); }
    void write8(uint32_t a, uint8_t v) override { p->tpc_write(a, v); }
  };
  struct WdtDevice : Module {
    using Module::Module;
    uint8_t read8(uint32_t a) override { return p->wdt_read(a); }
    void write8(uint32_t a, uint8_t v) override { p->wdt_write(a, v); }
  };
  struct RfshDevice : Module {
    using Module::Module;
    uint8_t read8(uint32_t a) override { return p->rfsh_read(a); }
    void write8(uint32_t a, uint8_t v) override { p->rfsh_write(a, v); }
  };
  struct SciDevice : Module {
    using Module::Module;
    uint8_t read8(uint32_t a) override { return p->sci_read(index, a); }
    void write8(uint32_t a, uint8_t v) override { p->sci_write(index, a, v); }
  };

  // One timer channel. The counter is not stepped as time passes: tcnt is the value it had at
  // state count sync, and itu_sync() brings both forward before they are used.
  struct ItuChannel {
    uint16_t tcnt = 0, gra = 0xFFFF, grb = 0xFFFF, bra = 0xFFFF, brb = 0xFFFF;
    // The unused high bits read as ones, hence the defaults. tsr_latch collects flags read as 1,
    // which a later write may clear.
    uint8_t tcr = 0x80, tior = 0x88, tsr = 0xF8, tier = 0xF8, tsr_latch = 0;
    uint64_t sync = 0;
    // Handle of the pending event, with 0 meaning none.
    uint32_t event = 0;
    // Lets the static event handler, which is handed only the channel, find its way back to the
    // peripherals; set once in the constructor and untouched by resets.
    Peripherals* owner = nullptr;
    unsigned index = 0;
  };

  // One serial channel. tdr and rdr are what software sees, while tx_shift and rx_shift hold the
  // frame under way, so a second byte can wait in tdr during transmission.
  struct Sci {
    uint8_t smr = 0, brr = 0xFF, scr = 0, tdr = 0xFF, rdr = 0, ssr = 0x84, ssr_latch = 0;
    uint8_t tx_shift = 0, rx_shift = 0;
    bool transmitting = false, receiving = false;
    // Bytes from outside that have not begun their frame; they wait here while the receiver is off
    // or busy.
    std::deque<uint8_t> rx_queue;
    uint32_t tx_event = 0, rx_event = 0;
    // Called with the byte when its frame time has passed, so a frame cancelled midway is never
    // reported.
    std::function<void(uint8_t)> on_transmit;
    // Called at once on each write to tdr, before the byte is sent and even if the transmitter is
    // off.
    std::function<void(uint8_t)> on_tdr_write;
  };

  struct Dma {
    uint8_t r[18] = {};
  };

  emu::Scheduler& scheduler;
  Cpu& cpu;
  emu::Bus24& bus;
  emu::IoMux& mux;
  // May stay null; the watchdog then sets its flags without asking for a reset.
  ResetSink* reset_sink = nullptr;
  // Read by reset() to choose the bus width and the mode register, so a change takes effect at the
  // next reset.
  int mode = 4;

  SysDevice sys_device{this, 0};
  DmaDevice dma_device0{this, 0}, dma_device1{this, 1};
  ItuDevice itu_device{this, 0};
  TpcDevice tpc_device{this, 0};
  WdtDevice wdt_device{this, 0};
  RfshDevice rfsh_device{this, 0};
  SciDevice sci_device0{this, 0}, sci_device1{this, 1};

  // One-shot requests, bit n for vector n; cleared by acknowledge(), clear_request() or a write to
  // the status register.
  uint64_t latched = 0;
  // Requests that mirror module flags, with the same bit layout. Change them through set_level(),
  // which keeps DMA and the CPU informed.
  uint64_t levels = 0;
  // Indexed by the low address byte. Entry 0xF6 isn't used on reads, which build the value from
  // the pending bits.
  uint8_t sys_regs[256] = {};
  uint8_t isr_read_mask = 0;

  // Timers.
  ItuChannel itu[5];
  uint8_t tstr = 0xE0, tsnc = 0xE0, tmdr = 0x80, tfcr = 0xC0, toer = 0xFF, tocr = 0xFF;
  // The mask last pushed by itu_update_levels(), or 0xFFFF to force the next push.
  uint16_t itu_levels_seen = 0;
  uint8_t tpmr = 0xF0, tpcr = 0xFF, nderb = 0, ndera = 0;
  // Next output data, one group of four bits per entry, held in the low nibble.
  uint8_t ndr[4] = {};
  uint16_t tpc_out = 0;
  std::function<void(uint16_t output, uint16_t enable)> tpc_output;
  uint8_t rfshcr = 0x02, rtmcsr = 0x07, rtcnt = 0, rtcor = 0xFF;
  bool rfsh_cmie = false, rfsh_cmf_latch = false;
  // Clock divider as a power of two, where 0 means the refresh counter is stopped.
  unsigned rfsh_shift = 0;
  uint64_t rfsh_sync_time = 0;
  uint32_t rfsh_event = 0;
  // The two key bytes hold the first half of a protected write until the second half uses it up.
  uint8_t wdt_tcsr = 0x18, wdt_tcnt = 0, rstcsr = 0x3F, wdt_key_a8 = 0, wdt_key_aa = 0;
  // Set when a read showed the flag as 1; without that a write can't clear it.
  bool wdt_ovf_latch = false, wdt_wrst_latch = false;
  uint64_t wdt_sync_time = 0;
  uint32_t wdt_event = 0;

  Sci sci[2];
  Dma dma[2];
  bool dreq = true;

  void reset();
  void request(uint32_t vector);
  void clear_request(uint32_t vector);
  // Repeating the current state has no effect, so callers can push levels freely after each flag
  // change.
  void set_level(uint32_t vector, bool on);

  // Interrupt controller.
  bool arbitrate(uint32_t& vector, uint8_t mask) const override;
  void acknowledge(uint32_t vector) override;
  bool standby_wake(uint8_t mask) const override;
  uint8_t syscr() const override { return sys_regs[0xF2]; }
  void enter_software_standby() override;
  static int priority_bit(uint32_t vector);
  bool high_priority(uint32_t vector) const;
  bool acceptable(uint32_t vector, uint8_t ccr) const;

  uint8_t sys_read(uint32_t a);
  void sys_write(uint32_t a, uint8_t v);
  void apply_bus_controller();

  // Timers.
  uint8_t itu_read(uint32_t a);
  void itu_write(uint32_t a, uint8_t v);
  uint8_t tpc_read(uint32_t a);
  void tpc_write(uint32_t a, uint8_t v);
  uint8_t rfsh_read(uint32_t a);
  void rfsh_write(uint32_t a, uint8_t v);
  uint8_t wdt_read(uint32_t a);
  void wdt_write(uint32_t a, uint8_t v);
  void tick_extclock(unsigned channel);
  void capture_a_edge(unsigned channel, bool rising);
  void capture_a(unsigned channel);
  uint16_t tcnt(unsigned channel);
  void tpc_notify();

  // Serial channels.
  void receive(unsigned channel, const uint8_t* bytes, size_t count);
  uint8_t sci_read(unsigned channel, uint32_t a);
  void sci_write(unsigned channel, uint32_t a, uint8_t v);
  uint8_t sci_dma_read(unsigned channel, uint32_t a);
  void sci_dma_write(unsigned channel, uint32_t a, uint8_t v);
  // States one frame takes at the channel's current settings.
  static uint32_t sci_frame_states(const Sci& s);

  // DMA controller.
  uint8_t dma_read(unsigned group, uint32_t a);
  void dma_write(unsigned group, uint32_t a, uint8_t v);
  // True means the DMA controller has taken the request and it must not become pending for the
  // CPU.
  bool dma_offer(uint32_t vector);
  void request_dreq(bool level);
  static int dma_source_vector(unsigned dts);

 private:
  uint64_t now() const { return cpu.now(); }
  void itu_reset_channel(unsigned ch);
  void itu_reset_all();
  void itu_sync(unsigned ch, uint64_t t);
  void itu_reschedule(unsigned ch);
  void itu_clock(unsigned ch);
  void itu_update_levels();
  // Ticks to the channel's next overflow or compare match, from 1 to 65536.
  uint32_t itu_distance(const ItuChannel& c) const;
  void tpc_compare(unsigned ch, bool is_b);
  void rfsh_sync(uint64_t t);
  void rfsh_reschedule();
  void rfsh_set_cmi();
  void wdt_sync(uint64_t t);
  void wdt_reschedule();
  void wdt_update_wovi();
  static void on_itu(void* ctx, uint64_t due, uint64_t now);
  static void on_rfsh(void* ctx, uint64_t due, uint64_t now);
  static void on_wdt(void* ctx, uint64_t due, uint64_t now);

  void sci_reset(unsigned ch);
  void sci_update_levels(unsigned ch);
  void sci_start_tx(unsigned ch, uint64_t t);
  void sci_try_start_rx(unsigned ch, uint64_t t);
  void on_sci_tx(unsigned ch, uint64_t t);
  void on_sci_rx(unsigned ch, uint64_t t);
  static void on_sci_tx0(void* ctx, uint64_t due, uint64_t now);
  static void on_sci_tx1(void* ctx, uint64_t due, uint64_t now);
  static void on_sci_rx0(void* ctx, uint64_t due, uint64_t now);
  static void on_sci_rx1(void* ctx, uint64_t due, uint64_t now);

  void dma_reset(unsigned group);
  void dma_attempt_auto(unsigned group);
  uint32_t dma_mar(unsigned group, unsigned ch) const;
  void dma_set_mar(unsigned group, unsigned ch, uint32_t v);
  uint32_t dma_count(unsigned group, unsigned ch) const;
  void dma_set_count(unsigned group, unsigned ch, uint32_t v);
  uint8_t dma_read8(uint32_t a);
  void dma_write8(uint32_t a, uint8_t v);
  void dma_transfer_value(uint32_t src, uint32_t dst, unsigned size);
  void dma_transfer_short(unsigned group, unsigned ch);
  void dma_transfer_full_block(unsigned group);
  void dma_transfer_full_normal(unsigned group, bool all);
  void dma_complete(unsigned group, unsigned ch);
};

}  // namespace h8300h
