// The Microwave II/XT's operating-system image (256 KB, starting C0 DE, with
// the version around the '.' at offset 48): the check of a file the user
// chose (one image, or either of the two 128 KB EPROM halves with its partner
// in the same folder), and the search of the standard folders, where updates
// distributed as MIDI files are laid over the best full image.
// Thread rule: the loading thread; reads files and allocates.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wLib/wRom.h"

namespace xt {

class Rom : public wLib::ROM {
 public:
  static constexpr uint32_t kSize = 262144;
  Rom(const std::string& name, std::vector<uint8_t> data) : ROM(name, kSize, std::move(data)) {}
  uint32_t getSize() const override { return kSize; }
  static Rom invalid() { return Rom({}, {}); }
};

class RomLoader {
 public:
  enum class FileType : uint32_t { Invalid = 0, FullRom = 1, HalfRomA = 2, HalfRomB = 3, Upgrade = 4 };
  struct File {
    FileType type = FileType::Invalid;
    std::vector<uint8_t> data;
    std::string name;
    uint32_t version = 0;
  };

  static Rom findROM();
  static std::vector<File> findFiles(const std::string& extension, size_t minSize, size_t maxSize);
  static bool detectFileType(File& file);
  static bool detectVersion(File& file);
  static bool removeBootloader(std::vector<uint8_t>& data);
  // Even bytes from a, odd bytes from b.
  static std::vector<uint8_t> interleave(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
  // A picked candidate among full images (and updates over it).
  static Rom pick(std::vector<File> candidates);
};

Rom initializeRom(const std::vector<uint8_t>& data, const std::string& name);

// The library's check of a chosen file: on success the image and its name.
bool loadRomFile(const std::string& path, std::vector<uint8_t>& image, std::string& name, std::string& error);

}  // namespace xt
