// The small horizontal two-channel level meter of the track headers and
// of the panel toggles: LED rows in the hardware look, flat bars otherwise.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <utility>

#include "ui/studio.hpp"

namespace ui {

// A peak level (1 = full scale) in decibels: -120 for silence, at least -60.
float hmeter_db(float level);
// The rows of the left and right channel inside the meter rectangle: each
// (h - 1) / 2 high with one point between; at least one point high in the
// hardware look.
std::pair<gui::Rect, gui::Rect> hmeter_rows(const gui::Rect& r, bool hardware_look);
// A flat row's bar for a level in decibels (from hmeter_db): its rectangle
// and colour (alert above -0.5 dB, warn above -9 dB, else good).
std::pair<gui::Rect, gui::Rgba> hmeter_bar(const theme::Theme& t, const gui::Rect& row, float db);
// Draws the meter for a (left, right) pair of peak levels.
void draw_hmeter(const studio::Canvas& c, const gui::Rect& r, std::pair<float, float> levels);

}  // namespace ui
