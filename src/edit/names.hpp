// File names as the studio shows them.
//
// Any thread; pure, allocates.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace app {

// The file stem: the last component up to its last "."; a name whose only
// "." leads keeps the whole name; ".." and an empty name give none.
std::optional<std::string> file_stem(const std::string& path);

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string valid_utf8(const std::string& s);

// The plural ending of a count in status texts: "" for one, else "s".
inline std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

}  // namespace app
