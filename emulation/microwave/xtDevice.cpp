/*
 * Ties the emulated machine to its wave preview, state model and front panel. The parts are built
 * in the order they depend on one another, then the firmware is booted. For each audio block the
 * state model runs first, then the machine, and display changes flagged meanwhile go out as MIDI.
 */
#include "microwave/xtDevice.h"

#include <system_error>

#include "wLib/wMachine.h"
#include "synthLib/frontPanel.hpp"

namespace xt {

Xt::Xt(const std::vector<uint8_t>& romData, const std::string& romName, bool voiceExpansion) {
  m_hardware = std::make_unique<Hardware>(romData, romName, voiceExpansion);
  // the firmware boots the DSPs, which the voice expansion's start-up waits
  // for. A 68k thread the system will not start leaves as the system error
  // that says so, with the system's code.
  try {
    startUc();
  } catch (const std::system_error& e) {
    throw std::system_error(e.code(), "thread constructor failed");
  }
  m_hardware->initVoiceExpansion();
  auto& uc = m_hardware->getXtUc();
  // The callbacks only set bits; processAudio builds the messages later. Setting them with
  // fetch_or keeps one flag from wiping out the other.
  uc.setLcdDirtyCallback([this] { m_dirty.fetch_or(DirtyLcd); });
  uc.setLedsDirtyCallback([this] { m_dirty.fetch_or(DirtyLeds); });
}

WavePreview::WavePreview(Xt& xt) : m_memory(xt.getHardware().getDsp(0).memory()), m_store(8 * 65, Wave{}) {}

bool WavePreview::receiveWave(const SysEx& m) {
  if (m.size() < 7 || m[6] > 7 || m[5] > 63) return false;
  // Rows are 65 entries apart, so row 2, slot 3 is entry 133.
  Wave& entry = m_store[m[6] * 65u + m[5]];
  waves::parseWaveData(entry, m);
  // Whichever row and slot the message names, the wave is written to all 64 slots of row 0.
  for (uint32_t s = 0; s < 64; ++s) sendToDSP(entry, 0, s);
  return true;
}

void WavePreview::sendToDSP(const Wave& wave, uint32_t row, uint32_t slot) {
  std::array<int32_t, 256> v{};
  for (size_t i = 0; i < 128; ++i) v[i] = wave[i];
  // each level halves the one before: 128, 64, 32, 16, 8, 4, 2 values
  size_t from = 0, to = 128, len = 128;
  // Each pair becomes its average: 5 and 8 give 6. The levels fill v up to 253, and the last two
  // values stay 0.
  while (len > 2) {
    const size_t half = len / 2;
    for (size_t j = 0; j < half; ++j) v[to + j] = (v[from + 2 * j] + v[from + 2 * j + 1]) >> 1;
    from = to;
    to += half;
    len = half;
  }
  for (uint32_t k = 0; k < 256; ++k) {
    dsp56k::EMemArea area = dsp56k::MemArea_Y;
    // A row spans 64 slots of 0x100 words, so row 1, slot 2 starts at 0x24200.
    uint32_t addr = 0x20000 + row * 0x4000 + slot * 0x100 + k;
    // Puts the sample in the top byte of the 24-bit word: 1 becomes 0x010000 and -1 becomes
    // 0xFF0000.
    m_memory.dspWrite(area, addr, uint32_t(v[k] * 65536) & 0xFFFFFF);
  }
}

Device::Device(const synthLib::DeviceCreateParams& params) : MachineDevice(params) {
  m_machine = std::make_unique<Xt>(params.romData, params.romName, (params.customFlags & 1) != 0);
  m_wavePreview = std::make_unique<WavePreview>(*m_machine);
  m_state = std::make_unique<State>([this](const SysEx& m) { sendStateSysex(m); }, m_wavePreview.get());
  m_frontPanelTransport.evButton.addListener(0, [this](uint32_t index, bool pressed) {
    if (index <= 6) m_machine->setButton(index, pressed);
  });
  // Sends both displays whatever the dirty flags say.
  m_frontPanelTransport.evRequestState.addListener(0, [this](uint8_t) {
    sendLcd(m_pendingMidiOut);
    sendLeds(m_pendingMidiOut);
  });
  bootAndFetchState(Xt::kBootSeconds, "The Microwave II/XT firmware did not start its sound processor.", [] {},
                    "The Microwave II/XT firmware did not answer for its global settings.");
}

// The state model goes before the wave preview it hands waves to.
Device::~Device() {
  // Left to the default order, m_wavePreview would go first, as a member of this class and not of
  // the base.
  m_state.reset();
  m_wavePreview.reset();
}

void Device::processAudio(const synthLib::TAudioInputs& inputs, const synthLib::TAudioOutputs& outputs,
                          size_t samples) {
  m_state->process(uint32_t(samples));
  m_machine->process(inputs, outputs, uint32_t(samples), getExtraLatencySamples());
  // Read once, so both tests below see the same flags.
  const uint32_t dirty = m_machine->getDirtyFlags();
  if (dirty & Xt::DirtyLcd) sendLcd(m_pendingMidiOut);
  if (dirty & Xt::DirtyLeds) sendLeds(m_pendingMidiOut);
}

void Device::sendLcd(std::vector<synthLib::SMidiEvent>& out) {
  std::array<char, 80> chars;
  m_machine->readLCD(chars);
  synthLib::fp::sendLcdText(out, 40, 2, std::vector<uint8_t>(chars.begin(), chars.end()));
}

void Device::sendLeds(std::vector<synthLib::SMidiEvent>& out) {
  std::vector<bool> leds(Pic::kLedCount);
  for (uint32_t i = 0; i < Pic::kLedCount; ++i) leds[i] = m_machine->getLedState(i);
  synthLib::fp::sendLedMask(out, leds);
}

}  // namespace xt
