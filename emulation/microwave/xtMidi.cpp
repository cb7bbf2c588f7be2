/*
 * Serves waves 452 to 505 from the 68k's flash image and leaves other MIDI to the base port.
 * SciMidi::write offers a sysex to receiveSysEx first and passes it on only when that returns
 * false. Replies wait in a list under a mutex until read appends them after the port's own output.
 */
#include "microwave/xtMidi.h"

#include "microwave/xtUc.h"

namespace xt {

namespace {
constexpr uint32_t kWaveBase = 0x18301;
}

bool RomWaves::readFromRom(Wave& out, WaveId waveId) const {
  const uint16_t id = waveId.rawId();
  if (id < kFirst || id > kLast) return false;
  const auto& flash = m_uc.getFlashData();
  for (size_t i = 0; i < 64; ++i) {
    // A sample takes every other byte and has its top bit flipped: 0x80 reads as 0, 0xFF as 127.
    const int8_t s = int8_t(flash[kWaveBase + 128u * id + 2 * i] ^ 0x80);
    out[i] = s;
    // The second half is the first mirrored and negated, so 64 samples are enough; -128 wraps back
    // to -128.
    out[127 - i] = int8_t(uint8_t(-int(s)));
  }
  return true;
}

bool RomWaves::writeToRom(WaveId waveId, const Wave& wave) {
  const uint16_t id = waveId.rawId();
  if (id < kFirst || id > kLast) return false;
  auto& flash = m_uc.getFlashData();
  for (size_t i = 0; i < 64; ++i) flash[kWaveBase + 128u * id + 2 * i] = uint8_t(uint8_t(wave[i]) ^ 0x80);
  return true;
}

bool RomWaves::receiveSysEx(std::vector<std::vector<uint8_t>>& replies, const std::vector<uint8_t>& m) {
  const uint8_t cmd = waves::getCommand(m);
  if (cmd != 0x12 && cmd != 0x02) return false;
  const WaveId id = waves::getWaveId(m);
  if (id < WaveId(kFirst) || id > WaveId(kLast)) return false;
  Wave w{};
  // A dump that fails to parse returns false, so write hands it to the firmware.
  if (cmd == 0x12) return waves::parseWaveData(w, m) && writeToRom(id, w);
  readFromRom(w, id);
  replies.push_back(waves::createWaveData(w, id, false));
  return true;
}

SciMidi::SciMidi(XtUc& uc) : hwLib::SciMidi(uc.getQSM(), 40000.0f), m_romWaves(uc) {}

void SciMidi::write(const synthLib::SMidiEvent& e) {
  if (!e.sysex.empty()) {
    std::vector<std::vector<uint8_t>> replies;
    if (m_romWaves.receiveSysEx(replies, e.sysex)) {
      std::lock_guard lock(m_repliesMutex);
      for (auto& r : replies) m_pendingReplies.push_back(std::move(r));
      return;
    }
  }
  hwLib::SciMidi::write(e);
}

void SciMidi::read(std::vector<uint8_t>& result) {
  hwLib::SciMidi::read(result);
  std::lock_guard lock(m_repliesMutex);
  for (const auto& r : m_pendingReplies) result.insert(result.end(), r.begin(), r.end());
  m_pendingReplies.clear();
}

}  // namespace xt
