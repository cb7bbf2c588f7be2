// The flash file: the flash window and the firmware's RAM of the Zorerodov II
// kept across runs, loaded at assembly and saved in the background (through a
// temporary file renamed over the old one) when the firmware changes them.
// Thread rule: load and the save check run on the emulator thread; saves take
// g_flashFileLock and may run on any thread.
#pragma once

#include <cstdint>

namespace zorerodov {

constexpr uint32_t kFlashFileSize = 2'093'056;
constexpr uint32_t kFlashOnlySize = 0x180000;

// Loads the flash file named by g_flashFile into a 16 MB high memory.
void loadFlash(uint8_t* hiMem);

// Writes the flash file from a 16 MB high-memory image (or a copy holding at
// least 0x000000-0x57FFFF).
void saveFlash(const uint8_t* hiMem);

// The per-slice save check of the emulator thread.
struct SaveCheck {
  uint64_t seen = 0;
  uint64_t changedAt = 0;
  // t: the slice's H8 time, slice: its length in states.
  void check(const uint8_t* hiMem, uint64_t t, uint64_t slice);
  void save_now(const uint8_t* hiMem, uint64_t w);
};

// Background saves still running.
int flash_saves_running();

}  // namespace zorerodov
