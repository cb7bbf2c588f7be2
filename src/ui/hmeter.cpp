/*
 * Draws a two-row level meter from a pair of linear peaks. draw_hmeter turns each peak into
 * decibels, splits the rectangle into rows, then hands the rows to the LED drawing or paints a
 * background with one coloured bar per row. The helper functions only compute values; the painting
 * all happens in draw_hmeter.
 */
#include "ui/hmeter.hpp"

#include <algorithm>
#include <cmath>

namespace ui {

float hmeter_db(float level) {
    // The threshold keeps zero, negative and NaN levels out of log10; the -120 they get is raised
    // to -60 below.
    const float db = level > 0.000001f ? 20.0f * std::log10(level) : -120.0f;
    return std::max(db, -60.0f);
}

std::pair<gui::Rect, gui::Rect> hmeter_rows(const gui::Rect& r, bool hardware_look) {
    const float h = r.height();
    const float row = hardware_look ? std::max((h - 1.0f) / 2.0f, 1.0f) : (h - 1.0f) / 2.0f;
    return {{r.min, {r.max.x, r.min.y + row}}, {{r.min.x, r.min.y + row + 1.0f}, {r.max.x, r.min.y + 2.0f * row + 1.0f}}};
}

std::pair<gui::Rect, gui::Rgba> hmeter_bar(const theme::Theme& t, const gui::Rect& row, float db) {
    // -60 dB gives an empty bar, -15 dB gives 45 / 60 = 0.75 of the row, and levels above 0 dB
    // stay at full width.
    const float fill = std::clamp((db + 60.0f) / 60.0f, 0.0f, 1.0f);
    const gui::Rgba colour = theme::rgba(db > -0.5f ? t.alert : db > -9.0f ? t.warn : t.good);
    return {{row.min, {row.min.x + row.width() * fill, row.max.y}}, colour};
}

void draw_hmeter(const studio::Canvas& c, const gui::Rect& r, std::pair<float, float> levels) {
    const float d[2] = {hmeter_db(levels.first), hmeter_db(levels.second)};
    const bool hw = c.theme.tone.hardware_look;
    const auto [left, right] = hmeter_rows(r, hw);
    const gui::Rect rows[2] = {left, right};
    if (hw) {
        c.painter.rect_filled({{r.min.x - 1, r.min.y - 1}, {r.max.x + 1, r.max.y + 1}}, gui::Corners::same(1), {6, 6, 6, 255});
        for (int i = 0; i < 2; ++i) studio::led_meter(c, rows[i], false, d[i], d[i]);
        return;
    }
    c.painter.rect_filled(r, gui::Corners::same(2), theme::shade(c.theme, 17));
    for (int i = 0; i < 2; ++i) {
        const auto [bar, colour] = hmeter_bar(c.theme, rows[i], d[i]);
        if (bar.width() > 0) c.painter.rect_filled(bar, gui::Corners::same(1), colour);
    }
}

}  // namespace ui
