// Draws a menu given as a list of entries (ui/menus.hpp) into the menu,
// popup or submenu the toolkit has open, and runs the entry clicked.
//
// GUI thread only, between the toolkit's begin and end of that menu.
#pragma once

#include "app/app.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/menus.hpp"
#include "ui/themes.hpp"

namespace ui {

// True when the entry clicked closes the menu (the toolkit closes it).
bool draw_menu(app::App& a, Toolkit& kit, const menus::Menu& m, const theme::Theme& t);

}  // namespace ui
