// The batched paths against single-stepping: runProgram with its
// no-operation skips and in any split of the frame, the whole-frame run core
// by core, and the frame of inhibited memories, over random programs.
#include "esp_test.hpp"

#include <functional>
#include <random>

namespace {

using namespace esp;
using esp_test::stateDifference;

// Random words in runs of no-operations; `allowed` vetoes words a test cannot use.
struct ProgramMaker {
  std::mt19937 rng;
  std::function<bool(uint32_t core, uint32_t word)> allowed;
  bool withEram = false;

  uint32_t randomWord(uint32_t core) {
    for (;;) {
      uint32_t w = rng() & 0x7fffff;
      const uint32_t opcode = (w >> 18) & 0x1f;
      if (opcode == 13 && (rng() & 1)) {
        // Control forms: valid subops (jumps to nearby targets), port stores, or the short subop 5.
        static constexpr uint32_t kAddr[] = {0xc0, 0xc1, 0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xca, 0xcb,
                                             0xcc, 0xcf, 0xe4, 0xd1, 0x45, 0xa8, 0xac, 0xa2, 0xae};
        const uint32_t a = kAddr[rng() % (sizeof kAddr / sizeof kAddr[0])] | (rng() & 0x30 & (rng() & 0x30));
        w = (w & ~(0xffu << 10)) | a << 10;
      }
      if (core == 1 && withEram && rng() % 4 == 0) w |= (rng() % 32) << 23;
      if (core == 0) w &= 0xffffff;
      if (w == 0) continue;
      if (!allowed || allowed(core, w)) return w;
    }
  }

  template <int N>
  void load(Interpreter<N>& chip, uint32_t length) {
    for (uint32_t core = 0; core < 2; ++core) {
      uint32_t s = 0;
      while (s < length) {
        if (rng() % 3 == 0) {
          s += 1 + rng() % 40;  // a run of no-operations
          continue;
        }
        chip.setWord(core << 10 | s, randomWord(core));
        ++s;
      }
      // Words beyond the frame, which only the tail and jumps reach.
      for (uint32_t t = 0; t < 8; ++t) chip.setWord(core << 10 | (756 + rng() % 268), randomWord(core));
    }
  }
};

template <int N>
void seedState(Interpreter<N>& chip, std::mt19937& rng) {
  auto& r = *chip.runtime;
  for (auto& c : r.core)
    for (auto& v : c.iram) v = sext24(int32_t(rng()));
  for (auto& v : r.gram) v = sext24(int32_t(rng()));
  for (auto& v : r.ports) v = sext24(int32_t(rng()));
  // Every program word written once by the host, so the tail clocks have a last word.
  chip.lastWritten[0] = int32_t(rng() % 1024);
  chip.lastWritten[1] = int32_t(rng() % 768);
}

// Chips holding the same random program and the same seeded state.
template <int N>
std::vector<std::unique_ptr<Interpreter<N>>> twins(size_t count, ProgramMaker& maker, uint32_t seed) {
  std::vector<std::unique_ptr<Interpreter<N>>> chips;
  for (size_t i = 0; i < count; ++i) chips.push_back(esp_test::makeChip<N>());
  maker.load(*chips[0], 756);
  for (size_t i = 1; i < count; ++i)
    for (uint32_t k = 0; k < 2; ++k)
      for (uint32_t s = 0; s < kSteps; ++s) chips[i]->setWord(k << 10 | s, chips[0]->programWords[k][s]);
  for (auto& chip : chips) {
    std::mt19937 rng(seed);
    seedState(*chip, rng);
  }
  return chips;
}

// Single steps of the chip, without any skip: the reference.
template <int N>
void stepFrame(Interpreter<N>& chip, uint32_t clocks) {
  for (uint32_t i = 0; i < clocks; ++i) {
    chip.stepClock(true, true);
    ++chip.runtime->cycle;
  }
}

template <int N>
void skipsAndSplitsEqualStepping(uint32_t seed, uint32_t clocks) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " clocks " + std::to_string(clocks) + " N " + std::to_string(N));
  ProgramMaker maker{std::mt19937(seed), nullptr, N > 0};
  auto chips = twins<N>(3, maker, seed);
  auto& a = chips[0];
  auto& b = chips[1];
  auto& c = chips[2];
  std::mt19937 split(seed * 3 + 1);
  for (int frame = 0; frame < 4; ++frame) {
    stepFrame(*a, clocks);
    b->runProgram(clocks);
    for (uint32_t done = 0; done < clocks;) {
      const uint32_t n = std::min<uint32_t>(clocks - done, 1 + uint32_t(split() % 90));
      c->runProgram(n);
      done += n;
    }
    ASSERT_EQ(stateDifference(*a->runtime, *b->runtime), "") << "whole frame, frame " << frame;
    ASSERT_EQ(stateDifference(*a->runtime, *c->runtime), "") << "split frame, frame " << frame;
    EXPECT_EQ(b->runtime->dint, c->runtime->dint);
    for (auto* chip : {a.get(), b.get(), c.get()}) chip->sync();
  }
}

