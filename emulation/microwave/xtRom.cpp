/*
 * Turns ROM files into one 256 KB image, either from a path the user chose or by searching for
 * candidates. The search collects full images, a joined pair of halves and updates decoded from
 * MIDI files, each typed by its first bytes and given a version, and pick then lays the newest
 * update over the newest full image. Type detection has to come before pick, which groups by type,
 * and version detection too, since pick compares versions.
 */
#include "microwave/xtRom.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "baseLib/filesystem.hpp"
#include "synthLib/romLoader.hpp"

namespace xt {

namespace {
constexpr size_t kHalf = Rom::kSize / 2;

// The size is tested first, so the fixed offsets after it are within the data.
bool isImage(const std::vector<uint8_t>& d) {
  return d.size() == Rom::kSize && d[0] == 0xC0 && d[1] == 0xDE && d[48] == '.';
}
}  // namespace

// Sized by a alone: b must be at least as long, as its bytes are read without a check.
std::vector<uint8_t> RomLoader::interleave(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<uint8_t> out(a.size() * 2);
  for (size_t k = 0; k < a.size(); ++k) {
    out[2 * k] = a[k];
    out[2 * k + 1] = b[k];
  }
  return out;
}

bool loadRomFile(const std::string& path, std::vector<uint8_t>& image, std::string& name, std::string& error) {
  const auto fail = [&] {
    error = "Not a Microwave II/XT ROM (one 256 KB file, or both 128 KB halves in one folder)";
    return false;
  };
  std::vector<uint8_t> data;
  if (path.empty() || !baseLib::filesystem::readFile(data, path, Rom::kSize + 1)) return fail();
  const std::string file = baseLib::filesystem::getFilenameWithoutPath(path);
  if (isImage(data)) {
    image = std::move(data);
    name = file;
    return true;
  }
  // A half holds every other byte of the image, so its first byte tells which one it is: C0 for
  // the even bytes, DE for the odd ones. Its second byte is image byte 2 or 3 and must be 0.
  if (data.size() != kHalf || data[1] != 0x00 || (data[0] != 0xC0 && data[0] != 0xDE)) return fail();
  const uint8_t partnerFirst = data[0] == 0xC0 ? 0xDE : 0xC0;
  std::error_code ec;
  const std::filesystem::path self(path);
  std::filesystem::directory_iterator it(self.has_parent_path() ? self.parent_path() : ".", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    // The chosen file is passed over by identity, not by name. The error code keeps an unreadable
    // entry from throwing and ending the search.
    if (std::filesystem::equivalent(it->path(), self, sec)) continue;
    if (it->file_size(sec) != kHalf || sec) continue;
    std::vector<uint8_t> other;
    if (!baseLib::filesystem::readFile(other, it->path().string(), kHalf + 1) || other.size() != kHalf) continue;
    if (other[1] != 0x00 || other[0] != partnerFirst) continue;
    std::vector<uint8_t> joined = data[0] == 0xC0 ? RomLoader::interleave(data, other) : RomLoader::interleave(other, data);
    // Offset 48 is even, so the '.' comes from byte 24 of the C0 half. A pair without it is
    // dropped and the next file in the folder is tried.
    if (joined[48] != '.') continue;
    image = std::move(joined);
    name = file + "+" + it->path().filename().string();
    return true;
  }
  return fail();
}

// Data from the caller rules out the search, even if it turns out not to be valid.
Rom initializeRom(const std::vector<uint8_t>& data, const std::string& name) {
  if (!data.empty()) return Rom(name, data);
  return RomLoader::findROM();
}

std::vector<RomLoader::File> RomLoader::findFiles(const std::string& extension, size_t minSize, size_t maxSize) {
  std::vector<File> out;
  for (const std::string& path : synthLib::RomLoader::findFiles(extension, minSize, maxSize)) {
    File f;
    if (!baseLib::filesystem::readFile(f.data, path, maxSize + 1)) continue;
    f.name = baseLib::filesystem::getFilenameWithoutPath(path);
    out.push_back(std::move(f));
  }
  return out;
}

bool RomLoader::detectFileType(File& file) {
  const auto& d = file.data;
  if (d.size() < 2) return false;
  if (d[0] == 0xC0 && d[1] == 0xDE) {
    // With the C0 DE start, any length other than 256 KB counts as an update.
    file.type = d.size() == Rom::kSize ? FileType::FullRom : FileType::Upgrade;
    return true;
  }
  if (d.size() == kHalf && d[1] == 0x00 && (d[0] == 0xC0 || d[0] == 0xDE)) {
    file.type = d[0] == 0xC0 ? FileType::HalfRomA : FileType::HalfRomB;
    return true;
  }
  return false;
}

bool RomLoader::detectVersion(File& file) {
  // The digits around the '.' make a three-digit number: "2.33" gives 233. Without the '.' it
  // stays 0 and the file is refused, as is anything up to 200.
  file.version = 0;
  const auto& d = file.data;
  if (d.size() >= 51 && d[48] == '.')
    file.version = (uint32_t(d[47]) - 48u) * 100u + (uint32_t(d[49]) - 48u) * 10u + (uint32_t(d[50]) - 48u);
  return file.version > 200;
}

bool RomLoader::removeBootloader(std::vector<uint8_t>& data) {
  static const uint8_t pattern[] = {0xC0, 0xDE, 0x00, 0x00};
  if (data.size() < 4) return false;
  // Everything before the first C0 DE 00 00 goes, so that the image starts at offset 0, where
  // detectFileType and detectVersion look.
  const auto it = std::search(data.begin(), data.end(), std::begin(pattern), std::end(pattern));
  if (it == data.end()) return false;
  data.erase(data.begin(), it);
  return true;
}

Rom RomLoader::pick(std::vector<File> candidates) {
  std::map<FileType, std::vector<File>> byType;
  for (auto& c : candidates) byType[c.type].push_back(std::move(c));
  auto full = byType.find(FileType::FullRom);
  // An update cannot stand alone: without a full image there is no result.
  if (full == byType.end() || full->second.empty()) return Rom::invalid();
  const File* best = &full->second.front();
  for (const File& f : full->second)
    if (f.version > best->version) best = &f;
  std::vector<uint8_t> image = best->data;
  std::string name = best->name;
  const File* upgrade = nullptr;
  // Looking up the updates may insert an empty list into the map; best stays valid, because a
  // std::map insertion does not move other entries. An update has to be newer than the base, and
  // of equal ones the first wins.
  for (const File& u : byType[FileType::Upgrade])
    if (u.version > best->version && (!upgrade || u.version > upgrade->version)) upgrade = &u;
  if (upgrade) {
    // A shorter update replaces only the start and the base keeps the rest; a longer one is cut at
    // the image's size.
    std::copy_n(upgrade->data.begin(), std::min(upgrade->data.size(), image.size()), image.begin());
    name += "_upgraded_" + upgrade->name;
  }
  return Rom(name, std::move(image));
}

Rom RomLoader::findROM() {
  std::vector<File> candidates;
  for (File& f : findFiles(".bin", Rom::kSize, Rom::kSize))
    if (detectFileType(f) && f.type == FileType::FullRom && detectVersion(f)) candidates.push_back(std::move(f));

  std::vector<File> halves;
  for (File& f : findFiles(".bin", kHalf, kHalf))
    if (detectFileType(f) && (f.type == FileType::HalfRomA || f.type == FileType::HalfRomB)) halves.push_back(std::move(f));
  // Copies of the same half would spoil the test for exactly two below. The inner loop runs
  // backwards, so erasing an entry does not shift those still to be compared.
  if (halves.size() >= 3) {
    for (size_t i = 0; i < halves.size(); ++i)
      for (size_t j = halves.size(); j-- > i + 1;)
        if (halves[j].data == halves[i].data) halves.erase(halves.begin() + long(j));
  }
  // Exactly one half of each kind is needed; with more there is no telling which belong together.
  if (halves.size() == 2 && halves[0].type != halves[1].type) {
    const File& a = halves[0].type == FileType::HalfRomA ? halves[0] : halves[1];
    const File& b = halves[0].type == FileType::HalfRomA ? halves[1] : halves[0];
    File joined;
    joined.data = interleave(a.data, b.data);
    joined.name = a.name + "_" + b.name;
    joined.type = FileType::FullRom;
    if (joined.data[48] == '.' && detectVersion(joined)) candidates.push_back(std::move(joined));
  }

  // The decoded image replaces the MIDI bytes before the type and version are read from it.
  for (File& f : findFiles(".mid", 169984, 175104)) {
    std::vector<uint8_t> image;
    if (!wLib::ROM::loadFromMidiData(image, f.data) || !removeBootloader(image)) continue;
    f.data = std::move(image);
    if (detectFileType(f) && detectVersion(f)) candidates.push_back(std::move(f));
  }
  return pick(std::move(candidates));
}

}  // namespace xt
