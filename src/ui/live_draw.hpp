// The live screen's drawing helpers, shared by its panels: text at a size,
// centred or left-aligned on a point, colours scaled, the plain buttons of
// its bars and cards, and its number fields (dragged, or typed after a
// click).
//
// GUI thread only (the frame loop); draws through the GUI layer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/gui/ui.hpp"

namespace live {

// Text at `size` points in the family of the style.
gui::Vec2 text_size(gui::Ui& ui, std::string_view s, float size);
void text(gui::Ui& ui, gui::Vec2 at, std::string_view s, float size, gui::Rgba c);
// Text whose box is centred on `c`.
void text_centred(gui::Ui& ui, gui::Vec2 c, std::string_view s, float size, gui::Rgba colour);
// The text cut short by whole characters with "\u2026" where it is wider than
// `width` at `size` points.
std::string fitted(gui::Ui& ui, const std::string& s, float size, float width);
// Text from `at` broken between words into lines no wider than `width`
// (a word wider than that stands on a line of its own).
void text_wrapped(gui::Ui& ui, gui::Vec2 at, std::string_view s, float size, gui::Rgba colour, float width);
// Text left-aligned at x, vertically centred on y.
void text_left(gui::Ui& ui, gui::Vec2 at, std::string_view s, float size, gui::Rgba colour);
// Red, green and blue times `k` (held to 0..255), alpha `a`.
gui::Rgba scaled(gui::Rgba c, float k, std::uint8_t a = 255);
// A button `r` big, its label centred at `size` points.
gui::Response button_at(gui::Ui& ui, const gui::Rect& r, std::string_view label, float size, gui::Rgba fill, gui::Rgba ink);
// A small button at `at` (its left edge), as wide as its label.
gui::Response small_button(gui::Ui& ui, gui::Vec2 at, std::string_view label, float size = 12);

// What a field or slider did in this frame.
struct Moved {
    bool changed = false;  // the value moved
    bool ended = false;    // the drag let go, or a typed value was taken
};
// A number field over `r`: dragged at `speed` a point (up and to the right
// raise it), or typed after a click (Enter or a click elsewhere takes the
// text, Escape leaves the value). Held to lo..hi, rounded to a multiple of
// `step`; `shown` draws the value at `size` points, `read` takes a typed text
// back (none: the value stays).
Moved number_field(gui::Ui& ui, gui::Id id, const gui::Rect& r, double& v, double lo, double hi, double speed, double step,
                   const std::function<std::string(double)>& shown,
                   const std::function<std::optional<double>(const std::string&)>& read, float size = 13);
// The text without the blanks at its ends.
std::string_view trimmed(std::string_view s);
// A typed number: an optional sign, digits and a decimal part, blanks
// around; none when it reads as anything else.
std::optional<double> read_decimal(std::string_view s);

}  // namespace live
