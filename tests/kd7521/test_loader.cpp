// Building a JP-8000 image from OS-update files made here (data-set SysEx with
// the "CHECK SUM = " text that tells the eight files apart), the decoding of
// single messages, and the search for images in the search folders.
#include "images.hpp"
#include "kdLib/kdRomLoader.h"
#include "synthLib/romLoader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using kdLib::Rom;
using kdLib::RomLoader;

const char* const kCodes[] = {"49F8", "12E3", "A146", "E6EB", "5455", "672D", "C131", "F294"};

// A data-set message writing bytes at a linear address: groups of a top-bit
// byte and seven data bytes, then the Roland checksum and F7.
std::vector<uint8_t> dump(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> m = {0xf0, 0x41, 0x10, 0x00, 0x06, 0x12, uint8_t(address >> 21 & 0x7f),
                            uint8_t(address >> 14 & 0x7f), uint8_t(address >> 7 & 0x7f), uint8_t(address & 0x7f)};
  for (size_t g = 0; g < bytes.size(); g += 7) {
    uint8_t top = 0;
    for (size_t k = 0; k < 7 && g + k < bytes.size(); ++k) top |= uint8_t((bytes[g + k] >> 7) << k);
    m.push_back(top);
    for (size_t k = 0; k < 7 && g + k < bytes.size(); ++k) m.push_back(bytes[g + k] & 0x7f);
  }
  uint32_t sum = 0;
  for (size_t i = 6; i < m.size(); ++i) sum += m[i];
  m.push_back(uint8_t((0u - sum) & 0x7f));
  m.push_back(0xf7);
  return m;
}

class KdUpdate : public kd_test::FileTest {
 protected:
  // The eight files of an update carrying `image` from flash address `base` on; file k gets code k.
  std::vector<std::string> writeUpdate(const std::vector<uint8_t>& image, uint32_t base, const std::string& prefix,
                                       size_t gapFrom = 0, size_t gapTo = 0, size_t padTo = 0) {
    std::vector<std::string> paths;
    const size_t part = image.size() / 8;
    for (size_t k = 0; k < 8; ++k) {
      const std::string text = "JP-8000 OS update file CHECK SUM = " + std::string(kCodes[k]) + "\r\n";
      std::vector<uint8_t> bytes(text.begin(), text.end());
      for (size_t at = k * part; at < (k + 1) * part; at += 252) {
        const size_t end = std::min(at + 252, (k + 1) * part);
        if (at < gapTo && end > gapFrom) continue;  // leave this stretch unwritten
        const auto m = dump(uint32_t(base + at), std::vector<uint8_t>(image.begin() + std::ptrdiff_t(at),
                                                                      image.begin() + std::ptrdiff_t(end)));
        bytes.insert(bytes.end(), m.begin(), m.end());
      }
      if (bytes.size() < padTo) bytes.resize(padTo, 0);  // filler after the last message
      paths.push_back(write(prefix + std::to_string(k + 1) + ".mid", bytes));
    }
    return paths;
  }
};

TEST(KdSysexDump, MessagesDecodeToTheirRange) {
  struct Case {
    const char* name;
    std::vector<uint8_t> message;
    uint32_t start, end;
  };
  auto corrupt = [](std::vector<uint8_t> m, size_t at, uint8_t v) {
    m[at] = v;
    return m;
  };
  const std::vector<uint8_t> seven = {0x80, 1, 2, 3, 4, 5, 0xff};
  const Case cases[] = {
      {"address 01 02 03 04", dump(2130308, seven), 2130308, 2130308 + 7},
      {"20 bytes write 7", dump(64, seven), 64, 71},
      {"a message without data writes nothing", dump(64, {}), 64, 64},
      {"a request is decoded too", [&] {
         auto m = dump(64, seven);
         m[5] = 0x11;
         return m;
       }(), 64, 71},
      {"wrong checksum", corrupt(dump(64, seven), 18, 0), 0, 0},
      {"not Roland", corrupt(dump(64, seven), 1, 0x43), 0, 0},
      {"wrong model", corrupt(dump(64, seven), 4, 0x07), 0, 0},
      {"address byte with bit 7", corrupt(dump(64, seven), 7, 0x80), 0, 0},
      {"too short", {0xf0, 0x41, 0x10, 0x00, 0x06, 0x12, 0, 0, 0}, 0, 0},
      {"beyond the flash", dump(0x0fffff00, seven), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image;
    const auto r = RomLoader::parseSysexDump(image, c.message);
    EXPECT_EQ(r.first, c.start);
    EXPECT_EQ(r.second, c.end);
    if (c.end > c.start) {
      ASSERT_EQ(image.size(), c.end);
      EXPECT_EQ(image[c.start], 0x80);
      EXPECT_EQ(image[c.start + 6], 0xff);
      EXPECT_EQ(image[0], 0xff) << "bytes no message wrote hold FF";
    } else {
      EXPECT_EQ(image.size(), c.start);
      EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](uint8_t b) { return b == 0xff; }));
    }
  }
}

