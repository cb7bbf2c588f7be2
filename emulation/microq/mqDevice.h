// The microQ as an emulated instrument: the machine (the board, its 68k
// thread, audio between floats and the DSP's 24-bit words, the MIDI the
// firmware sends, the panel with change flags) and the device (44,100 Hz,
// two inputs, six outputs) with its state model and its front panel
// mirrored as front-panel SysEx.
// Thread rule: built and destroyed on the loading thread; processing, MIDI
// and state calls on the framework's processing thread; the 68k runs on its
// own thread ("MC68331").
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "microq/mqHardware.h"
#include "microq/mqState.h"
#include "wLib/wDevice.h"
#include "wLib/wMachine.h"

namespace mqLib {

class MicroQ : public wLib::Machine<Hardware> {
 public:
  enum DirtyFlags : uint32_t { DirtyLeds = 1, DirtyLcd = 2, DirtyCgRam = 4 };
  static constexpr double kBootSeconds = 30.0;

  MicroQ(BootMode bootMode, const std::vector<uint8_t>& romData, const std::string& romName,
         bool voiceExpansion = false);

  bool isValid() const { return m_hardware && m_hardware->getRom().isValid(); }
  void setButton(uint32_t b, bool pressed) { m_hardware->getMqMc().getButtons().setButton(b, pressed); }
  bool getButton(uint32_t b) { return m_hardware->getMqMc().getButtons().getButton(b); }
  uint8_t getEncoder(uint32_t e) { return m_hardware->getMqMc().getButtons().getEncoder(e); }
  void rotateEncoder(uint32_t e, int32_t amount);
  bool getLedState(uint32_t led) { return m_hardware->getMqMc().getLeds().getLed(led); }
  void readLCD(std::array<char, 40>& out) { out = m_hardware->getMqMc().getLcd().getText(); }
  bool readCustomLCDCharacter(std::array<uint8_t, 8>& out, uint32_t index);

  // The panel's change notifications (on the 68k thread): each marks its
  // part for the next block's panel messages.
  void onLedsChanged() { m_dirty.fetch_or(DirtyLeds); }
  void onLcdChanged() { m_dirty.fetch_or(DirtyLcd); }
  void onLcdCgRamChanged() { m_dirty.fetch_or(DirtyCgRam); }
};

class Device : public wLib::MachineDevice<MicroQ, State> {
 public:
  explicit Device(const synthLib::DeviceCreateParams& params);

  float getSamplerate() const override { return float(g_samplerate); }
  uint32_t getChannelCountIn() override { return 2; }
  uint32_t getChannelCountOut() override { return 6; }
  bool canModifyDspClock() const override { return true; }

  MicroQ& getMicroQ() { return *m_machine; }

 protected:
  void processAudio(const synthLib::TAudioInputs& inputs, const synthLib::TAudioOutputs& outputs,
                    size_t samples) override;
  dsp56k::EsxiClock* getDspEsxiClock() const override { return &m_machine->getHardware().getDsp().clock(); }
  bool stateReceive(std::vector<std::vector<uint8_t>>& replies, const synthLib::SMidiEvent& ev,
                    wLib::State::Origin origin) override;

 private:
  void sendPanel(bool text, bool cgRam, bool leds);
};

}  // namespace mqLib
