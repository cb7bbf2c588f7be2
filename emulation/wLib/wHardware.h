// The lock-step that both Waldorf boards share: the 68k receives a budget of
// clock cycles for every serial-audio frame the main DSP completes and waits
// when it has used it; the DSP holds once it is 17 frames past the last frame
// the 68k caught up to (unless the 68k itself waits for the DSP); host MIDI
// is handed to the serial port in the frame it is due.
// Thread rule: sendMidi, receiveMidi, begin/endProcessAudio and
// waitOutputFrames on the audio thread; onEsaiCallback on the main DSP's
// thread; grantDspFrames on the audio thread (and on the 68k thread when a
// reset of the DSPs drops their unread frames); syncUcToDSP, ucYieldLoop,
// grantFrame, halt/resume and ucThreadTerminated on the 68k thread;
// requestUcTermination from any.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "dsp56300/esai.h"
#include "dsp56300/midi_input_queue.h"
#include "synthLib/midiTypes.hpp"

namespace hwLib {
class SciMidi;
}
namespace mc68k {
class Mc68k;
}

namespace wLib {

// A frame one DSP transmitted as the next DSP receives it: the same slots,
// each with the words of transmitters 0 to 3 (4 and 5 are not wired on).
inline dsp56k::RxFrame toRxFrame(const dsp56k::TxFrame& tx) {
  dsp56k::RxFrame rx;
  dsp56k::copySlots(rx, tx);
  return rx;
}

// Chained DSPs (the voice expansions): moves what `from` has transmitted to
// the receivers of `to` without waiting, while `to`'s input ring has room;
// counts the frames moved.
inline void passFrames(dsp56k::Audio& from, dsp56k::Audio& to, uint64_t& count) {
  dsp56k::TxFrame f;
  while (to.rxBacklog() < dsp56k::Audio::RingSize && from.tryReadTxFrame(f)) {
    to.tryWriteRxFrame(toRxFrame(f));
    ++count;
  }
}

class Hardware {
 public:
  // The frames the DSP may run past the 68k's last synchronisation.
  static constexpr uint32_t kMaxAhead = 17;
  // The host's extra latency a board follows (the device's largest); more
  // is not applied. With a chunk of input besides it stays within the main
  // DSP's rings, so they never fill while the audio thread waits on them.
  static constexpr uint32_t kMaxLatency = dsp56k::Audio::RingSize / 2;
  // Audio moves between the host and the main DSP in chunks of at most this many frames.
  static constexpr uint32_t kChunk = 1024;
  static_assert(kMaxLatency + kChunk <= dsp56k::Audio::RingSize);

  explicit Hardware(const double& samplerate);
  virtual ~Hardware();
  Hardware(const Hardware&) = delete;
  Hardware& operator=(const Hardware&) = delete;

  virtual hwLib::SciMidi& getMidi() = 0;
  virtual mc68k::Mc68k& getUc() = 0;

  // The event's offset is the MIDI frame at which it is due.
  void sendMidi(const synthLib::SMidiEvent& e) { m_midiIn.push_back(e); }
  void receiveMidi(std::vector<uint8_t>& out);
  void beginProcessAudio();
  void endProcessAudio() { m_processAudio = false; }
  // One completed frame of the main DSP; audio is the interface whose output the host reads.
  void onEsaiCallback(dsp56k::Audio& audio);
  void processMidiInput();
  // Audio thread: lets the DSP complete that many more frames. The DSP holds
  // when it has none left, so that it runs no further ahead of the audio
  // than the frames asked for (and the start's credit) whether or not its
  // program reads the input.
  void grantDspFrames(int64_t frames);
  // Blocks the audio thread until the output ring holds `frames` (or the board stops).
  void waitOutputFrames(dsp56k::Audio& audio, size_t frames);

