// The dispatcher's compile side: after 64 frames of an unchanged program it
// asks its worker for a kernel and runs it from the frame it adopts it in,
// falls back to the interpreter when the program's structure or the memory
// settings change, keeps a failed compile so that it is not asked for again,
// and never runs a kernel in a frame longer than one may be, or with the
// interpreter engine chosen. The
// code generator is stood in for by kernels that run the interpreter's own
// frame order, so every frame is compared with an interpreter-only chip.
#include "esp/dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "esp_test.hpp"

namespace {

using esp::Dispatcher;
using esp_test::word;

// The chip the stand-in kernels run; one test at a time sets it.
template <int N>
struct KernelRig {
  static inline esp::Interpreter<N>* chip = nullptr;
  static inline std::atomic<int> compiles{0};
  static inline int runs = 0;
  static inline int released = 0;
  static inline std::string recordFault;

  // Checks the frame record against the chip, then runs the frame as compiled code must.
  static void kernel(esp::JitFrame* f, uint32_t clocks) {
    ++runs;
    esp::Runtime<N>& r = *chip->runtime;
    if (f->runtime != &r || f->core0Ring != &r.core[0].iram[r.core[0].base] ||
        f->core1Ring != &r.core[1].iram[r.core[1].base] || f->core0Words != chip->programWords[0] ||
        f->core1Words != chip->programWords[1] || f->core1Coefficients != &chip->coefficientTables[1] ||
        f->externalWindows != chip->eramWindows || f->port5AtEntry != r.ports[5] ||
        f->portsAtEntry[2] != r.ports[2] || f->freezeClear != (chip->freezeSet() ? 0u : 1u) ||
        f->lastWritten[1] != chip->lastWritten[1] ||
        f->offsetField != uint32_t(r.eram.offsetRegister & 0xfff) << 11 ||
        (N == 0) != (f->externalData == nullptr))
      recordFault = "frame record";
    chip->runSequential(clocks);
  }
  static esp::KernelFunction compile(const esp::ProgramSnapshot& s, uint32_t clocks) {
    ++compiles;
    if (s.programWords[0][0] == 0xdead) throw std::runtime_error("no kernel");
    return s.programWords[0][1] == 0xbad ? nullptr : &kernel;
  }
  static void release(esp::KernelFunction) { ++released; }
};

template <int N>
struct Pair {
  std::unique_ptr<Dispatcher<N>> chip;
  std::unique_ptr<esp::Interpreter<N>> reference = esp_test::makeChip<N>();

