// Small text rules shared by the places that turn names into file names
// and show names read from the disk.
//
// Any thread; pure functions that allocate. Never on the audio thread.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Without white space (space, tab, line ends, form feed, vertical tab) at either end.
std::string trim(const std::string& s);

// A name fit for a file name: slashes, colons and backslashes become "-",
// and the white space at either end goes.
std::string file_safe(const std::string& name);

// The bytes as UTF-8 text: each ill-formed sequence (a stray continuation,
// a cut sequence as far as it went, an overlong form, a surrogate, a code
// point past U+10FFFF) becomes one U+FFFD.
std::string lossy(std::string_view bytes);

// The first `n` characters (whole UTF-8 sequences) of a text; all of it when shorter.
std::string first_chars(std::string_view s, std::size_t n);

}  // namespace text
