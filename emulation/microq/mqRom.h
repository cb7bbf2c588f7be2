// The microQ's operating system: a 512 KB flash dump or an operating-system
// update as a MIDI file, accepted only when it begins with "2.23"; the check
// of the file the user chose and the search of the standard folders.
// Thread rule: the loading thread; reads files and allocates.
#pragma once

#include <string>
#include <vector>

#include "wLib/wRom.h"

namespace mqLib {

class ROM : public wLib::ROM {
 public:
  static constexpr uint32_t kSize = 524288;
  explicit ROM(const std::string& filename, std::vector<uint8_t> data = {}) : wLib::ROM(filename, kSize, std::move(data)) {
    verifyRom();
  }
  uint32_t getSize() const override { return kSize; }
  void verifyRom();
};

class RomLoader {
 public:
  static ROM findROM();
};

ROM initRom(const std::vector<uint8_t>& data, const std::string& name);

}  // namespace mqLib
