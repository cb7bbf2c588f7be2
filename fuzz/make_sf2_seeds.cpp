// Writes a few small SoundFonts as the seeds of the SoundFont fuzz target,
// and, given a second folder, a few sample files for the sample target.
#include <string>

#include "sf2_build.hpp"
#include "wav_build.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::filesystem::path dir = argv[1];
  using namespace sf2test;
  write(dir / "minimal.sf2", minimal());
  write(dir / "three.sf2", minimal({{"A", 5, 1, 0}, {"B", 7, 0, 1}, {"C", 2, 0, 2}, {"EOP", 0, 0, 3}}));
  auto cut = minimal();
  cut.resize(cut.size() / 2);
  write(dir / "cut.sf2", cut);
  if (argc > 2) {
    std::filesystem::path s = argv[2];
    const auto tone = wavtest::sine(440, 44100, 64, 0.5);
    write(s / "smpl.wav", wavtest::wav16(tone, 1, 44100, wavtest::smpl(60, 1, 4, 40)));
    write(s / "stereo.wav", wavtest::wav16(tone, 2, 22050));
    sf2test::Bytes f;
    for (int i = 0; i < 16; ++i) sf2test::put32(f, 0x3F000000u + std::uint32_t(i));
    write(s / "float.wav", wavtest::wav({{"fmt ", wavtest::wav_fmt(3, 1, 48000, 4, true)}, {"data", f}}));
    sf2test::Bytes inst{60, 0, 0, 127, 1, 127, 0, 0, 0, 1, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0};
    sf2test::Bytes mark{0, 2, 0, 1, 0, 0, 0, 4, 0, 'a', 0, 2, 0, 0, 0, 40, 1, 'b'};
    write(s / "loop.aif", wavtest::aiff16(tone, {{"INST", inst}, {"MARK", mark}}));
    // A LIST chunk after the samples whose one entry claims 1.6 GB of a file of a few hundred bytes.
    sf2test::Bytes claims = wavtest::wav16(tone, 1, 44100);
    auto id = [&](const char* name) { claims.insert(claims.end(), name, name + 4); };
    id("LIST");
    sf2test::put32(claims, 0x7FFFFF00u);
    id("INFO");
    id("INAM");
    sf2test::put32(claims, 0x60000000u);
    claims.insert(claims.end(), 16, std::uint8_t('x'));
    write(s / "list_claims.wav", claims);
  }
  return 0;
}
