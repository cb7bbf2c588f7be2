// The whole Nord Lead 2x board: firmware image, 68k microcontroller with its
// panel and EEPROM, the two DSPs, and the lock-step that keeps the 68k in
// step with DSP B's frames, which run the host's latency ahead of its audio
// callback: while the 68k is more than 32 frames behind, both DSPs are
// halted and DSP B waits for it, so that the firmware keeps its timing
// whatever the machine's load.
// Output is four channels: DSP A (four frames behind) plus DSP B, mixed on
// the DSP threads into an output ring that the audio thread reads.
// Thread rule: the constructor and destructor run on the loading thread;
// processAudio, sendMidi and the panel calls on the audio thread; the 68k runs
// on its own thread ("MC68331"); each booted DSP on its own, where its frames
// are mixed; DSP B's thread hands the due MIDI to the firmware's serial port.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp56300/esai.h"
#include "dsp56300/midi_input_queue.h"
#include "dsp56300/ring_buffer.h"
#include "dsp56300/shared_audio_reducer.h"
#include "n2xLib/n2xDsp.h"
#include "n2xLib/n2xMc.h"
#include "n2xLib/n2xRom.h"
#include "synthLib/device.hpp"

namespace n2x {

// The 68k's cycle budget against DSP B's frames: every new frame grants the
// 68k one frame of its clock (fractions carried over). A 68k that is more
// than kMaxLag frames behind has its DSPs halted until it has caught up.
struct LockStep {
  static constexpr uint32_t kMaxLag = 32;
  int64_t budget = 0;
  double remainder = 0.0;
  uint32_t lastSeen = 0;
  // Grants the frames up to `frames` (DSP B's frame counter) at `clockHz`;
  // true when they were more than kMaxLag.
  bool grant(uint32_t frames, uint32_t clockHz);
};

// Frames a DSP may still produce: the audio thread grants them block by
// block (the frames it asks for plus any rise of the host's latency), the
// DSP thread takes one per frame and waits when none is left, so the DSPs
// run exactly the latency ahead of the audio.
class FrameCredits {
 public:
  void grant(int64_t frames);
  // DSP thread; false once released.
  bool take();
  // Ends every wait for good (the board is going away).
  void release();
  // Any thread: whether the DSP thread waits for a grant now.
  bool isWaiting() const { return m_waiting.load(std::memory_order_acquire); }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::atomic<int64_t> m_count{0};
  std::atomic<bool> m_waiting{false};
  std::atomic<bool> m_released{false};
};

// The credits of one block: the frames asked for plus any change of the
// latency since the last block; what would be none or fewer is carried.
struct LatencyCredits {
  uint32_t lastLatency = 0;
  int64_t carry = 0;
  int64_t grant(uint32_t frames, uint32_t latency);
};

// Both DSPs halted or running as the lock-step wants them, on the 68k
// thread. A 68k that is about to wait on a DSP has them run meanwhile, and
// halted again once the wait is over if the lock-step held them halted.
class DspHalt {
 public:
  DspHalt(dsp56k::HaltDSP& a, dsp56k::HaltDSP& b) : m_a(a), m_b(b) {}
  // Each does nothing when the DSPs already are so.
  void halt();
  void resume();
  bool halted() const { return m_halted; }
  void waitBegins();
  void waitEnds();

 private:
  dsp56k::HaltDSP& m_a;
  dsp56k::HaltDSP& m_b;
  bool m_halted = false;
  bool m_resumedForWait = false;
};

// Runs `start`, which starts one of the board's threads: a start the system
// refuses leaves as the system error "thread constructor failed", with the
// system's error code.
std::thread startThread(const std::function<std::thread()>& start);

class Hardware {
 public:
  // A frame of the four outputs as a DSP gives it (signed 24-bit values) or
  // as their sum; and as the output ring holds it (24-bit words).
  using MixFrame = std::array<int32_t, 4>;
  using OutputFrame = std::array<uint32_t, 4>;
  // The mixer's sum of the two DSPs' frames, channel by channel.
  struct MixReduce {
    void operator()(MixFrame& sum, const MixFrame& in) const {
      for (size_t k = 0; k < sum.size(); ++k) sum[k] += in[k];
    }
  };
  // DSP A's part of a mixed frame: TX0 of slots 1, 0, 3 and 2; DSP B's: TX0
  // and TX1 of slots 0 and 1 (slots the frame lacks give 0).
  static MixFrame mixInputA(const dsp56k::TxFrame& f);
  static MixFrame mixInputB(const dsp56k::TxFrame& f);
  // A mixed frame for the output ring: each sum held to the signed 24-bit
  // range, as a 24-bit word.
  static OutputFrame mixedWords(const MixFrame& sum);
  // The frames DSP A's part comes behind DSP B's.
  static constexpr uint32_t kDelayA = 4;

  // Throws synthLib::DeviceException when no firmware is found or it does not boot.
  Hardware(const std::vector<uint8_t>& romData, const std::string& romName);
  ~Hardware();
  Hardware(const Hardware&) = delete;
  Hardware& operator=(const Hardware&) = delete;

