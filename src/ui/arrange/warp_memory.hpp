// What the warp editor and the tempo lane keep in the toolkit's id-keyed
// memory between frames: a clip's visible range in the warp editor (kept
// for the clip after the editor closes) and the tempo lane's handle drag.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <cstdint>
#include <optional>

#include "arrange/warp_state.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui::arrange {

// The visible range of the clip's warp editor this frame: the stored one
// (or the whole clip, `w` units, when it is missing or unusable), moved by
// the frame's wheel while the pointer is over `editor` (Ctrl or a pinch
// zooms around the pointer, else it scrolls), then stored again.
warp::ViewRange warp_view(gui::Context& ctx, std::uint64_t clip, double w, const gui::Rect& editor);
// The stored range, if any.
std::optional<warp::ViewRange> stored_warp_view(const gui::Context& ctx, std::uint64_t clip);

// The tempo lane's drag on a handle.
std::optional<tempo_lane::Drag>& tempo_drag(gui::Context& ctx);

}  // namespace ui::arrange
