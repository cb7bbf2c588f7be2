// State the warp editor and the tempo lane keep between frames, and the
// lists they build from a warp record or the tempo map.
//
// GUI thread only; allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "arrange/warp.hpp"
#include "base/tempo.hpp"

namespace warp {

// The warp editor's visible range (start, end) in place units.
using ViewRange = std::pair<double, double>;

// The range to show for a clip `w` place units long (at least 1): the stored
// one unless it is missing, empty, reversed or wider than 1.5 w.
ViewRange view_range(std::optional<ViewRange> stored, double w);

// A marker drag in the warp editor.
struct Drag {
    bool moving = false;         // a slice place moves (else the marker is only grabbed)
    std::size_t index = 0;       // the marker
    double start_place = 0.0;    // its place when the drag began
    double start_view = 0.0;     // the view position under the pointer then
};

// Screen x of each marker in [first, end) for the editor spanning
// [left, right] and the view range.
std::vector<float> marker_xs(const Warp& w, std::size_t first, std::size_t end, float left, float right,
                             ViewRange view);

}  // namespace warp

namespace tempo_lane {

// A point the tempo lane can drag: kind 0 is the base tempo at beat 0, kind 1
// a tempo point.
struct Handle {
    std::uint8_t kind = 0;
    std::size_t index = 0;
    double beat = 0.0;
    double bpm = 0.0;
    bool operator==(const Handle&) const = default;
};

// The base tempo's handle, then one per tempo point in order.
std::vector<Handle> handles(double base_bpm, std::span<const tempo::TempoPoint> points);

// A drag on a tempo handle: the lane keeps its tempo range from the start of
// the drag, so it does not rescale under the pointer.
struct Drag {
    Handle handle;
    double low = 0.0, high = 0.0;  // the lane's tempo range at the start
    double start_bpm = 0.0;
    double start_beat = 0.0;
    float x = 0.0f, y = 0.0f;      // the handle on screen at the start
};

}  // namespace tempo_lane
