// What the tempo lane keeps in the toolkit's id-keyed memory between
// frames: its handle drag.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <cstdint>
#include <optional>

#include "arrange/warp_state.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui::arrange {

// The tempo lane's drag on a handle.
std::optional<tempo_lane::Drag>& tempo_drag(gui::Context& ctx);

}  // namespace ui::arrange
