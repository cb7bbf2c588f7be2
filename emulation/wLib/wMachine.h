// What the Waldorf machine objects share around their boards: the 68k thread
// ("MC68331", in the host's audio workgroup once the lock-step counts
// frames) that steps the board until it is
// asked to stop, the conversion of audio between floats and the DSPs'
// 24-bit words, and (Machine) the board with its thread, its block of audio
// and the MIDI its firmware sent, kept behind the machine's mutex.
// Thread rule: the thread is started and joined by the machine's owner; a
// Machine is built and destroyed on the loading thread, its calls come from
// the framework's processing thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "dsp56300/thread_tools.h"
#include "synthLib/device.hpp"
#include "wLib/wHardware.h"

namespace wLib {

// x * 2^23 limited to the 24-bit range, truncated, in the low 24 bits; a
// NaN from the host is silence (converting it to an integer is undefined).
inline uint32_t floatToWord(float x) {
  if (x != x) return 0;
  const double v = std::clamp(double(x) * 8388608.0, -8388608.0, 8388607.0);
  return uint32_t(int32_t(v)) & 0xFFFFFF;
}
inline float wordToFloat(uint32_t w) { return float(int32_t(w << 8) >> 8) * (1.0f / 8388608.0f); }

// Runs batch (the machine's processUcThread) until stop is set or the board
// asks its 68k to end, then tells the lock-step. Until
// the lock-step counts its first frame the 68k runs free with no time to
// keep, so it runs at normal priority until then: at real-time priority it
// would hold its core while it polls, and on a busy computer the threads
// that feed the DSPs while they start (the voice expansion's pump) would not
// get it. From the first frame on it runs at the DSPs' priority.
inline std::thread startUcThread(Hardware& board, const std::atomic<bool>& stop, std::function<void()> batch) {
  return std::thread([&board, &stop, batch = std::move(batch)] {
    dsp56k::setCurrentThreadName("MC68331");
    std::optional<dsp56k::AudioWorkgroup> workgroup;
    while (!stop.load(std::memory_order_relaxed) && !board.isUcTerminationRequested()) {
      if (workgroup)
        workgroup->rejoinIfChanged();
      else if (board.getEsaiFrameIndex() != 0) {
        workgroup.emplace(dsp56k::ThreadPriority::Highest);
      }
      batch();
    }
    board.ucThreadTerminated();
  });
}

// Board is the machine's board (a Hardware with processUcCycle, processAudio,
// receiveMidi, sendMidi, ensureBufferSize, getAudioInputs, getAudioOutputs,
// terminateDsps). The machine builds the board into m_hardware, then starts
// its 68k with startUc; the destructor stops the DSPs, which ends every wait
// of the 68k thread on them, then joins the thread.
template <typename Board>
class Machine {
 public:
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  void process(uint32_t frames, uint32_t latency) {
    std::lock_guard lock(m_mutex);
    internalProcess(frames, latency);
  }
  // The inputs, the block and the outputs under one lock, so that no other
  // block's inputs or outputs come between them.
  void process(const synthLib::TAudioInputs& in, const synthLib::TAudioOutputs& out, uint32_t frames,
               uint32_t latency) {
    std::lock_guard lock(m_mutex);
    writeInputs(in, frames);
    internalProcess(frames, latency);
    readOutputs(out, frames);
  }
  void sendMidiEvent(const synthLib::SMidiEvent& e) { m_hardware->sendMidi(e); }
  // What the firmware sent since the last call.
  void receiveMidi(std::vector<uint8_t>& out) {
    std::lock_guard lock(m_mutex);
    out.swap(m_midiOut);
    m_midiOut.clear();
  }
  Board& getHardware() { return *m_hardware; }
  bool isBootCompleted() const { return m_hardware && m_hardware->isBootCompleted(); }
  // The machine's change flags since the last call.
  uint32_t getDirtyFlags() { return m_dirty.exchange(0); }
 protected:
  // The board's block, then the MIDI its firmware sent. Called only with
  // m_mutex held.
  void internalProcess(uint32_t frames, uint32_t latency) {
    m_hardware->processAudio(frames, latency);
    m_midiScratch.clear();
    m_hardware->receiveMidi(m_midiScratch);
    m_midiOut.insert(m_midiOut.end(), m_midiScratch.begin(), m_midiScratch.end());
  }
  // One batch of the 68k: 256 instructions, as 32 rounds of 8. Called on the
  // 68k thread only.
  void processUcThread() {
    for (int round = 0; round < 32; ++round)
      for (int i = 0; i < 8; ++i) m_hardware->processUcCycle();
  }
  Machine() { m_midiOut.reserve(1024); }
  ~Machine() {
    if (!m_hardware) return;  // the board's construction threw
    m_stop = true;
    m_hardware->terminateDsps();
    if (m_ucThread.joinable()) m_ucThread.join();
    m_hardware.reset();
  }

  void startUc() {
    m_ucThread = startUcThread(*m_hardware, m_stop, [this] { processUcThread(); });
  }
  // With m_mutex held: the host's inputs as the board's words (a missing one silent).
  void writeInputs(const synthLib::TAudioInputs& in, uint32_t frames) {
    m_hardware->ensureBufferSize(frames);
    auto& inputs = m_hardware->getAudioInputs();
    for (size_t c = 0; c < inputs.size(); ++c)
      for (uint32_t i = 0; i < frames; ++i) inputs[c][i] = in[c] ? floatToWord(in[c][i]) : 0;
  }
  // With m_mutex held: the board's outputs to the host's (those it gave).
  void readOutputs(const synthLib::TAudioOutputs& out, uint32_t frames) {
    auto& outputs = m_hardware->getAudioOutputs();
    for (size_t c = 0; c < outputs.size(); ++c)
      if (out[c])
        for (uint32_t i = 0; i < frames; ++i) out[c][i] = wordToFloat(outputs[c][i]);
  }

  std::unique_ptr<Board> m_hardware;
  std::mutex m_mutex;
  std::vector<uint8_t> m_midiOut;
  std::vector<uint8_t> m_midiScratch;
  std::thread m_ucThread;
  std::atomic<bool> m_stop{false};
  std::atomic<uint32_t> m_dirty{0};
};

}  // namespace wLib
