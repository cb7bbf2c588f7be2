// Small text helpers shared by the sample-library readers.
//
// The threads that read sample libraries (the GUI thread, the "tutora-build"
// and "tutora-load" workers); allocates. Never on the audio thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sftext {

// The bytes as UTF-8 text: every byte sequence that is not valid UTF-8
// becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool is_utf8(std::string_view bytes);
// Every byte read as the Latin-1 character of the same number.
std::string latin1(std::string_view bytes);
void append_code_point(std::string& out, char32_t cp);

// Reads the whole of a regular file of at most `cap` bytes into `out`, or
// gives the reason it cannot (then `out` is left empty). A pipe or a device,
// which would block or never end, is refused, and so is a file over the cap,
// even one that grows while it is read: `too_large` is that reason.
std::optional<std::string> read_regular(const std::filesystem::path& path, std::uint64_t cap,
                                        const char* too_large, std::string& out);

}  // namespace sftext
