// The Microwave II/XT main board: the 68k running the operating system from
// its flash, the DSP56303 that makes the sound (or, with the voice
// expansion, three of them in a ring on their second serial interfaces),
// the panel controller and the serial MIDI port, kept in lock-step
// (wLib::Hardware) by the main DSP's serial-audio frames at 40,000 Hz.
// Thread rule: processUcCycle on the 68k thread; processAudio on the audio
// thread (or the owner's thread while the machine is built and destroyed).
#pragma once

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "microwave/xtDsp.h"
#include "microwave/xtMidi.h"
#include "microwave/xtRom.h"
#include "microwave/xtUc.h"
#include "wLib/wHardware.h"

namespace xt {

constexpr double g_samplerate = 40000.0;

class Hardware : public wLib::Hardware {
 public:
  // Throws synthLib::DeviceException when there is no ROM. With the voice
  // expansion DSPs 0 and 1 are voice DSPs and DSP 2 is the main one.
  Hardware(const std::vector<uint8_t>& romData, const std::string& romName, bool voiceExpansion = false);
  ~Hardware() override;

  hwLib::SciMidi& getMidi() override { return m_midi; }
  mc68k::Mc68k& getUc() override { return m_uc; }
  XtUc& getXtUc() { return m_uc; }
  SciMidi& getXtMidi() { return m_midi; }
  DSP& getDsp(size_t i = 0) { return *m_dsps[i]; }
  size_t getDspCount() const { return m_dsps.size(); }
  // The DSP whose first serial interface makes the board's audio.
  DSP& getMainDsp() { return *m_dsps.back(); }
  // The main DSP, or a voice DSP while the ring is linked and it waits on
  // it behind the main one: for frames from a DSP that is itself held so,
  // or for room in the input of one that is.
  bool dspWaitsBehindMainDsp(uint32_t index) const override;
  // The main DSP's first serial interface, whose input comes from the host.
  const dsp56k::Audio* hostInput() const override;
  bool hasVoiceExpansion() const { return m_voiceExpansion; }
  const Rom& getRom() const { return m_rom; }
  bool isValid() const { return m_rom.isValid(); }

  void processUcCycle();
  void processAudio(uint32_t frames, uint32_t latency);
  void ensureBufferSize(uint32_t frames);
  void resetMidiCounter();
  // Once the 68k thread runs. With the voice expansion: the ring's frames
  // are carried round until the main DSP sends audio; then each DSP is let
  // run dry, the ring linked (0 to 1 to 2 to 0, each DSP waiting for the
  // frames it is given, so all three run at one rate) and filled with 64
  // silent frames a DSP. Then, as without it, the lock-step listener.
  void initVoiceExpansion();
  void setupEsaiListener();
  // Stops the DSPs (before the 68k thread is joined: that ends its waits on them).
  void terminateDsps();

  std::array<std::vector<uint32_t>, 2>& getAudioInputs() { return m_audioInputs; }
  std::array<std::vector<uint32_t>, 4>& getAudioOutputs() { return m_audioOutputs; }

 private:
  Rom m_rom;
  bool m_voiceExpansion;
  XtUc m_uc;
  std::array<std::vector<uint32_t>, 2> m_audioInputs;
  std::array<std::vector<uint32_t>, 4> m_audioOutputs;
  std::vector<std::unique_ptr<DSP>> m_dsps;
  SciMidi m_midi;
  // Where each DSP's second serial interface sends its frames: to its own
  // output ring while the start-up carries them on; held while the ring is
  // given its first frames (so that the board is then the only one filling
  // the DSPs' input rings); then to the next DSP.
  enum class Ring { Own, Hold, Linked };
  bool waitsBehindMain(uint32_t index, uint32_t steps) const;
  void setRing(Ring r);
  std::atomic<Ring> m_ring{Ring::Own};
  std::atomic<bool> m_listening{false};
  std::mutex m_ringMutex;
  std::condition_variable m_ringCv;
};

}  // namespace xt
