// The audio and MIDI edge of the Zorerodov II machine: the output ring the
// master DSP fills at 39,062.5 stereo frames a second with its two consumers
// (resampled pulls for a host, plain renders for a device running at the
// machine's rate), and the MIDI byte queue the emulator thread empties.
// Thread rule: the ring has one producer and one consumer (counts loaded with
// acquire, stored with release); only the producer waits for space and only
// the consumer advances the read count; g_puller belongs to the one pull
// caller; g_midi only under g_midiLock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace live {

constexpr uint32_t kRingFrames = 32768;
constexpr double kOutputRate = 39062.5;

struct Ring {
  float left[kRingFrames];
  float right[kRingFrames];
  std::atomic<uint32_t> write{0};
  std::atomic<uint32_t> read{0};
  // Set while the producer sleeps in waitForRead, so that a read wakes it
  // and a read with nobody waiting costs no system call.
  std::atomic<uint32_t> producerWaiting{0};
  uint32_t fill() const { return write.load(std::memory_order_acquire) - read.load(std::memory_order_acquire); }
  // Producer side: stores one frame, or drops it when the ring is full.
  bool push(float l, float r);
  // Producer side: sleeps until the consumer's advanceRead wakes it or
  // `bound` has passed; returns at once when the read count is no longer
  // `seen`. The caller checks the space again either way.
  void waitForRead(uint32_t seen, std::chrono::nanoseconds bound);
  // Consumer side: publishes the new read count and wakes a waiting producer.
  void advanceRead(uint32_t count);
};

struct Puller {
  float p[4][2] = {};  // p0 (oldest) to p3 (newest), left and right
  double frac = 0;
  bool primed = false;
};

extern Ring g_ring;
// Frames the emulator thread keeps ahead of the consumer (set from any thread).
extern std::atomic<uint32_t> g_target;
extern std::atomic<bool> g_started;
extern std::atomic<uint64_t> g_underruns;
extern Puller g_puller;
extern std::vector<uint8_t> g_midi;
extern std::mutex g_midiLock;

// Queues MIDI bytes, leaving out system real-time bytes (0xF8-0xFF).
void pushMidi(const uint8_t* bytes, size_t n);
// Takes the whole queue.
std::vector<uint8_t> takeMidi();
// Fills `frames` samples of each buffer, resampled to hostRate by a cubic.
void pull(float* left, float* right, uint32_t frames, double hostRate);
// Fills `frames` interleaved stereo frames at the machine's own rate.
int render(float* interleaved, uint32_t frames);

// The standalone edge: the default audio output (through the platform's
// devices, falling back to the null device) and MIDI from every source and
// from a virtual destination. Both do nothing and return true when a host
// pulls the audio (g_lib). Called by the emulator thread.
bool startAudio();
bool startMidi();
// Real-time treatment of the calling thread (with SN_RT).
void makeRealtime(double);

}  // namespace live