  void syncUcToDSP();
  // The 68k waits for the DSP while the condition holds (or until terminated):
  // while the audio runs or before the first frame it yields its core for up
  // to kUcYieldTime, then (and otherwise at once) it sleeps until the next
  // frame, for at most a millisecond at a time.
  static constexpr std::chrono::microseconds kUcYieldTime{200};
  void ucYieldLoop(const std::function<bool()>& condition);
  // How often ucYieldLoop has slept so far, each time until the next frame,
  // audio block or termination, or a millisecond (the measure a wait takes
  // of how long the DSP it waits on has stood still). Counted on the 68k
  // thread, read from any.
  uint64_t ucSleeps() const { return m_ucSleeps.load(std::memory_order_relaxed); }
  // Whether the main DSP stands still only for want of what the host's
  // audio gives (the host's audio stands still, a device switch or a
  // stopped stream): the lock-step holds it for want of frames granted, or
  // its receivers wait at the start of a frame for input from the host with
  // none left (a program whose receivers are on runs out of input before
  // it runs out of frames). It runs on by itself once the audio gives more.
  // Any thread.
  bool dspHeldForHostAudio() const {
    if (m_haltDSP.load() || m_ucTerminationRequested.load() || m_dspsStopping.load()) return false;
    if (m_dspWaiting.load() && m_dspCredits.load() <= 0) return true;
    const dsp56k::Audio* in = hostInput();
    return in && in->isReceiveStarved() && in->rxBacklog() == 0;
  }
  // The main DSP's interface that the host's audio input feeds (none on a
  // board without one). Any thread.
  virtual const dsp56k::Audio* hostInput() const { return nullptr; }
  // Whether DSP `index` of the board stands still only because of the
  // lock-step's hold on the main DSP: the main DSP itself, or one whose
  // thread waits on the chain's rings behind it (for its frames, or for
  // room in the next one's input). A DSP halted or blocked otherwise is not,
  // however the main DSP is held. Boards without a chain have the main DSP
  // alone. Any thread.
  virtual bool dspWaitsBehindMainDsp(uint32_t index) const { return index == 0; }
  void haltDSP();
  void resumeDSP();
  void setUcWaitsForDsp(bool waits);
  void grantFrame(uint32_t frame);
  void wakeDspIfWaiting();
  bool dspHeldByGrant() const;
  bool dspMayRun() const;
  // Whether the 68k is inside ucYieldLoop, waiting for the DSP (any thread).
  bool ucWaitsForDsp() const { return m_ucWaitsForDsp.load(); }
  void requestUcTermination();
  // While set, a main DSP held by the lock-step runs on, so that its thread can end for a reset.
  void setDspsStopping(bool stopping);
  void ucThreadTerminated();

  // Charges an executed 68k instruction against the budget (only once frames count).
  void chargeUcCycles(uint32_t cycles) {
    if (m_esaiFrameIndex.load(std::memory_order_relaxed) && !m_ucFreeRunning) m_remainingUcCycles -= cycles;
  }
  // 68k thread: while the main DSP was reset and waits for its boot there is
  // no audio clock to follow, so the 68k runs free; when it ends, the budget
  // starts again from the frames counted by then.
  void setUcFreeRunning(bool freeRunning);
  bool isUcFreeRunning() const { return m_ucFreeRunning; }
  uint32_t getEsaiFrameIndex() const { return m_esaiFrameIndex.load(); }
  uint32_t getGrantedFrame() const { return m_grantedFrame.load(); }
  uint32_t getMidiOffsetCounter() const { return m_midiOffsetCounter.load(); }
  void resetMidiOffsetCounter() { m_midiOffsetCounter = 0; }
  int64_t getRemainingUcCycles() const { return m_remainingUcCycles; }
  bool isDspHalted() const { return m_haltDSP.load(); }
  bool isDspWaiting() const { return m_dspWaiting.load(); }
  // The 68k's clock cycles executed so far (68k thread; read from any).
  uint64_t getUcCycles() const { return m_ucCycles.load(std::memory_order_relaxed); }
  bool isBootCompleted() const { return m_bootCompleted.load(std::memory_order_acquire); }
  void setBootCompleted() { m_bootCompleted.store(true, std::memory_order_release); }
  bool isUcTerminationRequested() const { return m_ucTerminationRequested.load(); }

