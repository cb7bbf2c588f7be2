// The Zorerodov II emulator library as the studio and the standalone mode
// use it: loaded with dlopen, its ROM checks, one machine a process, the
// test firmware booting and playing a note pulled at the host's rate, the
// flash file surviving a restart and a killed process. A library's machine
// runs until its process ends, so every run is a child process of its own.
#include "zor_firmware.hpp"
#include "support/env_var.hpp"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

// The library's handle type, as the studio's host declares it.
struct Emu;

namespace {

struct Starwell {
  void* handle = dlopen(TDL_QX_STARWELL, RTLD_NOW | RTLD_LOCAL);
  bool (*rom_valid)(const char*) = nullptr;
  Emu* (*create)(const char*, char*, size_t, float) = nullptr;
  void (*destroy)(Emu*) = nullptr;
  void (*midi)(Emu*, int, int, int, uint32_t) = nullptr;
  void (*process)(Emu*, float*, float*, uint32_t, float) = nullptr;
  size_t (*take_sysex)(Emu*, void*, size_t) = nullptr;
  Emu* (*standalone)(const char*, char*, size_t) = nullptr;
  void (*set_flash_file)(const char*) = nullptr;
  void (*flush)() = nullptr;
  bool (*screen)(char*) = nullptr;
  void (*peek)(uint32_t, uint8_t*, uint32_t) = nullptr;
  void (*knob)(uint32_t, uint32_t) = nullptr;
  void (*set_buffer)(uint32_t) = nullptr;
  uint64_t (*underruns)() = nullptr;
  void (*dsp_instructions)(uint64_t*, uint64_t*) = nullptr;

  template <class F>
  void bind(F& f, const char* name) {
    f = handle ? reinterpret_cast<F>(dlsym(handle, name)) : nullptr;
  }
  Starwell() {
    bind(rom_valid, "qx_rom_valid");
    bind(create, "qx_create");
    bind(destroy, "qx_destroy");
    bind(midi, "qx_midi");
    bind(process, "qx_process");
    bind(take_sysex, "qx_take_sysex");
    bind(standalone, "sn_open_standalone");
    bind(set_flash_file, "sn_set_flash_file");
    bind(flush, "sn_flush");
    bind(screen, "sn_screen");
    bind(peek, "sn_peek");
    bind(knob, "sn_knob");
    bind(set_buffer, "sn_set_buffer");
    bind(underruns, "sn_underruns");
    bind(dsp_instructions, "qx_dsp_instructions");
  }
  bool ok() const { return handle && create && screen && peek && standalone && flush; }
  uint8_t peek1(uint32_t a) const {
    uint8_t v = 0;
    peek(a, &v, 1);
    return v;
  }
};

// Runs `body` in a child process; its failures come back as text.
std::string in_child(const std::function<std::string()>& body, int timeout_s = 60) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const std::string r = body();
    if (!r.empty() && write(fds[1], r.data(), r.size()) < 0) _exit(3);
    _exit(r.empty() ? 0 : 1);
  }
  close(fds[1]);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(fds[0]);
      return "the child did not finish";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
  close(fds[0]);
  if (out.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) return "the child failed";
  return out;
}

#define CHECK(cond, msg) \
  if (!(cond)) return std::string(msg)

// Pulls `seconds` of audio at 48 kHz through qx_process, into `left`.
void pull(Starwell& s, Emu* h, double seconds, std::vector<float>* left = nullptr) {
  float l[480], r[480];
  for (int i = 0; i < int(seconds * 100); ++i) {
    s.process(h, l, r, 480, 120.f);
    if (left) left->insert(left->end(), l, l + 480);
  }
}

// Pulls until the machine reports itself up; false after `seconds`.
bool pull_until_up(Starwell& s, Emu* h, double seconds) {
  char screen[80];
  for (int i = 0; i < int(seconds * 100); ++i) {
    if (s.screen(screen)) return true;
    pull(s, h, 0.01);
  }
  return false;
}

struct LibraryFixture : ::testing::Test {
  zortest::Scratch dir{"lib"};
  std::string rom = (dir.path / "os.bin").string();
  std::string flash = (dir.path / "programs.flash").string();
  void SetUp() override {
    ZOR_SKIP_WITHOUT_TOOLS();
    zortest::write_file(rom, zortest::rom());
    // The machines' pool threads block after a short spin: on a loaded
    // machine with few cores, threads that only spin would hold the cores
    // the emulator thread needs.
    spin.emplace("SN_SPIN", "1000");
  }
  void TearDown() override { spin.reset(); }
  std::optional<testenv::Scoped> spin;
};

