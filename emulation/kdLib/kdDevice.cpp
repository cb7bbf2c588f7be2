/*
 * Carries audio, MIDI and saved state between the framework and the board. Incoming MIDI goes to
 * the front panel transport, to the queue that the next processAudio hands to the board thread,
 * and to the state model; outgoing MIDI updates the same model when it is read. getState can
 * therefore write its dumps from the model, without asking the board. The gains travel as
 * parameter messages and come back through the listener set in the constructor.
 */
#include "kdLib/kdDevice.h"

#include <algorithm>
#include <cmath>

#include "baseLib/filesystem.hpp"
#include "baseLib/logging.hpp"
#include "kdLib/kdRom.h"
#include "synthLib/midiToSysex.hpp"

namespace kdLib {

Device::Device(const synthLib::DeviceCreateParams& params) : synthLib::Device(params) {
  const std::vector<uint8_t>& rom = params.romData;
  if (rom.size() != Rom::kSize8000 && rom.size() != Rom::kSize8080)
    throw synthLib::DeviceException(synthLib::DeviceError::FirmwareMissing,
                                    "Unsupported firmware image. The JP-8000 needs its 512 KB flash, the JP-8080 a "
                                    "complete 1 MB flash dump.");
  const std::string file = rom.size() == Rom::kSize8080 ? "ram_dump_8080.bin" : "ram_dump.bin";
  m_ramPath = params.dataFolder.empty() ? file : params.dataFolder + "/roms/" + file;
  std::vector<uint8_t> ram;
  baseLib::filesystem::readFile(ram, m_ramPath);
  // The size check also covers a RAM file that could not be read. The factory RAM is then built
  // from the ROM, and a failed write is only logged, since the board starts from the vector in
  // memory.
  if (ram.size() != Kd7521::kRamSize) {
    ram = Kd7521::createFactoryRam(rom);
    if (!baseLib::filesystem::writeFile(m_ramPath, ram)) LOG("Failed to write " << m_ramPath);
  }
  m_board = std::make_unique<Kd7521>(rom, ram);
  m_board->setChipWorkers(Kd7521::defaultChipWorkers(m_board->isJp8080()));
  m_boardThread = std::make_unique<synthLib::BoardThread<Kd7521>>(*m_board, "KD7521");
  if (m_paramListener >= 0) m_frontPanel.evParam.removeListener(uint64_t(m_paramListener));
  m_paramListener = 1;
  m_frontPanel.evParam.addListener(uint64_t(m_paramListener), [this](const uint8_t& g, const uint8_t& i, const int32_t& v) {
    onParamChanged(g, i, v);
  });
  createCustomParameterMessages(m_midiOut);
}

Device::~Device() {
  // The thread was built on a reference to the board, so it has to end first.
  m_boardThread.reset();
  m_board.reset();
}

// The output gain travels in hundredths, so 1.0 goes out as 100 and onParamChanged scales it back;
// the input gains go out as they are, 64 meaning unity.
void Device::createCustomParameterMessages(std::vector<synthLib::SMidiEvent>& out) const {
  synthLib::fp::sendParam(out, kParamGroup, 0, int32_t(m_outputGain * 100.0f));
  synthLib::fp::sendParam(out, kParamGroup, 1, m_inputGains[0]);
  synthLib::fp::sendParam(out, kParamGroup, 2, m_inputGains[1]);
}

void Device::onParamChanged(uint8_t, uint8_t index, int value) {
  if (index == 0) {
    m_outputGain = float(value) * 0.01f;
    m_gainsGiven[0] = true;
  } else if (index == 1 || index == 2) {
    m_inputGains[index - 1] = value;
    m_gainsGiven[index] = true;
  }
}

// Rounds to 16 bits and places the result in the top of a 24-bit word: 0.5 gives 16384 * 256 =
// 4194304. The upper limit of 32767/32768 keeps +1.0 at 8388352, inside the 24-bit range.
int32_t Device::inputSample(float x) {
  if (x < -1.0f) return -8388608;
  const double v = std::round(double(std::min(x, 32767.0f / 32768.0f)) * 32768.0);
  return int32_t(v) * 256;
}

// The shift up and back copies bit 23 into the top byte, so 0x800000 becomes -8388608 and leaves
// as -1.0 times the gain, whatever the top byte held.
float Device::outputSample(float gain, int32_t sample) {
  return gain * (float(int32_t(uint32_t(sample) << 8) >> 8) * (1.0f / 8388608.0f));
}

void Device::processAudio(const synthLib::TAudioInputs& inputs, const synthLib::TAudioOutputs& outputs,
                          size_t samples) {
  const bool rack = m_board->isJp8080();
  // Only the JP-8080 is given input; for the JP-8000 the board thread gets a null pointer. An
  // input the host left unconnected counts as silence.
  if (rack) {
    m_inputPairs.resize(samples);
    for (size_t i = 0; i < samples; ++i) {
      const auto side = [&](int c) {
        return inputs[c] ? inputSample(inputs[c][i] * float(m_inputGains[c]) / 64.0f) : 0;
      };
      m_inputPairs[i] = {side(0), side(1)};
    }
  }
  const auto* pairs = m_boardThread->process(uint32_t(samples), getExtraLatencySamples(), m_midiIn, m_midiOut,
                                             rack ? m_inputPairs.data() : nullptr);
  for (size_t i = 0; i < samples; ++i) {
    if (outputs[0]) outputs[0][i] = outputSample(m_outputGain, pairs[i].first);
    if (outputs[1]) outputs[1][i] = outputSample(m_outputGain, pairs[i].second);
  }
}

bool Device::sendMidi(const synthLib::SMidiEvent& ev, std::vector<synthLib::SMidiEvent>&) {
  // The reply matcher is registered before the request is queued for the board, so it is in place
  // before any answer can come.
  if (auto matcher = State::createReplyMatcher(ev.sysex)) expectReply(ev.source, std::move(matcher));
  if (!ev.sysex.empty()) m_frontPanel.receive(ev.sysex);
  m_midiIn.push_back(ev);
  m_state.receive(ev);
  return true;
}

void Device::readMidiOut(std::vector<synthLib::SMidiEvent>& midiOut) {
  // Swapping hands the events over without moving each one; the clear below matters for the other
  // branch, which leaves moved-from events behind.
  if (midiOut.empty()) {
    midiOut.swap(m_midiOut);
  } else {
    for (auto& e : m_midiOut) midiOut.push_back(std::move(e));
  }
  m_midiOut.clear();
  m_state.receive(midiOut);
}

bool Device::getState(std::vector<uint8_t>& state, synthLib::StateType) {
  std::vector<synthLib::SMidiEvent> events;
  synthLib::SMidiEvent system;
  if (m_state.createSystemDump(system)) events.push_back(std::move(system));
  createCustomParameterMessages(events);
  // A failure here returns before anything is appended, so the caller's state stays as it was.
  if (!m_state.createTempPerformanceDumps(events)) return false;
  for (const auto& e : events) state.insert(state.end(), e.sysex.begin(), e.sysex.end());
  state.insert(state.end(), m_systemDump.begin(), m_systemDump.end());
  return true;
}

bool Device::setState(const std::vector<uint8_t>& state, synthLib::StateType) {
  // Both early returns come before any member changes, so a state without messages leaves the
  // device as it was.
  if (state.empty()) return false;
  std::vector<std::vector<uint8_t>> messages;
  synthLib::MidiToSysex::splitMultipleSysex(messages, state, false);
  if (messages.empty()) return false;
  // Which gains a message of the state gives; any value it gives is kept, negative ones too.
  for (bool& g : m_gainsGiven) g = false;
  m_systemDump.clear();
  const bool keyboard = !m_board->isJp8080();
  for (auto& m : messages) {
    // A system dump is held aside and not sent to the board; getState appends it unchanged at the
    // end.
    if (State::isSystemDump(m, keyboard)) {
      m_systemDump = m;
      continue;
    }
    // The three header bytes F0 7D 05 are exchanged for the front panel's parameter header; the 13
    // bytes from offset 3 on are kept.
    if (m.size() == 16 && m[0] == 0xF0 && m[1] == 0x7D && m[2] == 0x05) {
      std::vector<uint8_t> rewritten{0xF0, synthLib::fp::ManufacturerId};
      rewritten.insert(rewritten.end(), synthLib::fp::Signature.begin(), synthLib::fp::Signature.end());
      rewritten.push_back(uint8_t(synthLib::fp::Type::Param));
      rewritten.insert(rewritten.end(), m.begin() + 3, m.end());
      m = std::move(rewritten);
    }
    m_state.receive(m);
    m_frontPanel.receive(m);
    synthLib::SMidiEvent e(synthLib::MidiEventSource::Host);
    e.sysex = m;
    m_midiIn.push_back(std::move(e));
  }
  // Runs after the loop because the messages set the flags through onParamChanged. A gain the
  // state does not mention goes to unity (1.0, or 64 for an input) and does not keep its earlier
  // value.
  if (!m_gainsGiven[0]) m_outputGain = 1.0f;
  for (size_t side = 0; side < 2; ++side)
    if (!m_gainsGiven[1 + side]) m_inputGains[side] = 64;
  createCustomParameterMessages(m_midiOut);
  return true;
}

}  // namespace kdLib
