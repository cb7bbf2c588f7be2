// The pieces the Brisk editors and the sampler editors share: value texts,
// colour steps, a chooser of labelled segments, the band mesh, the live
// screen and the row of module boxes.
//
// GUI thread only; nothing is kept between frames.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "ui/gui/ui.hpp"

namespace brisk_ui {

// A fixed count of decimals, an exact half going to the even neighbour.
std::string decimals(double v, int places);
// The same with its sign always written ("+0", "-0.40").
std::string signed_decimals(double v, int places);
// "bridge" below 0.33, "middle" below 0.66, else "neck".
std::string position_text(float v);
// A colour moved toward another by t, each channel truncated.
gui::Rgba toward(gui::Rgba from, gui::Rgba to, double t);
// The value x100 with no decimals and "%".
std::string percent(float v);

constexpr gui::Rgba hex(std::uint32_t c, std::uint8_t a = 255) {
    return {std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c), a};
}
// A chooser of labelled segments (a 22-point strip of equal parts); true
// with `picked` set when a segment other than `current` was clicked.
bool choose_index(gui::Ui& ui, gui::Id id, std::size_t current, std::span<const char* const> labels, gui::Rgba accent,
                  float width, std::size_t& picked);
// The same over an enumeration's values 0..n-1; a pick is a finished edit.
template <class T>
void choice(gui::Ui& ui, gui::Id id, T& value, std::span<const char* const> labels, gui::Rgba accent, float width,
            bool& commit) {
    std::size_t picked = 0;
    if (choose_index(ui, id, std::size_t(value), labels, accent, width, picked)) {
        value = T(picked);
        commit = true;
    }
}
// Fills the band between two lines of points (upper[i] above lower[i]) as
// one mesh, without seams between its strips.
void band(const gui::Painter& p, std::span<const gui::Vec2> upper, std::span<const gui::Vec2> lower, gui::Rgba colour);
// A screen of the body's width drawn by `view`; while `moving` (the
// instrument sounds) it asks for the next frame 40 ms later so that it
// follows the running instrument.
void live_screen(gui::Ui& body, float height, bool moving, const std::function<void(const gui::Rect&)>& view);
// A row of module boxes, 8 points apart and aligned to their tops.
void box_row(gui::Ui& ui, const std::function<void(gui::Ui&)>& boxes);

}  // namespace brisk_ui
