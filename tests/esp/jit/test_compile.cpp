// Compiled ESP kernels against the interpreter: random and fixed programs,
// every word of the chip state compared after each frame, frame after frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "core_program_walk.hpp"
#include "esp/jit/emitter.h"
#include "esp_test.hpp"
#include "jit/jit_test.hpp"

namespace {

using esp_test::control;
using esp_test::word;

template <int N>
using Emitter = esp::JitEmitter<esp::HostIsa<N>>;

// The state a frame may start a kernel from, random data in every memory.
template <int N>
void randomData(esp::Interpreter<N>& chip, std::mt19937& rng) {
  auto& r = *chip.runtime;
  std::uniform_int_distribution<int32_t> value(-0x800000, 0x7fffff);
  for (auto& c : r.core) {
    for (auto& x : c.iram) x = value(rng) >> (rng() % 12);
    esp_test::presetA(c, value(rng) << 2 >> 2);
    esp_test::presetB(c, value(rng));
    c.indexA = c.indexB = 0;
    c.pc = 0;
    c.jumpAt = -1;
    c.condition = rng() & 1;
    c.skipMaskPositive = c.skipMaskNegative = 0;
    c.conditionDelay = c.signDelay = c.trigger = 0;
    c.lastWasRegisterMac = rng() & 1;
    c.savedMode = uint8_t((rng() % 4) * 8);
    c.lastOperand = value(rng);
  }
  for (auto& x : r.gram) x = value(rng);
  for (auto& x : r.ports) x = value(rng);
  r.eram.offsetRegister = int32_t(rng()) >> 2;
  r.cycle = 0;
  // The tail's late clocks accumulate from the last word the host wrote.
  for (auto& w : chip.lastWritten) w = rng() % 3 == 0 ? -1 : int32_t(rng() % 1024);
}

// Runs `frames` frames of a kernel beside the interpreter on copies of one
// chip; returns "" or the first difference.
template <int N>
std::string compareFrames(esp::Interpreter<N>& ref, esp::Interpreter<N>& jit, esp::Kernel kernel, uint32_t clocks,
                          int frames, int& compared) {
  for (int f = 0; f < frames; ++f) {
    // A frame that ends with a jump or skip pending starts the next one in the interpreter.
    if (!ref.batchedFrameReady() || !jit.batchedFrameReady()) return f == 0 ? "frame 0 cannot run compiled" : "";
    ++compared;
    ref.runSequential(clocks);
    esp::JitFrame frame = esp::makeJitFrame(jit);
    kernel(&frame, clocks);
    jit.finishBatchedFrame(clocks);
    const std::string d = esp_test::stateDifference(*ref.runtime, *jit.runtime);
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
    const uint8_t reg3 = uint8_t(0x44 | ((rng() % 4) ? 0x10 : 0));
    for (auto* c : {ref.get(), jit.get()}) c->hostWrite(0x2003, reg3);
    for (uint32_t k = 0; k < 2; ++k) {
      uint32_t jumps = 0;
      for (uint32_t i = 0; i < 768; ++i) {
        const uint32_t w = esp_test::randomWord(rng, k, i, jumps, false);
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
      randomData(*ref, rng);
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
  compareRandomPrograms<0>(21, 6, 384, 3);
  compareRandomPrograms<0>(22, 3, 768, 2);
  compareRandomPrograms<0>(23, 2, 760, 2);
}

TEST(EspCompile, RandomProgramsOfExternalMemoryChipsMatchTheInterpreter) {
  compareRandomPrograms<17>(31, 2, 384, 2);
  compareRandomPrograms<19>(32, 2, 768, 2);
}

}  // namespace
