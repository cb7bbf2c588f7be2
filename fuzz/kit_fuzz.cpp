// Any bytes as the "kit.json" of a Padmora kit folder: read from the file and
// from the text directly. Every failure must come with a sentence, and every
// pad that is kept must name a file inside the kit folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "instruments/padmora/kitfile.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir = [] {
    const auto d = fs::temp_directory_path() / ("kit_fuzz_" + std::to_string(::getpid())) / "kits" / "K";
    fs::create_directories(d / "sub");
    for (const char* f : {"k.wav", "s.wav", "sub/h.wav"}) std::ofstream(d / f) << "RIFF";
    std::ofstream(d.parent_path().parent_path() / "outside.wav") << "RIFF";
    return d;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto check = [](const kit_presets::KitRead& r) {
    if (!r.kit) {
      if (r.error.empty() || r.error.back() != '.') std::abort();
      return;
    }
    if (r.kit->pads.empty()) std::abort();
    for (const auto& pad : r.kit->pads) {
      if (pad.note >= 128) std::abort();
      const auto rel = pad.path.lexically_relative(dir);
      if (rel.empty() || *rel.begin() == "..") std::abort();
    }
  };
  check(kit_presets::parse_kit(text, dir, size % 2 == 0));
  {
    std::ofstream(dir / "kit.json", std::ios::binary).write(text.data(), std::streamsize(size));
  }
  check(kit_presets::read_kit(dir, true));
  kit_presets::safe_component(text);
  kit_presets::stays_inside(text);
  return 0;
}
