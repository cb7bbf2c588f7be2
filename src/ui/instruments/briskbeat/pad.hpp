// A Briskbeat pad as the editor draws it: the pad's waveform picture (one
// hit rendered offline and reduced to a low and a high per column) and the
// pad cell of the 4 x 4 grid, a dark key lit in its model's colour with the
// picture, its name, note and mute or choke state, glowing while it plays.
//
// GUI thread only. Pictures are cached in the context's temporary memory
// under the pad's whole text and the column count, so an unchanged pad is
// rendered once; the render of a new picture runs inside the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "instruments/briskbeat/params.hpp"
#include "ui/gui/ui.hpp"

namespace briskbeat_ui {

// Per column: (low <= 0, high >= 0).
using Picture = std::shared_ptr<const std::vector<std::pair<float, float>>>;

// The seconds of a model's preview.
float preview_seconds(briskbeat::Model m);
// The picture of a mono render reduced to `columns` columns.
std::vector<std::pair<float, float>> reduce(const std::vector<float>& samples, std::size_t columns);
// The pad's picture at 22050 Hz over its model's preview length.
Picture picture(gui::Context& ctx, const briskbeat::Pad& pad, std::size_t columns);

// Paints pad cell `rect`; `r` is the caller's widget over it (hovered and
// pressed looks), `flash` the pad's light 0..1.
void draw_pad(gui::Ui& ui, const gui::Rect& rect, const gui::Response& r, const briskbeat::Pad& pad, std::uint8_t note,
              bool selected, float flash);

}  // namespace briskbeat_ui
