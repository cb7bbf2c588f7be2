/*
 * Gives callers one shared slot for the drag, keyed under the root id.
 */
#include "ui/arrange/warp_memory.hpp"

namespace ui::arrange {

std::optional<tempo_lane::Drag>& tempo_drag(gui::Context& ctx) {
    return ctx.data<std::optional<tempo_lane::Drag>>(gui::Id::root().with("tempo-lane-drag"));
}

}  // namespace ui::arrange
