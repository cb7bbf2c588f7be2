// Any bytes as a sample file of an SFZ instrument: decoded into points or
// refused with a message.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "soundfont/sfz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fd = ::memfd_create("sample", MFD_CLOEXEC);
  if (fd < 0) return 0;
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) {
      ::close(fd);
      return 0;
    }
    done += std::size_t(n);
  }
  auto r = sfz::decode_file("/proc/self/fd/" + std::to_string(fd));
  ::close(fd);
  if (!r) {
    if (r.error.empty()) std::abort();
    return 0;
  }
  const auto& d = r->data;
  if (d.channels.empty() || d.channels.size() > 2 || d.rate == 0 || d.frames() == 0) std::abort();
  for (const auto& c : d.channels)
    if (c.size() != d.frames()) std::abort();
  if (r->info.root_key && *r->info.root_key > 127) std::abort();
  if (r->info.loop && r->info.loop->first >= r->info.loop->second) std::abort();
  return 0;
}
