// The Microwave II/XT's MIDI port on the 68k's SCI, and the waves kept in
// the firmware's ROM image: a wave dump or a wave request for one of them is
// handled here, straight on the flash image, and never reaches the firmware.
// Thread rule: write on the thread that delivers MIDI (the main DSP's), read
// on the audio thread; the flash image is written on the former.
#pragma once

#include <mutex>
#include <vector>

#include "hardwareLib/sciMidi.h"
#include "microwave/xtWaves.h"

namespace xt {

class XtUc;

class RomWaves {
 public:
  static constexpr uint16_t kFirst = 452, kLast = 505;
  explicit RomWaves(XtUc& uc) : m_uc(uc) {}
  bool readFromRom(Wave& out, WaveId id) const;
  bool writeToRom(WaveId id, const Wave& wave);
  bool receiveSysEx(std::vector<std::vector<uint8_t>>& replies, const std::vector<uint8_t>& message);

 private:
  XtUc& m_uc;
};

class SciMidi : public hwLib::SciMidi {
 public:
  explicit SciMidi(XtUc& uc);
  void write(const synthLib::SMidiEvent& e) override;
  void read(std::vector<uint8_t>& result) override;

 private:
  RomWaves m_romWaves;
  std::mutex m_repliesMutex;
  std::vector<std::vector<uint8_t>> m_pendingReplies;
};

}  // namespace xt
