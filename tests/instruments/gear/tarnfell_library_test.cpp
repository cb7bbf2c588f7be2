// The emulator host loads the Nord Lead 2x's own library under its kind's
// name, as an installed program finds it, and plays the test firmware
// written here through it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <variant>

#include "../../n2x/n2x_firmware.hpp"
#include "instruments/gear/library.hpp"
#include "instruments/gear/record.hpp"

namespace fs = std::filesystem;

namespace {

// The scratch tree mirrors an installation, with bin beside lib/tundrel-studio-pro, and the copied
// library is found from the program's path. No file is ever written at bin/tundrel, so the lookup
// has only the path to go by.
TEST(GearTarnfell, HostLoadsTheNordLead2xLibraryAndPlaysIt) {
  if (!n2xtest::haveTools()) GTEST_SKIP() << "binutils-m68k-linux-gnu or a56 is not installed";
  const std::vector<uint8_t>& image = n2xtest::firmware();
  ASSERT_FALSE(image.empty());
  n2xtest::Scratch root("host");
  fs::create_directories(root.path / "lib" / "tundrel-studio-pro");
  fs::create_directories(root.path / "bin");
  fs::copy_file(TDL_QX_TARNFELL, root.path / "lib" / "tundrel-studio-pro" / "libqx_tarnfell.so");
  const std::string program = (root.path / "bin" / "tundrel").string();
  const auto loaded = gear::load_from(gear::Gear::Tarnfell, program);
  // The variant holds either the library or a text with the reason. The streamed std::get runs
  // only when the assertion fails, which is when the text is expected to be there.
  ASSERT_TRUE(std::holds_alternative<const gear::Lib*>(loaded)) << std::get<std::string>(loaded);
  const gear::Lib* lib = std::get<const gear::Lib*>(loaded);

  const auto rom = root.path / "n2x.bin";
  // The unnamed stream closes at the end of this statement, so the bytes are written out before
  // rom_valid opens the file.
  std::ofstream(rom, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  EXPECT_TRUE(lib->rom_valid(rom.c_str()));
  char err[256] = {};
  gear::Emu* h = lib->create(rom.c_str(), err, sizeof err, 44100.0f);
  ASSERT_NE(h, nullptr) << err;
  std::vector<float> l(256), r(256);
  // The firmware gets 20 blocks of 256 frames, about 0.12 s at 44100 Hz, before the note is sent.
  for (int i = 0; i < 20; ++i) lib->process(h, l.data(), r.data(), 256, 120.0f);
  lib->midi(h, 0x90, 69, 127, 0);
  double sum = 0;
  // The first 20 blocks after the note are rendered but not measured. The other 40 go into the
  // sum, so the divisor below is 40 * 256 samples of the left channel and has to change with these
  // bounds.
  for (int i = 0; i < 60; ++i) {
    lib->process(h, l.data(), r.data(), 256, 120.0f);
    if (i >= 20)
      for (float v : l) sum += double(v) * v;
  }
  EXPECT_GT(std::sqrt(sum / (40 * 256)), 0.05) << "the note sounds";
  lib->destroy(h);
}

}  // namespace
