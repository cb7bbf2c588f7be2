// The frame of an emulated H8/300H machine: bus devices, the flat 24-bit bus
// with its 128-byte pages, the I/O multiplexer of the on-chip register page
// and the queue of timed events, all counted in CPU states.
// Thread rule: everything here belongs to the thread that runs the machine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace emu {

// Only the byte accesses are abstract. The wider ones are built from them in big-endian order, a
// long as two words and a word as two bytes, so a device that must see a wide access as one
// overrides read16 or read32.
class Device {
 public:
  virtual ~Device() = default;
  virtual uint8_t read8(uint32_t a) = 0;
  virtual void write8(uint32_t a, uint8_t v) = 0;
  virtual uint16_t read16(uint32_t a) {
    const uint8_t hi = read8(a);  // the lower address first: a read can change a device
    return uint16_t(hi << 8 | read8(a + 1));
  }
  virtual void write16(uint32_t a, uint16_t v) {
    write8(a, uint8_t(v >> 8));
    write8(a + 1, uint8_t(v & 0xFF));
  }
  virtual uint32_t read32(uint32_t a) {
    const uint32_t hi = read16(a);
    return hi << 16 | read16(a + 2);
  }
  virtual void write32(uint32_t a, uint32_t v) {
    write16(a, uint16_t(v >> 16));
    write16(a + 2, uint16_t(v & 0xFFFF));
  }
};

// Told of writes into memory that holds decoded code, and of timing changes.
class CodeSink {
 public:
  virtual ~CodeSink() = default;
  virtual void code_line_written(uint32_t address) = 0;
  virtual void code_timing_changed() = 0;
  virtual void code_class_timing_changed(uint32_t timing_class) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t now() const = 0;
};

// The slice bookkeeping of a core that runs for a budget of states.
class SliceCore : public CodeSink, public Clock {
 public:
  // Subtracted from the budget while attention bits are set, so a loop testing budget > 0 stops
  // after the current instruction without a second test. It must stay larger than a slice;
  // Cpu::run hands out at most 1 << 24 states.
  static constexpr int32_t attention_bias = 1 << 28;
  int32_t budget = 0;
  uint32_t attention = 0;
  int32_t slice_len = 0;
  bool running = false;
  bool cut = false;
  uint64_t elapsed = 0;

  // Time inside a slice comes from the budget not yet used, with the bias taken out first. With
  // elapsed 1000, slice_len 50 and 20 states left the result is 1030, whether or not attention is
  // set.
  uint64_t now() const override {
    if (!running) return elapsed;
    int64_t left = int64_t(budget) + (attention ? attention_bias : 0);
    return uint64_t(int64_t(elapsed) + slice_len - left);
  }
  // Sets and clears attention bits, keeping the budget biased while any is set.
  void raise(uint32_t bits) {
    // The bias goes in only on the step from no bits to some. A second raise must not subtract it
    // again, since lower() adds it back once, when the last bit goes.
    if (!attention && bits) budget -= attention_bias;
    attention |= bits;
  }
  void lower(uint32_t bits) {
    if (!attention) return;
    attention &= ~bits;
    if (!attention) budget += attention_bias;
  }
};

enum PageKind : uint8_t { kDeviceOrNone = 0, kMemory = 1, kReadOnly = 2, kDevice = 3, kMemoryDeviceWrite = 4 };
// These flags share the attribute byte with the timing class in its low four bits. A clear slow
// bit sends an access that fits in the page straight to the memory array, without a look at the
// page kind.
enum PageAttr : uint8_t { kSlowRead = 0x10, kSlowWrite = 0x20, kKeep = 0x40, kWatched = 0x80 };

struct AccessTiming {
  uint8_t width = 2, states = 2, waits = 0, flags = 0;
  bool operator==(const AccessTiming&) const = default;
};

