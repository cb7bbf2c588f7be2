// The pieces the Brisk editors and the sampler editors share: value texts,
// colour steps, the segment chooser, the band mesh, the live screen and the
// row of module boxes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "ui/instruments/brisk_parts.hpp"
#include "ui/kit/device.hpp"

namespace brisk_ui {

// The text is cut at 47 characters by the buffer; digits past that are dropped, not written over
// the stack.
std::string decimals(double v, int places) {
    char b[48];
    std::snprintf(b, sizeof b, "%.*f", places, v);
    return b;
}

// The sign comes from v before rounding, so -0.004 at two places reads "-0.00", while a negative
// zero gets "+".
std::string signed_decimals(double v, int places) {
    const std::string s = decimals(std::fabs(v), places);
    return (std::signbit(v) && v != 0.0 ? "-" : "+") + s;
}

std::string position_text(float v) {
    if (v < 0.33f) return "bridge";
    if (v < 0.66f) return "middle";
    return "neck";
}

// Alpha stays that of `from`. A t outside 0..1 runs past the two colours until the clamp holds it
// in a byte; 100 toward 200 at 0.255 is 125.5 and becomes 125.
gui::Rgba toward(gui::Rgba from, gui::Rgba to, double t) {
    auto ch = [t](std::uint8_t a, std::uint8_t b) {
        return std::uint8_t(std::clamp(double(a) + (double(b) - double(a)) * t, 0.0, 255.0));
    };
    return {ch(from.r, to.r), ch(from.g, to.g), ch(from.b, to.b), from.a};
}

std::string percent(float v) { return decimals(double(v * 100.0f), 0) + "%"; }

bool choose_index(gui::Ui& ui, gui::Id id, std::size_t current, std::span<const char* const> labels, gui::Rgba accent,
                  float width, std::size_t& picked) {
    // A `current` beyond the labels is passed as no selection, so no segment is named as current
    // and a click on any of them counts as a pick.
    const auto pick = device::segmented_index(
        ui, id, current < labels.size() ? std::optional<std::size_t>(current) : std::nullopt, labels.size(),
        [&](std::size_t i) { return std::string(labels[i]); }, nullptr, accent, width);
    // `picked` is left untouched when this returns false.
    if (!pick || *pick == current) return false;
    picked = *pick;
    return true;
}

void band(const gui::Painter& p, std::span<const gui::Vec2> upper, std::span<const gui::Vec2> lower, gui::Rgba colour) {
    // Surplus points of the longer line are ignored.
    const std::size_t n = std::min(upper.size(), lower.size());
    if (n < 2) return;
    gui::Mesh m;
    const std::uint32_t c = gui::premultiplied(colour);
    // Vertices alternate, upper i at index 2i and lower i at 2i+1; the triangles below depend on
    // this order.
    for (std::size_t i = 0; i < n; ++i) {
        m.vertices.push_back({upper[i], {}, c});
        m.vertices.push_back({lower[i], {}, c});
    }
    // Each step splits one quad in two: i = 0 gives 0, 2, 3 and 0, 3, 1. Neighbouring quads share
    // their vertices, which is what leaves no seam.
    for (std::uint32_t i = 0; i + 1 < n; ++i) {
        m.add_triangle(2 * i, 2 * i + 2, 2 * i + 3);
        m.add_triangle(2 * i, 2 * i + 3, 2 * i + 1);
    }
    p.mesh(std::move(m));
}

void live_screen(gui::Ui& body, float height, bool moving, const std::function<void(const gui::Rect&)>& view) {
    const device::Screen s = device::screen(body, body.available().x, height);
    view(s.rect);
    if (moving) body.ctx().request_repaint_after(0.04);
}

void box_row(gui::Ui& ui, const std::function<void(gui::Ui&)>& boxes) {
    ui.horizontal([&](gui::Ui& row) {
        row.style().spacing.x = 8;
        boxes(row);
    });
}

}  // namespace brisk_ui
