// Compiled ESP kernels against the interpreter: random and fixed programs,
// every word of the chip state compared after each frame, frame after frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core_program_walk.hpp"
#include "esp/dispatcher.h"
#include "esp/jit/emitter.h"
#include "esp_test.hpp"
#include "jit/jit_test.hpp"
#include "support/env_var.hpp"

namespace {

using esp_test::control;
using esp_test::word;

template <int N>
using Emitter = esp::JitEmitter<esp::HostIsa<N>>;

// The external-memory unit's latches and timing, which the next frame goes on from.
template <int N>
std::string eramLatchDifference(const esp::EramRuntime<N>& a, const esp::EramRuntime<N>& b) {
#define ESP_FIELD(f) \
  if (a.f != b.f) return "eram " #f " " + std::to_string(a.f) + " vs " + std::to_string(b.f);
  ESP_FIELD(readPacked) ESP_FIELD(fetchLatch) ESP_FIELD(writePacked) ESP_FIELD(address) ESP_FIELD(addressOffset)
  ESP_FIELD(highBank) ESP_FIELD(offsetBits) ESP_FIELD(writeLatch) ESP_FIELD(dataClock) ESP_FIELD(startClock)
  ESP_FIELD(transferStart) ESP_FIELD(busyUntil) ESP_FIELD(transferOp) ESP_FIELD(addressOp)
  ESP_FIELD(transferActive) ESP_FIELD(addressActive) ESP_FIELD(transferChained) ESP_FIELD(addressChained)
  ESP_FIELD(lowAddress) ESP_FIELD(wordLatch) ESP_FIELD(pendingOp) ESP_FIELD(readData)
#undef ESP_FIELD
  return "";
}

template <int N>
bool eramIdle(const esp::EramRuntime<N>& e) {
  return N == 0 || (e.idle() && e.busyUntil <= e.clock);
}

// Runs `frames` frames of a kernel beside the interpreter on copies of one
// chip; returns "" or the first difference.
template <int N>
std::string compareFrames(esp::Interpreter<N>& ref, esp::Interpreter<N>& jit, esp::Kernel kernel, uint32_t clocks,
                          int frames, int& compared) {
  for (int f = 0; f < frames; ++f) {
    // A frame that ends with a jump or skip pending, or an external-memory
    // access running, starts the next one in the interpreter.
    if (!ref.batchedFrameReady() || !jit.batchedFrameReady() || !eramIdle(ref.runtime->eram))
      return f == 0 ? "frame 0 cannot run compiled" : "";
    ++compared;
    ref.runSequential(clocks);
    esp::JitFrame frame = esp::makeJitFrame(jit);
    kernel(&frame, clocks);
    jit.finishBatchedFrame(clocks);
    std::string d = esp_test::stateDifference(*ref.runtime, *jit.runtime);
    if (d.empty()) d = eramLatchDifference(ref.runtime->eram, jit.runtime->eram);
    if (!d.empty()) return "frame " + std::to_string(f) + ": " + d;
    ref.sync();
    jit.sync();
  }
  return "";
}

template <int N>
void compareRandomPrograms(uint32_t seed, int programs, uint32_t clocks, int frames) {
  std::mt19937 rng(seed);
  int compiled = 0, compared = 0;
  for (int p = 0; p < programs; ++p) {
    auto ref = esp_test::makeChip<N>();
    auto jit = esp_test::makeChip<N>();
    uint8_t reg3 = uint8_t(0x44 | ((rng() % 4) ? 0x10 : 0));
    uint8_t reg5 = 0;
    if constexpr (N > 0) {
      static constexpr uint8_t kModes[] = {0x00, 0x20, 0x40, 0x60};
      reg3 = uint8_t(kModes[rng() % 4] | ((rng() & 1) ? 0x10 : 0));
      reg5 = uint8_t((rng() % 3 == 0) ? 0x10 : 0);
    }
    for (auto* c : {ref.get(), jit.get()}) {
      c->hostWrite(0x2003, reg3);
      c->hostWrite(0x2005, reg5);
    }
    for (uint32_t k = 0; k < 2; ++k) {
      uint32_t jumps = 0;
      for (uint32_t i = 0; i < 768; ++i) {
        const uint32_t w = esp_test::randomWord(rng, k, i, jumps, N > 0);
        ref->setWord(k << 10 | i, w);
        jit->setWord(k << 10 | i, w);
      }
    }
    ref->flushSchedule();
    jit->flushSchedule();
    const esp::Kernel kernel = Emitter<N>::compile(esp_test::testRuntime(), esp_test::snapshotOf(*ref), clocks);
    if (!kernel) continue;
    ++compiled;
    for (int d = 0; d < 2; ++d) {
      esp_test::randomData(*ref, rng);
      auto& e = ref->runtime->eram;
      for (int i = 0; i < 64 && !eramIdle(e); ++i) e.clockStep(0, false, true);
      *jit->runtime = *ref->runtime;
      for (int k = 0; k < 2; ++k) jit->lastWritten[k] = ref->lastWritten[k];
      const std::string diff = compareFrames(*ref, *jit, kernel, clocks, frames, compared);
      EXPECT_EQ(diff, "") << "N " << N << " program " << p << " data " << d << " seed " << seed << " clocks " << clocks;
      if (!diff.empty()) break;
    }
    esp_test::testRuntime().release(kernel);
  }
  // Some random programs have more control states than a kernel may take.
  EXPECT_GE(compiled, programs / 2) << "N " << N;
  EXPECT_GE(compared, 2 * compiled) << "N " << N;
}

TEST(EspCompile, RandomProgramsMatchTheInterpreter) {
  compareRandomPrograms<0>(21, 4, 384, 3);
  compareRandomPrograms<0>(25, 2, 768, 2);
  compareRandomPrograms<0>(23, 1, 760, 2);
}

TEST(EspCompile, RandomProgramsOfExternalMemoryChipsMatchTheInterpreter) {
  compareRandomPrograms<17>(31, 2, 384, 2);
  compareRandomPrograms<19>(33, 2, 768, 2);
}

}  // namespace

