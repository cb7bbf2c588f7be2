// KD-7521 firmware images made for the tests (image_maker.hpp), and a
// fixture with a private folder for the files a test writes.
// Thread rule: test thread only.
#pragma once

#include "image_maker.hpp"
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
