// The emulated-device side that both Waldorf machines share: each incoming
// event goes first to the front-panel decoder, then to the machine's SysEx
// state model, and only what neither takes reaches the firmware (short
// messages timed to their frame, SysEx at once), with the dump reply of a
// request expected; the firmware's output is shown to the state model on its
// way out, behind the machine's pending front-panel messages. MachineDevice
// adds what a device holds of its machine and state model: the state calls,
// the MIDI both ways, and the construction's wait for the firmware and
// fetch of its state.
// Thread rule: the framework's processing thread (the host wrapper's lock);
// built and destroyed on the loading thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

// Machine is the machine (isValid, receiveMidi, sendMidiEvent, process
// (frames, latency), isBootCompleted, getHardware().resetMidiCounter());
// StateModel its state model (getState, setState, getStateWithPendingMidi,
// createInitState). The device builds both, machine first, in its own
// construction.
template <typename Machine, typename StateModel>
class MachineDevice : public Device {
 public:
  bool isValid() const override { return m_machine->isValid(); }
  bool getState(std::vector<uint8_t>& state, synthLib::StateType type) override {
    return m_state->getState(state, type);
  }
  bool setState(const std::vector<uint8_t>& state, synthLib::StateType type) override {
    return m_state->setState(state, type);
  }
  bool getStateWithPendingMidi(std::vector<uint8_t>& state, synthLib::StateType type,
                               const std::vector<synthLib::SMidiEvent>& pending) override {
    return m_state->getStateWithPendingMidi(state, type, pending);
  }
  StateModel& getStateModel() { return *m_state; }

 protected:
  explicit MachineDevice(const synthLib::DeviceCreateParams& params) : Device(params) {}
  ~MachineDevice() override {
    m_state.reset();
    m_machine.reset();
  }

  void receiveMidiBytes(std::vector<uint8_t>& bytes) override { m_machine->receiveMidi(bytes); }
  void sendMidiToSynth(const synthLib::SMidiEvent& ev) override { m_machine->sendMidiEvent(ev); }
  // A message of the state model's own, to the firmware.
  void sendStateSysex(const std::vector<uint8_t>& m) {
    synthLib::SMidiEvent e(synthLib::MidiEventSource::Internal);
    e.sysex = m;
    m_machine->sendMidiEvent(e);
  }
  // Runs the machine eight frames at a time until the firmware has booted
  // (or throws with bootFailure after `seconds`), calls booted, fetches the
  // state model's start-up state from the firmware (or throws with
  // stateFailure), then counts MIDI frames from 0.
  void bootAndFetchState(double seconds, const char* bootFailure, const std::function<void()>& booted,
                         const char* stateFailure) {
    waitForBoot([this] { return m_machine->isBootCompleted(); }, [this] { m_machine->process(8, 0); }, seconds,
                bootFailure);
    booted();
    fetchInitState([this, seconds](const auto& run) { return m_state->createInitState(run, seconds); },
                   [this](std::vector<uint8_t>& bytes) {
                     m_machine->process(8, 0);
                     m_machine->receiveMidi(bytes);
                   },
                   stateFailure);
    m_machine->getHardware().resetMidiCounter();
  }

  std::unique_ptr<Machine> m_machine;
  std::unique_ptr<StateModel> m_state;
};

}  // namespace wLib