namespace {

// Fixed programs of core 1 on an external-memory chip, one per access shape.
struct EramCase {
  const char* name;
  uint8_t reg3, reg5;
  std::vector<std::pair<uint32_t, uint32_t>> words;  // flat word address, word
  int compiledFrames = 3;  // an access still running at a frame's end hands the next frames to the interpreter
};

TEST(EspCompile, ExternalMemoryAccessesMatchTheInterpreter) {
  const uint32_t mac = word(4, 20, 0, 0x40);
  const uint32_t store = word(6, 30, 0, 0x40);
  auto op = [](uint32_t w, uint32_t eramOp) { return w | eramOp << 23; };
  const EramCase cases[] = {
      {"compressed read", 0x40, 0, {{1024 + 10, op(mac, 0x08)}, {1024 + 11, op(mac, 3)}, {1024 + 30, control(0xcc, 0)}}},
      {"compressed write", 0x40, 0,
       {{1024 + 5, control(0xcb, 0)}, {1024 + 10, op(store, 0x10)}, {1024 + 12, op(mac, 5)}, {1024 + 40, op(mac, 0x08)}}},
      {"raw read and write", 0x00, 0, {{1024 + 10, op(mac, 0x10)}, {1024 + 30, op(mac, 0x08)}, {1024 + 50, control(0xcc, 0)}}},
      {"halves of 12 bits", 0x20, 0, {{1024 + 10, op(mac, 0x10)}, {1024 + 30, op(mac, 0x08)}, {1024 + 50, control(0xcc, 0)}}},
      {"chained reads", 0x40, 0, {{1024 + 10, op(mac, 0x08)}, {1024 + 15, op(mac, 0x08)}, {1024 + 20, op(mac, 0x18)}}},
      {"long accesses", 0x60, 0x10, {{1024 + 10, op(mac, 0x08)}, {1024 + 30, op(mac, 0x10)}, {1024 + 60, control(0xcc, 0)}}},
      // An indexed read whose fields 0x01, 0x01 (offset 0x21) take base groups 0 and 1 from the offset
      // register loaded before it; then a plain read.
      {"indexed read", 0x40, 0,
       {{1024 + 5, control(0xc7, 0)}, {1024 + 10, op(mac, 0x18)}, {1024 + 11, op(mac, 1)}, {1024 + 12, op(mac, 1)},
        {1024 + 40, op(mac, 0x08)}, {1024 + 60, control(0xcc, 0)}}},
      // Fields 0x01, 0x08 set bit 8 of the offset: the high bank, which the next plain access adds.
      {"indexed read into the high bank", 0x20, 0,
       {{1024 + 5, control(0xc7, 0)}, {1024 + 10, op(mac, 0x18)}, {1024 + 11, op(mac, 1)}, {1024 + 12, op(mac, 8)},
        {1024 + 40, op(mac, 0x08)}, {1024 + 60, op(store, 0x10)}, {1024 + 90, control(0xcc, 0)}}},
      {"raw indexed read", 0x00, 0,
       {{1024 + 5, control(0xc7, 0)}, {1024 + 10, op(mac, 0x18)}, {1024 + 11, op(mac, 3)}, {1024 + 40, op(mac, 0x10)},
        {1024 + 70, control(0xcc, 0)}}},
      // An unchained compressed read 12 clocks after the one before keeps the read registers at the end of
      // its address phase, one 13 clocks after takes the byte fetched from its own address: here that end is
      // the frame's last clock.
      {"a compressed read 12 clocks after another", 0x40, 0,
       {{1024 + 366, op(mac, 0x08)}, {1024 + 378, op(mac, 0x08)}, {1024 + 379, op(mac, 5)}}, 1},
      {"a compressed read 13 clocks after another", 0x40, 0,
       {{1024 + 365, op(mac, 0x08)}, {1024 + 378, op(mac, 0x08)}, {1024 + 379, op(mac, 5)}}, 1},
  };
  std::mt19937 rng(5);
  for (const EramCase& c : cases) {
    auto ref = esp_test::makeChip<17>();
    auto jit = esp_test::makeChip<17>();
    for (auto* chip : {ref.get(), jit.get()}) {
      chip->hostWrite(0x2003, c.reg3);
      chip->hostWrite(0x2005, c.reg5);
      for (const auto& [a, w] : c.words) chip->setWord(a, w);
      chip->flushSchedule();
    }
    const esp::Kernel kernel = Emitter<17>::compile(esp_test::testRuntime(), esp_test::snapshotOf(*ref), 384);
    ASSERT_NE(kernel, nullptr) << c.name;
    esp_test::randomData(*ref, rng);
    for (auto& x : ref->runtime->eram.data) x = int32_t(rng()) >> 8;
    for (size_t i = 0; i < ref->runtime->eram.packed.size(); ++i) ref->runtime->eram.packed[i] = uint16_t(esp::packEram(ref->runtime->eram.data[i]));
    *jit->runtime = *ref->runtime;
    int compared = 0;
    EXPECT_EQ(compareFrames(*ref, *jit, kernel, 384, 3, compared), "") << c.name;
    EXPECT_EQ(compared, c.compiledFrames) << c.name;
    esp_test::testRuntime().release(kernel);
  }
}

// Latches and read-register updates that a later one overwrites before
// anything reads them are left out of the kernel, which still leaves every
// latch and memory word as the interpreter does.
TEST(EspCompile, ExternalMemoryUpdatesNobodyReadsAreLeftOut) {
  const uint32_t mac = word(4, 20, 0, 0x40);
  const uint32_t store = word(6, 30, 0, 0x40);
  auto op = [](uint32_t w, uint32_t eramOp) { return w | eramOp << 23; };
  struct Case {
    EramCase eram;
    bool leavesOut;
  };
  const Case cases[] = {
      // the first read's latches and read register are replaced by the second's
      {{"two compressed reads", 0x40, 0, {{1024 + 10, op(mac, 0x08)}, {1024 + 40, op(mac, 0x08)}}}, true},
      // a write's data latch is replaced at the next access's address end
      {{"a compressed write, then a read", 0x40, 0, {{1024 + 10, op(store, 0x10)}, {1024 + 40, op(mac, 0x08)}}}, true},
      {{"halves of 12 bits: two reads", 0x20, 0, {{1024 + 10, op(mac, 0x08)}, {1024 + 40, op(mac, 0x08)}}}, true},
      // one read whose latches the frame's end keeps, in raw mode
      {{"one raw read", 0x00, 0, {{1024 + 10, op(mac, 0x08)}}}, false},
  };
  std::mt19937 rng(9);
  for (const Case& k : cases) {
    const EramCase& c = k.eram;
    SCOPED_TRACE(c.name);
    auto ref = esp_test::makeChip<17>();
    auto jit = esp_test::makeChip<17>();
    for (auto* chip : {ref.get(), jit.get()}) {
      chip->hostWrite(0x2003, c.reg3);
      chip->hostWrite(0x2005, c.reg5);
      for (const auto& [a, w] : c.words) chip->setWord(a, w);
      chip->flushSchedule();
    }
    const esp::ProgramSnapshot s = esp_test::snapshotOf(*ref);
    {
      esp::ProgramSnapshot decoded = s;
      decoded.instructions.resize(2048);
      for (uint32_t i = 0; i < 2048; ++i) decoded.instructions[i].decode(decoded.programWords[i >> 10][i & 1023]);
      asmjit::CodeHolder code;
      code.init(esp_test::testRuntime().environment());
      Emitter<17> emitter(code, decoded, 384);
      emitter.emit();
      EXPECT_EQ(emitter.eramUpdatesLeftOut() > 0, k.leavesOut) << emitter.eramUpdatesLeftOut();
    }
    const esp::Kernel kernel = Emitter<17>::compile(esp_test::testRuntime(), s, 384);
    ASSERT_NE(kernel, nullptr);
    esp_test::randomData(*ref, rng);
    for (auto& x : ref->runtime->eram.data) x = int32_t(rng()) >> 8;
    for (size_t i = 0; i < ref->runtime->eram.packed.size(); ++i)
      ref->runtime->eram.packed[i] = uint16_t(esp::packEram(ref->runtime->eram.data[i]));
    *jit->runtime = *ref->runtime;
    int compared = 0;
    EXPECT_EQ(compareFrames(*ref, *jit, kernel, 384, 3, compared), "");
    EXPECT_EQ(compared, 3);
    esp_test::testRuntime().release(kernel);
  }
}

// A compressed write packs writeData in the compiled code without a loop:
// values at the edges of each exponent must pack, store and read back as the
// interpreter's packing does.
TEST(EspCompile, CompressedWritesPackAtTheExponentEdges) {
  const uint32_t store = word(6, 30, 0, 0x40);
  const uint32_t mac = word(4, 20, 0, 0x40);
  auto op = [](uint32_t w, uint32_t eramOp) { return w | eramOp << 23; };
  const int32_t values[] = {0,       -1,      0x1fff0,  0x1ffff,   0x20000,   -0x20000, -0x20001, 0x7ffff,
                            0x80000, 0x1fffff, 0x200000, -0x200001, 0x7fffff, -0x800000, 0x123456};
  std::mt19937 rng(9);
  for (const int32_t v : values) {
    auto ref = esp_test::makeChip<17>();
    auto jit = esp_test::makeChip<17>();
    for (auto* chip : {ref.get(), jit.get()}) {
      chip->hostWrite(0x2003, 0x40);
      chip->hostWrite(0x2005, 0);
      // A write at step 10 and a read of the same address at step 40.
      chip->setWord(1024 + 10, op(store, 0x10));
      chip->setWord(1024 + 40, op(mac, 0x08));
      chip->setWord(1024 + 60, control(0xcc, 0));
      chip->flushSchedule();
    }
    const esp::Kernel kernel = Emitter<17>::compile(esp_test::testRuntime(), esp_test::snapshotOf(*ref), 384);
    ASSERT_NE(kernel, nullptr);
    esp_test::randomData(*ref, rng);
    ref->runtime->eram.writeData = v;
    *jit->runtime = *ref->runtime;
    int compared = 0;
    EXPECT_EQ(compareFrames(*ref, *jit, kernel, 384, 1, compared), "") << std::hex << v;
    EXPECT_EQ(jit->runtime->eram.writePacked, uint16_t(esp::packEram(v))) << std::hex << v;
    esp_test::testRuntime().release(kernel);
  }
}

}  // namespace

