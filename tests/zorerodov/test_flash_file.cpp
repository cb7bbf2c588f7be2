// The flash file: which files load, when the running machine saves, and that
// a save replaces the file whole or not at all.
#include "zorerodov/flash_file.h"
#include "zorerodov/state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace zorerodov;
namespace fs = std::filesystem;

// Gives each test its own temporary folder, a zeroed 16 MB memory image and reset save counters.
// The path, counters and saved RAM copy are globals, so a test would otherwise inherit the state
// of the one before.
struct FlashFile : ::testing::Test {
  fs::path dir;
  std::unique_ptr<uint8_t[]> high{new uint8_t[1u << 24]()};
  void SetUp() override {
    char tmpl[] = "/tmp/zorerodov_flash_XXXXXX";
    dir = ::mkdtemp(tmpl);
    set_path((dir / "flash.bin").string());
    g_ramSaved.clear();
    g_flashWrites = 0;
    g_flashSaved = 0;
  }
  void TearDown() override {
    // A save may still be running in the background; it has to end before its path is cleared and
    // its folder removed.
    wait_saves();
    set_path("");
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static void set_path(const std::string& p) {
    std::lock_guard<std::mutex> lock(g_flashFileLock);
    g_flashFile = p;
  }
  static void wait_saves() {
    while (flash_saves_running() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void write_file(size_t size, uint8_t fill) {
    std::ofstream f(dir / "flash.bin", std::ios::binary);
    std::vector<char> bytes(size, char(fill));
    f.write(bytes.data(), std::streamsize(bytes.size()));
  }
  // A missing file counts as size 0, so expecting 0 cannot tell it from an empty one.
  uintmax_t file_size() { return fs::exists(dir / "flash.bin") ? fs::file_size(dir / "flash.bin") : 0; }
};

TEST_F(FlashFile, AFlashOnlyFileLoadsAndTheFirstRamCheckSavesAFullOne) {
  write_file(kFlashOnlySize, 0x5A);
  loadFlash(high.get());
  EXPECT_EQ(high[0x400000], 0x5A);
  EXPECT_EQ(high[0x57FFFF], 0x5A);
  EXPECT_EQ(high[0x200000], 0) << "RAM stays zero";
  // This file holds no RAM, so there is no saved copy to compare with, and the check below saves
  // at time 0.
  EXPECT_TRUE(g_ramSaved.empty());
  SaveCheck check;
  check.check(high.get(), 0, 100'000);
  wait_saves();
  EXPECT_EQ(file_size(), kFlashFileSize);
  EXPECT_FALSE(fs::exists(dir / "flash.bin.tmp"));
  // A full file restores the RAM too.
  high[0x400005] = 0x11;
  // The last RAM byte that is kept: 0x200000 + 0x7F000 - 1.
  high[0x27EFFF] = 0x22;
  saveFlash(high.get());
  // A fresh zeroed image, so the two marks can only come from the file.
  std::unique_ptr<uint8_t[]> again(new uint8_t[1u << 24]());
  loadFlash(again.get());
  EXPECT_EQ(again[0x400005], 0x11);
  EXPECT_EQ(again[0x27EFFF], 0x22);
  EXPECT_EQ(g_ramSaved.size(), 0x7F000u);
}

TEST_F(FlashFile, FilesOfAnyOtherSizeAreIgnored) {
  // One byte too long, too short and empty. The image is not cleared between rounds, so bytes from
  // a wrongly accepted file would stay visible.
  for (size_t size : {size_t(kFlashFileSize) + 1, size_t(100), size_t(0)}) {
    write_file(size, 0x33);
    loadFlash(high.get());
    EXPECT_EQ(high[0x400000], 0) << size;
  }
}

TEST_F(FlashFile, FlashWritesSaveOneSecondAfterTheBurstAtATenthSecondMark) {
  SaveCheck check;
  // With an empty copy the first check would save at once, before the burst is over.
  g_ramSaved.assign(high.get() + 0x200000, high.get() + 0x27F000);  // RAM unchanged
  const uint64_t L = 100'000;
  uint64_t saved_at = 0;
  // 16,000,000 ticks make a second. The last write plus one second is 24,000,000, itself a mark
  // but not yet more than a second later, so the save falls on the next one, 25,600,000.
  for (uint64_t t = 0; t < 60'000'000 && !saved_at; t += L) {
    if (t <= 8'000'000) g_flashWrites.fetch_add(1);  // writing until 0.5 s
    const uint64_t before = g_flashSaved.load();
    check.check(high.get(), t, L);
    if (g_flashSaved.load() != before) saved_at = t;
  }
  // Last write seen at 8,000,000; more than 1 s later and on a multiple of 1,600,000.
  EXPECT_EQ(saved_at, 25'600'000u);
  wait_saves();
  EXPECT_EQ(file_size(), kFlashFileSize);
}

TEST_F(FlashFile, WithoutAPathOrAWritableFolderNothingIsWritten) {
  set_path("");
  saveFlash(high.get());
  SaveCheck check;
  check.check(high.get(), 0, 100'000);
  wait_saves();
  EXPECT_EQ(file_size(), 0u);
  set_path((dir / "missing" / "flash.bin").string());
  saveFlash(high.get());
  EXPECT_FALSE(fs::exists(dir / "missing"));
  // Passes by returning without a crash.
  saveFlash(nullptr);
}

// A save that cannot be finished leaves the flash file as it was and takes
// its temporary file away: a write that runs out of room, a rename that fails.
TEST_F(FlashFile, AFailedSaveLeavesTheOldFileAndNoTemporaryOne) {
  write_file(kFlashFileSize, 0x01);
  std::fill(high.get() + 0x400000, high.get() + 0x580000, uint8_t(0x02));
  // Nonzero, so a g_flashSaved brought level with it would show against the 0 expected below.
  g_flashWrites = 5;
  // Opening the temporary name follows the link to a device that refuses every write as if the
  // disk were full.
  fs::create_symlink("/dev/full", dir / "flash.bin.tmp");
  saveFlash(high.get());
  // Looks at the link itself; following it would find the device instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "flash.bin.tmp"))) << "short write";
  EXPECT_EQ(file_size(), kFlashFileSize);
  std::ifstream f(dir / "flash.bin", std::ios::binary);
  EXPECT_EQ(f.get(), 0x01) << "the old file is untouched";
  EXPECT_EQ(g_flashSaved.load(), 0u) << "nothing counts as saved";

  const fs::path folder = dir / "folder";
  // A file cannot be renamed over a directory, so this save fails only at its last step.
  fs::create_directories(folder / "inside");
  set_path(folder.string());
  saveFlash(high.get());
  EXPECT_FALSE(fs::exists(dir / "folder.tmp")) << "the rename failed";
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_EQ(g_flashSaved.load(), 0u);
}

TEST_F(FlashFile, ASaveReplacesTheFileWhole) {
  // The reader counts a missing file as torn, so a whole one must exist before it starts.
  write_file(kFlashFileSize, 0x01);
  std::fill(high.get() + 0x400000, high.get() + 0x580000, uint8_t(0x02));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      std::ifstream f(dir / "flash.bin", std::ios::binary);
      std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      // The size is compared first, which keeps front() and the index off an empty or short read.
      if (bytes.size() != kFlashFileSize || bytes.front() != bytes[kFlashOnlySize - 1]) ++torn;
    }
  });
  for (int i = 0; i < 5; ++i) {
    // Both ends of the flash get the same new value, 2 to 6, so a file mixing two saves would show
    // unequal ends.
    high[0x400000] = high[0x57FFFF] = uint8_t(i + 2);
    saveFlash(high.get());
  }
  done = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(file_size(), kFlashFileSize);
}

}  // namespace
