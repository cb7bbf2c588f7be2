// Menus on the popup layer: a context menu opened at the pointer, a
// drop-down opened under a control (above it when the screen has no room
// below), or a list beside a row, with submenus nested beside the rows that
// open them. A submenu opens when the pointer rests on its row, on a click,
// or by the keys.
//
// Keys while a menu shows: Up and Down move the lit entry of the level
// that has the keys (Home and End go to its ends), Right or Enter on a
// submenu's row opens it and gives it the keys, Left closes the submenu
// that has them, Enter picks the lit entry, Escape closes one level (the
// whole menu from its first), and letters typed within a second of each
// other light the first entry they begin. A pick, a press outside or Escape on
// the first level closes the menu. The open menu has the keyboard, so the
// window's key commands and the played keys keep still.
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

struct MenuRun;

enum class MenuPlace : std::uint8_t {
    Below,   // under the anchor (above it when the screen has no room below)
    Beside,  // right of the anchor, its first row level with it (left when no room); Left closes it
    At,      // from the anchor's top left corner (a context menu at the pointer)
};

struct MenuLook {
    float width = 200;      // of the first level, points (a drop-down: at least its control's)
    float sub_width = 180;  // of a submenu
    float pad = 8;          // between a level's edge and its content
    float sub_pad = 6;
    float row = 20;         // the height of an entry
    // Draws a level's ground over `r` (screen points); unset: a plain panel.
    std::function<void(Ui&, const Rect& r)> ground;
    // Draws an entry's face; unset: the layer's own. `lit` is the entry the
    // pointer or the keys are on, `opens` a submenu's row.
    std::function<void(Ui&, const Rect& r, std::string_view label, bool lit, bool opens, bool selected)> entry;
    Rgba fill{28, 29, 32, 250};
    Rgba edge{0, 0, 0, 200};
};

// One level of an open menu as it is drawn: its entries go in its flow
// from the top down, and `ui` lays out anything else it shows.
class Menu {
public:
    // The level's own area, for titles, sliders and other content.
    Ui& ui() { return *ui_; }
    // An entry: true in the frame it is picked (a click, or Enter while it
    // is lit); the menu closes then. A disabled one shows its hover text
    // and cannot be picked.
    bool item(std::string_view label, bool enabled = true, std::string_view hover = {}, bool selected = false);
    // A row that opens a submenu beside it, filled by `body`. A disabled
    // one shows its hover text and opens nothing.
    void submenu(std::string_view label, bool enabled, std::string_view hover, const std::function<void(Menu&)>& body);
    // A part of the level `height` points high that scrolls when its
    // content, drawn by `body` with its entries, is taller; an entry the
    // keys light is brought into view. Returns the content's height.
    float scroll(float height, std::string_view key, const std::function<void(Menu&)>& body);
    // Closes the whole menu at the end of this frame.
    void close();

private:
    friend struct MenuRun;
    Menu(MenuRun& run, std::size_t level, Ui& ui) : run_(run), level_(level), ui_(&ui) {}
    Response row(std::string_view label, bool enabled, bool opens, bool selected, bool& over);
    MenuRun& run_;
    std::size_t level_;
    Ui* ui_;
    int count_ = 0;
};

// Opens the menu under `id` with its first level's top left at `at`
// (screen points), left of it where the right has no room, kept on the
// screen.
void open_menu(Context& ctx, Id id, Vec2 at);
// Opens the menu under `id` as a drop-down of the control at `face`
// (screen points): under it, or above it when there is no room below. Its
// chosen entry (else its first) is lit, or with `light_chosen` false
// nothing until the pointer or a key says.
void open_menu_under(Context& ctx, Id id, const Rect& face, bool light_chosen = true);
bool menu_is_open(const Context& ctx, Id id);
// Opens the submenu of the first level's `entry` (counted over its items
// and submenu rows), as Right on it would; for a scripted picture.
void open_submenu(Context& ctx, Id id, int entry);
// Draws the menu open under `id`, `body` filling its first level; nothing
// when it is not open. True while it shows after this frame.
bool menu(Ui& ui, Id id, const MenuLook& look, const std::function<void(Menu&)>& body);

// A list of plain entries, drawn as a menu of one level.
struct MenuEntry {
    std::string text;
    std::string hover;  // shown as the entry's hover text when not empty
    bool selected = false;
};

// What a list did in this frame.
struct MenuPick {
    std::optional<int> chosen;  // the entry chosen (the list has closed)
    bool open = false;          // it shows after this frame
    Rect list;                  // where it shows, screen points (empty when it does not)
};

// The list open under `id` (opened by `Context::open_popup` with `id` on
// the caller's own gesture), placed by `anchor` (this Ui's coordinates),
// `width` wide (0: its widest entry's, and at least the anchor's below it),
// scrolling when the screen is too short for it; nothing lit until the
// pointer or a key says. Nothing when it is not open.
MenuPick menu(Ui& ui, Id id, const Rect& anchor, MenuPlace place, const std::vector<MenuEntry>& entries, float width = 0);

// The submenu of a panel's `row` (just laid out by the caller, in this
// Ui): it opens beside the row when the pointer comes onto the row or the
// row is clicked, and closes when the pointer goes to another place of the
// row's column (across the row's width), as well as the ways every menu
// closes.
MenuPick submenu(Ui& ui, Id id, const Response& row, const std::vector<MenuEntry>& entries);

// Where a list of `count` rows `row` high and `width` wide goes for an
// anchor at `anchor` (screen points) on a screen `screen` big, kept on it.
Rect menu_rect(const Rect& anchor, Vec2 screen, MenuPlace place, std::size_t count, float row, float width);

}  // namespace gui
