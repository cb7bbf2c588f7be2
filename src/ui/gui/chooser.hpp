// The drop-down chooser: a closed face showing the chosen item and, once
// clicked, its list on the popup layer, under the face (above it when the
// screen has no room below), scrolling when long. While the list is open
// Up and Down move the lit row (Page Up and Page Down by a list's height),
// Home and End go to the ends, Enter or a click chooses, letters typed
// within a second of each other go to the first item they begin, and
// Escape or a press outside closes it without choosing. The open list has
// the keyboard, so the window's key commands and the played keys keep still.
//
// The thread that draws; it allocates.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/gui/ui.hpp"

namespace gui {

// A row of a chooser's list in a style of its own.
struct RowStyle {
    float size = 0;              // its text size, points; 0: the list's
    std::optional<Rgba> colour;  // its text's colour, lit or not; none: the list's
};

struct ChooserLook {
    float width = 0;        // of the face, points; 0: the widest item's
    float height = 20;      // of the face and of each row
    std::size_t rows = 12;  // rows the list shows before it scrolls
    std::string shown;      // the face's text when not the chosen item's
    // Draws the face instead of the layer's own frame and text: its
    // rectangle (this Ui's coordinates), the text it shows, whether the
    // pointer is over it and whether the list is open.
    std::function<void(Ui&, const Rect&, const std::string& text, bool hovered, bool open)> face;
    float list_width = 0;            // the open list at least this wide, points
    std::vector<RowStyle> row_styles;  // by item; items past its end keep the list's style
    Rgba list_fill{28, 29, 32, 250};  // the list's ground
    Rgba list_edge{0, 0, 0, 200};
};

// What a chooser did in this frame.
struct Choice {
    Response face;              // the closed face
    std::optional<int> chosen;  // the item picked, when it differs from `index`
    bool open = false;          // the list shows
};

// A chooser of `items` with `index` chosen (none when out of range), its
// memory under `id`.
Choice chooser(Ui& ui, Id id, const std::vector<std::string>& items, int index, const ChooserLook& look = {});

// Where a chooser's list goes for a face at `face` (screen points) on a
// screen `screen` big, for `count` rows `row` high, at most `rows` shown
// and `width` wide: under the face, or above it when there is no room
// below and more above.
Rect chooser_list_rect(const Rect& face, Vec2 screen, std::size_t count, std::size_t rows, float row, float width);

}  // namespace gui
