// The paged bus, the I/O multiplexer and the event queue.
#include "h8300h/bus.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

// Records every access it serves.
struct Probe : emu::Device {
  // Addresses and values are logged in decimal, so the expectations below spell 0x200001 as
  // 2097153 and 0xBEEF as 48879.
  std::vector<std::string> log;
  // Byte reads return this, while word reads return a fixed 0x1234. The result alone therefore
  // tells a whole word access from two byte reads, which would give 0x5A5A.
  uint8_t value = 0x5A;
  uint8_t read8(uint32_t a) override {
    log.push_back("r8 " + std::to_string(a));
    return value;
  }
  void write8(uint32_t a, uint8_t v) override { log.push_back("w8 " + std::to_string(a) + "=" + std::to_string(v)); }
  uint16_t read16(uint32_t a) override {
    log.push_back("r16 " + std::to_string(a));
    return 0x1234;
  }
  void write16(uint32_t a, uint16_t v) override { log.push_back("w16 " + std::to_string(a) + "=" + std::to_string(v)); }
};

// Keeps only the addresses of reported writes; the timing callbacks are ignored.
struct Sink : emu::CodeSink {
  std::vector<uint32_t> lines;
  void code_line_written(uint32_t a) override { lines.push_back(a); }
  void code_timing_changed() override {}
  void code_class_timing_changed(uint32_t) override {}
};

TEST(H8300hBus, PagesReadAndWriteByTheirKind) {
  auto bus = std::make_unique<emu::Bus24>();
  Probe dev;
  EXPECT_EQ(bus->read8(0x100), 0xFF) << "unmapped pages read all ones";
  EXPECT_EQ(bus->read32(0x100), 0xFFFFFFFFu);
  bus->map(0x1000, 0x1100, emu::kMemory, nullptr, 0, 0);
  bus->write32(0x1000, 0xA1B2C3D4);
  EXPECT_EQ(bus->read16(0x1002), 0xC3D4);
  EXPECT_EQ(bus->memory[0x1000], 0xA1) << "big-endian";
  bus->map(0x1100, 0x1180, emu::kReadOnly, nullptr, 0, emu::kSlowWrite);
  // Storing straight into the array bypasses the page's kind, which gives the read-only page a
  // known content.
  bus->memory[0x1100] = 7;
  bus->write8(0x1100, 9);
  EXPECT_EQ(bus->read8(0x1100), 7) << "read-only pages drop writes";
  bus->map_device(0x200000, 0x200080, &dev);
  EXPECT_EQ(bus->attrs[emu::Bus24::page_of(0x200000)] & 15, 1) << "class of the 2 MB area";
  EXPECT_EQ(bus->read8(0x200001), 0x5A);
  bus->write16(0x200002, 0xBEEF);
  EXPECT_EQ(bus->read16(0x200004), 0x1234);
  EXPECT_EQ(dev.log, (std::vector<std::string>{"r8 2097153", "w16 2097154=48879", "r16 2097156"}))
      << "a device sees the full address";
}

TEST(H8300hBus, WordsAcrossAPageEndGoByteByByteEachByItsPage) {
  auto bus = std::make_unique<emu::Bus24>();
  Probe dev;
  bus->map(0x1000, 0x1080, emu::kMemory, nullptr, 0, 0);
  bus->map_device(0x1080, 0x1100, &dev);
  bus->memory[0x107F] = 0x11;
  // 0x107F is the last byte of the memory page. The high byte 0x11 comes from memory and the low
  // byte 0x5A from the device's byte read at 0x1080.
  EXPECT_EQ(bus->read16(0x107F), 0x115A);
  bus->memory[0x107D] = 0x22;
  bus->memory[0x107E] = 0x33;
  EXPECT_EQ(bus->read32(0x107D), 0x2233115Au) << "two halves: memory word, then a split word";
  // The reads above already logged byte accesses at 0x1080, so the log has to start empty for the
  // write check.
  dev.log.clear();
  bus->write32(0x107E, 0x01020304);
  EXPECT_EQ(bus->memory[0x107E], 0x01);
  EXPECT_EQ(bus->memory[0x107F], 0x02);
  // The long splits into words at 0x107E and 0x1080. The second lies wholly in the device page, so
  // it arrives as one word write: 0x0304 = 772 at 4224.
  EXPECT_EQ(dev.log, (std::vector<std::string>{"w16 4224=772"}));
}