template <unsigned Bits, bool Unused>
class FlatBus {
 public:
  static constexpr uint32_t kSize = 1u << Bits;
  static constexpr uint32_t kMask = kSize - 1;
  static constexpr uint32_t kPages = kSize >> 7;

  struct Page {
    uint8_t kind = 0;
    Device* target = nullptr;
  };

  FlatBus() : memory(new uint8_t[kSize]), pages(new Page[kPages]), attrs(new uint8_t[kPages]) {
    std::fill_n(memory.get(), kSize, uint8_t(0xFF));
    // 0x3F is both slow bits plus class 15. With the null target of a new Page it makes an
    // unmapped page read as 0xFF and ignore writes.
    std::fill_n(attrs.get(), kPages, uint8_t(0x3F));
  }

  std::unique_ptr<uint8_t[]> memory;
  std::unique_ptr<Page[]> pages;
  std::unique_ptr<uint8_t[]> attrs;
  AccessTiming timing[16];
  CodeSink* code_sink = nullptr;
  Device* external_window = nullptr;

  static uint32_t page_of(uint32_t a) { return (a >> 7) & (kPages - 1); }

  // Maps [begin, end) to the page kind; device ranges take the class of their 2 MB area.
  void map(uint32_t begin, uint32_t end, uint8_t kind, Device* target, int timing_class, uint8_t slow_bits) {
    // Pages are mapped whole: begin is rounded down and a partly covered last page is included. A
    // range of 0x1F0 to 0x210 changes the pages at 0x180 and 0x200.
    for (uint32_t a = begin & ~0x7Fu; a < end; a += 128) {
      uint32_t p = page_of(a);
      // A negative class selects the area number, address bits 21 to 23: 0x400000 gives class 2.
      uint8_t cls = timing_class >= 0 ? uint8_t(timing_class) : uint8_t((a >> 21) & 7);
      pages[p] = Page{kind, target};
      // Only kKeep survives a remap; the class, the slow bits and kWatched are replaced.
      attrs[p] = uint8_t((attrs[p] & kKeep) | cls | slow_bits);
    }
  }
  void map_device(uint32_t begin, uint32_t end, Device* d, uint8_t kind = kDevice) {
    map(begin, end, kind, d, -1, kSlowRead | kSlowWrite);
  }

  uint8_t read8(uint32_t a) const {
    a &= kMask;
    uint32_t p = page_of(a);
    if (!(attrs[p] & kSlowRead)) return memory[a];
    return slow_read8(a);
  }
  uint16_t read16(uint32_t a) const {
    a &= kMask;
    // A word at page offset 0x7F has its second byte in the next page, which may be of another
    // kind, so one attribute test can't cover it.
    if ((a & 0x7F) == 0x7F || (attrs[page_of(a)] & kSlowRead)) return slow_read16(a);
    return uint16_t(memory[a] << 8 | memory[a + 1]);
  }
  uint32_t read32(uint32_t a) const {
    a &= kMask;
    if ((a & 0x7F) > 124 || (attrs[page_of(a)] & kSlowRead)) return slow_read32(a);
    return mem32(a);
  }
  void write8(uint32_t a, uint8_t v) {
    a &= kMask;
    if (!(attrs[page_of(a)] & kSlowWrite)) memory[a] = v;
    else slow_write8(a, v);
  }
  void write16(uint32_t a, uint16_t v) {
    a &= kMask;
    if ((a & 0x7F) == 0x7F || (attrs[page_of(a)] & kSlowWrite)) return slow_write16(a, v);
    memory[a] = uint8_t(v >> 8);
    memory[a + 1] = uint8_t(v);
  }
  void write32(uint32_t a, uint32_t v) {
    a &= kMask;
    if ((a & 0x7F) > 124 || (attrs[page_of(a)] & kSlowWrite)) return slow_write32(a, v);
    put32(a, v);
  }

