// What the Waldorf machine objects share around their boards: the 68k thread
// ("MC68331", in the host's audio workgroup) that steps the board until it is
// asked to stop, and the conversion of audio between floats and the DSPs'
// 24-bit words.
// Thread rule: the thread is started and joined by the machine's owner.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "dsp56300/thread_tools.h"
#include "wLib/wHardware.h"

namespace wLib {

// x * 2^23 limited to the 24-bit range, truncated, in the low 24 bits.
inline uint32_t floatToWord(float x) {
  const double v = std::clamp(double(x) * 8388608.0, -8388608.0, 8388607.0);
  return uint32_t(int32_t(v)) & 0xFFFFFF;
}
inline float wordToFloat(uint32_t w) { return float(int32_t(w << 8) >> 8) * (1.0f / 8388608.0f); }

// Runs step (one 68k instruction of the board) in batches of 256 until stop
// is set or the board asks its 68k to end, then tells the lock-step.
inline std::thread startUcThread(Hardware& board, const std::atomic<bool>& stop, std::function<void()> step) {
  return std::thread([&board, &stop, step = std::move(step)] {
    dsp56k::setCurrentThreadName("MC68331");
    dsp56k::AudioWorkgroup workgroup(true);
    while (!stop.load(std::memory_order_relaxed) && !board.isUcTerminationRequested()) {
      workgroup.rejoinIfChanged();
      for (int round = 0; round < 32; ++round)
        for (int i = 0; i < 8; ++i) step();
    }
    board.ucThreadTerminated();
  });
}

}  // namespace wLib
