// The dock's clip page: the clip selected in the arrangement, edited beside
// the mixer (name, gain, fades, mute and colour, with lines on its source
// and position), one gain for several selected clips, and a hint when none
// is selected. Every field previews live and makes one undo step when its
// gesture ends; the mute switch and a colour are a step at once.
//
// GUI thread only (the frame loop); allocates.
#pragma once

#include <string>

#include "app/app.hpp"
#include "ui/gui/ui.hpp"
#include "ui/themes.hpp"

namespace ui {
class Toolkit;
}

namespace mixer {

// The panel over `area` (at least 210 points wide); the height its content
// takes (it scrolls in a shorter area).
float clip_panel(app::App& a, gui::Context& ctx, ui::Toolkit& kit, const theme::Theme& t, const gui::Rect& area);

// The two lines under the fields: "<source> · 1.50 s of 4.00 s · 2 ch" (or
// "Source file missing"; nothing for a MIDI clip, which has no source) and
// "Starts at 1.000 s, offset 0.250 s".
std::string clip_source_line(const model::Project& p, const model::Clip& c);
std::string clip_place_line(const model::Project& p, const model::Clip& c);

}  // namespace mixer
