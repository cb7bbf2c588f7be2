// The MIDI port on the microcontroller's SCI: host events become bytes for
// the SCI receiver (whole SysEx messages held back and released with a pause
// that grows with their length, plain bytes at once or at a fixed pace), and
// the bytes the firmware transmits are collected.
// Thread rule: write (any thread that delivers MIDI) and process are
// serialised by a lock; read belongs to the audio thread.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "synthLib/midiTypes.hpp"

namespace mc68k {
class Qsm;
}

namespace hwLib {

class SciMidi {
 public:
  SciMidi(mc68k::Qsm& qsm, float samplerate);
  virtual ~SciMidi() = default;

  void write(uint8_t byte);
  virtual void write(const synthLib::SMidiEvent& e);
  void process(uint32_t numSamples);
  virtual void read(std::vector<uint8_t>& result);

  void setSysexDelay(float seconds, uint32_t size);
  void setByteDelay(float seconds);

 private:
  void sendToSci(uint8_t byte);

  mc68k::Qsm& m_qsm;
  float m_samplerate;
  bool m_readingSysex = false;
  bool m_writingSysex = false;
  uint32_t m_remainingSysexDelay = 0;
  std::deque<std::vector<uint8_t>> m_pendingSysexBuffers;
  std::vector<uint8_t> m_pendingSysexMessage;
  std::mutex m_mutex;
  float m_sysexDelaySeconds = 0.1f;
  uint32_t m_sysexDelaySize = 500;
  std::deque<uint8_t> m_pendingBytes;
  uint32_t m_remainingByteDelay = 0;
  float m_byteDelaySeconds = 0.0f;
};

}  // namespace hwLib
