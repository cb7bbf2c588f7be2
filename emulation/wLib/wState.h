// What the Waldorf SysEx state models share: where a message comes from, the
// saved state that already holds the SysEx still waiting for the firmware
// (built on a silent copy of the model, so that the model itself and the
// firmware see nothing of it), the start-up pump of the firmware's SysEx,
// the reading back of a saved state, and (StateModel) the model's way to
// the firmware, which a silent model keeps shut.
// Thread rule: the framework's processing thread, like the models.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "baseLib/logging.hpp"
#include "synthLib/device.hpp"
#include "synthLib/midiBufferParser.hpp"
#include "synthLib/midiToSysex.hpp"

namespace wLib {

class State {
 public:
  enum class Origin : uint8_t { Device = 0, External = 1 };

  // Model needs a copy constructor, setSilent, receive (replies, bytes,
  // origin) and getState (blob, type).
  template <typename Model>
  static bool getStateWithPendingMidi(const Model& model, std::vector<uint8_t>& state, synthLib::StateType type,
                                      const std::vector<synthLib::SMidiEvent>& pending) {
    bool anySysex = false;
    for (const auto& e : pending) anySysex |= !e.sysex.empty();
    if (!anySysex) return model.getState(state, type);
    // the models hold their dumps in place: too large for the stack
    auto copy = std::make_unique<Model>(model);
    copy->setSilent(true);
    std::vector<std::vector<uint8_t>> replies;
    for (const auto& e : pending) {
      if (e.sysex.empty()) continue;
      copy->receive(replies, e.sysex, Origin::External);
      replies.clear();
    }
    return copy->getState(state, type);
  }

  // Start-up: until done() holds, runs the machine a little (run fills the
  // bytes the firmware sent) and hands every SysEx message of its output to
  // take; false when the time ran out first.
  static bool pumpFirmwareSysex(const std::function<void(std::vector<uint8_t>&)>& run,
                                const std::function<bool()>& done,
                                const std::function<void(const std::vector<uint8_t>&)>& take, double seconds) {
    synthLib::MidiBufferParser parser(synthLib::MidiEventSource::Device);
    std::vector<uint8_t> bytes;
    std::vector<synthLib::SMidiEvent> events;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      bytes.clear();
      run(bytes);
      parser.write(bytes);
      events.clear();
      parser.getEvents(events);
      for (const auto& e : events)
        if (!e.sysex.empty()) take(e.sysex);
    }
    return true;
  }

  // A saved state read back: every message of the blob handed to take, in
  // order (as from outside); false when it held none.
  static bool loadMessages(const std::vector<uint8_t>& blob, const std::function<void(const std::vector<uint8_t>&)>& take) {
    std::vector<synthLib::MidiToSysex::Message> messages;
    synthLib::MidiToSysex::splitMultipleSysex(messages, blob, false);
    for (const auto& m : messages) take(m);
    return !messages.empty();
  }

  // A short message the firmware sent, in the log.
  static void logFromDevice(const synthLib::SMidiEvent& e, Origin origin) {
    if (origin != Origin::Device) return;
    static const char digits[] = "0123456789abcdef";
    auto h = [](uint8_t b) { return std::string{digits[b >> 4], digits[b & 15]}; };
    LOG("Recv: " << h(e.status) << " " << h(e.data1) << " " << h(e.data2));
  }

  // 8-bit sum of bytes [first, end) masked to 7 bits.
  static uint8_t checksum(const uint8_t* first, const uint8_t* end) {
    uint8_t sum = 0;
    for (; first != end; ++first) sum = uint8_t(sum + *first);
    return uint8_t(sum & 0x7F);
  }
  // SysEx framing that the models can store and read back: F0, no byte at
  // or above 0x80 inside, F7.
  static bool isCleanSysex(const std::vector<uint8_t>& m) {
    if (m.size() < 2 || m.front() != 0xF0 || m.back() != 0xF7) return false;
    for (size_t i = 1; i + 1 < m.size(); ++i)
      if (m[i] & 0x80) return false;
    return true;
  }
};

// The base of a machine's state model (Model derives from StateModel<Model>
// and has receive (replies, bytes, origin) and getState (blob, type)).
template <typename Model>
class StateModel : public State {
 public:
  using SysEx = std::vector<uint8_t>;

  void setSilent(bool silent) { m_silent = silent; }
  bool getStateWithPendingMidi(std::vector<uint8_t>& state, synthLib::StateType type,
                               const std::vector<synthLib::SMidiEvent>& pending) const {
    return State::getStateWithPendingMidi(self(), state, type, pending);
  }

 protected:
  // send hands a message to the firmware.
  explicit StateModel(std::function<void(const SysEx&)> send) : m_send(std::move(send)) {}

  void sendSysex(const SysEx& m) const {
    if (!m_silent && m_send) m_send(m);
  }
  // Every message of a saved state, as from outside; false when it held none.
  bool loadState(const std::vector<uint8_t>& blob) {
    std::vector<SysEx> ignored;
    return loadMessages(blob, [&](const SysEx& m) {
      self().receive(ignored, m, Origin::External);
      ignored.clear();
    });
  }
  // Start-up: the firmware's SysEx, as from the device, until done() holds;
  // false when the seconds ran out first.
  bool takeFirmwareSysex(const std::function<void(std::vector<uint8_t>&)>& run, const std::function<bool()>& done,
                         double seconds) {
    std::vector<SysEx> ignored;
    return pumpFirmwareSysex(run, done, [&](const SysEx& m) {
      self().receive(ignored, m, Origin::Device);
      ignored.clear();
    }, seconds);
  }

  bool m_silent = false;
  std::function<void(const SysEx&)> m_send;
  Origin m_origin = Origin::External;

 private:
  Model& self() { return static_cast<Model&>(*this); }
  const Model& self() const { return static_cast<const Model&>(*this); }
};

}  // namespace wLib