 protected:
  // 68k thread, after one 68k instruction of `cycles`: the cycles counted
  // and charged, then each DSP's host flags and a word it sent moved across.
  template <typename Dsps>
  void afterUcStep(uint32_t cycles, Dsps& dsps) {
    m_ucCycles.fetch_add(cycles, std::memory_order_relaxed);
    chargeUcCycles(cycles);
    for (auto& d : dsps) d->transferHostFlagsUc2Dsdp();
    for (auto& d : dsps) d->hdiTransferDSPtoUC();
  }
  // A frame of the host's two inputs: one slot each, word 0.
  static dsp56k::RxFrame inputFrame(uint32_t left, uint32_t right) {
    dsp56k::RxFrame in;
    in.slotCount = 2;
    in.slots[0][0] = left;
    in.slots[1][0] = right;
    return in;
  }

  // The start of a chain of DSPs whose receivers wait for their input (as
  // every serial interface's do), on the owner's thread, once nothing feeds
  // the DSP behind `audio` any more: waits until it has taken its whole
  // input and waits at the start of its next frame, dropping everything it
  // transmits meanwhile, so that it sends nothing until it is fed again and
  // then starts at the same point of its frame clock every time. A DSP
  // without a thread, or one that sends kSettleLimit frames with no input
  // left and without waiting (its program reads no input), is taken as it
  // is; frames it sends while it still works through its input do not count.
  static constexpr uint64_t kSettleLimit = 4096;
  void settleChainedDsp(dsp56k::Audio& audio, bool running);

  // The audio thread's block after the MIDI port ran: the input frames
  // (input(i) gives frame i) pushed with the host's latency followed (a
  // silent frame first while the latency grows, a frame dropped while it
  // shrinks), the DSP granted its frames, and the output frames taken
  // (output(frame, i)), in chunks. Input that the DSP's program does not
  // read passes unread, a frame each frame (see pumpAudio below).
  // Grows (never shrinks) the boards' word buffers and the silent input and
  // discard output to at least `frames` words.
  template <typename... Buffers>
  void growBuffers(uint32_t frames, Buffers&... buffers) {
    auto grow = [frames](std::vector<uint32_t>& v) {
      if (v.size() < frames) v.resize(frames, 0);
    };
    (..., [&](auto& group) { for (auto& v : group) grow(v); }(buffers));
    grow(m_dummyInput);
    grow(m_dummyOutput);
  }
  // After the boot: waits until the main DSP has taken its input (or stands
  // still), then counts MIDI frames from 0.
  void resetMidiCounter(dsp56k::Audio& audio);

