// A full ESP program for the benchmarks: every step of both cores an
// instruction, mostly multiply-accumulates and stores, with GRAM traffic,
// register coefficients, transforms, and an external-memory access every 16
// steps of core 1. Words go to any setter of flat word addresses.
// Thread rule: plain function.
#pragma once

#include <cstdint>
#include <random>

namespace bench_esp {

template <typename SetWord>
void loadProgram(SetWord&& setWord, uint32_t seed) {
  std::mt19937 rng(seed);
  static constexpr uint32_t kOps[] = {0, 1, 2, 4, 5, 6, 8, 10, 12, 14, 16, 18, 21, 22, 24, 26, 30};
  for (uint32_t core = 0; core < 2; ++core)
    for (uint32_t s = 0; s < 384; ++s) {
      const uint32_t op = kOps[rng() % (sizeof kOps / sizeof kOps[0])];
      uint32_t w = op << 18 | (5 + rng() % 250) << 10 | (rng() & 0x3ff);
      if (core == 1 && s % 16 == 0) w |= (s % 32 == 0 ? 0x10u : 0x08u) << 23;
      setWord(core << 10 | s, w);
    }
}

}  // namespace bench_esp
