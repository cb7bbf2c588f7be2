// The emulator host loads the Zorerodov II's own library under the
// Starwell II kind's name, as an installed program finds it, hands it its
// flash file and plays the test firmware written here through it. The
// library keeps one machine for the life of its process: the test runs in a
// child process.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
#include "instruments/gear/patchlib.hpp"
#include "instruments/gear/record.hpp"

namespace fs = std::filesystem;

namespace {

// A file of the given bytes.
void put(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void name_at(std::vector<uint8_t>& image, size_t at, const std::string& name) {
  for (size_t i = 0; i < 16; ++i) image[at + i] = uint8_t(i < name.size() ? name[i] : ' ');
}

// 0 when the Starwell's patch list names its programs from the ROM and the
// flash file and is built again exactly when the flash file's time changes;
// else which step went otherwise.
int patch_list_follows_flash(const fs::path& root) {
  setenv("HOME", root.c_str(), 1);
  unsetenv("XDG_DATA_HOME");
  gear::use_program_path((root / "bin" / "tundrel").string());
  // A ROM the library accepts, its program table in the middle: the mark
  // names the second record.
  constexpr size_t base = 0x80000;
  std::vector<uint8_t> image(0x100000, 0xFF);
  const std::string tag = "ZORERODOV";
  std::copy(tag.begin(), tag.end(), image.begin() + 0x100);
  std::vector<uint8_t> plain = image;
  name_at(image, base, "Init Lead");
  name_at(image, base + 286, "It'sTemporate MW");
  image[base + 286 * 2] = 0x00;
  put(root / "table.bin", image);
  put(root / "plain.bin", plain);

  gear::GearParams p;
  p.gear = gear::Gear::Starwell;
  p.rom = (root / "plain.bin").string();
  const auto bare = gear::library(p);
  if (bare->banks.size() != 4) return 20;
  for (size_t b = 0; b < 4; ++b) {
    const std::string letter(1, char('A' + b));
    if (bare->banks[b].name != "Bank " + letter || bare->banks[b].patches.size() != 128) return 21;
    if (bare->banks[b].patches[0].name != letter + "000" || bare->banks[b].patches[127].name != letter + "127") return 22;
  }

  p.rom = (root / "table.bin").string();
  const auto first = gear::library(p);
  const auto name = [](const std::shared_ptr<const gear::PatchLib>& l, size_t q) {
    return l->banks.size() == 4 ? l->banks[0].patches[q].name : std::string("(no banks)");
  };
  if (name(first, 0) != "Init Lead" || name(first, 1) != "It'sTemporate MW" || name(first, 2) != "A002") return 23;
  if (gear::library(p) != first) return 24;

  // The emulator saves its flash: the list is built again with its names.
  const fs::path flash = gear::starwell_programs_file();
  std::vector<uint8_t> saved(base + 286, 0);
  name_at(saved, base, "Flash Pad");
  put(flash, saved);
  std::error_code ec;
  const auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(flash, when, ec);
  if (ec) return 25;
  const auto second = gear::library(p);
  if (second == first || name(second, 0) != "Flash Pad" || name(second, 1) != "It'sTemporate MW") return 26;
  if (gear::library(p) != second) return 27;

  // Other bytes at the same time: the kept list stands; a new time reads them.
  name_at(saved, base, "Other Pad");
  put(flash, saved);
  fs::last_write_time(flash, when, ec);
  if (ec || gear::library(p) != second) return 28;
  fs::last_write_time(flash, when + std::chrono::seconds(1), ec);
  if (ec || name(gear::library(p), 0) != "Other Pad") return 29;
  return 0;
}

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

// The Starwell's patch list, from its ROM, the flash file the emulator saves
// and nothing else; a list is kept until the flash file's time changes. The
// library is loaded once per process: the test runs in a child process.
TEST(GearStarwell, ThePatchListFollowsTheRomAndTheSavedFlash) {
  zortest::Scratch root("patch-list");
  fs::create_directories(root.path / "lib" / "tundrel-studio-pro");
  fs::create_directories(root.path / "bin");
  fs::copy_file(TDL_QX_STARWELL, root.path / "lib" / "tundrel-studio-pro" / "libqx_starwell.so");
  const pid_t pid = fork();
  if (pid == 0) _exit(patch_list_follows_flash(root.path));
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "20-22 no table, 23-24 the ROM's names, 25-27 the saved flash, 28-29 its time";
}

}  // namespace
