#pragma once
// The fuzz input as an anonymous in-memory file: its descriptor, or -1.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

inline int memfd_with(const std::uint8_t* data, std::size_t size, const char* name) {
  int fd = ::memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) return -1;
  for (std::size_t done = 0; done < size;) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) {
      ::close(fd);
      return -1;
    }
    done += std::size_t(n);
  }
  return fd;
}
