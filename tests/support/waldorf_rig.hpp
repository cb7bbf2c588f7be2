// A Waldorf device built on test firmware and played block by block: the
// first output kept as audio, the MIDI out collected, renders until an
// awaited event; and a SysEx event from the host.
// Thread rule: test thread only.
#pragma once

#include <array>
#include <cstring>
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

// 64-bit FNV-1a over the bits of samples [from, from + count) of the first
// `channels` outputs, channel by channel: equal only for output equal to the bit.
inline uint64_t sampleBitsHash(const std::array<std::vector<float>, 6>& outputs, size_t channels, size_t from,
                               size_t count) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t c = 0; c < channels; ++c)
    for (size_t i = from; i < from + count && i < outputs[c].size(); ++i) {
      uint32_t bits;
      std::memcpy(&bits, &outputs[c][i], sizeof bits);
      for (int k = 0; k < 4; ++k) hash = (hash ^ ((bits >> (8 * k)) & 0xFF)) * 0x100000001B3ull;
    }
  return hash;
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
  // Every output as rendered, block after block.
  std::array<std::vector<float>, 6> rendered;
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
      for (size_t k = 0; k < bufs.size(); ++k) rendered[k].insert(rendered[k].end(), bufs[k].begin(), bufs[k].end());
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
