// A header outside the views that draws a hover text itself.
#pragma once
inline void status_tip(const char* s) { ImGui::SetTooltip("%s", s); }