  // The slow methods expect an address already masked by the caller and decide by page kind. Kinds
  // without a reading device use the memory array; a missing target reads as all ones.
  uint8_t slow_read8(uint32_t a) const {
    const Page& pg = pages[page_of(a)];
    if (pg.kind == kDeviceOrNone || pg.kind == kDevice) return pg.target ? pg.target->read8(a) : 0xFF;
    return memory[a];
  }
  void slow_write8(uint32_t a, uint8_t v) {
    uint32_t p = page_of(a);
    const Page& pg = pages[p];
    switch (pg.kind) {
      case kDeviceOrNone: if (pg.target) pg.target->write8(a, v); break;
      case kMemory:
        memory[a] = v;
        // The byte is stored before the sink is told, so code decoded afterwards sees the new
        // value. Cpu answers by clearing the watch and slow bits, which makes later writes fast
        // until code there is decoded again.
        if ((attrs[p] & kWatched) && code_sink) code_sink->code_line_written(a);
        break;
      case kReadOnly: break;
      // kDevice and kMemoryDeviceWrite both end here and need a non-null target. The second kind
      // still reads from the memory array.
      default: pg.target->write8(a, v); break;
    }
  }
  uint16_t slow_read16(uint32_t a) const {
    if ((a & 0x7F) != 0x7F) {
      const Page& pg = pages[page_of(a)];
      if (pg.kind == kDeviceOrNone || pg.kind == kDevice) return pg.target ? pg.target->read16(a) : 0xFFFF;
      return uint16_t(memory[a] << 8 | memory[a + 1]);
    }
    // The word straddles two pages, each byte following the rules of its own. On the 24-bit bus
    // the last address wraps: 0xFFFFFF takes its low byte from address 0.
    uint32_t b = (a + 1) & kMask;
    return uint16_t(byte_by_page(a) << 8 | byte_by_page(b));
  }
  uint32_t slow_read32(uint32_t a) const {
    if ((a & 0x7F) <= 124) {
      const Page& pg = pages[page_of(a)];
      if (pg.kind == kDeviceOrNone || pg.kind == kDevice) return pg.target ? pg.target->read32(a) : 0xFFFFFFFFu;
      return mem32(a);
    }
    uint32_t b = (a + 2) & kMask;
    // Offsets 0x7D to 0x7F remain, and the long is split into two words. At 0x7D the second word
    // straddles the page end, at 0x7E each word has its own page, and at 0x7F the first word
    // straddles.
    uint32_t hi = ((a & 0x7F) == 0x7F || (attrs[page_of(a)] & kSlowRead)) ? slow_read16(a) : mem16(a);
    uint32_t lo = ((a & 0x7F) == 0x7D || (attrs[page_of(b)] & kSlowRead)) ? slow_read16(b) : mem16(b);
    return hi << 16 | lo;
  }
  void slow_write16(uint32_t a, uint16_t v) {
    if ((a & 0x7F) != 0x7F) {
      uint32_t p = page_of(a);
      const Page& pg = pages[p];
      switch (pg.kind) {
        case kDeviceOrNone: if (pg.target) pg.target->write16(a, v); break;
        case kMemory:
          memory[a] = uint8_t(v >> 8);
          memory[a + 1] = uint8_t(v);
          if ((attrs[p] & kWatched) && code_sink) code_sink->code_line_written(a);
          break;
        case kReadOnly: break;
        default: pg.target->write16(a, v); break;
      }
      return;
    }
    uint32_t b = (a + 1) & kMask;
    byte_write_by_page(a, uint8_t(v >> 8));
    byte_write_by_page(b, uint8_t(v));
  }
  void slow_write32(uint32_t a, uint32_t v) {
    if ((a & 0x7F) <= 124) {
      uint32_t p = page_of(a);
      const Page& pg = pages[p];
      switch (pg.kind) {
        case kDeviceOrNone: if (pg.target) pg.target->write32(a, v); break;
        case kMemory:
          put32(a, v);
          if ((attrs[p] & kWatched) && code_sink) code_sink->code_line_written(a);
          break;
        case kReadOnly: break;
        default: pg.target->write32(a, v); break;
      }
      return;
    }
    uint32_t b = (a + 2) & kMask;
    if ((a & 0x7F) == 0x7F || (attrs[page_of(a)] & kSlowWrite)) slow_write16(a, uint16_t(v >> 16));
    else put16(a, uint16_t(v >> 16));
    if ((a & 0x7F) == 0x7D || (attrs[page_of(b)] & kSlowWrite)) slow_write16(b, uint16_t(v));
    else put16(b, uint16_t(v));
  }

