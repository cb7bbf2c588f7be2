// KD-7521 firmware images made for the tests: tables at chosen offsets, every
// record byte a pattern of its table, record and position.
#pragma once

#include "kdLib/kdRom.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <cstdint>
#include <cstring>
#include <vector>

namespace kd_test {

using kdLib::Rom;

inline const char kPatchKey[] = "Spit'n Slide Bs ";
inline const char kPerfKey[] = "Chariots        ";

struct Image {
  std::vector<uint8_t> bytes;
  size_t patches = 0, performances = 0;
};

inline Image makeImage(size_t size, size_t patchAt, size_t perfAt = 0) {
  Image im;
  im.bytes.assign(size, 0xff);
  const bool rack = size == Rom::kSize8080;
  const size_t ps = rack ? 176 : 160, fs = rack ? 480 : 384;
  const size_t np = rack ? 512 : 128, nf = rack ? 256 : 64;
  if (!rack) perfAt = patchAt + np * ps;
  for (size_t i = 0; i < np * ps && patchAt + i < size; ++i) im.bytes[patchAt + i] = uint8_t(i * 7 + i / ps);
  for (size_t i = 0; i < nf * fs && perfAt + i < size; ++i) im.bytes[perfAt + i] = uint8_t(i * 5 + 3);
  std::memcpy(im.bytes.data() + patchAt, kPatchKey, 16);
  if (rack && perfAt) std::memcpy(im.bytes.data() + perfAt, kPerfKey, 16);
  im.patches = patchAt;
  im.performances = perfAt;
  return im;
}

// A test fixture with a private folder for the files a test writes.
class FileTest : public ::testing::Test {
 protected:
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kd7521-" + std::to_string(::getpid()) + "-" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto p = dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
  }
};

}  // namespace kd_test