TEST_F(KdUpdate, EightFilesBuildTheImageNamedAfterTheirRange) {
  const auto im = kd_test::makeImage(Rom::kSize8000, 0x4000);
  auto paths = writeUpdate(im.bytes, 0x10000, "a");
  // A ninth file repeating a code: the first of the two in the given order is kept.
  paths.insert(paths.begin() + 4, write("dup.mid", std::vector<uint8_t>{'C', 'H', 'E', 'C', 'K', ' ', 'S', 'U', 'M', ' ', '=', ' ', '5', '4', '5', '5'}));
  std::vector<RomLoader::MidiFile> files;
  RomLoader::loadMidiFiles(files, paths);
  ASSERT_EQ(files.size(), 8u);
  EXPECT_EQ(std::filesystem::path(files[4].first).filename(), "dup.mid");
  files.clear();
  paths.erase(paths.begin() + 4);
  RomLoader::loadMidiFiles(files, paths);
  ASSERT_EQ(files.size(), 8u);
  const Rom rom = RomLoader::loadFromMidiFiles(files);
  ASSERT_TRUE(rom.isValid());
  EXPECT_EQ(rom.data, im.bytes);
  EXPECT_EQ(rom.name, "a1...a8.mid");

  std::vector<const char*> argv;
  for (const auto& p : paths) argv.push_back(p.c_str());
  const std::string out = (dir / "built.bin").string();
  EXPECT_EQ(kd_rom_from_midi(argv.data(), int(argv.size()), out.c_str()), 1);
  EXPECT_EQ(Rom(out).data, im.bytes);
  // Seven files give nothing and write nothing.
  const std::string none = (dir / "none.bin").string();
  EXPECT_EQ(kd_rom_from_midi(argv.data(), 7, none.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(none));
  EXPECT_EQ(kd_rom_from_midi(argv.data(), 0, none.c_str()), 0);
}

TEST_F(KdUpdate, GapsHoldFFAndBadSetsBuildNothing) {
  auto im = kd_test::makeImage(Rom::kSize8000, 0x4000);
  // The last byte is written, so the range stays whole; a stretch in the middle is not.
  auto paths = writeUpdate(im.bytes, 0, "g", 0x30000, 0x30100);
  std::vector<RomLoader::MidiFile> files;
  RomLoader::loadMidiFiles(files, paths);
  const Rom rom = RomLoader::loadFromMidiFiles(files);
  ASSERT_TRUE(rom.isValid());
  size_t ff = 0;
  for (size_t i = 0x30000 - 0x100; i < 0x30200; ++i)
    if (rom.data[i] == 0xff) ++ff;
  EXPECT_GE(ff, 0x100u);
  EXPECT_EQ(rom.data[0x4000], 'S');

  // A message that fails to decode spoils the whole set.
  files[3].second[files[3].second.size() - 2] ^= 1;  // the checksum of its last message
  EXPECT_FALSE(RomLoader::loadFromMidiFiles(files).isValid());

  // A far address in one message is refused before anything is laid out.
  files.clear();
  RomLoader::loadMidiFiles(files, paths);
  const auto far = dump(0x0f000000, {1, 2, 3});
  files[0].second.insert(files[0].second.end(), far.begin(), far.end());
  EXPECT_FALSE(RomLoader::loadFromMidiFiles(files).isValid());

  // So does a message that writes nothing.
  files.clear();
  RomLoader::loadMidiFiles(files, paths);
  const auto empty = dump(0x100, {});
  files[5].second.insert(files[5].second.end(), empty.begin(), empty.end());
  EXPECT_FALSE(RomLoader::loadFromMidiFiles(files).isValid());

  // A three-character code at the end of a file is not recognised.
  const std::string shortCode = write("short.mid", {'C', 'H', 'E', 'C', 'K', ' ', 'S', 'U', 'M', ' ', '=', ' ', '4', '9', 'F'});
  std::vector<RomLoader::MidiFile> one;
  RomLoader::loadMidiFiles(one, {shortCode});
  EXPECT_TRUE(one.empty());
}

TEST_F(KdUpdate, TheSearchListsEachImageOnceInItsOrder) {
  const auto a = kd_test::makeImage(Rom::kSize8000, 0x4000);
  const auto b = kd_test::makeImage(Rom::kSize8080, 0x4000, 0x60000);
  std::filesystem::create_directories(dir / "sub");
  write("z-copy.bin", a.bytes);
  write("sub/b-rack.bin", b.bytes);
  write("m-first.bin", a.bytes);
  write("junk.bin", std::vector<uint8_t>(Rom::kSize8000, 0));
  synthLib::RomLoader::setSearchPath(dir.string());
  const auto roms = RomLoader::findROMs();
  ASSERT_EQ(roms.size(), 2u);
  EXPECT_EQ(roms[0].name, "m-first.bin");
  EXPECT_EQ(roms[1].getDeviceType(), 2);
  EXPECT_EQ(RomLoader::findROM().name, "m-first.bin");
  EXPECT_EQ(RomLoader::loadROM((dir / "junk.bin").string()).isValid(), false);
}

TEST_F(KdUpdate, TheSearchListsTheBuiltUpdateFirst) {
  const auto a = kd_test::makeImage(Rom::kSize8000, 0x4000);
  const auto b = kd_test::makeImage(Rom::kSize8000, 0x8000);
  // The update's files have the size of the real ones; a copy of the image it builds lies beside them.
  writeUpdate(a.bytes, 0, "u", 0, 0, RomLoader::kMidiFileSize);
  write("a-copy.bin", a.bytes);
  write("b.bin", b.bytes);
  synthLib::RomLoader::setSearchPath(dir.string());
  const auto roms = RomLoader::findROMs();
  ASSERT_EQ(roms.size(), 2u);
  EXPECT_EQ(roms[0].name, "u1...u8.mid");
  EXPECT_EQ(roms[0].data, a.bytes);
  EXPECT_EQ(roms[1].name, "b.bin");
  // Files of another size are not taken for an update.
  std::filesystem::resize_file(dir / "u3.mid", RomLoader::kMidiFileSize + 1);
  const auto without = RomLoader::findROMs();
  ASSERT_EQ(without.size(), 2u);
  EXPECT_EQ(without[0].name, "a-copy.bin");
  EXPECT_EQ(without[1].name, "b.bin");
}

}  // namespace
