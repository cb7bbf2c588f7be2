// The side inspector beside the arrangement: a header row with the button
// that hides it, then a scrolling body with the section of the selected
// clips (name, colour, mute, gain, fades, transpose and quantize) and the
// section of the selected track, folder or stack (name, colour, switches,
// volume and pan, inputs, group and its links; a summing folder's bus).
// Every change goes through an edit command: picks and switches are one
// undo step each, sliders and fields one step when their gesture ends.
//
// GUI thread only (the frame loop, between the toolkit's frame start and
// its render); allocates.
#pragma once

#include <string>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace ui::side_inspector {

// The quantize grids of the clip section, in the drop-down's order.
struct Grid {
    const char* label;
    double beats;
};
inline constexpr Grid GRIDS[7] = {{"1/4", 1.0},         {"1/8", 0.5},   {"1/8 T", 1.0 / 3}, {"1/16", 0.25},
                                  {"1/16 T", 1.0 / 6}, {"1/32", 0.125}, {"1/2", 2.0}};
inline constexpr int DEFAULT_GRID = 3;

// The whole panel over `r`.
void show(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t, const gui::Rect& r);

// The heading of a section: "TRACK", "CLIP", "3 CLIPS"...
void heading(Toolkit& kit, const theme::Theme& t, const std::string& text);

// The body's two sections.
void clips(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t);
void track(app::App& a, gui::Context& ctx, Toolkit& kit, const theme::Theme& t);

// "Summing into its bus · 3 tracks", "Folder only · 1 track".
std::string folder_summary(const model::Project& p, const model::Track& folder);
// "Plays from All inputs · ch 10 when selected or armed".
std::string midi_note(const model::MidiIn& in);
// The audio input's text: the choice's label, or "In " and the first channel from 1.
std::string input_text(const app::App& a, const model::Track& t);

}  // namespace ui::side_inspector
