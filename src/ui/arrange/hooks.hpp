// Where the arrangement view's right-clicks become menus: the requests it
// queues are taken once per frame, the menu of the last one opens at the
// pointer, and the open menu is drawn with the toolkit above the panels
// until an entry closes it or a click lands elsewhere. What a header menu
// asks to remove is carried out after the menu has drawn.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <cstdint>
#include <optional>

#include "app/app.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/arrange/requests.hpp"
#include "ui/gui/ui.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/themes.hpp"

namespace ui::arrange {

// The menu open now (kept in the context's memory).
struct OpenMenu {
    MenuKind kind = MenuKind::Lane;
    std::uint64_t track = 0;
    std::uint64_t clip = 0;
    gui::Vec2 at;
    bool fresh = false;  // opened in this frame
    std::uint64_t serial = 0;  // each opening is a popup of its own
    std::optional<model::Node> node;  // the mode menu's node, when not the track's
};
std::optional<OpenMenu>& open_menu(gui::Context& ctx);
// The transpose menu's custom interval, kept while the program runs and
// shared by the clip menu and the piano roll's note menu.
int& transpose_interval(gui::Context& ctx);

// Takes the queued requests; the last one opens its menu. A right-click on a
// clip that is not selected selects it alone first.
void drain_menu_requests(app::App& a, gui::Context& ctx, Shared& shared);

// The menu a request shows, built now.
Menu menu_for(app::App& a, gui::Context& ctx, const OpenMenu& m, Removal* removal);

// Draws the open menu; false when none is open (any more).
bool draw_open_menu(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t);

// Scripted views (TDL_ARRMENU): "clip" opens the clip menu on the second
// track's first clip, "track" the first track's header menu, "inspector"
// shows the side inspector with that clip and its track selected, "pattern"
// the lane menu of the first automation pattern, "tempo" the first tempo
// change's menu.
void scripted_views(app::App& a, gui::Context& ctx, Shared& shared);

// Carries out what a header menu asked to remove.
void apply_removal(app::App& a, const Removal& r);

}  // namespace ui::arrange
