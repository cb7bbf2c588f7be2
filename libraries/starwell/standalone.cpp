// Plays the Zorerodov II on its own: "starwell <OS ROM>" opens the machine
// in its standalone mode (the default audio output, MIDI from every source
// and from its virtual destination) and runs until interrupted, when the
// flash file is written and the program ends. Its flash file is the one the
// studio hands its machine ($HOME/Music/Tundrel Studio Pro/Starwell).
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

struct Emu;
extern "C" Emu* sn_open_standalone(const char* rom, char* err, std::size_t errLen);
extern "C" void qx_destroy(Emu* h);
extern "C" void sn_set_flash_file(const char* path);
extern "C" bool sn_screen(char* out);

namespace {
volatile std::sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

// The studio's flash file for the machine, its folder made; empty without HOME.
std::string programs_file() {
  namespace fs = std::filesystem;
  const char* home = std::getenv("HOME");
  if (!home || !*home) return {};
  const fs::path folder = fs::path(home) / "Music/Tundrel Studio Pro" / "Starwell";
  std::error_code ec;
  fs::create_directories(folder, ec);
  return (folder / "programs.flash").string();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <Zorerodov II OS ROM>\n", argv[0]);
    return 2;
  }
  sn_set_flash_file(programs_file().c_str());
  char err[256] = "";
  Emu* h = sn_open_standalone(argv[1], err, sizeof err);
  if (!h) {
    std::fprintf(stderr, "%s: %s\n", argv[1], err);
    return 1;
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  bool up = false;
  while (!g_stop) {
    char screen[80];
    if (!up && sn_screen(screen)) {
      up = true;
      std::printf("%.40s\n%.40s\n", screen, screen + 40);
      std::fflush(stdout);
    }
    usleep(50000);
  }
  qx_destroy(h);
  return 0;
}
