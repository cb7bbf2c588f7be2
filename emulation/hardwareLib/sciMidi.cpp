/*
 * Queues host MIDI for the SCI receiver and drains the transmitter into a byte list. Plain bytes
 * go straight out unless a byte delay is set, while a SysEx message is collected whole, queued,
 * and moved by process into the byte queue. read tracks whether the device is in the middle of
 * sending a SysEx, and process sends nothing and counts down no pause until that one ends.
 */
#include "hardwareLib/sciMidi.h"

#include <algorithm>

#include "mc68k/qsm.h"

namespace hwLib {

SciMidi::SciMidi(mc68k::Qsm& qsm, float samplerate) : m_qsm(qsm), m_samplerate(samplerate) {}

void SciMidi::sendToSci(uint8_t byte) { m_qsm.writeSciRX(byte); }

void SciMidi::write(uint8_t byte) {
  std::lock_guard lock(m_mutex);
  if (byte == 0xF0) {
    m_writingSysex = true;
    m_pendingSysexMessage.push_back(byte);
  } else if (m_writingSysex) {
    m_pendingSysexMessage.push_back(byte);
  } else if (m_byteDelaySeconds > 0.0f) {
    m_pendingBytes.push_back(byte);
  } else {
    sendToSci(byte);
  }
  // A 0xF7 with no message open has already been handled as a plain byte and queues nothing here.
  if (byte == 0xF7) {
    m_writingSysex = false;
    if (!m_pendingSysexMessage.empty()) {
      m_pendingSysexBuffers.push_back(std::move(m_pendingSysexMessage));
      m_pendingSysexMessage.clear();
    }
  }
}

// The other overload locks for each byte; m_mutex is not recursive, so holding it here too would
// deadlock.
void SciMidi::write(const synthLib::SMidiEvent& e) {
  if (!e.sysex.empty()) {
    for (uint8_t b : e.sysex) write(b);
    return;
  }
  const uint8_t s = e.status;
  int dataBytes = 0;
  if ((s >= 0x80 && s <= 0xBF) || (s >= 0xE0 && s <= 0xEF) || s == 0xF2) dataBytes = 2;
  else if ((s >= 0xC0 && s <= 0xDF) || s == 0xF1 || s == 0xF3) dataBytes = 1;
  write(s);
  if (dataBytes >= 1) write(e.data1);
  if (dataBytes >= 2) write(e.data2);
}

void SciMidi::process(uint32_t numSamples) {
  std::lock_guard lock(m_mutex);
  if (m_readingSysex) return;
  uint32_t budget = numSamples;
  while (!m_pendingSysexBuffers.empty()) {
    if (m_remainingSysexDelay > 0) {
      const uint32_t step = std::min(budget, m_remainingSysexDelay);
      const bool larger = m_remainingSysexDelay > budget;
      m_remainingSysexDelay -= step;
      budget -= step;
      if (larger) break;
    }
    const std::vector<uint8_t>& msg = m_pendingSysexBuffers.front();
    m_pendingBytes.insert(m_pendingBytes.end(), msg.begin(), msg.end());
    // The pause follows the message, so the first one goes out without waiting. At 44,100 Hz with
    // the default settings, 250 bytes cost about 0.1 * 44100 * 250 / 500 = 2205 samples.
    m_remainingSysexDelay =
        uint32_t(m_sysexDelaySeconds * (m_samplerate * float(msg.size())) / float(m_sysexDelaySize));
    m_pendingSysexBuffers.pop_front();
  }
  // Both pauses run over the same block, so the byte queue starts again from the full sample
  // count.
  budget = numSamples;
  while (!m_pendingBytes.empty()) {
    if (m_remainingByteDelay > 0) {
      const uint32_t step = std::min(budget, m_remainingByteDelay);
      const bool larger = m_remainingByteDelay > budget;
      m_remainingByteDelay -= step;
      budget -= step;
      if (larger) break;
    }
    sendToSci(m_pendingBytes.front());
    m_pendingBytes.pop_front();
    m_remainingByteDelay = uint32_t(m_samplerate * m_byteDelaySeconds);
  }
}

void SciMidi::read(std::vector<uint8_t>& result) {
  std::deque<uint16_t> words;
  m_qsm.readSciTX(words);
  // With nothing transmitted, result keeps what the caller had in it.
  if (words.empty()) return;
  result.clear();
  for (uint16_t w : words) {
    const uint8_t b = uint8_t(w);
    if (b == 0xF0) m_readingSysex = true;
    else if (b == 0xF7) m_readingSysex = false;
    result.push_back(b);
  }
}

void SciMidi::setSysexDelay(float seconds, uint32_t size) {
  std::lock_guard lock(m_mutex);
  m_sysexDelaySeconds = seconds;
  m_sysexDelaySize = size;
}

void SciMidi::setByteDelay(float seconds) {
  std::lock_guard lock(m_mutex);
  m_byteDelaySeconds = seconds;
}

}  // namespace hwLib
