// Any bytes as an SFZ instrument: preprocessed from a file in a folder of
// its own, tokenized directly, and loaded with a sample file beside it.
//
// The load is the one sfz::load performs, step by step on this thread:
// parsed once (not twice), its sample files decoded here rather than on a
// decoding thread started and joined for every input (on a busy machine
// most of an input's time went in waiting for that thread to be scheduled),
// and the unchanging sample file beside the instrument decoded once. Files
// the input names that it can change (the instrument itself, its includes)
// are decoded afresh every time.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>

#include "soundfont/sfz.hpp"
#include "wav_build.hpp"

namespace fs = std::filesystem;

namespace {

struct Folder {
  fs::path dir;     // the instrument's folder
  fs::path sample;  // the fixed sample file, as the reader resolves it
};

const Folder& folder() {
  static const Folder f = [] {
    // Deep enough that the bank file search (three folders up) stays in it.
    auto d = fs::temp_directory_path() / ("sfz_fuzz_" + std::to_string(::getpid())) / "a" / "b";
    fs::create_directories(d / "lib" / "Samples");
    std::ofstream(d / "lib" / "part.sfzh") << "<group> lovel=1 #include \"part.sfzh\"\n";
    std::ofstream(d / "outside.sfzh") << "outside=1\n";
    const auto wav = wavtest::wav16(wavtest::sine(440, 44100, 64, 0.5), 1, 44100, wavtest::smpl(60, 1, 4, 40));
    sf2test::write(d / "lib" / "Samples" / "a.wav", wav);
    return Folder{d, fs::weakly_canonical(d / "lib" / "Samples" / "a.wav")};
  }();
  return f;
}

// The fixed sample decoded once; anything else decoded now.
sfz::DecodeResult decode(const fs::path& path, const fs::path& fixed) {
  static const sfz::DecodeResult once = sfz::decode_file(fixed);
  std::error_code ec;
  if (fs::equivalent(path, fixed, ec)) return once;
  return sfz::decode_file(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Folder& f = folder();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  sfz::Warn warn;
  sfz::tokenize(text, warn);
  sfz::Pre::substitute({{"$a", "x"}, {"$ab", "$a"}}, text);
  const fs::path inst = f.dir / "lib" / "inst.sfz";
  {
    std::ofstream(inst, std::ios::binary).write(text.data(), std::streamsize(size));
  }
  auto parsed = sfz::read_tokens(inst);
  if (!parsed) {
    if (parsed.error.empty()) std::abort();
    return 0;
  }
  const fs::path library = parsed->library;
  const std::vector<sfz::Spec> specs = sfz::build_specs(*parsed);
  for (const auto& spec : specs)
    if (!sfz::inside(library, spec.sample)) std::abort();

  // Built as sfz::load builds it; every region plays inside its decoded sample.
  const sfz::SampleFiles files = sfz::sample_files(specs);
  tutora_map::Program program;
  std::vector<std::optional<std::pair<std::size_t, sfz::FileInfo>>> slot(files.files.size());
  for (std::size_t i = 0; i < files.files.size(); ++i) {
    sfz::DecodeResult d = decode(files.files[i], f.sample);
    if (!d) {
      if (d.error.empty()) std::abort();
      continue;
    }
    slot[i].emplace(program.samples.size(), d->info);
    program.samples.push_back(std::make_shared<const tutora_map::SampleData>(std::move(d->data)));
  }
  for (std::size_t i = 0; i < specs.size(); ++i)
    if (const auto& s = slot[files.file_of[i]])
      program.regions.push_back(sfz::program_region(sfz::to_region(specs[i], s->first, s->second)));
  tutora_map::Program::sanitize(program);
  for (const auto& r : program.regions)
    if (r.sample >= program.samples.size() || r.end > program.samples[r.sample]->frames() || r.offset >= r.end)
      std::abort();
  return 0;
}
