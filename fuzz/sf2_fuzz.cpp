// Any bytes as a SoundFont: the reader answers with records or a message.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "soundfont/sf2.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fd = ::memfd_create("sf2", MFD_CLOEXEC);
  if (fd < 0) return 0;
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) {
      ::close(fd);
      return 0;
    }
    done += std::size_t(n);
  }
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
  return 0;
}
