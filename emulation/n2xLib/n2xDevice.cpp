/*
 * Puts the board and the state model behind one device. Incoming SysEx is offered to the state
 * model first and reaches the board only if that does not take it; other MIDI goes to both, except
 * program changes. What the firmware sends is parsed and fed back into the state model.
 */
#include "n2xLib/n2xDevice.h"

#include "baseLib/logging.hpp"

namespace n2x {

Device::Device(const synthLib::DeviceCreateParams& params)
    : DspClockDevice(params),
      m_hardware(std::make_unique<Hardware>(params.romData, params.romName)),
      m_state(std::make_unique<State>(m_hardware.get(), &translator())) {}

Device::~Device() {
  // The state model was built with a raw pointer to the hardware, so it goes first.
  m_state.reset();
  m_hardware.reset();
}

void Device::getDspClocks(std::vector<dsp56k::EsxiClock*>& clocks) const {
  clocks.push_back(&m_hardware->getDSPA().clock());
  clocks.push_back(&m_hardware->getDSPB().clock());
}

bool Device::getState(std::vector<uint8_t>& state, synthLib::StateType) { return m_state->getState(state); }

bool Device::setState(const std::vector<uint8_t>& state, synthLib::StateType) { return m_state->setState(state); }

void Device::processAudio(const synthLib::TAudioInputs&, const synthLib::TAudioOutputs& outputs, size_t samples) {
  m_hardware->processAudio(outputs, uint32_t(samples), getExtraLatencySamples());
}

bool Device::sendMidi(const synthLib::SMidiEvent& ev, std::vector<synthLib::SMidiEvent>& response) {
  if (!ev.sysex.empty()) {
    if (m_state->receive(response, ev)) return true;
    if (auto matcher = State::createReplyMatcher(ev.sysex)) expectReply(ev.source, matcher);
    m_hardware->sendMidi(ev);
    return true;
  }
  if ((ev.status & 0xF0) == 0xC0) return true;  // program changes go nowhere
  m_state->receive(response, ev);
  synthLib::SMidiEvent copy = ev;
  // The hardware delivers events by a running frame count, so the offset becomes an absolute
  // frame: 10, after 1000 samples and with 64 of latency, gives 1074.
  copy.offset += processedSamples_ + getExtraLatencySamples();
  m_hardware->sendMidi(copy);
  return true;
}

void Device::readMidiOut(std::vector<synthLib::SMidiEvent>& midiOut) {
  m_midiBytes.clear();
  m_hardware->getUC().getMidi().read(m_midiBytes);
  midiOutBytes_.insert(midiOutBytes_.end(), m_midiBytes.begin(), m_midiBytes.end());
  // Events already in the list are skipped below; only those parsed now reach the state model.
  const size_t first = midiOut.size();
  parseMidiOutBytes(midiOut);
  std::vector<synthLib::SMidiEvent> ignored;
  for (size_t i = first; i < midiOut.size(); ++i) {
    const auto& e = midiOut[i];
    if (e.sysex.empty()) {
      static const char digits[] = "0123456789abcdef";
      auto h = [](uint8_t b) { return std::string{digits[b >> 4], digits[b & 15]}; };
      LOG("TX " << h(e.status) << " " << h(e.data1) << " " << h(e.data2));
    } else {
      LOG("TX Sysex of size " << e.sysex.size());
    }
    m_state->receive(ignored, e);
    ignored.clear();
  }
  const uint8_t mask = m_state->getArpHoldMask();
  // The last mask starts at 255, so the first call reports any other value; later calls report
  // changes only.
  if (mask != m_lastArpHoldMask) {
    m_lastArpHoldMask = mask;
    synthLib::SMidiEvent e(synthLib::MidiEventSource::Internal);
    e.sysex = State::createArpHoldSysex(mask);
    midiOut.push_back(std::move(e));
  }
}

}  // namespace n2x