TEST(H8300hBus, WatchedMemoryReportsWritesIntoCode) {
  auto bus = std::make_unique<emu::Bus24>();
  Sink sink;
  bus->code_sink = &sink;
  bus->map(0x1000, 0x1100, emu::kMemory, nullptr, 0, 0);
  bus->write8(0x1000, 1);
  EXPECT_TRUE(sink.lines.empty());
  // OR-ing keeps the kind and class that map() stored for the page and adds only the flags.
  bus->attrs[emu::Bus24::page_of(0x1000)] |= emu::kWatched | emu::kSlowWrite;
  bus->write8(0x1001, 2);
  bus->write16(0x1010, 3);
  // The sink gets the exact address written, and a word write is reported once.
  EXPECT_EQ(sink.lines, (std::vector<uint32_t>{0x1001, 0x1010}));
  EXPECT_EQ(bus->read16(0x1010), 3);
}

TEST(H8300hIoMux, RoutesByteWordAndLongAccesses) {
  Probe a, b, fallback;
  fallback.value = 0x77;
  emu::IoMux mux(0xFFFF00, 256);
  // Both bounds are inclusive, unlike the end address of Bus24::map: 0xFFFF23 still belongs to a,
  // and 0xFFFF24 is free for b.
  mux.place(0xFFFF20, 0xFFFF23, &a);
  mux.place(0xFFFF24, 0xFFFF24, &b);
  EXPECT_EQ(mux.read8(0xFFFF10), 0xFF) << "nothing and no fallback";
  mux.fallback = &fallback;
  EXPECT_EQ(mux.read16(0xFFFF20), 0x1234) << "one device whole";
  EXPECT_EQ(mux.read16(0xFFFF23), 0x5A5A) << "two devices: split";
  EXPECT_EQ(mux.read16(0xFFFF10), 0x1234) << "neither byte placed: the fallback whole";
  // The high byte 0x5A is b's and the low byte 0x77 is the fallback's.
  EXPECT_EQ(mux.read16(0xFFFF24), 0x5A77) << "a device and an empty entry: split";
  EXPECT_EQ(mux.read8(0xFFFE00), 0x77) << "below the window: the fallback";
  a.log.clear();
  mux.write32(0xFFFF20, 0x01020304);
  // The long goes out as two words, high half first: 0x0102 = 258, then 0x0304 = 772 two bytes
  // further on.
  EXPECT_EQ(a.log, (std::vector<std::string>{"w16 16776992=258", "w16 16776994=772"}));
}

struct Recorder {
  std::vector<std::string> runs;
  // While this is null, note() only records and queues nothing.
  emu::Scheduler* s = nullptr;
};

void note(void* ctx, uint64_t due, uint64_t now) {
  auto* r = static_cast<Recorder*>(ctx);
  r->runs.push_back(std::to_string(due) + "@" + std::to_string(now));
  // Queues a follow-up from inside a running callback. Only due time 10 triggers it, so the event
  // at 12 doesn't queue another.
  if (due == 10 && r->s) r->s->schedule(12, note, ctx);
}

TEST(H8300hScheduler, RunsEventsInTimeThenIdOrder) {
  emu::Scheduler s;
  Recorder r;
  r.s = &s;
  std::vector<uint64_t> earlier;
  s.hook = [](void* user, uint64_t due) { static_cast<std::vector<uint64_t>*>(user)->push_back(due); };
  s.hook_user = &earlier;
  const uint32_t a = s.schedule(20, note, &r);
  const uint32_t b = s.schedule(10, note, &r);
  const uint32_t c = s.schedule(20, note, &r);
  const uint32_t d = s.schedule(15, note, &r);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(c, 3u);
  // 20 is first in an empty queue and 10 comes before it; the second 20 and the 15 are both later
  // than 10, so they stay silent.
  EXPECT_EQ(earlier, (std::vector<uint64_t>{20, 10})) << "the hook hears only of new first events";
  s.cancel(d);
  s.run_due(12);
  EXPECT_EQ(r.runs, (std::vector<std::string>{"10@12", "12@12"})) << "an event queued for now runs in the same call";
  s.run_due(100);
  EXPECT_EQ(r.runs, (std::vector<std::string>{"10@12", "12@12", "20@100", "20@100"}));
  EXPECT_TRUE(s.events.empty()) << "the cancelled event was dropped";
  (void)b;
}

