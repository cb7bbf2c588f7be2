// The drop-and-repeat dial of the arrangement: after a sample is dropped,
// scrolling, swiping or the arrow keys choose how many copies and their
// spacing, the number keys pick a spacing straight away, Enter or a click
// places them, Escape or a secondary click places the file once. The
// copies are previewed on the target row while the dial is open.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {

// Where the arrangement drew its lanes and how time maps onto them.
struct Lanes {
    gui::Rect rect;
    double zoom = 60;   // points per second
    double scroll = 0;  // seconds scrolled out at the left
    std::uint32_t rate = 48000;
    // The x of a sample position, and the sample under an x (rounded).
    float x_of(std::int64_t pos) const;
    std::int64_t at(float x) const;
};

// The rows of the tracks (top, height), by track index, and where a new
// track's row would begin.
struct Rows {
    std::vector<std::pair<float, float>> rows;
    float new_top = 0;
};

// Steps counted from this frame's wheel and arrow keys, which are taken out
// of the input so that nothing behind the dial moves. Remainders below
// `step` points stay in the accumulators. With `mouse` every wheel turn goes
// up and down, or sideways with Shift; otherwise the dominant direction of
// the turn decides, and sideways needs 1.3 steps.
struct Steps {
    int v = 0, h = 0;
};
Steps take_steps(gui::Input& in, float& scroll_v, float& scroll_h, float step, bool mouse);
// Presses of `k` without Ctrl or Super, taken out of the input.
int take_presses(gui::Input& in, gui::Key k);
// The division the number keys 1 to 5 choose this frame (the last wins), taken out.
std::optional<std::uint64_t> take_division_keys(gui::Input& in);

// The audio file held over the window: a sample dragged from the browser.
std::optional<std::string> held_file(const gui::Context& ctx);
// The row a held file would land on: the track under the pointer's y (the
// track count below the last row), at the marker.
struct Target {
    std::uint64_t track = 0;
    std::int64_t start = 0;
};
std::optional<Target> drop_target(const app::App& a, const Lanes& lanes, const Rows& rows, std::optional<gui::Vec2> pointer);

// Before the drop: holding a file still over the lanes (trackpad style),
// scrolling or an arrow key opens the dial of spacings; scrolling, the
// arrows and the number keys choose one until the file is let go.
// One frame of an open dial after the drop: keys, wheel, pointer and
// clicks over the lanes. Commits the gesture on Enter or a click (Escape or
// a secondary click places the file once). Call before the lanes are drawn.
void droprep_before(app::App& a, gui::Ui& ui, const Lanes& lanes);

// The dial panel's top-left after the drop (164 x 180 points).
gui::Vec2 dial_panel_at(const Lanes& lanes, float row_top, float row_h, std::int64_t start, std::int64_t length,
                        std::int64_t interval, std::uint32_t count);
// The dial's captions: title and hint.
std::pair<std::string, std::string> dial_captions(const droprep::Gesture& g, bool suitable, app::Style style);

// The preview copies and the dial, above everything.
void droprep_draw(app::App& a, gui::Ui& ui, const theme::Theme& t, const Lanes& lanes, const Rows& rows);

}  // namespace ui
