// Editors shown at a zoom: an editor laid out at its design size in a
// layer of its own, scaled on screen to fill a rectangle (at the zoom its
// owner keeps, or as large as fits), zoomed with Ctrl + wheel, and the
// small zoom bar that goes with it. The zoom arithmetic itself (steps,
// limits, fit, segment counts) is in studio.hpp.
//
// Text in a zoomed layer stays sharp: the GUI layer's text painters lay
// every text out for the transform of the layer it is drawn in, at its
// size times the zoom, with its origin on a whole physical pixel, so glyphs
// are rasterised for the size they are seen at instead of being magnified.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/gui/ui.hpp"
#include "ui/studio.hpp"

namespace ui {
class Toolkit;
}

namespace zoom {

// Points of wheel travel that make one step of Ctrl + wheel zooming.
inline constexpr float WHEEL_TRAVEL = 40.0f;

// The transform of a layer at zoom `z` whose top left goes to `corner`
// (screen points): scaling z, the origin moved onto the physical pixel grid.
gui::Transform layer_transform(float z, gui::Vec2 corner, float pixels_per_point);

// One frame of Ctrl + wheel over an editor: `dy` points of wheel travel
// (positive towards the top of a list), `acc` the travel kept from earlier
// frames. Once the travel reaches WHEEL_TRAVEL either way the setting takes
// one step in or out (from the fit factor `fit` while it is fit) and the
// travel starts again; at most one step however far the wheel went. A
// travel of half a point or less is no wheel at all. True when it stepped.
bool wheel(float& setting, float& acc, float dy, float fit);

// Draws an editor in a scaled layer over `rect` (the parent's points) at
// the zoom `setting` gives (above 0 a factor, else fit) and returns the
// zoom used. The editor's size as measured in an earlier frame gives the
// fit; it lives in the context's temporary memory under `id`, as does the
// wheel travel. Ctrl + wheel over the rectangle changes `setting` (from the
// next frame on) and scrolls nothing, except over a view of the editor
// that zooms with it itself (one that claims it from the context). `draw` gets the editor's area in the
// layer's unscaled points, at most 4000 points wide, inside a scroll area
// the size of the rectangle (at least 64 x 64 points) when `scrolls`, else
// in the rectangle itself, unscrolled, with no scroll bar (for a window
// sized to the editor, which fills it exactly); `SCALE` holds the zoom
// while it runs. The layer takes no room in the parent.
using Editor = std::function<void(gui::Ui&)>;
float show(gui::Ui& parent, gui::Id id, const gui::Rect& rect, float& setting, const Editor& draw, bool scrolls = true);

// The zoom bar's percentage: the setting, or the zoom shown while the
// setting is fit, as a whole percentage followed by "%  ▾".
std::string percent_label(float setting, float shown);
// The entries of the percentage menu: the nine menu levels ("50%" …
// "300%") and "Fit" (level 0), each selected when it is the setting.
struct MenuEntry {
    std::string label;
    float level = 0;
    bool selected = false;
};
std::vector<MenuEntry> menu_entries(float setting);

// The zoom bar in the caller's row: zoom out, the percentage with its menu
// (drawn by `kit`; none headless), zoom in and fit. `shown` is the zoom the
// editor was last shown at. True when the user changed the setting.
bool bar(gui::Ui& row, float& setting, float shown, ui::Toolkit* kit);

}  // namespace zoom
