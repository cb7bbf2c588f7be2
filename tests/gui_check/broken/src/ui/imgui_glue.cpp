// The glue may use the toolkit.
#include <imgui.h>
void glue() { ImGui::NewFrame(); }
