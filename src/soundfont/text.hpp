// Small text helpers shared by the sample-library readers.
//
// The threads that read sample libraries (the GUI thread, the "tutora-build"
// and "tutora-load" workers); allocates. Never on the audio thread.
#pragma once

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

}  // namespace sftext
