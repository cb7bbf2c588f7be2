#include "ui/arrange/warp_memory.hpp"

#include <algorithm>
#include <cmath>

namespace ui::arrange {

namespace {

gui::Id view_id(std::uint64_t clip) { return gui::Id::root().with("warp-view").with(clip); }

}  // namespace

std::optional<warp::ViewRange> stored_warp_view(const gui::Context& ctx, std::uint64_t clip) {
    const auto* v = ctx.find<warp::ViewRange>(view_id(clip));
    if (!v) return std::nullopt;
    return *v;
}

warp::ViewRange warp_view(gui::Context& ctx, std::uint64_t clip, double w, const gui::Rect& editor) {
    warp::ViewRange v = warp::view_range(stored_warp_view(ctx, clip), w);
    const gui::Input& in = ctx.input();
    if (in.pointer && ctx.pointer_over(editor) && editor.width() > 0) {
        const double span = v.second - v.first;
        const double at = v.first + double((in.pointer->x - editor.min.x) / editor.width()) * span;
        if ((in.mods & gui::Ctrl) && in.wheel.y != 0) {
            // zoom around the pointer: a step of the wheel shows a tenth less
            const double f = std::pow(1.1, -double(in.wheel.y));
            const double next = std::clamp(span * f, 1.0, std::max(w, 1.0) * 1.5);
            const double k = next / span;
            v = {at - (at - v.first) * k, at + (v.second - at) * k};
        } else {
            const float d = in.wheel.x != 0 ? in.wheel.x : in.wheel.y;
            if (d != 0) {
                const double shift = -double(d) * 0.1 * span;
                v = {v.first + shift, v.second + shift};
            }
        }
    }
    ctx.data<warp::ViewRange>(view_id(clip)) = v;
    return v;
}

std::optional<tempo_lane::Drag>& tempo_drag(gui::Context& ctx) {
    return ctx.data<std::optional<tempo_lane::Drag>>(gui::Id::root().with("tempo-lane-drag"));
}

}  // namespace ui::arrange
