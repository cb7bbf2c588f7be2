// Text helpers of the panel kit: upper case for printed labels (the
// letter-spaced text they are drawn with is the studio's `skin::spaced_font`)
// and text broken into lines of a width.
//
// GUI thread only (fonts and layout cache belong to the drawing thread).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/studio.hpp"

namespace kit {

// Upper case of UTF-8 text: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters, and "ß" as "SS".
std::string upper(std::string_view s);

// The lines of `text` that fit `width` points at `size`, broken at spaces
// (a word longer than the width stands on its own line).
std::vector<std::string> wrap(gui::Context& ctx, std::string_view text, const std::string& family, float size, float width);

}  // namespace kit

