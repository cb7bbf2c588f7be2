// The transport's vector icons (to start, stop, play, pause, loop,
// metronome, record) and the flat control bar's icon buttons: a rounded
// plate 30 x 28 points with the icon at its centre, coloured by the theme.
//
// GUI thread only (the frame loop, or a headless render in a test thread);
// painting allocates meshes.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/studio.hpp"

namespace ui {

// Icon codes; 6 and above all draw the record icon.
inline constexpr std::uint8_t ICON_TO_START = 0, ICON_STOP = 1, ICON_PLAY = 2, ICON_PAUSE = 3, ICON_LOOP = 4,
                              ICON_METRONOME = 5, ICON_RECORD = 6;

// Draws icon `code` centred on `centre` in `colour`. The record icon is
// white when `active`, else the theme's error colour (`colour` unused).
void draw_icon(const studio::Canvas& c, std::uint8_t code, gui::Rgba colour, bool active, gui::Vec2 centre);

// What an icon button paints in `space` (its 30 x 28 points): the plate,
// its corner radius and fill, and the icon's colour.
struct IconPlate {
    gui::Rect plate;
    float radius = 0;
    gui::Rgba fill;
    gui::Rgba icon;
};
IconPlate icon_plate(const theme::Theme& t, const gui::Rect& space, std::uint8_t code, bool active, bool hovered);

// A transport button in the area's flow: 30 x 28 points that take clicks,
// the plate and the icon, and `hover` as its tooltip. The caller acts on a
// click.
gui::Response icon_button(gui::Ui& ui, const theme::Theme& t, std::uint8_t code, bool active, std::string_view hover);

}  // namespace ui
