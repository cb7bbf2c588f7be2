// A fresh folder for one test, removed with everything in it afterwards.
// Thread rule: test thread only.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

namespace sftest {

struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string& prefix = "soundfont_test") {
    path = std::filesystem::temp_directory_path() /
           (prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

}  // namespace sftest
