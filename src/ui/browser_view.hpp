// The sample browser panel: header with the audition switch, favourites,
// navigation and crumbs, the filter, the virtual list of folders and
// samples (click to hear, double-click to place, drag onto a track), the
// status row, and the narrow strip that stands in while it is hidden.
// Drawn on the GUI thread inside a frame; it allocates and takes no locks.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/imgui_glue.hpp"
#include "ui/themes.hpp"

namespace ui {

// The payload of a sample dragged out of the browser: its full path.
struct SamplePath {
    std::string path;
};

// The browser's side of the main window in `area` (its left edge and full
// height): the panel, resizable from 160 to 420 points but never so wide
// that less than the arrangement's room is left of `area`, or the 20-point
// strip while it is hidden. Stores the shown flag with the settings.
// Returns the width taken. `kit` draws the filter field and the context
// menus; without it (headless) they are left out.
float browser_side(app::App& a, gui::Ui& ui, const gui::Rect& area, const theme::Theme& t, Toolkit* kit);

// The panel itself, drawn into `ui`.
void browser_show(app::App& a, gui::Ui& ui, const theme::Theme& t, Toolkit* kit);
// The strip of the hidden browser.
void browser_strip(app::App& a, gui::Ui& ui, const theme::Theme& t);

// Where the panel put its list and its favourite switch in the last frame
// (screen points), kept in the context's memory for the frame's tests.
struct BrowserPlaces {
    gui::Rect list;      // the list's content, scrolled
    float slot = 0;      // a row's height with its spacing
    gui::Rect save;      // "+ Save" / "Saved"
    gui::Rect filter;    // the filter field
    gui::Rect root;      // "Root…"
    std::array<gui::Rect, 3> nav;  // "<", ">" and "^"
};
const BrowserPlaces* browser_places(gui::Context& ctx);

// A receiver's side: the path of a sample released over `over` this frame.
std::optional<std::string> dropped_sample(gui::Ui& ui, const gui::Response& over);
// Places a sample dropped onto track `index` at the insert marker.
void place_sample(app::App& a, const std::string& path, std::size_t index);

}  // namespace ui
