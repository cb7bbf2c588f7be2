// Any bytes as an emulator's outside files. With the first byte odd, the
// rest is a bank file (SysEx dump or Standard MIDI File) read for the
// emulator kind the byte picks: every patch holds one complete message.
// With the first byte 0xF0 or above and even, the rest is a package a Virus
// operating system comes in (a TI installer, or an A/B/C OS update as a MIDI
// file or as plain SysEx, or a TI control preset), read as such and as a
// TI-family ROM.
// Otherwise the rest is a Virus ROM image: the first byte picks the image
// size (256 KiB, 512 KiB or 1 MiB), the rest is laid over the image from its
// first chunk on, so that the chunk reader sees every header the input can
// make. The image is either refused or read within its bounds; its presets
// and names are then read at indices the input picks.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "baseLib/logging.hpp"
#include "instruments/gear/banks.hpp"
#include "virusLib/controlPreset.h"
#include "virusLib/romFile.h"
#include "virusLib/romUnpacker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    Logging::setLogFunc([](const std::string&) {});
    return true;
  }();
  (void)quiet;
  if (size < 1) return 0;
  if (data[0] & 1) {
    const auto kind = static_cast<gear::Gear>(data[0] / 2 % gear::GEAR_COUNT);
    const std::vector<std::string> names{"one", "two"};
    for (const auto& bank : gear::parse_bank_bytes(kind, std::span(data + 1, size - 1), "bank1", names))
      for (const auto& p : bank.patches)
        if (p.sysex.size() != 1 || p.sysex[0].size() < 2 || p.sysex[0].front() != 0xF0 || p.sysex[0].back() != 0xF7)
          std::abort();
    return 0;
  }
  if (data[0] >= 0xF0) {
    const std::vector<std::uint8_t> rest(data + 1, data + size);
    const auto model = static_cast<virusLib::DeviceModel>(3 + data[0] / 2 % 3);
    const auto fw = virusLib::ROMUnpacker::getFirmware(rest, model);
    virusLib::ROMFile rom(rest, "fuzz.bin", model);
    if (!rom.isValid() && !rom.getData().empty()) std::abort();
    if (rom.isValid() && fw.DSP.empty()) std::abort();
    for (bool midiFile : {false, true}) {
      virusLib::MidiFileToRomData update;
      if (update.load(rest, midiFile) && !(update.isValid() && update.isComplete())) std::abort();
    }
    std::vector<synthLib::SMidiEvent> events;
    const bool sysex = virusLib::parseTIcontrolPreset(events, rest);
    if (sysex != std::any_of(events.begin(), events.end(), [](const auto& e) { return !e.sysex.empty(); })) std::abort();
    std::vector<std::uint8_t> demo = rest;
    if (virusLib::DemoPlaybackTI::findDemoData(demo) && demo.size() > rest.size() - 32) std::abort();
    return 0;
  }
  static constexpr std::size_t Sizes[] = {0x40000, 0x80000, 0x100000};
  const std::size_t imageSize = Sizes[data[0] / 2 % 3];
  const std::size_t first = imageSize == 0x100000 ? 0x70000 : 0x18000;
  std::vector<std::uint8_t> image(imageSize, 0);
  const std::size_t n = std::min(size - 1, imageSize - first);
  std::memcpy(image.data() + first, data + 1, n);
  // The OS version text may sit anywhere: the input's tail is also read as one.
  const std::vector<std::uint8_t> raw(data, data + size);
  (void)virusLib::ROMFile::readOsVersion(raw);

  const auto model = static_cast<virusLib::DeviceModel>(static_cast<int>(data[0] / 6 % 7) - 1);
  virusLib::ROMFile rom(image, "fuzz.bin", model);
  if (!rom.isValid()) {
    if (!rom.getData().empty()) std::abort();
    return 0;
  }
  const auto& boot = rom.getBootRom();
  if (boot.data.size() != boot.size) std::abort();
  virusLib::ROMFile::TPreset p{};
  for (std::size_t i = 1; i + 1 < size && i < 64; i += 2) {
    const int bank = static_cast<int>(data[i]) - 8;
    const int program = static_cast<int>(data[i + 1]) - 8;
    if (rom.getSingle(bank, program, p) && virusLib::ROMFile::getSingleName(p).size() > 10) std::abort();
    if (rom.getMulti(program, p) && virusLib::ROMFile::getMultiName(p).size() > 10) std::abort();
  }
  return 0;
}
