// Any bytes as a KD-7521 firmware image or OS update. With bit 3 of the first
// byte set, the rest is cut into eight OS-update files, each message is
// decoded on its own and the set is built into an image, which must then be
// exactly one JP-8000 image or nothing. Otherwise the first byte picks the image size
// (bit 0: the larger one) and whether the bytes are taken as they stand
// (bit 1) or laid into an image of that size with the patch key, and for the
// larger image the performance key, at offsets read from bytes 1-6. Every
// accepted image either yields presets whose messages are well-formed
// data-set SysEx of at most 260 bytes, or is refused with a reason; read
// from a file it gives the same answer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kdLib/kdRom.h"
#include "kdLib/kdRomLoader.h"
#include "synthLib/midiToSysex.hpp"
#include "memfd.hpp"

namespace {

void checkPresets(const kdLib::Rom& rom) {
  std::vector<kdLib::Rom::Bank> banks;
  const bool ok = rom.getPresets(banks);
  if (ok != rom.checkTables().empty()) std::abort();
  if (!ok) return;
  if (banks.size() != (rom.getDeviceType() == 2 ? 12u : 3u)) std::abort();
  for (const auto& bank : banks)
    for (const auto& preset : bank)
      for (const auto& m : preset) {
        if (m.size() < 12 || m.size() > 260 || m.front() != 0xf0 || m.back() != 0xf7) std::abort();
        uint32_t sum = 0;
        for (size_t i = 1; i + 1 < m.size(); ++i) {
          if (m[i] > 0x7f) std::abort();
          if (i >= 6) sum += m[i];
        }
        if (sum & 0x7f) std::abort();
      }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 7) return 0;
  if (data[0] & 8) {
    std::vector<kdLib::RomLoader::MidiFile> files;
    const size_t part = (size - 1) / 8 + 1;
    for (size_t at = 1; at < size; at += part)
      files.emplace_back("update.mid", std::vector<uint8_t>(data + at, data + std::min(size, at + part)));
    for (const auto& f : files) {
      std::vector<synthLib::MidiToSysex::Message> messages;
      synthLib::MidiToSysex::extractSysexFromData(messages, f.second);
      std::vector<uint8_t> image;
      for (const auto& m : messages) {
        const auto r = kdLib::RomLoader::parseSysexDump(image, m);
        if (r.second < r.first || image.size() > kdLib::RomLoader::kMaxDumpEnd) std::abort();
        if (r.second && image.size() < r.second) std::abort();
      }
    }
    const kdLib::Rom rom = kdLib::RomLoader::loadFromMidiFiles(files);
    if (rom.isValid() && rom.data.size() != kdLib::Rom::kSize8000) std::abort();
    return 0;
  }
  const bool rack = data[0] & 1;
  std::vector<uint8_t> bytes;
  if (data[0] & 2) {
    bytes.assign(data + 1, data + size);
  } else {
    const size_t n = rack ? kdLib::Rom::kSize8080 : kdLib::Rom::kSize8000;
    bytes.assign(n, 0);
    std::memcpy(bytes.data(), data + 7, std::min(size - 7, n));
    auto offset = [&](const std::uint8_t* p) { return (size_t(p[0]) << 16 | size_t(p[1]) << 8 | p[2]) % (n - 15); };
    std::memcpy(bytes.data() + offset(data + 1), "Spit'n Slide Bs ", 16);
    if (rack) std::memcpy(bytes.data() + offset(data + 4), "Chariots        ", 16);
  }
  const kdLib::Rom rom(bytes, "fuzz.bin");
  if (rom.isValid() != kdLib::Rom::checkImage(bytes).empty()) std::abort();
  if (rom.isValid()) checkPresets(rom);
  if (data[0] & 4) {
    const int fd = memfd_with(bytes.data(), bytes.size(), "kd7521_rom");
    if (fd >= 0) {
      const kdLib::Rom fromFile("/proc/self/fd/" + std::to_string(fd));
      if (fromFile.isValid() != rom.isValid() || fromFile.data != rom.data) std::abort();
      ::close(fd);
    }
  }
  return 0;
}