TEST_F(LibraryFixture, RomsAreCheckedWithPlainMessagesAndNothingStarts) {
  std::vector<uint8_t> small(1000, 0), untagged(1048576, 0);
  zortest::write_file(dir.path / "small.bin", small);
  zortest::write_file(dir.path / "untagged.bin", untagged);
  const std::string r = in_child([&]() -> std::string {
    Starwell s;
    CHECK(s.ok(), "the library does not load");
    struct Case {
      std::string path;
      const char* message;
    };
    const Case cases[] = {
        {(dir.path / "missing.bin").string(), "cannot open the ROM file"},
        {(dir.path / "small.bin").string(), "a Zorerodov II OS ROM is 1 MB (1048576 bytes)"},
        {(dir.path / "untagged.bin").string(), "this is not a Zorerodov II OS ROM"},
    };
    for (const Case& c : cases) {
      char err[256] = "x";
      CHECK(!s.rom_valid(c.path.c_str()), "accepted " + c.path);
      CHECK(s.create(c.path.c_str(), err, sizeof err, 48000) == nullptr, "created from " + c.path);
      CHECK(std::string(err) == c.message, "message for " + c.path + ": " + err);
      CHECK(s.standalone(c.path.c_str(), nullptr, 0) == nullptr, "standalone from " + c.path);
    }
    // A file far too large to be a ROM is told apart without reading it
    // whole into memory.
    const std::string huge = (dir.path / "huge.bin").string();
    {
      std::ofstream(huge, std::ios::binary).put(0);
    }
    CHECK(truncate(huge.c_str(), off_t(512) << 20) == 0, "no sparse file");
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    char big[256] = "";
    CHECK(!s.rom_valid(huge.c_str()), "accepted a 512 MB file");
    CHECK(s.create(huge.c_str(), big, sizeof big, 48000) == nullptr, "created from a 512 MB file");
    getrusage(RUSAGE_SELF, &after);
    CHECK(std::string(big) == cases[1].message, std::string("message for a 512 MB file: ") + big);
    CHECK(after.ru_maxrss - before.ru_maxrss < 64 * 1024,
          "checking a 512 MB file took " + std::to_string((after.ru_maxrss - before.ru_maxrss) / 1024) + " MB");
    char err[8];
    CHECK(s.create(cases[1].path.c_str(), err, sizeof err, 48000) == nullptr, "created");
    CHECK(std::string(err) == "a Zorer", "the message is cut to the buffer");
    CHECK(s.rom_valid(rom.c_str()), "the test firmware is refused");
    char screen[80];
    CHECK(!s.screen(screen), "a machine runs");
    CHECK(s.peek1(0) == 0, "memory before assembly reads 0");
    return {};
  });
  EXPECT_EQ(r, "");
}

// An emulator thread the system will not start (here: a stack beyond the
// address space) fails the start with the system's refusal in the error
// text; nothing counts as started, so a later start with threads to be had
// runs the machine.
TEST_F(LibraryFixture, AThreadTheSystemRefusesFailsTheStartAsSuch) {
  const std::string r = in_child([&]() -> std::string {
    Starwell s;
    CHECK(s.ok(), "the library does not load");
    pthread_attr_t before, huge;
    CHECK(pthread_getattr_default_np(&before) == 0, "no default thread attributes");
    CHECK(pthread_attr_init(&huge) == 0 && pthread_attr_setstacksize(&huge, size_t(1) << 50) == 0, "no huge stack");
    CHECK(pthread_setattr_default_np(&huge) == 0, "the huge stack is not the default");
    const std::string prefix = "thread constructor failed: ";
    char err[256] = "";
    CHECK(s.create(rom.c_str(), err, sizeof err, 48000) == nullptr, "created without a thread");
    CHECK(std::string(err).rfind(prefix, 0) == 0 && std::string(err).size() > prefix.size(),
          std::string("hosted start: ") + err);
    char err2[256] = "";
    CHECK(s.standalone(rom.c_str(), err2, sizeof err2) == nullptr, "standalone without a thread");
    CHECK(std::string(err2).rfind(prefix, 0) == 0, std::string("standalone start: ") + err2);
    CHECK(pthread_setattr_default_np(&before) == 0, "the default is not restored");
    char err3[256] = "";
    Emu* h = s.create(rom.c_str(), err3, sizeof err3, 48000);
    CHECK(h != nullptr, std::string("no start once threads are to be had: ") + err3);
    return {};
  });
  EXPECT_EQ(r, "");
}