  template <typename In, typename Out>
  void pumpAudio(dsp56k::Audio& audio, uint32_t frames, uint32_t latency, uint32_t chunk, In&& input, Out&& output) {
    pumpAudio(audio, audio, frames, latency, chunk, input, output);
  }
  // The same with the input going to another DSP than the one whose output is read.
  template <typename In, typename Out>
  void pumpAudio(dsp56k::Audio& inAudio, dsp56k::Audio& audio, uint32_t frames, uint32_t latency, uint32_t chunk,
                 In&& input, Out&& output) {
    pumpAudio(inAudio, audio, frames, latency, chunk, input, output, [](uint32_t, uint32_t) {});
  }
  // The same with beforeChunk(first, n) called before each chunk of n
  // frames from frame `first` on, for the board's other DSPs: their share
  // of the input and the draining of audio it does not use go chunk by
  // chunk, so that no ring of theirs fills in a long block.
  // Input goes in whether or not the DSP's program has its receivers on:
  // while they are off the DSP lets a frame of it pass unread at each frame
  // it makes, so that a program turning them on (partway through a chunk
  // too) reads the input of the frame it has reached, neither stale nor
  // missing. Input never waits for room: a ring that is full (its DSP not
  // running) drops the newest frames.
  template <typename In, typename Out, typename BeforeChunk>
  void pumpAudio(dsp56k::Audio& inAudio, dsp56k::Audio& audio, uint32_t frames, uint32_t latency, uint32_t chunk,
                 In&& input, Out&& output, BeforeChunk&& beforeChunk) {
    beginProcessAudio();
    uint32_t done = 0;
    while (done < frames && !isUcTerminationRequested()) {
      const uint32_t n = std::min(frames - done, chunk);
      beforeChunk(done, n);
      const uint32_t latencyBefore = m_latencyCounter;
      for (uint32_t i = 0; i < n; ++i) {
        if (m_latencyCounter < latency) {
          inAudio.tryWriteRxFrame(dsp56k::RxFrame{});
          ++m_latencyCounter;
        } else if (m_latencyCounter > latency) {
          --m_latencyCounter;
          continue;
        }
        inAudio.tryWriteRxFrame(input(done + i));
      }
      grantDspFrames(int64_t(n) + int64_t(m_latencyCounter) - int64_t(latencyBefore));
      waitOutputFrames(audio, n < 8 ? 0 : n - 8);
      for (uint32_t i = 0; i < n; ++i) {
        if (isUcTerminationRequested() && !audio.hasTxFrame()) break;
        // read where it lies in the ring: output() reads a few words of it
        if (!audio.readTxFrameWith([&](const dsp56k::TxFrame& f) { output(f, done + i); }))
          output(dsp56k::TxFrame{}, done + i);
      }
      done += n;
    }
    endProcessAudio();
  }

  std::vector<uint32_t> m_dummyInput;
  std::vector<uint32_t> m_dummyOutput;

 private:
  bool mustHold() const;
  void deliverDueMidi();

  double m_samplerateInv;
  std::atomic<uint32_t> m_esaiFrameIndex{0};
  uint32_t m_lastEsaiFrameIndex = 0;
  int64_t m_remainingUcCycles = 0;
  bool m_ucFreeRunning = false;
  double m_remainingUcCyclesD = 0.0;
  synthLib::MidiInputQueue m_midiIn;
  std::atomic<uint32_t> m_midiOffsetCounter{0};

  std::mutex m_esaiFrameAddedMutex;
  std::condition_variable m_esaiFrameAddedCv;
  std::mutex m_requestedFramesAvailableMutex;
  std::condition_variable m_requestedFramesAvailableCv;
  size_t m_requestedFrames = 0;
  std::atomic<bool> m_haltDSP{false};
  std::condition_variable m_haltDSPcv;
  std::mutex m_haltDSPmutex;
  std::atomic<uint32_t> m_grantedFrame{0};
  std::atomic<bool> m_grantActive{false};
  std::atomic<bool> m_ucWaitsForDsp{false};
  std::atomic<uint64_t> m_ucSleeps{0};  // counted on the 68k thread
  std::atomic<bool> m_dspWaiting{false};
  std::atomic<bool> m_processAudio{false};
  std::mutex m_ucYieldMutex;
  std::condition_variable m_ucYieldCv;
  uint64_t m_ucYieldGeneration = 0;
  std::atomic<bool> m_bootCompleted{false};
  std::atomic<bool> m_ucTerminationRequested{false};
  std::atomic<bool> m_dspsStopping{false};
  std::atomic<int64_t> m_dspCredits{kStartCredits};
  std::atomic<uint64_t> m_ucCycles{0};
  uint32_t m_latencyCounter = 0;

 public:
  static constexpr int64_t kStartCredits = 64;
};

}  // namespace wLib
