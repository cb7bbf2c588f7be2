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

std::optional<warp::Drag>& warp_drag(gui::Context& ctx, std::uint64_t clip) {
    return ctx.data<std::optional<warp::Drag>>(gui::Id::root().with("warp-drag").with(clip));
}

std::optional<tempo_lane::Drag>& tempo_drag(gui::Context& ctx) {
    return ctx.data<std::optional<tempo_lane::Drag>>(gui::Id::root().with("tempo-lane-drag"));
}

void draw_warp_markers(const gui::Painter& p, const theme::Theme& t, const gui::Rect& editor, const warp::Warp& w,
                       warp::ViewRange view, std::optional<std::size_t> held) {
    if (!(view.second > view.first)) return;
    const std::size_t n = w.slice_count();
    const auto xs = warp::marker_xs(w, 0, n, editor.min.x, editor.max.x, view);
    const gui::Rgba line = theme::shade(t, 200), lit = theme::accent(t);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (xs[i] < editor.min.x || xs[i] > editor.max.x) continue;
        const bool grabbed = held && *held == i;
        p.line({xs[i], editor.min.y}, {xs[i], editor.max.y}, {grabbed ? 2.0f : 1.0f, grabbed ? lit : line});
    }
}

}  // namespace ui::arrange
