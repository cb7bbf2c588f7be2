// What the Zorerodov II's live output ring holds: the level and the zero
// crossings of its left channel over its newest frames.
// Thread rule: test thread only; reads the ring as the board left it.
#pragma once

#include <cmath>
#include <cstdint>

#include "zorerodov/live.h"

namespace zortest {

struct Heard {
  double rms = 0;
  int crossings = 0;
};

// The newest `frames` frames, their mean taken out.
inline Heard listen(uint32_t frames) {
  Heard h;
  const uint32_t w = live::g_ring.write.load();
  double sum = 0, mean = 0;
  for (uint32_t i = 0; i < frames; ++i) mean += live::g_ring.left[(w - frames + i) & (live::kRingFrames - 1)];
  mean /= frames;
  float prev = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    const float x = live::g_ring.left[(w - frames + i) & (live::kRingFrames - 1)] - float(mean);
    sum += double(x) * x;
    if (i && (prev < 0) != (x < 0)) ++h.crossings;
    prev = x;
  }
  h.rms = std::sqrt(sum / frames);
  return h;
}

}  // namespace zortest
