// Any bytes as the Waldorf machines' outside data. The first byte chooses:
// 0 a Microwave II/XT image, checked from memory as the board takes it and
// from a file as the library's ROM check reads it (valid only at exactly
// 256 KB with the C0 DE start and the '.' at 48); 1 the same for a microQ
// operating system ("2.23", 512 KB); 2 and 3 a saved state or SysEx from the
// host read by the Microwave II/XT's or the microQ's state model (no machine
// behind it), whose saved state must read back into a fresh model as the
// same state; 4 the wave and wavetable readers.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "baseLib/logging.hpp"
#include "memfd.hpp"
#include "microq/mqRom.h"
#include "microq/mqState.h"
#include "microwave/xtRom.h"
#include "microwave/xtState.h"
#include "wLib/wRom.h"

namespace {

template <typename Model>
void roundTrip(Model& model, const std::vector<std::uint8_t>& bytes, Model& fresh) {
  model.setState(bytes, synthLib::StateType::Current);
  std::vector<std::vector<std::uint8_t>> replies;
  model.receive(replies, bytes, wLib::State::Origin::External);
  for (const auto& r : replies)
    if (r.empty() || r.front() != 0xF0 || r.back() != 0xF7) std::abort();
  std::vector<std::uint8_t> saved;
  model.getState(saved, synthLib::StateType::Current);
  for (size_t i = 0; i < saved.size(); ++i)
    if ((saved[i] & 0x80) && saved[i] != 0xF0 && saved[i] != 0xF7) std::abort();
  if (saved.empty()) return;
  if (!fresh.setState(saved, synthLib::StateType::Current)) std::abort();
  std::vector<std::uint8_t> again;
  fresh.getState(again, synthLib::StateType::Current);
  if (again != saved) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    Logging::setLogFunc([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  const std::vector<std::uint8_t> bytes(data + 1, data + size);
  switch (data[0] % 5) {
    case 0: {
      const xt::Rom rom("fuzz.bin", bytes);
      if (rom.isValid() && bytes.size() != xt::Rom::kSize) std::abort();
      const int fd = memfd_with(bytes.data(), bytes.size(), "xt_rom");
      if (fd < 0) return 0;
      std::vector<std::uint8_t> image;
      std::string name, error;
      const bool ok = xt::loadRomFile("/proc/self/fd/" + std::to_string(fd), image, name, error);
      if (ok && (image.size() != xt::Rom::kSize || image[0] != 0xC0 || image[1] != 0xDE || image[48] != '.'))
        std::abort();
      if (!ok && error.empty()) std::abort();
      ::close(fd);
      std::vector<std::uint8_t> out;
      wLib::ROM::loadFromSysExBuffer(out, bytes, false);
      xt::RomLoader::File f;
      f.data = bytes;
      xt::RomLoader::detectFileType(f);
      xt::RomLoader::detectVersion(f);
      xt::RomLoader::removeBootloader(f.data);
      return 0;
    }
    case 1: {
      const mqLib::ROM fromBytes("", bytes);
      if (fromBytes.isValid() && (bytes.size() != mqLib::ROM::kSize || bytes[0] != '2')) std::abort();
      const int fd = memfd_with(bytes.data(), bytes.size(), "mq_rom");
      if (fd < 0) return 0;
      const mqLib::ROM fromFile("/proc/self/fd/" + std::to_string(fd));
      if (fromFile.isValid() && fromFile.getData().size() != mqLib::ROM::kSize) std::abort();
      ::close(fd);
      return 0;
    }
    case 2: {
      auto a = std::make_unique<xt::State>(nullptr, nullptr);
      auto b = std::make_unique<xt::State>(nullptr, nullptr);
      roundTrip(*a, bytes, *b);
      return 0;
    }
    case 3: {
      auto a = std::make_unique<mqLib::State>(nullptr);
      auto b = std::make_unique<mqLib::State>(nullptr);
      roundTrip(*a, bytes, *b);
      return 0;
    }
    default: {
      xt::Wave w{};
      xt::Table t{};
      if (xt::waves::parseWaveData(w, bytes)) {
        const auto again = xt::waves::createWaveData(w, xt::WaveId(1000), false);
        xt::Wave w2{};
        if (!xt::waves::parseWaveData(w2, again) || w2 != w) std::abort();
      }
      xt::waves::parseTableData(t, bytes);
      (void)xt::waves::getWavesForTable(t);
      std::vector<xt::SysEx> parts;
      if (xt::waves::splitCombinedPatch(parts, bytes))
        for (const auto& p : parts)
          if (p.front() != 0xF0 || p.back() != 0xF7) std::abort();
      return 0;
    }
  }
}
