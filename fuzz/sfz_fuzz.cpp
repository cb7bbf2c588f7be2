// Any bytes as an SFZ instrument: preprocessed from a file in a folder of
// its own, and tokenized directly.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "soundfont/sfz.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir = [] {
    // Deep enough that the bank file search (three folders up) stays in it.
    auto d = fs::temp_directory_path() / ("sfz_fuzz_" + std::to_string(::getpid())) / "a" / "b";
    fs::create_directories(d / "lib" / "Samples");
    std::ofstream(d / "lib" / "part.sfzh") << "<group> lovel=1 #include \"part.sfzh\"\n";
    std::ofstream(d / "outside.sfzh") << "outside=1\n";
    return d;
  }();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  sfz::Warn warn;
  sfz::tokenize(text, warn);
  sfz::Pre::substitute({{"$a", "x"}, {"$ab", "$a"}}, text);
  {
    std::ofstream(dir / "lib" / "inst.sfz", std::ios::binary).write(text.data(), std::streamsize(size));
  }
  auto parsed = sfz::read_tokens(dir / "lib" / "inst.sfz");
  if (!parsed) {
    if (parsed.error.empty()) std::abort();
    return 0;
  }
  for (const auto& spec : sfz::build_specs(*parsed))
    if (!sfz::inside(parsed->library, spec.sample)) std::abort();
  return 0;
}