 private:
  uint32_t mem16(uint32_t a) const { return uint32_t(memory[a] << 8 | memory[a + 1]); }
  uint32_t mem32(uint32_t a) const {
    return uint32_t(memory[a]) << 24 | uint32_t(memory[a + 1]) << 16 | uint32_t(memory[a + 2]) << 8 | memory[a + 3];
  }
  void put16(uint32_t a, uint16_t v) {
    memory[a] = uint8_t(v >> 8);
    memory[a + 1] = uint8_t(v);
  }
  void put32(uint32_t a, uint32_t v) {
    put16(a, uint16_t(v >> 16));
    put16(a + 2, uint16_t(v));
  }
  // The caller has not tested this page's attributes, so the slow bit is checked here before the
  // kind.
  uint8_t byte_by_page(uint32_t a) const {
    uint32_t p = page_of(a);
    if ((attrs[p] & kSlowRead) && (pages[p].kind == kDeviceOrNone || pages[p].kind == kDevice))
      return pages[p].target ? pages[p].target->read8(a) : 0xFF;
    return memory[a];
  }
  void byte_write_by_page(uint32_t a, uint8_t v) {
    if (attrs[page_of(a)] & kSlowWrite) slow_write8(a, v);
    else memory[a] = v;
  }
};

using Bus24 = FlatBus<24, false>;

class IoMux : public Device {
 public:
  IoMux(uint32_t window_base, uint32_t size) : base(window_base), table(size, nullptr) {}
  uint32_t base;
  std::vector<Device*> table;
  Device* fallback = nullptr;

  // Here end is inclusive, unlike in FlatBus::map, and a later call replaces the devices of an
  // earlier one. Addresses outside the window are skipped, those below base because the
  // subtraction wraps: 0xFFFDFF with base 0xFFFE00 gives index 0xFFFFFFFF.
  void place(uint32_t begin, uint32_t end, Device* d) {
    for (uint32_t a = begin; a <= end; ++a)
      if (a - base < table.size()) table[a - base] = d;
  }
  uint8_t read8(uint32_t a) override;
  void write8(uint32_t a, uint8_t v) override;
  uint16_t read16(uint32_t a) override;
  void write16(uint32_t a, uint16_t v) override;
  uint32_t read32(uint32_t a) override;
  void write32(uint32_t a, uint32_t v) override;

 private:
  Device* at(uint32_t a) const {
    uint32_t i = a - base;
    return i < table.size() ? table[i] : nullptr;
  }
};

class Scheduler {
 public:
  using Callback = void (*)(void* context, uint64_t due, uint64_t now);
  using Hook = void (*)(void* user, uint64_t due);
  struct Event {
    uint64_t due;
    uint32_t id;
    Callback callback;
    void* context;
  };
  std::vector<Event> events;
  uint32_t next_id = 1;
  Hook hook = nullptr;
  void* hook_user = nullptr;

  uint32_t schedule(uint64_t due, Callback cb, void* context);
  void run_due(uint64_t now);
  void drop_cancelled();
  // Clears the callback of the event with this id (0 does nothing).
  void cancel(uint32_t id);
  // Relies on the event with the lowest due time standing at the front of the vector. An empty
  // queue gives the greatest value, so a minimum taken with it is unaffected.
  uint64_t first_due() const { return events.empty() ? UINT64_MAX : events.front().due; }

 private:
  void pop();
};

}  // namespace emu