TEST(H8300hScheduler, CancelledEventsLeaveOnlyFromTheTop) {
  emu::Scheduler s;
  Recorder r;
  const uint32_t a = s.schedule(5, note, &r);
  s.schedule(50, note, &r);
  const uint32_t c = s.schedule(60, note, &r);
  s.cancel(c);
  EXPECT_EQ(s.events.size(), 3u) << "deep in the heap it stays";
  s.cancel(a);
  s.drop_cancelled();
  // Dropping stops at the first live event: the one due at 50 is now on top, and the cancelled one
  // due at 60 still sits beneath it.
  EXPECT_EQ(s.events.size(), 2u);
  EXPECT_EQ(s.first_due(), 50u);
  s.run_due(1000);
  EXPECT_EQ(r.runs, (std::vector<std::string>{"50@1000"}));
}

// Many events over a few due times, queued in a scrambled order: they run by
// due time and, within one due time, in the order they were queued.
TEST(H8300hScheduler, EqualDueTimesRunInTheOrderTheyWereQueued) {
  emu::Scheduler s;
  // Collects due time and queue index of each event as it runs, in the same shape as the expected
  // list.
  struct Ran {
    std::vector<std::pair<uint64_t, int>> order;
  } ran;
  struct Tag {
    Ran* ran;
    int n;
  };
  // Sized up front because the scheduler is handed pointers to the elements; growing the vector
  // later could move them and leave those pointers dangling.
  std::vector<Tag> tags(60);
  std::vector<std::pair<uint64_t, int>> want;
  // A fixed seed makes the scrambled order the same on each run.
  uint32_t seed = 7;
  for (int i = 0; i < 60; ++i) {
    seed = seed * 1664525u + 1013904223u;
    // The top four bits modulo 4 choose one of 100, 110, 120 and 130. The first round has 3 in
    // those bits, so it is due at 130. Sixty events over four times guarantee many ties.
    const uint64_t due = 100 + (seed >> 28) % 4 * 10;
    tags[i] = Tag{&ran, i};
    s.schedule(due, [](void* c, uint64_t due, uint64_t) {
      auto* t = static_cast<Tag*>(c);
      t->ran->order.emplace_back(due, t->n);
    }, &tags[i]);
    want.emplace_back(due, i);
  }
  // The sort must be stable: it compares due times only, and equal ones have to keep their queue
  // order.
  std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.first < b.first; });
  s.run_due(1000);
  EXPECT_EQ(ran.order, want);
}

}  // namespace

namespace {
// Serves only bytes, so every wider access goes through the default splits.
struct ByteProbe : emu::Device {
  // Shared by several probes, so accesses to different devices land in one list and their relative
  // order can be checked.
  std::vector<uint32_t>* order;
  explicit ByteProbe(std::vector<uint32_t>* o) : order(o) {}
  uint8_t read8(uint32_t a) override {
    order->push_back(a);
    // The low address byte as the value shows which address supplied which byte of a wider result.
    return uint8_t(a);
  }
  void write8(uint32_t a, uint8_t) override { order->push_back(a); }
};

// A split access reads its bytes from the lowest address up, as the H8 does,
// so a device whose reads have side effects sees them in address order.
TEST(H8300hBus, SplitReadsGoFromTheLowestAddressUp) {
  std::vector<uint32_t> order;
  ByteProbe a(&order), b(&order);
  EXPECT_EQ(a.read32(0x100), 0x00010203u);
  EXPECT_EQ(order, (std::vector<uint32_t>{0x100, 0x101, 0x102, 0x103})) << "device defaults";

  order.clear();
  emu::IoMux mux(0xFFFF00, 256);
  mux.place(0xFFFF20, 0xFFFF20, &a);
  mux.place(0xFFFF21, 0xFFFF23, &b);
  // The first word straddles a and b, so the mux splits it; the second lies wholly within b.
  EXPECT_EQ(mux.read32(0xFFFF20), 0x20212223u);
  EXPECT_EQ(order, (std::vector<uint32_t>{0xFFFF20, 0xFFFF21, 0xFFFF22, 0xFFFF23})) << "the mux's splits";

  order.clear();
  auto bus = std::make_unique<emu::Bus24>();
  bus->map_device(0x1000, 0x1080, &a);
  bus->map_device(0x1080, 0x1100, &b);
  // Each half fits in one page here, with the word at 0x107E going to a and the word at 0x1080 to
  // b.
  EXPECT_EQ(bus->read32(0x107E), 0x7E7F8081u);
  EXPECT_EQ(order, (std::vector<uint32_t>{0x107E, 0x107F, 0x1080, 0x1081})) << "a long across a page end";
}
}  // namespace