TEST_F(LibraryFixture, AHostedMachinePlaysANoteAndKeepsItsFlashAcrossARestart) {
  const std::string first = in_child([&]() -> std::string {
    Starwell s;
    CHECK(s.ok(), "the library does not load");
    s.set_flash_file(flash.c_str());
    char err[256] = "";
    Emu* h = s.create(rom.c_str(), err, sizeof err, 48000);
    CHECK(h, std::string("create: ") + err);
    CHECK(!s.create(rom.c_str(), err, sizeof err, 48000), "a second user");
    CHECK(std::string(err) == "only one Zorerodov II can run at a time", err);
    CHECK(!s.standalone(rom.c_str(), err, sizeof err), "standalone beside a hosted machine");
    CHECK(std::string(err) == "the emulator is already running", err);
    CHECK(s.take_sysex(h, nullptr, 1000) == 0, "SysEx out");
    CHECK(pull_until_up(s, h, 20), "the machine did not come up");
    char screen[81] = {};
    s.screen(screen);
    CHECK(std::string(screen, 12) == "ZORERODOV II", std::string("screen: ") + screen);
    uint8_t lcd[40];
    s.peek(0x27F000, lcd, 40);
    CHECK(std::memcmp(lcd, screen, 40) == 0, "peek and screen disagree");
    // The machine may run slower than real time here: with the largest
    // output buffer it works ahead while the test waits, and the measured
    // stretch is taken from what it made, without underruns.
    s.set_buffer(8192);
    s.midi(h, 0x90, 69, 100, 0);
    // Waits longer each time the machine could not fill the buffer in time
    // (it runs slower under the sanitizers).
    std::vector<float> left;
    pull(s, h, 0.21);  // what was made before the note
    for (int ms = 1500, tries = 0; tries < 5 && left.empty(); ++tries, ms *= 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      const uint64_t under = s.underruns();
      pull(s, h, 0.1, &left);
      if (s.underruns() != under) left.clear();
    }
    CHECK(!left.empty(), "the machine fell behind whenever the test listened");
    double sum = 0, mean = 0;
    int crossings = 0;
    for (float v : left) mean += v;
    mean /= double(left.size());
    for (size_t i = 1; i < left.size(); ++i) {
      const double x = left[i] - mean, p = left[i - 1] - mean;
      sum += x * x;
      if ((x < 0) != (p < 0)) ++crossings;
    }
    const double rms = std::sqrt(sum / double(left.size())), hz = crossings / 2.0 / 0.1;
    CHECK(rms > 0.01, "no note heard: rms " + std::to_string(rms));
    CHECK(std::fabs(hz - 658) < 25, "the note plays at " + std::to_string(hz) + " Hz");
    // its DSPs ran on the compiler, their service routines too (the
    // interrupt vectors and the serial status reads aside)
    CHECK(s.dsp_instructions, "the library does not tell how its DSPs run");
    uint64_t generated = 0, interpreted = 0;
    s.dsp_instructions(&generated, &interpreted);
    CHECK(generated > interpreted * 8, "of the DSPs' instructions " + std::to_string(generated) + " ran generated, " +
                                       std::to_string(interpreted) + " interpreted");
    s.midi(h, 0xB0, 112, 0x5A, 0);
    for (int i = 0; i < 300 && s.peek1(0x401000) != 0x5A; ++i) pull(s, h, 0.01);
    CHECK(s.peek1(0x401000) == 0x5A, "the firmware did not write its flash");
    s.destroy(h);  // writes the flash file, pauses the machine
    // The same ROM takes the paused machine up again as it was; another path
    // string is another ROM.
    const std::string other = rom.substr(0, rom.rfind('/')) + "/./os.bin";
    CHECK(!s.create(other.c_str(), err, sizeof err, 48000), "a second ROM");
    CHECK(std::string(err) == "a different Zorerodov II ROM is already loaded: restart the app to change it", err);
    h = s.create(rom.c_str(), err, sizeof err, 96000);
    CHECK(h, err);
    CHECK(s.screen(screen), "the resumed machine is not up");
    s.destroy(h);
    return {};
  });
  ASSERT_EQ(first, "");
  ASSERT_EQ(std::filesystem::file_size(flash), 2'093'056u);
  const std::string second = in_child([&]() -> std::string {
    Starwell s;
    s.set_flash_file(flash.c_str());
    char err[256] = "";
    Emu* h = s.create(rom.c_str(), err, sizeof err, 0);
    CHECK(h, err);
    // The machine boots on its own thread: give a loaded machine time.
    for (int i = 0; i < 10000 && s.peek1(0x401000) != 0x5A; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    CHECK(s.peek1(0x401000) == 0x5A, "the flash came back without the firmware's byte");
    return {};
  });
  EXPECT_EQ(second, "");
}

TEST_F(LibraryFixture, AKilledProcessLeavesAWholeFlashFile) {
  // A flash file from an earlier run, loaded at assembly; each save then
  // differs from it only where the firmware writes (0x401000, below 0x80).
  const std::vector<uint8_t> old(2'093'056, 0x81);
  zortest::write_file(flash, old);
  const pid_t pid = fork();
  if (pid == 0) {
    Starwell s;
    s.set_flash_file(flash.c_str());
    Emu* h = s.create(rom.c_str(), nullptr, 0, 48000);
    if (!h) _exit(2);
    for (uint8_t v = 0;; ++v) {
      s.midi(h, 0xB0, 112, v & 0x7F, 0);
      pull(s, h, 0.01);
      s.flush();
    }
  }
  // Until a save is seen (a loaded machine may take many seconds to boot), then
  // kill it in the middle of its saves.
  for (int i = 0; i < 3000; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream f(flash, std::ios::binary);
    f.seekg(0x1000);
    if (f.get() != 0x81) break;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(37));
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own";
  std::ifstream f(flash, std::ios::binary);
  std::vector<uint8_t> now((std::istreambuf_iterator<char>(f)), {});
  ASSERT_EQ(now.size(), 2'093'056u) << "a save was cut short";
  size_t changed = 0;
  for (size_t i = 0; i < now.size(); ++i)
    if (now[i] != 0x81) ++changed;
  EXPECT_LT(now[0x1000], 0x80) << "no save was made while the machine ran";
  EXPECT_EQ(changed, 1u) << "a save holds more than the firmware changed";
}

TEST_F(LibraryFixture, StandaloneModePlaysThroughThePlatformsOutput) {
  const std::string r = in_child([&]() -> std::string {
    // No sound hardware here: the null device plays in real time. No flash
    // file was named, so none is written (not even where the studio keeps
    // its own).
    setenv("SN_SILENT", "1", 1);
    setenv("HOME", dir.path.c_str(), 1);
    Starwell s;
    char err[256] = "";
    Emu* h = s.standalone(rom.c_str(), err, sizeof err);
    CHECK(h, err);
    char screen[80];
    bool up = false;
    for (int i = 0; i < 2000 && !(up = s.screen(screen)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    CHECK(up, "the standalone machine did not come up");
    // A host is refused while the standalone user holds the machine, and
    // after it let go too, since the standalone output stays the ring's one
    // consumer; another ROM path is told as another ROM.
    const std::string other = rom.substr(0, rom.rfind('/')) + "/./os.bin";
    struct Refusal {
      const char* when;
      const std::string& path;
      const char* message;
    };
    const Refusal held[] = {
        {"held", rom, "only one Zorerodov II can run at a time"},
        {"held", other, "only one Zorerodov II can run at a time"},
    };
    const Refusal released[] = {
        {"released", rom, "the emulator is already running"},
        {"released", other, "a different Zorerodov II ROM is already loaded: restart the app to change it"},
    };
    auto refused = [&](const Refusal& c) -> std::string {
      char e[256] = "";
      CHECK(!s.create(c.path.c_str(), e, sizeof e, 48000), std::string("a host beside the standalone output, ") + c.when);
      CHECK(std::string(e) == c.message, std::string(c.when) + " " + c.path + ": " + e);
      return {};
    };
    for (const Refusal& c : held)
      if (std::string r = refused(c); !r.empty()) return r;
    s.destroy(h);
    for (const Refusal& c : released)
      if (std::string r = refused(c); !r.empty()) return r;
    CHECK(!std::filesystem::exists(dir.path / "Music"), "a flash file nobody named");
    CHECK(!s.standalone(rom.c_str(), err, sizeof err), "a second standalone machine");
    CHECK(std::string(err) == "the emulator is already running", err);
    return {};
  });
  EXPECT_EQ(r, "");
}

// The standalone program as a musician starts it: it shows the screen once
// the machine is up, and an interrupt ends it cleanly with the flash file
// written, the machine brought to rest before the program's exit.
TEST_F(LibraryFixture, TheStandaloneProgramRunsUntilInterrupted) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    setenv("HOME", dir.path.c_str(), 1);
    setenv("SN_SILENT", "1", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);  // what the machine keeps until the end
    execl(TDL_STARWELL_PROGRAM, "starwell", rom.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[256];
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (text.find("nine DSPs booted") == std::string::npos && std::chrono::steady_clock::now() < end) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, size_t(n));
  }
  EXPECT_NE(text.find("ZORERODOV II"), std::string::npos) << text;
  // the output's set-up in the machine's own words
  EXPECT_NE(text.find("live: buffer 512 frames (13.1 ms) ahead, device I/O buffer 64 frames\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("live: output device at "), std::string::npos) << text;
  EXPECT_NE(text.find(" adds 1.3 ms (I/O buffer 64 + safety 0 + device 0 + stream 0 frames)\n"), std::string::npos)
      << text;
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  close(out[0]);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::error_code ec;
  EXPECT_EQ(std::filesystem::file_size(dir.path / "Music/Tundrel Studio Pro/Starwell/programs.flash", ec), 2'093'056u);
}

}  // namespace

