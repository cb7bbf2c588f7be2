/*
 * Builds images that count as valid only at exactly N bytes, from a search, a path or memory; a
 * non-empty file name is the valid mark, so it is set after the data. Rom adds the signature
 * check, and initRom prefers the caller's bytes to the search.
 */
#include "n2xLib/n2xRom.h"

#include <algorithm>

#include "baseLib/filesystem.hpp"
#include "synthLib/romLoader.hpp"

namespace n2x {

namespace {
bool readExact(const std::string& path, uint32_t n, std::vector<uint8_t>& out) {
  std::vector<uint8_t> bytes;
  if (!baseLib::filesystem::readFile(bytes, path, size_t(n) + 1) || bytes.size() != n) return false;
  out = std::move(bytes);
  return true;
}
}  // namespace

template <uint32_t N>
RomData<N>::RomData() {
  const std::string path = synthLib::findROM(N, N);
  if (!path.empty() && readExact(path, N, m_data)) m_filename = path;
}

template <uint32_t N>
RomData<N>::RomData(const std::string& path) {
  if (!path.empty() && readExact(path, N, m_data)) m_filename = path;
}

// An empty name leaves even data of the right size invalid.
template <uint32_t N>
RomData<N>::RomData(const std::vector<uint8_t>& data, const std::string& name) {
  if (data.size() != N) return;
  m_data = data;
  m_filename = name;
}

template <uint32_t N>
bool RomData<N>::saveAs(const std::string& path) const {
  return baseLib::filesystem::writeFile(path, m_data);
}

// The members are defined in this file, so another N needs its own line here to link.
template class RomData<g_romSize>;
template class RomData<g_flashSize>;

bool Rom::isValidRom(const std::vector<uint8_t>& data) {
  static const uint8_t sig[8] = {0x6E, 0x72, 0x32, 0x00, 0x6E, 0x4C, 0x32, 0x00};
  if (data.size() < 8) return false;
  return std::search(data.begin(), data.end(), std::begin(sig), std::end(sig)) != data.end();
}

Rom RomLoader::findROM() {
  for (const std::string& path : synthLib::RomLoader::findFiles(".bin", g_romSize, g_romSize)) {
    Rom rom(path);
    if (rom.isValid()) return rom;
  }
  // With no candidate accepted, the default constructor makes a search of its own, and its result
  // may still be invalid.
  return Rom();
}

Rom initRom(const std::vector<uint8_t>& romData, const std::string& romName) {
  if (romData.empty()) return RomLoader::findROM();
  Rom rom(romData, romName);
  if (rom.isValid()) return rom;
  return RomLoader::findROM();
}

}  // namespace n2x
