// PNG files of 8-bit RGBA pixels (screenshots and their reference images).
// Thread rule: any thread; nothing shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::window {

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // rows top to bottom
};

// The error text, empty when written.
std::string write_png(const std::string& path, const Image& img);
// Writes `img` straight to `path` through a buffer (no temporary file) and
// says which step failed: the file could not be created, the header could
// not be encoded (an empty or oversized picture), or the pixels could not be
// encoded or written. A failed file is removed.
enum class PngStep : std::uint8_t { None, File, Header, Data };
PngStep write_png_steps(const std::string& path, const Image& img);
// Nothing read (width 0) when the file is not a readable PNG; `error` says why.
Image read_png(const std::string& path, std::string* error = nullptr);

}  // namespace platform::window
