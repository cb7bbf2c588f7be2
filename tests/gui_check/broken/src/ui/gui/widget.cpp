// The GUI layer itself may use the toolkit.
#include <imgui.h>
void widget() { ImGui::Separator(); }
