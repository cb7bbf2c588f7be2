// The Zorerodov II emulator library: the shared qx_ interface of every
// emulator library and the Zorerodov II's own sn_ functions (front panel,
// flash file, output buffer, standalone mode) over the one machine of the
// process, which runs on a detached emulator thread from its first start.
#include "zorerodov/board.h"
#include "zorerodov/flash_file.h"
#include "zorerodov/live.h"
#include "zorerodov/state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#define SN_EXPORT extern "C" __attribute__((visibility("default")))

struct Emu;

namespace {

std::mutex g_apiLock;
std::atomic<bool> g_users{false};
std::atomic<bool> g_started{false};
// Started by sn_open_standalone: its output is the ring's one consumer.
bool g_standalone = false;
std::string g_romPath;
double g_hostRate = 48000;

bool romLooksRight(const char* path, std::string* message) {
  auto fail = [&](const char* m) {
    if (message) *message = m;
    return false;
  };
  if (!path) return fail("cannot open the ROM file");
  std::ifstream f(path, std::ios::binary);
  if (!f) return fail("cannot open the ROM file");
  // One byte past a ROM's size tells a larger file: a wrong pick of a huge
  // file is not read whole into memory.
  std::vector<char> image(1048576 + 1);
  f.read(image.data(), std::streamsize(image.size()));
  image.resize(size_t(f.gcount()));
  if (image.size() != 1048576) return fail("a Zorerodov II OS ROM is 1 MB (1048576 bytes)");
  static const char kTag[] = "ZORERODOV";
  if (std::search(image.begin(), image.end(), kTag, kTag + 9) == image.end())
    return fail("this is not a Zorerodov II OS ROM");
  return true;
}

void report(char* err, size_t len, const std::string& m) {
  if (err && len > 0) std::snprintf(err, len, "%s", m.c_str());
}

// Before the library's statics go, the running machine is brought to rest.
void at_exit() {
  g_quit.store(true, std::memory_order_release);
  for (int i = 0; i < 500 && !g_parked.load(std::memory_order_acquire); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Starts the machine on its detached thread: false, with the reason in
// `error`, when the system gives no thread (then nothing runs, and nothing
// waits for it at exit).
bool start_machine(std::string& error) {
  setenv("SN_LIVE", "1", 1);
  try {
    std::thread([] {
      std::string rom = g_romPath;
      char name[] = "starwell";
      char* argv[] = {name, rom.data(), nullptr};
      sn_main(2, argv);
    }).detach();
  } catch (const std::system_error& e) {
    // the system's refusal, with its code, in the words of a refused thread
    error = std::system_error(e.code(), "thread constructor failed").what();
    return false;
  } catch (const std::exception& e) {
    error = std::string("thread constructor failed: ") + e.what();
    return false;
  }
  std::atexit(at_exit);
  return true;
}

double rate_or_default(float r) { return r > 0 ? double(r) : 48000.0; }

// Reads high memory byte by byte while the emulator thread may write it.
uint8_t peek_byte(std::atomic<uint8_t*>& mem, uint32_t a) {
  uint8_t* p = mem.load(std::memory_order_acquire);
  if (!p) return 0;
  return std::atomic_ref<uint8_t>(p[a]).load(std::memory_order_relaxed);
}

}  // namespace

SN_EXPORT bool qx_rom_valid(const char* rom) try { return romLooksRight(rom, nullptr); } catch (...) { return false; }

SN_EXPORT Emu* qx_create(const char* rom, char* err, size_t errLen, float hostRate) try {
  std::lock_guard<std::mutex> lock(g_apiLock);
  std::string message;
  if (!romLooksRight(rom, &message)) {
    report(err, errLen, message);
    return nullptr;
  }
  if (g_users.load()) {
    report(err, errLen, "only one Zorerodov II can run at a time");
    return nullptr;
  }
  if (g_started.load()) {
    if (g_romPath != rom) {
      report(err, errLen, "a different Zorerodov II ROM is already loaded: restart the app to change it");
      return nullptr;
    }
    // A released standalone machine still plays through its own output,
    // the ring's one consumer: a host would take frames from it too.
    if (g_standalone) {
      report(err, errLen, "the emulator is already running");
      return nullptr;
    }
    g_hostRate = rate_or_default(hostRate);
  }
  auto handle = std::make_unique<int>(1);
  if (!g_started.load()) {
    g_hostRate = rate_or_default(hostRate);
    live::g_lib = true;
    g_started.store(true);
    g_romPath = rom;
    if (!start_machine(message)) {
      // as before the attempt: a later create may try again
      g_started.store(false);
      live::g_lib = false;
      g_romPath.clear();
      report(err, errLen, message);
      return nullptr;
    }
  }
  g_users.store(true);
  g_paused.store(false, std::memory_order_release);
  return reinterpret_cast<Emu*>(handle.release());
} catch (const std::exception& e) {
  // nothing thrown inside leaves the library
  report(err, errLen, e.what());
  return nullptr;
} catch (...) {
  report(err, errLen, "the emulator could not be started");
  return nullptr;
}

SN_EXPORT Emu* sn_open_standalone(const char* rom, char* err, size_t errLen) try {
  std::lock_guard<std::mutex> lock(g_apiLock);
  std::string message;
  if (!romLooksRight(rom, &message)) {
    report(err, errLen, message);
    return nullptr;
  }
  if (g_started.load()) {
    report(err, errLen, "the emulator is already running");
    return nullptr;
  }
  auto handle = std::make_unique<int>(2);
  g_started.store(true);
  g_standalone = true;
  g_romPath = rom;
  if (!start_machine(message)) {
    g_started.store(false);
    g_standalone = false;
    g_romPath.clear();
    report(err, errLen, message);
    return nullptr;
  }
  g_users.store(true);
  return reinterpret_cast<Emu*>(handle.release());
} catch (const std::exception& e) {
  report(err, errLen, e.what());
  return nullptr;
} catch (...) {
  report(err, errLen, "the emulator could not be started");
  return nullptr;
}

SN_EXPORT void qx_destroy(Emu* h) {
  std::lock_guard<std::mutex> lock(g_apiLock);
  if (!h) return;
  delete reinterpret_cast<int*>(h);
  for (uint8_t c = 0; c < 16; ++c) {
    const uint8_t off[3] = {uint8_t(0xB0 + c), 0x7B, 0x00};
    live::pushMidi(off, 3);
  }
  g_users.store(false);
  g_paused.store(true, std::memory_order_release);
  zorerodov::saveFlash(g_hiMem.load(std::memory_order_acquire));
}

SN_EXPORT void qx_midi(Emu*, int status, int d1, int d2, uint32_t) {
  const uint8_t b[3] = {uint8_t(status), uint8_t(d1), uint8_t(d2)};
  live::pushMidi(b, (status & 0xE0) == 0xC0 ? 2 : 3);
}

SN_EXPORT void qx_sysex(Emu*, const uint8_t* data, size_t len) {
  if (data) live::pushMidi(data, len);
}

SN_EXPORT void qx_process(Emu*, float* left, float* right, uint32_t frames, float) {
  using clock = std::chrono::steady_clock;
  static clock::time_point previous = clock::now();
  static double speed = 0;
  const clock::time_point now = clock::now();
  const double d = std::chrono::duration<double>(now - previous).count();
  previous = now;
  if (d > 0 && d < 1) speed = 0.9 * speed + 0.1 * std::min(frames / g_hostRate / d, 50.0);
  if (speed > 2) {
    const uint32_t need = uint32_t(frames * live::kOutputRate / g_hostRate) + 4;
    for (int i = 0; i < 500 && live::g_ring.fill() < need; ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  live::pull(left, right, frames, g_hostRate);
}

SN_EXPORT size_t qx_take_sysex(Emu*, void*, size_t) { return 0; }

SN_EXPORT void sn_set_flash_file(const char* path) {
  std::lock_guard<std::mutex> lock(g_flashFileLock);
  g_flashFile = path ? path : "";
}

SN_EXPORT void sn_flush() { zorerodov::saveFlash(g_hiMem.load(std::memory_order_acquire)); }

SN_EXPORT bool sn_ready() { return g_allUp.load() && g_tNow > g_upT.load() + 40'000'000; }

SN_EXPORT bool sn_screen(char* out) {
  std::lock_guard<std::mutex> lock(g_screenLock);
  if (out) std::memcpy(out, g_screen, 80);
  return g_allUp.load();
}

SN_EXPORT void sn_button(uint32_t index, int down) { zorerodov::set_panel_bit(g_btn, index, down != 0); }

SN_EXPORT void sn_encoder(uint32_t index, int delta) {
  if (index <= 2) g_encPending[index].fetch_add(delta);
}

SN_EXPORT void sn_knob(uint32_t index, uint32_t value) {
  if (index <= 55) g_knob[index].store(uint16_t(std::min<uint32_t>(value, 1023)), std::memory_order_release);
}

SN_EXPORT void sn_peek(uint32_t addr, uint8_t* out, uint32_t len) {
  if (!out) return;
  for (uint32_t i = 0; i < len; ++i, ++addr) {
    const uint32_t a = addr & 0xFFFFFF;
    out[i] = peek_byte((a & 0xF00000) ? g_hiMem : g_lowMem, a);
  }
}

SN_EXPORT void sn_leds(uint8_t* out) {
  if (!out) return;
  for (int i = 0; i < 17; ++i) out[i] = g_led[i].load();
}

SN_EXPORT void sn_set_buffer(uint32_t frames) {
  if (frames >= 128 && frames <= 8192) live::g_target = frames;
}

SN_EXPORT uint64_t sn_underruns() { return live::g_underruns.load(); }