TEST(EspBatched, SkippingAndSplittingGiveTheResultsOfStepping) {
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    skipsAndSplitsEqualStepping<0>(seed, seed % 3 == 0 ? 768 : 384);
    skipsAndSplitsEqualStepping<17>(seed, seed % 4 == 0 ? 768 : 384);
  }
}

// Words that keep the two cores from talking within a frame (GRAM, ports,
// register coefficients, the host read register), which the core-by-core
// frame sees in another order than the chip.
bool keepsToItself(uint32_t core, uint32_t w) {
  const uint32_t opcode = (w >> 18) & 0x1f;
  if ((opcode >= 8 && opcode <= 12) || opcode == 14 || opcode == 15) return false;
  if (opcode == 13) {
    Instr ins;
    ins.decode(w);
    if (ins.portCores) return false;
    if (ins.has(kControlValid) && ins.subop == 10) return false;
    if (core == 0 && ins.has(kControlValid) && (ins.subop == 7 || ins.subop == 11)) return false;
  }
  return true;
}

template <int N>
void sequentialEqualsStepping(uint32_t seed, uint32_t clocks) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " clocks " + std::to_string(clocks) + " N " + std::to_string(N));
  ProgramMaker maker{std::mt19937(seed), keepsToItself, N > 0};
  auto chips = twins<N>(2, maker, seed);
  auto& a = chips[0];
  auto& b = chips[1];
  for (int frame = 0; frame < 3; ++frame) {
    ASSERT_TRUE(b->batchedFrameReady() || frame > 0);
    a->runProgram(clocks);
    b->runSequential(clocks);
    ASSERT_EQ(stateDifference(*a->runtime, *b->runtime), "") << "frame " << frame;
    EXPECT_EQ(a->runtime->dint, b->runtime->dint);
    EXPECT_EQ(a->runtime->cycle, b->runtime->cycle);
    a->sync();
    b->sync();
  }
}

TEST(EspBatched, CoreByCoreFramesGiveTheResultsOfStepping) {
  for (uint32_t seed = 1; seed <= 10; ++seed) {
    sequentialEqualsStepping<0>(seed, seed % 2 ? 384 : 768);
    sequentialEqualsStepping<18>(seed, 384);
  }
}

// Inhibited memories: everything a program can leave behind is a store of 0.
// Jumps are excluded (such programs never run as inhibited frames), and so is
// subop 7, whose raw accumulator read is not forced to zero.
bool noJumps(uint32_t, uint32_t w) {
  Instr ins;
  ins.decode(w);
  return !(ins.kind == kControl && ins.has(kControlValid) && (ins.subop <= 3 || ins.subop == 7));
}

template <int N>
void inhibitedEqualsStepping(uint32_t seed) {
  SCOPED_TRACE("seed " + std::to_string(seed) + " N " + std::to_string(N));
  ProgramMaker maker{std::mt19937(seed), noJumps, N > 0};
  auto chips = twins<N>(2, maker, seed);
  auto& a = chips[0];
  auto& b = chips[1];
  for (auto* chip : {a.get(), b.get()}) {
    chip->hostWrite(0x2005, 0x60);
  }
  b->inhibitEnabled = 1;
  for (int frame = 0; frame < 3; ++frame) {
    a->runProgram(384);
    b->runProgram(384);
    ASSERT_EQ(stateDifference(*a->runtime, *b->runtime, false), "") << "frame " << frame;
    EXPECT_EQ(a->runtime->dint, b->runtime->dint);
    a->sync();
    b->sync();
  }
  EXPECT_EQ(b->inhibitedFrames, 3u);
  EXPECT_EQ(a->inhibitedFrames, 0u);
}

TEST(EspBatched, InhibitedFramesLeaveWhatSteppingLeaves) {
  for (uint32_t seed = 1; seed <= 8; ++seed) {
    inhibitedEqualsStepping<0>(seed);
    inhibitedEqualsStepping<19>(seed);
  }
}

}  // namespace
