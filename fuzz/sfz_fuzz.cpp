// Any bytes as an SFZ instrument: preprocessed from a file in a folder of
// its own, tokenized directly, and loaded with a sample file beside it.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "soundfont/sfz.hpp"
#include "wav_build.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dir = [] {
    // Deep enough that the bank file search (three folders up) stays in it.
    auto d = fs::temp_directory_path() / ("sfz_fuzz_" + std::to_string(::getpid())) / "a" / "b";
    fs::create_directories(d / "lib" / "Samples");
    std::ofstream(d / "lib" / "part.sfzh") << "<group> lovel=1 #include \"part.sfzh\"\n";
    std::ofstream(d / "outside.sfzh") << "outside=1\n";
    const auto wav = wavtest::wav16(wavtest::sine(440, 44100, 64, 0.5), 1, 44100, wavtest::smpl(60, 1, 4, 40));
    sf2test::write(d / "lib" / "Samples" / "a.wav", wav);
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
  // Loaded whole: every region plays inside its decoded sample.
  std::atomic<bool> cancel{false};
  auto prog = sfz::load(dir / "lib" / "inst.sfz", {}, cancel);
  if (!prog) {
    if (prog.error.empty()) std::abort();
    return 0;
  }
  for (const auto& r : prog->regions)
    if (r.sample >= prog->samples.size() || r.end > prog->samples[r.sample]->frames() || r.offset >= r.end)
      std::abort();
  return 0;
}
