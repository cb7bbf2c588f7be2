// A Waldorf device built on test firmware and played block by block: the
// first output kept as audio, the MIDI out collected, renders until an
// awaited event; and a SysEx event from the host.
// Thread rule: test thread only.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "support/m68k_firmware.hpp"
#include "support/emu_quiet.hpp"
#include "synthLib/device.hpp"

namespace waldorftest {

inline synthLib::SMidiEvent sysex(std::vector<uint8_t> bytes) {
  synthLib::SMidiEvent e(synthLib::MidiEventSource::Host);
  e.sysex = std::move(bytes);
  return e;
}

// Dev is the machine's device; `keep` is the output channel kept as audio.
template <typename Dev>
struct Rig {
  m68kfw::QuietLogs quiet;
  std::unique_ptr<Dev> dev;
  std::array<std::vector<float>, 6> bufs;
  synthLib::TAudioOutputs outs{};
  synthLib::TAudioInputs ins{};
  size_t keep;
  std::vector<float> audio;
  std::vector<synthLib::SMidiEvent> midiOut;
  Rig(const std::vector<uint8_t>& firmware, size_t keepChannel, uint32_t customFlags = 0) : keep(keepChannel) {
    synthLib::DeviceCreateParams p;
    p.customFlags = customFlags;
    p.romData = firmware;
    p.romName = "test.bin";
    dev = std::make_unique<Dev>(p);
    for (size_t k = 0; k < bufs.size(); ++k) {
      bufs[k].assign(512, 0.0f);
      outs[k] = bufs[k].data();
    }
  }
  void render(size_t blocks, std::vector<synthLib::SMidiEvent> in = {}) {
    std::vector<synthLib::SMidiEvent> out;
    for (size_t b = 0; b < blocks; ++b) {
      dev->process(ins, outs, 512, in, out);
      in.clear();
      audio.insert(audio.end(), bufs[keep].begin(), bufs[keep].end());
      midiOut.insert(midiOut.end(), out.begin(), out.end());
    }
  }
  // Renders until an event matches (at most `blocks` blocks), the events given in the first.
  template <typename F>
  bool renderUntil(size_t blocks, F match, std::vector<synthLib::SMidiEvent> in = {}) {
    for (size_t b = 0; b < blocks; ++b) {
      const size_t before = midiOut.size();
      render(1, b == 0 ? in : std::vector<synthLib::SMidiEvent>{});
      for (size_t i = before; i < midiOut.size(); ++i)
        if (match(midiOut[i])) return true;
    }
    return false;
  }
};

}  // namespace waldorftest
