// Finding KD-7521 firmware images on disk, and building a JP-8000 image from
// the eight MIDI files of an OS update, whose data-set SysEx carry the flash
// contents. Also the C function through which the host builds such an image.
// Thread rule: static operations on a loading thread; they read the disk.
#pragma once

#include "kdLib/kdRom.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kdLib {

class RomLoader {
 public:
  using MidiFile = std::pair<std::string, std::vector<uint8_t>>;

  static constexpr size_t kMidiFileSize = 79372;
  // The furthest any message may write: beyond it no JP-8000 flash lies.
  static constexpr uint32_t kMaxDumpEnd = 16u << 20;

  static Rom loadROM(const std::string& path);
  static std::vector<Rom> findROMs();
  static Rom findROM();
  static void loadMidiFiles(std::vector<MidiFile>& out, const std::vector<std::string>& paths);
  static Rom loadFromMidiFiles(const std::vector<MidiFile>& files);
  // Writes one data-set message into the image, growing it with FF; the
  // range written (empty for a message without data), or {0, 0} when the
  // message is refused.
  static std::pair<uint32_t, uint32_t> parseSysexDump(std::vector<uint8_t>& image, const std::vector<uint8_t>& m);

 private:
  // The start address and bytes of one message, without writing anywhere.
  static bool decodeSysexDump(uint32_t& start, std::vector<uint8_t>& bytes, const std::vector<uint8_t>& m);
};

}  // namespace kdLib

extern "C" KD_EXPORT int kd_rom_from_midi(const char* const* paths, int count, const char* outputPath);
