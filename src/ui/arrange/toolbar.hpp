// The bands above the arrangement's lanes: the toolbar strip, the overview
// strip and the ruler cell's keys. The toolbar holds at its right the view
// controls: the horizontal zoom, the height of every track, the waveform
// size and the drag mode. The ruler cell, left of the ruler above the track
// headers, holds "+ Bus", "Tempo", "Gain" and "+ Track". The overview shows the whole song in miniature with the part
// the lanes show framed, and steers the lanes' zoom and scroll. Their
// popups are entry lists opened through the view's menu requests; the
// track heights change through one edit gesture (one undo step).
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <array>
#include <string>

#include "app/app.hpp"
#include "ui/arrange/menus.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui::arrange {

inline constexpr float OVERVIEW_H = 40;
// The height of the bands above the ruler: the toolbar strip and, unless
// the settings hide it, the overview.
float bands_height(const app::App& a);

// ---- toolbar
// The horizontal zoom as its slider shows it: 0 at 2 points a second, 1 at 4000.
double zoom_slider(double zoom);
double zoom_from_slider(double u);
// Zooms to `zoom` (held to 2..4000) keeping the playhead on its x when it
// lies within `width` points of the lanes' left, else the lanes' middle.
void zoom_keeping_playhead(app::App& a, double zoom, float width);
// The mean height of the tracks that automate nothing; 76 without any.
float mean_height(const model::Project& p);
// A waveform size as shown: a whole factor without decimals, else one ("1.5").
std::string factor_text(float f);
inline constexpr std::array<float, 7> WAVE_SIZES = {1, 1.5f, 2, 3, 4, 6, 8};
Menu wave_size_menu(const app::App& a);
const char* drag_mode_name(arrange_tools::DragMode m);
const char* drag_mode_hover(arrange_tools::DragMode m);
// The drag modes; a pick is stored in the settings and used by the next drop.
Menu drag_mode_menu(const app::App& a);
// "+ Track": an audio track and each instrument kind by its short name.
Menu add_track_menu(const app::App& a);
// The click strip's sound list and its options menu; each pick is one undo step.
const char* click_sound_name(model::ClickSound s);
Menu click_sound_menu(const app::App& a);
Menu click_options_menu(const app::App& a);
// The toolbar over `bar`; the header column ends at `lanes_left`.
void toolbar(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& bar, float lanes_left);
// The ruler cell's keys, left to right in `inner` (the cell inset 8 points
// left and right, 5 top and bottom): "+ Bus", "Tempo", "Gain", "+ Track",
// CELL_GAP apart. They follow the title's CELL_TITLE_W room when the cell
// holds both; true then (the caller prints the title), false when the keys
// start at the cell's left and the title is left out.
inline constexpr float CELL_TITLE_W = 70, CELL_GAP = 4;
bool ruler_cell(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& inner);

// ---- overview
// The seconds the overview's width stands for, with the lanes `width` wide:
// the song's end (clips, loop end, play position, insert marker) x 1.08 + 4,
// at least what the lanes show and 8 seconds.
double map_span(const app::App& a, float width);
// The overview over `band` (its cell left of `lanes_left`). True while a
// drag on it runs (the lanes do not follow the playhead then).
bool overview(app::App& a, gui::Ui& ui, const theme::Theme& t, const gui::Rect& band, float lanes_left);

}  // namespace ui::arrange
