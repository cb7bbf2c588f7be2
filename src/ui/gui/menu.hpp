// A menu on the popup layer: its entries in a list under, beside or at an
// anchor, the row under the pointer lit, a click on one choosing it. While
// it shows it has the keyboard: Up and Down move the lit row, Home and End
// go to the ends, Enter chooses the lit row, Escape closes it without
// choosing (and so does Left for a submenu opened beside its row), and a
// press outside it closes it and reaches nothing else. The caller opens it
// (`Context::open_popup` with the menu's id) on the gesture its view gives:
// a right click for a context menu, a click on a menu button, the pointer
// resting on a submenu's row.
//
// The thread that draws; it allocates.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/gui/ui.hpp"

namespace gui {

enum class MenuPlace : std::uint8_t {
    Below,   // under the anchor (above it when the screen has no room below)
    Beside,  // right of the anchor, its first row level with it (left when no room)
    At,      // from the anchor's top left corner (a context menu at the pointer)
};

struct MenuLook {
    float width = 0;    // of the list, points; 0: the widest entry's (and at least the anchor's below it)
    float row = 20;     // of each entry
    Rgba fill{28, 29, 32, 250};
    Rgba edge{0, 0, 0, 200};
};

struct MenuEntry {
    std::string text;
    std::string hover;  // shown as the entry's hover text when not empty
    bool selected = false;
};

// What the menu did in this frame.
struct MenuPick {
    std::optional<int> chosen;  // the entry chosen (the menu has closed)
    bool open = false;          // it shows after this frame
    Rect list;                  // where it shows, screen points (empty when it does not)
};

// The menu open under `id`, placed by `anchor` (this Ui's coordinates);
// nothing when it is not open.
MenuPick menu(Ui& ui, Id id, const Rect& anchor, MenuPlace place, const std::vector<MenuEntry>& entries, const MenuLook& look = {});

// The submenu of a menu's `row` (just laid out by the caller, in this Ui):
// it opens beside the row when the pointer comes onto the row or the row is
// clicked, and closes when the pointer goes to another place of the menu's
// column (across the row's width), as well as the ways every menu closes.
MenuPick submenu(Ui& ui, Id id, const Response& row, const std::vector<MenuEntry>& entries, const MenuLook& look = {});

// Where a menu of `count` rows `row` high and `width` wide goes for an
// anchor at `anchor` (screen points) on a screen `screen` big, kept on it.
Rect menu_rect(const Rect& anchor, Vec2 screen, MenuPlace place, std::size_t count, float row, float width);

}  // namespace gui
