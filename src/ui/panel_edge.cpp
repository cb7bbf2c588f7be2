// The edges of the main window's panels.
#include "ui/panel_edge.hpp"

#include <algorithm>

namespace ui {

void panel_edge(gui::Ui& ui, std::string_view id, const gui::Rect& grip, bool sideways, float shown, float& size, float lo, float hi) {
    const gui::Response edge = ui.interact(ui.make_id(id), grip, gui::Sense::Drag);
    if (edge.hovered || edge.dragged) ui.ctx().set_cursor(sideways ? gui::Cursor::ResizeH : gui::Cursor::ResizeV);
    if (!edge.dragged) return;
    // Screen y grows downwards, so the sign turns: dragging 10 points up gives a by of 10, and 200
    // becomes 210.
    const float by = sideways ? edge.drag_delta.x : -edge.drag_delta.y;
    // std::clamp is undefined when its upper bound lies below its lower one, hence the max.
    size = std::clamp(shown + by, lo, std::max(hi, lo));
    ui.ctx().request_repaint();
}

}  // namespace ui
