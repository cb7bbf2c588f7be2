// A panel that reaches past the GUI layer.
#include <imgui.h>

#include "ui/gui/ui.hpp"

void panel(gui::Ui& ui) {
    // ImGui::Text("a comment is not a call");
    ui.label("Level");
    if (ImGui::Button("Reset")) ui.add_space(4);
}
