/*
 * Checks a stored view range, maps slice places to screen x and lists the tempo handles; each
 * function works from its arguments and keeps no state.
 */
#include "arrange/warp_state.hpp"

#include <algorithm>

namespace warp {

ViewRange view_range(std::optional<ViewRange> stored, double w) {
    w = std::max(w, 1.0);
    if (!stored) return {0.0, w};
    const double span = stored->second - stored->first;
    // The negated comparison also sends a NaN span back to the whole clip. With w = 4 a span of 6
    // is kept, while 6.1 shows 0 to 4.
    if (!(span > 0.0) || span > 1.5 * w) return {0.0, w};
    return *stored;
}

std::vector<float> marker_xs(const Warp& w, std::size_t first, std::size_t end, float left, float right,
                             ViewRange view) {
    std::vector<float> out;
    const double span = view.second - view.first;
    for (const std::int64_t p : w.places_of(first, end)) {
        const double x = left + (static_cast<double>(p) - view.first) / span * (right - left);
        out.push_back(static_cast<float>(x));
    }
    return out;
}

}  // namespace warp

namespace tempo_lane {

std::vector<Handle> handles(double base_bpm, std::span<const tempo::TempoPoint> points) {
    std::vector<Handle> out;
    out.reserve(points.size() + 1);
    out.push_back(Handle{0, 0, 0.0, base_bpm});
    for (std::size_t i = 0; i < points.size(); ++i) out.push_back(Handle{1, i, points[i].beat, points[i].bpm});
    return out;
}

}  // namespace tempo_lane
