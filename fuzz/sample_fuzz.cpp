// Any bytes as a sample file of an SFZ instrument: decoded into points or
// refused with a message.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "memfd.hpp"
#include "soundfont/sfz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_with(data, size, "sample");
  if (fd < 0) return 0;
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
