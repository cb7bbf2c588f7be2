// The main window: the top bar (the hardware-look strip or the flat control
// bar) with the menu bar, transport keys, time display, tempo and options,
// the status line, the inspector and browser places on the left, the lower
// dock and the track list in the centre. Menus and popups the bar opens
// are drawn afterwards by the toolkit (`draw_popups`).
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/menus.hpp"
#include "ui/themes.hpp"

namespace ui {

class Toolkit;

// The menu or popup the bar has open, kept in the toolkit memory.
struct Popups {
    enum Which : int { None = -1, File = 0, Edit, View, Track, Help, More = 5, Snap = 6 };
    int open = None;
    bool fresh = false;      // opened this frame
    gui::Vec2 at;            // where it drops down (below its button)
    menus::Fit fit;          // the flat bar's groups, for "More"
    std::array<bool, 8> hw_fit{};  // the hardware row's groups, for "MORE"
    float dsp = 0;
    float bar_room = 0;      // what the bar's row left free at its right end (below 0: it ran over)
    std::array<float, 8> hw_seen{};  // the hardware row's groups as wide as last drawn (0: not yet)
    float hw_base = 0;               // and its fixed part
};
gui::Id popups_id();

// The dock's height and the side inspector's width, in points: where they
// start and how far dragging their edges can take them.
inline constexpr float DOCK_DEFAULT = 390, DOCK_MIN = 160, DOCK_MAX = 900;
inline constexpr float INSPECTOR_DEFAULT = 250, INSPECTOR_MIN = 210, INSPECTOR_MAX = 380;
// The clear band above the top bar while the main window fills the screen.
inline constexpr float FULL_SCREEN_SPACER = 30;

// `kit` draws the browser's text field and menus (none headless).
void main_view(app::App& app, gui::Ui& ui, const theme::Theme& t, Toolkit* kit = nullptr);
// The open menu, the keyboard-shortcut window and the group and folder
// windows, through the toolkit; after `main_view` in the same frame.
void draw_popups(app::App& app, gui::Context& ctx, Toolkit& kit, const theme::Theme& t);
// The frame's keys through the shortcut step (`shortcuts`), after Escape
// has gone to what lies on top: an open menu or popup (the bars' menus,
// the arrangement's context menus, the icon pickers), else the Preferences
// window, each closed by it; only when neither is open does the shortcut
// step see it (and clear the selection behind). `typing` as for `shortcuts`.
void frame_keys(app::App& app, gui::Context& ctx, Toolkit& kit, const gui::Input& in, bool typing);
// Where the hardware row's MORE popup was drawn in the last frame, while it is open.
std::optional<gui::Rect> more_popup_box(gui::Context& ctx);
// A drop of one project file, which opens it wherever it lands; other files
// dropped from the desktop go onto the track row under them (`main_view`).
bool opens_project(const gui::Drop& d);
// The menu bar where a menu of the toolkit hosts it: inside an open menu
// "File" to "Help" open as submenus of it with their usual entries (a
// click runs the entry and closes the whole menu); outside any menu
// nothing is drawn here, since the bar stands in the window's top row.
// The index of the submenu shown in this frame, or -1.
int menu_bar_in_menu(app::App& a, Toolkit& kit, const theme::Theme& t);
// A probe of the colour pipeline: black, with white at alpha 128 over it.
void blend_probe(gui::Ui& ui);

// A play position as the time displays show it.
struct Position {
    std::int64_t bar = 1, beat = 1, sixteenth = 1;
    std::int64_t minutes = 0, seconds = 0, millis = 0;
};
Position position_of(const model::Project& p, std::int64_t frame);
// "  1.1.1": the bar right-aligned in three characters, beat, sixteenth.
std::string bars_text(const Position& p);
// "0:00.000": minutes (never wrapped into hours), seconds, milliseconds.
std::string clock_text(const Position& p);
// The tempo at the playhead: the last tempo point at or before its beat,
// else the project's tempo.
double tempo_at(const model::Project& p, std::int64_t frame);
// The status line's project label: "<file name> · <rate> Hz", or "Unsaved
// project · <rate> Hz".
std::string project_label(const std::optional<std::string>& path, std::uint32_t rate);

// The hardware row's width budget: main-view keys, side keys, DELAY COMP,
// SNAP, record options, OUT and DSP wells, follow keys, product word.
inline constexpr std::array<float, 8> HW_WIDTHS = {132, 146, 84, 94, 142, 174, 136, 154};
// `base` and `seen`: what the row's fixed part and each group took when
// last drawn, counted where that is more than the budget gives them (the
// keys in this look's fonts and sizes), so that nothing runs past the row.
std::array<bool, 8> hw_fit(float width, float base = 0, const std::array<float, 8>& seen = {});
// A missing group other than the product word puts "MORE" in the row.
bool hw_needs_more(const std::array<bool, 8>& fit);

// The transport keys' actions, shared by both looks and the tests.
void return_to_start(app::App& a);
void loop_key(app::App& a);
void metronome_key(app::App& a);
// A tempo drag of `points` from `from` bpm, held to 20..300.
double tempo_drag(double from, float points);
// A tempo typed into the tempo field ("98.5", "98,5"), held to 20..300 and
// rounded to two decimals; none for a text that is not a number.
std::optional<double> typed_tempo(std::string_view text);
// A signature value held to whole beats 1..16.
std::uint32_t signature_of(double v);
// The beats of a bar typed into the signature field: a number, its fraction
// dropped, 1 to 16; nothing when the text is no number.
std::optional<std::uint32_t> typed_signature(std::string_view text);

}  // namespace ui
