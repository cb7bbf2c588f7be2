// Text helpers of the panel kit: upper case for printed labels, and
// letter-spaced text whose colour is asked for character by character.
//
// GUI thread only (fonts and layout cache belong to the drawing thread).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/studio.hpp"

namespace kit {

// Upper case of UTF-8 text: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters, and "ß" as "SS".
std::string upper(std::string_view s);

}  // namespace kit

namespace skin {

// Letter-spaced text at `at` with `anchor`: each character laid out on its
// own, `tracking` points after every character but the last, its colour
// from `colour` as it is drawn. Returns the total width.
float spaced_font(const studio::Canvas& c, gui::Vec2 at, studio::Anchor anchor, std::string_view text,
                  const std::string& family, float size, float tracking, const std::function<gui::Rgba()>& colour);

}  // namespace skin
