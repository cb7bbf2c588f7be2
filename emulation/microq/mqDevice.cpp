/*
 * Building the machine creates the board from the ROM, hooks up the panel and starts the 68k
 * thread; the device then waits for the boot and fetches the global settings. From there on, each
 * audio block runs the machine first and then turns the panel parts marked as changed into
 * front-panel messages on the pending MIDI output. The marks are set by callbacks on the 68k
 * thread, so the two threads meet in the dirty flags. In the other direction, button and encoder
 * events from the front-panel transport are range-checked and passed to the machine.
 */
#include "microq/mqDevice.h"

#include <system_error>

#include "baseLib/logging.hpp"
#include "synthLib/frontPanel.hpp"
#include "wLib/wMachine.h"

namespace mqLib {

MicroQ::MicroQ(BootMode bootMode, const std::vector<uint8_t>& romData, const std::string& romName,
               bool voiceExpansion) {
  const ROM rom = initRom(romData, romName);
  if (!rom.isValid())
    throw synthLib::DeviceException(synthLib::DeviceError::FirmwareMissing,
                                    "Failed to find device operating system file mq_2_23.mid.");
  LOG("Boot using ROM " << rom.getFilename());
  m_hardware = std::make_unique<Hardware>(rom, voiceExpansion);
  // A new board's buttons are all released, which is what the default mode
  // asks for: only another mode has buttons to press before the start.
  if (bootMode != BootMode::Default) m_hardware->setBootMode(bootMode);
  // The callbacks must be in place before startUc: the 68k thread calls them, and changes made
  // earlier would go unmarked.
  auto& mc = m_hardware->getMqMc();
  mc.getLeds().setChangeCallback([this] { onLedsChanged(); });
  mc.getLcd().setChangeCallback([this] { onLcdChanged(); });
  mc.getLcd().setOnCgRamChanged([this] { onLcdCgRamChanged(); });
  // Held through the boot, the voice expansion's start-up among it, from
  // before the first instruction; the device lets it go once the operating
  // system has booted.
  mc.getButtons().setButton(15, true);
  // A 68k thread the system will not start leaves as the system error that
  // says so, with the system's code.
  try {
    startUc();
  } catch (const std::system_error& e) {
    throw std::system_error(e.code(), "thread constructor failed");
  }
  // Needs the running 68k: with the expansion it pumps frames between the DSPs until the firmware
  // reports its boot complete or termination is requested. Without the expansion it returns at
  // once.
  m_hardware->initVoiceExpansion();
}

void MicroQ::rotateEncoder(uint32_t e, int32_t amount) {
  std::lock_guard lock(m_mutex);
  m_hardware->getMqMc().getButtons().rotate(e, amount);
}

bool MicroQ::readCustomLCDCharacter(std::array<uint8_t, 8>& out, uint32_t index) {
  std::lock_guard lock(m_mutex);
  return m_hardware->getMqMc().getLcd().getCgData(out, index);
}

Device::Device(const synthLib::DeviceCreateParams& params) : MachineDevice(params) {
  // Bit 0 of the custom flags selects the voice expansion.
  m_machine = std::make_unique<MicroQ>(BootMode::Default, params.romData, params.romName, (params.customFlags & 1) != 0);
  m_state = std::make_unique<State>([this](const State::SysEx& m) { sendStateSysex(m); });
  auto& t = m_frontPanelTransport;
  t.evButton.addListener(t.evButton.nextId(), [this](uint32_t index, bool pressed) {
    if (index <= 16) m_machine->setButton(index, pressed);
  });
  t.evEncoder.addListener(t.evEncoder.nextId(), [this](uint32_t index, int32_t amount) {
    if (index < 7 && amount) m_machine->rotateEncoder(index, amount);
  });
  // Sends all three parts whatever the dirty flags say, so a panel that has just connected gets
  // the whole picture.
  t.evRequestState.addListener(t.evRequestState.nextId(), [this](uint8_t) { sendPanel(true, true, true); });
  bootAndFetchState(MicroQ::kBootSeconds, "The microQ operating system did not finish booting.",
                    [this] { m_machine->setButton(15, false); },
                    "The microQ operating system did not answer for its global settings.");
}

// Requests the state model issues itself while handling the event are collected afterwards and
// registered as expected dumps with an internal source. Those shorter than six bytes are not
// registered.
bool Device::stateReceive(std::vector<std::vector<uint8_t>>& replies, const synthLib::SMidiEvent& ev,
                          wLib::State::Origin origin) {
  const bool handled = m_state->receive(replies, ev, origin);
  for (const auto& r : m_state->takeOwnRequests())
    if (r.size() >= 6) expectDump(synthLib::MidiEventSource::Internal, r);
  return handled;
}

void Device::processAudio(const synthLib::TAudioInputs& inputs, const synthLib::TAudioOutputs& outputs, size_t samples) {
  m_machine->process(inputs, outputs, uint32_t(samples), getExtraLatencySamples());
  // Read once, so the three tests below work on the same snapshot while the 68k thread may be
  // marking more.
  const uint32_t dirty = m_machine->getDirtyFlags();
  sendPanel(dirty & MicroQ::DirtyLcd, dirty & MicroQ::DirtyCgRam, dirty & MicroQ::DirtyLeds);
}

void Device::sendPanel(bool text, bool cgRam, bool leds) {
  if (text) {
    std::array<char, 40> chars;
    m_machine->readLCD(chars);
    synthLib::fp::sendLcdText(m_pendingMidiOut, 20, 2, std::vector<uint8_t>(chars.begin(), chars.end()));
  }
  if (cgRam) {
    std::array<uint8_t, 64> data{};
    for (uint32_t c = 0; c < 8; ++c) {
      std::array<uint8_t, 8> rows{};
      m_machine->readCustomLCDCharacter(rows, c);
      // Characters lie one after another, eight rows each, so row 3 of character 2 is byte 19.
      // Only the five low bits of a row are kept.
      for (uint32_t r = 0; r < 8; ++r) data[c * 8 + r] = rows[r] & 0x1F;
    }
    synthLib::fp::sendLcdCgRam(m_pendingMidiOut, data);
  }
  if (leds) {
    std::vector<bool> states(Leds::kLeds);
    for (uint32_t i = 0; i < Leds::kLeds; ++i) states[i] = m_machine->getLedState(i);
    synthLib::fp::sendLedMask(m_pendingMidiOut, states);
  }
}

}  // namespace mqLib
