/*
 * Keeps flash and RAM in one file, flash first. loadFlash fills the memory and, from a full file,
 * sets g_ramSaved, the RAM image that SaveCheck::check later compares with. When RAM or the flash
 * write count has changed, check calls save_now, which hands a private copy to a detached thread
 * running saveFlash. g_flashFileLock makes saves take turns, since they share one temporary name.
 */
#include "zorerodov/flash_file.h"

#include "zorerodov/state.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include <unistd.h>

namespace zorerodov {
namespace {

std::atomic<int> g_savesRunning{0};

constexpr uint32_t kFlashBase = 0x400000;
constexpr uint32_t kRamBase = 0x200000;
constexpr uint32_t kRamSize = 0x7F000;
// Reaches from address 0 to the end of the flash window (0x400000 + 0x180000), so saveFlash's
// offsets fit the copy too.
constexpr uint32_t kCopySize = 0x580000;

std::string flash_path() {
  std::lock_guard<std::mutex> lock(g_flashFileLock);
  return g_flashFile;
}

}  // namespace

int flash_saves_running() { return g_savesRunning.load(); }

void loadFlash(uint8_t* hiMem) {
  const std::string path = flash_path();
  if (path.empty()) return;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return;
  // One byte of room beyond a full file makes an overlong one read as 2,093,057 bytes and be
  // refused.
  std::vector<uint8_t> buf(kFlashFileSize + 1, 0);
  const size_t n = std::fread(buf.data(), 1, buf.size(), f);
  std::fclose(f);
  if (n != kFlashFileSize && n != kFlashOnlySize) return;
  std::memcpy(hiMem + kFlashBase, buf.data(), kFlashOnlySize);
  if (n == kFlashFileSize) {
    std::memcpy(hiMem + kRamBase, buf.data() + kFlashOnlySize, kRamSize);
    g_ramSaved.assign(buf.begin() + kFlashOnlySize, buf.begin() + kFlashOnlySize + kRamSize);
  }
}

void saveFlash(const uint8_t* hiMem) {
  std::lock_guard<std::mutex> lock(g_flashFileLock);
  if (!hiMem || g_flashFile.empty()) return;
  const uint64_t w = g_flashWrites.load(std::memory_order_acquire);
  std::vector<uint8_t> image(kFlashFileSize);
  std::memcpy(image.data(), hiMem + kFlashBase, kFlashOnlySize);
  std::memcpy(image.data() + kFlashOnlySize, hiMem + kRamBase, kRamSize);
  const std::string tmp = g_flashFile + ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return;
  const size_t written = std::fwrite(image.data(), 1, image.size(), f);
  // On the disk before the name points at it: a crash or power loss right
  // after the rename still finds the whole new file.
  const bool synced = std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
  const bool closed = std::fclose(f) == 0;
  if (written != image.size() || !synced || !closed) {
    std::remove(tmp.c_str());
    return;
  }
  if (std::rename(tmp.c_str(), g_flashFile.c_str()) != 0) {
    std::remove(tmp.c_str());
    return;
  }
  g_flashSaved.store(w, std::memory_order_release);
}

void SaveCheck::save_now(const uint8_t* hiMem, uint64_t w) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[kCopySize]);
  std::memcpy(copy.get(), hiMem, kCopySize);
  g_ramSaved.assign(hiMem + kRamBase, hiMem + kRamBase + kRamSize);
  // Counted before the thread exists, so flash_saves_running includes a save that has yet to
  // begin.
  g_savesRunning.fetch_add(1);
  std::thread([c = copy.release()] {
    std::unique_ptr<uint8_t[]> owned(c);
    saveFlash(owned.get());
    g_savesRunning.fetch_sub(1);
  }).detach();
  g_flashSaved.store(w, std::memory_order_release);
}

void SaveCheck::check(const uint8_t* hiMem, uint64_t t, uint64_t slice) {
  const uint64_t w = g_flashWrites.load();
  if (w != seen) {
    seen = w;
    changedAt = t;
  }
  // 320,000,000 states are 20 s at 16 MHz. With slices of 1,000, t = 320,000,400 passes and
  // 320,001,400 does not. The time test goes first to spare other slices the lock and the
  // comparison.
  if (t % 320'000'000 < slice && !flash_path().empty() &&
      (g_ramSaved.size() != kRamSize || std::memcmp(g_ramSaved.data(), hiMem + kRamBase, kRamSize) != 0)) {
    save_now(hiMem, w);
    return;
  }
  // A burst of flash writes must pause for kStatesPerSecond before it is saved, so the burst does
  // not start a save for each write.
  if (w != g_flashSaved.load() && t > changedAt + kStatesPerSecond && t % 1'600'000 < slice) save_now(hiMem, w);
}

}  // namespace zorerodov
