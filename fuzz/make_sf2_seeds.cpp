// Writes a few small SoundFonts as the seeds of the SoundFont fuzz target.
#include <string>

#include "sf2_build.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::filesystem::path dir = argv[1];
  using namespace sf2test;
  write(dir / "minimal.sf2", minimal());
  write(dir / "three.sf2", minimal({{"A", 5, 1, 0}, {"B", 7, 0, 1}, {"C", 2, 0, 2}, {"EOP", 0, 0, 3}}));
  auto cut = minimal();
  cut.resize(cut.size() / 2);
  write(dir / "cut.sf2", cut);
  return 0;
}
