/*
 * Gathers firmware images from two sources: eight MIDI files whose SysEx dumps are assembled into
 * one JP-8000 image, and .bin files of either firmware size. MIDI files pass through
 * loadMidiFiles, which picks one file per known check-sum code, then through loadFromMidiFiles,
 * which decodes every message before it lays out any byte. A refused set of files gives an empty
 * Rom, so callers test isValid. The exported C function runs the same two steps on the host's
 * paths and writes the image to disk.
 */
#include "kdLib/kdRomLoader.h"

#include "baseLib/filesystem.hpp"
#include "baseLib/logging.hpp"
#include "baseLib/md5.hpp"
#include "synthLib/midiToSysex.hpp"
#include "synthLib/romLoader.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

namespace kdLib {

namespace {

constexpr const char* kCodes[] = {"49F8", "12E3", "A146", "E6EB", "5455", "672D", "C131", "F294"};

}  // namespace

Rom RomLoader::loadROM(const std::string& path) { return Rom(path); }

// The order of the result matters because findROM takes the first entry: the image built from MIDI
// files comes first, then JP-8000 files, then JP-8080 files, each size sorted by path.
std::vector<Rom> RomLoader::findROMs() {
  std::vector<Rom> out;
  std::set<baseLib::MD5> seen;
  auto keep = [&](Rom rom) {
    if (!rom.isValid()) return;
    // Equal contents are kept once, by hash, so a .bin copy of the image already built from MIDI
    // files is dropped.
    if (seen.insert(baseLib::MD5(rom.data)).second) out.push_back(std::move(rom));
  };
  std::vector<MidiFile> midi;
  loadMidiFiles(midi, synthLib::RomLoader::findFiles(".mid", kMidiFileSize, kMidiFileSize));
  // Since loadMidiFiles drops repeated and unknown codes, eight entries mean that each code in
  // kCodes was found exactly once.
  if (midi.size() == 8) keep(loadFromMidiFiles(midi));
  for (size_t size : {Rom::kSize8000, Rom::kSize8080}) {
    auto files = synthLib::RomLoader::findFilesRecursive(".bin", size, size);
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    for (const auto& f : files) keep(loadROM(f.path));
  }
  return out;
}

Rom RomLoader::findROM() {
  auto all = findROMs();
  return all.empty() ? Rom() : all.front();
}

void RomLoader::loadMidiFiles(std::vector<MidiFile>& out, const std::vector<std::string>& paths) {
  static const std::string kMarker = "CHECK SUM = ";
  std::set<std::string> codes;
  for (const auto& path : paths) {
    std::vector<uint8_t> bytes;
    if (!baseLib::filesystem::readFile(bytes, path, synthLib::MidiToSysex::MaxFileSize) || bytes.size() < 12) continue;
    const auto it = std::search(bytes.begin(), bytes.end(), kMarker.begin(), kMarker.end());
    if (it == bytes.end()) continue;
    const auto from = it + std::ptrdiff_t(kMarker.size());
    const std::string code(from, from + std::min<std::ptrdiff_t>(4, bytes.end() - from));
    if (!codes.insert(code).second) continue;
    if (code.size() == 4 && std::any_of(std::begin(kCodes), std::end(kCodes), [&](const char* c) { return code == c; }))
      out.emplace_back(path, std::move(bytes));
  }
}

// The device ID in m[2] is not compared. On refusal bytes is left as it was, but start may already
// hold the address.
bool RomLoader::decodeSysexDump(uint32_t& start, std::vector<uint8_t>& bytes, const std::vector<uint8_t>& m) {
  const size_t n = m.size();
  if (n < 10 || m[0] != 0xf0 || m[1] != 0x41 || m[3] != 0x00 || m[4] != 0x06 || (m[5] != 0x12 && m[5] != 0x11))
    return false;
  for (size_t i = 6; i < 10; ++i)
    if (m[i] >= 0x80) return false;
  start = uint32_t(m[6]) << 21 | uint32_t(m[7]) << 14 | uint32_t(m[8]) << 7 | m[9];
  if (n < 12) return false;
  const size_t sumEnd = m.back() == 0xf7 ? n - 2 : n;
  uint32_t sum = 0;
  for (size_t i = 6; i < sumEnd; ++i) sum += m[i];
  if (m[n - 2] != ((0u - sum) & 0x7f)) return false;
  bytes.clear();
  const size_t payloadEnd = n - 2;
  // Data travels in groups of up to eight bytes: first one with the top bits, bit 0 for the first
  // data byte, then up to seven with the low 7 bits. The group 05 01 02 03 gives 81 02 83. The
  // last group may be short.
  for (size_t g = 10; g < payloadEnd; g += 8) {
    const uint8_t top = m[g];
    for (size_t k = 0; k < 7 && g + 1 + k < payloadEnd; ++k)
      bytes.push_back(uint8_t((m[g + 1 + k] & 0x7f) | (((top >> k) & 1) << 7)));
  }
  return true;
}

std::pair<uint32_t, uint32_t> RomLoader::parseSysexDump(std::vector<uint8_t>& image, const std::vector<uint8_t>& m) {
  uint32_t start = 0;
  std::vector<uint8_t> bytes;
  if (!decodeSysexDump(start, bytes, m)) return {0, 0};
  const uint64_t end = uint64_t(start) + bytes.size();
  // A far address must not make the buffer huge: no flash lies beyond the limit.
  if (end > kMaxDumpEnd) return {0, 0};
  try {
    if (image.size() < end) image.resize(size_t(end), 0xff);
  } catch (const std::exception& e) {
    LOG("Exception reading sysex dump: " << e.what());
    return {0, 0};
  }
  std::copy(bytes.begin(), bytes.end(), image.begin() + std::ptrdiff_t(start));
  return {start, uint32_t(end)};
}

Rom RomLoader::loadFromMidiFiles(const std::vector<MidiFile>& files) {
  // Every data set is decoded first; the image is laid out only once the whole
  // range is known to be one JP-8000 flash image.
  struct DataSet {
    uint32_t start;
    std::vector<uint8_t> bytes;
  };
  std::vector<DataSet> sets;
  uint32_t lowest = 0xffffffffu, highest = 0;
  for (const auto& file : files) {
    std::vector<synthLib::MidiToSysex::Message> messages;
    if (!synthLib::MidiToSysex::extractSysexFromData(messages, file.second)) return {};
    for (const auto& m : messages) {
      DataSet p;
      // A message that writes nothing spoils the set like one that fails.
      if (!decodeSysexDump(p.start, p.bytes, m) || p.bytes.empty()) return {};
      const uint64_t end = uint64_t(p.start) + p.bytes.size();
      if (end > kMaxDumpEnd) return {};
      lowest = std::min(lowest, p.start);
      highest = std::max(highest, uint32_t(end));
      sets.push_back(std::move(p));
    }
  }
  // The messages must span exactly 524288 bytes from the lowest to the highest address, so that
  // each start minus lowest fits the image. Bytes no message covers stay FF, and where two overlap
  // the later one wins.
  if (sets.empty() || highest - lowest != Rom::kSize8000) return {};
  std::vector<uint8_t> image(Rom::kSize8000, 0xff);
  for (const auto& p : sets) std::copy(p.bytes.begin(), p.bytes.end(), image.begin() + std::ptrdiff_t(p.start - lowest));
  std::vector<std::string> paths;
  for (const auto& f : files) paths.push_back(f.first);
  std::sort(paths.begin(), paths.end());
  auto stem = [](const std::string& p) {
    return baseLib::filesystem::stripExtension(baseLib::filesystem::getFilenameWithoutPath(p));
  };
  const std::string name = stem(paths.front()) + "..." + stem(paths.back()) +
                           baseLib::filesystem::getExtension(baseLib::filesystem::getFilenameWithoutPath(paths.front()));
  return Rom(std::move(image), name);
}

}  // namespace kdLib

// No exception may cross the C boundary, so whatever is thrown inside becomes 0.
extern "C" int kd_rom_from_midi(const char* const* paths, int count, const char* outputPath) {
  try {
    if (count < 1 || !paths || !outputPath) return 0;
    std::vector<std::string> list;
    for (int i = 0; i < count; ++i)
      if (paths[i]) list.emplace_back(paths[i]);
    std::vector<kdLib::RomLoader::MidiFile> files;
    kdLib::RomLoader::loadMidiFiles(files, list);
    if (files.size() != 8) return 0;
    const kdLib::Rom rom = kdLib::RomLoader::loadFromMidiFiles(files);
    // Tested before the output is opened, since opening truncates: a refused set of files leaves
    // an existing file untouched.
    if (!rom.isValid()) return 0;
    std::ofstream out(outputPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(rom.data.data()), std::streamsize(rom.data.size()));
    // Closing flushes the stream, so a write error may show up only here; the result is read from
    // the stream afterwards.
    out.close();
    return out ? 1 : 0;
  } catch (...) {
    return 0;
  }
}
