// Floating editor windows: every window of `float_wins` that is not a
// window of the system of its own (`own_window`, hosted by the frame loop)
// drawn over the main window as a window in the GUI layer, with a title bar that
// moves it and closes it, the bar of its zoom (and, for a hosted plug-in,
// the button that opens the plug-in's own window), and the editor at the
// zoom remembered for its kind. A window opens at the size its editor was
// measured at (times the zoom), follows a change of zoom, and a drag of its
// corner sets the zoom from the side it changed most ("Fit": as large as
// the main window has room for). Windows of tracks or inserts
// that went away (or are hidden by a blind comparison) close before they
// are drawn, and a window whose insert moved to another channel keeps its
// place there; the one asked for comes to the front.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace ui::prefs {

// Where the windows are and which is on top, between frames.
struct Floating {
    struct Geometry {
        gui::Rect frame;        // the whole window, title bar included
        bool sized = false;     // sized to its editor's measured size
        float zoom = 1.0f;      // the zoom it was last sized for
        bool resizing = false;  // the corner is being dragged
        gui::Vec2 natural;      // the editor's size it was last sized for
        int snaps = 0;          // sizings since the last zoom change
        std::optional<gui::Vec2> sent;  // the inner size last asked for by a plug-in's own editor
        // A window of its own: the size it was last found at while the user
        // resized it, and when.
        gui::Vec2 seen;
        double since = 0;
        bool own_frame = false;  // the frame lies in a window of its own
        // A window of its own: the editor's size times the base factor seen
        // last frame and how many frames it stayed (it sizes the window once
        // it stayed 3), whether the window reached the size last asked for,
        // how often that same size was asked for again, how many sizes were
        // asked for (the window takes each new one), and the zoom it shows.
        gui::Vec2 steady_size;
        int steady = 0;
        bool reached = false;
        int tries = 0;
        int requests = 0;
        float shown = 1.0f;
        ::prefs::FloatWin win;   // the window this is the place of
    };
    std::map<std::string, Geometry> windows;  // by the window's text
    // The inner size a hosted plug-in's own editor last asked for, by the
    // window's text: a window opened again in the run opens at it.
    std::map<std::string, gui::Vec2> plugin_sizes;
    std::vector<std::uint64_t> embedded;      // plug-in editors shown inside windows last pass
    std::vector<std::string> order;           // bottom to top
    int drawing = -1;                         // the window being drawn (-1: none)
    // The windows shown as windows of their own, by their text: the pass
    // over the main window leaves them out, and their frames lie in their
    // own windows (the inner size they want, from their top left).
    std::set<std::string> own;
    // The Starwell II's windows of their own sized to their display in this
    // run, by their text (kept when they close).
    std::set<std::string> nova_sized;
};

// Title bar and zoom bar heights, and the smallest inner size.
inline constexpr float TITLE_H = 24, BAR_H = 28, MIN_W = 360, MIN_H = 200;

// Drops the windows whose track has no instrument, whose insert is gone,
// or whose insert a blind comparison hides. A window whose insert now lies
// on another channel (moved there, or back by an undo) follows it.
void prune(app::App& a, gui::Context& ctx);
// The window of `from` is `to`'s now (its insert moved to another
// channel): its place, size, stacking, own-window state and plug-in size go
// under its new text, as does its choice of generic controls kept in `ctx`
// (the context that draws it). The places stay where `to` has one already.
void follow(Floating& f, const ::prefs::FloatWin& from, const ::prefs::FloatWin& to, gui::Context* ctx = nullptr);
// The title of a window: "Ferrovox  ·  Lead", "Echo  ·  Master".
std::string title(const app::App& a, const ::prefs::FloatWin& w);
// The editor key of a window (its instrument's or effect's name; empty
// when its subject is gone).
std::string editor_key(const app::App& a, const ::prefs::FloatWin& w);
// The inner size a window opens at: the measured size times the base
// factor and the zoom, plus the bar; else the fallback of its kind.
// TDL_FLOATSIZE ("900,500") gives every window that size instead.
gui::Vec2 opening_size(const app::App& a, const ::prefs::FloatWin& w);
// The size TDL_FLOATSIZE gives: its text split at every comma, the pieces
// that are decimal numbers (no blanks) taken; exactly two give the size.
std::optional<gui::Vec2> forced_window_size(const char* text);

// The inner size of an editor's window of its own at `zoom`, `nb` the
// editor's natural size times its base factor: the editor at that zoom
// and the bar above it, in whole points (halves away from zero), nothing
// else around it; 600 x 400 at 1 gets 600 x 428.
gui::Vec2 editor_window_size(gui::Vec2 nb, float zoom);
// The zoom such a window of inner size `size` holds the editor at: the
// smaller of its two sides' ratios, the bar left out.
float window_zoom(gui::Vec2 size, gui::Vec2 nb);

// Ctrl (the platform's command key) with Plus, Equals, Minus or 0: the keys
// that zoom an editor's window of its own, not passed on to the main window.
bool zoom_key(gui::Key k, std::uint8_t mods);
// The zoom the frame's zoom keys ask for from `shown` (0: none): Ctrl +
// Plus or Equals one step up, Ctrl + Minus (when neither) one step down,
// Ctrl + 0 the natural size, which wins over both. Every key pressed with
// Ctrl is taken out of `in`, so the editor does not see it.
float zoom_keys(gui::Input& in, float shown);

// Draws the windows over `screen`, after the main view. A hosted plug-in's
// window shows the plug-in's own editor inside it, below a bar that
// switches to its generic controls (and, for an effect, bypasses it), where
// the window system allows; `covered` (a menu, a modal window or the start
// screen over the windows) hides those editors for the frame, since they
// would lie above whatever covers them.
void floating(app::App& a, gui::Ui& ui, const theme::Theme& t, Floating& f, Toolkit* kit, bool covered = false);
// The one-shot request of a plug-in's panel to show its own editor again in
// the floating window of track or insert `id`.
void want_plugin_view(gui::Context& ctx, std::uint64_t id);
// The window of `w` as a window of its own: its bar and editor fill `ui`
// (the system's frame around it carries the title and the close button).
// Once the editor's size has stayed for 3 frames the window is sized to it
// at the zoom remembered for its kind (or TDL_FLOATZOOM, held to 0.25..3), and follows a
// zoom asked for (the bar, Ctrl + Plus, Minus or 0, Ctrl + wheel) or a new
// size of its editor. A size the user gives it, once it has stayed for a
// quarter of a second, sets the zoom from the side that changed most and
// the window snaps to the editor's proportions; a window that does not
// take the size asked for is asked again up to three times, then the size
// it keeps is taken as it is (the editor at the zoom that fits it) until
// the user resizes it again; no size past the display's room is asked for. A hosted plug-in's own editor lies inside the window, `native`
// its X11 id (0: none, its parameters show instead), and the window takes
// the editor's size. The inner size the window should have, in points.
// `room` is the room the window's display leaves it below its title bar,
// in points (none: 4000 x 4000); the window is never sized past it.
gui::Vec2 own_window(app::App& a, gui::Ui& ui, const theme::Theme& t, Floating& f, Toolkit* kit, const ::prefs::FloatWin& w,
                     std::uintptr_t native = 0, std::optional<gui::Vec2> room = std::nullopt);
// The hosted plug-in the window of `w` shows, by its uid (0: none).
std::uint64_t shown_plugin(const app::App& a, const ::prefs::FloatWin& w);
// A window of these lies above what is being drawn at `p` (the main view,
// or a floating window below another): the pointer is not for it.
bool blocks(const Floating& f, gui::Vec2 p);

}  // namespace ui::prefs
