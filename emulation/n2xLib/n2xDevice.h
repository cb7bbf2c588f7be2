// The Nord Lead 2x as an emulated device: the board and the state model behind
// the framework's device interface (rate 98,304 Hz, four outputs, no inputs).
// Thread rule: the framework's processing thread; construction and
// destruction on the loading thread.
#pragma once

#include <memory>

#include "dsp56300/dsp_clock_device.h"
#include "dsp56300/esai.h"
#include "n2xLib/n2xHardware.h"
#include "n2xLib/n2xState.h"

namespace n2x {

class Device : public synthLib::DspClockDevice<dsp56k::EsxiClock> {
 public:
  explicit Device(const synthLib::DeviceCreateParams& params);
  ~Device() override;

  float getSamplerate() const override { return g_samplerate; }
  bool isValid() const override { return m_hardware->isValid(); }
  bool getState(std::vector<uint8_t>& state, synthLib::StateType type) override;
  bool setState(const std::vector<uint8_t>& state, synthLib::StateType type) override;
  uint32_t getChannelCountIn() override { return 0; }
  uint32_t getChannelCountOut() override { return 4; }
  void getDspClocks(std::vector<dsp56k::EsxiClock*>& clocks) const override;

  Hardware& getHardware() { return *m_hardware; }
  State& getStateModel() { return *m_state; }

 protected:
  void readMidiOut(std::vector<synthLib::SMidiEvent>& midiOut) override;
  void processAudio(const synthLib::TAudioInputs& inputs, const synthLib::TAudioOutputs& outputs,
                    size_t samples) override;
  bool sendMidi(const synthLib::SMidiEvent& ev, std::vector<synthLib::SMidiEvent>& response) override;

 private:
  std::unique_ptr<Hardware> m_hardware;
  std::unique_ptr<State> m_state;
  uint8_t m_lastArpHoldMask = 255;
  std::vector<uint8_t> m_midiBytes;
};

}  // namespace n2x
