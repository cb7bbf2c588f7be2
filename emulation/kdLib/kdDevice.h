// The JP-8000 or JP-8080 as the emulated-device framework sees it: the board
// run on its own thread ("KD7521") with its chip workers, audio between the framework's floats and
// the board's 24-bit pairs at 88,200 Hz, MIDI both ways, the SysEx state
// model kept up to date from that traffic, and the instrument's state saved
// and restored as a string of SysEx messages.
// Thread rule: built on the loading thread; the framework calls processing,
// MIDI and state operations one at a time; the board runs on its thread (or
// on the caller's when that thread is not ahead).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kdLib/kdBoard.h"
#include "kdLib/kdState.h"
#include "synthLib/boardThread.hpp"
#include "synthLib/device.hpp"
#include "synthLib/frontPanel.hpp"

namespace kdLib {

class Device : public synthLib::Device {
 public:
  static constexpr uint8_t kParamGroup = 6;

  explicit Device(const synthLib::DeviceCreateParams& params);
  ~Device() override;

  uint32_t getInternalLatencyMidiToOutput() const override { return uint32_t(getSamplerate() * 4.0f / 1000.0f); }
  float getSamplerate() const override { return 88200.0f; }
  bool isValid() const override { return m_board != nullptr; }
  bool getState(std::vector<uint8_t>& state, synthLib::StateType type) override;
  bool setState(const std::vector<uint8_t>& state, synthLib::StateType type) override;
  uint32_t getChannelCountIn() override { return 2; }
  uint32_t getChannelCountOut() override { return 2; }
  uint64_t getDspClockHz() const override { return 88'000'000; }

  void createCustomParameterMessages(std::vector<synthLib::SMidiEvent>& out) const;
  void onParamChanged(uint8_t group, uint8_t index, int value);

  float outputGain() const { return m_outputGain; }
  int32_t inputGain(size_t side) const { return m_inputGains[side & 1]; }
  Kd7521& board() { return *m_board; }
  // Where the RAM image is read from and written to.
  const std::string& ramImagePath() const { return m_ramPath; }

  // Board samples to and from the framework's floats.
  static int32_t inputSample(float x);
  static float outputSample(float gain, int32_t sample);

 protected:
  void readMidiOut(std::vector<synthLib::SMidiEvent>& midiOut) override;
  void processAudio(const synthLib::TAudioInputs& inputs, const synthLib::TAudioOutputs& outputs,
                    size_t samples) override;
  bool sendMidi(const synthLib::SMidiEvent& ev, std::vector<synthLib::SMidiEvent>& response) override;
  void onTransportDiscontinuity(const synthLib::SMidiEvent& ev) override { m_midiIn.push_back(ev); }

 private:
  std::string m_ramPath;
  std::unique_ptr<Kd7521> m_board;
  std::unique_ptr<synthLib::BoardThread<Kd7521>> m_boardThread;
  std::vector<synthLib::SMidiEvent> m_midiIn;
  std::vector<synthLib::SMidiEvent> m_midiOut;
  State m_state;
  synthLib::FrontPanelTransport m_frontPanel;
  std::vector<uint8_t> m_systemDump;
  int64_t m_paramListener = -1;
  float m_outputGain = 12.0f;
  int32_t m_inputGains[2] = {64, 64};
  // The output gain and the two input gains given by a message since setState began.
  bool m_gainsGiven[3] = {true, true, true};
  std::vector<std::pair<int32_t, int32_t>> m_inputPairs;
};

}  // namespace kdLib
