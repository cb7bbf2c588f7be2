// The emulated-device side that both Waldorf machines share: each incoming
// event goes first to the front-panel decoder, then to the machine's SysEx
// state model, and only what neither takes reaches the firmware (short
// messages timed to their frame, SysEx at once), with the dump reply of a
// request expected; the firmware's output is shown to the state model on its
// way out, behind the machine's pending front-panel messages.
// Thread rule: the framework's processing thread (the host wrapper's lock).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "dsp56300/dsp_clock_device.h"
#include "dsp56300/esai.h"
#include "synthLib/frontPanel.hpp"
#include "wLib/wState.h"

namespace wLib {

class Device : public synthLib::DspClockDevice<dsp56k::EsxiClock> {
 public:
  explicit Device(const synthLib::DeviceCreateParams& params);
  ~Device() override;

  void getDspClocks(std::vector<dsp56k::EsxiClock*>& clocks) const override;
  // Registers the reply that a Waldorf dump request (at least 6 bytes) expects.
  void expectDump(synthLib::MidiEventSource source, const std::vector<uint8_t>& request);

 protected:
  bool sendMidi(const synthLib::SMidiEvent& ev, std::vector<synthLib::SMidiEvent>& response) override;
  void readMidiOut(std::vector<synthLib::SMidiEvent>& midiOut) override;

  virtual dsp56k::EsxiClock* getDspEsxiClock() const = 0;
  virtual void receiveMidiBytes(std::vector<uint8_t>& bytes) = 0;
  virtual void sendMidiToSynth(const synthLib::SMidiEvent& ev) = 0;
  virtual bool stateReceive(std::vector<std::vector<uint8_t>>& replies, const synthLib::SMidiEvent& ev,
                            State::Origin origin) = 0;

  static synthLib::SMidiEvent replyEvent(std::vector<uint8_t> bytes);
  // The construction's wait for the firmware: step (a few frames of the
  // machine) until booted, or throws with failure once seconds have passed.
  static void waitForBoot(const std::function<bool()>& booted, const std::function<void()>& step, double seconds,
                          const char* failure);
  // Then the state model's start-up fetch (init, given a function that runs
  // the machine a little and returns the firmware's bytes), or throws with
  // failure when the firmware never answered.
  static void fetchInitState(const std::function<bool(const std::function<void(std::vector<uint8_t>&)>&)>& init,
                             const std::function<void(std::vector<uint8_t>&)>& run, const char* failure);

  synthLib::FrontPanelTransport m_frontPanelTransport;
  std::vector<synthLib::SMidiEvent> m_pendingMidiOut;

 private:
  std::vector<uint8_t> m_midiBytes;
};

}  // namespace wLib