namespace {

// The chip as the board holds it: after its program settles it compiles it
// with this build's code generator and runs the kernels, frame for frame
// what an interpreting chip computes.
template <int N>
void dispatcherRunsCompiledFrames(uint32_t seed) {
  auto chip = std::make_unique<esp::Dispatcher<N>>();
  auto reference = esp_test::makeChip<N>();
  chip->setBackgroundCompile(false);
  chip->setExternalClockPresent(true);
  std::mt19937 rng(seed);
  for (uint32_t k = 0; k < 2; ++k) {
    uint32_t jumps = 2;  // no jumps: every frame may run compiled
    // Steps 320 on stay empty, so that every frame ends with the skip pipeline drained.
    for (uint32_t i = 0; i < 320; ++i) {
      uint32_t w = esp_test::randomWord(rng, k, i, jumps, N > 0);
      chip->writePMem32(uint16_t(k << 10 | i), w);
      reference->setWord(k << 10 | i, w);
    }
  }
  reference->flushSchedule();
  for (uint32_t i = 0; i < 512; ++i) {
    const int32_t v = int32_t(rng()) >> 9;
    chip->runtime().core[0].iram[i] = reference->runtime->core[0].iram[i] = v;
    chip->runtime().core[1].iram[i] = reference->runtime->core[1].iram[i] = v / 3;
    chip->runtime().gram[i] = reference->runtime->gram[i] = v / 5;
  }
  for (int f = 0; f < 80; ++f) {
    // A compiled frame runs core 1 first, then core 0, as the interpreter's
    // sequential frame does; interpreted ones run the cores clock by clock.
    const uint64_t compiled = chip->statistics().compiledFrames;
    chip->runProgram(384);
    chip->sync();
    if (chip->statistics().compiledFrames != compiled)
      reference->runSequential(384);
    else
      reference->runProgram(384);
    reference->sync();
    std::string d = esp_test::stateDifference(*reference->runtime, chip->runtime());
    if (d.empty()) d = eramLatchDifference(reference->runtime->eram, chip->runtime().eram);
    ASSERT_EQ(d, "") << "N " << N << " frame " << f << (chip->statistics().compiledFrames != compiled ? " compiled" : "");
  }
  const auto& st = chip->statistics();
  EXPECT_EQ(st.adoptedPrograms, 1u) << "N " << N << " requests " << st.compileRequests << " failed " << st.failedCompiles;
  EXPECT_GE(st.compiledFrames, 4u) << "N " << N << " interpreted " << st.interpretedFrames;
}

TEST(EspCompile, TheDispatcherRunsCompiledFramesAsTheInterpreterWould) {
  dispatcherRunsCompiledFrames<0>(41);
  dispatcherRunsCompiledFrames<19>(42);
}

// Frames too long for a kernel give none; the assembly listings of successive
// compiles carry rising serial numbers and the clock count.
TEST(EspCompile, ClockLimitAndListings) {
  esp::ProgramSnapshot s;
  s.programWords[0][3] = word(1, 0x10, 0, 0x40);
  EXPECT_EQ(Emitter<0>::compile(esp_test::testRuntime(), s, 769), nullptr);
  char folder[] = "/tmp/esp-listings-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  esp::Kernel a, b;
  {
    const testenv::Scoped dump("ESP_JIT_DUMP", std::string(folder));
    a = Emitter<18>::compile(esp_test::testRuntime(), s, 768);
    b = Emitter<18>::compile(esp_test::testRuntime(), s, 384);
  }
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].ends_with("_clocks768.asm")) << names[0];
  EXPECT_TRUE(names[1].ends_with("_clocks384.asm")) << names[1];
  EXPECT_LT(names[0].substr(0, 11), names[1].substr(0, 11));
  EXPECT_GT(std::filesystem::file_size(std::filesystem::path(folder) / names[0]), 100u);
  std::filesystem::remove_all(folder);
  esp_test::testRuntime().release(a);
  esp_test::testRuntime().release(b);
}

