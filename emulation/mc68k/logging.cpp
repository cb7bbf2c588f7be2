#include "mc68k/logging.h"

#include <unistd.h>

namespace mc68k {

void logToConsole(const std::string& line) {
  std::string out = line + '\n';
  const char* p = out.data();
  size_t left = out.size();
  while (left > 0) {
    ssize_t n = ::write(2, p, left);
    if (n <= 0) return;
    p += n;
    left -= size_t(n);
  }
}

std::string hex(uint32_t value, int width) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), digits[value & 15]);
    value >>= 4;
  } while (value);
  if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), '0');
  return s;
}

}  // namespace mc68k
