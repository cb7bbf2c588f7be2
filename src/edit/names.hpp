// File names as the studio shows them.
//
// Any thread; pure, allocates.
#pragma once

#include <optional>
#include <string>

namespace app {

// The file stem: the last component up to its last "."; a name whose only
// "." leads keeps the whole name; ".." and an empty name give none.
std::optional<std::string> file_stem(const std::string& path);

// Replaces every invalid UTF-8 sequence by U+FFFD.
std::string valid_utf8(const std::string& s);

}  // namespace app