// A core's code loads the pointer to its program words only when something
// reads them: a tail, core 1's external-memory accesses, or a subop 6 whose
// product counts. Every kernel here still runs as the interpreter does.
template <int N>
std::pair<bool, bool> loadsWords(esp::ProgramSnapshot s, uint32_t clocks) {
  s.instructions.resize(2048);
  for (uint32_t i = 0; i < 2048; ++i) s.instructions[i].decode(s.programWords[i >> 10][i & 1023]);
  asmjit::CodeHolder code;
  code.init(esp_test::testRuntime().environment());
  Emitter<N> emitter(code, s, clocks);
  emitter.emit();
  return {emitter.loadsProgramWords(0), emitter.loadsProgramWords(1)};
}

TEST(EspCompile, ProgramWordsAreLoadedOnlyWhereRead) {
  const uint32_t subop6 = control(0xc6, 0x40);  // valid control form, subop 6
  const uint32_t loadMac = word(1, 0x10, 0, 0x40);
  struct Case {
    const char* name;
    int n;
    uint32_t clocks;
    std::vector<std::pair<uint32_t, uint32_t>> words;  // flat word address, word
    bool core0, core1;
  };
  const Case cases[] = {
      {"no-operations", 0, 384, {}, false, false},
      {"a frame with a tail", 0, 760, {}, true, true},
      {"subop 6 whose sum reaches the frame end", 0, 384, {{5, subop6}}, true, false},
      {"subop 6 whose sum a load replaces", 0, 384, {{5, subop6}, {6, loadMac}}, false, false},
      {"subop 6 in core 1", 0, 384, {{1024 + 5, subop6}}, false, true},
      {"an external-memory read of core 1", 17, 384, {{1024 + 10, word(0, 20, 0, 0x40) | 0x08u << 23}}, false, true},
      {"the same words on a chip without external memory", 0, 384, {{1024 + 10, word(0, 20, 0, 0x40) | 0x08u << 23}},
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    esp::ProgramSnapshot s;
    for (const auto& [a, w] : c.words) s.programWords[a >> 10][a & 1023] = w;
    const auto loads = c.n == 17 ? loadsWords<17>(s, c.clocks) : loadsWords<0>(s, c.clocks);
    EXPECT_EQ(loads.first, c.core0);
    EXPECT_EQ(loads.second, c.core1);
    // The kernel compiles and leaves the chip as the interpreter does.
    auto check = [&](auto ref, auto jit, auto compile) {
      for (auto* chip : {ref.get(), jit.get()}) {
        for (const auto& [a, w] : c.words) chip->setWord(a, w);
        chip->flushSchedule();
      }
      const esp::Kernel kernel = compile(esp_test::snapshotOf(*ref));
      ASSERT_NE(kernel, nullptr);
      std::mt19937 rng(7);
      esp_test::randomData(*ref, rng);
      *jit->runtime = *ref->runtime;
      int compared = 0;
      EXPECT_EQ(compareFrames(*ref, *jit, kernel, c.clocks, 2, compared), "");
      EXPECT_GE(compared, 1);
      esp_test::testRuntime().release(kernel);
    };
    if (c.n == 17)
      check(esp_test::makeChip<17>(), esp_test::makeChip<17>(),
            [&](const esp::ProgramSnapshot& p) { return Emitter<17>::compile(esp_test::testRuntime(), p, c.clocks); });
    else
      check(esp_test::makeChip<0>(), esp_test::makeChip<0>(),
            [&](const esp::ProgramSnapshot& p) { return Emitter<0>::compile(esp_test::testRuntime(), p, c.clocks); });
  }
}

}  // namespace
