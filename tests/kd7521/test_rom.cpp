// KD-7521 firmware images made here: which are accepted, and the factory
// patches and performances they give as data-set SysEx, through the reader
// and through the C interface the host uses.
#include "images.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numeric>

namespace {

using kdLib::Rom;
using kd_test::Image;
using kd_test::kPatchKey;
using kd_test::kPerfKey;
using kd_test::makeImage;

// The sum runs from the address at index 6 through the checksum and stops before the closing F7. A
// valid message gives a multiple of 128: address 02 00 00 00 alone sums to 2, its checksum is 7E,
// and 2 + 126 = 128.
bool checksumHolds(const std::vector<uint8_t>& m) {
  uint32_t sum = 0;
  for (size_t i = 6; i + 1 < m.size(); ++i) sum += m[i];
  return (sum & 0x7f) == 0;
}

TEST(KdRom, AcceptedImages) {
  struct Case {
    const char* name;
    size_t size;
    size_t keyAt;  // where the patch key is put; SIZE_MAX for nowhere
    int type;
  };
  // Size and key decide together: a key at offset 1 counts, one at offset 0 does not, and one byte
  // too many is refused even with the key in place.
  const Case cases[] = {
      {"JP-8000 with the key at 1", Rom::kSize8000, 1, 1},
      {"JP-8000 with the key only at 0", Rom::kSize8000, 0, 0},
      {"JP-8000 without the key", Rom::kSize8000, SIZE_MAX, 0},
      {"one byte too many", Rom::kSize8000 + 1, 1, 0},
      {"JP-8080", Rom::kSize8080, 0x1000, 2},
      {"empty", 0, SIZE_MAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes(c.size, 0);
    // The key is 16 bytes without a terminator. The empty case has SIZE_MAX, so nothing is copied
    // into a buffer of no bytes.
    if (c.keyAt != SIZE_MAX) std::memcpy(bytes.data() + c.keyAt, kPatchKey, 16);
    // An empty string means accepted; otherwise it is a reason ending in a full stop. It must
    // agree with what the constructor decides on the same bytes.
    const std::string why = Rom::checkImage(bytes);
    Rom rom(bytes, "image.bin");
    EXPECT_EQ(rom.isValid(), c.type != 0);
    EXPECT_EQ(rom.getDeviceType(), c.type);
    EXPECT_EQ(why.empty(), c.type != 0) << why;
    EXPECT_EQ(rom.name, c.type ? "image.bin" : "");
    if (!c.type) {
      EXPECT_TRUE(rom.data.empty());
      EXPECT_EQ(why.back(), '.');
    }
  }
}

TEST(KdRom, JP8000Presets) {
  const Image im = makeImage(Rom::kSize8000, 0x10000);
  Rom rom(im.bytes, "jp8000.bin");
  ASSERT_TRUE(rom.isValid());
  EXPECT_EQ(rom.findKey(kPatchKey), im.patches);
  EXPECT_EQ(rom.findKey(""), 0u);
  std::vector<Rom::Bank> banks;
  ASSERT_TRUE(rom.getPresets(banks));
  ASSERT_EQ(banks.size(), 3u);
  for (const auto& b : banks) EXPECT_EQ(b.size(), 64u);
  const auto& p1 = banks[0][0];
  ASSERT_EQ(p1.size(), 1u);
  ASSERT_EQ(p1[0].size(), 251u);
  const std::vector<uint8_t> head = {0xf0, 0x41, 0x10, 0x00, 0x06, 0x12, 0x02, 0x00, 0x00, 0x00};
  EXPECT_TRUE(std::equal(head.begin(), head.end(), p1[0].begin()));
  EXPECT_EQ(p1[0].back(), 0xf7);
  EXPECT_TRUE(checksumHolds(p1[0]));
  // Patch 2 at 02 00 02 00, patch 65 at 02 01 00 00, patch 128 at 02 01 7E 00.
  EXPECT_EQ(std::vector<uint8_t>(banks[0][1][0].begin() + 6, banks[0][1][0].begin() + 10),
            (std::vector<uint8_t>{0x02, 0x00, 0x02, 0x00}));
  // Patches lie two pages of 128 apart and the address bytes carry at 7 bits: index 64 gives 64 *
  // 2 = 128, so the third byte returns to 00 and the second becomes 01.
  EXPECT_EQ(std::vector<uint8_t>(banks[1][0][0].begin() + 6, banks[1][0][0].begin() + 10),
            (std::vector<uint8_t>{0x02, 0x01, 0x00, 0x00}));
  EXPECT_EQ(banks[1][63][0][8], 0x7e);
  // Slot 0 is one byte ('S' & 7F); slot 74 is the first 14-bit slot: record byte 74 split in two.
  EXPECT_EQ(p1[0][10], 'S');
  // The record keeps the value in one byte while the message spends two slots on it, bit 7 first
  // and then the low seven bits. Later slot numbers therefore run ahead of the record offsets.
  const uint8_t b74 = im.bytes[im.patches + 74];
  EXPECT_EQ(p1[0][10 + 74], b74 >> 7);
  EXPECT_EQ(p1[0][10 + 75], b74 & 0x7f);
  // Slot 76 takes record byte 75.
  EXPECT_EQ(p1[0][10 + 77], im.bytes[im.patches + 75] & 0x7f);
  // A performance: five messages at 00 00, 10 00, 11 00, 40 00 and 42 00 of 03 pp.
  const auto& perf = banks[2][5];
  ASSERT_EQ(perf.size(), 5u);
  const uint8_t where[5][2] = {{0x00, 0x00}, {0x10, 0x00}, {0x11, 0x00}, {0x40, 0x00}, {0x42, 0x00}};
  for (int m = 0; m < 5; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(perf[m][6], 0x03);
    EXPECT_EQ(perf[m][7], 5);
    EXPECT_EQ(perf[m][8], where[m][0]);
    EXPECT_EQ(perf[m][9], where[m][1]);
    EXPECT_TRUE(checksumHolds(perf[m]));
  }
  EXPECT_EQ(perf[0].size(), 10u + 36 + 2);
  EXPECT_EQ(perf[1].size(), 10u + 7 + 2);
  EXPECT_EQ(perf[3].size(), 251u);
  // Part 2 comes from record offset 56; the second patch from offset 224.
  const size_t rec = im.performances + 5 * 384;
  EXPECT_EQ(perf[2][10], im.bytes[rec + 56] & 0x7f);
  EXPECT_EQ(perf[4][10], im.bytes[rec + 224] & 0x7f);
  // Common slot 32 is 14-bit from record byte 32; slot 34 from byte 33.
  EXPECT_EQ(perf[0][10 + 32], im.bytes[rec + 32] >> 7);
  EXPECT_EQ(perf[0][10 + 35], im.bytes[rec + 33] & 0x7f);
  // Records of the wrong size give nothing.
  EXPECT_TRUE(rom.getPatch(0, std::vector<uint8_t>(159)).empty());
  // Both sizes miss by one: a JP-8000 patch record is 160 bytes, a performance record 384.
  EXPECT_TRUE(rom.getPerformance(0, std::vector<uint8_t>(385)).empty());
}

TEST(KdRom, JP8080Presets) {
  Image im = makeImage(Rom::kSize8080, 0x2000, 0x40000);
  // Slot 239 is record byte 159; slot 238 record byte 158 (both single-byte slots).
  im.bytes[im.patches + 159] = 0xc0;
  // C0 & 7F is 40, which slot 238 shows. Slot 239 loses bit 6 as well and comes out as 00, so two
  // equal bytes tell the two masks apart.
  im.bytes[im.patches + 158] = 0xc0;
  Rom rom(im.bytes, "jp8080.bin");
  std::vector<Rom::Bank> banks;
  ASSERT_TRUE(rom.getPresets(banks));
  // Eight banks of patches come first, then four of performances, so bank 9 below is the second
  // performance bank.
  ASSERT_EQ(banks.size(), 12u);
  for (const auto& b : banks) EXPECT_EQ(b.size(), 64u);
  const auto& m = banks[0][0][0];
  ASSERT_EQ(m.size(), 260u);
  EXPECT_EQ(m[10 + 239], 0x00);
  EXPECT_EQ(m[10 + 238], 0x40);
  // Patch 129 carries the address of patch 65 again.
  EXPECT_EQ(std::vector<uint8_t>(banks[2][0][0].begin() + 6, banks[2][0][0].begin() + 10),
            (std::vector<uint8_t>{0x02, 0x01, 0x00, 0x00}));
  // Performance 65 reuses the address of performance 1; its part 1 comes from record offset 96.
  const auto& perf = banks[9][0];
  EXPECT_EQ(perf[1][7], 0);
  // Records are 480 bytes here. The table index goes on to 64 while the address byte starts again
  // at 0.
  EXPECT_EQ(perf[1][10], im.bytes[im.performances + 64 * 480 + 96] & 0x7f);
  EXPECT_EQ(perf[3].size(), 260u);
}

TEST(KdRom, DamagedTablesAreRefusedWithAReason) {
  struct Case {
    const char* name;
    Image image;
    size_t banksLeft;  // the patch banks filled before the performance table failed
  };
  // A JP-8000 patch table takes 128 * 160 = 20480 bytes, so the first case has no room for it and
  // the second leaves 10 bytes behind a whole one.
  Case cases[] = {
      {"JP-8000 patch table running past the end", makeImage(Rom::kSize8000, Rom::kSize8000 - 100), 0},
      {"JP-8000 performance table running past the end", makeImage(Rom::kSize8000, Rom::kSize8000 - 128 * 160 - 10),
       2},
      {"JP-8080 without performances", makeImage(Rom::kSize8080, 0x2000, 0), 8},
      {"JP-8080 performance table running past the end", makeImage(Rom::kSize8080, 0x2000, Rom::kSize8080 - 1000), 8},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rom rom(c.image.bytes, "x.bin");
    // The image is accepted because its size and key are right; the tables are checked separately,
    // by checkTables and when the presets are read.
    ASSERT_TRUE(rom.isValid());
    const std::string why = rom.checkTables();
    EXPECT_FALSE(why.empty());
    std::vector<Rom::Bank> banks;
    EXPECT_FALSE(rom.getPresets(banks));
    // Patch banks read before the failure stay in the vector, so a caller has to go by the return
    // value and not by whether banks is empty.
    ASSERT_EQ(banks.size(), c.banksLeft);
    for (const auto& b : banks) EXPECT_EQ(b.size(), 64u);
  }
}

using KdPresetsFile = kd_test::FileTest;

TEST_F(KdPresetsFile, TheHostListsPresetsThroughTheCInterface) {
  const std::string path = write("jp8000.bin", makeImage(Rom::kSize8000, 0x100).bytes);
  const Rom fromFile(path);
  EXPECT_EQ(fromFile.name, "jp8000.bin");
  KdPresets* h = kd_presets_open(path.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(kd_presets_rack(h), 0);
  ASSERT_EQ(kd_presets_banks(h), 3u);
  EXPECT_EQ(kd_presets_count(h, 2), 64u);
  EXPECT_EQ(kd_presets_messages(h, 0, 0), 1u);
  EXPECT_EQ(kd_presets_messages(h, 2, 0), 5u);
  std::vector<uint8_t> buf(4096, 0xaa);
  // The call returns the size the message needs whether or not it copies anything, so a host can
  // ask with a null buffer first and then allocate. A buffer of 250 is one byte short and gets
  // nothing.
  EXPECT_EQ(kd_presets_message(h, 0, 0, 0, nullptr, 4096), 251u);
  EXPECT_EQ(kd_presets_message(h, 0, 0, 0, buf.data(), 250), 251u);
  EXPECT_EQ(buf[0], 0xaa) << "a short buffer is left alone";
  EXPECT_EQ(kd_presets_message(h, 0, 0, 0, buf.data(), 251), 251u);
  EXPECT_EQ(buf[0], 0xf0);
  EXPECT_EQ(buf[250], 0xf7);
  kd_presets_close(h);
  kd_presets_close(nullptr);

  const std::string rack = write("jp8080.bin", makeImage(Rom::kSize8080, 0x100, 0x30000).bytes);
  h = kd_presets_open(rack.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(kd_presets_rack(h), 1);
  EXPECT_EQ(kd_presets_banks(h), 12u);
  kd_presets_close(h);

  EXPECT_EQ(kd_presets_open((dir / "missing.bin").c_str()), nullptr);
  EXPECT_EQ(kd_presets_open(write("short.bin", std::vector<uint8_t>(1000, 1)).c_str()), nullptr);
  // Rom accepts such an image; opening it for presets also demands whole tables and gives null
  // when the performances are absent.
  EXPECT_EQ(kd_presets_open(write("noperf.bin", makeImage(Rom::kSize8080, 0x100, 0).bytes).c_str()), nullptr);
  EXPECT_EQ(kd_presets_open(dir.c_str()), nullptr) << "a folder is no image";
  EXPECT_EQ(kd_presets_open(nullptr), nullptr);
}

}  // namespace