  explicit Pair(bool background = false) {
    using Rig = KernelRig<N>;
    chip = std::make_unique<Dispatcher<N>>(typename Dispatcher<N>::KernelCompiler{&Rig::compile, &Rig::release});
    Rig::chip = &chip->interpreter();
    Rig::compiles = 0;
    Rig::runs = Rig::released = 0;
    Rig::recordFault.clear();
    chip->setBackgroundCompile(background);
    chip->setExternalClockPresent(true);
    const uint32_t program[][2] = {
        {0, word(1, 0x10, 0, 0x40)},    {1, word(8, 0x20, 1, 0x30)},     {2, word(2, 0x11, 0, 0x7f)},
        {5, word(10, 0x21, 0, 0x10)},   {9, word(20, 0x12, 0, 0x01)},    {14, word(0, 0x13, 2, 0x55)},
        {20, 13u << 18 | 0xA << 14 | 4 << 11},  // port 4 from A
        {1024, word(5, 0x30, 0, 0x20)}, {1025, word(14, 0x40, 0, 0x11)}, {1030, word(2, 0x31, 3, 0x66)},
        {1040, 13u << 18 | 0xA << 14 | 1 << 11 | 1 << 10},  // port 1 from B
    };
    for (const auto& p : program) load(p[0], p[1]);
    for (uint32_t i = 0; i < 256; ++i) {
      const int32_t v = int32_t((i * 0x9e3779b1u) >> 8) - 0x800000;
      chip->runtime().core[0].iram[i] = reference->runtime->core[0].iram[i] = v;
      chip->runtime().core[1].iram[i] = reference->runtime->core[1].iram[i] = v / 3;
      chip->runtime().gram[i] = reference->runtime->gram[i] = v / 5;
    }
  }
  void load(uint32_t flat, uint32_t w) {
    chip->writePMem32(uint16_t(flat), w);
    reference->setWord(flat, w);
    reference->flushSchedule();
  }
  // Frames of the given clocks on both; "" or the first difference.
  std::string frames(int count, uint32_t clocks = 384) {
    for (int i = 0; i < count; ++i) {
      chip->runProgram(clocks);
      chip->sync();
      reference->runProgram(clocks);
      reference->sync();
      const std::string d = esp_test::stateDifference(*reference->runtime, chip->runtime());
      if (!d.empty()) return "frame " + std::to_string(i) + ": " + d;
    }
    return KernelRig<N>::recordFault;
  }
};

template <int N>
void adoptsAfterSettling() {
  using Rig = KernelRig<N>;
  Pair<N> p;
  ASSERT_EQ(p.frames(64), "");
  EXPECT_EQ(p.chip->statistics().interpretedFrames, 64u);
  EXPECT_EQ(p.chip->statistics().compileRequests, 0u);
  EXPECT_FALSE(p.chip->kernelReady());
  ASSERT_EQ(p.frames(1), "");
  const auto& s = p.chip->statistics();
  EXPECT_EQ(s.compileRequests, 1u);
  EXPECT_EQ(s.adoptedPrograms, 1u);
  EXPECT_EQ(s.compiledFrames, 1u);
  EXPECT_TRUE(p.chip->kernelReady());
  ASSERT_EQ(p.frames(20), "");
  EXPECT_EQ(s.compiledFrames, 21u);
  EXPECT_EQ(Rig::runs, 21);
  EXPECT_EQ(Rig::compiles, 1);

  // A new coefficient is no structural change: the kernel keeps running.
  p.load(2, word(2, 0x11, 0, 0x12));
  ASSERT_EQ(p.frames(3), "");
  EXPECT_EQ(s.compiledFrames, 24u);
  // A new opcode is: the interpreter runs until the program has settled again.
  p.load(3, word(4, 0x15, 0, 0x22));
  EXPECT_FALSE(p.chip->kernelReady());
  ASSERT_EQ(p.frames(64), "");
  EXPECT_EQ(s.compiledFrames, 24u);
  ASSERT_EQ(p.frames(2), "");
  EXPECT_EQ(s.compiledFrames, 26u);
  EXPECT_EQ(s.adoptedPrograms, 2u);
  EXPECT_EQ(Rig::released, 1);  // the first kernel, retired and freed

  // A frame longer than a kernel may run is interpreted and asks for nothing.
  const uint64_t before = s.compiledFrames;
  // A kernel for the full 768 clocks is its own compile.
  ASSERT_EQ(p.frames(1, 768), "");
  EXPECT_EQ(s.compiledFrames, before + 1);
  EXPECT_EQ(Rig::compiles, 3);
  ASSERT_EQ(p.frames(2, 769), "");
  EXPECT_EQ(s.compiledFrames, before + 1);
  EXPECT_EQ(s.compileRequests, 3u);
}

TEST(EspKernelAdoption, AdoptsAfterSettlingAndFallsBackOnChanges) {
  adoptsAfterSettling<0>();
  adoptsAfterSettling<17>();
}

TEST(EspKernelAdoption, SettingsChangesMakeTheKernelStale) {
  Pair<17> p;
  ASSERT_EQ(p.frames(65), "");
  ASSERT_TRUE(p.chip->kernelReady());
  // Uncompressed external memory is another configuration.
  const uint32_t configuration = p.chip->compilationConfiguration();
  p.chip->setEramCompression(false);
  p.reference->runtime->eram.compression = 0;
  EXPECT_NE(p.chip->compilationConfiguration(), configuration);
  EXPECT_FALSE(p.chip->kernelReady());
  EXPECT_FALSE(p.chip->isEramCompression());
  p.chip->setEramCompression(true);
  p.reference->runtime->eram.compression = 1;
  EXPECT_TRUE(p.chip->kernelReady());
  // Narrow jumps change the configuration through host register 3.
  p.chip->hostWrite(0x2003, 0x44);
  p.reference->hostWrite(0x2003, 0x44);
  EXPECT_FALSE(p.chip->kernelReady());
  ASSERT_EQ(p.frames(2), "");
  EXPECT_TRUE(p.chip->kernelReady());
  EXPECT_EQ(p.chip->statistics().adoptedPrograms, 2u);
  // The interpreter engine never runs kernels.
  p.chip->setEngine(esp::Engine::Interpreter);
  const uint64_t compiled = p.chip->statistics().compiledFrames;
  ASSERT_EQ(p.frames(3), "");
  EXPECT_EQ(p.chip->statistics().compiledFrames, compiled);
  EXPECT_FALSE(p.chip->kernelReady());
}

TEST(EspKernelAdoption, FailedCompilesAreKeptAndInterpreted) {
  struct Case {
    const char* name;
    uint32_t word0, word1;
  };
  const Case cases[] = {{"no kernel made", word(1, 0x10, 0, 0x40), 0xbad}, {"the compile throws", 0xdead, 0xbad}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pair<0> p;
    p.load(0, c.word0);
    p.load(1, c.word1);
    ASSERT_EQ(p.frames(80), "");
    const auto& s = p.chip->statistics();
    EXPECT_EQ(s.compileRequests, 1u);
    EXPECT_EQ(s.failedCompiles, 1u);
    EXPECT_EQ(s.adoptedPrograms, 0u);
    EXPECT_EQ(s.compiledFrames, 0u);
    EXPECT_EQ(s.interpretedFrames, 80u);
    EXPECT_FALSE(p.chip->kernelReady());
  }
}

TEST(EspKernelAdoption, BackgroundCompileIsAdoptedAtALaterFrame) {
  Pair<0> p(true);
  ASSERT_EQ(p.frames(65), "");
  EXPECT_EQ(p.chip->statistics().compileRequests, 1u);
  // Frames go on in the interpreter until the worker's kernel is adopted at a frame start.
  int frames = 0;
  while (!p.chip->kernelReady() && frames < 200000) {
    ASSERT_EQ(p.frames(1), "");
    ++frames;
    std::this_thread::yield();
  }
  ASSERT_TRUE(p.chip->kernelReady());
  EXPECT_EQ(p.chip->statistics().compileRequests, 1u);
  ASSERT_EQ(p.frames(2), "");
  EXPECT_GE(p.chip->statistics().compiledFrames, 2u);
  EXPECT_EQ(KernelRig<0>::compiles, 1);
}

}  // namespace
