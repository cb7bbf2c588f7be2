// Any bytes as a SoundFont: the reader answers with records or a message,
// and the loader with programs or a message.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "memfd.hpp"
#include "soundfont/sf2.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_with(data, size, "sf2");
  if (fd < 0) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  sf2::File file(fd);
  auto sf = sf2::read_riff(file, size);
  if (!sf) {
    if (sf.error.empty()) std::abort();
    return 0;
  }
  const auto& p = sf->pdta;
  for (std::size_t i = 0; i + 1 < p.presets.size(); ++i)
    sf2::zones(p.pbags, p.pgens, p.pmods, p.presets[i].bag, p.presets[i + 1].bag, sf2::kGenInstrument);
  for (std::size_t i = 0; i + 1 < p.insts.size(); ++i)
    sf2::zones(p.ibags, p.igens, p.imods, p.insts[i].bag, p.insts[i + 1].bag, sf2::kGenSampleId);
  // The first two presets loaded as programs: every region inside its sample.
  std::atomic<bool> cancel{false};
  for (std::size_t i = 0; i + 1 < p.presets.size() && i < 2; ++i) {
    auto prog = sf2::load(path, p.presets[i].bank, p.presets[i].preset, {}, cancel);
    if (!prog) {
      if (prog.error.empty()) std::abort();
      continue;
    }
    for (const auto& r : prog->regions)
      if (r.sample >= prog->samples.size() || r.end > prog->samples[r.sample]->frames() || r.offset >= r.end)
        std::abort();
  }
  return 0;
}
