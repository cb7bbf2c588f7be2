// Text helpers of the panel kit: upper case for printed labels (the
// letter-spaced text they are drawn with is the studio's `skin::spaced_font`).
//
// GUI thread only (fonts and layout cache belong to the drawing thread).
#pragma once

#include <string>
#include <string_view>

#include "ui/studio.hpp"

namespace kit {

// Upper case of UTF-8 text: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters, and "ß" as "SS".
std::string upper(std::string_view s);

}  // namespace kit

