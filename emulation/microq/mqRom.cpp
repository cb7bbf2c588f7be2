/*
 * Picks the first operating system that passes the version check, which empties the buffer on a
 * mismatch. The supplied image is tried first, then MIDI files, then raw dumps.
 */
#include "microq/mqRom.h"

#include "synthLib/romLoader.hpp"

namespace mqLib {

void ROM::verifyRom() {
  static const char version[] = "2.23";
  if (m_buffer.size() > 4 && !std::equal(version, version + 4, m_buffer.begin())) m_buffer.clear();
}

namespace {
ROM findFirstValid(const std::string& extension, size_t minSize, size_t maxSize) {
  for (const std::string& path : synthLib::RomLoader::findFiles(extension, minSize, maxSize)) {
    ROM rom(path);
    if (rom.isValid()) return rom;
  }
  return ROM({});
}
}  // namespace

ROM RomLoader::findROM() {
  // MIDI updates may be 300 to 400 KB; a dump must match the flash size exactly.
  ROM rom = findFirstValid(".mid", 307200, 409600);
  if (rom.isValid()) return rom;
  return findFirstValid(".bin", ROM::kSize, ROM::kSize);
}

ROM initRom(const std::vector<uint8_t>& data, const std::string& name) {
  if (data.empty()) return RomLoader::findROM();
  ROM rom(name, data);
  return rom.isValid() ? rom : RomLoader::findROM();
}

}  // namespace mqLib
