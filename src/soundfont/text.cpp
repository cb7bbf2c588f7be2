/*
 * Converts raw bytes to UTF-8 text and reads whole files under a size limit. is_utf8() and
 * utf8_lossy() both step through the bytes with valid_at(), so they agree on what counts as valid,
 * and latin1() builds its output through append_code_point(). Nothing here keeps state between
 * calls.
 */
#include "soundfont/text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace sftext {

// Picks the sequence length by size and writes the top bits first, six per following byte: 0xE9
// becomes C3 A9. The caller must pass a valid code point, as no range check is made.
void append_code_point(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Length of the valid UTF-8 sequence starting at i, or 0.
std::size_t valid_at(std::string_view s, std::size_t i) {
  // char may be signed, so bytes are compared as unsigned.
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  std::uint8_t c = b(i);
  if (c < 0x80) return 1;
  std::size_t n;
  char32_t cp;
  // Leads C0 and C1 are left out because they could only start overlong forms.
  if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
  else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
  else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Longer overlong forms show up only once decoded: E0 80 AF yields 0x2F, which needs one byte.
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
  if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
  return n;
}

}  // namespace

bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = valid_at(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = valid_at(bytes, i);
    if (n == 0) {
      // Skips a single byte, so a cut-off E2 82 gives two replacement characters.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string latin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Without the unsigned cast, a byte above 0x7F could turn into a huge code point.
  for (char c : bytes) append_code_point(out, static_cast<std::uint8_t>(c));
  return out;
}

// Returns nullopt on success, else an error text with out left empty.
std::optional<std::string> read_regular(const std::filesystem::path& path, std::uint64_t cap,
                                        const char* too_large, std::string& out) {
  out.clear();
  // Not blocking on open: a pipe without a writer is refused below instead.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  std::optional<std::string> err;
  // Checks the open descriptor, not the path, so the file examined is the file read.
  if (::fstat(fd, &st) != 0) err = std::strerror(errno);
  else if (S_ISDIR(st.st_mode)) err = std::strerror(EISDIR);
  else if (!S_ISREG(st.st_mode)) err = "not a regular file";
  else if (std::uint64_t(st.st_size) > cap) err = too_large;
  else {
    out.reserve(std::size_t(st.st_size));
    char buf[1 << 16];
    for (;;) {
      const ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) err = std::strerror(errno);
      if (n <= 0) break;
      out.append(buf, std::size_t(n));
      // The file may grow after fstat, so the limit is checked again while reading.
      if (out.size() > cap) {
        err = too_large;
        break;
      }
    }
  }
  ::close(fd);
  if (err) out.clear();
  return err;
}

}  // namespace sftext
