// Any bytes as a Plyra "patch.json" and as a favourites file: the scan
// lists the patch or leaves it out, never with a sample outside its folder;
// the favourites read as a list.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "instruments/common/patch_lists.hpp"
#include "instruments/plyra/patches.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path home = [] {
    auto d = fs::temp_directory_path() / ("plyra_fuzz_" + std::to_string(::getpid()));
    ::setenv("HOME", d.c_str(), 1);
    return d;
  }();
  const fs::path plyra = home / "Music" / "Tundrel Studio Pro" / "Presets" / "Plyra";
  const fs::path dir = plyra / "Pad" / "Fuzz";
  fs::create_directories(dir);
  {
    std::ofstream(dir / "patch.json", std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    std::ofstream(plyra / "favourites.txt", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  patchlib::plyra_refresh();
  for (const auto& p : patchlib::plyra_patches())
    if (p.sample.parent_path() != p.dir || !p.params) std::abort();
  for (const auto& k : patchlib::favourites("Plyra"))
    if (k.empty()) std::abort();
  return 0;
}
