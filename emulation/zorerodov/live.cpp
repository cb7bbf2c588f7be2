/*
 * Carries audio from the emulator thread to one consumer, pull or render, and MIDI bytes the other
 * way. The ring's read and write counts run on without being reduced to the ring size; only the
 * array index is masked. Both consumers give silence until note_start finds enough frames, then
 * copy what they need and publish the new read count last, because the producer may overwrite
 * those frames from then on.
 */
#include "zorerodov/live.h"

#include <cstdlib>

#include "dsp56300/thread_tools.h"

namespace live {

Ring g_ring;
std::atomic<uint32_t> g_target{512};
std::atomic<bool> g_started{false};
std::atomic<uint64_t> g_underruns{0};
Puller g_puller;
std::vector<uint8_t> g_midi;
std::mutex g_midiLock;

bool Ring::push(float l, float r) {
  const uint32_t w = write.load(std::memory_order_relaxed);
  // Unsigned subtraction keeps the fill right when the counts wrap: write 3 and read 0xFFFFFFFE
  // are 5 frames apart. This and the mask need kRingFrames to be a power of two.
  if (w - read.load(std::memory_order_acquire) >= kRingFrames) return false;
  left[w & (kRingFrames - 1)] = l;
  right[w & (kRingFrames - 1)] = r;
  // Stored after the samples, so a consumer that sees the new count also sees the frame.
  write.store(w + 1, std::memory_order_release);
  return true;
}

// The flag is set before the futex compares the count, and the consumer
// stores the count before it looks at the flag (both sequentially
// consistent): either the consumer sees the flag and wakes the waiter, or the
// futex sees the new count and does not sleep.
void Ring::waitForRead(uint32_t seen, std::chrono::nanoseconds bound) {
  producerWaiting.store(1);
  if (read.load() == seen) dsp56k::waitOnAddress(read, seen, bound);
  producerWaiting.store(0);
}

void Ring::advanceRead(uint32_t count) {
  read.store(count);
  if (producerWaiting.load() != 0) dsp56k::wakeAddress(read, false);
}

void pushMidi(const uint8_t* bytes, size_t n) {
  std::lock_guard<std::mutex> lock(g_midiLock);
  for (size_t i = 0; i < n; ++i)
    if (bytes[i] <= 0xF7) g_midi.push_back(bytes[i]);
}

std::vector<uint8_t> takeMidi() {
  std::vector<uint8_t> out;
  std::lock_guard<std::mutex> lock(g_midiLock);
  // Swapping empties the queue without copying bytes under the lock.
  out.swap(g_midi);
  return out;
}

namespace {

void note_start(uint32_t avail) {
  // With the default target of 512, playback begins at 256 frames. Nothing here clears the flag,
  // so later shortages count as underruns.
  if (!g_started.load() && avail >= g_target / 2) g_started.store(true);
}

void consumed(uint32_t read) { g_ring.advanceRead(read); }

float catmull_rom(float p0, float p1, float p2, float p3, float x) {
  // Gives p1 at x = 0 and p2 at x = 1, so the curve stays continuous when the points shift. Points
  // 0, 0, 1, 0 give 0.5625 at x = 0.5.
  return p1 + x * (0.5f * (p2 - p0) + x * ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) + x * (1.5f * (p1 - p2) + 0.5f * (p3 - p0))));
}

}  // namespace

void pull(float* left, float* right, uint32_t frames, double hostRate) {
  uint32_t avail = g_ring.fill();
  note_start(avail);
  if (!g_started.load()) {
    for (uint32_t i = 0; i < frames; ++i) left[i] = right[i] = 0.0f;
    return;
  }
  Puller& s = g_puller;
  uint32_t read = g_ring.read.load(std::memory_order_relaxed);
  // Ring frames per output sample, about 0.814 at 48,000 Hz; hostRate must be above 0.
  const double step = kOutputRate / hostRate;
  auto advance = [&] {
    for (int k = 0; k < 3; ++k) {
      s.p[k][0] = s.p[k + 1][0];
      s.p[k][1] = s.p[k + 1][1];
    }
    if (avail > 0) {
      s.p[3][0] = g_ring.left[read & (kRingFrames - 1)];
      s.p[3][1] = g_ring.right[read & (kRingFrames - 1)];
      ++read;
      --avail;
    } else {
      // An empty ring fades the newest point by 2 % per missing frame instead of dropping to zero
      // at once.
      s.p[3][0] *= 0.98f;
      s.p[3][1] *= 0.98f;
      g_underruns.fetch_add(1);
    }
    // The first frame only fills the newest point; frac has no whole step to give back yet.
    if (!s.primed) {
      s.primed = true;
      s.frac = 0;
    } else {
      s.frac -= 1;
    }
  };
  for (uint32_t i = 0; i < frames; ++i) {
    while (s.frac >= 1 || !s.primed) advance();
    const float x = float(s.frac);
    left[i] = catmull_rom(s.p[0][0], s.p[1][0], s.p[2][0], s.p[3][0], x);
    right[i] = catmull_rom(s.p[0][1], s.p[1][1], s.p[2][1], s.p[3][1], x);
    s.frac += step;
  }
  consumed(read);
}

int render(float* out, uint32_t frames) {
  const uint32_t avail = g_ring.fill();
  note_start(avail);
  const bool started = g_started.load();
  uint32_t read = g_ring.read.load(std::memory_order_relaxed);
  for (uint32_t i = 0; i < frames; ++i) {
    if (started && i < avail) {
      out[2 * i] = g_ring.left[read & (kRingFrames - 1)];
      out[2 * i + 1] = g_ring.right[read & (kRingFrames - 1)];
      ++read;
    } else {
      out[2 * i] = out[2 * i + 1] = 0.0f;
      if (started) g_underruns.fetch_add(1);
    }
  }
  static const bool silent = std::getenv("SN_SILENT") != nullptr;
  // Only the output is cleared; the ring is still drained, so the producer keeps its pace.
  if (silent)
    for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = 0.0f;
  consumed(read);
  return 0;
}

}  // namespace live
