// The live screen's QUICK SOUNDS row: the genre chooser, a button per role
// that rolls a random built-in sound for it, and Keep, which makes the
// current rolled sound a patch of its own. Results go to the status line.
//
// GUI thread only (the frame loop); the row keeps no state of its own and
// changes the project only through the quick-sound commands (`app/dice.hpp`,
// `edit/quick_cmd.hpp`).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "app/dice.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace live {

// Where the row's items lie inside `area` (items centred on its height).
struct QuickLayout {
    gui::Rect caption, genre;
    std::array<gui::Rect, dice::ROLE_COUNT> roles;
    std::optional<gui::Rect> keep;  // only while the current patch was rolled
};
QuickLayout quick_layout(gui::Ui& ui, const gui::Rect& area, bool keep);

// The hover text of a role's button for the shown genre G.
std::string role_hover(dice::Role r, const std::string& shown);

// One frame of the row inside `area`; `kit` (none headless) draws the
// genre list.
void quick_sounds(app::App& a, gui::Ui& ui, const theme::Theme& t, ui::Toolkit* kit, const gui::Rect& area);
// The genre list's lines, the shown one selected; a choice is stored.
void genre_menu(app::App& a, ui::Toolkit& kit);

}  // namespace live
