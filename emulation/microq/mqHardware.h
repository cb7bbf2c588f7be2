// The microQ board: the 68k running the operating system from its flash, the
// DSP56362 that makes the sound, the front panel and the serial MIDI port,
// kept in lock-step (wLib::Hardware) by the DSP's audio frames at 44,100 Hz.
// The firmware's DSP reset (port QS) and the end of its boot (port F made
// all outputs) are followed here, and the voice expansion's chain of three
// DSPs.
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

// How the machine starts: the front-panel buttons held before the operating
// system runs. Default releases buttons 0, 2, 8, 9, 12 and 15; each other
// mode presses the buttons it is named after.
enum class BootMode : uint32_t {
  Default = 0,
  Buttons0And8 = 1,
  Buttons2And8 = 2,
  Buttons12And8 = 3,
  Button9 = 4,
  Button8 = 5,
  Buttons8And15 = 6,
};

class Hardware : public wLib::Hardware {
 public:
  // Throws synthLib::DeviceException when the ROM is empty. With the voice
  // expansion the board has three DSPs: the host's input enters B, B's
  // frames go to C, C's to A, and A's output reaches the host.
  explicit Hardware(const ROM& rom, bool voiceExpansion = false);
  ~Hardware() override;

  hwLib::SciMidi& getMidi() override { return m_midi; }
  mc68k::Mc68k& getUc() override { return m_uc; }
  MqMc& getMqMc() { return m_uc; }
  // A (the main DSP), or B or C while chained and waiting to hand a frame
  // on to an input ring filled behind A (A holds, so it reads none).
  bool dspWaitsBehindMainDsp(uint32_t index) const override;
  // The ESAI the host's input feeds: A's, or B's with the voice expansion
  // (its frames reach A through C).
  const dsp56k::Audio* hostInput() const override;
  MqDsp& getDsp(size_t index = 0) { return *m_dsps[index]; }
  size_t getDspCount() const { return m_dsps.size(); }
  bool hasVoiceExpansion() const { return m_voiceExpansion; }
  const ROM& getRom() const { return m_rom; }
  uint32_t getResetCount() const { return m_resets.load(); }

  void processUcCycle();
  void processAudio(uint32_t frames, uint32_t latency);
  void ensureBufferSize(uint32_t frames);
  void resetMidiCounter();
  void setupEsaiListener();
  // Constructing thread, once the 68k thread runs: with the voice expansion
  // the DSPs' frames are pumped along the chain until the firmware has
  // booted and frames came through C to A; then, B first, each DSP is let
  // run dry and linked to the next, and B is given 64 silent frames. Each
  // DSP of the chain waits for its input, so B runs at the host's rate and
  // C and A at B's. From then on the firmware's DSP resets are not carried
  // out. Without the expansion, only the lock-step listener.
  void initVoiceExpansion();
  void setupEsaiClockDividers();
  // Presses the buttons of a boot mode; Default releases them all (a new
  // board starts with them released, so the machine calls this only for
  // another mode).
  void setBootMode(BootMode mode);
  void terminateDsps();

  std::array<std::vector<uint32_t>, 2>& getAudioInputs() { return m_audioInputs; }
  std::array<std::vector<uint32_t>, 6>& getAudioOutputs() { return m_audioOutputs; }

 private:
  void setGlobalDefaultParameters();
  // Stops every DSP's thread and returns the DSPs to their state before the
  // boot; false (nothing done) once the voice expansion's start-up is over.
  bool resetDsps();

  enum class Link { Own, Chained, Listener };
  // Every transmitted frame of DSP i goes through this; see initVoiceExpansion.
  void onTxFrame(size_t i, const dsp56k::TxFrame& f);

  ROM m_rom;
  bool m_voiceExpansion;
  bool m_resetInProgress = false;
  std::atomic<bool> m_resetsDisabled{false};
  std::atomic<uint32_t> m_resets{0};
  std::mutex m_dspLock;
  MqMc m_uc;
  std::array<std::vector<uint32_t>, 2> m_audioInputs;
  std::array<std::vector<uint32_t>, 6> m_audioOutputs;
  std::vector<std::unique_ptr<MqDsp>> m_dsps;
  std::array<std::atomic<Link>, 3> m_links{Link::Own, Link::Own, Link::Own};
  hwLib::SciMidi m_midi;
};

}  // namespace mqLib
