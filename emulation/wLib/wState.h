// What the Waldorf SysEx state models share: where a message comes from, and
// the saved state that already holds the SysEx still waiting for the
// firmware, built on a silent copy of the model so that the model itself and
// the firmware see nothing of it.
// Thread rule: the framework's processing thread, like the models.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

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

}  // namespace wLib
