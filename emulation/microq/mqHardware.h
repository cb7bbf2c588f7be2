// The microQ board: the 68k running the operating system from its flash, the
// DSP56362 that makes the sound, the front panel and the serial MIDI port,
// kept in lock-step (wLib::Hardware) by the DSP's audio frames at 44,100 Hz.
// The firmware's DSP reset (port QS) and the end of its boot (port F made
// all outputs) are followed here.
// Thread rule: processUcCycle on the 68k thread; processAudio on the audio
// thread (or the owner's thread while the machine is built and destroyed).
#pragma once

#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "hardwareLib/sciMidi.h"
#include "microq/mqDsp.h"
#include "microq/mqMc.h"
#include "wLib/wHardware.h"

namespace mqLib {

constexpr double g_samplerate = 44100.0;

class Hardware : public wLib::Hardware {
 public:
  static constexpr uint32_t kMaxLatency = 512;
  static constexpr uint32_t kChunk = 256;

  // Throws synthLib::DeviceException when the ROM is empty.
  explicit Hardware(const ROM& rom);
  ~Hardware() override;

  hwLib::SciMidi& getMidi() override { return m_midi; }
  mc68k::Mc68k& getUc() override { return m_uc; }
  MqMc& getMqMc() { return m_uc; }
  MqDsp& getDsp() { return *m_dsp; }
  const ROM& getRom() const { return m_rom; }
  uint32_t getResetCount() const { return m_resets; }
  uint64_t getUcCycles() const { return m_ucCycles.load(std::memory_order_relaxed); }

  void processUcCycle();
  void processAudio(uint32_t frames, uint32_t latency);
  void ensureBufferSize(uint32_t frames);
  void resetMidiCounter();
  void setupEsaiListener();
  void setBootMode(uint32_t mode);
  void terminateDsps();

  std::array<std::vector<uint32_t>, 2>& getAudioInputs() { return m_audioInputs; }
  std::array<std::vector<uint32_t>, 6>& getAudioOutputs() { return m_audioOutputs; }

 private:
  void setGlobalDefaultParameters();
  // Stops every DSP's thread and returns the DSPs to their state before the boot.
  void resetDsps();

  ROM m_rom;
  bool m_resetInProgress = false;
  bool m_resetsDisabled = false;
  uint32_t m_resets = 0;
  std::mutex m_dspLock;
  MqMc m_uc;
  std::array<std::vector<uint32_t>, 2> m_audioInputs;
  std::array<std::vector<uint32_t>, 6> m_audioOutputs;
  std::unique_ptr<MqDsp> m_dsp;
  hwLib::SciMidi m_midi;
  std::atomic<uint64_t> m_ucCycles{0};
};

}  // namespace mqLib
