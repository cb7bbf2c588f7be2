// The process-wide values of the Zorerodov II machine, shared by its emulator
// thread, its exported functions, its board devices and its audio edge: boot
// status, pause request, panel inputs and outputs, LCD text, the published
// memories and the flash file's bookkeeping.
// Thread rule: values marked atomic are only loaded and stored atomically;
// g_screen only under g_screenLock, g_flashFile only under g_flashFileLock;
// g_ramSaved belongs to the emulator thread and to saves under the lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// H8 time of the current slice, in states of the 16 MHz H8 clock (read by
// the interface from any thread while the emulator thread moves it on).
extern std::atomic<uint64_t> g_tNow;
extern std::atomic<bool> g_allUp;
extern std::atomic<uint64_t> g_upT;
extern std::atomic<uint64_t> g_outOpenT;
extern std::atomic<bool> g_paused;
// The process is ending: the emulator thread stops at its next slice and
// says so (g_parked), before the library's statics are destroyed.
extern std::atomic<bool> g_quit;
extern std::atomic<bool> g_parked;
extern char g_screen[80];
extern std::mutex g_screenLock;
extern std::atomic<uint8_t*> g_lowMem;
extern std::atomic<uint8_t*> g_hiMem;
extern std::atomic<uint16_t> g_knob[56];
// Panel buttons and LEDs: index n is bit n mod 8 of byte n / 8 (0-135).
extern std::atomic<uint8_t> g_btn[17];
extern std::atomic<int32_t> g_encPending[3];
extern std::atomic<uint8_t> g_led[17];

// The flash file.
extern std::string g_flashFile;
extern std::mutex g_flashFileLock;
extern std::atomic<uint64_t> g_flashWrites;
extern std::atomic<uint64_t> g_flashSaved;
extern std::vector<uint8_t> g_ramSaved;

namespace live {
// The host pulls the audio; the library opens no device of its own.
extern bool g_lib;
}  // namespace live

namespace zorerodov {

constexpr uint64_t kStatesPerSecond = 16'000'000;

inline bool panel_bit(const std::atomic<uint8_t> (&bits)[17], unsigned n) {
  return n < 136 && ((bits[n / 8].load() >> (n % 8)) & 1);
}
inline void set_panel_bit(std::atomic<uint8_t> (&bits)[17], unsigned n, bool on) {
  if (n >= 136) return;
  const uint8_t m = uint8_t(1u << (n % 8));
  if (on) bits[n / 8].fetch_or(m);
  else bits[n / 8].fetch_and(uint8_t(~m));
}

}  // namespace zorerodov
