/*
 * Passes MIDI between the host, the state and the synth, and holds helpers for start-up.
 * sendMidi() offers an event to the front panel transport and then to stateReceive() before the
 * synth can get it. readMidiOut() shows the synth's output to stateReceive() and adds the replies.
 */
#include "wLib/wDevice.h"

#include <chrono>
#include <thread>

namespace wLib {

Device::Device(const synthLib::DeviceCreateParams& params) : DspClockDevice(params) {}

Device::~Device() = default;

void Device::getDspClocks(std::vector<dsp56k::EsxiClock*>& clocks) const {
  if (auto* c = getDspEsxiClock()) clocks.push_back(c);
}

synthLib::SMidiEvent Device::replyEvent(std::vector<uint8_t> bytes) {
  synthLib::SMidiEvent e(synthLib::MidiEventSource::Device);
  e.sysex = std::move(bytes);
  return e;
}

// booted() is tested before the deadline, so a device that is already up never runs step(). Time
// is checked between steps, so a long step() can overrun the limit.
void Device::waitForBoot(const std::function<bool()>& booted, const std::function<void()>& step, double seconds,
                         const char* failure) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!booted()) {
    if (std::chrono::steady_clock::now() > until)
      throw synthLib::DeviceException(synthLib::DeviceError::UnknownError, failure);
    step();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

void Device::fetchInitState(const std::function<bool(const std::function<void(std::vector<uint8_t>&)>&)>& init,
                            const std::function<void(std::vector<uint8_t>&)>& run, const char* failure) {
  if (!init(run)) throw synthLib::DeviceException(synthLib::DeviceError::UnknownError, failure);
}

// The reply must repeat bytes 2 and 5 of the request, with byte 4 raised by 0x10: 0x01 awaits
// 0x11. In a request of seven bytes, byte 6 is the closing one and is not compared.
void Device::expectDump(synthLib::MidiEventSource source, const std::vector<uint8_t>& r) {
  if (r.size() < 6) return;
  std::vector<std::pair<size_t, uint8_t>> expect{{1, 0x3E}, {2, r[2]}, {4, uint8_t(r[4] + 0x10)}};
  if (r.size() >= 7) expect.emplace_back(5, r[5]);
  if (r.size() > 7 && r[4] != 1) expect.emplace_back(6, r[6]);
  expectReply(source, synthLib::expectBytes(std::move(expect)));
}

bool Device::sendMidi(const synthLib::SMidiEvent& ev, std::vector<synthLib::SMidiEvent>& response) {
  if (!ev.sysex.empty() && m_frontPanelTransport.receive(ev.sysex)) return true;
  std::vector<std::vector<uint8_t>> replies;
  const bool handled = stateReceive(replies, ev, State::Origin::External);
  for (auto& r : replies) response.push_back(replyEvent(std::move(r)));
  const auto& s = ev.sysex;
  // Moving the replies out leaves their emptied vectors in the list, so empty() still tells
  // whether there were any.
  if (replies.empty() && s.size() >= 6 && s.front() == 0xF0 && s.back() == 0xF7 && s[1] == 0x3E && s[4] <= 15)
    expectDump(ev.source, s);
  if (handled) return true;
  if (!s.empty()) {
    sendMidiToSynth(ev);
  } else {
    synthLib::SMidiEvent copy = ev;
    // Events without SysEx are shifted by the extra latency and the samples already processed.
    copy.offset += getExtraLatencySamples() + processedSamples_;
    sendMidiToSynth(copy);
  }
  return true;
}

void Device::readMidiOut(std::vector<synthLib::SMidiEvent>& midiOut) {
  m_midiBytes.clear();
  receiveMidiBytes(m_midiBytes);
  midiOutBytes_.insert(midiOutBytes_.end(), m_midiBytes.begin(), m_midiBytes.end());
  parseMidiOutBytes(midiOut);
  const size_t n = midiOut.size();
  std::vector<std::vector<uint8_t>> replies;
  // n is fixed before replies are appended, so they are not fed back into stateReceive().
  for (size_t i = 0; i < n; ++i) {
    replies.clear();
    const synthLib::SMidiEvent e = midiOut[i];
    stateReceive(replies, e, State::Origin::Device);
    for (auto& r : replies) midiOut.push_back(replyEvent(std::move(r)));
  }
  if (!m_pendingMidiOut.empty()) {
    midiOut.insert(midiOut.begin(), m_pendingMidiOut.begin(), m_pendingMidiOut.end());
    m_pendingMidiOut.clear();
  }
}

}  // namespace wLib