  void processAudio(const synthLib::TAudioOutputs& outputs, uint32_t frames, uint32_t latency);
  void processAudio(uint32_t frames, uint32_t latency);
  bool sendMidi(const synthLib::SMidiEvent& e);
  void notifyBootFinished() { m_bootFinished.store(true, std::memory_order_release); }

  bool getButtonState(ButtonType button) { return m_uc.getFrontPanel().cs6().getButtonState(button); }
  void setButtonState(ButtonType button, bool pressed) { m_uc.getFrontPanel().cs6().setButtonState(button, pressed); }
  uint8_t getKnobPosition(KnobType knob) { return m_uc.getFrontPanel().cs4().getKnobPosition(knob); }
  void setKnobPosition(KnobType knob, uint8_t value) { m_uc.getFrontPanel().cs4().setKnobPosition(knob, value); }
  void pressShiftCombination(ButtonType button);
  // Steps of processAudio (audio thread): the channel buffers grown to at
  // least `frames` words; the Shift combination moved on by `frames`; DSP
  // B's credits for `frames` frames at `latency`.
  void ensureBufferSize(uint32_t frames);
  void processShiftCombination(uint32_t frames);
  void advanceSamples(uint32_t frames, uint32_t latency);
  // DSP B's thread: one MIDI frame counted, the MIDI due by it delivered.
  void processMidiInput();

  Microcontroller& getUC() { return m_uc; }
  DSP& getDSPA() { return m_dspA; }
  DSP& getDSPB() { return m_dspB; }
  const Rom& getRom() const { return m_rom; }
  bool isValid() const { return m_rom.isValid(); }
  uint32_t getDspFrameCounter() const { return m_dspFrameCounter.load(); }
  uint64_t getUcCycles() const { return m_ucCycles.load(std::memory_order_relaxed); }
  // DSP B's frames counted for MIDI delivery since the device's first frame,
  // the first the audio takes once the boot has finished (any thread), and
  // the events not yet due (audio thread).
  uint32_t getMidiFrameCounter() const { return m_midiFrameCounter.load(); }
  size_t getPendingMidiCount() const { return m_midiIn.ringSize() + m_midiIn.overflowSize(); }
  // Mixed frames the audio has not taken yet (any thread).
  size_t getQueuedFrames() const { return m_output.size(); }
  // 68k thread: halts or resumes both DSPs; each does nothing when they already are.
  void haltDSPs() { m_halt.halt(); }
  void resumeDSPs() { m_halt.resume(); }
  bool areDSPsHalted() const { return m_halt.halted(); }

 private:
  void ucThreadFunc();
  void processUC();
  void syncUCtoDSP();
  void releaseDSPs();
  void initMixer();
  void onMixedFrame(const MixFrame& sum);
  void onEsaiCallbackB();
  bool mixingStarted();
  void requestStop();
  void waitForUC(uint32_t frame);
  void onUCWaitsOnDsp(bool waits);

  Rom m_rom;
  Microcontroller m_uc;
  DSP m_dspA;
  DSP m_dspB;

  // The two DSPs' frames, summed once both have given the same frame, on
  // the thread of the one that gave it last; a DSP 16 frames ahead of the
  // other waits for it.
  dsp56k::SharedAudioReducer<MixFrame, 16, 2, MixReduce> m_mixer{
      [this](uint64_t, const MixFrame& sum) { onMixedFrame(sum); }};
  // The mixed frames the audio has not taken (a producer waits while it is full).
  dsp56k::RingBuffer<OutputFrame, 32768> m_output;
  // Mixed frames have arrived (the audio follows them from then on), or
  // were waited for once since both DSPs booted.
  bool m_mixing = false, m_waitedForMix = false;
  std::array<std::vector<uint32_t>, 4> m_channels;
  // DSP B's frames (and with them the mix, DSP A following through the mixer)
  FrameCredits m_creditsB;
  LatencyCredits m_latencyCredits;

  std::atomic<uint32_t> m_dspFrameCounter{0};
  LockStep m_lockStep;
  DspHalt m_halt{m_dspA.haltDSP(), m_dspB.haltDSP()};
  // What DSP B sees of the 68k: the frames granted to it so far, and
  // whether it waits on a DSP (then DSP B must run on).
  std::atomic<uint32_t> m_ucFramesSeen{0};
  std::atomic<bool> m_ucWaitsOnDsp{false};
  std::atomic<bool> m_dspWaitsOnUC{false};
  std::mutex m_catchUpMutex;
  std::condition_variable m_catchUpCv;
  std::mutex m_ucMutex;
  std::condition_variable m_ucCv;
  std::atomic<uint64_t> m_ucCycles{0};

  std::thread m_ucThread;
  std::atomic<bool> m_stopRequest{false};

  // Written by the audio thread, taken by DSP B's.
  synthLib::MidiInputQueue m_midiIn;
  std::atomic<uint32_t> m_midiFrameCounter{0};
  // Mixed frames the audio has taken (audio thread).
  uint32_t m_framesTaken = 0;
  std::atomic<bool> m_bootFinished{false};

  uint32_t m_shiftStep = 0;
  uint32_t m_shiftCountdown = 0;
  ButtonType m_shiftButton = ButtonShift;
};

}  // namespace n2x
