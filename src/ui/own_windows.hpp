// The floating editor windows and the mixer's window as windows of the
// system of their own: each
// has its window (sharing the main window's textures), its GUI context and
// toolkit, and draws its editor through the same pass as the drawn-over
// window (prefs::own_window). It opens where it lay last (the places are
// kept in the studio's storage), follows its editor's size, takes pointer
// and keys (keys no field of it takes go on to the main window, so that the
// keyboard plays and the shortcuts work, but for Ctrl with Plus, Equals,
// Minus or 0, which zoom its editor), and its close button closes it.
// While the studio has the keyboard (the main window or an editor's window)
// the editors' windows stay above other windows; while another program has
// it they drop to the normal level, so that program can cover them. A
// sound file dragged from the browser and let go over an editor's window
// loads into its instrument. An insert's window whose insert moves to
// another channel (or back, by an undo) stays open where it lies.
// The mixer's window opens while the mixer is set to a window of its own,
// 1280 x 560 points where it lay last, repaints its meters about 30 times a
// second, goes full screen on its own display from its bar, and its close
// button puts the mixer back in the main window.
// A hosted plug-in's own editor lies inside its window below the bar, the
// window takes the editor's size and follows it, and the editor closes
// with the window. Without X11 windows to put those editors in, plug-ins'
// windows stay drawn over the main window; so do all windows when no
// further window can be opened; the status line says each once. A drum
// pattern dragged out of an editor's window and let go over the main
// window goes to the arrangement there.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "app/app.hpp"
#include "app/float_win.hpp"
#include "platform/window/renderer.hpp"
#include "platform/window/window.hpp"
#include "ui/gui/input_queue.hpp"
#include "ui/instruments/sample_views.hpp"
#include "ui/prefs/floating.hpp"

namespace ui {

// The mixer's window is a window of the system of its own this frame: the
// main window draws nothing of it.
bool mixer_apart();

class OwnWindows {
public:
    // `enabled` false keeps every window drawn over the main window.
    OwnWindows(app::App& a, platform::window::Window& main, platform::window::Renderer& renderer, bool enabled);
    ~OwnWindows();
    OwnWindows(const OwnWindows&) = delete;
    OwnWindows& operator=(const OwnWindows&) = delete;

    // Opens the mixer's window and the windows of the list that can have windows of their own,
    // closes those that left it (or whose close button was pressed), and
    // draws each, with `size` the interface size. Keys for the main window
    // go into `forward`. The time the next frame is wanted (infinite: at
    // the next event). Leaves the main window's context current.
    // `main_covered`: the main window shows a menu, a pop-up or a dialog of
    // its own, drawn inside it: the editors' windows then drop to the normal
    // level and the main window comes forward, so that nothing of the
    // studio's lies over what it shows; they float again once it closes.
    double frame(prefs::Floating& f, double time, float size, gui::InputQueue& forward, bool main_covered = false);
    // A sound file dragged in the main window (from the browser) and let go
    // in this frame over an editor's window that takes samples, with no other
    // window over it there, loads into that editor's instrument (into the
    // pad it was let go over, where the editor shows pads); the drag
    // ends there. Called after the main window's frame began, before its
    // views draw.
    void drop_from_main(gui::Context& main_ctx);
    // Closes every window, keeping their places.
    void close_all(prefs::Floating& f);
    std::size_t count() const { return open_.size(); }
    // The window of the text of a floating window, or of "Mixer"; none when it is not open.
    platform::window::Window* window_of(std::string_view text) const;
    // The sample drop zones that window drew last, in its points; none when it is not open.
    std::vector<instrument_ui::SampleZone> sample_zones_of(std::string_view text);
    // A scripted picture of that window: its next frame is drawn and
    // written to `png` as it is drawn. Whether it was written (or could
    // not be, which standard error says): asked again until then.
    bool picture(std::string_view text, const std::string& png);

private:
    struct One;
    // The window of `w`, or the mixer's when none.
    bool open_one(prefs::Floating& f, const ::prefs::FloatWin* w);
    void close_one(prefs::Floating& f, One& o);
    // Whether the editor's window is still in the list, following its
    // insert to the channel it moved to (and its place there in `f`).
    bool follow(prefs::Floating& f, One& o);
    void draw_one(prefs::Floating& f, One& o, double time, float size, gui::InputQueue& forward);
    // Closes the plug-in editor that lies inside the window, if any.
    void release_view(const One& o) const;
    // A pattern let go in the window's frame: for the arrangement when the
    // pointer lies over the main window.
    void drop_pattern(const One& o, app::PatternDrag pattern, float size);
    std::optional<std::size_t> topmost(int x, int y) const;

    app::App& a_;
    platform::window::Window& main_;
    platform::window::Renderer& renderer_;
    bool enabled_;
    const bool scripted_;  // a scripted picture does not depend on where the display's pointer rests
    bool told_ = false;  // the status line said once that no window could be opened
    bool told_views_ = false;  // ... and that plug-ins' views cannot go into windows of their own
    bool had_focus_ = false;  // an editor's window had the keyboard in the frame before
    bool main_covered_ = false;  // the main window showed a menu or a dialog in the frame before
    ::prefs::Places places_;
    std::vector<std::unique_ptr<One>> open_;
    std::uint64_t next_space_ = 1;
    // the scripted picture asked for: the window's text and the file
    std::optional<std::pair<std::string, std::string>> shoot_;
    bool shot_ = false;
};

}  // namespace ui
