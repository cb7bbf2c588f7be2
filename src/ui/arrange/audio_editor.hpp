// The audio region editor in the lower dock: for the one selected audio
// region, a page that says how it keeps time with the song. A stretched
// region shows the tempo it was played at; a region at its own tempo offers
// slicing or stretching; a warped region shows its audio with the slice
// markers over a beat grid, where hits are moved in time by their handles,
// cuts are moved in the wave, slices are added and removed by a double
// click, and the toolbar quantizes, resets, detects again and retempos.
// Every change goes through an edit command: a drag is heard while it moves
// and is one undo step when it ends; buttons are one step each.
//
// GUI thread only (the frame loop, between the toolkit's frame start and
// its render); allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace ui::warp_ui {

// The warp view's height and its handle strip's.
inline constexpr float VIEW_H = 190, HANDLE_H = 18;

// The grid choices of the warp page: label and length in sixteenths.
struct Grid {
    const char* label;
    double sixteenths;
};
inline constexpr Grid GRIDS[4] = {{"1/4", 4}, {"1/8", 2}, {"1/16", 1}, {"1/32", 0.5}};
inline constexpr int DEFAULT_GRID = 2;

// What the editor drew: nothing (no single audio region with its audio
// loaded), or a page; on the warp page, where its view lies.
struct Drawn {
    bool shown = false;
    std::optional<gui::Rect> view;
};

// Draws the editor for the selection over `area`.
Drawn audio_editor(app::App& a, gui::Ui& ui, Toolkit& kit, const theme::Theme& t, const gui::Rect& area);
// The height the editor's page takes for the selection, its margins
// included: the warp page's toolbar, note and view; a page of text and keys
// (which scrolls in less) TEXT_PAGE_H; 0 when it shows none.
inline constexpr float TEXT_PAGE_H = 96;
// The least width of a page: narrower areas are overrun.
inline constexpr float LEAST_W = 520;
float page_height(const app::App& a);

// The warp page's note: "12 slices, 3 moved · drag a handle ...".
std::string note(const warp::Warp& w);

// The warp view's visible range (loop units) of a region, as last drawn.
std::optional<std::pair<double, double>> view_range(const gui::Context& ctx, std::uint64_t clip);

}  // namespace ui::warp_ui
