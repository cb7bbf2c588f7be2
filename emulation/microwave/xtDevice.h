// The Microwave II/XT as an emulated instrument: the machine (the board, its
// 68k thread, audio between floats and the DSP's 24-bit words, the MIDI the
// firmware sends, LCD and LED changes as dirty flags), the wave preview that
// writes an auditioned wave straight into the DSP's memory, and the device
// (40,000 Hz, two inputs, four outputs) with its state model and its front
// panel mirrored as front-panel SysEx.
// Thread rule: built and destroyed on the loading thread; processing, MIDI
// and state calls on the framework's processing thread; the 68k runs on its
// own thread ("MC68331").
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "microwave/xtHardware.h"
#include "microwave/xtState.h"
#include "wLib/wDevice.h"
#include "wLib/wMachine.h"

namespace xt {

class Xt : public wLib::Machine<Hardware> {
 public:
  enum DirtyFlags : uint32_t { DirtyLeds = 1, DirtyLcd = 2 };
  // Longest wait for the firmware to start its DSP's audio.
  static constexpr double kBootSeconds = 30.0;

  // With the voice expansion the board has three DSPs.
  Xt(const std::vector<uint8_t>& romData, const std::string& romName, bool voiceExpansion = false);

  bool isValid() const { return m_hardware && m_hardware->isValid(); }
  void readLCD(std::array<char, 80>& out) { out = m_hardware->getXtUc().getLcd().chars(); }
  bool getLedState(uint32_t led) { return m_hardware->getXtUc().getLedState(led); }
  bool getButton(uint32_t b) { return m_hardware->getXtUc().getButton(b); }
  void setButton(uint32_t b, bool pressed) { m_hardware->getXtUc().setButton(b, pressed); }
};

class WavePreview final : public WavePreviewReceiver {
 public:
  explicit WavePreview(Xt& xt);
  // A wave for preview (command 0x19): rows 0-7 (byte 6), slots 0-63 (byte 5).
  bool receiveWave(const SysEx& m) override;
  // A wave control table (0x1A) and the preview mode (0x39): taken, and
  // nothing changes.
  bool receiveWaveControlTable(const SysEx&) override { return true; }
  bool receiveWavePreviewMode(const SysEx&) override { return true; }
  // Writes the wave and its halvings into the first DSP's memory.
  void sendToDSP(const Wave& wave, uint32_t row, uint32_t slot);

 private:
  dsp56k::Memory& m_memory;   // the first DSP's (DSP 0)
  std::vector<Wave> m_store;  // 8 rows of 65 slots
};

class Device : public wLib::MachineDevice<Xt, State> {
 public:
  explicit Device(const synthLib::DeviceCreateParams& params);
  ~Device() override;

  float getSamplerate() const override { return float(g_samplerate); }
  uint32_t getChannelCountIn() override { return 2; }
  uint32_t getChannelCountOut() override { return 4; }

  Xt& getXt() { return *m_machine; }
  void sendLcd(std::vector<synthLib::SMidiEvent>& out);
  void sendLeds(std::vector<synthLib::SMidiEvent>& out);

 protected:
  void processAudio(const synthLib::TAudioInputs& inputs, const synthLib::TAudioOutputs& outputs,
                    size_t samples) override;
  dsp56k::EsxiClock* getDspEsxiClock() const override { return &m_machine->getHardware().getMainDsp().clock(); }
  bool stateReceive(std::vector<std::vector<uint8_t>>& replies, const synthLib::SMidiEvent& ev,
                    wLib::State::Origin origin) override {
    return m_state->receive(replies, ev, origin);
  }

 private:
  std::unique_ptr<WavePreview> m_wavePreview;
};

}  // namespace xt
