// The emulator host loads the Zorerodov II's own library under the
// Starwell II kind's name, as an installed program finds it, hands it its
// flash file and plays the test firmware written here through it. The
// library keeps one machine for the life of its process: the test runs in a
// child process.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

#include "../../zorerodov/zor_firmware.hpp"
#include "instruments/gear/library.hpp"
#include "instruments/gear/record.hpp"

namespace fs = std::filesystem;

namespace {

// 0 when the host played a note through the library; else which step failed.
int host_plays(const fs::path& root) {
  setenv("HOME", root.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  // The machine's pool threads block after a short spin, as in the library's
  // own tests: on a loaded machine with few cores, threads that only spin
  // would hold the cores the emulator thread needs.
  setenv("SN_SPIN", "1000", 1);
  const auto loaded = gear::load_from(gear::Gear::Starwell, (root / "bin" / "tundrel").string());
  if (!std::holds_alternative<const gear::Lib*>(loaded)) return 10;
  const gear::Lib* lib = std::get<const gear::Lib*>(loaded);
  if (!lib->has_panel) return 11;
  const std::string rom = (root / "os.bin").string();
  if (!lib->rom_valid(rom.c_str())) return 12;
  char err[256] = {};
  gear::Emu* h = lib->create(rom.c_str(), err, sizeof err, 44100.0f);
  if (!h) return 13;
  std::vector<float> l(441), r(441);
  char screen[80];
  int blocks = 0;
  while (!lib->panel.screen(screen) && blocks++ < 2000) lib->process(h, l.data(), r.data(), 441, 120.0f);
  if (blocks >= 2000) return 14;
  for (int i = 0; i < 30; ++i) lib->process(h, l.data(), r.data(), 441, 120.0f);
  lib->midi(h, 0x90, 69, 127, 0);
  double sum = 0;
  for (int i = 0; i < 30; ++i) {
    lib->process(h, l.data(), r.data(), 441, 120.0f);
    if (i >= 20)
      for (float v : l) sum += double(v) * v;
  }
  if (std::sqrt(sum / (10 * 441)) < 0.01) return 15;
  lib->destroy(h);
  std::error_code ec;
  const fs::path flash = root / "Music/Tundrel Studio Pro/Starwell/programs.flash";
  if (gear::starwell_programs_file() != flash.string() || fs::file_size(flash, ec) != 2'093'056) return 16;
  return 0;
}

// 0 when creating the machine without room for its thread failed in words;
// else which step went otherwise.
int create_without_room(const fs::path& root) {
  setenv("HOME", root.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  const auto loaded = gear::load_from(gear::Gear::Starwell, (root / "bin" / "tundrel").string());
  if (!std::holds_alternative<const gear::Lib*>(loaded)) return 10;
  const gear::Lib* lib = std::get<const gear::Lib*>(loaded);
  const std::string rom = (root / "os.bin").string();
  if (!lib->rom_valid(rom.c_str())) return 12;
  // the address space held to a few MB more than now: no room for a new
  // thread's stack; the stacks finished threads left for reuse are taken by
  // threads that wait for ever (the process ends without them)
  auto* held = new std::vector<std::thread>;
  held->reserve(4096);
  static std::mutex never;
  static std::condition_variable nothing;
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  if (pages == 0) return 20;
  const rlim_t now = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
  const rlimit cap{now + (4u << 20), now + (4u << 20)};
  if (setrlimit(RLIMIT_AS, &cap) != 0) return 21;
  for (std::size_t i = 0; i < held->capacity(); ++i) {
    try {
      held->emplace_back([] {
        std::unique_lock l(never);
        nothing.wait(l, [] { return false; });
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  if (held->size() == held->capacity()) return 24;
  char err[256] = {};
  gear::Emu* h = lib->create(rom.c_str(), err, sizeof err, 44100.0f);
  if (h) return 22;
  if (std::string(err).find("thread") == std::string::npos) return 23;
  return 0;
}

// A machine whose thread cannot be started is refused in words; nothing
// thrown leaves the library.
TEST(GearStarwell, AMachineWithoutItsThreadIsRefusedInWords) {
  if (!zortest::have_tools()) GTEST_SKIP() << "binutils-h8300-hms or a56 is not installed";
  ASSERT_FALSE(zortest::rom().empty());
  zortest::Scratch root("no-thread");
  fs::create_directories(root.path / "lib" / "tundrel-studio-pro");
  fs::create_directories(root.path / "bin");
  fs::copy_file(TDL_QX_STARWELL, root.path / "lib" / "tundrel-studio-pro" / "libqx_starwell.so");
  zortest::write_file(root.path / "os.bin", zortest::rom());
  const pid_t pid = fork();
  if (pid == 0) _exit(create_without_room(root.path));
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the library ended the process";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 load, 12 ROM, 20-21 and 24 the limit, 22 created, 23 no reason given";
}

TEST(GearStarwell, HostLoadsTheZorerodovIILibraryAndPlaysIt) {
  if (!zortest::have_tools()) GTEST_SKIP() << "binutils-h8300-hms or a56 is not installed";
  ASSERT_FALSE(zortest::rom().empty());
  zortest::Scratch root("host");
  fs::create_directories(root.path / "lib" / "tundrel-studio-pro");
  fs::create_directories(root.path / "bin");
  fs::copy_file(TDL_QX_STARWELL, root.path / "lib" / "tundrel-studio-pro" / "libqx_starwell.so");
  zortest::write_file(root.path / "os.bin", zortest::rom());
  const pid_t pid = fork();
  if (pid == 0) _exit(host_plays(root.path));
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 load, 11 panel, 12 ROM, 13 create, 14 boot, 15 note, 16 flash file";
}

}  // namespace
